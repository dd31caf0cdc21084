// A CNPJ or CPF holding letters (the alphanumeric CNPJ issued from July
// 2026, which the bundled 4.00 schema does not take) is never taken for
// another number: the invoice component refuses to load it, naming the tag
// and the value, and the writer alerts and writes nothing from such a text
// where it used to keep the digits (an 11-digit remainder became a CPF).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "nfe/services/dfeConsCad.h"
#include "nfe/services/dfeConsNFeDest.h"
#include "nfe/services/dfeDistDFeInt.h"
#include "nfe/services/dfeDownloadNFe.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "nfe/services/dfeInutNFe.h"
#include "tests/nfe/document/NFeTestBuilder.h"

namespace nfe::teste {
namespace {

using nfe_teste::Trocar;

struct TLugar {
    const char* nome;
    // The invoice of Preencher (NF-e 4.00) with the identifier in its place.
    std::function<std::string(const std::string& xml, const std::string& id)> aplicar;
    const char* tag;
    bool noItem;
};

const TLugar kLugares[] = {
    {"dest", [](const std::string& xml, const std::string& id) {
         return Trocar(xml, "<dest><CNPJ>11222333000181</CNPJ>", "<dest><CNPJ>" + id + "</CNPJ>");
     }, "CNPJ", false},
    {"emit", [](const std::string& xml, const std::string& id) {
         return Trocar(xml, "<emit><CNPJ>06157250000116</CNPJ>", "<emit><CNPJ>" + id + "</CNPJ>");
     }, "CNPJ", false},
    {"transporta", [](const std::string& xml, const std::string& id) {
         return Trocar(xml, "<transp><modFrete>9</modFrete></transp>",
                       "<transp><modFrete>0</modFrete><transporta><CNPJ>" + id +
                           "</CNPJ><xNome>TRANSPORTADORA</xNome></transporta></transp>");
     }, "CNPJ", false},
    {"dest por CPF", [](const std::string& xml, const std::string& id) {
         return Trocar(xml, "<dest><CNPJ>11222333000181</CNPJ>", "<dest><CPF>" + id + "</CPF>");
     }, "CPF", false},
    {"autXML", [](const std::string& xml, const std::string& id) {
         return Trocar(xml, "<det ", "<autXML><CPF>" + id + "</CPF></autXML><det ");
     }, "CPF", false},
    {"card", [](const std::string& xml, const std::string& id) {
         return Trocar(xml, nfe_teste::Elemento(xml, "detPag"),
                       "<detPag><tPag>03</tPag><vPag>21.00</vPag><card><tpIntegra>2</tpIntegra><CNPJ>" + id +
                           "</CNPJ><tBand>01</tBand><cAut>123456</cAut></card></detPag>");
     }, "CNPJ", false},
    {"DI", [](const std::string& xml, const std::string& id) {
         return Trocar(xml, "</indTot>",
                       "</indTot><DI><nDI>1234567890</nDI><dDI>2017-11-01</dDI><xLocDesemb>SANTOS</xLocDesemb>"
                       "<UFDesemb>SP</UFDesemb><dDesemb>2017-11-02</dDesemb><tpViaTransp>1</tpViaTransp>"
                       "<vAFRMM>1.00</vAFRMM><tpIntermedio>2</tpIntermedio><CNPJ>" + id +
                           "</CNPJ><UFTerceiro>RJ</UFTerceiro><cExportador>EXP1</cExportador><adi>"
                           "<nSeqAdic>1</nSeqAdic><cFabricante>FAB1</cFabricante></adi></DI>");
     }, "CNPJ", true},
};

} // namespace

TEST(CNPJComLetras, RecusadoNaCargaComTagEValor) {
    nfe_teste::FixarFusoHorario();
    TNFe modelo;
    nfe_teste::Preencher(modelo, {55, 4.0, TdfeCRT::crtRegimeNormal});
    const nfe_teste::TResultado escrita = nfe_teste::Escrever(modelo);
    ASSERT_TRUE(escrita.ok) << escrita.Alertas();

    // Dropping the letters of the first two leaves the digits of a valid
    // CPF (55458808100) and of a CPF-sized number (00123450135).
    for (const char* id : {"55ABC458808100", "12ABC34501DE35", "1114447773X"}) {
        for (const TLugar& lugar : kLugares) {
            SCOPED_TRACE(std::string(lugar.nome) + " " + id);
            const std::string xml = lugar.aplicar(escrita.xml, id);
            ASSERT_NE(xml, escrita.xml);
            TFscNFe comp;
            try {
                comp.NotasFiscais().LoadFromString(xml);
                ADD_FAILURE() << "carregou";
            } catch (const EFscNFeException& e) {
                EXPECT_EQ(std::string(e.what()), "XML da NF-e com problemas de leitura:\n" +
                                                     std::string(lugar.noItem ? "Item 1: " : "") + "Tag <" +
                                                     lugar.tag + "> com valor que não é CNPJ nem CPF: " + id);
            }
            EXPECT_EQ(comp.NotasFiscais().Count(), 0);
        }
    }

    // The same places with their digits load as before.
    for (const TLugar& lugar : kLugares) {
        SCOPED_TRACE(lugar.nome);
        TFscNFe comp;
        const std::string numero = std::string(lugar.tag) == "CPF" ? "11144477735" : "11222333000181";
        EXPECT_TRUE(comp.NotasFiscais().LoadFromString(lugar.aplicar(escrita.xml, numero)));
    }
}

// The invoice component's model filled by a program with such a text: the
// generated XML names it in its alerts and holds neither the text nor a
// CPF or CNPJ made of its digits.
TEST(CNPJComLetras, NuncaEscritoComoOutroNumero) {
    struct Caso {
        const char* nome;
        std::function<void(TNFe&)> preencher;
        const char* id;
    };
    const Caso casos[] = {
        {"dest", [](TNFe& n) { n.Dest.CNPJCPF = "55ABC458808100"; }, "55ABC458808100"},
        {"transporta",
         [](TNFe& n) {
             n.Transp.modFrete = TdfeModalidadeFrete::mfContaEmitente;
             n.Transp.Transporta.CNPJCPF = "12ABC34501DE35";
             n.Transp.Transporta.xNome = "TRANSPORTADORA";
         },
         "12ABC34501DE35"},
        {"entrega",
         [](TNFe& n) {
             n.Entrega.CNPJCPF = "111.444.777-3X";
             n.Entrega.xLgr = "RUA";
             n.Entrega.nro = "1";
             n.Entrega.xBairro = "CENTRO";
             n.Entrega.cMun = nfe_teste::kSaoPaulo;
             n.Entrega.xMun = "SAO PAULO";
             n.Entrega.UF = "SP";
         },
         "111.444.777-3X"},
        {"autXML", [](TNFe& n) { n.autXML.Add().CNPJCPF = "55ABC458808100"; }, "55ABC458808100"},
        {"card",
         [](TNFe& n) {
             TpagCollectionItem& p = n.pag[0];
             p.tPag = TdfeFormaPagamento::fpCartaoCredito;
             p.tpIntegra = TtpIntegra::tiPagNaoIntegrado;
             p.CNPJ = "12ABC34501DE35";
         },
         "12ABC34501DE35"},
        {"CNPJFab",
         [](TNFe& n) {
             n.Det[0].Prod.CEST = "0100100";
             n.Det[0].Prod.CNPJFab = "55ABC458808100";
         },
         "55ABC458808100"},
        {"avulsa", [](TNFe& n) { n.Avulsa.CNPJ = "12ABC34501DE35"; }, "12ABC34501DE35"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TFscNFe comp;
        nfe_teste::FixarFusoHorario(comp.Configuracoes().WebServices().GetTimeZoneConf());
        NotaFiscal& nota = comp.NotasFiscais().Add();
        nfe_teste::Preencher(nota.NFe(), {55, 4.0, TdfeCRT::crtRegimeNormal});
        c.preencher(nota.NFe());
        const std::string xml = nota.GerarXML();
        EXPECT_NE(nota.Alertas().find(std::string("Conteúdo inválido [") + c.id + "]"), std::string::npos)
            << nota.Alertas();
        for (const char* escrito : {"<CPF>55458808100</CPF>", "<CPF>00123450135</CPF>", "<CNPJ>12345013500000</CNPJ>",
                                    "<CPF>1114447773</CPF>", "<CPF>01114447773</CPF>", "ABC", "3X<"})
            EXPECT_EQ(xml.find(escrito), std::string::npos) << escrito;
    }
}

// The requests to the authorities' services take their party's CNPJ or CPF
// the same way: a text with letters is an alert and no CNPJ or CPF element,
// never its digits (the voiding, the download and the recipient query used
// to send 14 digits left when a letter was typed among them; an event's
// author with 11 digits left became a CPF).
TEST(CNPJComLetras, PedidosAosServicosSemOutroNumero) {
    const std::string chave = "35171106157250000116550010000001231123456780";
    TConsNFeDest dest;
    dest.Versao = "1.01";
    dest.CNPJ = "1122A2333000181";
    TDownloadNFe down;
    down.Versao = "1.00";
    down.CNPJ = "1122A2333000181";
    down.Chaves = {{chave}};
    TConsCad cadCNPJ, cadCPF;
    cadCNPJ.Versao = cadCPF.Versao = "2.00";
    cadCNPJ.UF = cadCPF.UF = "SP";
    cadCNPJ.CNPJ = "55ABC458808100";
    cadCPF.CPF = "1114447773X";
    TDistDFeInt dist;
    dist.Versao = "1.01";
    dist.tpAmb = TdfeTipoAmbiente::taHomologacao;
    dist.cUFAutor = 35;
    dist.CNPJCPF = "55ABC458808100";
    dist.ultNSU = "0";
    TinutNFe inut;
    inut.Versao = "4.00";
    inut.tpAmb = TdfeTipoAmbiente::taHomologacao;
    inut.cUF = 35;
    inut.ano = 2024;
    inut.CNPJ = "1122A2333000181";
    inut.modelo = 55;
    inut.serie = 1;
    inut.nNFIni = 10;
    inut.nNFFin = 12;
    inut.xJust = "NUMERACAO PULADA PELO SISTEMA";
    TEventoNFe evento;
    evento.idLote = 1;
    evento.Versao = "1.00";
    TInfEvento& ev = evento.Evento.Add().InfEvento;
    ev.tpEvento = TdfeTpEvento::teCCe;
    ev.chNFe = chave;
    ev.SetcOrgao(35);
    ev.CNPJ = "55ABC458808100";
    ev.tpAmb = TdfeTipoAmbiente::taHomologacao;
    ev.nSeqEvento = 1;
    ev.dhEvento = core::EncodeDateTime(2024, 6, 10, 10, 15, 0, 0);
    ev.detEvento.xCorrecao = "CORRECAO DO ENDERECO DE ENTREGA";
    const std::pair<const char*, std::function<TGerador&()>> casos[] = {
        {"consNFeDest", [&]() -> TGerador& { dest.GerarXML(); return dest.Gerador; }},
        {"downloadNFe", [&]() -> TGerador& { down.GerarXML(); return down.Gerador; }},
        {"consCad por CNPJ", [&]() -> TGerador& { cadCNPJ.GerarXML(); return cadCNPJ.Gerador; }},
        {"consCad por CPF", [&]() -> TGerador& { cadCPF.GerarXML(); return cadCPF.Gerador; }},
        {"distDFeInt", [&]() -> TGerador& { dist.GerarXML(); return dist.Gerador; }},
        {"inutNFe", [&]() -> TGerador& { inut.GerarXML(); return inut.Gerador; }},
        {"evento", [&]() -> TGerador& { evento.GerarXML(); return evento.Gerador; }},
    };
    for (const auto& [nome, gerar] : casos) {
        SCOPED_TRACE(nome);
        const TGerador& g = gerar();
        const std::string& xml = g.ArquivoFormatoXML;
        EXPECT_EQ(xml.find("<CNPJ>"), std::string::npos) << xml;
        EXPECT_EQ(xml.find("<CPF>"), std::string::npos) << xml;
        bool nomeado = false;
        for (const std::string& a : g.ListaDeAlertas)
            nomeado |= a.find("Conteúdo inválido [") != std::string::npos;
        EXPECT_TRUE(nomeado) << ::testing::PrintToString(g.ListaDeAlertas);
    }
}

} // namespace nfe::teste
