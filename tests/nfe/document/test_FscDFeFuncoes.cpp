/*
 * Pins down by example the helpers that prepare text for XML, decode entities, convert
 * hexadecimal, check fiscal codes and build or inspect signatures. Larger groups of cases are
 * tables of a local struct run by one loop, whose failure message names the row or shows its
 * input, so a new case is usually just a new row. The import number checks depend on the current
 * year, so they run in a fixture that replaces the process-wide clock of core and clears it
 * afterwards. The last test ties two helpers together: a text that TextoXMLPronto calls ready must
 * come out of TratarTextoXML unchanged.
 */
#include "nfe/document/FscDFeFuncoes.h"

#include <gtest/gtest.h>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "nfe/document/FscDFeException.h"

using namespace nfe;
using core::EncodeDate;

// ---------------------------------------------------------------------------
// Text preparation

TEST(TratarTextoXML, Tabela) {
    // The flags stand together here, but the call takes the text between espacos and acentos. With
    // espacos and quebras on, "a  b & c\r\nd" becomes "a b &amp; c;d": the two blanks join and CR
    // LF counts as one break. In "  texto \r\n" the final break becomes ";" instead of being
    // trimmed, so the blank before it stays. The control-character literal is split because
    // "\x1Bb" would be read as one longer hexadecimal escape; its last \x01 turns into a blank
    // that is then trimmed.
    struct Caso {
        const char* nome;
        bool espacos, acentos, quebras;
        const char* entrada;
        const char* esperado;
    } casos[] = {
        {"espacos, e comercial e quebra", true, false, true, "a  b & c\r\nd", "a b &amp; c;d"},
        {"sem juntar espacos", false, false, true, "a  b & c\r\nd", "a  b &amp; c;d"},
        {"muitos espacos", true, false, false, "a     b", "a b"},
        {"sem trocar quebras", false, false, false, "a\nb", "a\nb"},
        {"quebra so com LF e so com CR", false, false, true, "a\nb\rc", "a;b;c"},
        {"cinco entidades", false, false, false, "<x a=\"1\">'O'Brien' & co</x>",
         "&lt;x a=&quot;1&quot;&gt;&#39;O&#39;Brien&#39; &amp; co&lt;/x&gt;"},
        {"com acentos", false, false, false, "Ação São João", "Ação São João"},
        {"sem acentos", false, true, false, "Ação São João", "Acao Sao Joao"},
        {"fora do ANSI", false, false, false, "preço 中 €", "preço ? €"},
        {"controle vira espaco", true, false, false, "a\x1B" "b\x0C" "c\x01", "a b c"},
        {"TAB sem remover acentos", false, false, false, "a\tb", "a\tb"},
        {"TAB removendo acentos", false, true, false, "a\tb", "a b"},
        {"apara as pontas", false, false, true, "  texto \r\n", "texto ;"},
        {"vazio", true, true, true, "", ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TratarTextoXML(c.espacos, c.entrada, c.acentos, c.quebras, ";"), c.esperado) << c.nome;
    // The replacement for a break may be longer than one character, and CR LF still yields it
    // once.
    EXPECT_EQ(TratarTextoXML(false, "a\r\nb", false, true, " | "), "a | b");
}

TEST(DecodificarEntidadesXML, Tabela) {
    // Decoding is a single pass: "&amp;lt;" gives the text "&lt;", not "<", or escaped markup
    // would turn into real markup. References that are malformed or empty stay as typed, and so
    // does &#x110000;, one past the last Unicode code point, 10FFFF. Blanks at both ends are
    // trimmed.
    struct Caso {
        const char* entrada;
        const char* esperado;
    } casos[] = {
        {"&#xE7;", "ç"},
        {"&#231;", "ç"},
        {"&amp;lt;", "&lt;"},
        {"&lt;b&gt; &quot;c&quot; &#39;d&#39; &apos;e&apos;", "<b> \"c\" 'd' 'e'"},
        {"d&#x2019;agua", "d’agua"},
        {"&#x20AC; 10", "€ 10"},
        {"  com espacos  ", "com espacos"},
        {"&#xZZ; fica", "&#xZZ; fica"},
        {"&#x; e &#; e &", "&#x; e &#; e &"},
        {"&#x110000;", "&#x110000;"},
    };
    for (const auto& c : casos) {
        std::string r;
        // A throw is reported with its input and the loop goes on; r is then still empty, so the
        // comparison below fails as well for a row that expects text.
        EXPECT_NO_THROW(r = DecodificarEntidadesXML(c.entrada)) << c.entrada;
        EXPECT_EQ(r, c.esperado) << c.entrada;
    }
}

TEST(FscDFeHexadecimal, ParaInteiroETexto) {
    EXPECT_EQ(HexParaInteiro("FF"), 255);
    EXPECT_EQ(HexParaInteiro("e7"), 231);
    EXPECT_EQ(HexParaInteiro("7FFFFFFF"), 2147483647);
    // The whole text must be hexadecimal digits and fit a signed 32-bit integer: 80000000 is one
    // above the 7FFFFFFF accepted just before. Blanks, a sign and the 0x prefix are refused, not
    // skipped.
    for (const char* ruim : {"", "G1", " 1", "1 ", "100000000", "80000000", "-1", "0x10"})
        EXPECT_THROW(HexParaInteiro(ruim), core::EConvertError) << ruim;

    EXPECT_EQ(HexParaTexto("4142"), "AB");
    // The byte E7 is read as an ANSI character and comes back as the UTF-8 text of "ç", not as a
    // raw byte.
    EXPECT_EQ(HexParaTexto("E7"), "ç");
    // Digits are taken in pairs from the left, so an odd one at the end stands alone: 41 is "A"
    // and the remaining 4 is the character \x04.
    EXPECT_EQ(HexParaTexto("414"), "A\x04");
    EXPECT_EQ(HexParaTexto(""), "");
    EXPECT_THROW(HexParaTexto("ZZ"), core::EConvertError);
}

TEST(FscDFeTextos, AjustarNro) {
    // With ajustar on, a numeric text is trimmed and filled with zeros to three digits, so " 7 "
    // becomes "007". Text that is not a number, such as "S/N", and empty text get no zeros. With
    // ajustar off only the trimming remains.
    struct Caso {
        bool ajustar;
        const char* entrada;
        const char* esperado;
    } casos[] = {{true, "5", "005"},   {true, "12", "012"},  {true, "123", "123"}, {true, "S/N", "S/N"},
                 {true, " 7 ", "007"}, {true, "A", "A"},     {true, "", ""},       {false, "5", "5"},
                 {false, " 12 ", "12"}};
    for (const auto& c : casos) EXPECT_EQ(AjustarNro(c.ajustar, c.entrada), c.esperado) << c.entrada;
}

TEST(FscDFeTextos, Diversos) {
    EXPECT_EQ(DataHoraParaISO(core::EncodeDateTime(2017, 11, 19, 15, 30, 45)), "2017-11-19T15:30:45");
    EXPECT_EQ(DataHoraParaISO(core::EncodeDateTime(2024, 1, 2, 3, 4, 5)), "2024-01-02T03:04:05");
    EXPECT_EQ(EscolherValor(true, std::string("a"), std::string("b")), "a");
    EXPECT_EQ(EscolherValor(false, 1.5, 2.5), 2.5);
    EXPECT_EQ(SomenteNumeros("11.222.333/0001-81 x"), "11222333000181");
    EXPECT_TRUE(TextoNumerico("0123"));
    EXPECT_FALSE(TextoNumerico(""));
    EXPECT_FALSE(TextoNumerico("12a"));
    EXPECT_EQ(TextoEntre("<a>x</a><a>y</a>", "<a>", "</a>"), "x");
    EXPECT_EQ(TextoEntre("<a>x", "<a>", "</a>"), "");
    EXPECT_EQ(TextoEntre("x</a>", "<a>", "</a>"), "");
    // The closing mark is looked for after the opening one; a stray "</a>" in front must not end
    // the search.
    EXPECT_EQ(TextoEntre("</a><a>x</a>", "<a>", "</a>"), "x");

    // The text must begin with an item, not the reverse: "det" matches "|detalhe|de|" through
    // "de", while "ab" does not match "abc". Empty items between bars are skipped, since an empty
    // prefix would match any text. Case counts, and the outer bars are optional.
    EXPECT_TRUE(IniciaComItemDaLista("infNFe/ide", "|infNFe|det|"));
    EXPECT_TRUE(IniciaComItemDaLista("det/prod", "||x||det|"));
    EXPECT_FALSE(IniciaComItemDaLista("abc", "||x|"));
    EXPECT_FALSE(IniciaComItemDaLista("abc", ""));
    EXPECT_FALSE(IniciaComItemDaLista("ABC", "|abc|"));
    EXPECT_TRUE(IniciaComItemDaLista("abcd", "|x|abc"));
    EXPECT_TRUE(IniciaComItemDaLista("abc", "abc"));
    EXPECT_FALSE(IniciaComItemDaLista("ab", "|abc|"));
    EXPECT_FALSE(IniciaComItemDaLista("", "|a|"));
    EXPECT_TRUE(IniciaComItemDaLista("det", "|detalhe|de|"));

    // Positions count from 1 and 0 means not found. The letter "a" is at 2, 4 and 6 in "banana",
    // so a search from 3 gives 4 and one from 7 gives 0. A start of 0 acts as 1, and an empty
    // search text is not found.
    EXPECT_EQ(PosExAnsi("a", "banana", 1), 2);
    EXPECT_EQ(PosExAnsi("a", "banana", 3), 4);
    EXPECT_EQ(PosExAnsi("a", "banana", 7), 0);
    EXPECT_EQ(PosExAnsi("a", "banana", 0), 2);
    EXPECT_EQ(PosExAnsi("", "banana", 1), 0);
}

TEST(FscDFeTextos, XmlAssinado) {
    // What counts is a Signature tag, in any of the letter cases shown and with or without a
    // namespace prefix; the word inside the content of another tag does not make a document
    // signed.
    struct Caso {
        const char* xml;
        bool assinado;
    } casos[] = {
        {"<NFe><infNFe/><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/></NFe>", true},
        {"<NFe><SIGNATURE/></NFe>", true},
        {"<NFe><ds:Signature/></NFe>", true},
        {"<NFe><infNFe/></NFe>", false},
        {"<NFe><obs>signature</obs></NFe>", false},
        {"", false},
    };
    for (const auto& c : casos) EXPECT_EQ(XmlAssinado(c.xml), c.assinado) << c.xml;
}

// ---------------------------------------------------------------------------
// Bridges to the validators

TEST(FscDFePontesValidador, Pontes) {
    EXPECT_TRUE(CNPJValido("11222333000181"));
    EXPECT_TRUE(CNPJValido("11.222.333/0001-81"));
    EXPECT_FALSE(CNPJValido("11222333000180"));
    EXPECT_FALSE(CNPJValido(""));
    EXPECT_TRUE(CPFValido("90483926086"));
    EXPECT_FALSE(CPFValido("90483926087"));
    EXPECT_FALSE(CPFValido(""));
    EXPECT_TRUE(InscricaoEstadualValida("110.042.490.114", "SP"));
    EXPECT_FALSE(InscricaoEstadualValida("110.042.490.115", "SP"));
    EXPECT_FALSE(InscricaoEstadualValida("", "SP"));
}

// ---------------------------------------------------------------------------
// Field checks

TEST(FscDFeChecagemDeCampos, CodigoPaisValido) {
    // The unlisted rows fit a modulo 11 digit with weights 4, 3 and 2. For 1236 the sum is 4 + 6 +
    // 6 = 16, the remainder 5, and 11 - 5 = 6 matches the last digit; 1235 fails for the same
    // reason. Being listed is enough by itself, as 1504 shows.
    struct Caso {
        int codigo;
        bool valido;
    } casos[] = {
        {1058, true},    // Brasil, listed (its digit also checks)
        {132, true},     // listed, written with a leading zero
        {1504, true},    // listed although its fourth digit does not check
        {1236, true},    // not listed, fourth digit checks
        {1235, false},   // not listed, fourth digit does not check
        {0, true},       // 0000: digit 0 checks
        {11058, true},   // a longer code keeps its last four digits
    };
    for (const auto& c : casos) EXPECT_EQ(CodigoPaisValido(c.codigo), c.valido) << c.codigo;
}

TEST(FscDFeChecagemDeCampos, CodigoMunicipioValido) {
    // The ordinary codes fit a modulo 10 digit with weights 1 and 2 alternating, adding the digits
    // of each product. For 3550308 that is 3 + 1 + 5 + 0 + 3 + 0 = 12, and 8 completes the next
    // ten. The exceptions are matched by the full seven digits, so 2201918 gains nothing from
    // 2201919 being accepted.
    struct Caso {
        int codigo;
        bool valido;
    } casos[] = {
        {9999999, true},   // abroad
        {3550308, true},   // São Paulo
        {3550307, false},
        {3304557, true},   // Rio de Janeiro
        {5300108, true},   // Brasília
        {1302603, true},   // Manaus
        {3500001, false},  // 0000 in digits 3-6
        {9900001, false},  // unknown state
        {355030, false},   // six digits
        {35503080, false},
        // Municipalities created with codes that break the digit rule.
        {2201919, true},
        {2202251, true},
        {2201988, true},
        {2611533, true},
        {3117836, true},
        {3152131, true},
        {4305871, true},
        {5203939, true},
        {5203962, true},
        {2201918, false},  // same first six digits, not the listed code
        {5203961, false},
    };
    for (const auto& c : casos) EXPECT_EQ(CodigoMunicipioValido(c.codigo), c.valido) << c.codigo;
}

TEST(FscDFeChecagemDeCampos, ItemListaServicoValido) {
    // The last two digits are the subitem and the ones before them the group, so 108 is the last
    // accepted of group 1 and 201 opens group 2. The negative row makes sure the sign is not
    // dropped.
    struct Caso {
        int item;
        bool valido;
    } casos[] = {{101, true},   {108, true},   {109, false},  {201, true},   {301, false},  {302, true},
                 {714, false},  {716, true},   {1707, false}, {1708, true},  {1724, true},  {1725, false},
                 {1801, true},  {1802, false}, {2003, true},  {2004, false}, {2504, true},  {4001, true},
                 {4002, false}, {4101, false}, {100, false},  {0, false},    {-101, false}};
    for (const auto& c : casos) EXPECT_EQ(ItemListaServicoValido(c.item), c.valido) << c.item;
    // Counting the accepted codes from 0 to 9999 catches an entry added or lost outside the rows
    // above. The total must change together with the list; swapping one code for another would
    // leave it at 193.
    int total = 0;
    for (int i = 0; i < 10000; ++i) total += ItemListaServicoValido(i) ? 1 : 0;
    EXPECT_EQ(total, 193);
}

TEST(FscDFeChecagemDeCampos, ModeloRefNFValido) {
    // Model 2 depends on the layout version: refused at 3.10, accepted at 4.00. Model 1 passes in
    // both.
    EXPECT_FALSE(ModeloRefNFValido(2, 3.10));
    EXPECT_TRUE(ModeloRefNFValido(2, 4.00));
    EXPECT_TRUE(ModeloRefNFValido(1, 3.10));
    EXPECT_TRUE(ModeloRefNFValido(1, 4.00));
    EXPECT_FALSE(ModeloRefNFValido(3, 4.00));
}

TEST(FscDFeChecagemDeCampos, InscricaoSuframaValida) {
    // The valid rows fit a modulo 11 digit with weights 9 down to 2 over the first eight digits.
    // For 200123459 the sum is 18 + 6 + 10 + 12 + 12 + 10 = 68, the remainder 2, and 11 - 2 = 9.
    // Punctuation is ignored, but nine digits must remain.
    struct Caso {
        const char* inscricao;
        bool valida;
    } casos[] = {
        {"200123459", true},
        {"20.0123.45-9", true},   // formatted: no exception
        {"601234561", true},      // a check digit other than 0
        {"100400043", true},
        {"200123458", false},
        {"20012345", false},      // eight digits
        {"ABC", false},
        {"", false},
    };
    for (const auto& c : casos) {
        bool r = false;
        EXPECT_NO_THROW(r = InscricaoSuframaValida(c.inscricao)) << c.inscricao;
        EXPECT_EQ(r, c.valida) << c.inscricao;
    }
}

class FscDFeNumerosDeImportacao : public ::testing::Test {
protected:
    // The rows carry two-digit years around 17, so the date is fixed in 2017; with the real clock
    // they would start to fail as the years pass.
    void SetUp() override { core::SetClock([] { return EncodeDate(2017, 6, 1); }); }
    // The clock is shared by the whole process, so the fixed date must not outlive the test.
    void TearDown() override { core::SetClock(nullptr); }
};

TEST_F(FscDFeNumerosDeImportacao, Tabela) {
    using Fn = bool (*)(std::string_view);
    // Years within one of the clock's pass: DSI accepts 16, 17 and 18 and refuses 15. The DI digit
    // fits modulo 11 with weights 2 to 9 repeating from the right: 2171234567 sums 183, the
    // remainder is 7, and 11 - 7 = 4. The short and long Drawback forms of one number share the
    // digit 1, so the century "20" does not enter the sum.
    struct Caso {
        const char* nome;
        Fn f;
        const char* numero;
        bool valido;
    } casos[] = {
        {"DI 11", ValidarNumeroDI, "21712345674", true},
        {"DI 12", ValidarNumeroDI, "417123456789", true},
        {"DI formatada", ValidarNumeroDI, "2/17/1234567-4", true},
        {"DI digito", ValidarNumeroDI, "21712345675", false},
        {"DI primeiro 3", ValidarNumeroDI, "31712345674", false},
        {"DI 10", ValidarNumeroDI, "2171234567", false},
        {"DSI", ValidarNumeroDSI, "171234567890", true},
        {"DSI ano anterior", ValidarNumeroDSI, "161234567890", true},
        {"DSI ano seguinte", ValidarNumeroDSI, "181234567890", true},
        {"DSI dois anos", ValidarNumeroDSI, "151234567890", false},
        {"DSI 11", ValidarNumeroDSI, "17123456789", false},
        {"DSI letra", ValidarNumeroDSI, "17123456789a", false},
        {"RE", ValidarNumeroRE, "171234567001", true},
        {"RE final 000", ValidarNumeroRE, "171234567000", false},
        {"RE ano", ValidarNumeroRE, "191234567001", false},
        {"Drawback 9", ValidarNumeroDrawback, "171234561", true},
        {"Drawback 11", ValidarNumeroDrawback, "20171234561", true},
        {"Drawback digito", ValidarNumeroDrawback, "171234562", false},
        {"Drawback 8", ValidarNumeroDrawback, "17123456", false},
        {"RECOPI", ValidarNumeroRECOPI, "12345678901234567837", true},
        {"RECOPI formatado", ValidarNumeroRECOPI, "1234.5678.9012.3456.78-37", true},
        {"RECOPI digito 20", ValidarNumeroRECOPI, "12345678901234567838", false},
        {"RECOPI digito 19", ValidarNumeroRECOPI, "12345678901234567847", false},
        {"RECOPI 19", ValidarNumeroRECOPI, "1234567890123456783", false},
        {"NVE", ValidarNVE, "qualquer", true},
    };
    for (const auto& c : casos) EXPECT_EQ(c.f(c.numero), c.valido) << c.nome;
}

TEST_F(FscDFeNumerosDeImportacao, AnoNaViradaDoSeculo) {
    // Replaces the fixture's 2017 clock. In 2000 the neighbouring years are 99 and 01, so the
    // comparison has to wrap around at the century: 99 is one year back, though the plain
    // difference from 00 is 99. 98 is two years back and is refused.
    core::SetClock([] { return EncodeDate(2000, 1, 1); });
    EXPECT_TRUE(ValidarNumeroDSI("991234567890"));
    EXPECT_TRUE(ValidarNumeroDSI("011234567890"));
    EXPECT_FALSE(ValidarNumeroDSI("981234567890"));
}

// ---------------------------------------------------------------------------
// Signature support

TEST(FscDFeAssinatura, MontarAssinaturaXML) {
    // The expected text is compared character by character, including the blank before "/>", so a
    // change of layout in the builder shows up here.
    const std::string inicio =
        "<SignedInfo><CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
        "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />";
    const std::string fimReferencia =
        "<Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
        "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" /></Transforms>"
        "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" /><DigestValue></DigestValue>"
        "</Reference></SignedInfo><SignatureValue></SignatureValue>";
    const std::string ns = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"";

    EXPECT_EQ(MontarAssinaturaXML("NFe35171111222333000181550010000001231123456780", true, ""),
              ns + ">" + inicio + "<Reference URI=\"#NFe35171111222333000181550010000001231123456780\">" +
                  fimReferencia + "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>");
    EXPECT_EQ(MontarAssinaturaXML("ID1101", false, ""),
              ns + ">" + inicio + "<Reference URI=\"#ID1101\">" + fimReferencia + "<KeyInfo></KeyInfo></Signature>");
    // An empty identifier gives URI="" without the "#", which in XML Signature refers to the whole
    // document. The extra attribute is passed without a leading blank and the builder supplies it.
    EXPECT_EQ(MontarAssinaturaXML("", false, "Id=\"sig1\""),
              ns + " Id=\"sig1\">" + inicio + "<Reference URI=\"\">" + fimReferencia + "<KeyInfo></KeyInfo></Signature>");
    // Here the attribute already brings its blank, and no second one may be added. The 8 is the
    // length of the text from that blank to the closing ">".
    EXPECT_EQ(MontarAssinaturaXML("x", false, " Id=\"s\"").substr(0, ns.size() + 8), ns + " Id=\"s\">");
    EXPECT_EQ(MontarAssinaturaXML("a\"b", false).find("URI=\"#a&quot;b\"") != std::string::npos, true);
    // Line breaks inside SignedInfo are kept by canonicalization and so become part of what is
    // signed; the template has to stay on one line.
    EXPECT_EQ(MontarAssinaturaXML("x").find('\n'), std::string::npos);
}

TEST(FscDFeAssinatura, ExtrairURIDoId) {
    // The first attribute named exactly Id wins, on whichever element it is; xId must not match by
    // its ending. Single quotes and blanks around "=" are accepted. A document without an Id gives
    // an empty text, while one with a badly quoted value raises, as the two blocks below check.
    struct Caso {
        const char* xml;
        const char* uri;
    } casos[] = {
        {"<NFe><infNFe versao=\"4.00\" Id=\"NFe3517\"><ide/></infNFe></NFe>", "NFe3517"},
        {"<evento><infEvento Id='ID1101113517'>", "ID1101113517"},
        {"<inutNFe><infInut Id = \"ID35170\">", "ID35170"},
        {"<a x=\"1\"><b Id=\"primeiro\"/><c Id=\"segundo\"/></a>", "primeiro"},
        {"<a><b xId=\"nao\" Id=\"sim\"/></a>", "sim"},
        {"<NFe><infNFe versao=\"4.00\"><ide/></infNFe></NFe>", ""},
        {"", ""},
    };
    for (const auto& c : casos) EXPECT_EQ(ExtrairURIDoId(c.xml), c.uri) << c.xml;

    try {
        // The quotes around x come after the tag has closed and must not be taken for the opening
        // quote of the value.
        ExtrairURIDoId("<NFe><infNFe Id=NFe3517>\"x\"</infNFe>");
        // Reached only when nothing was raised. It records the failure without leaving the test,
        // so the second block still runs.
        ADD_FAILURE() << "sem erro";
    } catch (const EFscDFeException& e) {
        EXPECT_STREQ(e.what(), "Não encontrei inicio do URI: aspas inicial");
    }
    try {
        ExtrairURIDoId("<NFe><infNFe Id=\"NFe3517>");
        ADD_FAILURE() << "sem erro";
    } catch (const EFscDFeException& e) {
        EXPECT_STREQ(e.what(), "Não encontrei inicio do URI: aspas final");
    }
}

// TextoXMLPronto tells the writer that TratarTextoXML would give the text
// back as it is, so it can be copied straight in: whenever it says so, the
// treatment must indeed change nothing, under every option.
TEST(TratarTextoXML, TextoProntoVoltaComoEntrou) {
    // The cases mix plain texts with ones that some option changes: blanks at the ends or doubled,
    // the five escaped characters, breaks, control characters, accents, and the lone byte FF,
    // which is not valid UTF-8.
    const std::string casos[] = {
        "", "a", "ABC 123", "a b", "a  b", " a", "a ", "  ", "x&y", "x<y", "x>y", "x\"y", "x'y", "Ação", "\t",
        "a\tb", "a\r\nb", "a\nb", "\x01", "\x7F", "~!@#$%^*()_+-=[]{};:,./?|\\`", "1.234,56", "-0.005",
        "CAMISETA DE ALGODAO", "a   b   c", "\xC2\xA8", "\xFF",
    };
    int prontos = 0;
    for (const std::string& t : casos) {
        for (bool espacos : {false, true}) {
            // Only a positive answer is a promise. A text called not ready is skipped, because
            // sending it through the treatment is still correct.
            if (!TextoXMLPronto(espacos, t)) continue;
            ++prontos;
            for (bool acentos : {false, true})
                for (bool quebras : {false, true})
                    EXPECT_EQ(TratarTextoXML(espacos, t, acentos, quebras, ";"), t) << "[" << t << "]";
        }
    }
    // Without this count the test would pass with nothing compared if TextoXMLPronto always
    // answered false. It counts pairs of text and option, so one text can add two.
    EXPECT_GT(prontos, 10);
    EXPECT_TRUE(TextoXMLPronto(false, "a  b"));
    EXPECT_FALSE(TextoXMLPronto(true, "a  b"));
    // TextoXMLPronto is not told whether accents will be removed, so it has to refuse a text that
    // this option would turn into "Acao".
    EXPECT_FALSE(TextoXMLPronto(true, "Ação"));
}
