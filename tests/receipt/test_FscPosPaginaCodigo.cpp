// The printers' code pages against the C library's iconv, position by
// position, and one Portuguese text under every page with the fallback for
// letters a page lacks.
#include <gtest/gtest.h>
#include <iconv.h>

#include "core/Text.h"
#include "receipt/FscPosPrinter.h"
#include "tests/receipt/ReceiptTeste.h"

using namespace receipt;
using receipttest::Hex;

namespace {

// What iconv says byte b of the page is; 0 when it has no character there.
char32_t PelaIconv(const char* pagina, unsigned char b) {
    iconv_t cd = iconv_open("UTF-32LE", pagina);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << pagina;
    char entrada = static_cast<char>(b);
    char* in = &entrada;
    size_t inLeft = 1;
    char32_t saida = 0;
    char* out = reinterpret_cast<char*>(&saida);
    size_t outLeft = sizeof saida;
    size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    return r == static_cast<size_t>(-1) ? 0 : saida;
}

TEST(FscPosPaginaCodigo, TabelasConferemComIconv) {
    const std::pair<TFscPosPaginaCodigo, const char*> paginas[] = {
        {TFscPosPaginaCodigo::pc437, "CP437"}, {TFscPosPaginaCodigo::pc850, "CP850"},
        {TFscPosPaginaCodigo::pc852, "CP852"}, {TFscPosPaginaCodigo::pc860, "CP860"},
        {TFscPosPaginaCodigo::pc1252, "CP1252"}};
    for (const auto& [pagina, nome] : paginas) {
        for (int b = 0x80; b <= 0xFF; ++b) {
            // The character iconv finds at byte b becomes that byte.
            const char32_t esperado = PelaIconv(nome, static_cast<unsigned char>(b));
            if (esperado != 0) {
                EXPECT_EQ(Hex(TextoParaPaginaCodigo(core::FromCodePoint(esperado), pagina)),
                          Hex(std::string(1, static_cast<char>(b))))
                    << nome << " byte " << b;
            }
        }
    }
}

TEST(FscPosPaginaCodigo, AcaoNumeroEmCadaPagina) {
    const std::pair<TFscPosPaginaCodigo, const char*> casos[] = {
        {TFscPosPaginaCodigo::pc437, "41 80 41 4F 20 6E A7"},    // no Ã: its plain letter
        {TFscPosPaginaCodigo::pc850, "41 80 C7 4F 20 6E A7"},
        {TFscPosPaginaCodigo::pc852, "41 80 41 4F 20 6E 6F"},    // no Ã and no º
        {TFscPosPaginaCodigo::pc860, "41 80 8E 4F 20 6E A7"},
        {TFscPosPaginaCodigo::pc1252, "41 C7 C3 4F 20 6E BA"},
        {TFscPosPaginaCodigo::pcUTF8, "41 C3 87 C3 83 4F 20 6E C2 BA"},
        {TFscPosPaginaCodigo::pcNone, "41 43 41 4F 20 6E 20"},
    };
    for (const auto& [pagina, bytes] : casos) {
        SCOPED_TRACE(TFscPosPrinter::NumeroDaPaginaCodigo(pagina));
        EXPECT_EQ(Hex(TextoParaPaginaCodigo("AÇÃO nº", pagina)), bytes);
    }
    // No letter to fall back on: "?".
    EXPECT_EQ(TextoParaPaginaCodigo("€ ł ✓", TFscPosPaginaCodigo::pc437), "? ? ?");
    EXPECT_EQ(TextoParaPaginaCodigo("ł", TFscPosPaginaCodigo::pc852), "\x88");
}

TEST(FscPosPaginaCodigo, ImpressaoConverteSoOTexto) {
    // The text is converted before the tags are translated: command bytes
    // above 7Fh reach the printer untouched, accents in the page's bytes.
    receipttest::ImpressoraGravada imp(TFscPosPrinterModelo::ppEscBematech);
    imp.Printer.PaginaDeCodigo = TFscPosPaginaCodigo::pc860;
    imp.Printer.Ativar();
    imp.Printer.Imprimir("<n>Não</n>", false);
    EXPECT_EQ(Hex(imp.Enviado), "1D F9 20 00 1B 32 1B 74 04 1B 45 4E 84 6F 1B 46");
    EXPECT_EQ(TFscPosPrinter::NumeroDaPaginaCodigo(TFscPosPaginaCodigo::pcUTF8), 65001);
    EXPECT_EQ(TFscPosPrinter::NumeroDaPaginaCodigo(TFscPosPaginaCodigo::pcNone), 0);
}

} // namespace
