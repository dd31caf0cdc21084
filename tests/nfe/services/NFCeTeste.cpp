// NFC-e addresses (consultation and QR code) and the contingency key. The
// QR code's hash is checked against `openssl dgst -sha1` over the text the
// tax authority hashes, written out by the test.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Currency.h"
#include "core/DateTime.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/services/FscNFeStatusServico.h"
#include "nfe/services/FscNFeWebServices.h"
#include "tests/nfe/services/LoopbackNFe.h"

namespace nfe::teste {
namespace {

const std::string kCSC = "A1B2C3D4E5F6G7H8I9J0K1L2M3N4O5P6";
const std::string kChave = "35240611222333000181650010000012341123456782";

// SHA-1 of the text by the openssl command, in upper case.
std::string Sha1PeloOpenssl(const PastaTemporaria& pasta, const std::string& texto) {
    const std::string arquivo = pasta / "hash.txt";
    EscreverArquivo(arquivo, texto);
    std::FILE* p = popen(("openssl dgst -sha1 -r '" + arquivo + "'").c_str(), "r");
    if (!p) return {};
    char linha[256] = {};
    const bool leu = std::fgets(linha, sizeof linha, p) != nullptr;
    pclose(p);
    std::string hex = leu ? std::string(linha).substr(0, 40) : std::string();
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

class NFCeTeste : public LoopbackNFe {
protected:
    void SetUp() override {
        LoopbackNFe::SetUp();
        // The component's own setting: the process-wide one is not read.
        TTimeZoneConf& tz = comp.Configuracoes().WebServices().GetTimeZoneConf();
        tz.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
        tz.SetTimeZoneStr("-03:00");
        comp.Configuracoes().Geral().SetIdCSC("1");
        comp.Configuracoes().Geral().SetCSC(kCSC);
    }

    std::string QRCode(int cUF, const std::string& dest, double vNF, double vICMS, const std::string& digest) {
        return comp.GetURLQRCode(cUF, TdfeTipoAmbiente::taHomologacao, kChave, dest,
                                 core::EncodeDateTime(2024, 6, 10, 10, 15, 0), core::Currency::FromDouble(vNF),
                                 core::Currency::FromDouble(vICMS), digest, 4.00);
    }
};

TEST_F(NFCeTeste, QRCodeVersao1) {
    // "2024-06-10T10:15:00-03:00" and two digests as hexadecimal text.
    const std::string dhHex = "323032342D30362D31305431303A31353A30302D30333A3030";
    const std::string dig1 = "n4Rf7qg4XUvaPzxNWEPlkXFnkbo=";
    const std::string dig1Hex = "6E3452663771673458557661507A784E5745506C6B58466E6B626F3D";
    const std::string dig2 = "abc+/=";
    const std::string dig2Hex = "6162632B2F3D";
    auto minusculas = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    struct Caso {
        const char* nome;
        int cUF;
        std::string dest;
        double vNF, vICMS;
        std::string digest;
        std::string base;
        std::string parametros;   // what the authority hashes, before id and CSC
    };
    const std::string sp = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?";
    const std::string rj = "http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode?p=1&";
    const Caso casos[] = {
        {"SP with recipient (lower-case hex)", 35, "12345678909", 10, 0.5, dig1, sp,
         "chNFe=" + kChave + "&nVersao=100&tpAmb=2&cDest=12345678909&dhEmi=" + minusculas(dhHex) +
             "&vNF=10.00&vICMS=0.50&digVal=" + minusculas(dig1Hex) + "&cIdToken="},
        {"SP without recipient", 35, "  ", 1234.5, 0, dig2, sp,
         "chNFe=" + kChave + "&nVersao=100&tpAmb=2&dhEmi=" + minusculas(dhHex) +
             "&vNF=1234.50&vICMS=0.00&digVal=" + minusculas(dig2Hex) + "&cIdToken="},
        {"RJ with recipient (upper-case hex, base with ?)", 33, " 11222333000181 ", 0.5, 10, dig1, rj,
         "chNFe=" + kChave + "&nVersao=100&tpAmb=2&cDest=11222333000181&dhEmi=" + dhHex +
             "&vNF=0.50&vICMS=10.00&digVal=" + dig1Hex + "&cIdToken="},
        {"RJ without recipient", 33, "", 0.125, 0.005, dig2, rj,
         "chNFe=" + kChave + "&nVersao=100&tpAmb=2&dhEmi=" + dhHex + "&vNF=0.13&vICMS=0.01&digVal=" + dig2Hex +
             "&cIdToken="},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string hash = Sha1PeloOpenssl(pasta, c.parametros + "000001" + kCSC);
        ASSERT_EQ(hash.size(), 40u);
        const std::string url = QRCode(c.cUF, c.dest, c.vNF, c.vICMS, c.digest);
        EXPECT_EQ(url, c.base + c.parametros + "000001&cHashQRCode=" + hash);
        EXPECT_EQ(url.find(kCSC), std::string::npos);
    }
}

TEST_F(NFCeTeste, SemCSCOuSemEnderecoEhErro) {
    // No security code: refused, never an invented one.
    comp.Configuracoes().Geral().SetCSC("   ");
    try {
        QRCode(35, "", 10, 0, "abc=");
        FAIL();
    } catch (const EFscNFeException& e) {
        EXPECT_NE(std::string(e.what()).find("CSC"), std::string::npos) << e.what();
    }
    comp.Configuracoes().Geral().SetCSC(kCSC);
    // A state whose section has no QR-code address.
    try {
        QRCode(31, "", 10, 0, "abc=");
        FAIL();
    } catch (const EFscNFeException& e) {
        // The key and version looked up, and where: the services file in use.
        EXPECT_EQ(std::string(e.what()),
                  "Endereço do QR Code da NFC-e não encontrado para a UF MG em ambiente de Homologação: "
                  "chave \"URL-QRCode_4.00\" (ou de versão anterior, ou \"URL-QRCode\" sem versão) na "
                  "seção \"NFCe_MG_H\" do arquivo \"" + pasta / "servicos.ini" + "\"");
    }
    // A missing section still raises from the services INI.
    EXPECT_THROW(QRCode(43, "", 10, 0, "abc="), EFscDFeException);
}

TEST_F(NFCeTeste, EnderecoDeConsulta) {
    EXPECT_EQ(comp.GetURLConsultaNFCe(35, TdfeTipoAmbiente::taHomologacao, 4.00),
              "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta");
    EXPECT_EQ(comp.GetURLConsultaNFCe(31, TdfeTipoAmbiente::taHomologacao, 4.00),
              "https://nfce.fazenda.mg.gov.br/consulta");
    // The NFC-e family whatever model the settings name.
    comp.Configuracoes().Geral().SetModeloDF(TdfeModeloDF::moNFe);
    EXPECT_FALSE(comp.GetURLConsultaNFCe(35, TdfeTipoAmbiente::taHomologacao, 4.00).empty());
    // The lookup itself answers empty; building the address raises.
    EXPECT_EQ(comp.LerURLDeParams("NFCe", "RJ", TdfeTipoAmbiente::taHomologacao, "URL-ConsultaNFCe", 4.00), "");
    EXPECT_THROW(comp.GetURLConsultaNFCe(33, TdfeTipoAmbiente::taHomologacao, 4.00), EFscNFeException);
}

// The CSC is a secret: it reaches neither the address, nor a log line, nor
// a message, nor a saved file.
TEST_F(NFCeTeste, CSCNuncaEmLogsNemArquivos) {
    comp.Configuracoes().Geral().SetSalvar(true);
    comp.Configuracoes().WebServices().SetSalvar(true);
    servidor->RotaStatusServico(kCaminhoStatus4, ExigenciasStatus4());
    ASSERT_TRUE(comp.WebServices().StatusServico().Executar());
    const std::string url = QRCode(35, "", 10, 0, "abc=");
    EXPECT_EQ(url.find(kCSC), std::string::npos);
    // An error whose text happens to carry it.
    try {
        comp.GerarException("Falha com " + kCSC);
        FAIL();
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(std::string(e.what()).find(kCSC), std::string::npos);
    }
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(LogInteiro().find(kCSC), std::string::npos);
    int salvos = 0;
    for (const std::string& arquivo : pasta.Arquivos()) {
        if (arquivo.rfind("salvar/", 0) != 0) continue;
        ++salvos;
        EXPECT_EQ(LerArquivo(pasta / arquivo).find(kCSC), std::string::npos) << arquivo;
    }
    EXPECT_EQ(salvos, 4);
}

// ---------------------------------------------------------------------------
// Contingency key

TEST(ChaveContingencia, TabelaCalculadaAMao) {
    struct Caso {
        const char* nome;
        const char* ufDest;
        int cMunDest, cMunEmit;
        TdfeTipoNFe tpNF;
        TdfeTipoEmissao tpEmis;
        const char* docDest;
        double vNF, vICMS, vST;
        int dia;
        std::string chave;
    };
    // Check digits, weights 4 3 2 9 8 ... 3 2 from the left:
    //  row 1: sum 310, 310 mod 11 = 2, digit 11 - 2 = 9;
    //  row 2: 9x4 + 9x3 + 2x2 + 5x7 + 2x5 + 1x4 + 1x2 = 118, mod 11 = 8, digit 3;
    //  row 3: sum 372, mod 11 = 9, digit 2;
    //  row 4: the municipality code has one digit: 34 digits, digit 0.
    const Caso casos[] = {
        {"outgoing, normal", "SP", 3550308, 4106902, TdfeTipoNFe::tnSaida, TdfeTipoEmissao::teNormal, "11222333000181",
         1234.56, 10, 0, 10, "35011222333000181000000001234561210" "9"},
        {"abroad, paper contingency", "EX", 9999999, 4106902, TdfeTipoNFe::tnSaida, TdfeTipoEmissao::teContingencia,
         "11222333000181", 0.5, 0, 5, 1, "99200000000000000000000000000502101" "3"},
        {"incoming, SVC-AN, CPF, half cent", "PR", 3550308, 4106902, TdfeTipoNFe::tnEntrada, TdfeTipoEmissao::teSVCAN,
         "12345678909", 0.005, 0, 0, 31, "41600012345678909000000000000012231" "2"},
        {"one-digit municipality", "SP", 5, 4106902, TdfeTipoNFe::tnSaida, TdfeTipoEmissao::teOffLine, "", 1, 1, 1,
         2, "5000000000000000000000000001001102" "0"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TNFe nfe;
        nfe.Dest.EnderDest.UF = c.ufDest;
        nfe.Dest.EnderDest.cMun = c.cMunDest;
        nfe.Emit.EnderEmit.cMun = c.cMunEmit;
        nfe.Ide.tpNF = c.tpNF;
        nfe.Ide.tpEmis = c.tpEmis;
        nfe.Dest.CNPJCPF = c.docDest;
        nfe.Total.ICMSTot.vNF = core::Currency::FromDouble(c.vNF);
        nfe.Total.ICMSTot.vICMS = core::Currency::FromDouble(c.vICMS);
        nfe.Total.ICMSTot.vST = core::Currency::FromDouble(c.vST);
        nfe.Ide.dEmi = core::EncodeDate(2024, 7, c.dia);
        EXPECT_EQ(TFscNFe::GerarChaveContingencia(nfe), c.chave);
    }
    int digito = -1;
    EXPECT_TRUE(TFscNFe::CalcularDigitoChaveContingencia(digito, "35011222333000181000000001234561210"));
    EXPECT_EQ(digito, 9);
    // Separators do not count; more than 35 digits: the first 35, false.
    EXPECT_TRUE(TFscNFe::CalcularDigitoChaveContingencia(digito, "35.0112223330001810000000012345612-10"));
    EXPECT_EQ(digito, 9);
    EXPECT_FALSE(TFscNFe::CalcularDigitoChaveContingencia(digito, "350112223330001810000000012345612107"));
    EXPECT_EQ(digito, 9);
    EXPECT_FALSE(TFscNFe::CalcularDigitoChaveContingencia(digito, "123"));
    EXPECT_EQ(digito, 0);
}

// The built-in services INI answers the QR-code and consultation addresses
// of every state in both environments: one row per state and environment,
// as the authorities publish them (data/nfce-enderecos.tsv, see SOURCES.md).
TEST(EnderecosNFCeEmbutidos, TodosOsEstadosNosDoisAmbientes) {
    struct Linha {
        std::string uf;
        TdfeTipoAmbiente ambiente;
        std::string qrCode, consulta;
    };
    std::vector<Linha> linhas;
    std::ifstream arquivo(std::string(PDV_TEST_DATA_DIR) + "/nfce-enderecos.tsv");
    std::string texto;
    while (std::getline(arquivo, texto)) {
        if (texto.empty() || texto[0] == '#' || texto.rfind("UF\t", 0) == 0) continue;
        std::vector<std::string> campos;
        std::stringstream partes(texto);
        for (std::string campo; std::getline(partes, campo, '\t');) campos.push_back(campo);
        ASSERT_EQ(campos.size(), 4u) << texto;
        linhas.push_back({campos[0], campos[1] == "1" ? TdfeTipoAmbiente::taProducao : TdfeTipoAmbiente::taHomologacao,
                          campos[2], campos[3]});
    }
    ASSERT_EQ(linhas.size(), 54u);

    ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    ObterTimeZoneConf().SetTimeZoneStr("-03:00");
    TFscNFe comp;
    comp.Configuracoes().Arquivos().SetIniServicos("/nao/existe/servicos.ini");
    comp.Configuracoes().Geral().SetIdCSC("1");
    comp.Configuracoes().Geral().SetCSC(kCSC);
    for (const Linha& l : linhas) {
        const int cUF = SiglaUFParaCodigo(l.uf);
        SCOPED_TRACE(l.uf + (l.ambiente == TdfeTipoAmbiente::taProducao ? " produção" : " homologação"));
        std::string consulta, qr;
        ASSERT_NO_THROW(consulta = comp.GetURLConsultaNFCe(cUF, l.ambiente, 4.00));
        EXPECT_EQ(consulta, l.consulta);
        ASSERT_NO_THROW(qr = comp.GetURLQRCode(cUF, l.ambiente, kChave, "", core::EncodeDateTime(2024, 6, 10, 10, 15, 0),
                                               core::Currency::FromInt(10), {}, "abc=", 4.00));
        EXPECT_EQ(qr.substr(0, l.qrCode.size() + 1), l.qrCode + "?") << qr;
    }
    ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzSistema);
}

} // namespace
} // namespace nfe::teste
