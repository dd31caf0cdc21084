/*
 * Supplies the byte commands of one receipt printer family to the general printer class. Fixed
 * commands sit in a table loaded by the constructor; those that depend on settings are built on
 * request from the owning printer's configuration and returned as strings. LerStatus and LerInfo
 * are different: they send a request through the printer and interpret the bytes that come back.
 * Many commands contain zero bytes, so lengths are carried explicitly throughout.
 */
#include "receipt/FscEscBematech.h"

#include <algorithm>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "receipt/FscEscPosEpson.h"

namespace receipt {

namespace {

using namespace std::string_view_literals;

// Pairs a member of TFscPosComandos with its bytes. The sv suffix keeps the full length:
// "\x1B\x57\x00"sv has three bytes, while a plain C string would end after two. The literals have
// static storage, so the views remain valid for the whole run.
constexpr TFscPosComandoBytes kComandosBematech[] = {
    {&TFscPosComandos::Zera, "\x1B\x40"sv},
    {&TFscPosComandos::PuloDeLinha, "\x0A"sv},
    {&TFscPosComandos::EspacoEntreLinhasPadrao, "\x1B\x32"sv},
    {&TFscPosComandos::EspacoEntreLinhas, "\x1B\x33"sv},
    {&TFscPosComandos::FonteNormal, "\x1B\x21\x00\x1B\x48\x1B\x35"sv},
    {&TFscPosComandos::FonteA, "\x1B\x48"sv},
    {&TFscPosComandos::FonteB, "\x1B\x0F"sv},
    {&TFscPosComandos::LigaNegrito, "\x1B\x45"sv},
    {&TFscPosComandos::DesligaNegrito, "\x1B\x46"sv},
    {&TFscPosComandos::LigaExpandido, "\x1B\x57\x01"sv},
    {&TFscPosComandos::DesligaExpandido, "\x1B\x57\x00"sv},
    {&TFscPosComandos::LigaSublinhado, "\x1B\x2D\x01"sv},
    {&TFscPosComandos::DesligaSublinhado, "\x1B\x2D\x00"sv},
    {&TFscPosComandos::LigaInvertido, ""sv},
    {&TFscPosComandos::DesligaInvertido, ""sv},
    {&TFscPosComandos::LigaItalico, "\x1B\x34"sv},
    {&TFscPosComandos::DesligaItalico, "\x1B\x35"sv},
    {&TFscPosComandos::LigaCondensado, "\x1B\x0F"sv},
    {&TFscPosComandos::DesligaCondensado, "\x1B\x48"sv},
    {&TFscPosComandos::AlinhadoEsquerda, "\x1B\x61\x00"sv},
    {&TFscPosComandos::AlinhadoCentro, "\x1B\x61\x01"sv},
    {&TFscPosComandos::AlinhadoDireita, "\x1B\x61\x02"sv},
    {&TFscPosComandos::CorteTotal, "\x1B\x77"sv},
    {&TFscPosComandos::CorteParcial, "\x1B\x6D"sv},
    // ESC ( A 4 0 fn n1 n2 vol: fn 31h sounds the buzzer (30h would stop
    // it), for 0337h ms; the volume byte is one of the manual's values.
    {&TFscPosComandos::Beep, "\x1B\x28\x41\x04\x00\x31\x37\x03\x01"sv},
};

// One raw byte, not a digit: Byte(3) is the value 3, not '3'. Only the low eight bits survive, so
// 300 would become 44.
std::string Byte(int v) { return std::string(1, static_cast<char>(v)); }

} // namespace

TFscEscBematech::TFscEscBematech(TFscPosPrinter& AOwner) : TFscPosPrinterClass(AOwner) {
    fpModeloStr = "EscBematech";
    CarregarComandos(kComandosBematech);
    // Appended to the list, so entries already in it are kept.
    FTagsNaoSuportadas.push_back("<msi>");
    FTagsNaoSuportadas.push_back("<code128c>");
}

std::string TFscEscBematech::ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) {
    // The text, width and height options are read at each call, so a changed setting applies to
    // the next bar code.
    const auto& b = fpPosPrinter->ConfigBarras();
    // MSI is GS k 82h n data in this family.
    return MontarComandoBarrasSemSubtipo(ATag, ACodigo, b.MostrarCodigo, b.LarguraLinha, b.Altura, 2, 4,
                                         static_cast<char>(0x82));
}

// The content goes last, preceded by its size in bytes, not characters, so accented UTF-8 text
// counts more than it shows. The configured module width is doubled: 4 is sent as 8.
std::string TFscEscBematech::ComandoQrCode(const std::string& ACodigo) {
    const auto& q = fpPosPrinter->ConfigQRCode();
    // The two-byte piece starts with zero and needs the explicit length; built from a plain C
    // string it would be empty.
    return "\x1D\x6B\x51" + Byte(q.ErrorLevel()) + Byte(q.LarguraModulo() * 2) + std::string("\x00\x01", 2) +
           nfe::InteiroParaBytes(static_cast<int64_t>(ACodigo.size()), 2) + ACodigo;
}

// A code page outside these four gives an empty string, so nothing is sent for it. pc850 gives 1B
// 74 02.
std::string TFscEscBematech::ComandoPaginaCodigo(TFscPosPaginaCodigo APagCodigo) {
    int n;
    switch (APagCodigo) {
        case TFscPosPaginaCodigo::pc437: n = 3; break;
        case TFscPosPaginaCodigo::pc850: n = 2; break;
        case TFscPosPaginaCodigo::pc860: n = 4; break;
        case TFscPosPaginaCodigo::pcUTF8: n = 8; break;
        default: return "";
    }
    return "\x1B\x74" + Byte(n);
}

std::string TFscEscBematech::ComandoLogo() {
    const auto& l = fpPosPrinter->ConfigLogo();
    int n;
    // Two key codes are read as the characters of a decimal number: '1' and '2' give 12. Text that
    // isn't a number falls back to 1.
    if (l.KeyCode2 != 0) {
        const std::string chave{static_cast<char>(l.KeyCode1), static_cast<char>(l.KeyCode2)};
        n = core::StrToIntDef(chave, 1);
    } else {
        n = l.KeyCode1;
        // A single code may be a digit character or the number itself: '5' (53) becomes 5, and a
        // plain 5 stays 5. Other characters keep their code, so 'A' is 65.
        if (n >= '0' && n <= '9') n -= '0';
    }
    // The scale factors become two flags, width as 1 and height as 2. Factors 2 and 1 give 1, and
    // 2 and 2 give 3; sizes above 2 make no further difference.
    const int m = (l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0);
    return "\x1C\x70" + Byte(n) + Byte(m);
}

std::string TFscEscBematech::ComandoGaveta(int NumGaveta) {
    const auto& g = fpPosPrinter->ConfigGaveta();
    // The command has a single time byte, so the longer of the two settings is used: 50 and 200
    // send 200. The value has to fit in that byte.
    const int t = std::max(g.TempoON, g.TempoOFF);
    // Drawer numbers below 2, zero included, select the first command; the rest select the second.
    return (NumGaveta < 2 ? "\x1B\x76" : "\x1B\x80") + Byte(t);
}

std::string TFscEscBematech::ComandoInicializa() {
    // Sent ahead of the base class's initialization. The length 4 keeps the final zero byte.
    return std::string("\x1D\xF9\x20\x00", 4) + TFscPosPrinterClass::ComandoInicializa();
}

void TFscEscBematech::LerStatus(TFscPosPrinterStatus& AStatus) {
    using S = TFscPosTipoStatus;
    auto& dev = fpPosPrinter->Device();
    // On other kinds of port no query is made and AStatus is returned as it came.
    if (!dev.IsSerialPort() && !dev.IsTCPPort()) return;
    try {
        std::string r = fpPosPrinter->TxRx("\x1D\xF8\x31", 5, 500, false);
        // The cast to unsigned char keeps bytes from 0x80 up positive where char is signed. The
        // size test keeps a short reply from being indexed past its end.
        const int b1 = r.size() > 0 ? static_cast<unsigned char>(r[0]) : 0;
        const int b2 = r.size() > 1 ? static_cast<unsigned char>(r[1]) : 0;
        if (nfe::TestarBit(b1, 2)) AStatus.Incluir(S::stImprimindo);
        if (nfe::TestarBit(b1, 3)) AStatus.Incluir(S::stOffLine);
        // Bit 4 ("Wait") is clear while the printer is busy printing.
        if (!nfe::TestarBit(b1, 4)) AStatus.Incluir(S::stImprimindo);
        if (nfe::TestarBit(b2, 1)) AStatus.Incluir(S::stPoucoPapel);
        // Two separate bits of the second byte lead to stSemPapel, and either one is enough.
        if (nfe::TestarBit(b2, 2)) AStatus.Incluir(S::stSemPapel);
        if (!nfe::TestarBit(b2, 4)) AStatus.Incluir(S::stGavetaAberta);
        if (nfe::TestarBit(b2, 5)) AStatus.Incluir(S::stSemPapel);
        if (nfe::TestarBit(b2, 6)) AStatus.Incluir(S::stErro);
        if (!nfe::TestarBit(b2, 7)) AStatus.Incluir(S::stTampaAberta);
    } catch (const std::exception&) {
        // A failed exchange is reported as a state, so callers polling the printer don't have to
        // catch it.
        AStatus.Incluir(S::stErro);
    }
}

// Returns "name=value" lines ending in CR LF, one request per line. There is no catch here, so
// unlike in LerStatus an exception from TxRx reaches the caller.
std::string TFscEscBematech::LerInfo() {
    std::string r;
    // This request ends in a zero byte, hence the explicit length; the requests below contain
    // none.
    r += "Modelo=" + fpPosPrinter->TxRx(std::string("\x1D\xF9\x27\x00", 4), 10, 500, false) + "\r\n";
    r += "Serial=" + fpPosPrinter->TxRx("\x1D\xF9\x27\x01", 20, 500, false) + "\r\n";
    r += "Firmware=" + fpPosPrinter->TxRx("\x1D\xF9\x27\x03", 3, 500, false) + "\r\n";
    std::string st = fpPosPrinter->TxRx("\x1D\xF8\x31", 5, 500, false);
    const int b3 = st.size() > 2 ? static_cast<unsigned char>(st[2]) : 0;
    // The bit is inverted: set gives "0" and clear gives "1".
    r += std::string("Guilhotina=") + (nfe::TestarBit(b3, 2) ? "0" : "1") + "\r\n";
    return r;
}

} // namespace receipt
