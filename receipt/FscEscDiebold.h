#pragma once
// Driver of the Diebold command family (model ppEscDiebold): Epson's commands
// with the maker's own expanded-off, italic and buzzer commands, barcodes
// without a Code 128 subset prefix, its QR-code set-up, its stored logos by
// number, and an identification that asks the printer nothing.
#include "receipt/FscEscPosEpson.h"

namespace receipt {

class TFscEscDiebold : public TFscEscPosEpson {
public:
    explicit TFscEscDiebold(TFscPosPrinter& AOwner);

    std::string ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) override;
    std::string ComandoQrCode(const std::string& ACodigo) override;
    std::string ComandoLogo() override;
    std::string LerInfo() override;
};

} // namespace receipt
