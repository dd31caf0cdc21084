/*
 * Turns print settings and data into ESC/POS byte sequences, and queries the printer for its
 * status and identification. The constructor fills the command table; attributes that share the
 * print-mode byte are instead combined by `ComandoFonte` from the current font state. Barcodes
 * pass from the tag lookup through `MontarComandoBarras` to one common builder, and QR codes end
 * in `FuncoesQrCode`, which derived drivers can reuse behind their own set-up. Settings are read
 * from the owning printer at each call, so a changed setting takes effect with the next command.
 */
#include "receipt/FscEscPosEpson.h"

#include <algorithm>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGeraisXml.h"

namespace receipt {

namespace {

using namespace std::string_view_literals;

// Bytes from the maker's ESC/POS manual. Where it has no such command
// (italic) the command is empty. The normal font also switches off the
// white/black reverse mode (GS B 0), which the print mode leaves on.
constexpr TFscPosComandoBytes kComandosEpson[] = {
    {&TFscPosComandos::Zera, "\x1B\x40"sv},
    {&TFscPosComandos::PuloDeLinha, "\x0A"sv},
    {&TFscPosComandos::EspacoEntreLinhasPadrao, "\x1B\x32"sv},
    {&TFscPosComandos::EspacoEntreLinhas, "\x1B\x33"sv},
    {&TFscPosComandos::FonteNormal, "\x1B\x21\x00\x1D\x42\x00"sv},
    {&TFscPosComandos::FonteA, "\x1B\x4D\x00"sv},
    {&TFscPosComandos::FonteB, "\x1B\x4D\x01"sv},
    {&TFscPosComandos::LigaNegrito, "\x1B\x45\x01"sv},
    {&TFscPosComandos::DesligaNegrito, "\x1B\x45\x00"sv},
    {&TFscPosComandos::LigaExpandido, "\x1D\x21\x10"sv},
    {&TFscPosComandos::DesligaExpandido, "\x1D\x21\x00"sv},
    {&TFscPosComandos::LigaSublinhado, "\x1B\x2D\x01"sv},
    {&TFscPosComandos::DesligaSublinhado, "\x1B\x2D\x00"sv},
    {&TFscPosComandos::LigaInvertido, "\x1D\x42\x01"sv},
    {&TFscPosComandos::DesligaInvertido, "\x1D\x42\x00"sv},
    {&TFscPosComandos::LigaItalico, ""sv},
    {&TFscPosComandos::DesligaItalico, ""sv},
    {&TFscPosComandos::LigaCondensado, "\x0F"sv},
    {&TFscPosComandos::DesligaCondensado, "\x12"sv},
    {&TFscPosComandos::AlinhadoEsquerda, "\x1B\x61\x00"sv},
    {&TFscPosComandos::AlinhadoCentro, "\x1B\x61\x01"sv},
    {&TFscPosComandos::AlinhadoDireita, "\x1B\x61\x02"sv},
    {&TFscPosComandos::CorteTotal, "\x1D\x56\x00"sv},
    {&TFscPosComandos::CorteParcial, "\x1D\x56\x01"sv},
    {&TFscPosComandos::Beep, "\x1B\x28\x41\x03\x00\x61\x01\x01"sv},   // ESC ( A fn 97: pattern 1, once
};

// `Subtipo` is the Code 128 subset prefix and is filled just for the 'I' rows. Plain `<code128>`
// prints in subset B.
struct TTipoBarras {
    std::string_view Tag;
    char Tipo;
    std::string_view Subtipo;
};
constexpr TTipoBarras kTiposBarras[] = {
    {"<upca>", 'A', ""}, {"<upce>", 'B', ""}, {"<ean13>", 'C', ""}, {"<ean8>", 'D', ""},
    {"<code39>", 'E', ""}, {"<inter>", 'F', ""}, {"<codabar>", 'G', ""}, {"<code93>", 'H', ""},
    {"<code128>", 'I', "{B"}, {"<code128b>", 'I', "{B"}, {"<code128a>", 'I', "{A"}, {"<code128c>", 'I', "{C"},
};

// A one-byte length says at most 255.
constexpr size_t kMaxBarras = 255;

// Makes a one-byte string, which keeps a zero value that a string literal would lose. Only the low
// eight bits survive, so callers limit the range beforehand where it matters.
std::string Byte(int v) { return std::string(1, static_cast<char>(v)); }

// Width, height and text position come before the symbol because they apply to the barcode that
// follows them.
std::string ComandoBarras(char tipo, std::string dados, bool MostrarCodigo, int Largura, int Altura, int larguraMin,
                          int larguraMax) {
    if (dados.size() > kMaxBarras) dados.resize(kMaxBarras);
    // Zero means "not set" and takes the default of 2, whereas other values are limited: with a
    // range of 2 to 6, a width of 9 gives 6 and a width of 1 gives 2.
    const int w = Largura == 0 ? 2 : std::clamp(Largura, larguraMin, larguraMax);
    const int h = Altura == 0 ? 50 : std::clamp(Altura, 1, 255);
    // 2 places the readable text below the bars, 0 prints none.
    const int p = MostrarCodigo ? 2 : 0;
    return "\x1D\x77" + Byte(w) + "\x1D\x68" + Byte(h) + "\x1D\x48" + Byte(p) + "\x1D\x6B" +
           Byte(static_cast<unsigned char>(tipo)) + Byte(static_cast<int>(dados.size())) + dados;
}

} // namespace

std::string MontarComandoBarras(const std::string& ATag, const std::string& ACodigo, bool MostrarCodigo, int Largura,
                                int Altura, int larguraMin, int larguraMax, char tipoMSI) {
    const TTipoBarras* tipo = nullptr;
    for (const auto& t : kTiposBarras)
        if (t.Tag == ATag) tipo = &t;
    char tipoByte = tipo ? tipo->Tipo : 0;
    // `<msi>` has no row in the table because its type byte depends on the caller. With the
    // default of 0 the next test returns the code as plain text.
    if (ATag == "<msi>") tipoByte = tipoMSI;
    if (tipoByte == 0) return ACodigo;
    std::string dados = ACodigo;
    if (ATag == "<code128c>") {
        // Subset C stores two digits per byte, so everything but digits is dropped and an odd
        // count gets a leading zero. "12345" becomes "012345" and then the three bytes 1, 23 and
        // 45.
        std::string digitos = core::DigitsOnly(ACodigo);
        if (digitos.size() % 2) digitos.insert(digitos.begin(), '0');
        dados.clear();
        for (size_t i = 0; i + 1 < digitos.size(); i += 2)
            dados.push_back(static_cast<char>((digitos[i] - '0') * 10 + (digitos[i + 1] - '0')));
    }
    // The packed bytes of subset C lie between 0 and 99 and "{" is 123, so they can never be
    // mistaken for a prefix that the data already had.
    if (tipoByte == 'I' && (dados.empty() || dados[0] != '{')) dados = std::string(tipo->Subtipo) + dados;
    return ComandoBarras(tipoByte, std::move(dados), MostrarCodigo, Largura, Altura, larguraMin, larguraMax);
}

std::string MontarComandoBarrasSemSubtipo(const std::string& ATag, const std::string& ACodigo, bool MostrarCodigo,
                                          int Largura, int Altura, int larguraMin, int larguraMax, char tipoMSI) {
    const bool code128 = ATag == "<code128>" || ATag == "<code128a>" || ATag == "<code128b>" || ATag == "<code128c>";
    if (!code128) return MontarComandoBarras(ATag, ACodigo, MostrarCodigo, Largura, Altura, larguraMin, larguraMax, tipoMSI);
    return ComandoBarras('I', ACodigo, MostrarCodigo, Largura, Altura, larguraMin, larguraMax);
}

TFscEscPosEpson::TFscEscPosEpson(TFscPosPrinter& AOwner) : TFscPosPrinterClass(AOwner) {
    fpModeloStr = "EscPosEpson";
    CarregarComandos(kComandosEpson);
    FTagsNaoSuportadas.push_back("<msi>");
}

// Condensed, bold, expanded and underline share one print-mode byte, and sending it sets all four
// at once. The byte is therefore built from the whole current state with the requested change
// applied; other attributes use the base class's commands.
std::string TFscEscPosEpson::ComandoFonte(TFscPosTipoFonte TipoFonte, bool Ligar) {
    using F = TFscPosTipoFonte;
    if (TipoFonte != F::ftCondensado && TipoFonte != F::ftExpandido && TipoFonte != F::ftNegrito &&
        TipoFonte != F::ftSublinhado)
        return TFscPosPrinterClass::ComandoFonte(TipoFonte, Ligar);
    // This is a working copy: changing it leaves the printer object's own font state as it was.
    TFscPosFonte estado = fpPosPrinter->FonteStatus();
    if (Ligar) estado.Incluir(TipoFonte);
    else estado.Excluir(TipoFonte);
    // Each attribute has its own bit value, so the sum is the finished byte. Switching expanded on
    // while bold is active gives 8 + 32 = 40, and switching bold off afterwards gives 32.
    int n = 0;
    if (estado.Contem(F::ftCondensado)) n += 1;
    if (estado.Contem(F::ftNegrito)) n += 8;
    if (estado.Contem(F::ftExpandido)) n += 32;
    if (estado.Contem(F::ftSublinhado)) n += 128;
    std::string r = "\x1B\x21" + Byte(n);
    // Reverse and italic have no bit in that byte, so their commands are sent again after it while
    // they are active.
    if (estado.Contem(F::ftInvertido)) r += FCmd.LigaInvertido;
    if (estado.Contem(F::ftItalico)) r += FCmd.LigaItalico;
    return r;
}

std::string TFscEscPosEpson::ComandoPaginaCodigo(TFscPosPaginaCodigo APagCodigo) {
    int n;
    switch (APagCodigo) {
        case TFscPosPaginaCodigo::pc437: n = 0; break;
        case TFscPosPaginaCodigo::pc850: n = 2; break;
        case TFscPosPaginaCodigo::pc852: n = 18; break;
        case TFscPosPaginaCodigo::pc860: n = 3; break;
        case TFscPosPaginaCodigo::pc1252: n = 16; break;
        // A page without a number here gives no command, so the printer stays on the page it had.
        default: return "";
    }
    return "\x1B\x74" + Byte(n);
}

std::string TFscEscPosEpson::ComandoGaveta(int NumGaveta) {
    const auto& g = fpPosPrinter->ConfigGaveta();
    // Drawer 2 and above select the second output; any lower number, zero included, selects the
    // first.
    return "\x1B\x70" + Byte(NumGaveta >= 2 ? 1 : 0) + Byte(g.TempoON) + Byte(g.TempoOFF);
}

std::string TFscEscPosEpson::ComandoLogo() {
    const auto& l = fpPosPrinter->ConfigLogo();
    // The printer stores NV images under key codes 32-126 and enlarges them
    // 1 or 2 times; an image number 0 does not exist. A logo the printer
    // cannot have gives no command at all, and a larger factor prints at 2.
    const auto fator = [](uint8_t f) { return static_cast<uint8_t>(f < 1 ? 1 : f > 2 ? 2 : f); };
    const auto chaveValida = [](uint8_t k) { return k >= 32 && k <= 126; };
    // A second key code selects the image by its two-character key. Without one, the first code is
    // taken as an image number for the older command.
    if (l.KeyCode2 != 0) {
        if (!chaveValida(l.KeyCode1) || !chaveValida(l.KeyCode2)) return "";
        return std::string("\x1D\x28\x4C\x06\x00\x30\x45", 7) + Byte(l.KeyCode1) + Byte(l.KeyCode2) +
               Byte(fator(l.FatorX)) + Byte(fator(l.FatorY));
    }
    int n = l.KeyCode1;
    // The number may be given as a digit character or as a raw value: '3' (51) and 3 both mean
    // image 3.
    if (n >= '0' && n <= '9') n -= '0';
    if (n < 1) return "";
    // The size is a sum of bits, 1 for double width and 2 for double height, so two factors above
    // 1 give 3.
    const int m = (l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0);
    return "\x1C\x70" + Byte(n) + Byte(m);
}

// Size and error level are set before the data is stored, and printing comes last because it
// prints what was stored. The stored length also counts the three function bytes before the data,
// so a 150-byte code announces 153. Pieces with zero bytes inside are built with an explicit
// length, which must be corrected along with the literal.
std::string TFscEscPosEpson::FuncoesQrCode(const std::string& ACodigo) {
    const auto& q = fpPosPrinter->ConfigQRCode();
    return std::string("\x1D\x28\x6B\x03\x00\x31\x43", 7) + Byte(q.LarguraModulo()) +
           std::string("\x1D\x28\x6B\x03\x00\x31\x45", 7) + Byte('0' + q.ErrorLevel()) + "\x1D\x28\x6B" +
           nfe::InteiroParaBytes(static_cast<int64_t>(ACodigo.size()) + 3, 2) + "\x31\x50\x30" + ACodigo +
           std::string("\x1D\x28\x6B\x03\x00\x31\x51\x30", 8);
}

std::string TFscEscPosEpson::ComandoQrCode(const std::string& ACodigo) {
    const auto& q = fpPosPrinter->ConfigQRCode();
    return std::string("\x1D\x28\x6B\x04\x00\x31\x41", 7) + Byte('0' + q.Tipo()) + std::string(1, '\0') + FuncoesQrCode(ACodigo);
}

std::string TFscEscPosEpson::ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) {
    const auto& b = fpPosPrinter->ConfigBarras();
    return MontarComandoBarras(ATag, ACodigo, b.MostrarCodigo, b.LarguraLinha, b.Altura, 2, 6);
}

// Asks three real-time questions and retries the whole set up to five times. `AStatus` receives
// the result only when all three were asked without an exception; after five failures it keeps its
// initial flags and gains the error flag.
void TFscEscPosEpson::LerStatus(TFscPosPrinterStatus& AStatus) {
    using S = TFscPosTipoStatus;
    auto& dev = fpPosPrinter->Device();
    if (!dev.IsSerialPort() && !dev.IsTCPPort()) return;
    const TFscPosPrinterStatus inicial = AStatus;
    bool falhou = false;
    for (int tentativa = 0; tentativa < 5; ++tentativa) {
        // Each attempt starts afresh: a time-out before a good answer leaves no error behind.
        TFscPosPrinterStatus st = inicial;
        try {
            // Inside the `try`, so an exception while activating the printer uses up one attempt
            // like a failed query.
            fpPosPrinter->SetAtivo(true);
            auto byte = [&](const char* cmd) {
                std::string r = fpPosPrinter->TxRx(std::string(cmd, 3), 1, 500, false);
                return r.empty() ? 0 : static_cast<unsigned char>(r[0]);
            };
            int b = byte("\x10\x04\x01");
            // The drawer bit works the other way round: clear means open.
            if (!nfe::TestarBit(b, 2)) st.Incluir(S::stGavetaAberta);
            if (nfe::TestarBit(b, 3)) st.Incluir(S::stOffLine);
            if (nfe::TestarBit(b, 5)) st.Incluir(S::stErro);
            if (nfe::TestarBit(b, 6)) st.Incluir(S::stImprimindo);
            b = byte("\x10\x04\x02");
            if (nfe::TestarBit(b, 2)) st.Incluir(S::stTampaAberta);
            if (nfe::TestarBit(b, 3)) st.Incluir(S::stImprimindo);
            if (nfe::TestarBit(b, 5)) st.Incluir(S::stSemPapel);
            if (nfe::TestarBit(b, 6)) st.Incluir(S::stErro);
            b = byte("\x10\x04\x04");
            // The paper sensors report through pairs of bits and both must be set. An answer of
            // 0Ch therefore means little paper, and 60h means none.
            if (nfe::TestarBit(b, 2) && nfe::TestarBit(b, 3)) st.Incluir(S::stPoucoPapel);
            if (nfe::TestarBit(b, 5) && nfe::TestarBit(b, 6)) st.Incluir(S::stSemPapel);
            AStatus = st;
            return;
        } catch (const std::exception&) {
            falhou = true;
        }
    }
    if (falhou) AStatus.Incluir(S::stErro);
}

std::string TFscEscPosEpson::LerInfo() {
    // The first character of each text answer is a header, not part of the value; an empty answer
    // stays empty.
    auto semPrimeiro = [](const std::string& s) { return s.empty() ? s : s.substr(1); };
    auto consulta = [&](const char* cmd) { return semPrimeiro(fpPosPrinter->TxRx(std::string(cmd, 3), 0, 500, true)); };
    std::string r;
    r += "Fabricante=" + consulta("\x1D\x49\x42") + "\r\n";
    r += "Firmware=" + consulta("\x1D\x49\x41") + "\r\n";
    r += "Modelo=" + consulta("\x1D\x49\x43") + "\r\n";
    r += "Serial=" + consulta("\x1D\x49\x44") + "\r\n";
    std::string tipo = fpPosPrinter->TxRx("\x1D\x49\x32", 1, 500, false);
    const int b = tipo.empty() ? 0 : static_cast<unsigned char>(tipo[0]);
    r += std::string("Guilhotina=") + (nfe::TestarBit(b, 1) ? "1" : "0") + "\r\n";
    return r;
}

} // namespace receipt
