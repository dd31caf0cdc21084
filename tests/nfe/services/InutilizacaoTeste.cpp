// Number-range voiding: the identifier, the request document, and the
// client against the loopback server, which verifies the signature on
// infInut and recomputes the identifier.
#include <gtest/gtest.h>

#include "nfe/document/FscDFeException.h"
#include "nfe/services/FscNFeInutilizacao.h"
#include "nfe/services/dfeInutNFe.h"
#include "tests/nfe/services/LoopbackConsultaInutilizacao.h"

namespace nfe::teste {
namespace {

constexpr const char* kJustificativa = "Numeracao pulada por falha no sistema";

struct CasoId {
    int cUF, ano;
    const char* cnpj;
    int modelo, serie, ini, fin;
    const char* id;
    const char* anoCampo;
};

TEST(InutNFe, IdentificadorDe43Caracteres) {
    const CasoId casos[] = {
        {35, 2024, "11222333000181", 55, 1, 10, 12, "ID35241122233300018155001000000010000000012", "24"},
        {35, 24, "11222333000181", 55, 1, 10, 12, "ID35241122233300018155001000000010000000012", "24"},
        {35, 2009, "11.222.333/0001-81", 65, 999, 1, 999999999, "ID35091122233300018165999000000001999999999", "09"},
        {35, 9, "11222333000181", 65, 999, 1, 999999999, "ID35091122233300018165999000000001999999999", "09"},
        {29, 2031, "06157250000116", 55, 0, 123456789, 123456789, "ID29310615725000011655000123456789123456789", "31"},
        {53, 2100, "06157250000116", 55, 12, 5, 7, "ID53000615725000011655012000000005000000007", "100"},
    };
    for (const CasoId& c : casos) {
        SCOPED_TRACE(c.id);
        TinutNFe inut;
        inut.cUF = c.cUF;
        inut.ano = c.ano;
        inut.CNPJ = c.cnpj;
        inut.modelo = c.modelo;
        inut.serie = c.serie;
        inut.nNFIni = c.ini;
        inut.nNFFin = c.fin;
        inut.xJust = kJustificativa;
        inut.Versao = "4.00";
        inut.GerarXML();
        EXPECT_EQ(inut.ID, c.id);
        EXPECT_EQ(inut.ID.size(), 44u - 1u);
        EXPECT_NE(inut.Gerador.ArquivoFormatoXML.find(std::string("<ano>") + c.anoCampo + "</ano>"), std::string::npos)
            << inut.Gerador.ArquivoFormatoXML;
        // The fields carry the numbers without the identifier's zeros.
        EXPECT_NE(inut.Gerador.ArquivoFormatoXML.find("<serie>" + std::to_string(c.serie) + "</serie><nNFIni>" +
                                                      std::to_string(c.ini) + "</nNFIni>"),
                  std::string::npos);
        EXPECT_EQ(inut.ObterNomeArquivo(), std::string(c.id).substr(2) + "-ped-inu.xml");
    }
}

TEST(InutNFe, DocumentoEAlertas) {
    TinutNFe inut;
    inut.tpAmb = TdfeTipoAmbiente::taHomologacao;
    inut.cUF = 35;
    inut.ano = 2024;
    inut.CNPJ = "11222333000181";
    inut.modelo = 55;
    inut.serie = 1;
    inut.nNFIni = 10;
    inut.nNFFin = 12;
    inut.xJust = kJustificativa;
    inut.Versao = "4.00";
    EXPECT_TRUE(inut.GerarXML()) << inut.Gerador.ListaDeAlertas.size();
    EXPECT_EQ(inut.Gerador.ArquivoFormatoXML,
              "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut "
              "Id=\"ID35241122233300018155001000000010000000012\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ>"
              "<cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie><nNFIni>10</nNFIni>"
              "<nNFFin>12</nNFFin><xJust>Numeracao pulada por falha no sistema</xJust></infInut></inutNFe>");
    // A range upside down, an unknown state and an invalid CNPJ are alerts;
    // the document is still written.
    inut.cUF = 99;
    inut.ano = 24;
    inut.CNPJ = "11222333000180";
    inut.nNFFin = 9;
    EXPECT_FALSE(inut.GerarXML());
    std::string alertas;
    for (const auto& a : inut.Gerador.ListaDeAlertas) alertas += a + "\n";
    EXPECT_NE(alertas.find("O numero final não pode ser menor que o inicial"), std::string::npos) << alertas;
    EXPECT_NE(alertas.find("cUF"), std::string::npos) << alertas;
    EXPECT_NE(alertas.find("CNPJ"), std::string::npos) << alertas;
    EXPECT_FALSE(inut.Gerador.ArquivoFormatoXML.empty());
}

class Inutilizacao : public LoopbackConsultaInutilizacao {
protected:
    void SetUp() override {
        LoopbackConsultaInutilizacao::SetUp();
        comp.Configuracoes().Geral().SetSalvar(true);
        comp.Configuracoes().Arquivos().SetPathInu(pasta / "inu");
    }
    TNFeInutilizacao& Cliente() { return comp.WebServices().Inutilizacao(); }
    // The NFC-e section of the services INI gets the voiding's address.
    void ComEnderecoNFCe() {
        std::string ini = LerArquivo(pasta / "servicos.ini");
        Inserir(ini, "[NFCe_SP_H]\n",
                "WSDL=WSDL_NFe\nSoapAction=SoapAction_NFe\nNfeInutilizacao_4.00=" +
                    servidor->Url(kCaminhoInutilizacao4) + "\n");
        EscreverArquivo(pasta / "servicos.ini", ini);
    }
    static constexpr const char* kDigitos = "35241122233300018155001000000010000000012";
};

TEST_F(Inutilizacao, Homologada102SalvaAInutilizacaoProcessadaAssinada) {
    ASSERT_TRUE(comp.WebServices().Inutiliza("11.222.333/0001-81", "  " + std::string(kJustificativa) + " ", 2024, 55,
                                             1, 10, 12));
    EXPECT_EQ(Cliente().cStat(), 102);
    EXPECT_EQ(Cliente().ID, std::string("ID") + kDigitos);
    EXPECT_EQ(Cliente().Protocolo.size(), 15u);
    ASSERT_EQ(RequisicoesEm(kCaminhoInutilizacao4).size(), 1u);
    EXPECT_EQ(RequisicoesEm(kCaminhoInutilizacao4)[0].Falha, "");

    const std::string d = kDigitos;
    EXPECT_EQ(ArquivosTerminadosEm(d + "-ped-inu.xml"),
              (std::vector<std::string>{"inu/" + d + "-ped-inu.xml", "salvar/" + d + "-ped-inu.xml"}));
    EXPECT_EQ(ArquivosTerminadosEm(d + "-inu.xml"),
              (std::vector<std::string>{"inu/" + d + "-inu.xml", "salvar/" + d + "-inu.xml"}));
    ASSERT_EQ(ArquivosTerminadosEm("-procInutNFe.xml"), (std::vector<std::string>{"inu/" + d + "-procInutNFe.xml"}));
    EXPECT_EQ(Cliente().NomeArquivo, pasta / ("inu/" + d + "-procInutNFe.xml"));

    const std::string proc = LerArquivo(Cliente().NomeArquivo);
    EXPECT_EQ(proc.rfind("<?xml", 0), 0u);
    // The official schema accepts the processed voiding and the request.
    std::string msg;
    EXPECT_TRUE(comp.SSL().Validar(proc, kPastaSchemasV4 + "procInutNFe_v4.00.xsd", msg)) << msg;
    EXPECT_TRUE(comp.SSL().Validar(RequisicoesEm(kCaminhoInutilizacao4)[0].Documento,
                                   kPastaSchemasV4 + "inutNFe_v4.00.xsd", msg))
        << msg;
    // Its signature verifies with a tool nobody here wrote.
    EXPECT_EQ(VerificarComXmlsec1(Cliente().NomeArquivo, "infInut"), 0);
    // And it reads back: request fields, justification and reply.
    TinutNFe lido;
    ASSERT_TRUE(lido.LerXML(Cliente().NomeArquivo));
    EXPECT_EQ(lido.ID, std::string("ID") + kDigitos);
    EXPECT_EQ(lido.Versao, "4.00");
    EXPECT_EQ(lido.nNFFin, 12);
    EXPECT_EQ(lido.xJust, kJustificativa);
    EXPECT_EQ(lido.RetInutNFe.cStat, 102);
    EXPECT_EQ(lido.RetInutNFe.nProt, Cliente().Protocolo);
    EXPECT_EQ(lido.RetInutNFe.xJust, kJustificativa);
    EXPECT_FALSE(lido.signature.SignatureValue.empty());
}

TEST_F(Inutilizacao, PeloComponenteComOModeloConfigurado) {
    ASSERT_EQ(comp.Configuracoes().Geral().GetModeloDFCodigo(), 55);
    ASSERT_TRUE(comp.Inutilizar("11222333000181", kJustificativa, 2024, 1, 20, 22));
    EXPECT_EQ(Cliente().cStat(), 102);
    EXPECT_EQ(Cliente().ID, "ID35241122233300018155001000000020000000022");
    EXPECT_EQ(RequisicoesEm(kCaminhoInutilizacao4).size(), 1u);
}

// An NFC-e range goes to the NFC-e section's address, with model 65 in the
// Id and the request, and the saved result carries it too.
TEST_F(Inutilizacao, NFCeComOModelo65NoIdENoPedido) {
    ComEnderecoNFCe();
    comp.Configuracoes().Geral().SetModeloDF(TdfeModeloDF::moNFCe);
    ASSERT_EQ(comp.Configuracoes().Geral().GetModeloDFCodigo(), 65);
    ASSERT_TRUE(comp.Inutilizar("11222333000181", kJustificativa, 2024, 3, 40, 41)) << LogInteiro();
    EXPECT_EQ(Cliente().cStat(), 102);
    const std::string d = "35241122233300018165003000000040000000041";
    EXPECT_EQ(Cliente().ID, "ID" + d);
    const auto pedidos = RequisicoesEm(kCaminhoInutilizacao4);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].Falha, "");
    EXPECT_NE(pedidos[0].Documento.find("<mod>65</mod><serie>3</serie>"), std::string::npos) << pedidos[0].Documento;
    std::string msg;
    EXPECT_TRUE(comp.SSL().Validar(pedidos[0].Documento, kPastaSchemasV4 + "inutNFe_v4.00.xsd", msg)) << msg;
    ASSERT_EQ(ArquivosTerminadosEm("-procInutNFe.xml"), (std::vector<std::string>{"inu/" + d + "-procInutNFe.xml"}));
    TinutNFe lido;
    ASSERT_TRUE(lido.LerXML(Cliente().NomeArquivo));
    EXPECT_EQ(lido.modelo, 65);
    EXPECT_EQ(lido.RetInutNFe.cStat, 102);
}

// A till retries a voiding whose answer it lost, or the operator repeats
// it: the authority answers 563 (range voided already). The refusal is
// reported, and saved under names of its own: the proof of the voiding,
// its reply and its protocol stay on disk as the 102 left them, for the
// NF-e and the NFC-e alike.
TEST_F(Inutilizacao, RepetidaRespondida563MantemAProvaDa102) {
    ComEnderecoNFCe();
    struct Caso {
        TdfeModeloDF modelo;
        int serie;
        const char* digitos;
    } casos[] = {
        {TdfeModeloDF::moNFe, 1, "35241122233300018155001000000010000000012"},
        {TdfeModeloDF::moNFCe, 3, "35241122233300018165003000000010000000012"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.digitos);
        tratarErros = false;
        comp.Configuracoes().Geral().SetModeloDF(c.modelo);
        const std::string d = c.digitos;
        ASSERT_TRUE(comp.Inutilizar("11222333000181", kJustificativa, 2024, c.serie, 10, 12)) << LogInteiro();
        const std::string protocolo = Cliente().Protocolo;
        const std::string nomeProc = Cliente().NomeArquivo;
        ASSERT_EQ(protocolo.size(), 15u);
        ASSERT_EQ(nomeProc, pasta / ("inu/" + d + "-procInutNFe.xml"));
        const std::string prova = LerArquivo(nomeProc);
        const std::string resposta = LerArquivo(pasta / ("inu/" + d + "-inu.xml"));

        try {
            comp.Inutilizar("11222333000181", kJustificativa, 24, c.serie, 10, 12);
            ADD_FAILURE() << "563 aceito";
        } catch (const EFscDFeException& e) {
            EXPECT_NE(std::string(e.what()).find("Ja existe pedido de Inutilizacao com a mesma faixa"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(Cliente().cStat(), 563);
        // In memory the refusal is built with its request, as before...
        EXPECT_NE(Cliente().XML_ProcInutNFe().find("<cStat>563</cStat>"), std::string::npos);
        // ...but the client still names the voiding's proof and protocol.
        EXPECT_EQ(Cliente().Protocolo, protocolo);
        EXPECT_EQ(Cliente().NomeArquivo, nomeProc);

        // On disk: the processed voiding and the 102 reply, untouched, in
        // the voiding folder and in the general one.
        EXPECT_EQ(LerArquivo(nomeProc), prova);
        EXPECT_EQ(LerArquivo(pasta / ("inu/" + d + "-inu.xml")), resposta);
        EXPECT_NE(LerArquivo(pasta / ("salvar/" + d + "-inu.xml")).find("<cStat>102</cStat>"), std::string::npos);
        EXPECT_EQ(ArquivosTerminadosEm(d + "-procInutNFe.xml"),
                  (std::vector<std::string>{"inu/" + d + "-procInutNFe.xml"}));
        TinutNFe lido;
        ASSERT_TRUE(lido.LerXML(nomeProc));
        EXPECT_EQ(lido.RetInutNFe.cStat, 102);
        EXPECT_EQ(lido.RetInutNFe.nProt, protocolo);
        EXPECT_EQ(VerificarComXmlsec1(nomeProc, "infInut"), 0);
        // The refusal went to files of its own.
        EXPECT_EQ(ArquivosTerminadosEm(d + "-inu-563.xml"),
                  (std::vector<std::string>{"inu/" + d + "-inu-563.xml", "salvar/" + d + "-inu-563.xml"}));
        EXPECT_NE(LerArquivo(pasta / ("inu/" + d + "-inu-563.xml")).find("<cStat>563</cStat>"), std::string::npos);

        // A log handler that takes the failure gets false, never true, and
        // the proof stays.
        tratarErros = true;
        EXPECT_FALSE(comp.Inutilizar("11222333000181", kJustificativa, 24, c.serie, 10, 12));
        EXPECT_EQ(LerArquivo(nomeProc), prova);
    }
    tratarErros = false;
}

// A request the writer alerted on is never signed nor sent: a range upside
// down, which the authority would refuse, does not leave.
TEST_F(Inutilizacao, FaixaInvertidaNaoSaiDaqui) {
    try {
        comp.WebServices().Inutiliza("11222333000181", kJustificativa, 2024, 55, 1, 12, 10);
        ADD_FAILURE() << "enviada";
    } catch (const EFscDFeException& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.rfind("Falha na geração do pedido de Inutilização:\r\n", 0), 0u) << msg;
        EXPECT_NE(msg.find("O numero final não pode ser menor que o inicial"), std::string::npos) << msg;
    }
    tratarErros = true;
    EXPECT_FALSE(comp.WebServices().Inutiliza("11222333000181", kJustificativa, 2024, 55, 1, 12, 10));
    EXPECT_TRUE(servidor->Requisicoes().empty());
    EXPECT_TRUE(ArquivosTerminadosEm("-ped-inu.xml").empty());
}

TEST_F(Inutilizacao, RecusadaAntesDeEnviar) {
    struct Caso {
        const char* cnpj;
        const char* justificativa;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"11222333000180", kJustificativa, "CNPJ: 11222333000180, inválido."},
        {"111.444.777-35", kJustificativa, "CNPJ: 11144477735, inválido."},
        {"", kJustificativa, "CNPJ: , inválido."},
        // Its digits alone are the valid CNPJ 11222333000181.
        {"1122A2333000181", kJustificativa, "CNPJ: 1122A2333000181, inválido."},
        {"11222333000181", "  curta  ",
         "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres"},
        {"11222333000181", "   ", "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensagem);
        tratarErros = false;
        try {
            comp.WebServices().Inutiliza(c.cnpj, c.justificativa, 2024, 55, 1, 10, 12);
            ADD_FAILURE() << "aceita";
        } catch (const EFscDFeException& e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
        // With the refusal taken by a log handler: false, still nothing sent.
        tratarErros = true;
        if (std::string(c.cnpj) == "11222333000181") {
            EXPECT_FALSE(comp.WebServices().Inutiliza(c.cnpj, c.justificativa, 2024, 55, 1, 10, 12));
        }
    }
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

TEST_F(Inutilizacao, ModeloInvalido) {
    try {
        comp.WebServices().Inutiliza("11222333000181", kJustificativa, 2024, 57, 1, 10, 12);
        FAIL();
    } catch (const EFscNFeException& e) {
        EXPECT_EQ(std::string(e.what()), "Modelo Inválido: 57");
    }
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

} // namespace
} // namespace nfe::teste
