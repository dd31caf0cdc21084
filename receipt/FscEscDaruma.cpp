/*
 * Builds the byte sequences of the Daruma command set and reads back the printer's identification
 * and status. The constructor loads the command table; `Configurar` then asks the printer about
 * itself through `LerInfo`, adopts its column count, picks the condensed ratio and sends the
 * matching configuration. `FConfigurado` records that this last step was reached, and
 * `ComandoInicializa` consults it to decide whether to carry the configuration itself. The
 * `Comando` methods return bytes for the caller to send, while `Configurar`, `LerInfo` and
 * `LerStatus` talk to the device.
 */
#include "receipt/FscEscDaruma.h"

#include <algorithm>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGeraisXml.h"

namespace receipt {

namespace {

using namespace std::string_view_literals;

// The `sv` suffix matters: many commands contain zero bytes, and a plain C string would stop at
// the first one. "\x1B\x57\x00"sv keeps all three bytes.
constexpr TFscPosComandoBytes kComandosDaruma[] = {
    {&TFscPosComandos::Zera, "\x1B\x40"sv},
    {&TFscPosComandos::PuloDeLinha, "\x0A"sv},
    {&TFscPosComandos::EspacoEntreLinhasPadrao, "\x1B\x32"sv},
    {&TFscPosComandos::EspacoEntreLinhas, "\x1B\x33"sv},
    {&TFscPosComandos::FonteNormal, "\x1B\x21\x00\x12"sv},
    {&TFscPosComandos::FonteA, "\x14"sv},
    {&TFscPosComandos::FonteB, "\x1B\x0F"sv},
    {&TFscPosComandos::LigaNegrito, "\x1B\x45"sv},
    {&TFscPosComandos::DesligaNegrito, "\x1B\x46"sv},
    {&TFscPosComandos::LigaExpandido, "\x1B\x57\x01"sv},
    {&TFscPosComandos::DesligaExpandido, "\x1B\x57\x00"sv},
    {&TFscPosComandos::LigaSublinhado, "\x1B\x2D\x01"sv},
    {&TFscPosComandos::DesligaSublinhado, "\x1B\x2D\x00"sv},
    {&TFscPosComandos::LigaItalico, "\x1B\x34\x01"sv},
    {&TFscPosComandos::DesligaItalico, "\x1B\x34\x00"sv},
    {&TFscPosComandos::LigaInvertido, ""sv},
    {&TFscPosComandos::DesligaInvertido, ""sv},
    {&TFscPosComandos::LigaCondensado, "\x1B\x0F"sv},
    {&TFscPosComandos::DesligaCondensado, "\x12"sv},
    {&TFscPosComandos::AlinhadoEsquerda, "\x1B\x6A\x00"sv},
    {&TFscPosComandos::AlinhadoCentro, "\x1B\x6A\x01"sv},
    {&TFscPosComandos::AlinhadoDireita, "\x1B\x6A\x02"sv},
    {&TFscPosComandos::CorteTotal, "\x1B\x6D"sv},
    {&TFscPosComandos::CorteParcial, "\x1B\x6D"sv},
    {&TFscPosComandos::Beep, "\x07"sv},
};

// `Tipo` is a raw byte value, not a digit character, so `<ean13>` sends 01h. Zero is not used by
// any row, which lets `ComandoCodBarras` take it as "tag not found".
struct TTipoBarrasDaruma {
    std::string_view Tag;
    char Tipo;
};
constexpr TTipoBarrasDaruma kTiposBarras[] = {
    {"<ean13>", 1}, {"<ean8>", 2}, {"<std>", 3}, {"<inter>", 4}, {"<code128>", 5}, {"<code128a>", 5},
    {"<code128b>", 5}, {"<code128c>", 5}, {"<code39>", 6}, {"<code93>", 7}, {"<upca>", 8}, {"<codabar>", 9},
    {"<msi>", 10}, {"<code11>", 11},
};

// The value of a name=value line of the information text ("" when missing).
std::string ValorDaLinha(const std::string& info, const std::string& nome) {
    // The first matching line wins. The "=" is part of the compared prefix, so a longer name that
    // merely starts with `nome` does not match.
    for (const auto& linha : core::SplitLines(info))
        if (core::StartsText(nome + "=", linha)) return linha.substr(nome.size() + 1);
    return "";
}

} // namespace

// The ratio set here is the one `Configurar` uses for models below 20001, so it agrees with the
// '1' configuration that `ComandoInicializa` sends before the printer has been identified.
TFscEscDaruma::TFscEscDaruma(TFscPosPrinter& AOwner) : TFscPosPrinterClass(AOwner) {
    fpModeloStr = "EscDaruma";
    FRazaoColunaFonte.Condensada = 0.8421;
    FTagsNaoSuportadas.push_back("<code128c>");
    CarregarComandos(kComandosDaruma);
}

std::string TFscEscDaruma::ComandoConfiguracaoDaruma(char c) {
    return "\x1B\xC6" + std::string(30, 'X') + c + std::string(9, 'X');
}

std::string TFscEscDaruma::ComandoInicializa() {
    std::string r = TFscPosPrinterClass::ComandoInicializa();
    // The configuration goes in front of the base initialisation, and is repeated at every
    // initialisation until `Configurar` has run to its end.
    if (!FConfigurado) r = ComandoConfiguracaoDaruma('1') + r;
    return r;
}

void TFscEscDaruma::Configurar() {
    // Cleared first and set again only after the send, so an early return or an exception on the
    // way leaves `ComandoInicializa` supplying the configuration.
    FConfigurado = false;
    auto& dev = fpPosPrinter->Device();
    if (!dev.IsSerialPort() && !dev.IsTCPPort()) return;
    const std::string info = LerInfo();
    const int colunas = core::StrToIntDef(core::Trim(ValorDaLinha(info, "Colunas")), fpPosPrinter->ColunasFonteNormal);
    // A missing or non-numeric model becomes 0, which falls in the older-model branch below.
    const int modelo = core::StrToIntDef(core::Trim(ValorDaLinha(info, "Modelo")), 0);
    fpPosPrinter->ColunasFonteNormal = colunas;
    char c;
    if (modelo < 20001) {
        FRazaoColunaFonte.Condensada = 0.8421;
        c = '1';
    } else {
        FRazaoColunaFonte.Condensada = 0.75;
        c = '0';
    }
    dev.EnviaString(ComandoConfiguracaoDaruma(c));
    FConfigurado = true;
}

std::string TFscEscDaruma::ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) {
    char tipo = 0;
    for (const auto& t : kTiposBarras)
        if (t.Tag == ATag) tipo = t.Tipo;
    if (tipo == 0) return ACodigo;
    const auto& b = fpPosPrinter->ConfigBarras();
    // The settings are forced into 2 to 5 for the width and 50 to 200 for the height. A width of 0
    // gives 2, a width of 9 gives 5, and a height of 0 gives 50.
    int w = std::min(b.LarguraLinha, 5);
    if (w <= 2) w = 2;
    int h = std::min(b.Altura, 200);
    if (h <= 50) h = 50;
    std::string r = "\x1B\x62";
    r += tipo;
    r += static_cast<char>(w);
    r += static_cast<char>(h);
    r += static_cast<char>(b.MostrarCodigo ? 1 : 0);
    r += DadosAteNul(ACodigo);
    // The zero byte closes the data, since this command carries no length. It is appended as a
    // character because a string literal would drop it.
    r += '\0';
    return r;
}

std::string TFscEscDaruma::ComandoQrCode(const std::string& ACodigo) {
    const auto& q = fpPosPrinter->ConfigQRCode();
    const int m = q.LarguraModulo();
    // The printer takes module widths 4 to 7 (0 for its default, 5). The
    // setting itself is never changed here.
    const int s = m == 0 ? 5 : std::clamp(m, 4, 7);
    char e;
    switch (q.ErrorLevel()) {
        case 1: e = 'M'; break;
        case 2: e = 'Q'; break;
        case 3: e = 'H'; break;
        default: e = '\0'; break;
    }
    // Codes above 256 bytes never go out with level zero: they get 'M' unless the settings already
    // chose M, Q or H.
    if (ACodigo.size() > 256 && e == '\0') e = 'M';
    // The two-byte length also counts the module width and the error level that precede the data,
    // so a 300-byte code announces 302.
    std::string r = "\x1B\x81" + nfe::InteiroParaBytes(static_cast<int64_t>(ACodigo.size()) + 2, 2);
    r += static_cast<char>(s);
    r += e;
    r += ACodigo;
    return r;
}

std::string TFscEscDaruma::ComandoLogo() { return "\x16\x08\x16\x09"; }

// The drawer number is ignored; every drawer gets the same command.
std::string TFscEscDaruma::ComandoGaveta(int) { return "\x1B\x70"; }

void TFscEscDaruma::LerStatus(TFscPosPrinterStatus& AStatus) {
    using S = TFscPosTipoStatus;
    auto& dev = fpPosPrinter->Device();
    if (!dev.IsSerialPort() && !dev.IsTCPPort()) return;
    try {
        std::string r = fpPosPrinter->TxRx("\x05", 1, 500, false);
        // An empty answer is read as 0. Since bit 4 is tested for being clear in both answers,
        // that means off line here and no paper in the second query.
        int b = r.empty() ? 0 : static_cast<unsigned char>(r[0]);
        if (nfe::TestarBit(b, 0)) AStatus.Incluir(S::stImprimindo);
        if (nfe::TestarBit(b, 3)) AStatus.Incluir(S::stErro);
        if (!nfe::TestarBit(b, 4)) AStatus.Incluir(S::stOffLine);
        if (nfe::TestarBit(b, 5)) AStatus.Incluir(S::stSemPapel);
        if (nfe::TestarBit(b, 7)) AStatus.Incluir(S::stTampaAberta);
        r = fpPosPrinter->TxRx("\x1D\x05", 1, 500, false);
        b = r.empty() ? 0 : static_cast<unsigned char>(r[0]);
        if (nfe::TestarBit(b, 0)) AStatus.Incluir(S::stPoucoPapel);
        if (nfe::TestarBit(b, 1)) AStatus.Incluir(S::stSemPapel);
        if (nfe::TestarBit(b, 3)) AStatus.Incluir(S::stOffLine);
        // Bit 4 clear: no paper over the sensor.
        if (!nfe::TestarBit(b, 4)) AStatus.Incluir(S::stSemPapel);
        if (nfe::TestarBit(b, 6)) AStatus.Incluir(S::stErro);
        if (nfe::TestarBit(b, 7)) AStatus.Incluir(S::stGavetaAberta);
    } catch (const std::exception&) {
        // Flags gathered before the exception stay in `AStatus`, with the error added to them.
        AStatus.Incluir(S::stErro);
    }
}

// Gives name=value lines, the format `ValorDaLinha` takes apart in `Configurar`; renaming "Modelo"
// or "Colunas" here would make `Configurar` fall back to its defaults.
std::string TFscEscDaruma::LerInfo() {
    auto semPrimeiro = [](const std::string& s) { return s.empty() ? s : s.substr(1); };
    auto consulta = [&](const char* cmd) { return fpPosPrinter->TxRx(cmd, 0x0D, 500, true); };
    std::string r = "Fabricante=Daruma\r\n";
    r += "Firmware=" + semPrimeiro(consulta("\x1B\xC7")) + "\r\n";
    r += "Modelo=" + semPrimeiro(consulta("\x1B\xC3")) + "\r\n";
    const std::string x = consulta("\x1B\xE5");
    // Positions count from 1 and include the leading ":", so position 12 is the eleventh
    // configuration character. A position past the end of a short answer gives an empty text
    // instead of reading out of bounds.
    auto na = [&](size_t pos) { return pos <= x.size() ? std::string(1, x[pos - 1]) : std::string(); };
    r += "Guilhotina=" + na(9) + "\r\n";
    const std::string col = na(12);
    // '1' means 52 columns and '2' means 34; anything else, a short answer included, counts as 48.
    r += std::string("Colunas=") + (col == "1" ? "52" : col == "2" ? "34" : "48") + "\r\n";
    // The code page is the last of the 40 configuration characters after ":".
    r += "CodPage=" + na(41) + "\r\n";
    return r;
}

} // namespace receipt
