// One golden table over every driver and every command: the 25 fixed
// commands of each family and the commands each driver builds, with the
// bytes of the makers' manuals where they differ from the first design
// (Epson: no italic, the normal font also ends reverse printing, the buzzer
// of ESC ( A fn 97, bar widths 2-6, no MSI; Diebold: its buzzer, bar widths
// 2-4; Bematech and Elgin: the buzzer's "on" function, MSI as 82h, bar widths
// 2-4; Daruma: QR module widths 4-7).
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "receipt/FscPosPrinter.h"
#include "tests/receipt/ReceiptTeste.h"

using namespace receipt;
using receipttest::Hex;

namespace {

// Checks, byte by byte in hex, the command strings that the six printer drivers hold or build.
// kModelos sets the column order: index i picks both the driver to ask and the cell to compare, so
// a change of order here must be made in every row too. The first test finds a fixed command by
// name in kComandosPorNome and reads it through a member pointer. The second runs a function that
// may change the printer's settings and then returns the command built from them. Both compare
// returned strings, without activating a printer or printing anything.
constexpr std::array<TFscPosPrinterModelo, 6> kModelos = {
    TFscPosPrinterModelo::ppTexto,    TFscPosPrinterModelo::ppEscPosEpson, TFscPosPrinterModelo::ppEscDiebold,
    TFscPosPrinterModelo::ppEscBematech, TFscPosPrinterModelo::ppEscElgin,  TFscPosPrinterModelo::ppEscDaruma};

// Columns: text model, Epson, Diebold, Bematech, Elgin, Daruma.
struct LinhaComando {
    // Has to equal a Nome in kComandosPorNome. A name that is not found ends the whole test at
    // that row, so the rows after it go unchecked.
    const char* comando;
    // Written as Hex gives it: two upper-case digits per byte with single spaces between. An empty
    // cell means the driver's command is empty. A row with fewer than six cells would still
    // compile and leave null pointers, which must not be compared with a std::string.
    std::array<const char*, 6> bytes;
};

// Row order is free because rows are looked up by name, but each name must appear once: the
// closing check compares only the number of rows. FonteNormal repeats bytes of other rows, so they
// change together. For Bematech it is 1B 21 00, then DesligaCondensado (1B 48) and DesligaItalico
// (1B 35); for Daruma it is 1B 21 00 and then DesligaCondensado (12).
const LinhaComando kTabela[] = {
    {"Zera", {"", "1B 40", "1B 40", "1B 40", "1B 40", "1B 40"}},
    {"EspacoEntreLinhas", {"", "1B 33", "1B 33", "1B 33", "1B 33", "1B 33"}},
    {"EspacoEntreLinhasPadrao", {"", "1B 32", "1B 32", "1B 32", "1B 32", "1B 32"}},
    {"LigaNegrito", {"", "1B 45 01", "1B 45 01", "1B 45", "1B 45", "1B 45"}},
    {"DesligaNegrito", {"", "1B 45 00", "1B 45 00", "1B 46", "1B 46", "1B 46"}},
    {"LigaExpandido", {"", "1D 21 10", "1D 21 10", "1B 57 01", "1B 57 01", "1B 57 01"}},
    {"DesligaExpandido", {"", "1D 21 00", "1B 21 00", "1B 57 00", "1B 57 00", "1B 57 00"}},
    {"LigaSublinhado", {"", "1B 2D 01", "1B 2D 01", "1B 2D 01", "1B 2D 01", "1B 2D 01"}},
    {"DesligaSublinhado", {"", "1B 2D 00", "1B 2D 00", "1B 2D 00", "1B 2D 00", "1B 2D 00"}},
    {"LigaItalico", {"", "", "1B 34", "1B 34", "1B 34", "1B 34 01"}},
    {"DesligaItalico", {"", "", "1B 35", "1B 35", "1B 35", "1B 34 00"}},
    {"LigaCondensado", {"", "0F", "0F", "1B 0F", "1B 0F", "1B 0F"}},
    {"DesligaCondensado", {"", "12", "12", "1B 48", "1B 48", "12"}},
    {"LigaInvertido", {"", "1D 42 01", "1D 42 01", "", "", ""}},
    {"DesligaInvertido", {"", "1D 42 00", "1D 42 00", "", "", ""}},
    {"FonteNormal", {"", "1B 21 00 1D 42 00", "1B 21 00 1D 42 00", "1B 21 00 1B 48 1B 35", "1B 21 00 1B 48 1B 35", "1B 21 00 12"}},
    {"FonteA", {"", "1B 4D 00", "1B 4D 00", "1B 48", "1B 48", "14"}},
    {"FonteB", {"", "1B 4D 01", "1B 4D 01", "1B 0F", "1B 0F", "1B 0F"}},
    {"AlinhadoEsquerda", {"", "1B 61 00", "1B 61 00", "1B 61 00", "1B 61 00", "1B 6A 00"}},
    {"AlinhadoDireita", {"", "1B 61 02", "1B 61 02", "1B 61 02", "1B 61 02", "1B 6A 02"}},
    {"AlinhadoCentro", {"", "1B 61 01", "1B 61 01", "1B 61 01", "1B 61 01", "1B 6A 01"}},
    {"Beep", {"", "1B 28 41 03 00 61 01 01", "1B 28 41 05 00 61 64 01 01 01", "1B 28 41 04 00 31 37 03 01",
              "1B 28 41 04 00 31 37 03 01", "07"}},
    {"CorteTotal", {"", "1D 56 00", "1D 56 00", "1B 77", "1B 77", "1B 6D"}},
    {"CorteParcial", {"", "1D 56 01", "1D 56 01", "1B 6D", "1B 6D", "1B 6D"}},
    {"PuloDeLinha", {"0A", "0A", "0A", "0A", "0A", "0A"}},
};

using Operacao = std::function<std::string(TFscPosPrinter&)>;
// Unlike LinhaComando, the name here is only a label for failure messages and is looked up
// nowhere. The cells are std::string because many are joined from shared pieces at run time, and a
// cell left out would mean that no bytes are expected.
struct LinhaOperacao {
    const char* operacao;
    Operacao executar;
    std::array<std::string, 6> bytes;
};

// Builds 42 bytes: 1B C6 and forty parameters, all 58 except the 31st, which is 31. Each piece
// brings its own leading space, so the result already has the spacing of Hex, and the row that
// uses it adds " 1B 32" in the same way.
const std::string kConfigDarumaAntiga = "1B C6" + [] {
    std::string r;
    for (int i = 0; i < 30; ++i) r += " 58";
    r += " 31";
    for (int i = 0; i < 9; ++i) r += " 58";
    return r;
}();

// The part of the default QR command that Epson and Diebold share, after their different first
// block. Each block carries its length, low byte first: the one that stores the data says 06 00,
// three fixed bytes (31 50 30) plus the three of "ABC". A longer text changes that length as well
// as the data.
const std::string kQrEpsonABC =
    "1D 28 6B 03 00 31 43 04 1D 28 6B 03 00 31 45 30 1D 28 6B 06 00 31 50 30 41 42 43 1D 28 6B 03 00 31 51 30";
// The default settings: width 2, height 32h (50) and no printed text. It stops after 1D 6B with a
// trailing space, so a row adds only the type, the length and the data, as in "49 03 41 42 43".
const std::string kBarrasPadrao = "1D 77 02 1D 68 32 1D 48 00 1D 6B ";

// A page the driver has no number for gives an empty command: pc852 is 12h on Epson and Diebold
// and nothing on the other drivers.
Operacao Pagina(TFscPosPaginaCodigo pc) {
    return [pc](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoPaginaCodigo(pc); };
}
// The pointers are copied, not the text, and the function lives on in a static table, so pass
// string literals only. A tag the driver lacks gives back the bare data. Epson's code128c packs
// digits in pairs: "12345" gets a leading zero and becomes 01, 23, 45, that is 01 17 2D, and the
// length 05 also counts the prefix 7B 43.
Operacao Barras(const char* tag, const char* codigo) {
    return [=](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoCodBarras(tag, codigo); };
}

const std::vector<LinhaOperacao>& Operacoes() {
    // Built once, on the first call, when the strings above are already initialised. The reference
    // returned stays valid until the program ends.
    static const std::vector<LinhaOperacao> linhas = {
        {"ComandoInicializa", [](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoInicializa(); },
         {"", "1B 32 1B 74 02", "1B 32 1B 74 02", "1D F9 20 00 1B 32 1B 74 02", "1D F9 20 00 1B 32 1B 74 02",
          kConfigDarumaAntiga + " 1B 32"}},
        {"ComandoEspacoEntreLinhas(30)", [](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoEspacoEntreLinhas(30); },
         {"", "1B 33 1E", "1B 33 1E", "1B 33 1E", "1B 33 1E", "1B 33 1E"}},
        {"ComandoPuloLinhas(3)", [](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoPuloLinhas(3); },
         {"20 0A 20 0A 20 0A", "20 0A 20 0A 20 0A", "20 0A 20 0A 20 0A", "20 0A 20 0A 20 0A", "20 0A 20 0A 20 0A",
          "20 0A 20 0A 20 0A"}},
        {"ComandoPaginaCodigo(pcNone)", Pagina(TFscPosPaginaCodigo::pcNone), {"", "", "", "", "", ""}},
        {"ComandoPaginaCodigo(pc437)", Pagina(TFscPosPaginaCodigo::pc437), {"", "1B 74 00", "1B 74 00", "1B 74 03", "1B 74 03", ""}},
        {"ComandoPaginaCodigo(pc850)", Pagina(TFscPosPaginaCodigo::pc850), {"", "1B 74 02", "1B 74 02", "1B 74 02", "1B 74 02", ""}},
        {"ComandoPaginaCodigo(pc852)", Pagina(TFscPosPaginaCodigo::pc852), {"", "1B 74 12", "1B 74 12", "", "", ""}},
        {"ComandoPaginaCodigo(pc860)", Pagina(TFscPosPaginaCodigo::pc860), {"", "1B 74 03", "1B 74 03", "1B 74 04", "1B 74 04", ""}},
        {"ComandoPaginaCodigo(pcUTF8)", Pagina(TFscPosPaginaCodigo::pcUTF8), {"", "", "", "1B 74 08", "1B 74 08", ""}},
        {"ComandoPaginaCodigo(pc1252)", Pagina(TFscPosPaginaCodigo::pc1252), {"", "1B 74 10", "1B 74 10", "", "", ""}},
        {"ComandoGaveta(1)", [](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoGaveta(1); },
         {"", "1B 70 00 32 C8", "1B 70 00 32 C8", "1B 76 C8", "1B 76 C8", "1B 70"}},
        {"ComandoGaveta(2)", [](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoGaveta(2); },
         {"", "1B 70 01 32 C8", "1B 70 01 32 C8", "1B 80 C8", "1B 80 C8", "1B 70"}},
        {"ComandoLogo (chaves 32 32)", [](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoLogo(); },
         {"", "1D 28 4C 06 00 30 45 20 20 01 01", "1D 30 39 00", "1C 70 01 00", "1C 70 01 00", "16 08 16 09"}},
        {"ComandoLogo (chaves 1 e 5, fator 2x2)",
         [](TFscPosPrinter& p) {
             // Epson sends the two key characters as they are (31 35). Bematech and Elgin read
             // them as the decimal number 15 and send 0F. Their last byte combines the factors: a
             // doubled width adds 1 and a doubled height adds 2, so 2x2 gives 03 and the default
             // gives 00. Daruma's command is the same in all three logo rows.
             p.ConfigLogo().KeyCode1 = '1';
             p.ConfigLogo().KeyCode2 = '5';
             p.ConfigLogo().FatorX = 2;
             p.ConfigLogo().FatorY = 2;
             return p.PosPrinterClass().ComandoLogo();
         },
         {"", "1D 28 4C 06 00 30 45 31 35 02 02", "1D 30 39 09", "1C 70 0F 03", "1C 70 0F 03", "16 08 16 09"}},
        {"ComandoLogo (chave '7' sem segunda)",
         [](TFscPosPrinter& p) {
             p.ConfigLogo().KeyCode1 = '7';
             // With no second key Epson changes to the 1C 70 form and sends the digit as number
             // 07. FatorX keeps its default here, so the last byte is 02 and not 03.
             p.ConfigLogo().KeyCode2 = 0;
             p.ConfigLogo().FatorY = 2;
             return p.PosPrinterClass().ComandoLogo();
         },
         {"", "1C 70 07 02", "1D 30 39 00", "1C 70 07 02", "1C 70 07 02", "16 08 16 09"}},
        {"ComandoQrCode(ABC)", [](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoQrCode("ABC"); },
         {"", "1D 28 6B 04 00 31 41 32 00 " + kQrEpsonABC, "1D 28 6B 03 00 31 42 30 " + kQrEpsonABC,
          "1D 6B 51 00 08 00 01 03 00 41 42 43", "1D 6F 00 04 00 02 1D 6B 0B 4C 41 2C 41 42 43 00",
          "1B 81 05 00 04 00 41 42 43"}},
        {"ComandoQrCode(ABC) nivel 3, modulo 9, tipo 1",
         [](TFscPosPrinter& p) {
             // Each family writes the level its own way: Epson and Diebold as the digit 33,
             // Bematech as the number 03, Elgin and Daruma as the letter 48 (H). At level 0 Elgin
             // sends 4C (L), but Daruma sends 00.
             p.ConfigQRCode().SetErrorLevel(3);
             // Bematech sends twice the module width, 18 or 12h, and Daruma stops at its upper
             // limit of 7. The others send 9 unchanged.
             p.ConfigQRCode().SetLarguraModulo(9);
             p.ConfigQRCode().SetTipo(1);
             return p.PosPrinterClass().ComandoQrCode("ABC");
         },
         {"",
          "1D 28 6B 04 00 31 41 31 00 1D 28 6B 03 00 31 43 09 1D 28 6B 03 00 31 45 33 1D 28 6B 06 00 31 50 30 41 42 43 1D 28 6B 03 00 31 51 30",
          "1D 28 6B 03 00 31 42 30 1D 28 6B 03 00 31 43 09 1D 28 6B 03 00 31 45 33 1D 28 6B 06 00 31 50 30 41 42 43 1D 28 6B 03 00 31 51 30",
          "1D 6B 51 03 12 00 01 03 00 41 42 43", "1D 6F 00 09 00 01 1D 6B 0B 48 41 2C 41 42 43 00",
          "1B 81 05 00 07 48 41 42 43"}},
        {"ComandoCodBarras(<code128>, ABC)", Barras("<code128>", "ABC"),
         {"41 42 43", kBarrasPadrao + "49 05 7B 42 41 42 43", kBarrasPadrao + "49 03 41 42 43",
          kBarrasPadrao + "49 03 41 42 43", kBarrasPadrao + "49 03 41 42 43", "1B 62 05 02 32 00 41 42 43 00"}},
        {"ComandoCodBarras(<code128c>, 12345)", Barras("<code128c>", "12345"),
         {"31 32 33 34 35", kBarrasPadrao + "49 05 7B 43 01 17 2D", kBarrasPadrao + "49 05 31 32 33 34 35",
          kBarrasPadrao + "49 05 31 32 33 34 35", kBarrasPadrao + "49 05 31 32 33 34 35",
          "1B 62 05 02 32 00 31 32 33 34 35 00"}},
        {"ComandoCodBarras(<code128b>, {A12)", Barras("<code128b>", "{A12"),
         {"7B 41 31 32", kBarrasPadrao + "49 04 7B 41 31 32", kBarrasPadrao + "49 04 7B 41 31 32",
          kBarrasPadrao + "49 04 7B 41 31 32", kBarrasPadrao + "49 04 7B 41 31 32", "1B 62 05 02 32 00 7B 41 31 32 00"}},
        {"ComandoCodBarras(<ean8>, 1234567)", Barras("<ean8>", "1234567"),
         {"31 32 33 34 35 36 37", kBarrasPadrao + "44 07 31 32 33 34 35 36 37", kBarrasPadrao + "44 07 31 32 33 34 35 36 37",
          kBarrasPadrao + "44 07 31 32 33 34 35 36 37", kBarrasPadrao + "44 07 31 32 33 34 35 36 37",
          "1B 62 02 02 32 00 31 32 33 34 35 36 37 00"}},
        {"ComandoCodBarras(<upce>, 123)", Barras("<upce>", "123"),
         {"31 32 33", kBarrasPadrao + "42 03 31 32 33", kBarrasPadrao + "42 03 31 32 33", kBarrasPadrao + "42 03 31 32 33",
          kBarrasPadrao + "42 03 31 32 33", "31 32 33"}},
        {"ComandoCodBarras(<std>, 123)", Barras("<std>", "123"),
         {"31 32 33", "31 32 33", "31 32 33", "31 32 33", "31 32 33", "1B 62 03 02 32 00 31 32 33 00"}},
        {"ComandoCodBarras(<msi>, 123)", Barras("<msi>", "123"),
         {"31 32 33", "31 32 33", "31 32 33", kBarrasPadrao + "82 03 31 32 33", kBarrasPadrao + "82 03 31 32 33",
          "1B 62 0A 02 32 00 31 32 33 00"}},
        {"ComandoCodBarras(<code11>, 1) largura 9, altura 300, com texto",
         [](TFscPosPrinter& p) {
             p.ConfigBarras().LarguraLinha = 9;
             // Does not fit in one byte, so it is limited to FF (255), and to C8 (200) on Daruma.
             // The width 9 is limited too: 6 on Epson, 5 on Daruma, 4 on the others.
             p.ConfigBarras().Altura = 300;
             p.ConfigBarras().MostrarCodigo = true;
             // Two types under the same settings, parted by "|" (7C). Only Daruma has a command
             // for code11; the other drivers give back the plain "1", with none of the settings in
             // front.
             return p.PosPrinterClass().ComandoCodBarras("<code11>", "1") + "|" +
                    p.PosPrinterClass().ComandoCodBarras("<code39>", "1");
         },
         {"31 7C 31", "31 7C 1D 77 06 1D 68 FF 1D 48 02 1D 6B 45 01 31", "31 7C 1D 77 04 1D 68 FF 1D 48 02 1D 6B 45 01 31",
          "31 7C 1D 77 04 1D 68 FF 1D 48 02 1D 6B 45 01 31", "31 7C 1D 77 04 1D 68 FF 1D 48 02 1D 6B 45 01 31",
          "1B 62 0B 05 C8 01 31 00 7C 1B 62 06 05 C8 01 31 00"}},
        {"ComandoCodBarras(<code39>, 1) largura 1, altura 10",
         [](TFscPosPrinter& p) {
             // Below the minimum, so 2 is sent. The height 10 goes out as 0A, except on Daruma,
             // which raises it to 32h (50).
             p.ConfigBarras().LarguraLinha = 1;
             p.ConfigBarras().Altura = 10;
             return p.PosPrinterClass().ComandoCodBarras("<code39>", "1");
         },
         {"31", "1D 77 02 1D 68 0A 1D 48 00 1D 6B 45 01 31", "1D 77 02 1D 68 0A 1D 48 00 1D 6B 45 01 31",
          "1D 77 02 1D 68 0A 1D 48 00 1D 6B 45 01 31", "1D 77 02 1D 68 0A 1D 48 00 1D 6B 45 01 31",
          "1B 62 06 02 32 00 31 00"}},
        {"ComandoFonte(ftNegrito, liga)", [](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoFonte(TFscPosTipoFonte::ftNegrito, true); },
         {"", "1B 21 08", "1B 21 08", "1B 45", "1B 45", "1B 45"}},
        {"ComandoFonte(ftNormal, liga)", [](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoFonte(TFscPosTipoFonte::ftNormal, true); },
         {"", "", "", "", "", ""}},
        {"ComandoFonte(ftFonteB, liga)", [](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoFonte(TFscPosTipoFonte::ftFonteB, true); },
         {"", "1B 4D 01", "1B 4D 01", "1B 0F", "1B 0F", "1B 0F"}},
        {"ComandoFonte(ftInvertido, liga)", [](TFscPosPrinter& p) { return p.PosPrinterClass().ComandoFonte(TFscPosTipoFonte::ftInvertido, true); },
         {"", "1D 42 01", "1D 42 01", "", "", ""}},
        {"TagsNaoSuportadas",
         [](TFscPosPrinter& p) {
             std::string r;
             // Joined without a separator, so the order of the tags is checked along with their
             // names.
             for (const auto& t : p.TagsNaoSuportadas()) r += t;
             return r;
         },
         {"", Hex("<msi>"), Hex("<msi><code128c>"), Hex("<msi><code128c>"), Hex("<msi><code128c>"), Hex("<code128c>")}},
        {"ModeloStr", [](TFscPosPrinter& p) { return p.PosPrinterClass().ModeloStr(); },
         {Hex("Texto"), Hex("EscPosEpson"), Hex("EscDiebold"), Hex("EscBematech"), Hex("EscElgin"), Hex("EscDaruma")}},
    };
    return linhas;
}

TEST(FscPosComandosTabela, ComandosFixosDeCadaDriver) {
    for (const auto& linha : kTabela) {
        const TFscPosComandoNome* nome = nullptr;
        for (const auto& n : kComandosPorNome)
            if (n.Nome == linha.comando) nome = &n;
        // Must be an ASSERT: nome is dereferenced in the loop below.
        ASSERT_NE(nome, nullptr) << linha.comando;
        for (size_t i = 0; i < kModelos.size(); ++i) {
            TFscPosPrinter p;
            p.SetModelo(kModelos[i]);
            EXPECT_EQ(Hex(p.PosPrinterClass().Cmd().*(nome->Comando)), linha.bytes[i])
                << linha.comando << " em " << TFscPosPrinterModeloToStr(kModelos[i]);
        }
    }
    // Every one of the 25 commands is in the table.
    EXPECT_EQ(std::size(kTabela), std::size(kComandosPorNome));
}

TEST(FscPosComandosTabela, ComandosMontadosDeCadaDriver) {
    for (const auto& linha : Operacoes()) {
        for (size_t i = 0; i < kModelos.size(); ++i) {
            // A new printer for each cell, because several operations change the logo, QR or
            // barcode settings and do not restore them. With a shared one, the FatorX of 2 set by
            // one logo row would turn the 02 expected by the next into 03.
            receipttest::ImpressoraGravada imp(kModelos[i]);
            EXPECT_EQ(Hex(linha.executar(imp.Printer)), linha.bytes[i])
                << linha.operacao << " em " << TFscPosPrinterModeloToStr(kModelos[i]);
        }
    }
}

} // namespace
