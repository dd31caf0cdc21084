#pragma once
// What the three cash windows share: the cash-out TForm_Sangria
// (ufrmopfiscal), the cash-in TForm_Suprimento (BEMA_Suprimento) and the
// opening of the day TForm_Aberturadodia (BEMA_AberturadoDia).
//
// When shown, a cash window reads the fiscal printer's identification into
// its boxes. On confirmation it checks the input, reads the printer's
// state (warning when it is off or out of paper, cancelling an open
// receipt), writes the movement row, has the printer print the operation,
// reads back its counters, date-time and receipt number, writes the PAF
// rows and reports.
//
// The printer is judged by the cash command's own result: when the
// command fails and the printer's COO did not advance, the movement row is
// rolled back, no PAF row is written, the printer's answer and the failure
// are shown, and the window stays open. The movement row is committed once
// the printer has printed, the PAF rows in a second transaction. A value
// the rows could not store stops the operation before anything is
// printed.
//
// A printed document is never printed again and never loses its rows:
// from just before the cash command is sent, the operation is kept as
// pending (U_OperacaoCaixaPendente.h) until both transactions committed.
// After a failure there the window stays open; the next confirmation, in
// any cash window, and the next login finish only the database part.
#include <functional>
#include <string>

#include "frontend/Controls.h"
#include "frontend/FormatSettings.h"
#include "frontend/U_DM.h"
#include "frontend/U_MovimentoPAF.h"
#include "frontend/U_OperacaoCaixaPendente.h"
#include "frontend/U_Principal.h"
#include "platform/ecf/Ecf.h"
#include "platform/ui/Dialogs.h"

namespace frontend {

// What a cash window needs from outside; empty members take the defaults
// shown.
struct TOperacaoCaixaServices {
    platform::IDialogs* Dialogs = nullptr;              // platform::Dialogs()
    TDM* Dm = nullptr;                                  // DM
    platform::TFiscalPrinters* Printers = nullptr;      // platform::FiscalPrinters()
    TForm_Principal* Main = nullptr;                    // the main window, when there is one
};

// The operation state of a cash window: the printer status, the
// identification read at showing and the values read after the printing.
struct TEstadoOperacaoCaixa {
    int Status[3] = {0, 0, 0};
    std::string NumeroFabricacao;   // 20 characters as filled
    std::string MFAdicional;
    std::string Modelo;
    std::string NumeroUsuario;
    std::string GNF;
    std::string Contador6;
    std::string Contador4;
    std::string DataHora;
    std::string COO;
    std::string ValorTexto;         // the value text without thousand separators
};

// The texts that tell the three operations apart.
struct TTextosOperacaoCaixa {
    const char* FormaVazia;   // empty payment kind
    const char* Confirma;     // the Yes/No question
    const char* Sucesso;
    const char* Falha;
};
const TTextosOperacaoCaixa& TextosDe(TOperacaoCaixa operacao);

// Shown after the failure message when the printed document's rows are
// kept as pending, and when it is not known whether it was printed.
extern const char* const MensagemPendente;
extern const char* const MensagemVerificar;
// Shown when a pending operation other than the window's own was finished
// by a confirmation (followed by that operation's success message), and
// at the login when one could not be finished.
extern const char* const MensagemPendenteConcluida;
extern const char* const MensagemPendenteAoEntrar;

// At the login into `banco`, before the main window: finishes the
// database part of a pending cash operation, if there is one, and says so;
// when it cannot be finished it says it stays pending, and why when it
// belongs to another database or can never be stored as it is. Printers:
// the process's layer when null.
void ConcluirOperacaoCaixaPendente(TDM& dm, platform::IDialogs& dialogs, platform::TFiscalPrinters* printers,
                                   const TBancoCaixa& banco);

class TFormOperacaoCaixa : public TFormBase {
public:
    ~TFormOperacaoCaixa() override = default;

    TEdit E_Data{"E_Data"};
    TEdit E_Usuario{"E_Usuario"};
    TComboBox CB_Pagamento{"CB_Pagamento"};
    TEdit txtValor{"txtValor"};
    TEdit E_Caixa{"E_Caixa"};
    TEdit E_Loja{"E_Loja"};
    TEdit E_ECF{"E_ECF"};
    TSpeedButton SpConfirma{"SpConfirma", "Confirmar"};
    TMenuItem N1{"N1", "Confirmar"};
    TMenuItem N2{"N2", "Sair"};

    TEstadoOperacaoCaixa Estado;

    TOperacaoCaixa Operacao() const { return operacao_; }

    // Creates the folder C:\KROV\DB when it is missing.
    void FormCreate();
    // Fills the boxes: today's date, and the printer's identification.
    void FormShow();
    // The cash operation.
    void SpConfirmaClick();
    void N1Click() { SpConfirmaClick(); }
    void N2Click() { Close(); }
    // Free-on-close: the window is to be freed, its global cleared.
    void FormClose();
    // Lets through only backspace, line feed, Enter, ",", "." and digits;
    // any other key becomes 0 (dropped).
    void txtValorKeyPress(char& key);

    // True once FormClose ran (the view then frees the window).
    bool Freed() const { return freed_; }

    // The view's hook to show the controls as the handler left them
    // before a box waits for the cashier (the value "5" as "5,00").
    std::function<void()> OnControlsChanged;

    // The cell of the last printer result: the main window's
    // PrinterReturnCode, or the window's own without a main window.
    int& PrinterReturnCode();

protected:
    TFormOperacaoCaixa(TOperacaoCaixa operacao, std::string name, std::string caption,
                       TOperacaoCaixaServices services);
    // Clears the unit's global that refers to this window.
    virtual void ClearGlobal() = 0;

private:
    platform::IDialogs& Dialogs() const;
    TDM& Dm() const;
    platform::TFiscalPrinters& Printers() const;
    std::string Family() const;
    // The database the main window's login connected to.
    TBancoCaixa Banco() const;
    void Information(const std::string& text);
    void StatusStep(platform::IFiscalPrinterLibrary& lib);
    // The failure message; then, when given, a note on what was kept.
    void Failure(const std::string& cause, const char* note = nullptr);
    // Finishes a pending operation before anything else; true when the
    // click ends there (finished, or failed).
    bool FinishPending();
    // The cash operation once the printer has printed its document (the
    // movement's transaction still open).
    void Printed(TOperacaoPendente& p, const std::string& family);

    TOperacaoCaixa operacao_;
    TOperacaoCaixaServices services_;
    int ownReturnCode_ = 0;
    bool freed_ = false;
    // The pending operation was left by this window's own last attempt.
    bool ownPending_ = false;
};

} // namespace frontend
