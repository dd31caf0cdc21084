/*
 * Switches the fiscal printer's daylight-saving mode and shows the state the printer reports.
 * Showing the window reads the state into the label; confirming sends the switch, stores and
 * checks its result, then reads the state again for the message. Both paths look the printer up by
 * family first.
 */
#include "frontend/BEMA_HorarioVerao.h"

namespace frontend {

TForm_HorarioVerao* Form_HorarioVerao = nullptr;

TForm_HorarioVerao::TForm_HorarioVerao(TCadastroServices services)
    : TFormCadastro("TForm_HorarioVerao", "Horário de Verão", std::move(services)) {
    Form_HorarioVerao = this;
}

TForm_HorarioVerao::~TForm_HorarioVerao() {
    ClearGlobal();
}

void TForm_HorarioVerao::ClearGlobal() {
    if (Form_HorarioVerao == this)
        Form_HorarioVerao = nullptr;
}

int& TForm_HorarioVerao::PrinterReturnCode() {
    return Main() ? Main()->PrinterReturnCode : ownReturnCode_;
}

// With no main window, family "1" is assumed.
std::string TForm_HorarioVerao::Family() const {
    return Main() ? Main()->PrinterFamily : std::string("1");
}

// The label is set on both outcomes; the empty return tells the caller there is no state to quote.
std::string TForm_HorarioVerao::ReadState(platform::IFiscalPrinterLibrary& lib) {
    int active = 0;
    if (lib.PrinterReadDaylightSaving(active) != platform::ecf::rcOk) {
        LEstado.Caption = "Horário de verão: estado não lido";
        return {};
    }
    LEstado.Caption = std::string("Horário de verão: ") + (active ? "ativado" : "desativado");
    return LEstado.Caption;
}

void TForm_HorarioVerao::FormShow() {
    if (platform::IFiscalPrinterLibrary* lib = Printers().Library(Family()))
        ReadState(*lib);
    else
        LEstado.Caption = "Impressora fiscal não configurada";
}

void TForm_HorarioVerao::SpConfirmaClick() {
    const std::string family = Family();
    platform::IFiscalPrinterLibrary* lib = Printers().Library(family);
    if (!lib) {
        Dialogs().ShowMessage("Impressora fiscal não configurada (família \"" + family +
                              "\"). Mudança no Horário NÃO efetuada.");
        return;
    }
    PrinterReturnCode() = lib->PrinterSwitchDaylightSaving();
    Printers().CheckPrinterReturn(Dialogs());
    // The switch's result is copied before the state is read, and a failed reading only drops the
    // state line from the message, without turning a done switch into a failure.
    const int code = PrinterReturnCode();
    const std::string state = ReadState(*lib);
    if (code == platform::ecf::rcOk)
        Dialogs().ShowMessage("Feita Mudança no Horario" + (state.empty() ? std::string() : "\n" + state));
    else
        Dialogs().ShowMessage("Mudança no Horário NÃO efetuada  Codigo do Erro " + std::to_string(code) +
                              " Contate o Técnico");
}

} // namespace frontend
