/*
 * Checks the writer that builds electronic fiscal documents as XML and, when given a layout, as
 * TXT records split by pipes. Calls go in document order into one TGerador, which gathers the
 * output, the alert list, the path of open tags and the indentation level; the tests then compare
 * these public members with literal results. Single fields run from tables of cases. The TXT form
 * is also checked against a plain text model: gtNivel opens a block, gtCampo fills it, and
 * gtAjustarRegistros comes last, dropping unfilled records and leftover markers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeGerador.h"
#include "tests/common/TempDir.h"

using namespace nfe;
using core::Currency;
using core::EncodeDate;
using core::EncodeDateTime;
using core::EncodeTime;
using T = TdfeTipoCampo;
namespace fs = std::filesystem;

namespace {

using Alertas = std::vector<std::string>;
using Ajuste = void (*)(TGeradorOpcoes&);

// A compact alert pattern for the tables: ID|TAG|MSG.
constexpr const char* kFormatoCurto = "%ID%|%TAG%|%MSG%";

// One row of the field table. Rows are filled by position, so the order of these members is part
// of the table's format; the last two may be left out.
struct CasoCampo {
    const char* nome;
    T tipo;
    int min, max, ocorrencias;
    TValorCampo valor;
    std::string xml;        // what the field writes (flat output)
    // The whole list is compared, so an empty list here also asserts that the field raises no
    // alert.
    Alertas alertas;        // the alert lines, in order
    // Changes the options before the field is written; a null pointer keeps the writer's defaults.
    Ajuste ajuste = nullptr;
    // With false the text goes out without entity treatment, so "a&b" stays "a&b".
    bool parse = true;
};

// Turns the short empty element off: a required field without a value then comes out as <x></x>
// instead of <x/>.
void Resumida(TGeradorOpcoes& o) { o.TagVaziaNoFormatoResumido = false; }
void ComAcentos(TGeradorOpcoes& o) { o.RetirarAcentos = false; }
void ComEspacos(TGeradorOpcoes& o) { o.RetirarEspacos = false; }
void Virgula(TGeradorOpcoes& o) { o.DecimalChar = ','; }
void Suprimir(TGeradorOpcoes& o) { o.SuprimirDecimais = true; }

// The ID "F1" and the tag "x" are fixed here because the table loop passes just those. The value
// in brackets is the value as text, not the formatted output: 12345678901234.5 is reported that
// way although the XML shows 12345678901234.50.
std::string Menor(const std::string& v) { return "F1|x|Tamanho menor que o mínimo permitido [" + v + "]"; }
std::string Maior(const std::string& v) { return "F1|x|Tamanho maior que o máximo permitido [" + v + "]"; }
const std::string kNenhum = "F1|x|Nenhum valor informado";
const std::string kInvalido = "F1|x|Conteúdo inválido";

using pdvtest::TempDir;

} // namespace

// Limits are counted in characters, not bytes: "Ação" fits a maximum of 4 though it takes six
// bytes in UTF-8. A single letter raises no size alert even with a minimum of 2, while "AB"
// against a minimum of 3 does.
TEST(TGerador, CamposPorTipoComAlertas) {
    // Midnight, so as a tcHor value it counts as zero and an optional field is left out.
    const core::TDateTime data = EncodeDate(2017, 11, 19);
    const core::TDateTime dataHora = EncodeDateTime(2017, 11, 19, 10, 15, 0);
    // Two decimal rows are easy to misread. FromRaw(10050) is 1.0050, but the nearest double lies
    // just below 1.005, so two places give 1.00; 10.125 is exact in binary and goes up to 10.13.
    // The separator is not counted against the maximum, so 1234567890123.45 fits 15, except when
    // decimals may be suppressed: there 10.50 has five characters against 4 and raises an alert.
    const CasoCampo casos[] = {
        // Text: presence and size.
        {"obrigatorio ausente", T::tcStr, 1, 60, 1, "", "<x/>", {kNenhum}},
        {"obrigatorio ausente so brancos", T::tcStr, 1, 60, 1, "   ", "<x/>", {kNenhum}},
        {"obrigatorio ausente forma longa", T::tcStr, 1, 60, 1, "", "<x></x>", {kNenhum}, Resumida},
        {"obrigatorio min 0 vazio sem alerta", T::tcStr, 0, 60, 1, "", "<x/>", {}},
        {"opcional vazio nao escrito", T::tcStr, 1, 60, 0, "", "", {}},
        {"texto longo demais", T::tcStr, 1, 5, 1, "ABCDEFG", "<x>ABCDEFG</x>", {Maior("ABCDEFG")}},
        {"uma letra nunca e curta", T::tcStr, 2, 60, 1, "A", "<x>A</x>", {}},
        {"texto curto", T::tcStr, 3, 60, 1, "AB", "<x>AB</x>", {Menor("AB")}},
        {"brancos nas pontas", T::tcStr, 1, 5, 1, "  ABC  ", "<x>ABC</x>", {}},
        // Text treatment: entities, accents, blanks, line breaks.
        {"entidades e acentos", T::tcStr, 1, 60, 1, "Pão & Cia <Ltda> \"x\" 'y'",
         "<x>Pao &amp; Cia &lt;Ltda&gt; &quot;x&quot; &#39;y&#39;</x>", {}},
        {"acentos mantidos", T::tcStr, 1, 60, 1, "Ação & Razão", "<x>Ação &amp; Razão</x>", {}, ComAcentos},
        {"tamanho em caracteres", T::tcStr, 1, 4, 1, "Ação", "<x>Ação</x>", {}, ComAcentos},
        {"fora da pagina de codigo", T::tcStr, 1, 60, 1, "Łódź", "<x>?ód?</x>", {}, ComAcentos},
        {"brancos repetidos", T::tcStr, 1, 60, 1, "a   b", "<x>a b</x>", {}},
        {"brancos mantidos", T::tcStr, 1, 60, 1, "a   b", "<x>a   b</x>", {}, ComEspacos},
        {"quebras de linha", T::tcStr, 1, 60, 1, "linha1\r\nlinha2", "<x>linha1;linha2</x>", {}},
        {"sem tratamento", T::tcStr, 1, 60, 1, "a&b", "<x>a&b</x>", {}, nullptr, false},
        {"numero como texto", T::tcStr, 1, 60, 1, 1.5, "<x>1.5</x>", {}},
        // Digits only.
        {"so digitos com letra", T::tcEsp, 4, 4, 1, "12A4", "<x>12A4</x>", {kInvalido}},
        {"so digitos com letra e longo", T::tcEsp, 4, 4, 1, "12345A", "<x>12345A</x>",
         {kInvalido, Maior("12345A")}},
        {"so digitos obrigatorio vazio", T::tcEsp, 4, 4, 1, "", "<x/>", {kInvalido, kNenhum}},
        {"so digitos opcional vazio", T::tcEsp, 4, 4, 0, "", "", {}},
        {"so digitos valido", T::tcEsp, 4, 4, 1, "5102", "<x>5102</x>", {}},
        // Integers.
        {"inteiro com zeros", T::tcInt, 2, 2, 1, 7, "<x>07</x>", {}},
        {"inteiro zero opcional", T::tcInt, 1, 2, 0, 0, "", {}},
        {"inteiro zero obrigatorio", T::tcInt, 3, 3, 1, 0, "<x>000</x>", {}},
        {"inteiro negativo", T::tcInt, 3, 5, 1, -5, "<x>-05</x>", {}},
        {"inteiro longo demais", T::tcInt, 1, 5, 1, 123456, "<x>123456</x>", {Maior("123456")}},
        {"inteiro de texto", T::tcInt, 1, 9, 1, " 42 ", "<x>42</x>", {}},
        {"inteiro invalido", T::tcInt, 1, 9, 1, "abc", "<x>0</x>", {}},
        {"inteiro 64 bits", T::tcInt, 1, 15, 1, int64_t{123456789012345}, "<x>123456789012345</x>", {}},
        // Decimals.
        {"decimal 2", T::tcDe2, 1, 15, 1, 1234.5, "<x>1234.50</x>", {}},
        {"decimal meio para longe do zero", T::tcDe2, 1, 15, 1, 10.125, "<x>10.13</x>", {}},
        {"moeda passa por double", T::tcDe2, 1, 15, 1, Currency::FromRaw(10050), "<x>1.00</x>", {}},
        {"moeda 4 casas", T::tcDe4, 1, 15, 1, Currency::FromRaw(12345), "<x>1.2345</x>", {}},
        {"decimal 3 com virgula", T::tcDe3, 1, 15, 1, 1.5, "<x>1,500</x>", {}, Virgula},
        {"decimal 6", T::tcDe6, 1, 15, 1, 0.1234567, "<x>0.123457</x>", {}},
        {"decimal 10", T::tcDe10, 1, 21, 1, 2.5, "<x>2.5000000000</x>", {}},
        {"decimal zero opcional", T::tcDe2, 1, 15, 0, 0.0, "", {}},
        {"decimal zero obrigatorio", T::tcDe2, 1, 15, 1, 0.0, "<x>0.00</x>", {}},
        {"decimal cabe com separador", T::tcDe2, 1, 15, 1, 1234567890123.45, "<x>1234567890123.45</x>", {}},
        {"decimal longo demais", T::tcDe2, 1, 15, 1, 12345678901234.5, "<x>12345678901234.50</x>",
         {Maior("12345678901234.5")}},
        {"decimal invalido", T::tcDe4, 1, 15, 1, "abc", "<x>0.00</x>", {}, Virgula},
        {"decimal de texto", T::tcDe2, 1, 15, 1, "12,5", "<x>12.50</x>", {}},
        {"decimal suprimido inteiro", T::tcDe2, 1, 15, 1, 10.0, "<x>10</x>", {}, Suprimir},
        {"decimal suprimido fracao", T::tcDe2, 1, 15, 1, 10.5, "<x>10.50</x>", {}, Suprimir},
        {"decimal suprimido sem separador no limite", T::tcDe2, 1, 4, 1, 10.5, "<x>10.50</x>",
         {Maior("10.5")}, Suprimir},
        // Dates and times.
        {"data", T::tcDat, 10, 10, 1, data, "<x>2017-11-19</x>", {}},
        {"data vazia opcional", T::tcDat, 10, 10, 0, core::TDateTime(), "", {}},
        {"data vazia obrigatoria", T::tcDat, 10, 10, 1, core::TDateTime(), "<x/>", {kNenhum}},
        {"data e hora", T::tcDatHor, 19, 19, 1, dataHora, "<x>2017-11-19T10:15:00</x>", {}},
        {"so hora em data e hora", T::tcDatHor, 19, 19, 0, EncodeTime(10, 0, 0), "", {}},
        {"hora", T::tcHor, 8, 8, 1, dataHora, "<x>10:15:00</x>", {}},
        {"hora zero", T::tcHor, 8, 8, 0, data, "", {}},
        {"data CFe", T::tcDatCFe, 8, 8, 1, data, "<x>20171119</x>", {}},
        {"hora CFe", T::tcHorCFe, 6, 6, 1, dataHora, "<x>101500</x>", {}},
        {"vencimento", T::tcDatVcto, 10, 10, 1, data, "<x>19/11/2017</x>", {}},
        {"booleano verdadeiro", T::tcBoolStr, 4, 5, 1, true, "<x>true</x>", {}},
        {"booleano falso", T::tcBoolStr, 4, 5, 0, false, "<x>false</x>", {}},
        {"data e hora CFe sem formato", T::tcDatHorCFe, 0, 14, 1, dataHora, "<x></x>", {}},
    };
    for (const auto& c : casos) {
        // Names the failing row, since every row shares the same two checks below.
        SCOPED_TRACE(c.nome);
        // A new writer for each row keeps output, alerts and changed options from leaking into the
        // next one.
        TGerador g;
        g.Opcoes.FormatoAlerta = kFormatoCurto;
        if (c.ajuste) c.ajuste(g.Opcoes);
        g.wCampo(c.tipo, "F1", "x", c.min, c.max, c.ocorrencias, c.valor, "Campo", c.parse);
        EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
        EXPECT_EQ(g.ListaDeAlertas, c.alertas);
    }
}

// The default alert shows the path of open groups, then ID, tag and description. The second field
// shows that blanks around these three are trimmed before they go into the text.
TEST(TGerador, AlertaNoFormatoPadrao) {
    TGerador g;
    g.wGrupo("NFe");
    g.wGrupo("infNFe");
    g.wGrupo("ide");
    g.wCampo(T::tcStr, "B04", "natOp", 1, 60, 1, "", "Descrição da Natureza da Operação");
    g.wCampo(T::tcStr, " B05 ", "  xTeste  ", 3, 60, 1, "AB", " Teste ");
    // Stops the test here on a wrong count, because the next checks index the list.
    ASSERT_EQ(g.ListaDeAlertas.size(), 2u);
    EXPECT_EQ(g.ListaDeAlertas[0],
              "TAG:<NFe><infNFe><ide> ID:B04/natOp(Descrição da Natureza da Operação) - Nenhum valor informado.");
    EXPECT_EQ(g.ListaDeAlertas[1],
              "TAG:<NFe><infNFe><ide> ID:B05/xTeste(Teste) - Tamanho menor que o mínimo permitido [AB].");

    // An empty message adds nothing; a value that holds a placeholder is
    // written as it is.
    g.ListaDeAlertas.clear();
    g.wAlerta("X1", "t", "d", "  ");
    EXPECT_TRUE(g.ListaDeAlertas.empty());
    // The description follows the message in this format, so replacing placeholders one after
    // another over the whole text would also rewrite the %DESCRICAO% inside the message. The
    // expected line has only the format's own placeholder filled.
    g.Opcoes.FormatoAlerta = "%MSG% / %DESCRICAO%";
    g.wAlerta("X1", "t", "descr", "valor %DESCRICAO% %TAG%");
    EXPECT_EQ(g.ListaDeAlertas, Alertas{"valor %DESCRICAO% %TAG% / descr"});
}

// The same calls are written flat and indented, so the two results may differ only in line breaks
// and blanks. The optional empty xOpc leaves no trace in either, not even an empty line.
TEST(TGerador, SaidaPlanaEIndentada) {
    auto escrever = [](TGerador& g) {
        g.wGrupo("NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
        g.wGrupo("infNFe versao=\"4.00\" Id=\"NFe1\"");
        g.wGrupo("ide");
        g.wCampo(T::tcInt, "B02", "cUF", 2, 2, 1, 35);
        g.wCampo(T::tcStr, "B04", "natOp", 1, 60, 1, "");
        g.wCampo(T::tcStr, "B05", "xOpc", 1, 60, 0, "");
        // The attribute text is placed inside the opening tag only, after one blank.
        g.wCampo(T::tcStr, "B06", "xAtr", 1, 60, 1, "a", "", true, "n=\"1\"");
        // The trailing slash makes wGrupo write a complete element, with no closing call to
        // follow.
        g.wGrupo("vazio/");
        g.wGrupo("/ide");
        g.wGrupo("/infNFe");
        g.wGrupo("/NFe");
    };
    TGerador plano;
    escrever(plano);
    EXPECT_EQ(plano.ArquivoFormatoXML,
              "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe1\"><ide>"
              "<cUF>35</cUF><natOp/><xAtr n=\"1\">a</xAtr><vazio/></ide></infNFe></NFe>");

    TGerador ind;
    ind.Opcoes.IdentarXML = true;
    escrever(ind);
    // The self-closing element also raises the level (callers balance it);
    // the indented empty form carries no attribute.
    EXPECT_EQ(ind.ArquivoFormatoXML,
              "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">\r\n"
              "   <infNFe versao=\"4.00\" Id=\"NFe1\">\r\n"
              "      <ide>\r\n"
              "         <cUF>35</cUF>\r\n"
              "         <natOp/>\r\n"
              "         <xAtr n=\"1\">a</xAtr>\r\n"
              "         <vazio/>\r\n"
              "         </ide>\r\n"
              "      </infNFe>\r\n"
              "   </NFe>\r\n");
    // Four opening calls, counting "vazio/", and three closing ones leave the level at 1. This is
    // also why </ide> stands nine blanks in, at level 3, instead of under <ide>.
    EXPECT_EQ(ind.Opcoes.NivelIdentacao, 1);

    TGerador tam;
    tam.Opcoes.IdentarXML = true;
    // One blank for each level instead of the three seen above; the field b stands at level 1.
    tam.Opcoes.TamanhoIdentacao = 1;
    tam.Opcoes.TagVaziaNoFormatoResumido = false;
    tam.wGrupo("a");
    tam.wCampo(T::tcStr, "1", "b", 1, 9, 1, "", "", true, "n=\"1\"");
    tam.wGrupo("/a");
    EXPECT_EQ(tam.ArquivoFormatoXML, "<a>\r\n <b></b>\r\n</a>\r\n");
}

// The format holds nothing but the path, so each alert line is a snapshot of the groups open at
// that moment.
TEST(TGerador, CaminhoDeTagsNosAlertas) {
    TGerador g;
    g.Opcoes.FormatoAlerta = "%TAGNIVEL%";
    // Names are listed between pipes. The group is matched by its name alone: infNFe is left out
    // of the path although it is opened with an attribute.
    g.IgnorarTagNivel = "|infNFe|";
    g.wGrupo("infNFe versao=\"4.00\"");
    g.wGrupo("det nItem=\"1\"");
    g.wGrupo("prod");
    // The message must not be blank, or no alert would be added and the snapshot would be lost.
    g.wAlerta("", "", "", "a");
    g.wGrupo("/prod");
    g.wGrupo("imposto");
    g.wAlerta("", "", "", "b");
    // Closing a group named det... cuts the path at the first "<det".
    g.wGrupo("/detExport");
    g.wAlerta("", "", "", "c");
    // Opened and closed again, this group leaves the path as it was, here empty.
    g.wGrupo("total");
    g.wGrupo("/total");
    g.wAlerta("", "", "", "d");
    EXPECT_EQ(g.ListaDeAlertas,
              (Alertas{"<det nItem=\"1\"><prod>", "<det nItem=\"1\"><imposto>", "", ""}));
}

// In this mode fields are still checked and alerts raised, but groups, fields and raw text add
// nothing to the XML.
TEST(TGerador, SomenteValidarNaoEscreve) {
    TGerador g;
    g.Opcoes.SomenteValidar = true;
    g.Opcoes.FormatoAlerta = kFormatoCurto;
    g.wGrupo("ide");
    // Uses the ID and tag that kNenhum has built in; the second field has a good value and must
    // add no alert.
    g.wCampo(T::tcStr, "F1", "x", 1, 60, 1, "");
    g.wCampo(T::tcStr, "F2", "y", 1, 60, 1, "ok");
    g.wTexto("<raw/>");
    g.wGrupo("/ide");
    EXPECT_EQ(g.ArquivoFormatoXML, "");
    EXPECT_EQ(g.ListaDeAlertas, Alertas{kNenhum});
    EXPECT_EQ(g.Opcoes.NivelIdentacao, 0);
}

// wTexto skips both the entity treatment and the Windows-1252 pass: "&amp;" is not escaped again,
// and the letters that wCampo would turn into "?" are kept.
TEST(TGerador, TextoCruPassaSemTratamento) {
    TGerador g;
    g.wTexto("<a>Łódź &amp; x</a>");
    EXPECT_EQ(g.ArquivoFormatoXML, "<a>Łódź &amp; x</a>");
}

// The tag follows from the number of digits left after the punctuation is dropped: 10 or 11 digits
// give CPF, 12 to 14 give CNPJ, and a required empty value counts as CNPJ.
TEST(TGerador, CampoCNPJCPF) {
    struct Caso {
        const char* nome;
        const char* numero;
        // With zeros a short number is filled on the left to full length, so 1222333000181 becomes
        // 01222333000181, and an empty required one becomes fourteen zeros. Both then fail the
        // check digits or content check and raise an alert.
        bool obrigatorio, zeros;
        std::string xml;
        Alertas alertas;
    };
    // Without zeros a number of the wrong length is still written as it is, but raises two alerts:
    // one for its own tag and one for the pair C1-C2. An empty required value without zeros gives
    // <CNPJ/> and no alert.
    const Caso casos[] = {
        {"CPF formatado", "111.444.777-35", true, true, "<CPF>11144477735</CPF>", {}},
        {"CNPJ formatado", "11.222.333/0001-81", true, true, "<CNPJ>11222333000181</CNPJ>", {}},
        {"vazio opcional", "", false, true, "", {}},
        {"vazio obrigatorio", "", true, true, "<CNPJ>00000000000000</CNPJ>", {"C1|CNPJ|CNPJ|Conteúdo inválido"}},
        {"vazio obrigatorio sem zeros", "", true, false, "<CNPJ/>", {}},
        {"CPF com digito errado", "111.444.777-36", true, true, "<CPF>11144477736</CPF>",
         {"C2|CPF|CPF|Conteúdo inválido"}},
        {"dez digitos sem zeros", "1234567890", true, false, "<CPF>1234567890</CPF>",
         {"C2|CPF|CPF|Conteúdo inválido", "C1-C2|CNPJ-CPF|CNPJ/CPF|Conteúdo inválido"}},
        {"doze digitos sem zeros", "123456789012", true, false, "<CNPJ>123456789012</CNPJ>",
         {"C1|CNPJ|CNPJ|Conteúdo inválido", "C1-C2|CNPJ-CPF|CNPJ/CPF|Conteúdo inválido"}},
        {"treze digitos com zeros", "1222333000181", true, true, "<CNPJ>01222333000181</CNPJ>",
         {"C1|CNPJ|CNPJ|Conteúdo inválido"}},
        // A text with letters is no CNPJ or CPF: its digits alone would be
        // another number (55458808100 is a valid CPF), so nothing is written.
        {"CNPJ com letras", "55ABC458808100", true, true, "",
         {"C1-C2|CNPJ-CPF|CNPJ/CPF|Conteúdo inválido [55ABC458808100]"}},
        {"CNPJ com letras opcional", "12ABC34501DE35", false, false, "",
         {"C1-C2|CNPJ-CPF|CNPJ/CPF|Conteúdo inválido [12ABC34501DE35]"}},
        {"CPF com letra", "111.444.777-3X", true, true, "",
         {"C1-C2|CNPJ-CPF|CNPJ/CPF|Conteúdo inválido [111.444.777-3X]"}},
        {"outro sinal", "11222333+000181", true, true, "",
         {"C1-C2|CNPJ-CPF|CNPJ/CPF|Conteúdo inválido [11222333+000181]"}},
        {"brancos nas pontas", "  11222333000181 ", true, true, "<CNPJ>11222333000181</CNPJ>", {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TGerador g;
        g.Opcoes.FormatoAlerta = "%ID%|%TAG%|%DESCRICAO%|%MSG%";
        g.wCampoCNPJCPF("C1", "C2", c.numero, c.obrigatorio, c.zeros);
        EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
        EXPECT_EQ(g.ListaDeAlertas, c.alertas);
    }
}

// All calls go into one writer, so the output and the alert list run on in call order. A value
// with letters adds an alert but no element, which is why six calls yield four elements.
TEST(TGerador, CampoCNPJeCPFPorPais) {
    TGerador g;
    g.Opcoes.FormatoAlerta = "%ID%|%TAG%|%DESCRICAO%|%MSG%";
    g.wCampoCNPJ("E1", "11.222.333/0001-81", 1058, true);
    // Too short, yet written: the size alert comes first, then the one for the content.
    g.wCampoCNPJ("E2", "12345", 1058, true);
    // The same digits as in E1, but with another country code: the element is written empty and no
    // alert is raised.
    g.wCampoCNPJ("E3", "11222333000181", 2496, true);
    g.wCampoCPF("E4", "111.444.777-35", 1058, true);
    g.wCampoCNPJ("E5", "55ABC458808100", 1058, true);
    // Ends in the letter O, not in a zero, so it counts as a text with letters.
    g.wCampoCPF("E6", "5545880810O", 1058, true);
    EXPECT_EQ(g.ArquivoFormatoXML, "<CNPJ>11222333000181</CNPJ><CNPJ>12345</CNPJ><CNPJ/><CPF>11144477735</CPF>");
    EXPECT_EQ(g.ListaDeAlertas,
              (Alertas{"E2|CNPJ|CNPJ(MF)|Tamanho menor que o mínimo permitido [12345]",
                       "E2|CNPJ|CNPJ(MF)|Conteúdo inválido", "E5|CNPJ|CNPJ(MF)|Conteúdo inválido [55ABC458808100]",
                       "E6|CPF|CPF|Conteúdo inválido [5545880810O]"}));
}

// The prefix belongs to the name, not to the slash: closing "/Rps" must give </ns1:Rps>. Only the
// NFSe variants of the calls are used here.
TEST(TGerador, PrefixoNFSe) {
    TGerador g;
    g.Prefixo = "ns1:";
    g.wGrupoNFSe("Rps");
    g.wCampoNFSe(T::tcInt, "1", "Numero", 1, 9, 1, 12);
    g.wGrupoNFSe("/Rps");
    EXPECT_EQ(g.ArquivoFormatoXML, "<ns1:Rps><ns1:Numero>12</ns1:Numero></ns1:Rps>");
}

TEST(TGerador, FormaTXT) {
    TGerador g;
    // Without a layout the TXT form stays empty.
    g.wGrupo("ide", "B");
    // There is no layout row to take the value, so the field reaches the XML only.
    g.wCampo(T::tcStr, "B04", "natOp", 1, 60, 1, "VENDA");
    g.gtAjustarRegistros("NFe1");
    EXPECT_EQ(g.ArquivoFormatoTXT, "");

    TGerador t;
    // Each row holds its block key in angle brackets, the record name, and fields whose names end
    // in "¨". Rows come out in the order in which blocks are opened, not in layout order, and
    // block C, never opened, gives no record.
    t.LayoutArquivoTXT = {
        "<A>A|versao¨|Id¨|^ID^",
        "<B>B20A|cUF¨|natOp¨|xOpc¨",
        "<C>C|xNome¨",
        "<D>D01|x¨",
        "<E>Nota Fiscal|1",
    };
    // The attribute fills the field of the same name in record A, giving "4.00". The field Id gets
    // no value and stays empty between its pipes.
    t.wGrupo("infNFe versao=\"4.00\"", "A");
    t.wGrupo("ide", "B");
    t.wCampo(T::tcInt, "B02", "cUF", 2, 2, 1, 35);
    t.wCampo(T::tcStr, "B04", "natOp", 1, 60, 1, "VENDA");
    t.wGrupo("/ide");
    // Opened but never filled, so its record D01 is dropped at the end.
    t.wGrupo("vazio", "D");
    t.wGrupo("/vazio");
    // The lower-case ID still opens block E. Its row has no fields to fill and is therefore kept,
    // unlike the empty D01.
    t.wGrupo("x", "e");
    t.wGrupo("/x");
    t.wGrupo("/infNFe");
    // Must follow the last field: it puts the key in place of ^ID^, empties unfilled fields such
    // as xOpc and drops unused rows. The last letter of a record name comes out in lower case, so
    // B20A becomes B20a.
    t.gtAjustarRegistros("NFe1");
    EXPECT_EQ(t.ArquivoFormatoTXT, "A|4.00||NFe1\r\nB20a|35|VENDA|\r\nNota Fiscal|1\r\n");
}

TEST(TGerador, SalvarArquivo) {
    TempDir dir;
    TGerador g;
    // Without this the accents would be gone before saving, and the two files could not show their
    // different encodings.
    g.Opcoes.RetirarAcentos = false;
    g.wGrupo("a");
    g.wCampo(T::tcStr, "1", "b", 1, 60, 1, "Ação");
    g.wGrupo("/a");
    g.ArquivoFormatoTXT = "A|Ação";

    const std::string xml = dir.path + "/nota.xml";
    const std::string txt = dir.path + "/nota.txt";
    // The old file is longer than the new one, so a save that wrote over it without cutting it
    // would leave a tail behind.
    core::WriteFileAtomic(xml, "conteudo antigo mais longo que o novo ....................................");
    // The XML is the default format and is stored as UTF-8; the TXT goes out in Windows-1252,
    // where "ç" and "ã" are the single bytes E7 and E3. Saving adds a final CR LF to both.
    EXPECT_TRUE(g.SalvarArquivo(xml));
    EXPECT_TRUE(g.SalvarArquivo(txt, TdfeFormatoGravacao::fgTXT));
    EXPECT_EQ(core::ReadFileBytes(xml), "<a><b>Ação</b></a>\r\n");
    EXPECT_EQ(core::ReadFileBytes(txt), "A|A\xE7\xE3o\r\n");
    // Only the two documents are left in the folder (no temporary files).
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++n;
    EXPECT_EQ(n, 2);

    // A missing folder is not created; the caller gets an exception, not a false result.
    EXPECT_THROW(g.SalvarArquivo(dir.path + "/nao/existe/nota.xml"), core::EFileError);
}

// Conversions do not throw: a text or number that does not fit the asked type gives 0 or an empty
// date.
TEST(TValorCampo, Conversoes) {
    EXPECT_EQ(TValorCampo(" 42 ").AsInteger(), 42);
    EXPECT_EQ(TValorCampo("4x").AsInteger(), 0);
    // Beyond 32 bits the result is 0, not the low bits of the number; AsInt64 below returns it
    // whole.
    EXPECT_EQ(TValorCampo(int64_t{5000000000}).AsInteger(), 0);
    EXPECT_EQ(TValorCampo(int64_t{5000000000}).AsInt64(), 5000000000);
    EXPECT_EQ(TValorCampo(2.5).AsInt64(), 2);
    // Both comma and point work as the decimal separator, but a text with thousands separators is
    // no number and gives 0.
    EXPECT_DOUBLE_EQ(TValorCampo("1,5").AsFloat(), 1.5);
    EXPECT_DOUBLE_EQ(TValorCampo("1.000,50").AsFloat(), 0.0);
    // Currency keeps four decimal places as a whole number, so 1.5 is 15000 raw.
    EXPECT_EQ(TValorCampo(1.5).AsCurrency(), Currency::FromRaw(15000));
    EXPECT_EQ(TValorCampo(7).AsString(), "7");
    EXPECT_EQ(TValorCampo(EncodeDateTime(2017, 11, 19, 10, 20, 30)).AsString(), "19/11/2017 10:20:30");
    // A date at midnight is shown without a time part.
    EXPECT_EQ(TValorCampo(EncodeDate(2017, 11, 19)).AsString(), "19/11/2017");
    EXPECT_TRUE(TValorCampo("true").AsBoolean());
    EXPECT_FALSE(TValorCampo().AsBoolean());
    EXPECT_EQ(TValorCampo("2017").AsDateTime(), core::TDateTime());
}

// The writer never raises for a value: extreme or broken values are written
// as "0"/"0.00" or as they come, with the usual alerts.
TEST(TGerador, ValoresExtremosNuncaLevantamExcecao) {
    const double infinito = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Chosen for the edges of each conversion: numbers that are not finite or not representable as
    // integers, dates far out of range, bytes that are not valid UTF-8, and a text far over the
    // maximum of 20 used below.
    const TValorCampo valores[] = {
        nan, infinito, -infinito, 1e308, -1e308, 5e-324, int64_t{INT64_MIN}, int64_t{INT64_MAX},
        core::TDateTime(1e300), core::TDateTime(-1e300), core::TDateTime(nan), std::string("\xFF\xFE<&>\x01"),
        std::string(100000, 'x'), TValorCampo(), true,
    };
    for (T tipo : {T::tcStr, T::tcInt, T::tcDat, T::tcDatHor, T::tcEsp, T::tcDe2, T::tcDe3, T::tcDe4, T::tcDe10,
                   T::tcHor, T::tcDe6, T::tcDatCFe, T::tcHorCFe, T::tcDatVcto, T::tcDatHorCFe, T::tcBoolStr}) {
        for (const auto& v : valores) {
            // A new writer for each pair, so that the 100000-character text does not pile up in
            // one output.
            TGerador g;
            EXPECT_NO_THROW(g.wCampo(tipo, "F1", "x", 1, 20, 1, v, "Campo"));
        }
    }
    // The output for three such values: NaN gives the two-place zero, infinity gives the integer
    // zero, and an optional date out of range is treated as empty and left out.
    TGerador g;
    g.wCampo(T::tcDe2, "F1", "x", 1, 15, 1, nan);
    g.wCampo(T::tcInt, "F2", "y", 1, 15, 1, infinito);
    g.wCampo(T::tcDat, "F3", "z", 10, 10, 0, core::TDateTime(1e300));
    EXPECT_EQ(g.ArquivoFormatoXML, "<x>0.00</x><y>0</y>");
}

// ---------------------------------------------------------------------------
// The TXT form keeps its records apart from the values put into them. The
// result must be what the plain text rules give, with each value standing
// in the text as an opaque token until the very end: after each field the
// whole text cut into lines, the field's marker replaced in the rows of the
// last opened block, and the lines joined with CR LF; at the end each marker
// of the layout, in order, replaced once per line where found, the first
// "^ID^" of a line replaced by the key, and only then the tokens by their
// values, so that no value is ever read as a marker, a key or a group.

namespace {

// The reference for the TXT form. Nivel appends the layout rows of a block to txt, Campo puts
// tokens in their fields, Ajustar cleans up, and Saida turns one row into its final text. Rows
// keep their "<ID>" key until Saida, because Campo finds its block by it.
struct TXTDeReferencia {
    std::vector<std::string> layout;
    std::string txt, id;
    std::vector<std::string> valores;   // the value of each token
    // The two UTF-8 bytes of the "¨" that ends a field name in the layout.
    static constexpr std::string_view kMarca = "\xC2\xA8";

    // "\x01<n>\x02": no marker, key or group can be read in it.
    static std::string Ficha(size_t n) { return "\x01" + std::to_string(n) + "\x02"; }

    // An empty ID closes the current block without opening another: the key searched for becomes
    // "<>", so later fields find no row. Several layout rows may share one ID, and all of them are
    // appended.
    void Nivel(const std::string& ID) {
        id = core::UpperCase(ID);
        if (ID.empty()) return;
        for (const auto& l : layout)
            if (core::UpperCase(l).find("<" + id + ">") != std::string::npos) txt += l + "\r";
    }
    // Every run of "|", CR and LF out; one blank between the words it
    // parted, none at the ends or beside a blank of the value.
    static std::string SemSeparadores(const std::string& valor) {
        // Starts with one empty piece, so that text before the first separator has a place to go.
        // "a\nb" gives the pieces "a" and "b" and so "a b", while "35\r\n" gives "35" and an empty
        // piece, which adds no blank.
        std::vector<std::string> pedacos{""};
        for (size_t i = 0; i < valor.size(); ++i) {
            const bool fora = valor[i] == '|' || valor[i] == '\r' || valor[i] == '\n';
            // Only the first separator of a run starts a new piece; CR LF thus counts as one cut.
            const bool foraAntes = i > 0 && (valor[i - 1] == '|' || valor[i - 1] == '\r' || valor[i - 1] == '\n');
            if (fora && !foraAntes) pedacos.emplace_back();
            if (!fora) pedacos.back() += valor[i];
        }
        std::string r;
        for (const std::string& p : pedacos) {
            if (!r.empty() && !p.empty() && r.back() != ' ' && p.front() != ' ') r += ' ';
            r += p;
        }
        return r;
    }
    // True when a row took the value.
    bool Campo(const std::string& tag, const std::string& valor) {
        // The leading pipe is part of the search, so only a name right after a pipe is found. In
        // "|y¨z¨" the field z cannot be reached.
        const std::string nivel = "<" + id + ">", campo = "|" + core::UpperCase(tag) + std::string(kMarca);
        const std::string ficha = Ficha(valores.size());
        // The number of layout rows with this key is the number of rows the last opening appended.
        // Walking back from the end over that many matches fills the newest block and leaves
        // earlier ones of the same ID alone.
        size_t bloco = 0;
        for (const auto& l : layout) bloco += core::UpperCase(l).find(nivel) != std::string::npos;
        auto linhas = core::SplitLines(txt);
        bool recebido = false;
        for (auto it = linhas.rbegin(); it != linhas.rend() && bloco > 0; ++it) {
            // Positions found in this upper-cased copy are used on the row itself, so upper-casing
            // must not change the length of a row.
            const std::string m = core::UpperCase(*it);
            if (m.find(nivel) == std::string::npos) continue;
            --bloco;
            // One call fills just the first match in a row. A row with x twice needs two calls:
            // the first takes the first field, and the next call finds the second.
            if (auto p = m.find(campo); p != std::string::npos) {
                it->replace(p, campo.size(), "|" + ficha);
                recebido = true;
            }
        }
        // Stored even when no row took it, because the token number is the index in this list;
        // skipping one would shift every later token.
        valores.push_back(SemSeparadores(valor));
        txt = core::JoinLines(linhas);
        return recebido;
    }
    void Ajustar(const std::string& ID) {
        // Markers run from a pipe to the next "¨", in layout order. In "B01||x¨" the marker is
        // therefore "||x¨", both pipes included. Repeats are kept: a row with |v¨ twice puts it in
        // the list twice, and as each entry is replaced once per line, both are emptied.
        std::vector<std::string> marcas;
        for (const auto& l : layout)
            for (size_t pos = 0, p, q; (p = l.find('|', pos)) != std::string::npos &&
                                       (q = l.find(kMarca, p + 1)) != std::string::npos;
                 pos = q + kMarca.size())
                marcas.push_back(l.substr(p, q + kMarca.size() - p));
        std::vector<std::string> mantidas;
        for (auto& linha : core::SplitLines(txt)) {
            bool intocada = false;
            // A row still equal to its layout row got no value and is dropped, but only if the
            // layout row has fields; fixed rows stay.
            for (const auto& l : layout) intocada |= linha == l && l.find(kMarca) != std::string::npos;
            if (intocada || SoCompartilhados(linha)) continue;
            // The search starts at the second character, hence the length test first. The key goes
            // in before the markers are emptied.
            if (auto p = linha.size() > 1 ? linha.find("^ID^", 1) : std::string::npos; p != std::string::npos)
                linha.replace(p, 4, ID);
            for (const auto& m : marcas)
                if (auto p = linha.find(m); p != std::string::npos) linha.replace(p, m.size(), "|");
            mantidas.push_back(linha);
        }
        txt = core::JoinLines(mantidas);
    }
    // A line as written out: the key and the blanks after it cut, then each
    // token replaced by its value.
    std::string Saida(const std::string& linha) const {
        // The key is cut while the values are still tokens, so a ">" inside a value cannot be
        // taken for the end of the key.
        const size_t gt = linha.find('>');
        std::string r = gt == std::string::npos ? linha : core::Trim(linha.substr(gt + 1));
        // The search starts over from the front after each replacement, so the values passed to
        // the reference must not hold the byte \x01 themselves.
        for (size_t p; (p = r.find('\x01')) != std::string::npos;) {
            const size_t q = r.find('\x02', p);
            r.replace(p, q + 1 - p, valores[std::stoul(r.substr(p + 1, q - p - 1))]);
        }
        return r;
    }
    // Splits at each pipe and keeps empty parts, so position i means the same field in a row and
    // in its layout row. A text without pipes gives one part.
    static std::vector<std::string> Partes(const std::string& linha) {
        std::vector<std::string> r;
        for (size_t p = 0, q;; p = q + 1) {
            q = linha.find('|', p);
            r.push_back(linha.substr(p, q - p));
            if (q == std::string::npos) return r;
        }
    }
    // Expects the row to start with "<", which its callers test beforehand.
    static std::string Grupo(const std::string& l) { return core::UpperCase(l.substr(1, l.find('>') - 1)); }
    static std::string TagDe(const std::string& parte) {
        const size_t d = parte.find(kMarca);
        return d == std::string::npos ? "" : core::UpperCase(parte.substr(0, d));
    }
    // Written only in fields whose tag stands in another row of its group.
    bool SoCompartilhados(const std::string& linha) const {
        // Decides whether a filled row is dropped all the same. With rows B (cUF, x, x) and B01
        // (x, y) in one group, a value in x alone does not keep record B, as x also stands in B01;
        // a value in cUF does.
        const auto partes = Partes(linha);
        std::vector<std::string> iguais;
        for (const auto& l : layout)
            if (l.find(kMarca) != std::string::npos && l[0] == '<' && Partes(l)[0] == partes[0]) iguais.push_back(l);
        // The row must be traced back to one layout row by its key and record name; with none or
        // several the rule does not apply and the row is kept.
        if (iguais.size() != 1) return false;
        const auto modelo = Partes(iguais[0]);
        if (modelo.size() != partes.size()) return false;
        bool escrito = false, proprio = false;
        for (size_t i = 1; i < partes.size(); ++i) {
            // Differs from the layout only where a token was put, since this runs before the key
            // and the markers are replaced.
            if (partes[i] == modelo[i]) continue;
            escrito = true;
            int linhas = 0;
            for (const auto& l : layout) {
                if (l.find(kMarca) == std::string::npos || l[0] != '<' || Grupo(l) != Grupo(iguais[0])) continue;
                bool tem = false;
                // An empty tag never matches, so a part without a marker counts no rows and is
                // taken as the row's own.
                for (const auto& p : Partes(l)) tem |= !TagDe(modelo[i]).empty() && TagDe(p) == TagDe(modelo[i]);
                linhas += tem;
            }
            // Fewer than two rows with this tag means the field belongs to this row alone, and one
            // such field is enough to keep it.
            proprio |= linhas < 2;
        }
        return escrito && !proprio;
    }
};

// Fills the layout group by group, three times over, with the writer and
// with the plain reference rules: each field must reach a row in both or in
// neither, and after the final adjustment the lines must agree, the case of
// the record names aside (the writer lower-cases their last letter).
// `desvio` rotates the fields' order.
void CompararTXTComReferencia(const std::vector<std::string>& layout,
                              const std::vector<std::pair<std::string, std::string>>& campos,
                              const std::vector<const char*>& grupos, const std::string& id, size_t desvio = 0) {
    TGerador g;
    g.LayoutArquivoTXT = layout;
    TXTDeReferencia r{layout, "", "", {}};
    // Repeating the blocks puts several openings of one ID in the text, which shows whether a
    // field ever lands in an older one.
    for (int repeticao = 0; repeticao < 3; ++repeticao) {
        for (const char* grupo : grupos) {
            g.gtNivel(grupo);
            r.Nivel(grupo);
            for (size_t i = 0; i < campos.size(); ++i) {
                const auto& [tag, valor] = campos[(i + desvio) % campos.size()];
                bool recebido = false;
                const bool retirado = g.gtCampo(tag, valor, &recebido);
                // Both sides take the field in this step, so their states stay in line; at the
                // first disagreement the comparison ends, as later rows would only repeat it.
                ASSERT_EQ(recebido, r.Campo(tag, valor)) << desvio << " " << repeticao << " " << grupo << " " << tag;
                // gtCampo returns true when it had to take pipes or line breaks out of a value
                // that a row received.
                EXPECT_EQ(retirado, recebido && valor.find_first_of("|\r\n") != std::string::npos) << tag;
            }
        }
    }
    g.gtAjustarRegistros(id);
    r.Ajustar(id);
    const auto linhas = core::SplitLines(g.ArquivoFormatoTXT);
    const auto esperadas = core::SplitLines(r.txt);
    // The loop below reads both lists by one index, so their sizes must agree first.
    ASSERT_EQ(linhas.size(), esperadas.size()) << desvio;
    for (size_t i = 0; i < linhas.size(); ++i) {
        const std::string e = r.Saida(esperadas[i]);
        // The end of the record name, or the whole line when it has no pipe. Up to here case is
        // ignored; from the pipe on the texts must be equal byte for byte.
        const size_t barra = std::min(e.find('|'), e.size());
        EXPECT_EQ(core::LowerCase(linhas[i].substr(0, barra)), core::LowerCase(e.substr(0, barra)))
            << desvio << " linha " << i;
        EXPECT_EQ(linhas[i].substr(std::min(barra, linhas[i].size())), e.substr(barra)) << desvio << " linha " << i;
    }
}

} // namespace

TEST(GeradorTXT, CamposEAjusteIguaisAsRegrasSimples) {
    const std::string d = "\xC2\xA8";
    // Covers a field name used twice in a row, an empty field, two names without a pipe between
    // them, and names shared by rows of one group. SEM is never opened, yet its markers still
    // belong to the list used in the final adjustment.
    const std::vector<std::string> layout = {
        "<A> A|versao" + d + "|Id" + d + "^ID^", "<B> B|cUF" + d + "|x" + d + "|x" + d + "|",
        "<B> B01||x" + d + "|y" + d + "z" + d + "|", "<C> C|x" + d + "y" + d + "|Y" + d, "<SEM> fixa|sem" + d,
    };
    // Values with markers, keys, groups, pipes and line breaks of their own.
    const std::vector<std::pair<std::string, std::string>> campos = {
        {"versao", "3.10"}, {"x", "y" + d}, {"cUF", "35\r\n"}, {"x", "|x" + d}, {"y", "a\nb"},
        {"Y", "Z"},         {"x", ""},       {"cuf", "C" + d},  {"z", "1"},     {"id", "\r"},
        {"y", "^ID^"},      {"x", "<B> B|x" + d}, {"versao", "^id^ <C>"},
    };
    // Starts the field list at entries 0, 3 and 6, so that different values reach the repeated
    // fields first.
    for (size_t ordem = 0; ordem < 3; ++ordem)
        CompararTXTComReferencia(layout, campos, {"A", "B", "C", "B"}, "NFe1", ordem * 3);
}

// A text field is written by the general rule: the trimmed value through
// TratarTextoXML (when asked), the whole element passed through
// Windows-1252. Values that need nothing are copied straight in and pure
// ASCII elements skip the code-page pass: the result must not change.
TEST(TGerador, CamposDeTextoIguaisARegraGeral) {
    // No value here is blank after trimming, because a blank one would be written as an empty
    // element and not by the rule rebuilt below.
    const std::string valores[] = {
        "VENDA DE MERCADORIA", "  a  b  ", "Pão & Cia <Ltda> \"x\" 'y'", "Łódź 漢字 😀", "€uro ÿ", "a\r\nb\nc",
        "x\x01y\x1B", "tab\tX", "1.234,56", "-0.005", "\xC3", "\xC3\xA7\xC3", "a   b", "~!@#$%^*()_+-=[]{};:,./?|`",
    };
    // Two of these have non-ASCII letters outside the value, in the tag or the attribute, so the
    // code-page pass is needed even when the value is plain ASCII.
    const std::pair<std::string, std::string> tags[] = {{"xNome", ""}, {"xNome", "a=\"1\""}, {"xçã", ""},
                                                        {"x", "d=\"é\""}};
    // Each of the four low bits switches one option, which gives all 16 combinations.
    for (int opcoes = 0; opcoes < 16; ++opcoes) {
        for (bool parse : {true, false}) {
            for (const auto& [tag, atributo] : tags) {
                for (const std::string& valor : valores) {
                    TGerador g;
                    g.Opcoes.RetirarEspacos = opcoes & 1;
                    g.Opcoes.RetirarAcentos = opcoes & 2;
                    g.Opcoes.IdentarXML = opcoes & 4;
                    // Counts only when indenting is on: level 2 then puts six blanks before the
                    // element.
                    g.Opcoes.NivelIdentacao = (opcoes & 8) ? 2 : 0;
                    g.wCampo(T::tcStr, "F1", tag, 0, 1000, 1, valor, "Campo", parse, atributo);

                    // The expected element is built from the shared text functions alone, so what
                    // is compared is how wCampo combines them, including its shortcuts.
                    const std::string conteudo = core::Trim(valor);
                    const std::string texto =
                        parse ? TratarTextoXML(g.Opcoes.RetirarEspacos, conteudo, g.Opcoes.RetirarAcentos, true, ";")
                              : conteudo;
                    std::string elemento = "<" + tag + (atributo.empty() ? "" : " " + atributo) + ">" + texto +
                                           "</" + tag + ">";
                    if (g.Opcoes.IdentarXML)
                        elemento = std::string(static_cast<size_t>(g.Opcoes.NivelIdentacao * 3), ' ') + elemento + "\r\n";
                    // The pass covers the whole element, tag and attribute included, and not just
                    // the value.
                    EXPECT_EQ(g.ArquivoFormatoXML, NormalizarParaAnsi(elemento))
                        << "[" << valor << "] " << tag << " " << atributo << " opcoes " << opcoes << " parse " << parse;
                }
            }
        }
    }
}

// More TXT cases against the plain rules: line breaks of every kind in the
// values, lower-case IDs and tags, a marker repeated in a row and markers
// glued together, IDs opened again and again.
TEST(GeradorTXT, QuebrasMarcasRepetidasEIDsEmMinusculas) {
    const std::string d = "\xC2\xA8";
    // The keys a1 and A1 differ only in case and so form one block: opening either appends both
    // rows. Fields v and w stand in both rows, so they cannot keep a record by themselves.
    const std::vector<std::string> layout = {
        "<a1> A|v" + d + "|v" + d + "|w" + d + "w" + d, "<A1> A2|W" + d + "|v" + d, "<b> B|q" + d + "|^ID^",
        "<b> B2|Q" + d + "q" + d + "|r" + d,
    };
    const std::vector<std::pair<std::string, std::string>> campos = {
        {"v", "1\n\r2"}, {"w", "x\ry"}, {"V", "|v" + d}, {"q", ""}, {"Q", "z\n"}, {"r", "\r\n"},
        {"W", "w" + d},  {"v", "fim"},  {"q", "q"},     {"r", "<b>"},
    };
    CompararTXTComReferencia(layout, campos, {"a1", "b", "A1", "b"}, "NFe9");
}

// The writer keeps what it read of its lists and layout between calls: a
// list changed midway takes effect at once, and a copy of a writer carries
// on exactly as the original.
TEST(TGerador, ListasAlteradasECopiaSeguemIguais) {
    const std::string d = "\xC2\xA8";
    TGerador g;
    g.LayoutArquivoTXT = {"<A> A|x" + d + "|y" + d, "<B> B|x" + d};
    // Keeps the root out of the tag path from the start, which leaves just <ide> at the first
    // check.
    g.IgnorarTagNivel = "|raiz|";
    g.wGrupo("raiz a=\"1\"", "A");
    g.wGrupo("ide", "B");
    g.wCampo(T::tcStr, "1", "x", 1, 10, 1, "um");
    EXPECT_EQ(g.TagNivel, "<ide>");

    // Taken in the middle of the document, with two groups open and one TXT field filled, so the
    // copy must carry the pending state too.
    TGerador copia = g;
    for (TGerador* w : {&g, &copia}) {
        // Changed between calls: emit must be left out of the path at once, which the empty "TAG:"
        // in the expected alert shows.
        w->IgnorarTagNivel = "|raiz|emit|";
        w->wGrupo("/ide");
        w->wGrupo("emit", "A");
        w->wCampo(T::tcStr, "2", "y", 1, 10, 1, "dois");
        // No layout row has a field z, so this one reaches the XML and the alert list but not the
        // TXT.
        w->wCampo(T::tcStr, "3", "z", 5, 10, 1, "ab");
        w->wGrupo("/emit");
        w->wGrupo("/raiz");
        w->gtAjustarRegistros("ID1");
    }
    EXPECT_EQ(copia.ArquivoFormatoXML, g.ArquivoFormatoXML);
    EXPECT_EQ(copia.ArquivoFormatoTXT, g.ArquivoFormatoTXT);
    EXPECT_EQ(copia.ListaDeAlertas, g.ListaDeAlertas);
    EXPECT_EQ(g.TagNivel, "");
    EXPECT_EQ(g.ListaDeAlertas, Alertas{"TAG: ID:3/z() - Tamanho menor que o mínimo permitido [ab]."});
    // The first opening of A got no value and is dropped. The second was filled in y only, so x
    // stays empty and the record follows B, in the order of opening.
    EXPECT_EQ(g.ArquivoFormatoTXT, "B|um\r\nA||dois\r\n");
}
