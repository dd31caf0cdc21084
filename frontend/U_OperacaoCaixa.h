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
// command fails, the movement row is rolled back, no PAF row is written,
// the printer's answer and the failure are shown, and the window stays
// open. The movement row is committed once the printer has printed, the
// PAF rows in a second transaction; a failure there rolls back every row
// of that transaction.
#include <string>

#include "frontend/Controls.h"
#include "frontend/U_DM.h"
#include "frontend/U_MovimentoPAF.h"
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

// The message of a value text that is not a number.
std::string InvalidFloatMessage(const std::string& text);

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
    void Information(const std::string& text);
    void StatusStep(platform::IFiscalPrinterLibrary& lib);
    // Reads after the printing; false (with the printer's answer shown)
    // when a value the rows need could not be read.
    bool ReadCounters();
    void Failure(const std::string& cause);

    TOperacaoCaixa operacao_;
    TOperacaoCaixaServices services_;
    int ownReturnCode_ = 0;
    bool freed_ = false;
};

} // namespace frontend
