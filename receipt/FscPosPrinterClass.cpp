/*
 * Holds the command strings of a receipt printer and turns printing requests into the text to
 * send. The constructor sets the line break, CarregarComandos lays a model's table over FCmd, and
 * the command methods read FCmd at each call, so the table has to be loaded before they are used.
 * A line buffer that reports changes through OnChange and QR code settings that pull values back
 * into range stand beside this.
 */
#include "receipt/FscPosPrinter.h"

#include <algorithm>

namespace receipt {

// Pairs a command's text name with the TFscPosComandos member that holds it. The declared size
// must follow the list: if larger, the last entries would hold null pointers.
const TFscPosComandoNome kComandosPorNome[25] = {
    {"Zera", &TFscPosComandos::Zera},
    {"EspacoEntreLinhas", &TFscPosComandos::EspacoEntreLinhas},
    {"EspacoEntreLinhasPadrao", &TFscPosComandos::EspacoEntreLinhasPadrao},
    {"LigaNegrito", &TFscPosComandos::LigaNegrito},
    {"DesligaNegrito", &TFscPosComandos::DesligaNegrito},
    {"LigaExpandido", &TFscPosComandos::LigaExpandido},
    {"DesligaExpandido", &TFscPosComandos::DesligaExpandido},
    {"LigaSublinhado", &TFscPosComandos::LigaSublinhado},
    {"DesligaSublinhado", &TFscPosComandos::DesligaSublinhado},
    {"LigaItalico", &TFscPosComandos::LigaItalico},
    {"DesligaItalico", &TFscPosComandos::DesligaItalico},
    {"LigaCondensado", &TFscPosComandos::LigaCondensado},
    {"DesligaCondensado", &TFscPosComandos::DesligaCondensado},
    {"LigaInvertido", &TFscPosComandos::LigaInvertido},
    {"DesligaInvertido", &TFscPosComandos::DesligaInvertido},
    {"FonteNormal", &TFscPosComandos::FonteNormal},
    {"FonteA", &TFscPosComandos::FonteA},
    {"FonteB", &TFscPosComandos::FonteB},
    {"AlinhadoEsquerda", &TFscPosComandos::AlinhadoEsquerda},
    {"AlinhadoDireita", &TFscPosComandos::AlinhadoDireita},
    {"AlinhadoCentro", &TFscPosComandos::AlinhadoCentro},
    {"Beep", &TFscPosComandos::Beep},
    {"CorteTotal", &TFscPosComandos::CorteTotal},
    {"CorteParcial", &TFscPosComandos::CorteParcial},
    {"PuloDeLinha", &TFscPosComandos::PuloDeLinha},
};

// The enum's value is the index, so the names must stand in the order of TFscPosPrinterModelo and
// m must lie in 0 to 5.
std::string TFscPosPrinterModeloToStr(TFscPosPrinterModelo m) {
    static const char* const nomes[] = {"ppTexto", "ppEscPosEpson", "ppEscBematech", "ppEscDaruma", "ppEscElgin", "ppEscDiebold"};
    return nomes[static_cast<int>(m)];
}

// Out-of-range values move to the nearest limit instead of being refused: 0 becomes 1 and 7
// becomes 2.
void TFscConfigQRCode::SetTipo(int v) { FTipo = std::clamp(v, 1, 2); }
void TFscConfigQRCode::SetLarguraModulo(int v) { FLarguraModulo = std::clamp(v, 1, 16); }
void TFscConfigQRCode::SetErrorLevel(int v) { FErrorLevel = std::clamp(v, 0, 3); }

void TFscPosBuffer::Add(const std::string& linha) {
    FLinhas.push_back(linha);
    if (OnChange) OnChange();
}

void TFscPosBuffer::Clear() {
    // Clearing an empty buffer notifies nobody; this also ends the recursion when a handler itself
    // calls Clear.
    if (FLinhas.empty()) return;
    FLinhas.clear();
    if (OnChange) OnChange();
}

TFscPosPrinterClass::TFscPosPrinterClass(TFscPosPrinter& AOwner) : fpPosPrinter(&AOwner) {
    // A text printer still needs its lines apart.
    FCmd.PuloDeLinha = "\n";
}

void TFscPosPrinterClass::CarregarComandos(std::span<const TFscPosComandoBytes> tabela) {
    // Fields the table does not name keep their value; if one appears twice, the later entry wins.
    for (const auto& linha : tabela) FCmd.*(linha.Comando) = std::string(linha.Bytes);
}

std::string TFscPosPrinterClass::DadosAteNul(std::string_view dados) {
    std::string r;
    r.reserve(dados.size());
    // NUL bytes are dropped and the bytes after them kept: A, NUL, B gives AB.
    for (char c : dados)
        if (c != '\0') r.push_back(c);
    return r;
}

std::string TFscPosPrinterClass::TraduzirTagBloco(const std::string&, const std::string& ConteudoBloco) {
    return ConteudoBloco;
}

std::string TFscPosPrinterClass::ComandoCodBarras(const std::string&, const std::string& ACodigo) { return ACodigo; }

std::string TFscPosPrinterClass::ComandoQrCode(const std::string&) { return ""; }

std::string TFscPosPrinterClass::ComandoEspacoEntreLinhas(uint8_t Espacos) {
    if (Espacos == 0) return FCmd.EspacoEntreLinhasPadrao;
    // Without a spacing command, the count byte would go out alone as stray data.
    if (FCmd.EspacoEntreLinhas.empty()) return "";
    return FCmd.EspacoEntreLinhas + static_cast<char>(Espacos);
}

std::string TFscPosPrinterClass::ComandoPaginaCodigo(TFscPosPaginaCodigo) { return ""; }

std::string TFscPosPrinterClass::ComandoLogo() { return ""; }

std::string TFscPosPrinterClass::ComandoGaveta(int) { return ""; }

std::string TFscPosPrinterClass::ComandoInicializa() {
    return ComandoEspacoEntreLinhas(fpPosPrinter->EspacoEntreLinhas) + ComandoPaginaCodigo(fpPosPrinter->PaginaDeCodigo);
}

std::string TFscPosPrinterClass::ComandoPuloLinhas(int NLinhas) {
    std::string r;
    // 3 gives three pairs of space and line break; zero or a negative count gives an empty string.
    for (int i = 0; i < NLinhas; ++i) r += " " + FCmd.PuloDeLinha;
    return r;
}

std::string TFscPosPrinterClass::ComandoFonte(TFscPosTipoFonte TipoFonte, bool Ligar) {
    switch (TipoFonte) {
        case TFscPosTipoFonte::ftNormal: return "";
        case TFscPosTipoFonte::ftCondensado: return Ligar ? FCmd.LigaCondensado : FCmd.DesligaCondensado;
        case TFscPosTipoFonte::ftExpandido: return Ligar ? FCmd.LigaExpandido : FCmd.DesligaExpandido;
        case TFscPosTipoFonte::ftNegrito: return Ligar ? FCmd.LigaNegrito : FCmd.DesligaNegrito;
        case TFscPosTipoFonte::ftSublinhado: return Ligar ? FCmd.LigaSublinhado : FCmd.DesligaSublinhado;
        case TFscPosTipoFonte::ftInvertido: return Ligar ? FCmd.LigaInvertido : FCmd.DesligaInvertido;
        case TFscPosTipoFonte::ftItalico: return Ligar ? FCmd.LigaItalico : FCmd.DesligaItalico;
        // Font B is switched off by selecting font A, not by a separate off command.
        case TFscPosTipoFonte::ftFonteB: return Ligar ? FCmd.FonteB : FCmd.FonteA;
    }
    return "";
}

void TFscPosPrinterClass::Configurar() {}

void TFscPosPrinterClass::LerStatus(TFscPosPrinterStatus&) {}

std::string TFscPosPrinterClass::LerInfo() { return ""; }

} // namespace receipt
