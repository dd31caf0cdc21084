/*
 * Replaces the QR code and the status query of the Bematech driver and inherits everything else
 * from it.
 */
#include "receipt/FscEscElgin.h"

#include "nfe/document/FscFuncoesGeraisXml.h"

namespace receipt {

TFscEscElgin::TFscEscElgin(TFscPosPrinter& AOwner) : TFscEscBematech(AOwner) { fpModeloStr = "EscElgin"; }

std::string TFscEscElgin::ComandoQrCode(const std::string& ACodigo) {
    const auto& q = fpPosPrinter->ConfigQRCode();
    static const char kNiveis[] = {'L', 'M', 'Q', 'H'};
    // The length is given explicitly because the literal ends in a zero byte that must be sent.
    std::string r("\x1D\x6F\x00", 3);
    r += static_cast<char>(q.LarguraModulo());
    r += '\0';
    r += static_cast<char>(q.Tipo());
    r += "\x1D\x6B\x0B";
    // The level indexes the array directly, so it must lie between 0 and 3: 0 gives 'L' and 3
    // gives 'H'.
    r += kNiveis[q.ErrorLevel()];
    r += "A,";
    r += DadosAteNul(ACodigo);
    r += '\0';
    return r;
}

void TFscEscElgin::LerStatus(TFscPosPrinterStatus& AStatus) {
    using S = TFscPosTipoStatus;
    try {
        std::string r = fpPosPrinter->TxRx("\x05", 1, 500, false);
        const int b = r.empty() ? 0 : static_cast<unsigned char>(r[0]);
        // Bits 0 and 3 report trouble when clear, the others when set. An empty answer, read as 0,
        // therefore shows as off line with the cover open.
        if (!nfe::TestarBit(b, 0)) AStatus.Incluir(S::stOffLine);
        if (nfe::TestarBit(b, 1)) AStatus.Incluir(S::stSemPapel);
        if (nfe::TestarBit(b, 2)) AStatus.Incluir(S::stGavetaAberta);
        if (!nfe::TestarBit(b, 3)) AStatus.Incluir(S::stTampaAberta);
        if (nfe::TestarBit(b, 4)) AStatus.Incluir(S::stPoucoPapel);
    } catch (const std::exception&) {
        AStatus.Incluir(S::stErro);
    }
}

} // namespace receipt
