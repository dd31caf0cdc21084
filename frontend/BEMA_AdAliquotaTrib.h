#pragma once
// The tax-rate window TForm_Aliquota: programs a new tax rate into the
// fiscal printer of the shop's family.
//
// The rate is typed in a masked box ("99,99"); what counts is its digits,
// so a box that holds only the mask's comma is empty. Without a printer
// family (MODELO_ECF "0") the window says the printer is not configured
// and asks nothing. After a Yes to the warning the rate goes to the
// printer of the family the main window gives (every family can program
// rates); the printer's result is
// checked, and a refusal is shown as a failure, the window staying open
// for another try. Only a programmed rate closes the window.
#include <string>

#include "frontend/Cadastro.h"

namespace frontend {

// A radio button: its caption and whether it is the one checked.
struct TRadioButton : TControl {
    TRadioButton(std::string name, std::string caption) : TControl(std::move(name)), Caption(std::move(caption)) {}
    std::string Caption;
    bool Checked = false;
};

// The rate as the printers take it, four digits ("18,00", "18," and "18"
// give "1800"; "7,5" gives "0750"), from the masked text; "" when the
// text holds no digit.
std::string TaxRateDigits(const std::string& maskedText);

class TForm_Aliquota : public TFormCadastro {
public:
    explicit TForm_Aliquota(TCadastroServices services = {});
    ~TForm_Aliquota() override;

    static constexpr const char* Mask = "99,99";

    TEdit MaskEdit1{"MaskEdit1"};
    TRadioButton RadioButton1{"RadioButton1", "ICMS"};
    TRadioButton RadioButton2{"RadioButton2", "ISS"};
    TSpeedButton SpConfirma{"SpConfirma", "Confirmar"};
    TSpeedButton SpeedButton4{"SpeedButton4", "Sair"};
    TMenuItem N1{"N1", "Confirmar"};
    TMenuItem N2{"N2", "Sair"};

    void SpConfirmaClick();
    void N1Click() { SpConfirmaClick(); }
    void N2Click() { Close(); }
    void SpeedButton4Click() { Close(); }
    void Button1Click() { Close(); }
    void SpeedButton1Click() { Close(); }

    // The result of the last printer call.
    int& PrinterReturnCode();

protected:
    void ClearGlobal() override;

private:
    int ownReturnCode_ = 0;
};

extern TForm_Aliquota* Form_Aliquota;

} // namespace frontend
