// The receipt printer's Epson stream played back by the test-only ESC/POS
// reader: a receipt-like print with every attribute on both roll widths
// (pictures saved in the build folder, symbols read back by zbar), the code
// pages, the layout of lines, and the strictness that makes a stray command
// fail a test.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <filesystem>

#include "core/Files.h"
#include "receipt/FscPosPrinter.h"
#include "tests/receipt/ReceiptTeste.h"
#include "tests/receipt/escpos/EscPos.h"

using namespace receipt;
using namespace escpostest;
using receipttest::ImpressoraGravada;
using namespace std::string_literals;

namespace {

const TLinha* AcharLinha(const TTrilha& t, const std::string& palavras) {
    for (const auto& e : t.Elementos)
        if (const auto* l = std::get_if<TLinha>(&e.Conteudo); l && l->Texto().find(palavras) != std::string::npos) return l;
    return nullptr;
}

// The run of the line that holds the words (the line must exist).
TTrecho AcharTrecho(const TTrilha& t, const std::string& palavras) {
    const TLinha* l = AcharLinha(t, palavras);
    if (l)
        for (const auto& tr : l->Trechos)
            if (tr.Texto.find(palavras) != std::string::npos) return tr;
    ADD_FAILURE() << "sem o trecho \"" << palavras << "\"";
    return {};
}

std::string PastaPng() {
    std::filesystem::create_directories(PDV_RECEIPT_PNG_DIR);
    return PDV_RECEIPT_PNG_DIR;
}

const std::string kUrlQr =
    "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35261212345678000190650010000012341000012345|2|2|1|"
    "3A7F2C9E0B1D4A5F6E7D8C9B0A1F2E3D4C5B6A79";

struct TLargura {
    TBobina Bobina;
    int Colunas;
    const char* Nome;
};

class ReciboDeTeste : public ::testing::TestWithParam<TLargura> {};

// A receipt-like print with every attribute the command set has, through the
// component on a file port, read back from the file.
TEST_P(ReciboDeTeste, TodosOsAtributos) {
    const TLargura largura = GetParam();
    const std::string base = PastaPng() + "/recibo-" + largura.Nome;
    std::filesystem::remove(base + ".escpos");

    TFscPosPrinter p;
    p.SetModelo(TFscPosPrinterModelo::ppEscPosEpson);
    p.Esperar = [](int) {};
    p.SetPorta("file:" + base + ".escpos");
    p.ColunasFonteNormal = largura.Colunas;
    p.LinhasEntreCupons = 2;
    p.ConfigLogo().KeyCode1 = 'L';
    p.ConfigLogo().KeyCode2 = 'G';
    p.Ativar();
    auto& b = p.Buffer();
    b.Add("</zera></ce></logo>");
    b.Add("<e><n>LOJA EXEMPLO</n></e>");
    b.Add("<ce>Rua das Acácias, 12 - São João</ce>");
    b.Add("</linha_dupla>");
    b.Add("</ae><n>Negrito</n> <s>Sublinhado</s> <in>Invertido</in>");
    b.Add("</fb>Fonte B: AÇÃO coração é ü</fa>");
    b.Add("<c>Condensado: mais colunas por linha</c>");
    b.Add("<ad>Alinhado à direita</ad>");
    b.Add("</linha_simples>");
    p.Imprimir();
    p.ImprimirCmd("\x1D\x21\x11");   // double width and height: no tag asks for it
    p.ImprimirLinha("TOTAL 12,34");
    p.ImprimirCmd("\x1D\x21\x00"s);
    b.Add("<e>Largura dupla</e>");
    b.Add("</ce><qrcode>" + TFscPosPrinter::EscaparTags(kUrlQr) + "</qrcode>");
    b.Add("<barra_mostrar>1</barra_mostrar><ean13>789123456789</ean13>");
    b.Add("<code128>PDV-2026</code128>");
    b.Add("</ae>Produto " + TFscPosPrinter::EscaparTags("</corte_total>"));
    b.Add("</abre_gaveta></beep></corte_parcial>");
    p.Imprimir();
    p.Desativar();

    const std::string bytes = core::ReadFileBytes(base + ".escpos");
    const TResultado r = Interpretar(bytes, largura.Bobina);
    ASSERT_TRUE(r.Ok()) << r.Erro;
    const TTrilha& t = r.Trilha;

    EXPECT_EQ(AcharTrecho(t, "LOJA EXEMPLO").Atributos, (TAtributos{.Negrito = true, .Largura = 2}));
    EXPECT_EQ(AcharLinha(t, "LOJA")->Alinhamento, TAlinhamento::Centro);
    EXPECT_NE(AcharLinha(t, "Rua das Acácias, 12 - São João"), nullptr);
    EXPECT_EQ(AcharTrecho(t, "Negrito").Atributos, (TAtributos{.Negrito = true}));
    EXPECT_EQ(AcharTrecho(t, "Sublinhado").Atributos, (TAtributos{.Sublinhado = 1}));
    EXPECT_EQ(AcharTrecho(t, "Invertido").Atributos, (TAtributos{.Invertido = true}));
    EXPECT_EQ(AcharTrecho(t, "Fonte B: AÇÃO coração é ü").Atributos, (TAtributos{.FonteB = true}));
    EXPECT_EQ(AcharTrecho(t, "Condensado").Atributos, (TAtributos{.FonteB = true}));
    EXPECT_EQ(AcharTrecho(t, "TOTAL 12,34").Atributos, (TAtributos{.Largura = 2, .Altura = 2}));
    EXPECT_EQ(AcharTrecho(t, "Largura dupla").Atributos, (TAtributos{.Largura = 2}));
    EXPECT_EQ(AcharLinha(t, "Largura dupla")->Alinhamento, TAlinhamento::Esquerda);

    // Padded blocks and rules fill the line exactly; nothing wraps.
    const std::vector<std::string> textos = t.Textos();
    const int largo = static_cast<int>(largura.Bobina);
    EXPECT_EQ(AcharLinha(t, "Alinhado à direita")->LarguraPontos(), largo);
    EXPECT_EQ(AcharLinha(t, std::string(static_cast<size_t>(largura.Colunas), '='))->LarguraPontos(), largo);
    EXPECT_NE(std::find(textos.begin(), textos.end(), std::string(static_cast<size_t>(largura.Colunas), '-')), textos.end());
    EXPECT_NE(std::find(textos.begin(), textos.end(), "Produto </corte_total>"), textos.end());
    for (const auto& l : t.Todos<TLinha>()) EXPECT_LE(l.LarguraPontos(), largo) << l.Texto();

    const auto qrs = t.Todos<TQrCode>();
    ASSERT_EQ(qrs.size(), 1u);
    EXPECT_EQ(qrs[0].Dados, kUrlQr);
    EXPECT_EQ(qrs[0].Modelo, 2);
    EXPECT_EQ(qrs[0].Modulo, 4);
    EXPECT_EQ(qrs[0].NivelErro, 'L');
    EXPECT_EQ(qrs[0].Alinhamento, TAlinhamento::Centro);
    const auto barras = t.Todos<TCodigoBarras>();
    ASSERT_EQ(barras.size(), 2u);
    EXPECT_EQ(barras[0].Sistema, 'C');
    EXPECT_EQ(barras[0].Legenda, "7891234567895");
    EXPECT_EQ(barras[0].PosicaoLegenda, 2);
    EXPECT_EQ(barras[1].Dados, "{BPDV-2026");
    const auto cortes = t.Todos<TCorte>();
    ASSERT_EQ(cortes.size(), 1u);   // the product's name cuts nothing
    EXPECT_TRUE(cortes[0].Parcial);
    const auto gavetas = t.Todos<TGaveta>();
    ASSERT_EQ(gavetas.size(), 1u);
    EXPECT_EQ(gavetas[0].Pino, 2);
    EXPECT_EQ(gavetas[0].LigadoMs, 100);
    EXPECT_EQ(gavetas[0].DesligadoMs, 400);
    EXPECT_EQ(t.Todos<TBeep>().size(), 1u);
    const auto logos = t.Todos<TLogo>();
    ASSERT_EQ(logos.size(), 1u);
    EXPECT_EQ(logos[0].Chave, "L G");
    // The drawer and the beep, the two lines fed between receipts, the cut,
    // and the empty line of the line feed that ends the markup line.
    ASSERT_GE(t.Elementos.size(), 6u);
    const auto fim = t.Elementos.end();
    EXPECT_TRUE(std::holds_alternative<TGaveta>((fim - 6)->Conteudo));
    EXPECT_TRUE(std::holds_alternative<TBeep>((fim - 5)->Conteudo));
    EXPECT_TRUE(std::holds_alternative<TCorte>((fim - 2)->Conteudo));
    EXPECT_EQ(std::vector<std::string>(textos.end() - 3, textos.end()), (std::vector<std::string>{"", "", ""}));

    // The picture, and what a scanner reads from it.
    SalvarPng(t, base + ".png");
    const auto simbolos = LerSimbolos(base + ".png");
    EXPECT_NE(std::find(simbolos.begin(), simbolos.end(), "QR-Code:" + kUrlQr), simbolos.end()) << ::testing::PrintToString(simbolos);
    EXPECT_NE(std::find(simbolos.begin(), simbolos.end(), "EAN-13:7891234567895"), simbolos.end()) << ::testing::PrintToString(simbolos);
    EXPECT_NE(std::find(simbolos.begin(), simbolos.end(), "CODE-128:PDV-2026"), simbolos.end()) << ::testing::PrintToString(simbolos);
}

INSTANTIATE_TEST_SUITE_P(Bobinas, ReciboDeTeste,
                         ::testing::Values(TLargura{TBobina::mm80, 48, "80mm"}, TLargura{TBobina::mm58, 32, "58mm"}),
                         [](const auto& i) { return std::string("b") + i.param.Nome; });

// The component's code-page conversion and ESC t numbers against the
// system's own tables: a letter the page lacks loses its accent.
TEST(EscPosInterpretador, PaginasDeCodigo) {
    struct Caso {
        TFscPosPaginaCodigo Pagina;
        int Numero;
        const char* Esperado;
    };
    const Caso casos[] = {
        {TFscPosPaginaCodigo::pc437, 437, "AÇAO coraçao ü ñ"},
        {TFscPosPaginaCodigo::pc850, 850, "AÇÃO coração ü ñ"},
        {TFscPosPaginaCodigo::pc852, 852, "AÇAO coraçao ü n"},
        {TFscPosPaginaCodigo::pc860, 860, "AÇÃO coração ü ñ"},
        {TFscPosPaginaCodigo::pc1252, 1252, "AÇÃO coração ü ñ"},
    };
    for (const auto& c : casos) {
        ImpressoraGravada imp;
        imp.Printer.PaginaDeCodigo = c.Pagina;
        imp.Printer.Ativar();
        imp.Printer.ImprimirLinha("AÇÃO coração ü ñ");
        const TResultado r = Interpretar(imp.Enviado);
        ASSERT_TRUE(r.Ok()) << r.Erro;
        ASSERT_EQ(r.Trilha.Todos<TLinha>().size(), 1u) << c.Numero;
        EXPECT_EQ(r.Trilha.Todos<TLinha>()[0].PaginaCodigo, c.Numero);
        EXPECT_EQ(r.Trilha.Textos()[0], c.Esperado) << c.Numero;
    }
}

// Line feeds, full lines and line heights as the printer lays them out.
TEST(EscPosInterpretador, LinhasEAlturas) {
    struct Caso {
        std::string Bytes;
        TBobina Bobina;
        std::vector<std::string> Linhas;
        std::vector<int> Alturas;
    };
    const std::string a48(48, 'a'), b32(32, 'b');
    const Caso casos[] = {
        {"\n\n", TBobina::mm80, {"", ""}, {30, 30}},
        {a48 + "\n", TBobina::mm80, {a48}, {30}},                               // full, no blank line after it
        {a48 + "x\n", TBobina::mm80, {a48, "x"}, {30, 30}},                     // the 49th character starts a line
        {"\x1D\x21\x10" + b32 + "\n", TBobina::mm58, {std::string(16, 'b'), std::string(16, 'b')}, {30, 30}},
        {"\x1B\x21\x01" + std::string(42, 'c') + "\n", TBobina::mm58, {std::string(42, 'c')}, {30}},
        {"a\x1D\x21\x01"s + "B\n\x1D\x21\x00"s, TBobina::mm80, {"aB"}, {48}},     // the tallest character sets the feed
        {"\x1B\x33\x10" "a\n\x1B\x32" "b\n", TBobina::mm80, {"a", "b"}, {24, 30}},
        {"\x1B\x33\x40\n", TBobina::mm80, {""}, {64}},
        {"a\r\n", TBobina::mm80, {"a"}, {30}},
    };
    for (const auto& c : casos) {
        const TResultado r = Interpretar(c.Bytes, c.Bobina);
        ASSERT_TRUE(r.Ok()) << r.Erro;
        EXPECT_EQ(r.Trilha.Textos(), c.Linhas) << receipttest::Hex(c.Bytes);
        std::vector<int> alturas;
        for (const auto& e : r.Trilha.Elementos) alturas.push_back(e.Altura);
        EXPECT_EQ(alturas, c.Alturas) << receipttest::Hex(c.Bytes);
    }
}

// Anything the reader does not know, a parameter out of the manual's range,
// a command cut short, or a command the printer takes only at the start of
// a line arriving after text stops it at the offending byte.
TEST(EscPosInterpretador, SequenciaDesconhecidaFalha) {
    struct Caso {
        std::string Bytes;
        size_t Posicao;
        const char* Trecho;
    };
    const Caso casos[] = {
        {"abc\x1B\x99\n", 3, "[1B 99 0A]: sequência ESC desconhecida"},
        {"\x07", 0, "[07]: byte de controle desconhecido"},
        {"\x0F" "abc\n", 0, "byte de controle desconhecido"},   // condensed of other command families
        {"ok\n\x1B", 3, "comando incompleto"},
        {"\x1D\x28\x6B\x10\x00\x31\x50\x30"s + "ab"s, 0, "comando incompleto"},
        {"\x1D\x28\x6B\x03\x00\x31\x51\x30"s, 0, "sem dados guardados"},
        {"\x1D\x28\x6B\x03\x00\x31\x52\x30"s, 0, "função do QR Code"},
        {"\x1D\x28\x6B\x04\x00\x31\x41\x33\x00"s, 0, "modelo fora de 1 e 2"},
        {"\x1D\x28\x6B\x03\x00\x31\x43\x11"s, 0, "módulo fora de 1-16"},
        {"abc\x1D\x56\x00"s, 3, "só o aceita no início da linha"},
        {"abc\x1B\x61\x01", 3, "ESC a depois de texto"},
        {"abc\x1B\x40", 3, "ESC @ depois de texto"},
        {"\x1B\x74\x05", 0, "ESC t"},
        {"\x1B\x4D\x02", 0, "só as fontes A e B"},
        {"\x1D\x21\x88", 0, "GS ! fora da faixa"},
        {"\x1D\x6B\x43\x05" "12345", 0, "EAN-13 pede 12 ou 13 dígitos"},
        {"\x1D\x6B\x49\x03" "ABC", 0, "Code 128 sem"},
        {"\x1D\x6B\x52\x03" "123", 0, "sistema fora de 65-73"},
        {"\x1D\x77\x07", 0, "largura da barra fora de 2-6"},
        {"\x1C\x70\x00\x00"s, 0, "imagem 0"},
        {"\x1D\x28\x4C\x06\x00\x30\x45\x20\x20\x03\x01"s, 0, "ampliação fora de 1-2"},
        {"x\n\x1B\x70\x02\x32\xC8", 2, "conector"},
        {"sem fim de linha", 0, "texto sem avanço de linha no fim"},
    };
    for (const auto& c : casos) {
        const TResultado r = Interpretar(c.Bytes);
        EXPECT_FALSE(r.Ok()) << receipttest::Hex(c.Bytes);
        EXPECT_EQ(r.PosicaoErro, c.Posicao) << r.Erro;
        EXPECT_NE(r.Erro.find("posição " + std::to_string(c.Posicao) + " ["), std::string::npos) << r.Erro;
        EXPECT_NE(r.Erro.find(c.Trecho), std::string::npos) << r.Erro;
    }
}

// A stray command in data is caught: a name with a cut tag that nobody
// escaped sends a cut in the middle of the line, which the reader refuses.
TEST(EscPosInterpretador, ComandoNoMeioDosDados) {
    const std::string nome = "Produto </corte_total> 1";
    for (const bool escapar : {true, false}) {
        ImpressoraGravada imp;
        imp.Printer.LinhasEntreCupons = 0;
        imp.Printer.Ativar();
        imp.Printer.ImprimirLinha(escapar ? TFscPosPrinter::EscaparTags(nome) : nome);
        const TResultado r = Interpretar(imp.Enviado);
        if (escapar) {
            ASSERT_TRUE(r.Ok()) << r.Erro;
            EXPECT_TRUE(r.Trilha.Todos<TCorte>().empty());
            EXPECT_EQ(r.Trilha.Textos(), std::vector<std::string>{nome});
        } else {
            EXPECT_NE(r.Erro.find("GS V depois de texto"), std::string::npos) << r.Erro;
        }
    }
}

// The five makers' sets read back: every kind of command a receipt uses,
// through the printer component of each maker, gives the same trail.
TEST(EscPosInterpretador, OsCincoConjuntos) {
    for (const auto& marca : receipttest::kMarcas) {
        SCOPED_TRACE(marca.Nome);
        ImpressoraGravada imp(marca.Modelo);
        imp.Printer.LinhasEntreCupons = 1;
        imp.Printer.Ativar();
        auto& b = imp.Printer.Buffer();
        b.Add("</zera></ce></logo>");
        b.Add("</ae><n>Negrito</n> <e>Expandido</e>");
        b.Add("<c>Condensado</c> <s>Sublinhado</s> São João");
        b.Add("</ad>Direita");
        b.Add("</ce><qrcode>" + TFscPosPrinter::EscaparTags(kUrlQr) + "</qrcode>");
        b.Add("</ae><barra_mostrar>1</barra_mostrar><ean13>789123456789</ean13>");
        b.Add("</abre_gaveta></beep></corte_parcial>");
        imp.Printer.Imprimir();
        const TResultado r = Interpretar(imp.Enviado, TBobina::mm80, marca.Fabricante);
        ASSERT_TRUE(r.Ok()) << r.Erro;
        const TTrilha& t = r.Trilha;
        EXPECT_EQ(AcharTrecho(t, "Negrito").Atributos, (TAtributos{.Negrito = true}));
        EXPECT_EQ(AcharTrecho(t, "Expandido").Atributos, (TAtributos{.Largura = 2}));
        EXPECT_EQ(AcharTrecho(t, "Condensado").Atributos, (TAtributos{.FonteB = true}));
        EXPECT_EQ(AcharTrecho(t, "Sublinhado").Atributos, (TAtributos{.Sublinhado = 1}));
        EXPECT_NE(AcharLinha(t, "São João"), nullptr);
        ASSERT_NE(AcharLinha(t, "Direita"), nullptr);
        EXPECT_EQ(AcharLinha(t, "Direita")->Alinhamento, TAlinhamento::Direita);
        const auto qrs = t.Todos<TQrCode>();
        ASSERT_EQ(qrs.size(), 1u);
        EXPECT_EQ(qrs[0].Dados, kUrlQr);
        EXPECT_EQ(qrs[0].Alinhamento, TAlinhamento::Centro);
        const auto barras = t.Todos<TCodigoBarras>();
        ASSERT_EQ(barras.size(), 1u);
        EXPECT_EQ(barras[0].Legenda, "7891234567895");
        EXPECT_EQ(t.Todos<TLogo>().size(), 1u);
        EXPECT_EQ(t.Todos<TGaveta>().size(), 1u);
        EXPECT_EQ(t.Todos<TBeep>().size(), 1u);
        const auto cortes = t.Todos<TCorte>();
        ASSERT_EQ(cortes.size(), 1u);
        // Daruma has a single cut.
        EXPECT_EQ(cortes[0].Parcial, marca.Fabricante != TFabricante::Daruma);
        SalvarPng(t, PastaPng() + "/conjunto-" + marca.Nome + ".png");
    }
}

// Each set's reader is as strict as Epson's: another maker's command, a
// parameter out of range, a command with no end, a cut after text. And a
// maker's cut that came in the middle of the text is counted: two cuts.
TEST(EscPosInterpretador, ConjuntosEstritos) {
    using F = TFabricante;
    struct Caso {
        F Fabricante;
        std::string Bytes;
        size_t Posicao;
        const char* Trecho;
    };
    const Caso casos[] = {
        {F::Epson, "\x1B\x34"s, 0, "sequência ESC desconhecida"},   // italic is Diebold's
        {F::Diebold, "\x1D\x28\x6B\x04\x00\x31\x41\x32\x00"s, 0, "função do QR Code que o conjunto não usa"},
        {F::Diebold, "\x1D\x30\x39\x0A"s, 0, "logotipo fora de 0-9"},
        {F::Bematech, "\x1D\x56\x00"s, 0, "sequência GS desconhecida"},
        {F::Bematech, "abc\x1B\x77"s, 3, "ESC w depois de texto"},
        {F::Bematech, "\x1B\x57\x02"s, 0, "ESC W fora de 0-1"},
        {F::Bematech, "\x1D\x6B\x0B" "LA,abc\x00"s, 0, "sistema fora de 65-73"},   // Elgin's QR code
        {F::Elgin, "\x1D\x6B\x51\x00\x08\x00\x01\x03\x00" "abc"s, 0, "sistema fora de 65-73"},   // Bematech's
        {F::Elgin, "\x1D\x6B\x0B" "LA,abc"s, 0, "sem o NUL que o termina"},
        {F::Daruma, "\x1D\x56\x00"s, 0, "byte de controle desconhecido"},
        {F::Daruma, "\x1B\x61\x01"s, 0, "sequência ESC desconhecida"},   // its alignment is ESC j
        {F::Daruma, "ok\n\x1B\xC6"s + std::string(39, 'X'), 3, "comando incompleto"},
        {F::Daruma, "\x1B\x62\x05\x02\x32\x00" "ABC"s, 0, "sem o NUL que o termina"},
        {F::Daruma, "\x1B\x81\x05\x00\x03\x00" "abc"s, 0, "módulo fora de 4-7"},
    };
    for (const auto& c : casos) {
        const TResultado r = Interpretar(c.Bytes, TBobina::mm80, c.Fabricante);
        EXPECT_FALSE(r.Ok()) << receipttest::Hex(c.Bytes);
        EXPECT_EQ(r.PosicaoErro, c.Posicao) << r.Erro;
        EXPECT_NE(r.Erro.find(c.Trecho), std::string::npos) << r.Erro;
    }
    for (const auto& marca : receipttest::kMarcas) {
        ImpressoraGravada imp(marca.Modelo);
        const std::string corte = imp.Printer.PosPrinterClass().Cmd().CorteTotal;
        const TResultado r = Interpretar("Gelato\n" + corte + "Grande\n" + corte, TBobina::mm80, marca.Fabricante);
        ASSERT_TRUE(r.Ok()) << marca.Nome << ": " << r.Erro;
        EXPECT_EQ(r.Trilha.Todos<TCorte>().size(), 2u) << marca.Nome;
        EXPECT_EQ(r.Trilha.Textos(), (std::vector<std::string>{"Gelato", "Grande"})) << marca.Nome;
    }
}

// The data of a QR code or a barcode is the symbol's: control bytes in it
// stay in the symbol (left out only where the command ends at a NUL: the
// Elgin QR code, the Daruma barcode) and never act as commands. A QR code
// longer than any symbol holds is cut, so its length never wraps around.
TEST(EscPosInterpretador, DadosDeSimbolosNaoViramComandos) {
    const std::string qr = "https://exemplo/qrcode?p=1\x1DV\x00\x1Bp\x00\x32\x32|2"s;
    const std::string barras = "AB\x1DV\x00" "C\x1Bp"s;
    const auto semNul = [](std::string t) {
        t.erase(std::remove(t.begin(), t.end(), '\0'), t.end());
        return t;
    };
    for (const auto& marca : receipttest::kMarcas) {
        SCOPED_TRACE(marca.Nome);
        ImpressoraGravada imp(marca.Modelo);
        imp.Printer.LinhasEntreCupons = 0;
        imp.Printer.Ativar();
        imp.Printer.Buffer().Add("</ce><qrcode>" + TFscPosPrinter::EscaparTags(qr) + "</qrcode>");
        imp.Printer.Buffer().Add("</ae><code93>" + barras + "</code93>");
        imp.Printer.Buffer().Add("</corte_total>");
        imp.Printer.Imprimir();
        TResultado r = Interpretar(imp.Enviado, TBobina::mm80, marca.Fabricante);
        ASSERT_TRUE(r.Ok()) << r.Erro;
        EXPECT_EQ(r.Trilha.Todos<TCorte>().size(), 1u);
        EXPECT_TRUE(r.Trilha.Todos<TGaveta>().empty());
        ASSERT_EQ(r.Trilha.Todos<TQrCode>().size(), 1u);
        EXPECT_EQ(r.Trilha.Todos<TQrCode>()[0].Dados, marca.Fabricante == TFabricante::Elgin ? semNul(qr) : qr);
        ASSERT_EQ(r.Trilha.Todos<TCodigoBarras>().size(), 1u);
        EXPECT_EQ(r.Trilha.Todos<TCodigoBarras>()[0].Dados,
                  marca.Fabricante == TFabricante::Daruma ? semNul(barras) : barras);

        // 65536 digits and a cut: the length field of two bytes would wrap
        // around and leave the cut to the printer; cut at 7089, the symbol
        // is whole and the cut never comes.
        imp.Enviado.clear();
        imp.Printer.ConfigQRCode().SetLarguraModulo(1);
        imp.Printer.ImprimirLinha("<qrcode>" + std::string(65536, '1') + "\x1DV\x00"s + "</qrcode>");
        r = Interpretar(imp.Enviado, TBobina::mm80, marca.Fabricante);
        if (marca.Fabricante == TFabricante::Daruma) {
            // It takes level M for data over 256 bytes, at which 7089 digits
            // make no symbol: the reader says so of the command it read
            // whole, its length field holding the data and its two bytes.
            EXPECT_EQ(r.PosicaoErro, 0u);
            EXPECT_NE(r.Erro.find("[1B 81 B3 1B 04 4D 31"), std::string::npos) << r.Erro;
            EXPECT_NE(r.Erro.find("ESC 81h: os dados não cabem num QR Code"), std::string::npos) << r.Erro;
            continue;
        }
        ASSERT_TRUE(r.Ok()) << r.Erro;
        ASSERT_EQ(r.Trilha.Todos<TQrCode>().size(), 1u);
        EXPECT_EQ(r.Trilha.Todos<TQrCode>()[0].Dados, std::string(7089, '1'));
        EXPECT_TRUE(r.Trilha.Todos<TCorte>().empty());
    }
}

// Every barcode tag of the markup gives a symbol the reader accepts; the
// systems it draws are read back by zbar from the picture.
TEST(EscPosInterpretador, CodigosDeBarrasDoConjunto) {
    struct Caso {
        const char* Tag;
        const char* Conteudo;
        char Sistema;        // 0: printed as text
        const char* Lido;    // what zbar reads; "" for systems not drawn
    };
    const Caso casos[] = {
        {"ean13", "789123456789", 'C', "EAN-13:7891234567895"},
        {"ean8", "1234567", 'D', "EAN-8:12345670"},
        {"upca", "03600029145", 'A', "UPC-A:036000291452"},
        {"code128", "Caixa 01", 'I', "CODE-128:Caixa 01"},
        {"code128a", "ABC-12", 'I', "CODE-128:ABC-12"},
        {"code128c", "12345", 'I', "CODE-128:012345"},
        {"upce", "0123456", 'B', ""},
        {"code39", "ABC-123", 'E', ""},
        {"inter", "12345", 'F', ""},
        {"codabar", "A1234B", 'G', ""},
        {"code93", "TESTE93", 'H', ""},
        {"std", "12345", 0, ""},
        {"code11", "12345", 0, ""},
    };
    for (const auto& c : casos) {
        ImpressoraGravada imp;
        imp.Printer.Ativar();
        imp.Printer.ImprimirLinha("</ce><barra_mostrar>1</barra_mostrar><" + std::string(c.Tag) + ">" + c.Conteudo + "</" + c.Tag + ">");
        const TResultado r = Interpretar(imp.Enviado);
        ASSERT_TRUE(r.Ok()) << c.Tag << ": " << r.Erro;
        const auto barras = r.Trilha.Todos<TCodigoBarras>();
        if (c.Sistema == 0) {
            EXPECT_TRUE(barras.empty()) << c.Tag;
            EXPECT_EQ(r.Trilha.Textos(), std::vector<std::string>{c.Conteudo}) << c.Tag;
            continue;
        }
        ASSERT_EQ(barras.size(), 1u) << c.Tag;
        EXPECT_EQ(barras[0].Sistema, c.Sistema) << c.Tag;
        if (*c.Lido == 0) continue;
        const std::string png = PastaPng() + "/barras-" + c.Tag + ".png";
        SalvarPng(r.Trilha, png);
        EXPECT_EQ(LerSimbolos(png), std::vector<std::string>{c.Lido}) << c.Tag;
    }
    EXPECT_NE(Interpretar("\x1D\x6B\x43\x0D" "7891234567890\n").Erro.find("dígito verificador errado"), std::string::npos);
}

// The component's list of tags, printed condensed with the tags as text,
// is all text and one cut.
TEST(EscPosInterpretador, ListaDeTags) {
    ImpressoraGravada imp;
    imp.Printer.Ativar();
    imp.Printer.ImprimirTags();
    const TResultado r = Interpretar(imp.Enviado);
    ASSERT_TRUE(r.Ok()) << r.Erro;
    EXPECT_EQ(r.Trilha.Todos<TCorte>().size(), 1u);
    EXPECT_TRUE(r.Trilha.Todos<TGaveta>().empty());
    EXPECT_NE(AcharLinha(r.Trilha, "</corte_total> - Efetua Corte Total no papel"), nullptr);
    EXPECT_EQ(AcharTrecho(r.Trilha, "<qrcode>").Atributos, (TAtributos{.FonteB = true}));
}

// The picture has the roll's width; inverted cells are solid black where
// the printer puts them (two blanks of double width: 48 dots from the right
// edge on a right-aligned line), the rest of the paper white.
TEST(EscPosInterpretador, DesenhoNasMedidasDoPapel) {
    for (const TBobina bobina : {TBobina::mm80, TBobina::mm58}) {
        const TResultado r = Interpretar("\x1B\x61\x02\x1D\x42\x01\x1D\x21\x10  \n"s, bobina);
        ASSERT_TRUE(r.Ok()) << r.Erro;
        const QImage img = Desenhar(r.Trilha);
        const int largo = static_cast<int>(bobina);
        EXPECT_EQ(img.width(), largo);
        EXPECT_EQ(img.height(), r.Trilha.AlturaTotal);
        const int topo = r.Trilha.Elementos[0].Topo;
        EXPECT_EQ(img.pixelColor(largo - 1, topo).rgb(), QColor(Qt::black).rgb());
        EXPECT_EQ(img.pixelColor(largo - 48, topo + 23).rgb(), QColor(Qt::black).rgb());
        EXPECT_EQ(img.pixelColor(largo - 49, topo + 12).rgb(), QColor(Qt::white).rgb());
        EXPECT_EQ(img.pixelColor(largo - 1, topo + 24).rgb(), QColor(Qt::white).rgb());
    }
}

// What the status and identification reads send is understood and prints
// nothing; a stream that ends in the middle of a line is refused.
TEST(EscPosInterpretador, ConsultasNaoImprimem) {
    const TResultado r = Interpretar("\x10\x04\x01\x10\x04\x02\x10\x04\x04\x1D\x49\x42\x1D\x49\x32"s);
    ASSERT_TRUE(r.Ok()) << r.Erro;
    EXPECT_EQ(r.Trilha.Todos<TConsulta>().size(), 5u);
    EXPECT_TRUE(r.Trilha.Todos<TLinha>().empty());
    EXPECT_EQ(r.Trilha.Todos<TConsulta>()[3].Bytes, "\x1D\x49\x42");
}

} // namespace
