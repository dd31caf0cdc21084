/*
 * Checks the XML, entity, text, code page, byte, gzip and file helpers through their public
 * functions. Many tests run a table of small cases in a loop and stream the case's name or input
 * into the assertion, so a failing row is identified and the rest still run. The gzip tests use
 * two sources of data: a fixed stream with its known text, and zeros deflated on the spot to reach
 * sizes near or far above a limit. Tests that write files work inside a temporary folder of their
 * own, which also lets them count what a write leaves behind.
 */
#include "nfe/document/FscFuncoesGeraisXml.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "core/Exceptions.h"
#include "core/Files.h"
#include "nfe/document/FscDFeException.h"
#include "tests/common/TempDir.h"

using namespace nfe;
namespace fs = std::filesystem;

namespace {

const char* const kRetorno =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
    "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>100</cStat>"
    "<xMotivo>Autorizado o uso da NF-e</xMotivo><cUF>35</cUF>"
    "<protNFe versao=\"4.00\"><infProt Id=\"ID135170000000001\"><nProt>135170000000001</nProt>"
    "<cStat>100</cStat></infProt></protNFe></retConsSitNFe>";

// Deflates `tamanho` zero bytes into a gzip stream without holding them all.
std::string GzipDeZeros(size_t tamanho) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // wrapper. With plain MAX_WBITS the result would be a zlib stream, which has no gzip
    // signature.
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string zeros(64 * 1024, '\0');
    std::string out;
    char buf[16 * 1024];
    size_t restante = tamanho;
    int flush = Z_NO_FLUSH;
    // The body runs once even for a size of 0, because the stream still has to be finished with
    // Z_FINISH to get its end mark and trailer.
    do {
        size_t bloco = std::min(restante, zeros.size());
        restante -= bloco;
        flush = restante == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
        zs.avail_in = static_cast<uInt>(bloco);
        // A full output buffer may mean that deflate has more to give, so it is called again with
        // an empty buffer until some space stays unused. At that point the input block is consumed
        // and the next one may be set.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof buf;
            deflate(&zs, flush);
            out.append(buf, sizeof buf - zs.avail_out);
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
    return out;
}

// Made with "gzip -n -9" from the UTF-8 text kResumo.
const char kResumo[] =
    "<resNFe><chNFe>28140300156225000131650110000151341562040824</chNFe>"
    "<xNome>Padaria São João &amp; Filhos</xNome></resNFe>";
// The length is passed because the stream holds zero bytes: built from the pointer alone, the
// string would end at the first of them, after three bytes. A change to the literal needs the 119
// changed too, and kResumo must keep matching it.
const std::string kResumoGz(
    "\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xB3\x29\x4A\x2D\xF6\x73\x4B\xB5\xB3\x49\xCE\x00\x51\x46"
    "\x16\x86\x26\x06\xC6\x06\x06\x86\xA6\x66\x46\x46\xA6\x06\x40\x86\xB1\xA1\x99\xA9\x81\xA1\xA1\x01"
    "\x88\x6D\x6A\x68\x6C\x02\x92\x31\x30\x31\xB0\x30\x32\xB1\xD1\x87\xE8\xB1\xA9\xF0\xCB\xCF\x4D\xB5"
    "\x0B\x48\x4C\x49\x2C\xCA\x4C\x54\x08\x3E\xBC\x38\x5F\xC1\x2B\x1F\x44\xAA\x25\xE6\x16\x58\x2B\xB8"
    "\x65\xE6\x64\xE4\x17\xDB\xE8\x43\x94\xD9\xE8\x43\x6D\x04\x00\x0F\xE9\x1E\x91\x7A\x00\x00\x00",
    119);

class PastaTemporaria {
public:
    PastaTemporaria() : pasta_("fscxml"), caminho_(pasta_.path) {}
    std::string operator/(const std::string& nome) const { return (caminho_ / nome).string(); }
    std::string Caminho() const { return caminho_.string() + "/"; }
    size_t Entradas() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(caminho_), fs::directory_iterator()));
    }

private:
    // Must stay above caminho_: members are constructed in the order of declaration, and caminho_
    // is built from pasta_.path.
    pdvtest::TempDir pasta_;
    fs::path caminho_;
};

} // namespace

// ---------------------------------------------------------------------------
// Reading tags

TEST(LerConteudoTag, Tabela) {
    const std::string nfe =
        "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe1\"><ide><nNFIni>7</nNFIni>"
        "<nNF>5</nNF></ide></infNFe></NFe>";
    const std::string ns2 =
        "<S:Envelope><S:Body><ns2:retConsStatServ versao=\"4.00\"><ns2:cStat>107</ns2:cStat>"
        "<ns2:xMotivo>Servico em Operacao</ns2:xMotivo></ns2:retConsStatServ></S:Body></S:Envelope>";
    // completo chooses between the text inside the element (false) and the element with its own
    // tags (true). An absent tag, an unclosed one and an empty one all give an empty content, so a
    // caller cannot tell them apart by the result.
    struct Caso {
        const char* nome;
        std::string xml;
        const char* tag;
        bool completo;
        std::string esperado;
    } casos[] = {
        {"simples", kRetorno, "cStat", false, "100"},
        {"pedida em maiusculas", kRetorno, "CSTAT", false, "100"},
        {"escrita em minusculas", "<retorno><cstat>100</cstat></retorno>", "CStat", false, "100"},
        {"elemento completo", kRetorno, "infProt", true,
         "<infProt Id=\"ID135170000000001\"><nProt>135170000000001</nProt><cStat>100</cStat></infProt>"},
        {"conteudo com grupos", kRetorno, "protNFe", false,
         "<infProt Id=\"ID135170000000001\"><nProt>135170000000001</nProt><cStat>100</cStat></infProt>"},
        // The namespace URI ends in "/nfe": it is no closing tag.
        {"namespace com /nfe", nfe, "NFe", false,
         "<infNFe versao=\"4.00\" Id=\"NFe1\"><ide><nNFIni>7</nNFIni><nNF>5</nNF></ide></infNFe>"},
        {"nome exato antes do prefixo", nfe, "nNF", false, "5"},
        {"prefixo quando nao ha nome exato", "<ide><nNFIni>7</nNFIni></ide>", "nNF", false, "7"},
        {"com ns2", ns2, "cStat", false, "107"},
        {"com ns2 completo", ns2, "cStat", true, "<ns2:cStat>107</ns2:cStat>"},
        {"ausente", kRetorno, "chNFe", false, ""},
        {"sem fechamento", "<a><cStat>100", "cStat", false, ""},
        {"vazio auto-fechado", "<a><cStat/></a>", "cStat", false, ""},
        {"auto-fechado completo", "<a><cStat /></a>", "cStat", true, "<cStat />"},
        {"acentos preservados", "<xMotivo>Rejeição: Duplicidade</xMotivo>", "xMotivo", false, "Rejeição: Duplicidade"},
        {"texto vazio", "", "cStat", false, ""},
        {"tag vazia", kRetorno, "", false, ""},
    };
    for (const auto& c : casos) EXPECT_EQ(LerConteudoTag(c.xml, c.tag, c.completo), c.esperado) << c.nome;
}

TEST(LerConteudoTag, PrimeiraTagNaoVazia) {
    const std::string xml = "<r><a>  </a><b> dois </b><c>tres</c></r>";
    // x is absent and a holds blanks alone, so both are passed over; b wins and its blanks are
    // trimmed off. c also has text, but comes later in the list and loses.
    EXPECT_EQ(LerConteudoPrimeiraTag({"x", "a", "b", "c"}, xml), "dois");
    EXPECT_EQ(LerConteudoPrimeiraTag({"x", "y"}, xml), "");
    EXPECT_EQ(LerConteudoPrimeiraTag({}, xml), "");
}

// The simple reader matches the bare opening tag literally, so one with attributes is not found.
// Unlike LerConteudoTag it respects letter case unless told otherwise, and without a closing tag
// it gives the rest of the text instead of an empty string.
TEST(LerTagSimples, Tabela) {
    struct Caso {
        const char* nome;
        const char* xml;
        const char* tag;
        bool ignorar;
        const char* esperado;
    } casos[] = {
        {"simples", "<a><b>x</b></a>", "b", false, "x"},
        {"sem fechamento: o resto", "<a><b>xyz", "b", false, "xyz"},
        {"sem abertura", "<a>x</a>", "b", false, ""},
        {"com atributos nao conta", "<b id=\"1\">x</b>", "b", false, ""},
        {"caixa diferente", "<A><B>Xy</B></A>", "b", false, ""},
        {"ignorando a caixa mantem o texto", "<A><B>Xy</B></A>", "b", true, "Xy"},
    };
    for (const auto& c : casos) EXPECT_EQ(LerTagSimples(c.xml, c.tag, c.ignorar), c.esperado) << c.nome;
}

// ---------------------------------------------------------------------------
// Entities

TEST(ConverterEntidadesXML, DecodificaEmUmaPassada) {
    struct Caso {
        const char* entrada;
        const char* esperado;
    } casos[] = {
        {"a &amp; b", "a & b"},
        {"&lt;b&gt;", "<b>"},
        {"&quot;x&quot; &apos;y&#39;", "\"x\" 'y'"},
        // Text that was escaped once keeps its escaping after one decoding.
        {"&amp;lt;", "&lt;"},
        {"&amp;quot;", "&quot;"},
        {"&amp;amp;", "&amp;"},
        // Numeric references of any length.
        {"&#231;", "ç"},
        {"&#xE7;", "ç"},
        {"&#xe7;", "ç"},
        {"d&#x2019;agua", "d’agua"},
        {"&#x2C6;", "ˆ"},
        {"&#8364;", "€"},
        {"&#x1F600;", "😀"},
        {"&#x00000041;", "A"},
        // Accented names.
        {"a&ccedil;&atilde;o &Aacute;GUA &uuml;", "ação ÁGUA ü"},
        // Bad references stay as written.
        {"&#xZZ;", "&#xZZ;"},
        {"&#x;", "&#x;"},
        {"&#;", "&#;"},
        {"&#0;", "&#0;"},
        {"&#x110000;", "&#x110000;"},
        {"&#xD800;", "&#xD800;"},
        {"&nbsp;", "&nbsp;"},
        {"&amp", "&amp"},
        {"P & B", "P & B"},
        {"&&amp;", "&&"},
        {"&AMP;", "&AMP;"},
        {"", ""},
    };
    // The first flag asks for decoding and the second says that the bytes are UTF-8. Unknown
    // names, a missing ";", the value 0, surrogates such as D800 and numbers past 10FFFF leave the
    // input as it was, so no text is dropped.
    for (const auto& c : casos) EXPECT_EQ(ConverterEntidadesXML(c.entrada, true, true), c.esperado) << c.entrada;
}

// Long and hostile runs: every ampersand that starts no reference stays, a
// reference of any length decodes, and nothing is lost or repeated. (Each
// ampersand looks ahead only over its own run of reference characters, so
// these texts cost one pass.)
TEST(ConverterEntidadesXML, TextosHostisSaoLidosPorInteiro) {
    // At two MiB, a scan that looks from each ampersand to the end of the text becomes noticeable:
    // it would cost in the order of n squared steps.
    const size_t n = 2u * 1024u * 1024u;
    const std::string soE(n, '&');
    EXPECT_EQ(ConverterEntidadesXML(soE, true, true), soE);

    std::string cerquilhas;
    for (size_t i = 0; i < n / 2; ++i) cerquilhas += "&#";
    EXPECT_EQ(ConverterEntidadesXML(cerquilhas, true, true), cerquilhas);

    // A run of "&" ended by one ";" far away: only the last one could start
    // a reference, and "&;" is none.
    EXPECT_EQ(ConverterEntidadesXML(soE + ";", true, true), soE + ";");
    // The last ampersand of the run opens the only real reference.
    EXPECT_EQ(ConverterEntidadesXML(soE + "amp;", true, true), soE);

    // Leading zeros of any length.
    const std::string zeros(n, '0');
    EXPECT_EQ(ConverterEntidadesXML("&#" + zeros + "65;", true, true), "A");
    EXPECT_EQ(ConverterEntidadesXML("&#x" + zeros + "e7;x", true, true), "çx");
    // A digit run that never ends in ";" stays as written.
    EXPECT_EQ(ConverterEntidadesXML("&#" + zeros, true, true), "&#" + zeros);
    // Too large a number stays as written however many digits follow.
    const std::string noves = "&#" + std::string(n, '9') + ";";
    // A value kept in a 64-bit integer would wrap round after some twenty digits and could land on
    // a valid character, so the reader has to stop growing it once it passes the Unicode range.
    EXPECT_EQ(ConverterEntidadesXML(noves, true, true), noves);
}

TEST(ConverterEntidadesXML, CodificaOsCincoCaracteres) {
    EXPECT_EQ(ConverterEntidadesXML("a<b>&\"c\"'d'", false, true), "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;");
    EXPECT_EQ(ConverterEntidadesXML("O'Brien", false, true), "O&#39;Brien");
    EXPECT_EQ(ConverterEntidadesXML("ação", false, true), "ação");
    EXPECT_EQ(ConverterEntidadesXML("&amp;", false, true), "&amp;amp;");
    // Encoding and decoding restore any text.
    for (const char* t : {"&lt;x&gt; & <y> \"z\" 'w' ç €", "&amp;amp;", "&#39;"})
        EXPECT_EQ(ConverterEntidadesXML(ConverterEntidadesXML(t, false, true), true, true), t);
}

TEST(ConverterEntidadesXML, BytesAnsi) {
    // Windows-1252 bytes: with the UTF-8 flag off, or when they are not UTF-8.
    EXPECT_EQ(ConverterEntidadesXML("a\xE7\xE3o &amp;", true, false), "ação &");
    // E7 opens a three-byte UTF-8 sequence, but E3 is no continuation byte, so the text cannot be
    // UTF-8 and is read as Windows-1252 in spite of the flag.
    EXPECT_EQ(ConverterEntidadesXML("a\xE7\xE3o &amp;", true, true), "ação &");
    EXPECT_EQ(ConverterEntidadesXML("\x80 <", false, false), "€ &lt;");
}

TEST(ConverterEntidadesXML, CodificarSoEscapaOsCincoCaracteres) {
    // Text already in hand: the bytes are not decoded again.
    EXPECT_EQ(CodificarEntidadesXML("a&b<c>d\"e'f ção"), "a&amp;b&lt;c&gt;d&quot;e&#39;f ção");
    EXPECT_EQ(CodificarEntidadesXML("\xE7&"), "\xE7&amp;");
    EXPECT_EQ(CodificarEntidadesXML(""), "");
}

TEST(FscXmlTexto, SubstituirRemoverContar) {
    EXPECT_EQ(SubstituirSeContem("a-b-c", "-", "+"), "a+b+c");
    EXPECT_EQ(SubstituirSeContem("abc", "x", "+"), "abc");
    EXPECT_EQ(SubstituirSeContem("abc", "", "+"), "abc");
    EXPECT_EQ(SubstituirSeContem("aAa", "a", "b"), "bAb");
    // The text to remove is the first argument and the text to search the second, the reverse of
    // SubstituirSeContem.
    EXPECT_EQ(RemoverTexto("\r\n", "a\r\nb\r\n"), "ab");
    EXPECT_EQ(RemoverTexto("", "ab"), "ab");

    // Matches may overlap: in "aaa" the pair "aa" is found at the first and at the second
    // character, which makes 2. A search that jumps past each match would count 1.
    struct Caso {
        const char* texto;
        const char* busca;
        int n;
    } casos[] = {{"aaa", "aa", 2}, {"aaa", "a", 3}, {"abc", "", 0}, {"", "a", 0}, {"ééé", "éé", 2}, {"a|b|c", "|", 2}};
    for (const auto& c : casos) EXPECT_EQ(ContarOcorrencias(c.texto, c.busca), c.n) << c.texto << "/" << c.busca;

    // Positions start at 1 and 0 stands for not found, so a result cannot be used directly as a
    // C++ index or compared with npos.
    EXPECT_EQ(UltimaPosicao("a", "banana"), 6);
    EXPECT_EQ(UltimaPosicao("an", "banana"), 4);
    EXPECT_EQ(UltimaPosicao("x", "banana"), 0);
    EXPECT_EQ(UltimaPosicao("", "banana"), 0);
}

TEST(FscXmlTexto, AcharSeparadorEDividir) {
    // The semicolon wins although the comma comes first in the text, so the candidates have a
    // rank. With none of them present the answer is a blank.
    EXPECT_EQ(AcharSeparador("a,b;c"), ";");
    EXPECT_EQ(AcharSeparador("a,b|c"), ",");
    EXPECT_EQ(AcharSeparador("abc"), " ");
    EXPECT_EQ(AcharSeparador("a§b", "#§"), "§");

    // The list starts with one entry to show that DividirTexto appends and does not clear; its
    // return value counts just the new entries.
    std::vector<std::string> lista{"antes"};
    EXPECT_EQ(DividirTexto("a;b;;c ", ';', lista), 4);
    EXPECT_EQ(lista, (std::vector<std::string>{"antes", "a", "b", "", "c "}));
    EXPECT_EQ(DividirTexto("", ';', lista), 0);
    EXPECT_EQ(lista.size(), 5u);
    lista.clear();
    EXPECT_EQ(DividirTexto("x;", ';', lista), 2);
    EXPECT_EQ(lista, (std::vector<std::string>{"x", ""}));
}

// ---------------------------------------------------------------------------
// Declaration and UTF-8

TEST(FscXmlDeclaracao, TemDeclaracaoUTF8) {
    struct Caso {
        std::string texto;
        bool tem;
    } casos[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", true},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", true},
        {"<?xml version='1.0' encoding='UTF-8'?><a/>", true},
        {"<?xml version=\"1.0\" encoding = \"UTF-8\"?><a/>", true},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", false},
        {"<a/>", false},
        {std::string(60, ' ') + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false},
    };
    for (const auto& c : casos) EXPECT_EQ(TemDeclaracaoUTF8(c.texto), c.tem) << c.texto;
}

TEST(FscXmlDeclaracao, ConverterParaXMLUTF8NuncaDuplicaADeclaracao) {
    // This is the exact text put in front of a document that has no UTF-8 declaration of its own.
    // An existing UTF-8 one stays byte for byte, quotes and case included, and what follows a
    // replaced one, such as the line break, is kept.
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    struct Caso {
        const char* nome;
        std::string entrada, esperado;
    } casos[] = {
        {"sem declaracao", "<a>ção</a>", decl + "<a>ção</a>"},
        {"ja em UTF-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>"},
        {"aspas simples", "<?xml version='1.0' encoding='UTF-8'?><a/>", "<?xml version='1.0' encoding='UTF-8'?><a/>"},
        {"outra codificacao", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a/>", decl + "\r\n<a/>"},
        {"sem encoding", "<?xml version=\"1.0\"?><a/>", decl + "<a/>"},
        {"com BOM", "\xEF\xBB\xBF<a/>", decl + "<a/>"},
        {"bytes ANSI", "<a>a\xE7\xE3o</a>", decl + "<a>ação</a>"},
    };
    for (const auto& c : casos) EXPECT_EQ(ConverterParaXMLUTF8(c.entrada), c.esperado) << c.nome;
}

TEST(FscXmlDeclaracao, ConverterDeXMLUTF8) {
    EXPECT_EQ(ConverterDeXMLUTF8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>ção</a>"), "<a>ção</a>");
    EXPECT_EQ(ConverterDeXMLUTF8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE7</a>"), "<a>ç</a>");
    EXPECT_EQ(ConverterDeXMLUTF8("<?xml version=\"1.0\"?><a/>"), "<?xml version=\"1.0\"?><a/>");
}

TEST(FscXmlDeclaracao, ObterERemover) {
    EXPECT_EQ(ObterDeclaracaoXML("<?xml version=\"1.0\"?><a/>"), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(ObterDeclaracaoXML("<?xml version=\"1.0\"<a/>"), "");
    EXPECT_EQ(ObterDeclaracaoXML("<a/>"), "");
    EXPECT_EQ(RemoverDeclaracaoXML("<?xml version=\"1.0\"?><a/>"), "<a/>");
    EXPECT_EQ(RemoverDeclaracaoXML("<a/>"), "<a/>");
}

TEST(FscXmlTags, AcharProximaTag) {
    // Positions count characters from 1: in "ção<a>" the "<" is at 4, though its byte offset is
    // larger. The tag comes back in lower case. In "a<b<C>" the first "<" meets another before a
    // ">", so the tag starts at the second one, position 4.
    struct Caso {
        const char* texto;
        int inicio;
        const char* tag;
        int pos;
    } casos[] = {
        {"ab<X a='1'>cd", 1, "<x a='1'>", 3},
        {"a<b<C>", 1, "<c>", 4},
        {"ção<a>x<b>", 1, "<a>", 4},
        {"ção<a>x<b>", 5, "<b>", 8},
        {"sem tags", 1, "", 0},
        {"a < b", 1, "", 0},
        {"", 1, "", 0},
    };
    for (const auto& c : casos) {
        // Both outputs start with values that no case expects, so a call that leaves them
        // untouched fails. Finding nothing must set them to an empty tag and 0.
        std::string tag = "x";
        int pos = -1;
        AcharProximaTag(c.texto, c.inicio, tag, pos);
        EXPECT_EQ(tag, c.tag) << c.texto;
        EXPECT_EQ(pos, c.pos) << c.texto;
    }
}

TEST(FscXmlTags, RemoverTags) {
    EXPECT_EQ(RemoverTags("<p>Olá <b>mundo</b></p>"), "Olá mundo");
    EXPECT_EQ(RemoverTags("a < b"), "a < b");
    EXPECT_EQ(RemoverTags("x<<y>z"), "x<z");
    EXPECT_EQ(RemoverTags(""), "");
}

// ---------------------------------------------------------------------------
// Code pages

TEST(FscPaginasDeCodigo, IdaEVolta) {
    // The return trip works because the listed pages hold these letters; a character that a page
    // lacks would be written as "?" and lost without an error.
    const std::string texto = "ÇÃÕáéíóú çãõ";
    for (int cp : {850, 860, 1252, 0}) {
        std::string bytes = TextoParaPaginaDeCodigo(texto, cp);
        EXPECT_EQ(bytes.size(), 12u) << cp;   // one byte per character
        EXPECT_EQ(PaginaDeCodigoParaTexto(bytes, cp), texto) << cp;
    }
    struct Caso {
        const char* texto;
        int cp;
        std::string bytes;
    } casos[] = {
        {"Ç", 850, "\x80"},
        {"Ç", 1252, "\xC7"},
        {"Ç", 0, "\xC7"},
        {"€", 1252, "\x80"},
        {"€", 437, "?"},
        {"Ã", 437, "?"},
        {"Ł", 852, "\x9D"},
        {"Ł", 1250, "\xA3"},   // a code page converted here, not in core
        {"Ж", 866, "\x86"},
        {"Ж", 1251, "\xC6"},
        {"中", 1252, "?"},
        {"ação", 65001, "ação"},
    };
    for (const auto& c : casos) EXPECT_EQ(TextoParaPaginaDeCodigo(c.texto, c.cp), c.bytes) << c.texto << " " << c.cp;
    EXPECT_EQ(PaginaDeCodigoParaTexto("\xA3", 1250), "Ł");
    EXPECT_EQ(PaginaDeCodigoParaTexto("\x86", 866), "Ж");
    EXPECT_THROW(TextoParaPaginaDeCodigo("á", 12345), core::Exception);
    EXPECT_THROW(PaginaDeCodigoParaTexto("\xE1", 12345), core::Exception);
}

TEST(FscPaginasDeCodigo, ConverterEntrePaginas) {
    // The target page comes before the source page: C7 and E3 are Ç and ã in 1252 and become 80
    // and C6 in 850.
    EXPECT_EQ(ConverterPaginaDeCodigo("\xC7\xE3", 850, 1252), "\x80\xC6");
    EXPECT_EQ(ConverterPaginaDeCodigo("\xC7", 850), "\x80");   // source 0 is ANSI
    EXPECT_EQ(ConverterPaginaDeCodigo("\x80", 65001, 850), "Ç");
}

TEST(FscPaginasDeCodigo, DecodificarUTF8OuAnsi) {
    EXPECT_EQ(DecodificarUTF8OuAnsi("ação"), "ação");
    EXPECT_EQ(DecodificarUTF8OuAnsi("a\xE7\xE3o"), "ação");
    EXPECT_EQ(DecodificarUTF8OuAnsi(""), "");
    EXPECT_EQ(AnsiParaTexto("\x80"), "€");
    EXPECT_EQ(DecodificarTexto("\xC3\xA7", true), "ç");
    EXPECT_EQ(DecodificarTexto("\xC3\xA7", false), "Ã§");
    EXPECT_EQ(TextoParaUTF8("ação"), "ação");
}

// ---------------------------------------------------------------------------
// Bytes

TEST(FscBytes, Conversoes) {
    EXPECT_EQ(CodigoParaCaractere(27), "\x1B");
    EXPECT_EQ(CodigoParaCaractere(0), std::string(1, '\0'));
    EXPECT_EQ(CodigoParaCaractere(255), "\xFF");

    // The value has 64 bits but the test covers bits 0 to 31: -1 has every bit set, yet bit 32
    // gives false, as does a negative bit number.
    struct Bit {
        int64_t valor;
        int bit;
        bool set;
    } bits[] = {{1, 0, true}, {2, 0, false}, {2, 1, true}, {0x80000000LL, 31, true}, {-1, 31, true},
                {-1, 32, false}, {5, -1, false}, {0, 3, false}};
    for (const auto& b : bits) EXPECT_EQ(TestarBit(b.valor, b.bit), b.set) << b.valor << "/" << b.bit;

    // The lowest byte goes first: 258 is 1 x 256 + 2, so 2 is written before 1. A size smaller
    // than the value needs keeps the low bytes, so 1234 hex in one byte gives 34.
    EXPECT_EQ(InteiroParaBytes(258, 2), std::string("\x02\x01", 2));
    EXPECT_EQ(InteiroParaBytes(1, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(InteiroParaBytes(0x1234, 1), "\x34");
    EXPECT_EQ(InteiroParaBytes(5, 0), "");

    EXPECT_EQ(BytesParaHex(std::string("\x00\xFF" "A", 3)), "00FF41");
    EXPECT_EQ(BytesParaHex(""), "");

    // Blanks at the ends are dropped, a last digit without a partner is ignored, and a pair that
    // is not hex becomes a blank: "41G2" gives "A" and a space. None of these inputs is an error.
    struct Hex {
        const char* hex;
        std::string bytes;
    } hexes[] = {{"4142", "AB"}, {"41G2", "A "}, {"414", "A"}, {" 4142 ", "AB"}, {"6a", "j"}, {"", ""},
                 {"00", std::string(1, '\0')}};
    for (const auto& h : hexes) EXPECT_EQ(HexParaBytes(h.hex), h.bytes) << h.hex;
}

TEST(FscBytes, EmbaralharComChave) {
    const std::string chave = "k3y!\x7F";
    std::mt19937 rng(7);
    std::string dados;
    for (int i = 0; i < 300; ++i) dados.push_back(static_cast<char>(1 + rng() % 255));
    std::string embaralhado = EmbaralharComChave(dados, chave);
    EXPECT_NE(embaralhado, dados);
    EXPECT_EQ(embaralhado.find('\0'), std::string::npos);
    EXPECT_EQ(EmbaralharComChave(embaralhado, chave), dados);
    // A byte equal to its key byte is kept (no zero byte).
    EXPECT_EQ(EmbaralharComChave("k", "k"), "k");
    EXPECT_EQ(EmbaralharComChave("", "k"), "");
    EXPECT_THROW(EmbaralharComChave("abc", ""), core::Exception);
}

TEST(FscBytes, TraduzirNaoImprimiveis) {
    EXPECT_EQ(TraduzirNaoImprimiveis("\x1B" "A\x04"), "[ESC]A[4]");
    EXPECT_EQ(TraduzirNaoImprimiveis(std::string("\x00\x0D\x0A\x7F\xC3~ ", 7)), "[NUL][CR][LF][127][195]~ ");
    EXPECT_EQ(TraduzirNaoImprimiveis("\x1D\x1C\x09\x11\x15"), "[GS][FS][TAB][WAK][NAK]");
}

// ---------------------------------------------------------------------------
// gzip

TEST(DescompactarGZip, DocumentoFeitoPeloGzip) { EXPECT_EQ(DescompactarGZip(kResumoGz), kResumo); }

// The gzip format allows several members in a row, and their contents joined are the content of
// the file. A reader that stops at the end of the first would lose the rest silently.
TEST(DescompactarGZip, VariosMembrosSaoJuntados) {
    EXPECT_EQ(DescompactarGZip(kResumoGz + kResumoGz), std::string(kResumo) + kResumo);
}

TEST(DescompactarGZip, DadosDanificadosDaoErroClaro) {
    // The gzip trailer is 8 bytes, 4 of CRC and 4 of length. Cutting 6 leaves the deflate data
    // complete, so the damage shows only if the trailer is read to its end.
    std::string truncado = kResumoGz.substr(0, kResumoGz.size() - 6);
    std::string meio = kResumoGz;
    meio[40] = static_cast<char>(meio[40] ^ 0x55);
    std::string crc = kResumoGz;
    // In the 119 bytes the CRC takes offsets 111 to 114, and this flips one bit at 113. The
    // content still inflates fully; the checksum alone gives the damage away.
    crc[crc.size() - 6] = static_cast<char>(crc[crc.size() - 6] ^ 1);
    std::string cabecalho = kResumoGz;
    cabecalho[0] = 'X';
    struct Caso {
        const char* nome;
        std::string dados;
    } casos[] = {
        {"truncado", truncado},
        {"so o cabecalho", kResumoGz.substr(0, 10)},
        {"byte trocado no meio", meio},
        {"CRC errado", crc},
        {"nao e gzip", cabecalho},
        {"texto", "<resNFe/>"},
        {"vazio", ""},
        {"lixo depois do fim", kResumoGz + "lixo"},
    };
    for (const auto& c : casos) {
        try {
            DescompactarGZip(c.dados);
            ADD_FAILURE() << c.nome << ": nenhum erro";
        } catch (const EFscDFeException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Erro ao descompactar GZip", 0), 0u) << c.nome << ": " << e.what();
        }
    }
}

TEST(DescompactarGZip, ConteudoAcimaDoLimite) {
    std::string gz = GzipDeZeros(100000);
    EXPECT_EQ(DescompactarGZip(gz, 100000), std::string(100000, '\0'));
    // The limit is inclusive: 100000 bytes pass under a limit of 100000 and fail under 99999.
    EXPECT_THROW(DescompactarGZip(gz, 99999), EFscDFeException);
    try {
        DescompactarGZip(gz, 1000);
    } catch (const EFscDFeException& e) {
        EXPECT_NE(std::string(e.what()).find("excede o limite de 1000 bytes"), std::string::npos) << e.what();
    }
}

TEST(DescompactarGZip, UmDescompactadorServeAVariosDocumentos) {
    // One inflater for a row of documents: whatever an earlier one did,
    // broken or over the cap, the next one reads from its own start. The
    // count of bytes inflated goes above the cap only for the cap.
    const std::string zeros = GzipDeZeros(100000);
    // le says whether the document must be read. descompactados is exact for those that are; for a
    // refused one it tells just on which side of the limit the count must end.
    struct Caso {
        const char* nome;
        std::string dados;
        std::size_t limite;
        bool le;
        std::size_t descompactados;
    } casos[] = {
        {"bom", kResumoGz, 1000000, true, std::string(kResumo).size()},
        {"truncado", kResumoGz.substr(0, kResumoGz.size() - 6), 1000000, false, 0},
        {"bom depois do truncado", kResumoGz, 1000000, true, std::string(kResumo).size()},
        {"acima do limite", zeros, 1000, false, 1001},
        {"dois membros depois do limite", kResumoGz + kResumoGz, 1000000, true, 2 * std::string(kResumo).size()},
        {"lixo depois do fim", kResumoGz + "lixo", 1000000, false, 0},
        {"bom no fim", kResumoGz, 1000000, true, std::string(kResumo).size()},
    };
    // Declared outside the loop so that the rows share one object: a row begins with whatever
    // state the previous one left, and the order of the rows is part of the test.
    TDescompactadorGZip d;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::size_t feitos = 0;
        try {
            const std::string r = d.Descompactar(c.dados, c.limite, feitos);
            EXPECT_TRUE(c.le);
            EXPECT_EQ(r, c.dados == zeros ? std::string(100000, '\0') : DescompactarGZip(c.dados));
            EXPECT_EQ(feitos, c.descompactados);
        } catch (const EFscDFeException& e) {
            EXPECT_FALSE(c.le) << e.what();
            if (c.descompactados > c.limite) EXPECT_GT(feitos, c.limite);
            else EXPECT_LE(feitos, c.limite);
        }
    }
}

TEST(DescompactarGZip, BombaDeDescompactacaoParaNoLimitePadrao) {
    // About 100 KB that would inflate to 100 MB.
    std::string bomba = GzipDeZeros(100u * 1024u * 1024u);
    // The input is under 1 MiB while the content is 100 MiB, so the size of the compressed data
    // gives no warning; the count kept while inflating has to stop it.
    ASSERT_LT(bomba.size(), 1024u * 1024u);
    EXPECT_THROW(DescompactarGZip(bomba), EFscDFeException);
}

// ---------------------------------------------------------------------------
// Files

TEST(FscArquivos, GravarEmArquivo) {
    PastaTemporaria pasta;
    const std::string arq = pasta / "nota.xml";
    GravarEmArquivo(arq, "um", false, false);
    EXPECT_EQ(core::ReadFileBytes(arq), "um");
    GravarEmArquivo(arq, "dois", true, true);
    EXPECT_EQ(core::ReadFileBytes(arq), "umdois\r\n");
    // Without the append flag the file is replaced, through a temporary file
    // that does not stay behind.
    GravarEmArquivo(arq, std::string("\x00\xFF", 2), false, false);
    EXPECT_EQ(core::ReadFileBytes(arq), std::string("\x00\xFF", 2));
    EXPECT_EQ(pasta.Entradas(), 1u);
    // The same for a name as long as the file system allows (255 bytes).
    const std::string longo = pasta / (std::string(251, 'n') + ".xml");
    GravarEmArquivo(longo, "a", false, false);
    // The name already takes 255 bytes, so a temporary name made by adding to it would be refused
    // by the file system; the replacement has to use a shorter one.
    GravarEmArquivo(longo, "b", false, false);
    EXPECT_EQ(core::ReadFileBytes(longo), "b");
    EXPECT_EQ(pasta.Entradas(), 2u);
    // Appending to a file that does not exist creates it.
    GravarEmArquivo(pasta / "novo.txt", "x", true, true);
    EXPECT_EQ(core::ReadFileBytes(pasta / "novo.txt"), "x\r\n");
    EXPECT_THROW(GravarEmArquivo(pasta / "nao/existe/a.xml", "x"), core::EFileError);
}

TEST(FscArquivos, GravarLinhaDeLog) {
    PastaTemporaria pasta;
    const std::string log = pasta / "pos.log";
    GravarLinhaDeLog(log, "linha 1");
    GravarLinhaDeLog(log, "\x1B@texto", true);
    EXPECT_EQ(core::ReadFileBytes(log), "linha 1\r\n[ESC]@texto\r\n");
    // Unlike GravarEmArquivo, the log writer swallows a failure, here a missing folder and then an
    // empty name, so logging does not stop the caller.
    EXPECT_NO_THROW(GravarLinhaDeLog(pasta / "nao/existe/pos.log", "x"));
    EXPECT_NO_THROW(GravarLinhaDeLog("", "x"));
}

TEST(FscArquivos, ListarEExistem) {
    PastaTemporaria pasta;
    for (const char* n : {"b.XML", "a.xml", "c.txt", "a.xmlx"}) GravarEmArquivo(pasta / n, "x");
    fs::create_directories(pasta / "d.xml");
    // The old entry must be gone afterwards: ListarArquivos replaces the list, where DividirTexto
    // adds to it.
    std::vector<std::string> lista{"velho"};
    // With false the names come alone, with true they carry the folder. The pattern ignores case
    // and must cover the whole name, so b.XML is in and a.xmlx is out. The folder d.xml is listed
    // too, and the result is sorted, not in order of creation.
    ListarArquivos(pasta / "*.xml", lista, false);
    EXPECT_EQ(lista, (std::vector<std::string>{"a.xml", "b.XML", "d.xml"}));
    ListarArquivos(pasta / "?.txt", lista, true);
    EXPECT_EQ(lista, (std::vector<std::string>{pasta / "c.txt"}));
    ListarArquivos(pasta / "*.pdf", lista);
    EXPECT_TRUE(lista.empty());
    EXPECT_TRUE(ExistemArquivos(pasta / "*.txt"));
    EXPECT_TRUE(ExistemArquivos(pasta / "a.*"));
    EXPECT_FALSE(ExistemArquivos(pasta / "*.pdf"));
    EXPECT_FALSE(ExistemArquivos(pasta / "nao-existe/*.xml"));
}

TEST(FscArquivos, IncluirBarraFinalEPastaDaAplicacao) {
    // The separator is chosen to fit the path: one with backslashes gets a backslash, the others a
    // slash. Blanks at the ends go first, and an empty path stays empty, since a lone slash would
    // name the root.
    struct Caso {
        const char* caminho;
        const char* esperado;
    } casos[] = {{"", ""},           {"/tmp", "/tmp/"},           {"/tmp/", "/tmp/"},
                 {" /a ", "/a/"},     {"C:\\NFe", "C:\\NFe\\"},    {"C:\\NFe\\", "C:\\NFe\\"},
                 {"pasta", "pasta/"}};
    for (const auto& c : casos) EXPECT_EQ(IncluirBarraFinal(c.caminho), c.esperado) << c.caminho;

    std::string app = PastaDaAplicacao();
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(app.back(), '/');
    EXPECT_TRUE(fs::is_directory(app));
}
