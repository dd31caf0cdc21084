#pragma once
// Driver of the Daruma command family (model ppEscDaruma). Unlike the other
// drivers it configures the printer when the port is opened: it reads the
// printer's identification, takes its column count, chooses the condensed
// ratio by the model and sends the dynamic configuration (ESC C6h, which the
// printer does not keep after power-off). Until that has happened on the
// current opening, the configuration for the older models goes in front of
// the initialisation.
#include "receipt/FscPosPrinter.h"

namespace receipt {

class TFscEscDaruma : public TFscPosPrinterClass {
public:
    explicit TFscEscDaruma(TFscPosPrinter& AOwner);

    // ESC C6h, thirty "X", the character, nine "X": 42 bytes.
    static std::string ComandoConfiguracaoDaruma(char c);
    bool Configurado() const { return FConfigurado; }

    std::string ComandoCodBarras(const std::string& ATag, const std::string& ACodigo) override;
    std::string ComandoQrCode(const std::string& ACodigo) override;
    std::string ComandoLogo() override;
    std::string ComandoGaveta(int NumGaveta = 1) override;
    std::string ComandoInicializa() override;
    void Configurar() override;
    void LerStatus(TFscPosPrinterStatus& AStatus) override;
    std::string LerInfo() override;

private:
    bool FConfigurado = false;
};

} // namespace receipt
