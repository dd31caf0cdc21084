/*
 * Adapts the Epson driver to Diebold printers by replacing a few table entries and the commands
 * whose layout differs. Font attributes, code pages, drawer and status stay with the Epson base,
 * which reads the same command table, so the entries changed here also affect what it sends.
 */
#include "receipt/FscEscDiebold.h"

#include "core/Text.h"

namespace receipt {

namespace {

using namespace std::string_view_literals;

// The commands that differ from Epson's, from the maker's firmware manual.
constexpr TFscPosComandoBytes kComandosDiebold[] = {
    {&TFscPosComandos::DesligaExpandido, "\x1B\x21\x00"sv},
    {&TFscPosComandos::LigaItalico, "\x1B\x34"sv},
    {&TFscPosComandos::DesligaItalico, "\x1B\x35"sv},
    // ESC ( A 5 0 'a' 'd' cycles on off: one beep of 100 ms.
    {&TFscPosComandos::Beep, "\x1B\x28\x41\x05\x00\x61\x64\x01\x01\x01"sv},
};

} // namespace

TFscEscDiebold::TFscEscDiebold(TFscPosPrinter& AOwner) : TFscEscPosEpson(AOwner) {
    fpModeloStr = "EscDiebold";
    // The Epson constructor has already loaded its table, so this later load makes the entries
    // given here prevail.
    CarregarComandos(kComandosDiebold);
    FTagsNaoSuportadas.push_back("<code128c>");
}

std::string TFscEscDiebold::ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) {
    const auto& b = fpPosPrinter->ConfigBarras();
    return MontarComandoBarrasSemSubtipo(ATag, ACodigo, b.MostrarCodigo, b.LarguraLinha, b.Altura, 2, 4);
}

std::string TFscEscDiebold::ComandoQrCode(const std::string& ACodigo) {
    // Centred and right-aligned text both give '1'; only left alignment gives '0'. This function
    // takes the place of Epson's model selection, and the shared functions follow it.
    const char a = fpPosPrinter->Alinhamento() != TFscPosTipoAlinhamento::alEsquerda ? '1' : '0';
    return std::string("\x1D\x28\x6B\x03\x00\x31\x42", 7) + a + FuncoesQrCode(ACodigo);
}

std::string TFscEscDiebold::ComandoLogo() {
    const auto& l = fpPosPrinter->ConfigLogo();
    // The two key codes are read together as decimal digits: '0' and '7' give logo 7, while '4'
    // and '2' give 42, which is cut to 9. Text that is not a number gives 0.
    const std::string chave{static_cast<char>(l.KeyCode1), static_cast<char>(l.KeyCode2)};
    int n = core::StrToIntDef(chave, 0);
    if (n > 9) n = 9;
    if (n < 0) n = 0;
    return "\x1D\x30\x39" + std::string(1, static_cast<char>(n));
}

std::string TFscEscDiebold::LerInfo() { return "Fabricante=Diebold\r\n"; }

} // namespace receipt
