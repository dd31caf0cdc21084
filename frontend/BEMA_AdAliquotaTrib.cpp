/*
 * Turns a typed tax rate into four digits and programs it into the fiscal printer. The confirm
 * handler stops early on an empty rate, a missing printer or a No; otherwise it stores the
 * printer's result, has it checked and closes the window only on success.
 */
#include "frontend/BEMA_AdAliquotaTrib.h"

#include "core/Text.h"

namespace frontend {

TForm_Aliquota* Form_Aliquota = nullptr;

std::string TaxRateDigits(const std::string& maskedText) {
    const size_t comma = maskedText.find_first_of(",.");
    std::string whole = core::DigitsOnly(maskedText.substr(0, comma));
    std::string cents = comma == std::string::npos ? std::string() : core::DigitsOnly(maskedText.substr(comma + 1));
    if (whole.empty() && cents.empty())
        return {};
    // "1850" becomes whole "18" and cents "50", and "185" gives "0185"; one or two digits alone
    // stay the whole part.
    if (comma == std::string::npos && whole.size() > 2) {
        // Digits typed without the mask: the last two are the cents.
        cents = whole.substr(whole.size() - 2);
        whole = whole.substr(0, whole.size() - 2);
    }
    while (whole.size() < 2)
        whole.insert(whole.begin(), '0');
    while (cents.size() < 2)
        cents.push_back('0');
    // Extra digits are cut here: the last two of the whole part and the first two cents remain, so
    // "118,005" gives "1800".
    return whole.substr(whole.size() - 2) + cents.substr(0, 2);
}

TForm_Aliquota::TForm_Aliquota(TCadastroServices services)
    : TFormCadastro("TForm_Aliquota", "Adição de Alíquota", std::move(services)) {
    RadioButton1.Checked = true;
    Form_Aliquota = this;
}

TForm_Aliquota::~TForm_Aliquota() {
    ClearGlobal();
}

void TForm_Aliquota::ClearGlobal() {
    if (Form_Aliquota == this)
        Form_Aliquota = nullptr;
}

// Returns a reference, so the handler's assignment lands in the main window's code when there is
// one and in this window's own otherwise.
int& TForm_Aliquota::PrinterReturnCode() {
    return Main() ? Main()->PrinterReturnCode : ownReturnCode_;
}

void TForm_Aliquota::SpConfirmaClick() {
    const std::string rate = TaxRateDigits(MaskEdit1.Text);
    if (rate.empty()) {
        Dialogs().MessageDlg("Entre com a Aliquota.", platform::TMsgDlgType::mtInformation,
                             {platform::TMsgDlgBtn::mbOK}, platform::TMsgDlgBtn::mbOK);
        SetFocus(MaskEdit1);
        return;
    }
    // Without a printer family there is nothing to confirm.
    const std::string family = Main() ? Main()->PrinterFamily : std::string("1");
    platform::IFiscalPrinterLibrary* lib = Printers().Library(family);
    if (!lib) {
        Information(PrinterNotConfiguredMessage(family));
        return;
    }
    if (Dialogs().MessageBox("Confirma Adição de Alíquota?", "Cuidado!!!", platform::TMsgDlgType::mtConfirmation,
                             {platform::TMsgDlgBtn::mbYes, platform::TMsgDlgBtn::mbNo},
                             platform::TMsgDlgBtn::mbNo) != platform::mrYes)
        return;
    try {
        const int kind = RadioButton2.Checked ? 1 : 0;
        PrinterReturnCode() = lib->PrinterProgramTaxRate(rate, kind);
        Printers().CheckPrinterReturn(Dialogs());
        // The code is read again after the check; an exception from the calls above ends in the
        // same message, with the window left open.
        if (PrinterReturnCode() != platform::ecf::rcOk) {
            Dialogs().ShowMessage("Erro na confirmação!!");
            return;
        }
        Close();
    } catch (const std::exception&) {
        Dialogs().ShowMessage("Erro na confirmação!!");
    }
}

} // namespace frontend
