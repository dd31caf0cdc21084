/*
 * Runs TLeitor, a reader that works on XML as text, against real-looking replies, small tables of
 * cases and random input. Text goes into Arquivo, which is level 0; rExtrai at level n searches
 * the text kept at level n-1 and leaves what it finds both in that level and in Grupo. The field
 * and attribute reads then look only at Grupo, so each test must extract a group, or assign Grupo
 * itself, before it reads. Because every extraction replaces Grupo, the order of calls inside a
 * test matters. The static helpers take their text as an argument and need no reader.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Files.h"
#include "nfe/document/dfeLeitor.h"
#include "tests/common/TempDir.h"

using namespace nfe;
using core::EncodeDate;
using core::EncodeDateTime;
using core::EncodeTime;
using T = TdfeTipoCampo;
namespace fs = std::filesystem;

namespace {

// PDV_TEST_DATA_DIR has to come from the build as a string; wrapping it in std::string makes the
// joins with the slash and the file name string additions.
std::string Dados(const std::string& nome) { return core::ReadFileBytes(std::string(PDV_TEST_DATA_DIR) + "/" + nome); }

using pdvtest::TempDir;

// A status reply as a state service sends it: SOAP 1.2 envelope with an
// "env:" prefix, no XML declaration, line breaks and indentation, the reply in
// the default namespace.
const char* kStatusSoap =
    "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">\n"
    "  <env:Header/>\n"
    "  <env:Body>\n"
    "    <nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">\n"
    "      <retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">\n"
    "        <tpAmb>2</tpAmb>\n"
    "        <verAplic>SVRS201905151044</verAplic>\n"
    "        <cStat>107</cStat>\n"
    "        <xMotivo>Servico em Operacao</xMotivo>\n"
    "        <cUF>43</cUF>\n"
    "        <dhRecbto>2019-06-10T10:20:30-03:00</dhRecbto>\n"
    "        <tMed>1</tMed>\n"
    "      </retConsStatServ>\n"
    "    </nfeResultMsg>\n"
    "  </env:Body>\n"
    "</env:Envelope>\n";

// An authorised invoice with a declaration, entities, attributes in single
// quotes, self-closing elements and items.
const char* kNFeProc =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
    "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
    "<infNFe versao='4.00' Id='NFe35190611222333000181550010000001021123456780'>"
    "<ide><cUF>35</cUF><natOp>Venda de mercadoria</natOp><nNF>102</nNF>"
    "<dhEmi>2019-06-10T10:15:00-03:00</dhEmi></ide>"
    "<emit><CNPJ>11222333000181</CNPJ><xNome>Padaria P&#227;o &amp; Cia &lt;Matriz&gt; &#xE7;&#x2019;</xNome>"
    "<enderEmit><xLgr>Rua A</xLgr><xCpl/><nro>10</nro></enderEmit></emit>"
    "<dest><CPF>11144477735</CPF><xNome>Jos\xC3\xA9 da Concei\xC3\xA7\xC3\xA3o</xNome></dest>"
    "<det nItem=\"1\"><prod><cProd>001</cProd><qCom>2.0000</qCom><vProd>10.50</vProd></prod></det>"
    "<det nItem=\"2\"><prod><cProd>002</cProd><qCom>1,5000</qCom><vProd>1.000,50</vProd></prod></det>"
    "<total><ICMSTot><vNF>21.00</vNF></ICMSTot></total>"
    "</infNFe>"
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
    "<Reference URI=\"#NFe35190611222333000181550010000001021123456780\"></Reference></SignedInfo>"
    "<SignatureValue>c2ln</SignatureValue></Signature>"
    "</NFe>"
    "<protNFe versao=\"4.00\"><infProt Id=\"ID135190000000102\"><cStat>100</cStat>"
    "<nProt>135190000000102</nProt></infProt></protNFe>"
    "</nfeProc>";

} // namespace

// Walks a SOAP reply from the envelope down to the reply's fields, then asks for fields and a
// group that are not there to pin down what absence looks like for each kind of read.
TEST(TLeitor, RespostaSoapComPrefixoENamespacePadrao) {
    TLeitor l;
    l.Arquivo = kStatusSoap;
    // A prefixed element is asked for by its written name.
    EXPECT_FALSE(l.rExtrai(1, "env:Body").empty());
    // The search goes to any depth: nfeResultMsg stands between the body and this element and need
    // not be extracted first. ASSERT is used because the reads below would all work on an empty
    // Grupo if this failed.
    ASSERT_FALSE(l.rExtrai(2, "retConsStatServ").empty());
    // The attribute name may be given with its equals sign. With no anchor, the first such
    // attribute in Grupo is taken, here the one on the group's own start tag.
    EXPECT_EQ(l.rAtributo("versao=").AsString(), "4.00");
    EXPECT_EQ(l.rCampo(T::tcInt, "tpAmb").AsInteger(), 2);
    EXPECT_EQ(l.rCampo(T::tcStr, "verAplic").AsString(), "SVRS201905151044");
    EXPECT_EQ(l.rCampo(T::tcInt, "cStat").AsInteger(), 107);
    EXPECT_EQ(l.rCampo(T::tcStr, "xMotivo").AsString(), "Servico em Operacao");
    // The offset is dropped and not applied: 10:20:30-03:00 reads as 10:20:30, the local time of
    // the sender, and not as 13:20:30.
    EXPECT_EQ(l.rCampo(T::tcDatHor, "dhRecbto").AsDateTime(), EncodeDateTime(2019, 6, 10, 10, 20, 30));
    EXPECT_EQ(l.rCampo(T::tcInt, "tMed").AsInteger(), 1);
    // Field tags match in any case.
    EXPECT_EQ(l.rCampo(T::tcInt, "CSTAT").AsInteger(), 107);
    // Missing fields and groups.
    EXPECT_EQ(l.rCampo(T::tcStr, "xObs").AsString(), "");
    // An absent date reads as a default TDateTime and does not throw; only content that is present
    // and impossible raises a conversion error.
    EXPECT_EQ(l.rCampo(T::tcDatHor, "dhRetorno").AsDateTime(), core::TDateTime());
    EXPECT_EQ(l.rExtrai(1, "retConsSitNFe"), "");
    // The failed extraction just above emptied Grupo, so the fields read earlier are out of reach
    // until another group is extracted.
    EXPECT_EQ(l.Grupo, "");
}

// Reads an invoice the way a caller would: infNFe stays in level 1 while its parts are taken one
// after another into level 2, so moving from one part to the next needs no new level 1 extraction.
TEST(TLeitor, NotaAutorizadaComEntidadesEItens) {
    TLeitor l;
    l.Arquivo = kNFeProc;
    ASSERT_FALSE(l.rExtrai(1, "infNFe").empty());
    // The second argument is the anchor, the element whose start tag must carry the attribute.
    EXPECT_EQ(l.rAtributo("Id=", "infNFe").AsString(), "NFe35190611222333000181550010000001021123456780");
    EXPECT_EQ(l.rAtributo("versao=", "infNFe").AsString(), "4.00");

    ASSERT_FALSE(l.rExtrai(2, "ide").empty());
    EXPECT_EQ(l.rCampo(T::tcInt, "nNF").AsInteger(), 102);
    EXPECT_EQ(l.rCampo(T::tcDatHor, "dhEmi").AsDateTime(), EncodeDateTime(2019, 6, 10, 10, 15, 0));

    ASSERT_FALSE(l.rExtrai(2, "emit").empty());
    // Named, decimal and hexadecimal entities are all decoded to UTF-8: 227 becomes ã, hexadecimal
    // E7 becomes ç and hexadecimal 2019 a closing quotation mark.
    EXPECT_EQ(l.rCampo(T::tcStr, "xNome").AsString(), "Padaria Pão & Cia <Matriz> ç\u2019");
    // The same field read as tcEsp comes back exactly as written, with its entities untouched.
    EXPECT_EQ(l.rCampo(T::tcEsp, "xNome").AsString(),
              "Padaria P&#227;o &amp; Cia &lt;Matriz&gt; &#xE7;&#x2019;");
    // Gives whichever of CNPJ and CPF the group holds: the CNPJ here, the CPF for dest below. It
    // has to run while Grupo is still emit, since the enderEmit extraction replaces it.
    EXPECT_EQ(l.rCampoCNPJCPF(), "11222333000181");
    ASSERT_FALSE(l.rExtrai(3, "enderEmit").empty());
    // The self-closing xCpl reads as empty text, the same as a field that is absent.
    EXPECT_EQ(l.rCampo(T::tcStr, "xCpl").AsString(), "");
    EXPECT_EQ(l.rCampo(T::tcInt, "nro").AsInteger(), 10);

    // Level 1 still holds infNFe, so dest is found although level 2 and level 3 were last filled
    // from emit.
    ASSERT_FALSE(l.rExtrai(2, "dest").empty());
    EXPECT_EQ(l.rCampoCNPJCPF(), "11144477735");
    EXPECT_EQ(l.rCampo(T::tcStr, "xNome").AsString(), "José da Conceição");

    struct Item {
        int nItem;
        const char* cProd;
        double qCom, vProd;
    };
    // The second item shows how decimals are read: 1,5000 with a comma gives 1.5, but 1.000,50 has
    // a thousands separator as well as a comma and gives 0.0, not 1000.5.
    const Item itens[] = {{1, "001", 2.0, 10.5}, {2, "002", 1.5, 0.0}};
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        // The last argument picks the i-th det, counted from 1, within level 1. Each pass
        // overwrites level 2, and prod at level 3 is then searched only in the item just taken.
        ASSERT_FALSE(l.rExtrai(2, "det", "", i).empty());
        EXPECT_EQ(l.rAtributo("nItem=").AsInteger(), itens[i - 1].nItem);
        ASSERT_FALSE(l.rExtrai(3, "prod").empty());
        EXPECT_EQ(l.rCampo(T::tcStr, "cProd").AsString(), itens[i - 1].cProd);
        EXPECT_DOUBLE_EQ(l.rCampo(T::tcDe4, "qCom").AsFloat(), itens[i - 1].qCom);
        EXPECT_DOUBLE_EQ(l.rCampo(T::tcDe2, "vProd").AsFloat(), itens[i - 1].vProd);
    }
    // One past the last item gives an empty group, which is what lets a caller loop over items
    // without knowing their number.
    EXPECT_EQ(l.rExtrai(2, "det", "", 3), "");

    // The signature and the protocol from the whole text.
    l.Grupo = l.Arquivo;
    // This form names an element and its attribute together, so only a URI on a Reference is
    // taken.
    EXPECT_EQ(l.rAtributo("Reference URI=").AsString(), "#NFe35190611222333000181550010000001021123456780");
    EXPECT_EQ(l.rCampo(T::tcStr, "SignatureValue").AsString(), "c2ln");
    // Level 1 always searches Arquivo, so protNFe is found although level 1 held infNFe until now.
    // The nProt read next lies inside infProt: a field may sit deeper than the group's direct
    // children.
    ASSERT_FALSE(l.rExtrai(1, "protNFe").empty());
    EXPECT_EQ(l.rCampo(T::tcStr, "nProt").AsString(), "135190000000102");
}

// A table of single extractions at level 1. It fixes where a group starts and ends, which
// occurrence is counted, how prefixes and namespaces decide what matches, and which parts of the
// text are not treated as markup.
TEST(TLeitor, CasosDeExtracao) {
    struct Caso {
        const char* nome;
        // An empty fim means that the end tag has the same name as inicio; otherwise the group
        // runs to the end tag named by fim.
        std::string texto, inicio, fim;
        int item;
        std::string esperado;
    };
    // Nesting is not counted: for an a element inside another a element, the group stops at the
    // first end tag, so the outer one comes back cut short. An element that is never closed yields
    // its start tag alone, and a start tag that never ends yields the text up to its end. Where a
    // prefix is declared on an outer element, the declaration is written into the returned start
    // tag, so the group can still be understood apart from its surroundings.
    const Caso casos[] = {
        {"simples", "<r><a>1</a></r>", "a", "", 1, "<a>1</a>"},
        {"com atributo", "<r><a n=\"1\">1</a></r>", "a", "", 1, "<a n=\"1\">1</a>"},
        {"mesmo nome aninhado termina no primeiro fechamento", "<a><a>1</a></a>", "a", "", 1, "<a><a>1</a>"},
        {"segunda ocorrencia", "<a>1</a><a>2</a>", "a", "", 2, "<a>2</a>"},
        {"ocorrencia alem do total", "<a>1</a><a>2</a>", "a", "", 3, ""},
        {"fechamento diferente", "<ini>x</fim>", "ini", "fim", 1, "<ini>x</fim>"},
        {"tag com prefixo de outra", "<abc>1</abc>", "a", "", 1, ""},
        // An empty element is its start tag, and the next element is the next one.
        {"auto fechada", "<r><a/></r>", "a", "", 1, "<a/>"},
        {"auto fechada com atributos", "<a n='1' m=\"/>\" />x", "a", "", 1, "<a n='1' m=\"/>\" />"},
        {"vazio nao engole o seguinte", "<a n=\"1\"/><a>2</a>", "a", "", 2, "<a>2</a>"},
        {"vazio e o seguinte", "<a n=\"1\"/><a>2</a>", "a", "", 1, "<a n=\"1\"/>"},
        // A prefix on the element: the end tag carries the same one.
        {"com prefixo", "<r><n:a xmlns:n=\"http://www.portalfiscal.inf.br/nfe\">1</n:a></r>", "a", "", 1, "<n:a xmlns:n=\"http://www.portalfiscal.inf.br/nfe\">1</n:a>"},
        // Inside the document, a prefix of another namespace, or one bound
        // nowhere, makes another element; around the document elements of
        // any namespace are taken.
        {"prefixo de outro namespace", "<r><n:a xmlns:n=\"urn:x\">1</n:a></r>", "a", "", 1, ""},
        {"prefixo sem declaracao", "<r><n:a>1</n:a><a>2</a></r>", "a", "", 1, "<a>2</a>"},
        {"prefixo sem declaracao por fora", "<n:r><n:a>1</n:a></n:r>", "a", "", 1, "<n:a>1</n:a>"},
        {"envoltorio de outro namespace", "<w xmlns=\"urn:x\"><a>1</a></w>", "a", "", 1, "<a>1</a>"},
        // Inside an element of another namespace nothing is taken.
        {"dentro de extensao", "<r><x:e xmlns:x=\"urn:x\"><a>1</a></x:e><a>2</a></r>", "a", "", 1, "<a>2</a>"},
        {"fechamento de outro prefixo nao fecha", "<n:a xmlns:n='http://www.portalfiscal.inf.br/nfe'>1</a></n:a>", "a", "", 1,
         "<n:a xmlns:n='http://www.portalfiscal.inf.br/nfe'>1</a></n:a>"},
        {"pedido com o prefixo escrito", "<a>2</a><n:a>1</n:a>", "n:a", "", 1, "<n:a>1</n:a>"},
        // The prefix declared around the group comes along with it.
        {"segunda com prefixo", "<r xmlns:n='http://www.portalfiscal.inf.br/nfe'><a>1</a><n:a>2</n:a></r>", "a", "", 2,
         "<n:a xmlns:n=\"http://www.portalfiscal.inf.br/nfe\">2</n:a>"},
        {"fechamento com brancos", "<a>1</a \r\n>", "a", "", 1, "<a>1</a \r\n>"},
        {"maior que em valor", "<a v=\"x>y\" w='>'>1</a>", "a", "", 1, "<a v=\"x>y\" w='>'>1</a>"},
        {"abertura sem fim", "<a v=\"1", "a", "", 1, "<a v=\"1"},
        {"maiusculas contam", "<A>1</A>", "a", "", 1, ""},
        {"brancos no fim removidos", "<a>1</a>   ", "a", "", 1, "<a>1</a>"},
        {"sem fechamento", "<a>123456", "a", "", 1, "<a>"},
        {"ausente", "<r>texto</r>", "a", "", 1, ""},
        {"vazio", "", "a", "", 1, ""},
        {"ocorrencia enorme sem marcas", "<b>1</b>", "a", "", 2000000000, ""},
        // What comments, processing instructions and CDATA sections hold is
        // no markup.
        {"grupo em comentario", "<!--<a>9</a>--><a>1</a>", "a", "", 1, "<a>1</a>"},
        {"grupo em instrucao", "<?x <a>9</a>?><a>1</a>", "a", "", 1, "<a>1</a>"},
        {"grupo em CDATA", "<r><![CDATA[<a>9</a>]]></r><a>1</a>", "a", "", 1, "<a>1</a>"},
        {"fechamento em comentario", "<a>1<!--</a>-->2</a>", "a", "", 1, "<a>1<!--</a>-->2</a>"},
        {"fechamento em instrucao", "<a>1<?p </a>?>2</a>", "a", "", 1, "<a>1<?p </a>?>2</a>"},
        {"fechamento em CDATA", "<a>1<![CDATA[</a>]]>2</a>", "a", "", 1, "<a>1<![CDATA[</a>]]>2</a>"},
        {"segunda ocorrencia apos comentario", "<a>1</a><!--<a>9</a>--><a>2</a>", "a", "", 2, "<a>2</a>"},
        {"comentario sem fim esconde o resto", "<!--<a>9</a>", "a", "", 1, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new reader for each case, because a failed extraction leaves a level's older text in
        // place and one case could otherwise affect the next.
        TLeitor l;
        l.Arquivo = c.texto;
        EXPECT_EQ(l.rExtrai(1, c.inicio, c.fim, c.item), c.esperado);
        // Grupo must match the returned text even when that is empty, since the field and
        // attribute reads work from Grupo and not from the return value.
        EXPECT_EQ(l.Grupo, c.esperado);
    }
}

// Conteudo gives what lies between a group's start tag and its end tag. An end tag inside a
// comment belongs to the content, while a self-closing element, a lone or cut start tag and plain
// text all give an empty result.
TEST(TLeitor, ConteudoDoGrupo) {
    struct Caso {
        std::string grupo, esperado;
    } casos[] = {
        {"<a>1</a>", "1"},
        {"<n:docZip NSU='1' v=\"a>b\">QUJD<!-- </n:docZip> --></n:docZip>", "QUJD<!-- </n:docZip> -->"},
        {"<a><b>1</b></a >", "<b>1</b>"},
        {"<a/>", ""},
        {"<a n=\"1\" />", ""},
        {"<a>", ""},
        {"<a n=\"1", ""},
        {"", ""},
        {"texto", ""},
    };
    for (const Caso& c : casos) EXPECT_EQ(TLeitor::Conteudo(c.grupo), c.esperado) << c.grupo;
}

// A document taken out of the group that holds it declares the namespaces
// it takes from around it, the default one included, as its reader had
// them where the group starts.
TEST(TLeitor, ConteudoComoDocumentoDeclaraONamespaceHerdado) {
    const std::string ns = "http://www.portalfiscal.inf.br/nfe";
    // Declarations are added right after the element's name and before its own attributes,
    // prefixes ahead of the default. The default is added only where something without a prefix
    // uses it: with the child NFe inside, urn:p is written out, while the case whose only element
    // is n:nfeProc leaves it out. A default undone by an empty xmlns adds nothing, and one the
    // document declares itself is kept as it is.
    struct Caso {
        const char* nome;
        std::string resposta;
        std::string esperado;
    } casos[] = {
        {"padrao herdado da resposta",
         "<ret xmlns=\"" + ns + "\"><item><proc><nfeProc versao=\"4.00\"><NFe/></nfeProc></proc></item></ret>",
         "<nfeProc xmlns=\"" + ns + "\" versao=\"4.00\"><NFe/></nfeProc>"},
        {"padrao declarado na propria nota",
         "<ret xmlns=\"" + ns + "\"><item><proc><nfeProc xmlns=\"urn:outro\"><NFe/></nfeProc></proc></item></ret>",
         "<nfeProc xmlns=\"urn:outro\"><NFe/></nfeProc>"},
        {"padrao desfeito em volta", "<ret xmlns=\"" + ns + "\"><item xmlns=\"\"><proc><nfeProc/></proc></item></ret>",
         "<nfeProc/>"},
        {"prefixo herdado e padrao usado dentro",
         "<n:ret xmlns:n=\"" + ns + "\" xmlns=\"urn:p\"><n:item><n:proc><n:nfeProc><NFe/></n:nfeProc></n:proc>"
         "</n:item></n:ret>",
         "<n:nfeProc xmlns:n=\"" + ns + "\" xmlns=\"urn:p\"><NFe/></n:nfeProc>"},
        {"so prefixos, o padrao nao usado",
         "<n:ret xmlns:n=\"" + ns + "\" xmlns=\"urn:p\"><n:item><n:proc><n:nfeProc a=\"1\"/></n:proc></n:item></n:ret>",
         "<n:nfeProc xmlns:n=\"" + ns + "\" a=\"1\"/>"},
        {"declarado no proprio grupo", "<ret><item><proc xmlns=\"" + ns + "\"><nfeProc/></proc></item></ret>",
         "<nfeProc xmlns=\"" + ns + "\"/>"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TLeitor l;
        l.Arquivo = c.resposta;
        l.rExtrai(1, "ret");
        l.rExtrai(2, "item");
        // The levels must be taken in this order, each inside the one before. The text of proc
        // does not carry a default namespace declared on ret or item; ContextoDoGrupo supplies it,
        // so it is asked for while proc is still the last group extracted.
        const std::string proc = l.rExtrai(3, "proc");
        EXPECT_EQ(TLeitor::ConteudoComoDocumento(proc, l.ContextoDoGrupo()), c.esperado);
    }
}

// A walk with rExtraiProximo gives, group by group, what rExtrai gives for
// item 1, 2, ... up to the first empty one; once no closing mark is left
// the walk ends, whatever rExtrai's skipping past the text would dig out.
static void ConferirPercurso(const std::string& texto, const std::string& inicio, const std::string& fim,
                      int nivel = 1) {
    // Two readers are needed because both ways of extracting overwrite Grupo and the level, and
    // those are compared after every step.
    TLeitor porItem, porPercurso;
    porItem.Arquivo = porPercurso.Arquivo = texto;
    // Levels below the one under test are filled once, with the same r element in both readers;
    // with nivel 1 the loop does not run and the search is made in Arquivo itself.
    for (int n = 1; n < nivel; ++n) {
        porItem.rExtrai(n, "r");
        porPercurso.rExtrai(n, "r");
    }
    // Holds the walk's place between calls. It starts at the beginning of the text and must be the
    // same object on every call of one walk.
    TLeitor::TPercurso percurso;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("item " + std::to_string(n));
        // Read before the call, because the step that returned the previous group may already have
        // ended the walk. In that case the only demand is that the next step gives nothing, and
        // rExtrai's answer is not compared.
        const bool terminou = percurso.Fim;
        const std::string esperado = porItem.rExtrai(nivel, inicio, fim, n);
        const std::string obtido = porPercurso.rExtraiProximo(nivel, inicio, percurso, fim);
        if (terminou) {
            EXPECT_EQ(obtido, "");
            break;
        }
        // ASSERT leaves only this helper, not the calling test, so the remaining texts are still
        // tried after a mismatch.
        ASSERT_EQ(obtido, esperado);
        EXPECT_EQ(porPercurso.Grupo, porItem.Grupo);
        EXPECT_EQ(porPercurso.Nivel(nivel), porItem.Nivel(nivel));
        // The loop has no bound of its own: it stops at the first empty group or once the walk
        // reports its end.
        if (esperado.empty()) break;
    }
}

TEST(TLeitor, PercursoDaOsMesmosGruposQueAContagem) {
    struct Caso {
        const char* nome;
        std::string texto, inicio, fim;
    };
    const Caso casos[] = {
        {"tres grupos", "<r><a>1</a><a n=\"2\">2</a><a:x>3</a></r>", "a", ""},
        {"aninhados de mesmo nome", "<a><a>1</a></a><a>2</a>", "a", ""},
        {"fechamento diferente", "<ini>1</fim><ini>2</fim>", "ini", "fim"},
        {"fechamento com prefixo", "<a>1</a:x><a>2</a>", "a", ""},
        {"so fechamentos com prefixo", "<a>1</a:x><a>2</a:x>", "a", ""},
        {"vazios entre os grupos", "<a n=\"0\"/><a>1</a><a/><a n=\"3\" /><a>4</a>", "a", ""},
        {"com prefixos", "<n:a xmlns:n=\"u\">1</n:a><a>2</a><m:a>3</m:a>", "a", ""},
        {"sem fechamento no fim", "<a>1</a><a>2", "a", ""},
        {"grupo vazio no meio", "<a>1</a></a><a>3</a>", "a", ""},
        {"outro nome entre os grupos", "<a>1</a><ab>x</ab><b/><a>2</a>", "a", ""},
        {"comentarios, instrucoes e CDATA",
         "<a>1<!--</a>--></a><!--<a>x</a>--><?p <a>y</a>?><a><![CDATA[</a>]]>2</a>", "a", ""},
        {"comentario sem fim", "<a>1</a><!--<a>2</a>", "a", ""},
        {"texto multibyte", "<a>\xC3\xA7</a>\xE2\x82\xAC<a>\xF0\x9F\x98\x80</a>", "a", ""},
        {"nenhum", "<r>texto</r>", "a", ""},
        {"vazio", "", "a", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ConferirPercurso(c.texto, c.inicio, c.fim);
        // The same text again inside an r element, so that the walk is also tried over a level
        // that was extracted and not only over Arquivo.
        ConferirPercurso("<r>" + c.texto + "</r>", c.inicio, c.fim, 2);
    }

    // Random markup, as the hostile-input test makes it.
    std::mt19937 rng(2024);
    // The characters are those that build elements named a, prefixes, comments, instructions and
    // CDATA marks, so short random strings often hit cut or overlapping markup. The generator's
    // fixed seed gives the same strings in every run, and the trace prints the one that fails.
    const std::string alfabeto = "<>/!-?[]CDATa a:x\"0123";
    for (int i = 0; i < 400; ++i) {
        std::string s;
        const int tam = static_cast<int>(rng() % 120);
        for (int k = 0; k < tam; ++k) s += alfabeto[rng() % alfabeto.size()];
        SCOPED_TRACE(s);
        ConferirPercurso(s, "a", "");
    }
}

TEST(TLeitor, PercursoNaoSeAbalaComNiveisMaisFundos) {
    TLeitor l;
    // The second g has no t on purpose: the expected 1x23y is 1 and x, then 2 alone, then 3 and y,
    // which also shows that nothing of the first group's t is read again.
    l.Arquivo = "<r><g><s>1</s><t>x</t></g><g><s>2</s></g><g><s>3</s><t>y</t></g></r>";
    l.rExtrai(1, "r");
    std::string lidos;
    TLeitor::TPercurso percurso;
    while (!l.rExtraiProximo(2, "g", percurso).empty()) {
        // The field s has to be read before t is extracted, because that extraction moves Grupo to
        // the t element or, when there is none, empties it.
        lidos += l.rCampo(T::tcStr, "s").AsString();
        // Deeper levels and Grupo change inside the walk.
        if (!l.rExtrai(3, "t").empty()) lidos += l.rCampo(T::tcStr, "t").AsString();
        // Overwriting Grupo must not disturb the walk: the next step continues from the text of
        // level 1 and the place kept in percurso.
        l.Grupo = "<s>lixo</s>";
    }
    EXPECT_EQ(lidos, "1x23y");
    EXPECT_TRUE(percurso.Fim);
    // An ended walk stays ended; a fresh one starts again.
    EXPECT_EQ(l.rExtraiProximo(2, "g", percurso), "");
    TLeitor::TPercurso outro;
    EXPECT_EQ(l.rExtraiProximo(2, "g", outro), "<g><s>1</s><t>x</t></g>");
    // Extraction accepts levels 1 to 9. Level 0 is Arquivo itself and cannot be a target, and 10
    // is past the last one; both throw instead of returning an empty group.
    EXPECT_THROW(l.rExtraiProximo(0, "g", outro), core::EListError);
    EXPECT_THROW(l.rExtraiProximo(10, "g", outro), core::EListError);
}

// Shows how long each level's text lives, which a caller relies on when it goes back to a higher
// level after reading a deeper one.
TEST(TLeitor, NiveisGuardamOsGrupos) {
    TLeitor l;
    l.Arquivo = "<r><g><s>1</s></g><h><s>2</s></h></r>";
    EXPECT_EQ(l.rExtrai(1, "g"), "<g><s>1</s></g>");
    EXPECT_EQ(l.rExtrai(2, "s"), "<s>1</s>");
    // A failed extraction keeps the level's older text and empties Grupo.
    EXPECT_EQ(l.rExtrai(1, "x"), "");
    EXPECT_EQ(l.Grupo, "");
    EXPECT_EQ(l.Nivel(1), "<g><s>1</s></g>");
    EXPECT_EQ(l.Nivel(0), l.Arquivo);
    // Filling level 1 again changes what level 2 is searched in, so s now gives 2. Going down once
    // more is needed to see the new group's content.
    EXPECT_EQ(l.rExtrai(1, "h"), "<h><s>2</s></h>");
    EXPECT_EQ(l.rExtrai(2, "s"), "<s>2</s>");
    // Level 0 follows Arquivo.
    l.Arquivo = "<g><s>3</s></g>";
    EXPECT_EQ(l.rExtrai(1, "g"), "<g><s>3</s></g>");
    EXPECT_THROW(l.rExtrai(0, "g"), core::EListError);
    EXPECT_THROW(l.rExtrai(10, "g"), core::EListError);
}

// Reads one field from a group assigned directly, with no extraction before it. Empty and absent
// fields give the zero of the type asked for: empty text, 0, or a default TDateTime.
TEST(TLeitor, CasosDeCampo) {
    struct Caso {
        const char* nome;
        std::string grupo;
        T tipo;
        // parada names an element at which the search stops: an a standing after b is not found,
        // one before it is, and a parada that never occurs changes nothing.
        std::string tag, parada;
        TValorCampo esperado;
    };
    // Comments and instructions inside a value are cut out and the rest joined, so 2, a comment
    // and 1.00 read as 21.00. CDATA is taken literally while the text around it is decoded, and
    // decoding happens once: an escaped ampersand followed by lt; stays an entity as text.
    // Integers use the leading digits, so 0012a gives 12, but a number too large for the type
    // gives 0. A field whose start tag has attributes reads empty.
    const Caso casos[] = {
        {"qualquer caixa", "<x>a</x>", T::tcStr, "X", "", "a"},
        {"campo com atributo fica vazio", "<x n=1>a</x>", T::tcStr, "x", "", ""},
        {"auto fechado", "<x/>", T::tcStr, "x", "", ""},
        {"aberto e fechado", "<x></x>", T::tcStr, "x", "", ""},
        {"auto fechado inteiro", "<x/>", T::tcInt, "x", "", int64_t{0}},
        {"aberto e fechado inteiro", "<x></x>", T::tcInt, "x", "", int64_t{0}},
        {"parada antes", "<b>..</b><a>1</a>", T::tcStr, "a", "b", ""},
        {"parada depois", "<a>1</a><b>..</b>", T::tcStr, "a", "b", "1"},
        {"parada ausente", "<a>1</a>", T::tcStr, "a", "z", "1"},
        {"fechamento antes da abertura", "</a>x<a>1</a>", T::tcStr, "a", "", ""},
        {"sem fechamento", "<a>123", T::tcStr, "a", "", ""},
        {"brancos e quebras", "<a>\r\n  texto  \r\n</a>", T::tcStr, "a", "", "texto"},
        {"entidade decodificada uma vez", "<a>&amp;lt;</a>", T::tcStr, "a", "", "&lt;"},
        {"caractere antes do campo", "<n>Conceição ção</n><a>7</a>", T::tcStr, "a", "", "7"},
        {"inteiro com lixo", "<a> 0012a </a>", T::tcInt, "a", "", int64_t{12}},
        {"inteiro negativo", "<a>-5</a>", T::tcInt, "a", "", int64_t{-5}},
        {"inteiro enorme", "<a>99999999999999999999999</a>", T::tcInt, "a", "", int64_t{0}},
        {"decimal com virgula", "<a>1,50</a>", T::tcDe2, "a", "", 1.5},
        {"decimal com ponto", "<a>1.50</a>", T::tcDe3, "a", "", 1.5},
        {"decimal com milhar", "<a>1.000,50</a>", T::tcDe4, "a", "", 0.0},
        {"decimal vazio", "<a></a>", T::tcDe10, "a", "", 0.0},
        {"data", "<a>2017-11-19</a>", T::tcDat, "a", "", EncodeDate(2017, 11, 19)},
        {"data e hora com fuso", "<a>2017-11-19T10:20:30-02:00</a>", T::tcDatHor, "a", "",
         EncodeDateTime(2017, 11, 19, 10, 20, 30)},
        {"hora", "<a>10:20:30</a>", T::tcHor, "a", "", EncodeTime(10, 20, 30)},
        {"data CFe", "<a>20171119</a>", T::tcDatCFe, "a", "", EncodeDate(2017, 11, 19)},
        {"hora CFe", "<a>102030</a>", T::tcHorCFe, "a", "", EncodeTime(10, 20, 30)},
        {"vencimento", "<a>19/11/2017</a>", T::tcDatVcto, "a", "", EncodeDate(2017, 11, 19)},
        {"data e hora CFe", "<a>20171119102030</a>", T::tcDatHorCFe, "a", "",
         EncodeDateTime(2017, 11, 19, 10, 20, 30)},
        {"data vazia", "<a> </a>", T::tcDat, "a", "", core::TDateTime()},
        {"data ausente", "<b>1</b>", T::tcDatHor, "a", "", core::TDateTime()},
        {"campo em comentario", "<!--<a>0.01</a>--><a>21.00</a>", T::tcDe2, "a", "", 21.0},
        {"campo em instrucao", "<?x <a>9</a>?><a>1</a>", T::tcStr, "a", "", "1"},
        {"campo em CDATA de outro", "<b><![CDATA[<a>9</a>]]></b><a>1</a>", T::tcStr, "a", "", "1"},
        {"comentario dentro do campo", "<a>2<!-- x -->1.00</a>", T::tcDe2, "a", "", 21.0},
        {"instrucao dentro do campo", "<a>A<?x y?>B</a>", T::tcStr, "a", "", "AB"},
        {"CDATA e texto", "<a>x &amp; <![CDATA[<b>&amp;</b>]]></a>", T::tcStr, "a", "", "x & <b>&amp;</b>"},
        {"CDATA como escrito em tcEsp", "<a><![CDATA[1]]></a>", T::tcEsp, "a", "", "<![CDATA[1]]>"},
        {"comentario dentro de CDATA e texto", "<a><![CDATA[<!--x-->]]></a>", T::tcStr, "a", "", "<!--x-->"},
        {"fechamento em comentario", "<a>1<!--</a>-->2</a>", T::tcStr, "a", "", "12"},
        {"parada em comentario", "<!--<b>--><a>1</a>", T::tcStr, "a", "b", "1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TLeitor l;
        // Setting Grupo is enough here: rCampo consults neither Arquivo nor the levels.
        l.Grupo = c.grupo;
        EXPECT_EQ(l.rCampo(c.tipo, c.tag, c.parada), c.esperado);
    }
}

// Procurar finds a mark while stepping over comments, instructions and CDATA sections. One that is
// never closed hides everything after it, so the search then gives npos.
TEST(TLeitor, ProcurarPulaComentariosInstrucoesECDATA) {
    const struct {
        const char* nome;
        std::string texto, marca;
        // Offsets count from 0 and are positions in the whole text, not distances from de:
        // starting at 1 in two adjacent b tags gives 3. In the case with several sections the mark
        // is at 8 + 5 + 13 + 10 = 36, the lengths of the four parts skipped.
        size_t de, esperado;
    } casos[] = {
        {"simples", "<a><b>", "<b>", 0, 3},
        {"em comentario", "<!--<b>--><b>", "<b>", 0, 10},
        {"em instrucao", "<?x <b>?><b>", "<b>", 0, 9},
        {"em CDATA", "<![CDATA[<b>]]><b>", "<b>", 0, 15},
        {"varios antes", "<!--1--><?2?><![CDATA[3]]><!--<b>--><b>", "<b>", 0, 36},
        {"comentario nao fechado", "<!--<b>", "<b>", 0, std::string::npos},
        {"CDATA nao fechado", "<![CDATA[<b>", "<b>", 0, std::string::npos},
        {"a partir de", "<b><b>", "<b>", 1, 3},
        {"o menor de um comentario nao conta", "<!--x--><b>", "<", 0, 8},
        {"ausente", "<a>", "<b>", 0, std::string::npos},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(TLeitor::Procurar(c.texto, c.marca, c.de), c.esperado);
    }
}

// Only white space inside tags is changed: it is removed around the equals sign and before the
// closing bracket, and a run between attributes becomes one space. Attribute values, the kind of
// quotes, text, comments, instructions and CDATA stay as written, and a lone less-than sign in
// text does not start a tag.
TEST(TLeitor, MarcacaoNormalizadaComoNaFormaCanonica) {
    const struct {
        const char* nome;
        std::string texto, esperado;
    } casos[] = {
        {"brancos antes do fim da marca", "<vNF >1</vNF\n>", "<vNF>1</vNF>"},
        {"brancos entre atributos e no igual", "<det\r\n\tnItem = \"1\"  n='2' >", "<det nItem=\"1\" n='2'>"},
        {"auto fechada", "<a  />", "<a/>"},
        {"valor com brancos e maior", "<a b=\" x  > y \">t  t</a>", "<a b=\" x  > y \">t  t</a>"},
        {"comentario, instrucao e CDATA intactos", "<!-- <a  > --><?x  a ?><![CDATA[<b  >]]>",
         "<!-- <a  > --><?x  a ?><![CDATA[<b  >]]>"},
        {"declaracao intacta", "<?xml version=\"1.0\"?>\n<a\n>", "<?xml version=\"1.0\"?>\n<a>"},
        {"marca sem fim", "<a  b", "<a b"},
        {"texto com menor solto", "a < b", "a < b"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(TLeitor::NormalizarMarcacao(c.texto), c.esperado);
    }
}

// Content that is present but cannot be converted must throw, unlike a missing or blank field. The
// three dates fail in different ways: a day that does not exist, a letter in the month, and a
// missing time part.
TEST(TLeitor, ConteudoInvalidoFalhaComExcecao) {
    TLeitor l;
    l.Grupo = "<a>2017-02-30</a><b>2017-1x-19T10:20:30</b><c>true</c><d>2017-11-19</d>";
    EXPECT_THROW(l.rCampo(T::tcDat, "a"), core::EConvertError);
    EXPECT_THROW(l.rCampo(T::tcDatHor, "b"), core::EConvertError);
    // A date-time field holding only a date has no time to read.
    EXPECT_THROW(l.rCampo(T::tcDatHor, "d"), core::EConvertError);
    try {
        // The spaces around the name are deliberate: the message shows the tag trimmed and in
        // upper case, followed by the raw content. FAIL covers the case in which nothing is
        // thrown, which would otherwise pass unnoticed.
        l.rCampo(T::tcBoolStr, " c ");
        FAIL() << "tcBoolStr is not read";
    } catch (const core::Exception& e) {
        EXPECT_STREQ(e.what(), "Tag <C> com conteúdo inválido. true");
    }
}

// Attributes are looked up by whole name in real start tags only; text, other attributes' values,
// comments and CDATA that merely look like one are passed over.
TEST(TLeitor, Atributos) {
    struct Caso {
        const char* nome;
        // atributo may be a bare name, a name with its equals sign, or an element and attribute
        // together. ancora is an element name, with or without the less-than sign; left empty, the
        // first match in the group is taken.
        std::string grupo, atributo, ancora, esperado;
    };
    // An anchor limits the search to that element's own start tag: with infNFe as anchor, an Id
    // found only on the det inside it gives empty text. Values lose their outer blanks and have
    // their entities decoded, and a value without both quotes reads empty. Elements of a foreign
    // namespace are skipped, except when the outermost element itself belongs to it.
    const Caso casos[] = {
        {"aspas duplas", "<infNFe Id=\"NFe1\" versao=\"4.00\">", "Id=", "infNFe", "NFe1"},
        {"aspas simples", "<infNFe Id='NFe1' versao='4.00'>", "versao=", "infNFe", "4.00"},
        {"valor vazio", "<infNFe Id=\"\">", "Id=", "infNFe", ""},
        {"ancora pula o anterior", "<nfeProc versao=\"9.99\"><infNFe versao=\"4.00\">", "versao=", "infNFe", "4.00"},
        {"sem ancora pega o primeiro", "<nfeProc versao=\"9.99\"><infNFe versao=\"4.00\">", "versao=", "", "9.99"},
        {"brancos em volta", "<det nItem = \" 3 \">", "nItem", "", "3"},
        {"entidades", "<obsCont xCampo=\"a &amp; b\">", "xCampo", "", "a & b"},
        {"sem aspas", "<x Id=1>", "Id=", "", ""},
        {"sem aspas de fechamento", "<x Id=\"1>", "Id=", "", ""},
        {"ausente", "<x a=\"1\">", "Id=", "", ""},
        {"marca vazia", "<x a=\"1\">", "", "", ""},
        {"ancora em comentario", "<!-- infNFe Id=\"NFe9\" --><infNFe Id=\"NFe1\">", "Id=", "infNFe", "NFe1"},
        {"atributo em CDATA", "<a><![CDATA[ Id=\"NFe9\" ]]></a><b Id=\"NFe1\">", "Id=", "", "NFe1"},
        // Names are compared whole.
        {"xId nao e Id", "<infNFe xId=\"NFe2\" Id=\"NFe1\">", "Id=", "infNFe", "NFe1"},
        {"xId nao e Id sem ancora", "<a xId=\"2\"/><b Id='1'/>", "Id", "", "1"},
        {"Id nao e xId", "<infNFe Id=\"NFe1\" xId=\"NFe2\">", "xId", "", "NFe2"},
        {"texto nao e atributo", "<a>Id=\"9\"</a><b Id=\"1\"/>", "Id", "", "1"},
        {"valor de outro atributo", "<a b=' Id=\"9\"' Id=\"1\">", "Id", "", "1"},
        {"ancora com prefixo", "<n:infNFe xmlns:n='http://www.portalfiscal.inf.br/nfe' Id='NFe1'>", "Id", "infNFe", "NFe1"},
        {"ancora de outro namespace", "<NFe><n:infNFe xmlns:n='urn:x' Id='NFe1'/><infNFe Id='NFe2'/></NFe>", "Id",
         "infNFe", "NFe2"},
        {"extensao sem ancora", "<NFe><n:x xmlns:n='urn:x' Id='NFe1'/><infNFe Id='NFe2'/></NFe>", "Id", "", "NFe2"},
        // A document of another namespace (a request sent as it is given)
        // is read as written.
        {"documento de outro namespace", "<consX xmlns='urn:x' versao='4.00'><a/></consX>", "versao=", "", "4.00"},
        {"ancora sem o atributo", "<infNFe versao=\"4.00\"><det Id=\"9\">", "Id", "infNFe", ""},
        {"ancora com menor que", "<procEventoNFe versao=\"1.00\">", "versao=", "<procEventoNFe", "1.00"},
        {"elemento e atributo", "<Signature><Reference URI=\"#NFe1\"/></Signature>", "Reference URI=", "", "#NFe1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TLeitor l;
        l.Grupo = c.grupo;
        EXPECT_EQ(l.rAtributo(c.atributo, c.ancora).AsString(), c.esperado);
    }
}

// The position counts from 1 and in characters, not bytes: the last ç of çaça is character 3
// although it starts at byte 4. Matches may overlap, so ana is last found at 4 in banana, and 0
// stands for both not found and an empty search text.
TEST(TLeitor, PosLast) {
    EXPECT_EQ(TLeitor::PosLast("a", "banana"), 6);
    EXPECT_EQ(TLeitor::PosLast("ana", "banana"), 4);
    EXPECT_EQ(TLeitor::PosLast("ç", "çaça"), 3);
    EXPECT_EQ(TLeitor::PosLast("x", "banana"), 0);
    EXPECT_EQ(TLeitor::PosLast("", "banana"), 0);
}

// Loading from a path converts the file to UTF-8, drops a byte order mark, turns line ends into CR
// LF and ends the last line with one as well.
TEST(TLeitor, CarregarArquivo) {
    TempDir dir;
    struct Caso {
        const char* nome;
        std::string bytes;
        std::string esperado;
    };
    // The UTF-16 case gives its length because the literal holds zero bytes, at which a plain C
    // string would stop: 2 bytes of mark plus 8 characters of 2 bytes make 18.
    const Caso casos[] = {
        {"utf8 com quebras LF", "<a>Ação</a>\n<b>1</b>", "<a>Ação</a>\r\n<b>1</b>\r\n"},
        {"utf8 com BOM", "\xEF\xBB\xBF<a>é</a>\r\n", "<a>é</a>\r\n"},
        {"windows-1252", "<a>A\xE7\xE3o</a>", "<a>Ação</a>\r\n"},
        {"utf16 com BOM", std::string("\xFF\xFE<\0a\0>\0\xE7\0<\0/\0a\0>\0", 18), "<a>ç</a>\r\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string arquivo = dir.path + "/r.xml";
        // Each case writes over the same path, so the reader must take the content afresh and
        // cannot keep anything from the file before.
        core::WriteFileAtomic(arquivo, c.bytes);
        TLeitor l;
        EXPECT_TRUE(l.CarregarArquivo(arquivo));
        EXPECT_EQ(l.Arquivo, c.esperado);
    }
    TLeitor l;
    // A file that does not exist is reported by an exception, not by a false return.
    EXPECT_THROW(l.CarregarArquivo(dir.path + "/nao-existe.xml"), core::EFileError);

    std::istringstream fluxo("<a>1</a>\n");
    EXPECT_TRUE(l.CarregarArquivo(fluxo));
    // Loading from a stream leaves the line ends alone: the single LF stays, where the overload
    // taking a path would have made it CR LF.
    EXPECT_EQ(l.Arquivo, "<a>1</a>\n");

    // A reply saved to disk reads the same way.
    l.CarregarArquivo(std::string(PDV_TEST_DATA_DIR) + "/retConsReciNFe_dois_protocolos.xml");
    ASSERT_FALSE(l.rExtrai(1, "retConsReciNFe").empty());
    EXPECT_EQ(l.rCampo(T::tcInt, "cStat").AsInteger(), 104);
    ASSERT_FALSE(l.rExtrai(2, "protNFe", "", 2).empty());
    EXPECT_EQ(l.rCampo(T::tcStr, "nProt").AsString(), "135190000000102");
}

// Malformed and hostile input: every operation gives an empty value or a
// failed read (a conversion error for an impossible date), never a crash.
TEST(TLeitor, EntradaMalFormadaOuHostil) {
    // Calls the reader's operations in many combinations and ignores their values. Conversion
    // errors are expected and swallowed; any other exception leaves the lambda and fails the test.
    auto exercitar = [](TLeitor& l) {
        for (const char* tag : {"retConsReciNFe", "protNFe", "infProt", "a", "det", "env:Body"}) {
            // nivel is also passed as the occurrence wanted, so second and third items are tried
            // as well as deeper levels.
            for (int nivel = 1; nivel <= 3; ++nivel) l.rExtrai(nivel, tag, "", nivel);
            for (T tipo : {T::tcStr, T::tcEsp, T::tcInt, T::tcDe2, T::tcDat, T::tcDatHor, T::tcHor,
                           T::tcDatCFe, T::tcHorCFe, T::tcDatVcto, T::tcDatHorCFe}) {
                try {
                    l.rCampo(tipo, tag, "cStat");
                    l.rCampo(tipo, "dhRecbto");
                } catch (const core::EConvertError&) {
                }
            }
            l.rAtributo("versao=", tag);
            l.rAtributo("Id=");
            l.rCampoCNPJCPF();
        }
    };

    // Every cut of a real reply (an interrupted transfer).
    const std::string resposta = Dados("retConsReciNFe_dois_protocolos.xml");
    // Cuts fall 7 bytes apart, starting with the empty text, so they land inside tags, names,
    // attribute values and text alike.
    for (size_t n = 0; n <= resposta.size(); n += 7) {
        TLeitor l;
        l.Arquivo = resposta.substr(0, n);
        exercitar(l);
    }

    // Random bytes made of markup characters.
    std::mt19937 rng(12345);
    // The last two entries are the separate bytes of ç. Drawn one at a time, they produce broken
    // UTF-8 as well as broken markup.
    const std::string alfabeto = "<>/=\"' a:x&;#0123456789-T\xC3\xA7";
    for (int i = 0; i < 300; ++i) {
        std::string s;
        int tam = static_cast<int>(rng() % 200);
        for (int k = 0; k < tam; ++k) s += alfabeto[rng() % alfabeto.size()];
        TLeitor l;
        l.Arquivo = s;
        l.Grupo = s;
        exercitar(l);
    }

    // Unclosed elements are their start tag: their fields read empty.
    TLeitor aberto;
    aberto.Arquivo = "<retConsReciNFe versao=\"4.00\"><cStat>104</cStat><protNFe><infProt><nProt>1";
    aberto.rExtrai(1, "retConsReciNFe");
    // The cStat element is complete in Arquivo, but the unclosed parent yields only its start tag
    // as the group, so the field is not in Grupo and reads 0, not 104.
    EXPECT_EQ(aberto.rCampo(T::tcInt, "cStat").AsInteger(), 0);
    // Taken at level 1 again, because level 2 would search the lone start tag of the parent and
    // find nothing.
    EXPECT_EQ(aberto.rExtrai(1, "protNFe"), "<protNFe>");
    EXPECT_EQ(aberto.rCampo(T::tcStr, "nProt").AsString(), "");

    // A huge text field.
    TLeitor grande;
    grande.Arquivo = "<r><xMotivo>" + std::string(8 * 1024 * 1024, 'x') + "</xMotivo><cStat>100</cStat></r>";
    ASSERT_FALSE(grande.rExtrai(1, "r").empty());
    // The whole 8 MiB has to come back: the reader sets no length limit on a field, and the field
    // after it must still be found.
    EXPECT_EQ(grande.rCampo(T::tcStr, "xMotivo").AsString().size(), 8u * 1024 * 1024);
    EXPECT_EQ(grande.rCampo(T::tcInt, "cStat").AsInteger(), 100);

    // Deep nesting.
    TLeitor fundo;
    std::string aninhado;
    for (int i = 0; i < 100000; ++i) aninhado += "<a>";
    aninhado += "<cStat>1</cStat>";
    for (int i = 0; i < 100000; ++i) aninhado += "</a>";
    fundo.Arquivo = aninhado;
    // Goes down through all nine levels. The first end tag closes the group and comes after cStat,
    // so the field is still inside the text of the last level.
    for (int nivel = 1; nivel <= 9; ++nivel) EXPECT_FALSE(fundo.rExtrai(nivel, "a").empty());
    EXPECT_EQ(fundo.rCampo(T::tcInt, "cStat").AsInteger(), 1);

    // Missing groups: descending after a failed extraction searches the
    // older level text, so callers only descend after a found group.
    TLeitor faltando;
    faltando.Arquivo = "<r><cStat>1</cStat></r>";
    EXPECT_EQ(faltando.rExtrai(1, "protNFe"), "");
    // The level above was never filled in this reader, so there is no older text to find anything
    // in.
    EXPECT_EQ(faltando.rExtrai(2, "infProt"), "");
    EXPECT_EQ(faltando.rCampo(T::tcStr, "nProt").AsString(), "");
}

// Well-formed XML, and where a text fails to be: line and column (in
// characters) of the fault.
TEST(TLeitor, FalhaDeFormacao) {
    struct TCaso {
        const char* nome;
        std::string texto;
        std::string falha;  // empty: well-formed
    };
    // A fault is placed where the offending mark begins. In the second case the line has 2 blanks
    // and the 8 characters of the infNFe tag, so the wrong end tag is at column 11. For accented
    // text characters count, giving column 7 and not 9. Something left open is reported at its own
    // start. Several documents in a row are accepted, but between them only white space may stand,
    // not text or CDATA.
    const std::vector<TCaso> casos = {
        {"documento", "<?xml version=\"1.0\"?>\n<a x=\"1>\"><b/><!-- </a> --><![CDATA[</a>]]></a>\n", ""},
        {"marca de ordem de bytes e dois documentos", "\xEF\xBB\xBF<a/> <?xml version=\"1.0\"?><b><c></c></b>", ""},
        {"prefixos", "<n:a xmlns:n=\"u\"><n:b/></n:a>", ""},
        {"fechamento estranho", "<NFe>\n  <infNFe></zzz>", "linha 2, coluna 11: </zzz> onde se esperava </infNFe>"},
        {"coluna em caracteres", "<a>ção</b>", "linha 1, coluna 7: </b> onde se esperava </a>"},
        {"fechamento sem abertura", "<a/></a>", "linha 1, coluna 5: </a> sem a abertura <a>"},
        {"elemento que não fecha", "<a><b></b>", "linha 1, coluna 1: <a> sem o fechamento </a>"},
        {"texto fora do documento", "<a/>\nx", "linha 2, coluna 1: texto fora de um elemento"},
        {"comentário sem fim", "<a><!-- x", "linha 1, coluna 4: comentário sem fim"},
        {"marca sem fim", "<a><b x=\"1\"", "linha 1, coluna 4: marca <b sem fim"},
        {"< sem nome", "<a>< b</a>", "linha 1, coluna 4: \"<\" sem o nome de um elemento"},
        {"fechamento com atributo", "<a></a x=\"1\">", "linha 1, coluna 4: marca de fechamento inválida"},
        {"CDATA fora do documento", "<a/><![CDATA[x]]>", "linha 1, coluna 5: seção CDATA fora de um elemento"},
    };
    for (const TCaso& c : casos) EXPECT_EQ(TLeitor::FalhaDeFormacao(c.texto), c.falha) << c.nome;

    // One element of a larger text, lines counted in the whole text: what
    // follows it does not count.
    const std::string texto = "<lote>\n<NFe><x></y></NFe>\n<NFe/></zzz>";
    EXPECT_EQ(TLeitor::FalhaDeFormacaoDoElemento(texto, texto.find("<NFe>")),
              "linha 2, coluna 9: </y> onde se esperava </x>");
    // This element is complete in itself; the stray end tag right after it lies outside what is
    // checked.
    EXPECT_EQ(TLeitor::FalhaDeFormacaoDoElemento(texto, texto.find("<NFe/>")), "");

    // Linear: a million open elements are walked once.
    std::string fundo;
    for (int i = 0; i < 1000000; ++i) fundo += "<a>";
    // The innermost open element is the one reported. Each tag takes 3 characters, so the
    // millionth starts at 999999 * 3 + 1 = 2999998.
    EXPECT_EQ(TLeitor::FalhaDeFormacao(fundo), "linha 1, coluna 2999998: <a> sem o fechamento </a>");
}
