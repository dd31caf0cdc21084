// The event documents: the event-type table, the event model, the batch
// writer checked against the official schemas, the reply reader and the
// correction-letter document.
#include <gtest/gtest.h>

#include <set>

#include "core/DateTime.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/services/dfeCCeNFe.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "nfe/services/dfeRetEnvEventoNFe.h"
#include "platform/dfessl/DFeSSL.h"
#include "tests/nfe/services/EPECTeste.h"
#include "tests/nfe/services/ServicosTeste.h"
#include "tests/peers/DocumentosTeste.h"
#include "tests/peers/TestPki.h"

namespace nfe::teste {
namespace {

using enum TdfeTpEvento;

// Doubles as input for the organ code: with no organ stored, cOrgao() takes its value from the
// leading digits of the key, and CodigoDoOrgao expects 35 from this one. A replacement key must
// therefore also start with 35.
const std::string kChave55 = peers::kChaveNFeTeste;
const std::string kCNPJ = peers::TestPki::CNPJCliente;
const std::string kSchemas = std::string(PDV_SCHEMAS_DIR) + "/";

// Event time stamps follow the state's legal time (-03:00 for SP in 2024).
class FusoPorUF : public ::testing::Test {
protected:
    // The mode is set on the object ObterTimeZoneConf() hands out, not on the document, so it
    // would carry over into later tests if TearDown did not change it again.
    void SetUp() override { ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzDFE); }
    // Goes back to tzSistema as a fixed value; the mode in force before the test is not
    // remembered.
    void TearDown() override { ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzSistema); }
};

// Appends an event to the batch and fills only the fields shared by all types, leaving the detail
// to the caller. The reference returned points into doc, so whatever GerarXML later stores in the
// event, such as its id, can be read through it. Sequence 1 is what gives the "01" at the end of
// the expected ids.
TInfEvento& NovoEvento(TEventoNFe& doc, TdfeTpEvento tipo, const std::string& chave = kChave55) {
    TInfEvento& ev = doc.Evento.Add().InfEvento;
    ev.tpEvento = tipo;
    ev.chNFe = chave;
    ev.CNPJ = kCNPJ;
    ev.tpAmb = TdfeTipoAmbiente::taHomologacao;
    ev.nSeqEvento = 1;
    ev.dhEvento = core::EncodeDateTime(2024, 6, 10, 10, 15, 0, 0);
    return ev;
}

// The batch written with one event filled by the case.
struct CasoEscrita {
    // Only the pointer is kept: it refers to a string literal or to the Codigo of a row in the
    // event table. It is also the key CasoDe searches by.
    const char* nome;
    TdfeTpEvento tipo;
    std::string schema;   // relative to the schemas folder; empty: not validated
    // Runs after NovoEvento, so it can add the detail and also replace a common field, as manif
    // does with the organ.
    std::function<void(TInfEvento&)> preencher;
    // Goes into both the event and the expected Id. The EPEC cases for the NFC-e replace it with
    // an NFC-e key.
    std::string chave = kChave55;
    // Schema of the detail alone, for the types whose package has no batch
    // schema of its own.
    std::string schemaDetalhe = "";
};

// Builds the list in three passes: the cases written by hand, copies of them for types that share
// a detail, and one generic case for each remaining type in the table that has a description. The
// passes must stay in this order, since feitos tells the last one what is already covered.
std::vector<CasoEscrita> CasosEscrita() {
    // An organ stored explicitly wins over the one derived from the key, so these events go out
    // with 91 and not with the 35 the key would give.
    auto manif = [](TInfEvento& ev) { ev.SetcOrgao(91); };
    std::vector<CasoEscrita> casos = {
        {"CCe", teCCe, "nfe_evento_cce/envCCe_v1.00.xsd",
         [](TInfEvento& ev) {
             ev.detEvento.xCorrecao = "Endereco do destinatario: Rua das Flores, 100";
             // An empty argument loads the standard 525-character conditions text. Without the
             // call the field would stay empty.
             ev.detEvento.SetxCondUso("");
         }},
        {"Cancelamento", teCancelamento, "nfe_evento_cancel/envEventoCancNFe_v1.00.xsd",
         [](TInfEvento& ev) {
             ev.detEvento.nProt = "135240000000001";
             ev.detEvento.xJust = "Erro na digitacao dos valores da nota";
         }},
        {"Confirmacao", teManifDestConfirmacao, "nfe_evento_mde/envConfRecebto_v1.00.xsd", manif},
        {"Ciencia", teManifDestCiencia, "nfe_evento_mde/envConfRecebto_v1.00.xsd", manif},
        {"Desconhecimento", teManifDestDesconhecimento, "nfe_evento_mde/envConfRecebto_v1.00.xsd", manif},
        {"NaoRealizada", teManifDestOperNaoRealizada, "nfe_evento_mde/envConfRecebto_v1.00.xsd",
         [](TInfEvento& ev) {
             ev.SetcOrgao(91);
             ev.detEvento.xJust = "Mercadoria devolvida ao fornecedor";
         }},
        {"EPEC55", teEPECNFe, "nfe_epec/envEPEC_v1.00.xsd", [](TInfEvento& ev) { PreencherEPEC(ev, true); }},
        // The NFC-e form keeps its totals directly in detEvento, and goes by
        // the general frame.
        {"EPEC65", teEPECNFe, "nfe_evento_generico/envEvento_v1.00.xsd",
         [](TInfEvento& ev) { PreencherEPEC(ev, false); }, ChaveNFCeDeTeste()},
        // With its recipient, the detail is what the NFC-e's own schema wants.
        {"EPEC65ComDestinatario", teEPECNFe, "nfe_evento_generico/envEvento_v1.00.xsd",
         [](TInfEvento& ev) { PreencherEPEC(ev, true); }, ChaveNFCeDeTeste(), "PL_009_V4/e110140NFCe_v1.00.xsd"},
        {"PedidoProrrogacao", tePedProrrog1, "nfe_evento_generico/envEvento_v1.00.xsd",
         [](TInfEvento& ev) {
             ev.detEvento.nProt = "135240000000001";
             // Quantities 2, 4 and 6 differ from item numbers 1, 2 and 3 and from each other, so
             // items swapped or merged on reading would change the rewritten text.
             for (int i = 1; i <= 3; ++i) {
                 TitemPedidoCollectionItem& it = ev.detEvento.itemPedido.Add();
                 it.numItem = i;
                 it.qtdeItem = core::Currency::FromInt(i * 2);
             }
         },
         kChave55, "PL_009_V4/envPProrrogNFe_v1.0.xsd"},
        {"CancelamentoPedido", teCanPedProrrog1, "nfe_evento_generico/envEvento_v1.00.xsd",
         [](TInfEvento& ev) {
             // Has the same layout as the ids the writer builds: "ID", a six-digit code, the key
             // and a two-digit sequence. The copy made for teCanPedProrrog2 reuses this filler, so
             // it names the same 111500 request.
             ev.detEvento.idPedidoCancelado = "ID111500" + kChave55 + "01";
             ev.detEvento.nProt = "135240000000001";
         },
         kChave55, "PL_009_V4/envCancelPProrrogNFe_v1.0.xsd"},
    };
    // Every other type that has a description carries nothing beyond it and
    // is checked against the general event schema.
    std::set<TdfeTpEvento> feitos;
    // A type with several cases, such as teEPECNFe with three, counts once here. What matters is
    // only that the table pass does not add a generic case for it.
    for (const CasoEscrita& c : casos) feitos.insert(c.tipo);
    // The second deadline request and its cancellation share the first's detail.
    for (const auto& [de, para] :
         {std::pair{tePedProrrog1, tePedProrrog2}, std::pair{teCanPedProrrog1, teCanPedProrrog2}})
        for (const CasoEscrita& c : std::vector<CasoEscrita>(casos))
            if (c.tipo == de) {
                // The inner loop walks a temporary copy of casos because push_back may reallocate
                // the vector, which would leave c and the loop's iterators dangling.
                CasoEscrita copia = c;
                copia.tipo = para;
                casos.push_back(copia);
                // Without this mark the table pass would add a second, generic case for the type,
                // whose filler leaves the detail without its protocol number.
                feitos.insert(para);
            }
    // A null Descricao marks a type that cannot be written at all (see
    // TipoSemDescricaoLevantaExcecaoDoModelo), so it gets no case. The cases added here leave out
    // the key and the detail schema and so take the defaults, kChave55 and none.
    for (const TTipoEventoInfo& t : TabelaTiposEvento())
        if (t.Descricao && !feitos.count(t.Tipo))
            casos.push_back({t.Codigo, t.Tipo, "nfe_evento_generico/envEvento_v1.00.xsd", manif});
    return casos;
}

// Builds the whole list again and returns a copy of the first case with that name, so the result
// does not depend on the temporary list.
CasoEscrita CasoDe(const std::string& nome) {
    for (const CasoEscrita& c : CasosEscrita())
        if (c.nome == nome) return c;
    // A mistyped name ends the test with an exception instead of letting it go on with an unfilled
    // event.
    throw std::runtime_error("caso desconhecido: " + nome);
}

class EscritaEventos : public FusoPorUF {
protected:
    // The certificate is loaded once for the whole suite, and the object is shared by its tests
    // through the static pointer. The time-zone SetUp inherited from FusoPorUF still runs before
    // each test.
    static void SetUpTestSuite() {
        const auto& pki = peers::TestPki::Obter();
        ssl = new platform::TDFeSSL();
        ssl->SetArquivoPFX(pki.ClientePfx);
        ssl->SetSenha(peers::TestPki::Senha);
    }
    static void TearDownTestSuite() {
        delete ssl;
        ssl = nullptr;
    }
    static platform::TDFeSSL* ssl;
};
platform::TDFeSSL* EscritaEventos::ssl = nullptr;

// Takes each case through write, sign, validate, read and write again. A failed ASSERT leaves the
// function, so the cases after it are not run; SCOPED_TRACE names the case that stopped it.
TEST_F(EscritaEventos, CadaTipoValidaNoSchemaOficialELeDeVoltaIgual) {
    const std::vector<CasoEscrita> casos = CasosEscrita();
    // Every type with a description is written.
    std::set<TdfeTpEvento> tipos, comDescricao;
    for (const CasoEscrita& c : casos) tipos.insert(c.tipo);
    for (const TTipoEventoInfo& t : TabelaTiposEvento())
        if (t.Descricao) comDescricao.insert(t.Tipo);
    // Compares the sets both ways: a described type without a case fails, and so does a case
    // written for a type that has no description.
    EXPECT_EQ(tipos, comDescricao);
    for (const CasoEscrita& c : casos) {
        SCOPED_TRACE(c.nome);
        TEventoNFe doc;
        doc.idLote = 7;
        doc.Versao = "1.00";
        TInfEvento& ev = NovoEvento(doc, c.tipo, c.chave);
        c.preencher(ev);
        ASSERT_TRUE(doc.GerarXML()) << ::testing::PrintToString(doc.Gerador.ListaDeAlertas);
        const std::string escrito = doc.Gerador.ArquivoFormatoXML;
        // GerarXML fills in the id, seen here through the reference into doc. For a cancellation
        // it is "ID", 110111, the 44-digit key and "01", 54 characters in all.
        EXPECT_EQ(ev.id, "ID" + std::string(TdfeTpEventoToStr(c.tipo)) + c.chave + "01");

        // Signed on its infEvento, the batch is what the official schema wants.
        const std::string assinado = ssl->Assinar(escrito, "evento", "infEvento");
        std::string msg;
        if (!c.schema.empty()) {
            EXPECT_TRUE(ssl->Validar(assinado, kSchemas + c.schema, msg)) << msg;
        }
        if (!c.schemaDetalhe.empty()) {
            // The detail schema describes detEvento as a root element, so the element is cut out
            // of the signed text and checked alone.
            const size_t ini = assinado.find("<detEvento");
            // 12 is the length of "</detEvento>", which puts fim just past the closing tag.
            const size_t fim = assinado.find("</detEvento>") + 12;
            // Inside the batch the namespace is inherited from the root; cut out, the element
            // would have none and the schema would not match it. The declaration is put in right
            // after the 10 characters of "<detEvento", and the rest, attributes included, follows
            // from ini + 10.
            const std::string detalhe = "<detEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\"" +
                                        assinado.substr(ini + 10, fim - ini - 10);
            EXPECT_TRUE(ssl->Validar(detalhe, kSchemas + c.schemaDetalhe, msg)) << msg << "\n" << detalhe;
        }

        // Read back (a signed event without a reply reads with false) and
        // written again: the same text, signature included.
        TEventoNFe lido;
        // The final comparison covers the whole batch text, so batch number and version have to
        // equal those of doc.
        lido.idLote = 7;
        lido.Versao = "1.00";
        EXPECT_FALSE(lido.LerXMLFromString(assinado));
        ASSERT_EQ(lido.Evento.Count(), 1u);
        EXPECT_EQ(lido.Evento.Items(0).InfEvento.id, ev.id);
        EXPECT_FALSE(lido.Evento.Items(0).signature.SignatureValue.empty());
        ASSERT_TRUE(lido.GerarXML()) << ::testing::PrintToString(lido.Gerador.ListaDeAlertas);
        // lido never goes through Assinar, so equality with the signed text shows that the reader
        // kept the signature and the writer put it back unchanged.
        EXPECT_EQ(lido.Gerador.ArquivoFormatoXML, assinado);
    }
}

TEST_F(EscritaEventos, EPECDoNFCeSemDestinatarioEscreveTotaisNoDetalhe) {
    TEventoNFe doc;
    doc.Versao = "1.00";
    doc.idLote = 1;
    // The false passed to PreencherEPEC by this case is what leaves the recipient out.
    CasoDe("EPEC65").preencher(NovoEvento(doc, teEPECNFe, ChaveNFCeDeTeste()));
    doc.GerarXML();
    const std::string& x = doc.Gerador.ArquivoFormatoXML;
    EXPECT_EQ(x.find("<dest>"), std::string::npos);
    // Searching for one unbroken piece fixes the order too: the totals come straight after IE and
    // close the detail, with nothing between them.
    EXPECT_NE(x.find("<IE>110042490114</IE><vNF>80.00</vNF><vICMS>14.40</vICMS></detEvento>"), std::string::npos) << x;
    EXPECT_EQ(x.find("<vST>"), std::string::npos);
}

// Starts each case from a complete cancellation and changes one field. The XML is examined even
// when GerarXML returns false, because the text is produced along with the alerts.
TEST_F(EscritaEventos, AlertasDoLote) {
    struct Caso {
        const char* nome;
        std::function<void(TInfEvento&)> ajuste;
        std::vector<std::string> trechos;    // expected in the XML
        std::vector<std::string> alertas;    // each a part of some alert
        std::vector<std::string> ausentes;   // not in the XML
    };
    // Bad values are written as they are, not cut or padded: the 43-digit key gives an Id one
    // character short, and sequence 100 takes three digits, making the Id 55 characters instead of
    // 54. Punctuation, though, is removed from the CNPJ. An author of 13 digits fits neither the
    // 14 of a CNPJ nor the 11 of a CPF, so neither tag appears. The invalid CPF differs from the
    // valid 11144477735 only in its last check digit.
    const Caso casos[] = {
        {"chave de 43 digitos",
         [](TInfEvento& ev) { ev.chNFe = kChave55.substr(0, 43); },
         {"Id=\"ID110111" + kChave55.substr(0, 43) + "01\""},
         {"ID de Evento inválido", "Chave de NFe inválida"},
         {}},
        {"CNPJ com pontuacao",
         [](TInfEvento& ev) { ev.CNPJ = "11.222.333/0001-81"; },
         {"<CNPJ>11222333000181</CNPJ>"},
         {},
         {}},
        {"autor de 13 digitos",
         [](TInfEvento& ev) { ev.CNPJ = "1122233300018"; },
         {},
         {},
         {"<CNPJ>", "<CPF>"}},
        {"CPF invalido",
         [](TInfEvento& ev) { ev.CNPJ = "11144477736"; },
         {"<CPF>11144477736</CPF>"},
         {"Conteúdo inválido"},
         {}},
        {"sequencia 100",
         [](TInfEvento& ev) { ev.nSeqEvento = 100; },
         {"Id=\"ID110111" + kChave55 + "100\""},
         {"nSeqEvento"},
         {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TEventoNFe doc;
        doc.Versao = "1.00";
        doc.idLote = 3;
        TInfEvento& ev = NovoEvento(doc, teCancelamento);
        ev.detEvento.nProt = "135240000000001";
        ev.detEvento.xJust = "Justificativa de teste";
        // Must come after the good values above, so that the change under test is the one that
        // stands.
        c.ajuste(ev);
        // The return value says whether the write ended without alerts, so it is true exactly for
        // the cases that expect none.
        EXPECT_EQ(doc.GerarXML(), c.alertas.empty());
        const std::string& x = doc.Gerador.ArquivoFormatoXML;
        for (const std::string& t : c.trechos) EXPECT_NE(x.find(t), std::string::npos) << t << "\n" << x;
        for (const std::string& t : c.ausentes) EXPECT_EQ(x.find(t), std::string::npos) << t;
        // Joins the whole list into one string, so an expected fragment may come from any alert,
        // whatever its position.
        const std::string todos = ::testing::PrintToString(doc.Gerador.ListaDeAlertas);
        for (const std::string& a : c.alertas) EXPECT_NE(todos.find(a), std::string::npos) << a << " em " << todos;
        // A second write of a good document is judged on its own.
        if (c.alertas.empty()) {
            EXPECT_TRUE(doc.GerarXML());
        }
    }
}

// For a recipient in UF "EX" the writer puts idEstrangeiro in place of the CPF or CNPJ, even when
// CNPJCPF is filled with a valid number.
TEST_F(EscritaEventos, DestinatarioEstrangeiroDoEPEC) {
    TEventoNFe doc;
    doc.Versao = "1.00";
    TInfEvento& ev = NovoEvento(doc, teEPECNFe);
    // The filler sets up the recipient, so it has to run before the two overrides below.
    CasoDe("EPEC55").preencher(ev);
    ev.detEvento.dest.UF = "EX";
    ev.detEvento.dest.CNPJCPF = "11144477735";
    EXPECT_FALSE(doc.GerarXML());
    const std::string& x = doc.Gerador.ArquivoFormatoXML;
    EXPECT_NE(x.find("<UF>EX</UF><idEstrangeiro/>"), std::string::npos) << x;
    EXPECT_EQ(x.find("<CPF>11144477735</CPF>"), std::string::npos);
}

TEST_F(EscritaEventos, TipoSemDescricaoLevantaExcecaoDoModelo) {
    TEventoNFe doc;
    doc.Versao = "1.00";
    NovoEvento(doc, teGTV);
    // This is the exception from the nfe namespace; ObterNomeArquivo reports an unsupported type
    // with the one from envevento.
    EXPECT_THROW(doc.GerarXML(), nfe::EventoException);
}

TEST(EventoModelo, TabelaDosTipos) {
    const auto& tabela = TabelaTiposEvento();
    // An ASSERT, since the loop and the checks after it make sense only for a table of the
    // expected size.
    ASSERT_EQ(tabela.size(), 35u);
    std::set<std::string> codigos;
    for (size_t i = 0; i < tabela.size(); ++i) {
        const TTipoEventoInfo& t = tabela[i];
        SCOPED_TRACE(t.Codigo);
        // Row i must hold the enumerator whose value is i. A new type therefore has to go into the
        // same position in the enum and in the table.
        EXPECT_EQ(static_cast<size_t>(t.Tipo), i);
        EXPECT_TRUE(codigos.insert(t.Codigo).second) << "código repetido";
        // The table and the code conversion agree in both directions.
        TInfEvento ev;
        ev.tpEvento = t.Tipo;
        EXPECT_EQ(ev.TipoEvento(), t.Codigo);
        // Starts as false so that the conversion itself has to report success.
        bool ok = false;
        EXPECT_EQ(StrToTdfeTpEvento(ok, t.Codigo), t.Tipo);
        EXPECT_TRUE(ok);
        if (t.Descricao) {
            EXPECT_EQ(ev.DescEvento(), t.Descricao);
            EXPECT_GE(std::string(t.Descricao).size(), 4u);
        } else {
            // For a type without a description the two lookups differ: DescEvento raises, while
            // DescricaoTipoEvento answers with a fixed text.
            EXPECT_THROW(ev.DescEvento(), nfe::EventoException);
            EXPECT_EQ(ev.DescricaoTipoEvento(t.Tipo), "Não Definido");
        }
    }
    // Only these six types are served by the state. The loop tests an equivalence, so a type
    // outside the set marked seEstado fails as much as a listed one that is not.
    const std::set<TdfeTpEvento> estaduais = {teCCe, teCancelamento, tePedProrrog1, tePedProrrog2, teCanPedProrrog1,
                                              teCanPedProrrog2};
    for (const TTipoEventoInfo& t : tabela)
        EXPECT_EQ(t.Servico == TServicoEvento::seEstado, estaduais.count(t.Tipo) == 1) << t.Codigo;

    TInfEvento ev;
    // A new event is already a correction letter. For that reason a reader that skipped an unknown
    // code would yield a plausible but false type, which CodigoDesconhecidoNaoViraCartaDeCorrecao
    // rules out.
    EXPECT_EQ(ev.tpEvento, teCCe);
    EXPECT_EQ(ev.TipoEvento(), "110110");
    EXPECT_EQ(ev.DescEvento(), "Carta de Correcao");
    EXPECT_EQ(ev.DescricaoTipoEvento(teCCe), "CARTA DE CORREÇÃO ELETRÔNICA");
    EXPECT_EQ(ev.DescricaoTipoEvento(teRegistroPassagemNFeCancelado), "Registro de Passagem para NF-e Cancelado");
    ev.tpEvento = teCTeAutorizado;
    EXPECT_EQ(ev.TipoEvento(), "000000");
    ev.SetversaoEvento("2.00");
    EXPECT_EQ(ev.versaoEvento(), "1.00");
}

TEST(EventoModelo, CodigoDoOrgao) {
    struct Caso {
        int armazenado;
        std::string chave;
        int esperado;   // 0: raises
    };
    // A stored organ is returned even with an empty key. With 0 stored, the first two characters
    // of the key decide: 35 from kChave55, while "00123" gives 0 and "x5" is no number, so both
    // raise just as the empty key does.
    const Caso casos[] = {{0, kChave55, 35}, {0, "", 0}, {91, kChave55, 91}, {91, "", 91}, {0, "00123", 0},
                          {0, "x5", 0}};
    for (const Caso& c : casos) {
        TInfEvento ev;
        ev.SetcOrgao(c.armazenado);
        ev.chNFe = c.chave;
        if (c.esperado == 0) {
            try {
                (void)ev.cOrgao();
                // Not FAIL, which would leave the function and skip the remaining cases.
                ADD_FAILURE() << "sem exceção para " << c.chave;
            } catch (const nfe::EventoException& e) {
                EXPECT_STREQ(e.what(), "Campo cOrgao não informado");
            }
        } else {
            EXPECT_EQ(ev.cOrgao(), c.esperado) << c.chave;
        }
    }
}

TEST(EventoModelo, CondicoesDeUso) {
    TDetEvento det;
    EXPECT_EQ(det.xCondUso(), "");
    det.SetxCondUso("");
    // Length, beginning and ending stand in for comparing the full text; the ending checked below
    // is the last 12 characters.
    EXPECT_EQ(det.xCondUso().size(), 525u);
    // With position 0, rfind can match only at the very start of the text.
    EXPECT_EQ(det.xCondUso().rfind("A Carta de Correcao e disciplinada", 0), 0u);
    EXPECT_EQ(det.xCondUso().substr(det.xCondUso().size() - 12), "ou de saida.");
    det.SetxCondUso("x");
    EXPECT_EQ(det.xCondUso(), "x");
}

// The type is taken from the argument, not from the event in the batch, which here is an EPEC
// throughout. Cancellation, correction letter and recipient events are named after the batch
// number; EPEC and deadline requests after the event's key, so those need an event in the list.
TEST(EventoLote, NomesDeArquivo) {
    TEventoNFe doc;
    doc.idLote = 7;
    NovoEvento(doc, teEPECNFe);
    EXPECT_EQ(doc.ObterNomeArquivo(teCancelamento), "7-can-eve.xml");
    EXPECT_EQ(doc.ObterNomeArquivo(teCCe), "7-cce.xml");
    EXPECT_EQ(doc.ObterNomeArquivo(teManifDestCiencia), "7-man-des.xml");
    EXPECT_EQ(doc.ObterNomeArquivo(teEPECNFe), kChave55 + "-ped-epec.xml");
    EXPECT_EQ(doc.ObterNomeArquivo(tePedProrrog2), kChave55 + "-ped-prorr.xml");
    EXPECT_EQ(doc.ObterNomeArquivo(teCanPedProrrog1), kChave55 + "-can-prorr.xml");
    EXPECT_THROW(doc.ObterNomeArquivo(teGTV), envevento::EventoException);
}

// With no event the whole text can be compared, root attributes included.
TEST(EventoLote, LoteVazioSoTemOIdLote) {
    TEventoNFe doc;
    doc.idLote = 12;
    doc.Versao = "1.00";
    EXPECT_TRUE(doc.GerarXML());
    EXPECT_EQ(doc.Gerador.ArquivoFormatoXML,
              "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>12</idLote></envEvento>");
}

// The first item has every field the tests read, with an escaped ampersand and two pending keys.
// The second leaves out the recipient, the protocol and the pending keys, so values leaking from
// one item to the next would show.
const std::string kRetEnvEvento =
    "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>5</idLote><tpAmb>2</tpAmb>"
    "<verAplic>SP_EVENTOS_1.0</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento Processado"
    "</xMotivo>"
    "<retEvento versao=\"1.00\"><infEvento Id=\"ID135240000000001\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
    "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado &amp; vinculado</xMotivo><chNFe>" +
    std::string(peers::kChaveNFeTeste) +
    "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento><nSeqEvento>1</nSeqEvento>"
    "<CPFDest>11144477735</CPFDest><emailDest>a@b.com</emailDest><dhRegEvento>2024-06-10T10:20:00-03:00"
    "</dhRegEvento><nProt>135240000000001</nProt><chNFePend>" + std::string(44, '1') + "</chNFePend><chNFePend>" +
    std::string(44, '2') + "</chNFePend></infEvento></retEvento>"
    "<retEvento versao=\"1.00\"><infEvento Id=\"ID135240000000002\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
    "<cOrgao>35</cOrgao><cStat>573</cStat><xMotivo>Rejeicao: Duplicidade de Evento</xMotivo><chNFe>" +
    std::string(peers::kChaveNFeTeste) +
    "</chNFe><tpEvento>110110</tpEvento><nSeqEvento>2</nSeqEvento><dhRegEvento>2024-06-10T10:20:00-03:00"
    "</dhRegEvento></infEvento></retEvento></retEnvEvento>";

TEST(EventoResposta, LoteComDoisItens) {
    TRetEventoNFe ret;
    ret.Leitor.Arquivo = kRetEnvEvento;
    ASSERT_TRUE(ret.LerXml()) << ret.MsgErro;
    EXPECT_EQ(ret.idLote, 5);
    EXPECT_EQ(ret.versao, "1.00");
    // The batch has its own status, 128, apart from the 135 and 573 of the items, so a reader that
    // mixed the levels would be caught.
    EXPECT_EQ(ret.cStat, 128);
    EXPECT_EQ(ret.cOrgao, 35);
    ASSERT_EQ(ret.retEvento.Count(), 2u);
    const TRetInfEvento& a = ret.retEvento.Items(0).RetInfEvento;
    const TRetInfEvento& b = ret.retEvento.Items(1).RetInfEvento;
    EXPECT_EQ(a.cStat, 135);
    EXPECT_EQ(a.xMotivo, "Evento registrado & vinculado");
    EXPECT_EQ(a.tpEvento, teCancelamento);
    // The reply carries CPFDest; the reader stores either kind of document number in this one
    // field.
    EXPECT_EQ(a.CNPJDest, "11144477735");
    EXPECT_EQ(a.emailDest, "a@b.com");
    EXPECT_EQ(a.nProt, "135240000000001");
    ASSERT_EQ(a.chNFePend.Count(), 2u);
    EXPECT_EQ(a.chNFePend.Items(1).ChavePend, std::string(44, '2'));
    // Each item keeps its own element, as XML.
    EXPECT_EQ(a.XML.rfind("<infEvento Id=\"ID135240000000001\">", 0), 0u);
    // The kept element stays raw, with the escape, whereas xMotivo above is decoded.
    EXPECT_NE(a.XML.find("registrado &amp; vinculado"), std::string::npos);
    EXPECT_EQ(b.XML.find("135240000000001"), std::string::npos);
    EXPECT_EQ(b.cStat, 573);
    EXPECT_EQ(b.tpEvento, teCCe);
    EXPECT_EQ(b.nSeqEvento, 2);
    EXPECT_EQ(b.chNFePend.Count(), 0u);
}

TEST(EventoResposta, CodigoDesconhecidoNaoViraCartaDeCorrecao) {
    TRetEventoNFe ret;
    std::string texto = kRetEnvEvento;
    // 16 is the length of "<tpEvento>" plus the six digits. find stops at the first match, so only
    // the first item changes.
    texto.replace(texto.find("<tpEvento>110111"), 16, "<tpEvento>999999");
    ret.Leitor.Arquivo = texto;
    EXPECT_FALSE(ret.LerXml());
    EXPECT_NE(ret.MsgErro.find("tpEvento: 999999"), std::string::npos) << ret.MsgErro;
}

TEST(EventoResposta, RespostaSemEventoNaoEntraNaLista) {
    TEventoNFe doc;
    // Cuts out the first retEvento alone, without the batch around it; 12 is the length of
    // "</retEvento>".
    const std::string bare = kRetEnvEvento.substr(kRetEnvEvento.find("<retEvento "),
                                                  kRetEnvEvento.find("</retEvento>") + 12 -
                                                      kRetEnvEvento.find("<retEvento "));
    EXPECT_THROW(doc.LerXMLFromString(bare), nfe::EventoException);
    // The exception must leave the list as it was, with no half-read event added.
    EXPECT_EQ(doc.Evento.Count(), 0u);
}

// Uses the types of the cce namespace, which share names such as TInfEvento with the event batch
// but are separate. It runs without the FusoPorUF fixture, so the written time stamp is not
// compared.
TEST(CartaCorrecao, DocumentoProprio) {
    cce::TCCeNFe doc;
    doc.idLote = 12;
    doc.Versao = "1.00";
    cce::TInfEvento& ev = doc.Evento.Add().InfEvento;
    ev.cOrgao = 35;
    ev.chNFe = kChave55;
    ev.CNPJ = kCNPJ;
    ev.nSeqEvento = 3;
    ev.dhEvento = core::EncodeDateTime(2024, 6, 10, 10, 0, 0, 0);
    ev.detEvento.descEvento = "Carta de Correcao";
    // Five characters are too few for the field, which brings the xCorrecao alert expected below.
    ev.detEvento.xCorrecao = "curta";
    ev.detEvento.SetxCondUso("");
    EXPECT_FALSE(doc.GerarXML());
    EXPECT_EQ(ev.id, "ID110110" + kChave55 + "03");
    // 2 for "ID", 6 for the type, 44 for the key and 2 for the sequence, here 3 padded to "03".
    EXPECT_EQ(ev.id.size(), 54u);
    const std::string& x = doc.Gerador.ArquivoFormatoXML;
    // The type was never set: 0 is written (six digits wide) while the Id
    // says 110110.
    EXPECT_NE(x.find("<tpEvento>000000</tpEvento>"), std::string::npos) << x;
    EXPECT_NE(x.find("<verEvento/>"), std::string::npos) << x;
    EXPECT_EQ(x.find("<Signature"), std::string::npos);
    const std::string alertas = ::testing::PrintToString(doc.Gerador.ListaDeAlertas);
    EXPECT_NE(alertas.find("xCorrecao"), std::string::npos) << alertas;
    EXPECT_NE(alertas.find("verEvento"), std::string::npos) << alertas;
    // This document holds one kind of event, so the name needs no type argument and uses the batch
    // number.
    EXPECT_EQ(doc.ObterNomeArquivo(), "12-cce.xml");
    EXPECT_EQ(ev.detEvento.xCondUso().size(), 525u);
}

} // namespace
} // namespace nfe::teste
