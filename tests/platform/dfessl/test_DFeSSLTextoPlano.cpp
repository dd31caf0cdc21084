// Signing plain texts without a tree: the output and every message must be
// what the tree path gives, byte for byte; the signatures must satisfy an
// independent verifier; and validating the signed text as a stream must
// agree with validating it as a tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "ComumTeste.h"
#include "platform/dfessl/DFeSSLInterno.h"
#include "platform/dfessl/DFeSSLXml.h"
#include "tests/common/Processo.h"
#include "tests/nfe/document/NFeTestBuilder.h"
#include "tests/peers/DocumentosTeste.h"

namespace {

using namespace dfessl_teste;
using dfessl_teste::Trocar;   // nfe_teste has one of its own
using platform::EDFeSSLException;
using platform::TDFeSSL;
namespace detalhe = platform::dfessl_detail;

// The documents written by hand below and the element name given to xmlsec1 both take the
// namespace from here; if they differed, the verifier would not find the element that carries the
// Id.
const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

// What signing gives: the text, or the message it raised.
struct Resultado {
    // One of the two is empty in the values the fixture builds: a signed text has an empty Erro,
    // and a refusal has an empty Texto. Comparing the pair therefore covers both outcomes at once.
    std::string Texto, Erro;
    // Comparing both members means that a text signed on one path and refused on the other is a
    // difference, as are two refusals with different messages.
    bool operator==(const Resultado&) const = default;
};

// Every text through the tree while alive.
struct SoPelaArvore {
    // The switch is a global one, not a setting of a TDFeSSL object, so it also governs signers
    // created before this guard.
    SoPelaArvore() { detalhe::UsarCaminhoDoTexto(false); }
    // Turns the text path on without looking at what was set before, so two guards must not
    // overlap: when the inner one ended, the rest of the outer one's scope would run on the text
    // path.
    ~SoPelaArvore() { detalhe::UsarCaminhoDoTexto(true); }
};

// gtest uses this to print a Resultado when a comparison fails. An empty Erro is what marks a
// signed text, and the prefix tells the two kinds apart in the output.
std::ostream& operator<<(std::ostream& os, const Resultado& r) {
    return os << (r.Erro.empty() ? "texto: " + r.Texto : "erro: " + r.Erro);
}

// Holds one signer used for both paths, so that a difference between two results comes from the
// path and not from the key.
class TextoPlanoTest : public ::testing::Test {
protected:
    // The client certificate comes from the same test PKI whose AcPem xmlsec1 is later told to
    // trust; a certificate from elsewhere would break that verification.
    void SetUp() override { CarregarPfxDaPki(ssl, peers::TestPki::Obter().ClientePfx); }

    // Turns a refusal into a value, so that messages can be compared like texts. Only
    // EDFeSSLException is caught: another exception escapes and fails the test instead of passing
    // for an expected refusal.
    Resultado Assinar(const std::string& xml, const std::string& doc, const std::string& inf) {
        try {
            return {ssl.Assinar(xml, doc, inf), ""};
        } catch (const EDFeSSLException& e) {
            return {"", e.what()};
        }
    }
    // The guard lives until Assinar has returned, and its destructor runs even if an exception
    // escapes. The caller is thus back on the text path when it compares the result.
    Resultado AssinarPelaArvore(const std::string& xml, const std::string& doc, const std::string& inf) {
        SoPelaArvore arvore;
        return Assinar(xml, doc, inf);
    }
    // Asks the reader directly whether it accepts the text and drops what it read. Equal
    // signatures cannot show which path was taken, so the tests need this answer to know that the
    // text path was really exercised.
    static bool Plano(const std::string& xml, const std::string& doc, const std::string& inf) {
        detalhe::TextoPlano r;
        return detalhe::LerTextoPlano(xml, doc, inf, r);
    }

    TDFeSSL ssl;
};

// The writer's documents for every model, layout and regime, with a few
// items and with texts that need escaping.
std::vector<std::string> DocumentosDoEscritor() {
    using namespace nfe_teste;
    FixarFusoHorario();
    std::vector<std::string> r;
    for (const TCombinacao& c : TodasAsCombinacoes()) {
        // Six documents per combination, with the variant changing fastest: positions 0 to 2 have
        // one item and 3 to 5 have three. The sampling in the xmlsec1 test depends on this order.
        for (int itens : {1, 3}) {
            for (int variante = 0; variante < 3; ++variante) {
                TNFe nfe;
                Preencher(nfe, c);
                for (int i = 1; i < itens; ++i) {
                    TDetCollectionItem& det = nfe.Det.Add();
                    // The copy brings the first item's number along, so it has to be renumbered
                    // afterwards. Numbers start at 1: i = 1 gives the second item nItem 2.
                    det = nfe.Det.Items(0);
                    det.Prod.nItem = i + 1;
                }
                if (variante == 1) {
                    // These characters have to be escaped, and the accented letters take more than
                    // one byte, yet the document stays plain: &lt;, &gt; and &amp; are references
                    // the text reader accepts.
                    nfe.Emit.xNome = "PADARIA PÃO & CIA <FILIAL> AÇÚCAR";
                    nfe.InfAdic.infCpl = "ENTREGA ÀS 10H > 9H; DESCONTO 5% & BRINDE";
                } else if (variante == 2) {
                    // Quotes are written as references the tree path writes
                    // as characters: not plain.
                    nfe.InfAdic.infCpl = "ITEM \"PROMO\" D'ÁGUA";
                }
                r.push_back(Escrever(nfe).xml);
            }
        }
    }
    return r;
}

TEST_F(TextoPlanoTest, DocumentosDoEscritorAssinadosComoPelaArvore) {
    int planos = 0;
    const auto documentos = DocumentosDoEscritor();
    for (const std::string& xml : documentos) {
        const bool plano = Plano(xml, "NFe", "infNFe");
        // Counts the documents the reader accepted, for the check after the loop.
        planos += plano;
        // Only the variant with quotes is left to the tree.
        EXPECT_EQ(plano, xml.find("&quot;") == std::string::npos) << xml;
        const Resultado texto = Assinar(xml, "NFe", "infNFe");
        // Needed beside the comparison below: if both paths refused a document with the same
        // message, the two results would be equal and the test would pass without a signature.
        EXPECT_EQ(texto.Erro, "");
        EXPECT_EQ(texto, AssinarPelaArvore(xml, "NFe", "infNFe")) << xml;
    }
    // Fails if the loop met no plain document, for instance because the list came back empty; the
    // comparisons alone would then have proved nothing about the text path.
    EXPECT_GT(planos, 0);
    // Events and other documents of the services.
    const std::string evento = peers::EventoCancelamentoDeTeste();
    // The names of the parent and of the signed element are arguments, so the same reader must
    // serve events as well as invoices.
    EXPECT_TRUE(Plano(evento, "evento", "infEvento"));
    EXPECT_EQ(Assinar(evento, "evento", "infEvento"), AssinarPelaArvore(evento, "evento", "infEvento"));
    for (int itens : {1, 10}) {
        for (bool declaracao : {true, false}) {
            const std::string nfe = peers::NFeDeTeste(itens, declaracao);
            EXPECT_TRUE(Plano(nfe, "NFe", "infNFe"));
            EXPECT_EQ(Assinar(nfe, "NFe", "infNFe"), AssinarPelaArvore(nfe, "NFe", "infNFe"));
        }
    }
}

// Each thing outside the plain form goes to the tree path, and each near
// miss stays on the text path; either way the output or the message is the
// tree path's.
TEST_F(TextoPlanoTest, CasosDificeisDaoOQueAArvoreDa) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string raiz = "<NFe xmlns=\"" + kNs + "\">";
    // The attributes go straight after the closing quote of the Id, so the caller supplies the
    // leading space. Passing just \" \" yields Id=\"NFe1\" > and is how the case with a space
    // before the bracket is made.
    const auto nfe = [&](const std::string& atributos, const std::string& conteudo) {
        return decl + raiz + "<infNFe versao=\"4.00\" Id=\"NFe1\"" + atributos + ">" + conteudo + "</infNFe></NFe>";
    };
    // Begins with decl, which is why many cases cut decl.size() bytes off it to put another
    // beginning in its place, or none.
    const std::string base = nfe("", "<a>x</a><b/>");
    // The field plano is what the reader must answer, not whether the text can be signed: a text
    // left to the tree may be signed there or refused. The defaults let most cases give just three
    // fields.
    struct Caso {
        const char* nome;
        std::string xml;
        bool plano;
        std::string doc = "NFe", inf = "infNFe";
        // Verification wants one element of the name in the document.
        bool verificar = true;
    };
    // Some inputs are bytes with a precise meaning. C0 A0 spells the space U+0020 in two bytes,
    // which UTF-8 forbids; ED A0 80 would be the surrogate U+D800; C2 85 is the control U+0085.
    // The existing signature is inserted by cutting the six characters of the closing NFe tag and
    // writing them again after it; the truncated case cuts three, leaving the tag half written.
    const Caso casos[] = {
        // Accepted.
        {"base", base, true},
        {"sem declaração", raiz + "<infNFe Id=\"NFe1\"><a>x</a></infNFe></NFe>", true},
        {"declaração sem codificação", "<?xml version=\"1.0\"?>" + raiz + "<infNFe Id=\"NFe1\"/></NFe>", true},
        {"codificação em minúsculas", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + raiz + "<infNFe Id=\"N\"/></NFe>",
         true},
        {"referências e caracteres do texto",
         nfe("", "<a>&lt;&gt;&amp;&#13;\"'\t\n \xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80</a>"), true},
        {"referências do atributo", nfe(" b=\"&lt;&gt;&amp;&quot;&#10;&#9;&#13;' \xC3\xA7\"", "<a/>"), true},
        {"atributos fora de ordem", nfe(" z=\"1\" a=\"\" B=\"2\"", "<x z=\"1\" a=\"2\">t</x>"), true},
        {"sem namespace", "<NFe><infNFe Id=\"NFe1\"><a>1</a></infNFe></NFe>", true},
        {"elemento mais fundo", "<r xmlns=\"" + kNs + "\"><NFe><infNFe Id=\"NFe1\"><a/></infNFe></NFe></r>", true},
        {"qualquer pai", base, true, "", "infNFe"},
        {"elemento vazio", decl + raiz + "<infNFe Id=\"NFe1\"/></NFe>", true},
        {"espaços entre elementos", decl + raiz + "\n  <infNFe Id=\"NFe1\">\n    <a>1</a>\n  </infNFe>\n</NFe>", true},
        {"mesmo nome em outro pai", raiz + "<x><infNFe/></x><infNFe Id=\"NFe1\"/></NFe>", true, "NFe", "infNFe", false},
        {"Id escrito ID", raiz + "<infNFe ID=\"NFe1\"/></NFe>", true},
        {"Id escrito id", raiz + "<infNFe id=\"NFe1\"/></NFe>", true},
        {"irmão depois", raiz + "<infNFe Id=\"NFe1\"/><infNFeSupl><q>1</q></infNFeSupl></NFe>", true},
        // Left to the tree.
        {"BOM", "\xEF\xBB\xBF" + base, false},
        {"espaço depois da declaração", decl + "\n" + base.substr(decl.size()), false},
        {"declaração com aspas simples", "<?xml version='1.0'?>" + base.substr(decl.size()), false},
        {"versão 1.1", "<?xml version=\"1.1\"?>" + base.substr(decl.size()), false},
        {"standalone", "<?xml version=\"1.0\" standalone=\"yes\"?>" + base.substr(decl.size()), false},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + raiz +
                           "<infNFe Id=\"NFe1\" a=\"\xE7\"><x>\xE7</x></infNFe></NFe>",
         false},
        {"DOCTYPE", "<!DOCTYPE NFe [<!ENTITY x \"y\">]>" + raiz + "<infNFe Id=\"NFe1\">&x;</infNFe></NFe>", false},
        {"comentário", nfe("", "<!-- c --><a/>"), false},
        {"comentário antes da raiz", "<!-- c -->" + base.substr(decl.size()), false},
        {"instrução de processamento", nfe("", "<?pi x?><a/>"), false},
        {"CDATA", nfe("", "<a><![CDATA[<z>]]></a>"), false},
        {"prefixo no elemento", "<NFe xmlns=\"" + kNs + "\" xmlns:x=\"urn:x\"><infNFe Id=\"NFe1\"><x:e/></infNFe></NFe>",
         false},
        {"prefixo no atributo", "<NFe xmlns:x=\"urn:x\"><infNFe Id=\"NFe1\" x:k=\"v\"/></NFe>", false},
        {"xmlns fora da raiz", raiz + "<infNFe Id=\"NFe1\"><x xmlns=\"urn:y\">1</x></infNFe></NFe>", false},
        {"xmlns vazio", raiz + "<infNFe Id=\"NFe1\"><x xmlns=\"\">1</x></infNFe></NFe>", false},
        {"xmlns depois de atributo", "<NFe versao=\"1\" xmlns=\"" + kNs + "\"><infNFe Id=\"NFe1\"/></NFe>", false},
        {"namespace relativo", "<NFe xmlns=\"nfe\"><infNFe Id=\"NFe1\"/></NFe>", false},
        {"namespace com referência", "<NFe xmlns=\"urn:a&amp;b\"><infNFe Id=\"NFe1\"/></NFe>", false},
        {"xml:lang", nfe(" xml:lang=\"pt\"", "<a/>"), false},
        {"aspas simples", nfe(" a='1'", "<a/>"), false},
        {"dois espaços", nfe("  a=\"1\"", "<a/>"), false},
        {"espaço antes de >", nfe(" ", "<a/>"), false},
        {"espaço antes de />", nfe("", "<a />"), false},
        {"quebra de linha na tag", nfe("\na=\"1\"", "<a/>"), false},
        {"espaço no fim da tag de fim", nfe("", "<a>1</a >"), false},
        {"espaço em volta do =", nfe(" a = \"1\"", "<a/>"), false},
        {"vazio escrito por extenso", nfe("", "<a></a>"), false},
        {"> no texto", nfe("", "<a>1 > 0</a>"), false},
        {"]]> no texto", nfe("", "<a>]]></a>"), false},
        {"CR no texto", nfe("", "<a>1\r\n2</a>"), false},
        {"&quot; no texto", nfe("", "<a>&quot;</a>"), false},
        {"&apos; no texto", nfe("", "<a>&apos;</a>"), false},
        {"&#39; no texto", nfe("", "<a>&#39;</a>"), false},
        {"&#65; no texto", nfe("", "<a>&#65;</a>"), false},
        {"&#x41; no texto", nfe("", "<a>&#x41;</a>"), false},
        {"&#10; no texto", nfe("", "<a>&#10;</a>"), false},
        {"&#xD; no texto", nfe("", "<a>&#xD;</a>"), false},
        {"entidade desconhecida", nfe("", "<a>&nbsp;</a>"), false},
        {"& solto", nfe("", "<a>a & b</a>"), false},
        {"TAB no atributo", nfe(" a=\"1\t2\"", "<a/>"), false},
        {"LF no atributo", nfe(" a=\"1\n2\"", "<a/>"), false},
        {"CR no atributo", nfe(" a=\"1\r2\"", "<a/>"), false},
        {"> no atributo", nfe(" a=\"1>2\"", "<a/>"), false},
        {"&#xA; no atributo", nfe(" a=\"1&#xA;2\"", "<a/>"), false},
        {"&apos; no atributo", nfe(" a=\"&apos;\"", "<a/>"), false},
        {"< no atributo", nfe(" a=\"1<2\"", "<a/>"), false},
        {"caractere de controle", nfe("", "<a>\x01</a>"), false},
        {"DEL", nfe("", "<a>\x7F</a>"), false},
        {"C1", nfe("", "<a>\xC2\x85</a>"), false},
        {"UTF-8 inválido", nfe("", "<a>\xC3</a>"), false},
        {"UTF-8 longo demais", nfe("", "<a>\xC0\xA0</a>"), false},
        {"surrogate", nfe("", "<a>\xED\xA0\x80</a>"), false},
        {"U+FFFE", nfe("", "<a>\xEF\xBF\xBE</a>"), false},
        {"não ASCII no atributo sem codificação", raiz + "<infNFe Id=\"NFe1\" a=\"\xC3\xA7\"/></NFe>", false},
        {"não ASCII no atributo com declaração sem codificação",
         "<?xml version=\"1.0\"?>" + raiz + "<infNFe Id=\"NFe1\" a=\"\xC3\xA7\"/></NFe>", false},
        {"atributo repetido", nfe(" a=\"1\" a=\"2\"", "<a/>"), false},
        {"tags trocadas", nfe("", "<a><b></a></b>"), false},
        {"tag de fim a mais", nfe("", "<a/></b>"), false},
        {"quebra de linha no fim", base + "\n", false},
        {"comentário no fim", base + "<!-- c -->", false},
        {"segunda raiz", base + "<NFe/>", false},
        {"assinatura existente",
         nfe("", "<a/>").substr(0, nfe("", "<a/>").size() - 6) +
             "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo/></Signature></NFe>",
         false},
        {"Signature sem namespace", nfe("", "<Signature/>"), false},
        {"outro Id", nfe("", "<a Id=\"x\"/>"), false},
        {"outro id mesmo valor", nfe("", "<a id=\"NFe1\"/>"), false},
        {"Id duplo no elemento", nfe(" ID=\"NFe2\"", "<a/>"), false},
        {"iD não conta como Id", raiz + "<infNFe iD=\"NFe1\"/></NFe>", false},
        {"sem Id", raiz + "<infNFe versao=\"4.00\"><a/></infNFe></NFe>", false},
        {"Id vazio", raiz + "<infNFe Id=\"\"><a/></infNFe></NFe>", false},
        {"Id com referência", raiz + "<infNFe Id=\"N&amp;1\"><a/></infNFe></NFe>", false},
        {"elemento ausente", base, false, "NFe", "infEvento"},
        {"pai diferente", base, false, "evento", "infNFe"},
        {"raiz é o elemento", "<infNFe Id=\"NFe1\"><a/></infNFe>", false, "", "infNFe"},
        {"raiz com o nome e pai pedido", "<infNFe Id=\"NFe1\"><a/></infNFe>", false, "NFe", "infNFe"},
        {"truncado", base.substr(0, base.size() - 3), false},
        {"vazio", "", false},
        {"só declaração", decl, false},
        {"texto antes da raiz", "x" + base.substr(decl.size()), false},
    };
    for (const Caso& c : casos) {
        // Checked apart from the output: if the reader refused everything, the comparison below
        // would still hold, since both sides would come from the tree.
        EXPECT_EQ(Plano(c.xml, c.doc, c.inf), c.plano) << c.nome;
        const Resultado texto = Assinar(c.xml, c.doc, c.inf);
        // Made for the cases of both kinds. For a refused text it is the message that must match,
        // so the caller cannot tell that the text path was tried first.
        EXPECT_EQ(texto, AssinarPelaArvore(c.xml, c.doc, c.inf)) << c.nome;
        // A text left to the tree may have ended in a refusal, with nothing to verify. For a plain
        // one the verification also rules out a refusal shared by both paths, because Texto would
        // be empty.
        if (c.plano && c.verificar) {
            std::string msg;
            EXPECT_TRUE(ssl.VerificarAssinatura(texto.Texto, msg, c.inf)) << c.nome << ": " << msg;
        }
    }
}

// An independent verifier accepts what the text path signs.
TEST_F(TextoPlanoTest, Xmlsec1AceitaOQueOCaminhoDoTextoAssina) {
    // The skip leaves the test at once, so it stands before the folder is created and nothing
    // remains to be removed.
    if (!pdvtest::TemPrograma("xmlsec1")) GTEST_SKIP() << "xmlsec1 não instalado";
    // The process number keeps two runs of the tests at the same time from writing into each
    // other's folder.
    const auto pasta = std::filesystem::temp_directory_path() / ("dfessl-texto-" + std::to_string(getpid()));
    std::filesystem::create_directories(pasta);
    const std::string ac = peers::TestPki::Obter().AcPem;
    struct Caso {
        std::string xml, doc, inf;
    };
    // The handmade invoice holds characters that canonical XML writes differently by place: &gt;
    // becomes a bare > inside the attribute z but stays &gt; in the text of a. The attributes are
    // also out of canonical order, as Id comes before versao. A digest taken over the input as
    // written would not match the verifier's.
    std::vector<Caso> casos = {
        {peers::EventoCancelamentoDeTeste(), "evento", "infEvento"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"" + kNs +
             "\"><infNFe versao=\"4.00\" Id=\"NFe1\" z=\"&lt;&gt;&amp;&quot;&#10;&#9;&#13;' \xC3\xA7\">"
             "<a>&lt;&gt;&amp;&#13;\"'\t\n\xC3\xA7</a><b/>\n</infNFe></NFe>",
         "NFe", "infNFe"},
    };
    const auto documentos = DocumentosDoEscritor();
    // A step of 4 over groups of six visits positions 0, 4 and 2 in turn: the basic variant with
    // one item, the escaped one with three, and the one with quotes and one item, which the filter
    // drops. The sample thus keeps both plain variants without starting xmlsec1 for the whole
    // list.
    for (std::size_t i = 0; i < documentos.size(); i += 4)
        if (Plano(documentos[i], "NFe", "infNFe")) casos.push_back({documentos[i], "NFe", "infNFe"});
    int n = 0;
    for (const Caso& c : casos) {
        // A case that fell to the tree would be verified just as well and say nothing about the
        // text path, so the test stops there.
        ASSERT_TRUE(Plano(c.xml, c.doc, c.inf)) << c.xml;
        const std::string arq = (pasta / ("doc" + std::to_string(n++) + ".xml")).string();
        // Calls the signer itself and not the fixture's wrapper, so a refusal raises and fails the
        // test instead of writing an empty file.
        core::WriteFileAtomic(arq, ssl.Assinar(c.xml, c.doc, c.inf));
        // The document has no DTD, so xmlsec1 cannot know by itself that Id is an identifier, and
        // the signature's reference to it would not resolve. The option names the attribute and
        // its element as namespace:name. An exit code of 0 means that the signature is valid.
        EXPECT_EQ(pdvtest::Rodar({"xmlsec1", "--verify", "--trusted-pem", ac, "--id-attr:Id", kNs + ":" + c.inf, arq}),
                  0)
            << c.xml;
    }
    std::filesystem::remove_all(pasta);
}

// The signed text read as a stream against the schema gives the verdict
// the tree gives; a refusal carries Validar's message.
TEST_F(TextoPlanoTest, ValidacaoEmFluxoConcordaComAArvore) {
    using namespace nfe_teste;
    FixarFusoHorario();
    const std::string schema = Schema("PL_009_V4/nfe_v4.00.xsd");
    // Layout 4.00 and the normal regime are fixed, matching the one schema used here; the model
    // and the number of items are left to the caller.
    const auto escrever = [](int modelo, int itens) {
        TNFe nfe;
        Preencher(nfe, {modelo, 4.0, TdfeCRT::crtRegimeNormal});
        for (int i = 1; i < itens; ++i) {
            TDetCollectionItem& det = nfe.Det.Add();
            det = nfe.Det.Items(0);
            det.Prod.nItem = i + 1;
        }
        return Escrever(nfe).xml;
    };
    const std::string nfce = escrever(65, 1);
    // Three items, so that the case with a repeated nItem has a second one to change: the numbers
    // 1, 2, 3 become 1, 1, 3.
    const std::string nfe55 = escrever(55, 3);
    const std::string nve = "<NVE>AA0001</NVE>";
    std::string noveNve;
    // Placed after the NCM, where the schema takes NVE elements, so that their number is what is
    // wrong and not their position.
    for (int i = 0; i < 9; ++i) noveNve += nve;
    struct Caso {
        const char* nome;
        std::string xml;
        bool valido;
    } casos[] = {
        {"NFC-e", nfce, true},
        {"NF-e de 3 itens", nfe55, true},
        {"elemento ausente", Trocar(nfce, "<natOp>VENDA DE MERCADORIA</natOp>", ""), false},
        {"padrão", Trocar(nfce, "<cNF>12345678</cNF>", "<cNF>1234567X</cNF>"), false},
        {"enumeração", Trocar(nfce, "<tpNF>1</tpNF>", "<tpNF>7</tpNF>"), false},
        {"ordem", Trocar(nfce, "<cUF>35</cUF><cNF>12345678</cNF>", "<cNF>12345678</cNF><cUF>35</cUF>"), false},
        {"nItem repetido", Trocar(nfe55, "<det nItem=\"2\">", "<det nItem=\"1\">"), false},
        {"ocorrências demais", Trocar(nfce, "<NCM>61091000</NCM>", "<NCM>61091000</NCM>" + noveNve), false},
        {"vários erros", Trocar(Trocar(nfce, "<tpNF>1</tpNF>", "<tpNF>7</tpNF>"), "<cNF>12345678</cNF>", "<cNF>x</cNF>"),
         false},
    };
    for (const Caso& c : casos) {
        ASSERT_TRUE(Plano(c.xml, "NFe", "infNFe")) << c.nome;
        std::string assinado, msg;
        // The signed text is needed even when the verdict is false, because the checks below
        // validate it again by other ways.
        const bool valido = ssl.AssinarEValidar(c.xml, "NFe", "infNFe", schema, assinado, msg);
        EXPECT_EQ(valido, c.valido) << c.nome << ": " << msg;
        // Runs the stream check itself with its last argument both ways. AssinarEValidar could
        // hide a wrong verdict of the stream by what it does around it; here nothing stands in
        // between.
        for (bool plano : {true, false})
            EXPECT_EQ(detalhe::TextoConfereComSchema(assinado, schema, plano), c.valido) << c.nome << plano;
        std::string msgValidar;
        EXPECT_EQ(ssl.Validar(assinado, schema, msgValidar), c.valido) << c.nome;
        // Validar is the reference for the wording: whoever calls AssinarEValidar must get the
        // message that signing and then validating would give. The last case has two errors, so a
        // message covering several is compared too.
        EXPECT_EQ(msg, msgValidar) << c.nome;
        if (!c.valido) {
            // The equality above would also hold for two messages without a position; a refusal
            // has to say on which line the error is.
            EXPECT_NE(msg.find("Linha 1"), std::string::npos) << c.nome << ": " << msg;
        }
        // The tree path gives the same text, verdict and message.
        std::string assinadoArvore, msgArvore;
        {
            // The guard has a block of its own so that the text path is on again as soon as the
            // tree's call returns, and the next case starts there.
            SoPelaArvore arvore;
            EXPECT_EQ(ssl.AssinarEValidar(c.xml, "NFe", "infNFe", schema, assinadoArvore, msgArvore), c.valido);
        }
        EXPECT_EQ(assinado, assinadoArvore) << c.nome;
        EXPECT_EQ(msg, msgArvore) << c.nome;
    }
    // A schema that cannot be read: Validar's message.
    std::string assinado, msg;
    // A missing schema must come back as false with a message, not as an exception, although the
    // document itself is good.
    EXPECT_FALSE(ssl.AssinarEValidar(nfce, "NFe", "infNFe", Schema("nao-existe.xsd"), assinado, msg));
    EXPECT_NE(msg.find("Arquivo de schema não encontrado"), std::string::npos) << msg;
    // A text cut in the middle of a tag is not well formed and must give false, with the last
    // argument either way.
    for (bool plano : {true, false}) EXPECT_FALSE(detalhe::TextoConfereComSchema("<NFe", schema, plano));
}

// Values of type ID are only checked for repeats on the tree: a document
// whose attributes could repeat one is validated there.
TEST_F(TextoPlanoTest, ValoresDeTipoIdRepetidosSaoConferidosNaArvore) {
    const auto pasta = std::filesystem::temp_directory_path() / ("dfessl-id-" + std::to_string(getpid()));
    std::filesystem::create_directories(pasta);
    const std::string schema = (pasta / "ids.xsd").string();
    // Both Id and cod have the type xs:ID, whose values must be unique in the whole document,
    // whatever the attribute. The xs:any at the end makes room for the Signature that signing adds
    // after inf; without it no signed text would be valid.
    core::WriteFileAtomic(
        schema,
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:t\" "
        "elementFormDefault=\"qualified\"><xs:element name=\"R\"><xs:complexType><xs:sequence>"
        "<xs:element name=\"inf\"><xs:complexType><xs:sequence><xs:element name=\"a\" maxOccurs=\"9\">"
        "<xs:complexType><xs:attribute name=\"cod\" type=\"xs:ID\"/></xs:complexType></xs:element></xs:sequence>"
        "<xs:attribute name=\"Id\" type=\"xs:ID\"/></xs:complexType></xs:element>"
        "<xs:any namespace=\"##other\" processContents=\"skip\"/></xs:sequence></xs:complexType></xs:element>"
        "</xs:schema>");
    // The element inf has the Id I1 in every document, so passing I1 as one of the codes repeats a
    // value across two different attributes.
    const auto doc = [](const std::string& a, const std::string& b) {
        return "<R xmlns=\"urn:t\"><inf Id=\"I1\"><a cod=\"" + a + "\"/><a cod=\"" + b + "\"/></inf></R>";
    };
    // The two flags are separate answers: repetido is what the reader must report and valido is
    // the verdict. They part in the last case: 1 cannot be an xs:ID, as such names do not begin
    // with a digit, so the reader reports no repeat and the schema still refuses it. In the case
    // with spaces, \" x1\" becomes \"x1\" once the type's blanks are collapsed, and so equals the
    // other code.
    const struct {
        const char* nome;
        std::string xml;
        bool repetido, valido;
    } casos[] = {
        {"distintos", doc("x1", "x2"), false, true},
        {"repetidos", doc("x1", "x1"), true, false},
        {"igual ao Id", doc("I1", "x2"), true, false},
        {"repetido depois de juntar os espaços", doc(" x1", "x1"), true, false},
        {"números não são nomes", doc("1", "1"), false, false},
    };
    for (const auto& c : casos) {
        detalhe::TextoPlano plano;
        // The reader must accept these texts in spite of the repeats: signing stays on the text
        // path, and ValorRepetido is what tells that the validation needs the tree.
        ASSERT_TRUE(detalhe::LerTextoPlano(c.xml, "R", "inf", plano)) << c.nome;
        EXPECT_EQ(plano.ValorRepetido, c.repetido) << c.nome;
        std::string assinado, msg, msgValidar;
        // For the repeated values this false can come only from the tree, since the stream is
        // shown below to accept the same signed text.
        EXPECT_EQ(ssl.AssinarEValidar(c.xml, "R", "inf", schema, assinado, msg), c.valido) << c.nome << ": " << msg;
        EXPECT_EQ(ssl.Validar(assinado, schema, msgValidar), c.valido) << c.nome;
        EXPECT_EQ(msg, msgValidar) << c.nome;
        // The stream alone lets the repeats through.
        if (c.repetido) {
            EXPECT_TRUE(detalhe::TextoConfereComSchema(assinado, schema, true)) << c.nome;
        }
    }
    std::filesystem::remove_all(pasta);
}

// Every layout's documents: the same verdict and message on both paths.
TEST_F(TextoPlanoTest, AssinarEValidarIgualPelaArvoreEmTodosOsLeiautes) {
    using namespace nfe_teste;
    FixarFusoHorario();
    for (const TCombinacao& c : TodasAsCombinacoes()) {
        TNFe nfe;
        Preencher(nfe, c);
        const std::string xml = Escrever(nfe).xml;
        // The schema has to follow the layout of the combination; a document checked against
        // another version's schema would be refused.
        const std::string schema = SchemaDoLayout(c.versao);
        std::string assinado, msg, assinadoArvore, msgArvore;
        const bool valido = ssl.AssinarEValidar(xml, "NFe", "infNFe", schema, assinado, msg);
        bool validoArvore = false;
        {
            SoPelaArvore arvore;
            validoArvore = ssl.AssinarEValidar(xml, "NFe", "infNFe", schema, assinadoArvore, msgArvore);
        }
        // Stands beside the comparison of the verdicts because two refusals would be equal too;
        // what the writer produces must be valid in each layout.
        EXPECT_TRUE(valido) << NomeCombinacao(c) << ": " << msg;
        EXPECT_EQ(valido, validoArvore) << NomeCombinacao(c);
        EXPECT_EQ(msg, msgArvore) << NomeCombinacao(c);
        EXPECT_EQ(assinado, assinadoArvore) << NomeCombinacao(c);
    }
}

} // namespace
