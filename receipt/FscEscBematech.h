#pragma once
// Driver of the Bematech command family (model ppEscBematech): its command
// table, the QR code (GS k Q), code pages, drawers 1 and 2, stored logos,
// the switch to this command set at initialisation (GS F9 SP 0), the
// extended status (GS F8 1) and the printer information (GS F9 ').
#include "receipt/FscPosPrinter.h"

namespace receipt {

class TFscEscBematech : public TFscPosPrinterClass {
public:
    explicit TFscEscBematech(TFscPosPrinter& AOwner);

    std::string ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) override;
    std::string ComandoQrCode(const std::string& ACodigo) override;
    std::string ComandoPaginaCodigo(TFscPosPaginaCodigo APagCodigo) override;
    std::string ComandoLogo() override;
    std::string ComandoGaveta(int NumGaveta = 1) override;
    std::string ComandoInicializa() override;
    void LerStatus(TFscPosPrinterStatus& AStatus) override;
    std::string LerInfo() override;
};

} // namespace receipt
