#pragma once
// Driver of the Elgin command family (model ppEscElgin): Bematech's commands
// with Elgin's QR code (GS o set-up, then GS k 0Bh) and its one-byte status
// (ENQ).
#include "receipt/FscEscBematech.h"

namespace receipt {

class TFscEscElgin : public TFscEscBematech {
public:
    explicit TFscEscElgin(TFscPosPrinter& AOwner);

    std::string ComandoQrCode(const std::string& ACodigo) override;
    void LerStatus(TFscPosPrinterStatus& AStatus) override;
};

} // namespace receipt
