// Document settings: defaults, setters that correct values, write-through to
// the signing and transport object, the scrambled password, copies and the
// folder of saved documents.
#include <gtest/gtest.h>

#include "core/DateTime.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "tests/nfe/services/ServicosTeste.h"

namespace nfe::teste {
namespace {

using platform::TSSLCryptLib;
using platform::TSSLHttpLib;
using platform::TSSLLib;
using platform::TSSLXmlSignLib;

// Nothing is set before these checks, so they pin down what a new component starts with. Other
// tests here lean on these values, for instance by writing the opposite of a default to prove that
// a setter worked.
TEST(Configuracoes, ValoresIniciais) {
    TComponenteTeste comp;
    TConfiguracoes& conf = comp.Configuracoes();
    const TWebServicesConf& ws = conf.WebServices();
    EXPECT_EQ(ws.GetUF(), "SP");
    // The numeric code belongs to the state and has no setter call in these tests: it follows
    // SetUF, here 35 for SP.
    EXPECT_EQ(ws.GetUFCodigo(), 35);
    EXPECT_EQ(ws.GetAmbiente(), TdfeTipoAmbiente::taHomologacao);
    EXPECT_EQ(ws.GetAmbienteCodigo(), 2);
    EXPECT_EQ(ws.GetTimeOut(), 5000);
    EXPECT_EQ(ws.GetTentativas(), 5);
    EXPECT_EQ(ws.GetIntervaloTentativas(), 1000u);
    EXPECT_EQ(ws.GetQuebradeLinha(), "|");
    // This is the base name. The invoice settings use "ServicosNFe" in its place, and the default
    // INI path follows whichever name applies.
    EXPECT_EQ(ws.GetResourceName(), "FscServicos");
    EXPECT_FALSE(ws.GetSalvar());
    EXPECT_TRUE(ws.GetVerificarCertificadoServidor());
    EXPECT_EQ(ws.GetTimeZoneConf().GetModoDeteccao(), TTimeZoneModoDeteccao::tzSistema);

    const TGeralConf& geral = conf.Geral();
    EXPECT_EQ(geral.GetFormaEmissaoCodigo(), 1);
    EXPECT_EQ(geral.GetSSLLib(), TSSLLib::libNone);
    EXPECT_TRUE(geral.GetSalvar());
    EXPECT_TRUE(geral.GetExibirErroSchema());
    EXPECT_TRUE(geral.GetValidarDigest());
    EXPECT_FALSE(geral.GetIdentarXML());
    // SetFormatoAlerta falls back to this same text when it gets a format it cannot use, so both
    // tests must change together.
    EXPECT_EQ(geral.GetFormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");

    EXPECT_TRUE(conf.Certificados().GetVerificarValidade());
    EXPECT_TRUE(conf.Arquivos().GetSalvar());

    // The signing layer got the settings' values when the tree was made.
    EXPECT_TRUE(comp.SSL().VerificarCertificadoServidor);
    EXPECT_EQ(comp.SSL().TimeOut, 5000);
}

// The settings pass their values on to the signing object of the component that owns them, so a
// tree without an owner is refused in the constructor.
TEST(Configuracoes, DonoObrigatorio) {
    try {
        TConfiguracoes conf(nullptr);
        FAIL() << "sem dono";
    } catch (const EFscDFeException& e) {
        // what() returns a character pointer, so EXPECT_STREQ is needed to compare the text and
        // not the addresses.
        EXPECT_STREQ(e.what(), "Owner de TConfiguracoes deve ser do tipo TFscDFe");
    }
}

// The state and its code must always move together. Accepted values change both, and a refused
// value changes neither.
TEST(Configuracoes, UFSoDaTabelaDeEstados) {
    struct Caso {
        const char* escrito;
        const char* uf;
        int codigo;
    };
    const Caso aceitos[] = {{"BA", "BA", 29}, {"DF", "DF", 53}, {"TO", "TO", 17}, {"AC", "AC", 12}};
    for (const Caso& c : aceitos) {
        TComponenteTeste comp;
        TWebServicesConf& ws = comp.Configuracoes().WebServices();
        ws.SetUF(c.escrito);
        EXPECT_EQ(ws.GetUF(), c.uf) << c.escrito;
        EXPECT_EQ(ws.GetUFCodigo(), c.codigo) << c.escrito;
    }

    // Refused with a message naming the value: lower case, pseudo-states,
    // unknown letters, nothing, blanks. The state set before stays, so no
    // invoice goes silently to another state's services.
    for (const char* escrito : {"pr", "sp", "AN", "EX", "XX", "SVC-AN", "", " PR", "PR "}) {
        TComponenteTeste comp;
        TWebServicesConf& ws = comp.Configuracoes().WebServices();
        // BA is not the default, so finding it after the refusal shows that the old state was
        // kept. With SP here, a setter that fell back to the default would look the same.
        ws.SetUF("BA");
        try {
            ws.SetUF(escrito);
            ADD_FAILURE() << "aceito: \"" << escrito << "\"";
        } catch (const EFscDFeException& e) {
            // The message quotes the value exactly as written, which keeps the blank in " PR"
            // visible to the user.
            EXPECT_EQ(std::string(e.what()), std::string("UF inválida: \"") + escrito +
                                                 "\". Informe a sigla de um dos 27 estados, em maiúsculas (ex.: "
                                                 "\"SP\").");
        }
        EXPECT_EQ(ws.GetUF(), "BA") << escrito;
        // The code is checked apart from the letters, since a setter that changed it before
        // refusing the state would leave the two out of step.
        EXPECT_EQ(ws.GetUFCodigo(), 29) << escrito;
    }
}

// Unlike the state, these numbers are corrected without an exception. Zero or fewer attempts
// become the default 5, not the nearest valid number, while an interval below 1000 is raised to
// 1000.
TEST(Configuracoes, TentativasEIntervaloCorrigidos) {
    TComponenteTeste comp;
    TWebServicesConf& ws = comp.Configuracoes().WebServices();
    const std::pair<int, int> tentativas[] = {{0, 5}, {-3, 5}, {1, 1}, {12, 12}};
    for (auto [escrito, lido] : tentativas) {
        ws.SetTentativas(escrito);
        EXPECT_EQ(ws.GetTentativas(), lido) << escrito;
    }
    // The pairs sit on both sides of the limit: 999 is raised, 1000 and 1001 stay. The type is
    // unsigned, so there is no negative case to cover.
    const std::pair<std::uint32_t, std::uint32_t> intervalos[] = {{0, 1000}, {999, 1000}, {1000, 1000}, {1001, 1001}};
    for (auto [escrito, lido] : intervalos) {
        ws.SetIntervaloTentativas(escrito);
        EXPECT_EQ(ws.GetIntervaloTentativas(), lido) << escrito;
    }
}

// These are the numbers the NF-e layout uses for environment and form of issue, so they must stay
// fixed whatever the order of the enumerators.
TEST(Configuracoes, AmbienteEFormaDeEmissaoComSeusCodigos) {
    TComponenteTeste comp;
    TConfiguracoes& conf = comp.Configuracoes();
    conf.WebServices().SetAmbiente(TdfeTipoAmbiente::taProducao);
    EXPECT_EQ(conf.WebServices().GetAmbienteCodigo(), 1);
    conf.Geral().SetFormaEmissao(TdfeTipoEmissao::teSVCAN);
    EXPECT_EQ(conf.Geral().GetFormaEmissaoCodigo(), 6);
    conf.Geral().SetFormaEmissao(TdfeTipoEmissao::teOffLine);
    EXPECT_EQ(conf.Geral().GetFormaEmissaoCodigo(), 9);
}

// One marker is enough for a format to be kept as written, even with no other text. Empty text, or
// text without any marker, gives the full default format, so an alert never loses all of its
// details.
TEST(Configuracoes, FormatoAlerta) {
    const std::pair<const char*, const char*> casos[] = {
        {"", "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."},
        {"sem marcadores", "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."},
        {"%MSG%", "%MSG%"},
        {"[%ID%]", "[%ID%]"},
        {"%DESCRICAO%!", "%DESCRICAO%!"},
    };
    TComponenteTeste comp;
    for (auto [escrito, lido] : casos) {
        comp.Configuracoes().Geral().SetFormatoAlerta(escrito);
        EXPECT_EQ(comp.Configuracoes().Geral().GetFormatoAlerta(), lido) << escrito;
    }
}

// The library set and the three single libraries describe the same choice from two sides. Writing
// a single library works out the set again, writing the set fills in the three libraries, and
// either way the signing object must receive the result.
TEST(Configuracoes, BibliotecasRecalculamSSLLibEChegamAoTransporte) {
    TComponenteTeste comp;
    TGeralConf& geral = comp.Configuracoes().Geral();
    geral.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    // OpenSSL for cryptography with nothing chosen for the other two matches no row of the table,
    // so the set reads as custom.
    EXPECT_EQ(geral.GetSSLLib(), TSSLLib::libCustom);
    EXPECT_EQ(comp.SSL().SSLCryptLib, TSSLCryptLib::cryOpenSSL);
    geral.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
    EXPECT_EQ(geral.GetSSLLib(), TSSLLib::libCustom);
    // The third library completes the OpenSSL row, and the set changes from custom to libOpenSSL
    // without being written itself.
    geral.SetSSLXmlSignLib(TSSLXmlSignLib::xsXmlSec);
    EXPECT_EQ(geral.GetSSLLib(), TSSLLib::libOpenSSL);
    EXPECT_EQ(comp.SSL().SSLHttpLib, TSSLHttpLib::httpOpenSSL);
    EXPECT_EQ(comp.SSL().SSLXmlSignLib, TSSLXmlSignLib::xsXmlSec);

    // Writing the set writes the three libraries of its row.
    struct Linha {
        TSSLLib lib;
        TSSLCryptLib crypt;
        TSSLHttpLib http;
        TSSLXmlSignLib xml;
    };
    // The two Capicom rows differ in the HTTP library alone, so finding the set from the libraries
    // has to compare all three of them.
    const Linha linhas[] = {
        {TSSLLib::libWinCrypt, TSSLCryptLib::cryWinCrypt, TSSLHttpLib::httpWinHttp, TSSLXmlSignLib::xsMsXml},
        {TSSLLib::libCapicom, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpWinINet, TSSLXmlSignLib::xsMsXmlCapicom},
        {TSSLLib::libCapicomQuarvoSoap, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpIndy,
         TSSLXmlSignLib::xsMsXmlCapicom},
        {TSSLLib::libNone, TSSLCryptLib::cryNone, TSSLHttpLib::httpNone, TSSLXmlSignLib::xsNone},
        {TSSLLib::libOpenSSL, TSSLCryptLib::cryOpenSSL, TSSLHttpLib::httpOpenSSL, TSSLXmlSignLib::xsXmlSec},
    };
    // The rows run on one component, each overwriting the one before. The OpenSSL row must stay
    // last, because the libCustom check after the loop expects its libraries to be still in place.
    for (const Linha& l : linhas) {
        geral.SetSSLLib(l.lib);
        EXPECT_EQ(geral.GetSSLLib(), l.lib);
        EXPECT_EQ(geral.GetSSLCryptLib(), l.crypt);
        EXPECT_EQ(geral.GetSSLHttpLib(), l.http);
        EXPECT_EQ(geral.GetSSLXmlSignLib(), l.xml);
        EXPECT_EQ(comp.SSL().SSLCryptLib, l.crypt);
        EXPECT_EQ(comp.SSL().SSLHttpLib, l.http);
        EXPECT_EQ(comp.SSL().SSLXmlSignLib, l.xml);
    }

    // libCustom keeps the libraries as they are.
    geral.SetSSLLib(TSSLLib::libCustom);
    // The libraries still match the OpenSSL row at this point, yet the set reads as custom:
    // writing libCustom is taken at its word and not worked out again.
    EXPECT_EQ(geral.GetSSLLib(), TSSLLib::libCustom);
    EXPECT_EQ(geral.GetSSLCryptLib(), TSSLCryptLib::cryOpenSSL);
}

// Each setter passes its value on by itself, with no separate step to apply the settings. A new
// setter for a transport value has to do the same, or the connection keeps the old one.
TEST(Configuracoes, TransporteSegueProxyTempoEVerificacao) {
    TComponenteTeste comp;
    TWebServicesConf& ws = comp.Configuracoes().WebServices();
    ws.SetProxyHost("proxy.local");
    ws.SetProxyPort("3128");
    ws.SetProxyUser("usuario");
    ws.SetProxyPass("segredo-do-proxy");
    ws.SetTimeOut(15000);
    ws.SetPathCABundle("/etc/ssl/ac.pem");
    // Checking the server certificate is on by default, so turning it off is what shows that the
    // setter reaches the transport.
    ws.SetVerificarCertificadoServidor(false);
    const platform::TDFeSSL& ssl = comp.SSL();
    EXPECT_EQ(ssl.ProxyHost, "proxy.local");
    EXPECT_EQ(ssl.ProxyPort, "3128");
    EXPECT_EQ(ssl.ProxyUser, "usuario");
    EXPECT_EQ(ssl.ProxyPass, "segredo-do-proxy");
    EXPECT_EQ(ssl.TimeOut, 15000);
    EXPECT_EQ(ssl.PathCABundle, "/etc/ssl/ac.pem");
    EXPECT_FALSE(ssl.VerificarCertificadoServidor);
    EXPECT_EQ(ws.GetProxyPass(), "segredo-do-proxy");
}

TEST(Configuracoes, CertificadoChegaAoTransporte) {
    TComponenteTeste comp;
    TCertificadosConf& cert = comp.Configuracoes().Certificados();
    // Blanks are removed inside the number as well as around it, and letters become capitals, so "
    // ab 12 cd " and "AB12CD" name the same certificate.
    cert.SetNumeroSerie("  ab 12 cd ");
    EXPECT_EQ(cert.GetNumeroSerie(), "AB12CD");
    EXPECT_EQ(comp.SSL().NumeroSerie(), "AB12CD");
    // The serial number is emptied before the next source is tried, and the PFX data below
    // likewise, so that one certificate source is set at a time.
    cert.SetNumeroSerie("");

    // This setter takes the content of the PFX file, while SetArquivoPFX further down takes its
    // path.
    cert.SetDadosPFX(LerArquivo(kPfxCNPJ));
    EXPECT_EQ(comp.SSL().DadosPFX(), LerArquivo(kPfxCNPJ));
    cert.SetDadosPFX("");
    cert.SetArquivoPFX(kPfxCNPJ);
    EXPECT_EQ(comp.SSL().ArquivoPFX(), kPfxCNPJ);
    // The password reached the layer: the certificate opens.
    cert.SetSenha(kSenhaPfxCNPJ);
    EXPECT_EQ(comp.SSL().CertCNPJ(), kCNPJPfx);

    cert.SetVerificarValidade(false);
    EXPECT_FALSE(comp.SSL().VerificarValidade);
}

TEST(Configuracoes, SenhaGuardadaEmbaralhada) {
    TComponenteTeste comp;
    TCertificadosConf& cert = comp.Configuracoes().Certificados();
    const std::string senha = "minha-senha-secreta";
    cert.SetSenha(senha);
    EXPECT_EQ(cert.GetSenha(), senha);
    // This is a reference to the stored password and not a copy, so the calls below see the state
    // after each SetSenha. The key is copied into a string of its own for the same reason:
    // otherwise it would be compared with itself.
    const TTextoProtegido& guardada = cert.SenhaProtegida();
    // Looking for the password inside the scrambled text is stricter than comparing the two, as it
    // also catches a password stored whole with something around it.
    EXPECT_EQ(guardada.Embaralhado().find(senha), std::string::npos);
    EXPECT_NE(guardada.Embaralhado(), senha);
    EXPECT_FALSE(guardada.Chave().empty());

    // The same password again keeps the key; a new one gets a new key.
    const std::string chave = guardada.Chave();
    // Writing an unchanged password must not touch the stored text or its key.
    cert.SetSenha(senha);
    EXPECT_EQ(guardada.Chave(), chave);
    cert.SetSenha("outra");
    EXPECT_EQ(cert.GetSenha(), "outra");
    // An empty password is a valid value and has to read back as empty, not as the last one set.
    cert.SetSenha("");
    EXPECT_EQ(cert.GetSenha(), "");
}

// A day folder lies inside a month folder, so the flags depend on each other: turning the day on
// turns the month on, and turning the month off turns the day off.
TEST(Configuracoes, SepararPorMesEDiaAndamJuntos) {
    TComponenteTeste comp;
    TArquivosConf& arq = comp.Configuracoes().Arquivos();
    arq.SetSepararPorDia(true);
    EXPECT_TRUE(arq.GetSepararPorMes());
    arq.SetSepararPorMes(false);
    EXPECT_FALSE(arq.GetSepararPorDia());
    // The link works in one direction here. Turning the month back on does not bring back the day
    // that was lost when it went off.
    arq.SetSepararPorMes(true);
    EXPECT_FALSE(arq.GetSepararPorDia());
}

// Folders are trimmed and end in a delimiter, so "  /tmp/docs " becomes "/tmp/docs/" and names can
// be appended directly. The services INI is a file, and its path gets no delimiter.
TEST(Configuracoes, PastasPadraoENormalizadas) {
    TComponenteTeste comp;
    TArquivosConf& arq = comp.Configuracoes().Arquivos();
    EXPECT_EQ(arq.GetPathSalvar(), PastaDaAplicacao() + "Docs/");
    EXPECT_EQ(arq.GetPathSchemas(), PastaDaAplicacao() + "Schemas/");
    EXPECT_EQ(arq.GetIniServicos(), PastaDaAplicacao() + "FscServicos.ini");
    arq.SetPathSalvar("  /tmp/docs ");
    EXPECT_EQ(arq.GetPathSalvar(), "/tmp/docs/");
    arq.SetIniServicos("/tmp/servicos.ini");
    EXPECT_EQ(arq.GetIniServicos(), "/tmp/servicos.ini");
}

// The list can be used without a component. It keeps the items in the order they were added, and
// that order later decides how the folders are nested.
TEST(Configuracoes, OrdenacaoPathNomes) {
    TOrdenacaoPath ordem;
    ordem.Add(TTagOrdenacaoPath::opNenhum);
    ordem.Add(TTagOrdenacaoPath::opCNPJ);
    ordem.Add(TTagOrdenacaoPath::opModelo);
    ordem.Add(TTagOrdenacaoPath::opData);
    ordem.Add(TTagOrdenacaoPath::opLiteral);
    std::vector<std::string> nomes;
    for (const auto& item : ordem) nomes.push_back(item.GetDisplayName());
    EXPECT_EQ(nomes, (std::vector<std::string>{"(nenhum)", "CNPJ", "Modelo", "Data", "Literal"}));
}

TEST(Configuracoes, LerParamsDeArquivo) {
    PastaTemporaria pasta;
    TComponenteTeste comp;
    try {
        // The missing file must raise an exception that gives the full path, and the parameters
        // must still be empty afterwards.
        comp.Configuracoes().LerParams(pasta / "nao-existe.ini");
        FAIL();
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(std::string(e.what()), "Arquivo de Parâmetro não encontrado: " + (pasta / "nao-existe.ini"));
    }
    EXPECT_TRUE(comp.Configuracoes().WebServices().GetParams().empty());
    // The lines end in CR and LF, and neither may remain in the stored text: a CR left behind
    // would become part of the service address.
    EscreverArquivo(pasta / "p.ini", "[NFe_SP_H]\r\nNfeStatusServico=https://x\r\n");
    comp.Configuracoes().LerParams(pasta / "p.ini");
    // The file is kept as plain lines, section heading included, and is not split into sections
    // and keys at this stage.
    EXPECT_EQ(comp.Configuracoes().WebServices().GetParams(),
              (std::vector<std::string>{"[NFe_SP_H]", "NfeStatusServico=https://x"}));
}

// The source gets values in all four parts: general, web services, certificates and files. The
// checks then read the settings of the destination first and its signing object last, since both
// must have changed.
TEST(Configuracoes, AssignCopiaTodasAsPartes) {
    TComponenteTeste origem, destino;
    TConfiguracoes& o = origem.Configuracoes();
    o.Geral().SetSSLLib(TSSLLib::libOpenSSL);
    o.Geral().SetFormaEmissao(TdfeTipoEmissao::teSVCRS);
    o.Geral().SetSalvar(false);
    o.Geral().SetFormatoAlerta("%MSG%");
    o.Geral().SetIdentarXML(true);
    o.WebServices().SetUF("PR");
    o.WebServices().SetAmbiente(TdfeTipoAmbiente::taProducao);
    o.WebServices().SetProxyHost("h");
    o.WebServices().SetProxyPass("senha-proxy");
    o.WebServices().SetTentativas(9);
    o.WebServices().SetIntervaloTentativas(2500);
    o.WebServices().SetParams({"[X]", "a=b"});
    o.WebServices().SetTimeOut(20000);
    o.Certificados().SetArquivoPFX(kPfxCNPJ);
    o.Certificados().SetSenha(kSenhaPfxCNPJ);
    // Set without a final delimiter, this is stored as "/tmp/a/". Copying the stored text must not
    // add a second one.
    o.Arquivos().SetPathSalvar("/tmp/a");
    // The month flag is not set here by hand. SetSepararPorDia turns it on, and the copy is
    // expected to have both.
    o.Arquivos().SetSepararPorDia(true);
    o.Arquivos().SetSepararPorAno(true);
    o.Arquivos().GetOrdenacaoPath().Add(TTagOrdenacaoPath::opData);
    o.Arquivos().GetOrdenacaoPath().Add(TTagOrdenacaoPath::opCNPJ);

    TConfiguracoes& d = destino.Configuracoes();
    d.Assign(o);
    EXPECT_EQ(d.Geral().GetSSLLib(), TSSLLib::libOpenSSL);
    EXPECT_EQ(d.Geral().GetFormaEmissaoCodigo(), 7);
    EXPECT_FALSE(d.Geral().GetSalvar());
    EXPECT_EQ(d.Geral().GetFormatoAlerta(), "%MSG%");
    EXPECT_TRUE(d.Geral().GetIdentarXML());
    EXPECT_EQ(d.WebServices().GetUF(), "PR");
    // The code for PR has to arrive with the letters, or the destination would name one state and
    // send the code of another.
    EXPECT_EQ(d.WebServices().GetUFCodigo(), 41);
    EXPECT_EQ(d.WebServices().GetAmbienteCodigo(), 1);
    EXPECT_EQ(d.WebServices().GetProxyPass(), "senha-proxy");
    EXPECT_EQ(d.WebServices().GetTentativas(), 9);
    EXPECT_EQ(d.WebServices().GetIntervaloTentativas(), 2500u);
    EXPECT_EQ(d.WebServices().GetParams(), (std::vector<std::string>{"[X]", "a=b"}));
    EXPECT_EQ(d.Certificados().GetSenha(), kSenhaPfxCNPJ);
    EXPECT_EQ(d.Arquivos().GetPathSalvar(), "/tmp/a/");
    EXPECT_TRUE(d.Arquivos().GetSepararPorMes());
    EXPECT_TRUE(d.Arquivos().GetSepararPorDia());
    EXPECT_TRUE(d.Arquivos().GetSepararPorAno());
    // ASSERT ends the test when the count is wrong, because the two lines below index the list and
    // would read past its end.
    ASSERT_EQ(d.Arquivos().GetOrdenacaoPath().Count(), 2);
    EXPECT_EQ(d.Arquivos().GetOrdenacaoPath()[0].Item, TTagOrdenacaoPath::opData);
    EXPECT_EQ(d.Arquivos().GetOrdenacaoPath()[1].Item, TTagOrdenacaoPath::opCNPJ);

    // The copy went through the setters: the destination's own transport
    // has the values.
    EXPECT_EQ(destino.SSL().TimeOut, 20000);
    EXPECT_EQ(destino.SSL().ProxyHost, "h");
    // The destination opens the certificate itself to read this number, so the file path and a
    // usable password must both have come across.
    EXPECT_EQ(destino.SSL().CertCNPJ(), kCNPJPfx);
}

// ---------------------------------------------------------------------------
// GetPath

class GetPathTeste : public ::testing::Test {
protected:
    // The fixed clock gives "2024", "03" and "07" as the date folders of calls that pass no date.
    // PathSalvar is set without a final delimiter, while Base() has one, as the stored path does.
    void SetUp() override {
        core::SetClock([] { return core::EncodeDateTime(2024, 3, 7, 10, 0, 0); });
        comp.Configuracoes().Arquivos().SetPathSalvar(pasta.Caminho() + "docs");
    }
    // Puts the real clock back for the tests that follow in the same process.
    void TearDown() override { core::SetClock(nullptr); }

    std::string Base() { return pasta.Caminho() + "docs/"; }
    TArquivosConf& Arq() { return comp.Configuracoes().Arquivos(); }

    // Declared before the component so that it is destroyed after it.
    PastaTemporaria pasta;
    TComponenteTeste comp;
};

// Folders taken from the flags always nest in the same order: CNPJ, model, date and literal. Flags
// that are off leave no gap, so the literal alone sits directly below the base folder.
TEST_F(GetPathTeste, FlagsDaoAOrdemDasSubpastas) {
    struct Caso {
        const char* nome;
        bool cnpj, modelo, ano, mes, dia, literal;
        std::string esperado;   // below the base folder
    };
    // The form of the month depends on the year flag: "202403" when the month stands alone and
    // "2024/03" below a year folder. The day adds one more level to either form.
    const Caso casos[] = {
        {"nada", false, false, false, false, false, false, ""},
        {"cnpj, modelo, ano e mes", true, true, true, true, false, false, "11222333000181/NFe/2024/03"},
        {"so mes", false, false, false, true, false, false, "202403"},
        {"mes e dia", false, false, false, true, true, false, "202403/07"},
        {"ano, mes e dia", false, false, true, true, true, false, "2024/03/07"},
        {"so ano", false, false, true, false, false, false, "2024"},
        {"literal", false, false, false, false, false, true, "Lit"},
        {"tudo", true, true, true, true, true, true, "11222333000181/NFe/2024/03/07/Lit"},
    };
    for (const Caso& c : casos) {
        // The first GetPath call fixes the folder order, so a component shared between rows would
        // keep using the order of the first row that had a flag on.
        TComponenteTeste local;
        TArquivosConf& arq = local.Configuracoes().Arquivos();
        arq.SetPathSalvar(Base());
        arq.SetSepararPorCNPJ(c.cnpj);
        arq.SetSepararPorModelo(c.modelo);
        arq.SetSepararPorAno(c.ano);
        arq.SetSepararPorMes(c.mes);
        // Written after the month, because SetSepararPorMes(false) clears the day. Each row with a
        // day also has a month, since a day alone would turn the month on and not match its row.
        arq.SetSepararPorDia(c.dia);
        arq.SetAdicionarLiteral(c.literal);
        // The CNPJ is cut down to its digits, "11222333000181". Left as it is, its slash would
        // split the folder in two. Date and model are not passed, so they come from the clock and
        // the component.
        std::string r = arq.GetPath("", "Lit", "11.222.333/0001-81");
        // Nothing appended leaves PathSalvar with its final delimiter.
        EXPECT_EQ(r, c.esperado.empty() ? Base() : Base() + c.esperado) << c.nome;
        // GetPath creates the folder it returns, nested levels included, so callers can write
        // there at once.
        EXPECT_TRUE(core::DirectoryExists(r)) << c.nome;
    }
}

// With no flag on, the path comes back without a final delimiter added, unlike PathSalvar, and the
// literal "NFe" is ignored. Both missing levels are still created.
TEST_F(GetPathTeste, CaminhoExplicitoSemFlagsVoltaComoVeio) {
    std::string explicito = pasta.Caminho() + "explicita/sub";
    EXPECT_EQ(Arq().GetPath(explicito, "NFe"), explicito);
    EXPECT_TRUE(core::DirectoryExists(explicito));
}

TEST_F(GetPathTeste, LiteralIgualAoModeloEntraUmaVez) {
    Arq().SetSepararPorModelo(true);
    Arq().SetAdicionarLiteral(true);
    // Model and literal are both "NFe" here, and the folder must not be repeated as "NFe/NFe".
    EXPECT_EQ(Arq().GetPath("", "NFe", "", core::TDateTime(), "NFe"), Base() + "NFe");
    // A folder that only ends with the same letters is another folder.
    EXPECT_EQ(Arq().GetPath(pasta.Caminho() + "MinhasNFe", "NFe", "", core::TDateTime(), "Outro"),
              pasta.Caminho() + "MinhasNFe/Outro/NFe");
}

TEST_F(GetPathTeste, CNPJDoCertificadoQuandoOArgumentoNaoTemDigitos) {
    Arq().SetSepararPorCNPJ(true);
    // No certificate: no CNPJ folder.
    EXPECT_EQ(Arq().GetPath("", "", ""), Base());
    comp.Configuracoes().Certificados().SetArquivoPFX(kPfxCNPJ);
    comp.Configuracoes().Certificados().SetSenha(kSenhaPfxCNPJ);
    // An argument without any digit counts as no CNPJ, and the number is read from the
    // certificate.
    EXPECT_EQ(Arq().GetPath("", "", "abc"), Base() + kCNPJPfx);
    // Digits in the argument win over the certificate, so documents of another company can be
    // filed under its own number.
    EXPECT_EQ(Arq().GetPath("", "", "99.888.777/0001-66"), Base() + "99888777000166");
}

TEST_F(GetPathTeste, OrdemFicaDepoisDaPrimeiraChamada) {
    Arq().SetSepararPorCNPJ(true);
    // The result is not needed. The call is made for its side effect of building the folder order
    // from the flags as they stand.
    Arq().GetPath("", "", "11222333000181");
    Arq().SetSepararPorCNPJ(false);
    // The flag is off by now, but the CNPJ folder is still there: flags are read into an empty
    // order and not again after that. Clearing the order is the way to change it, as the next test
    // does.
    EXPECT_EQ(Arq().GetPath("", "", "11222333000181"), Base() + "11222333000181");
}

// An order given by hand decides which folders appear and how they nest. The literal comes before
// the date here, the reverse of the flag order, and it appears although its flag is off.
TEST_F(GetPathTeste, OrdemExplicitaEDataDoDocumento) {
    Arq().SetSepararPorAno(true);
    Arq().SetSepararPorMes(true);
    Arq().GetOrdenacaoPath().Add(TTagOrdenacaoPath::opLiteral);
    Arq().GetOrdenacaoPath().Add(TTagOrdenacaoPath::opData);
    Arq().GetOrdenacaoPath().Add(TTagOrdenacaoPath::opNenhum);
    // The year and month flags still shape the date item, giving "2019/12" without a day. The date
    // passed in wins over the clock, and opNenhum adds no folder.
    EXPECT_EQ(Arq().GetPath("", "Inu", "", core::EncodeDate(2019, 12, 31)), Base() + "Inu/2019/12");
    // The model name of the component when none is given.
    Arq().GetOrdenacaoPath().Clear();
    Arq().GetOrdenacaoPath().Add(TTagOrdenacaoPath::opModelo);
    // The model name is read from the component when the path is asked for, so changing it after
    // the order was set still has an effect.
    comp.Modelo = "NFCe";
    EXPECT_EQ(Arq().GetPath("", ""), Base() + "NFCe");
}

} // namespace
} // namespace nfe::teste
