#pragma once
// Driver of the Epson ESC/POS command family (model ppEscPosEpson): its
// command table, the combined print-mode command for the font attributes,
// code pages, drawer, stored logo, QR code (GS ( k) and barcodes (GS k), the
// real-time status (DLE EOT) and the printer identification (GS I). The
// barcode builders here are shared with the Diebold and Bematech drivers.
#include "receipt/FscPosPrinter.h"

namespace receipt {

// The barcode command of the Epson family: bar width (GS w), height (GS h),
// text position (GS H) and the symbol (GS k m n data). Code 128 gets the
// subset prefix "{A", "{B" or "{C" unless the data already starts with "{";
// the data, prefix included, is cut to 255 bytes so that its one-byte length
// never wraps. A symbology the family lacks gives the code as text. The bar
// width is limited to larguraMin..larguraMax of the maker's manual (2 when
// the setting is 0).
std::string MontarComandoBarras(const std::string& ATag, const std::string& ACodigo, bool MostrarCodigo, int Largura,
                                int Altura, int larguraMin = 2, int larguraMax = 6, char tipoMSI = 0);
// The same for printers that take Code 128 without a subset prefix: every
// Code 128 tag is "<code128>" and the data goes as it came.
std::string MontarComandoBarrasSemSubtipo(const std::string& ATag, const std::string& ACodigo, bool MostrarCodigo,
                                          int Largura, int Altura, int larguraMin = 2, int larguraMax = 4,
                                          char tipoMSI = 0);

class TFscEscPosEpson : public TFscPosPrinterClass {
public:
    explicit TFscEscPosEpson(TFscPosPrinter& AOwner);

    std::string ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) override;
    std::string ComandoQrCode(const std::string& ACodigo) override;
    std::string ComandoPaginaCodigo(TFscPosPaginaCodigo APagCodigo) override;
    std::string ComandoLogo() override;
    std::string ComandoGaveta(int NumGaveta = 1) override;
    std::string ComandoFonte(TFscPosTipoFonte TipoFonte, bool Ligar) override;
    void LerStatus(TFscPosPrinterStatus& AStatus) override;
    std::string LerInfo() override;

protected:
    // The QR functions after the model: module size, error level, store, print.
    std::string FuncoesQrCode(const std::string& ACodigo);
};

} // namespace receipt
