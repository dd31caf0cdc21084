#pragma once
// What the front end's register and set-up windows share: data-aware
// controls bound to a client dataset's current row, the services a window
// is given (boxes, data module, printer layer, main window, a sleeper),
// the window base that frees itself on close, and the one way a register
// writes: in one transaction that is rolled back, with the client dataset
// put back as it was before the write, when anything fails.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/Controls.h"
#include "frontend/U_DM.h"
#include "frontend/U_Principal.h"
#include "platform/db/Db.h"
#include "platform/ecf/Ecf.h"
#include "platform/ui/Dialogs.h"

namespace frontend {

// An edit box bound to a field of a dataset's current row. Its text is
// the field's value as text; typing writes the field, which the dataset
// accepts only in insert or edit state. A typed text that the field's
// type cannot hold ("FF" in a rate) stays in the box as typed, for the
// window's checks, until the record is saved or cancelled (Discard).
struct TDBEdit : TControl {
    TDBEdit(std::string name, std::string dataField) : TControl(std::move(name)), DataField(std::move(dataField)) {}
    std::string DataField;
    platform::TDataSet* DataSet = nullptr;
    // Entries offered (combo boxes).
    std::vector<std::string> Items;
    bool ReadOnly = false;

    platform::TField* Field() const;
    std::string Text() const;
    // Writes the field (see platform::TField::SetAsString); a text the
    // field cannot take is kept as typed. Raises when the dataset is not
    // in insert or edit state.
    void SetText(const std::string& text);
    // True while the box holds a text its field could not take.
    bool Invalid() const { return invalid_; }
    void Discard() { invalid_ = false; typed_.clear(); }
    bool Editing() const;

private:
    bool invalid_ = false;
    std::string typed_;
};

// A grid over a client dataset: every row, the current one selected.
struct TDBGrid : TControl {
    using TControl::TControl;
    platform::TClientDataSet* DataSet = nullptr;
    // Columns shown, with their titles; empty: every field.
    std::vector<std::pair<std::string, std::string>> Columns;
};

struct TLabel : TControl {
    TLabel(std::string name, std::string caption) : TControl(std::move(name)), Caption(std::move(caption)) {}
    std::string Caption;
};

// What a register or set-up window needs from outside; empty members take
// the defaults shown.
struct TCadastroServices {
    platform::IDialogs* Dialogs = nullptr;           // platform::Dialogs()
    TDM* Dm = nullptr;                               // DM
    platform::TFiscalPrinters* Printers = nullptr;   // platform::FiscalPrinters()
    TForm_Principal* Main = nullptr;                 // the main window, when there is one
    std::function<void(int milliseconds)> Sleep;     // really waits
    // Shows a child window modally (the CFOP picker, the manager window);
    // empty: the view layer's (SetModalWindowShower).
    std::function<void(class TFormCadastro& window)> ShowModal;
};

// The view layer's way of showing a window modally.
void SetModalWindowShower(std::function<void(class TFormCadastro& window)> shower);

// Moves the dataset to the first row whose field holds the text (letter
// case ignored); false when none does.
bool LocateContaining(platform::TClientDataSet& cds, const std::string& field, const std::string& text);

// The transaction of every write of the front end's windows.
inline platform::TTransactionDesc FrontendTransaction() {
    platform::TTransactionDesc td;
    td.TransactionID = 1;
    td.IsolationLevel = platform::TTransIsolationLevel::xilREADCOMMITTED;
    return td;
}

// A window of the front end that frees itself on close and clears its
// unit's global.
class TFormCadastro : public TFormBase {
public:
    ~TFormCadastro() override = default;

    void FormClose();
    bool Freed() const { return freed_; }

    // Enter in a data field: the next control of the window's chain (the
    // key consumed), or "" when the field has no successor there.
    std::string NextControl(const std::string& control) const;
    // The key-press handler of the data fields: Enter is consumed and
    // moves the focus along the chain.
    void FieldKeyPress(const std::string& control, char& key);

protected:
    TFormCadastro(std::string name, std::string caption, TCadastroServices services);
    virtual void ClearGlobal() = 0;

    platform::IDialogs& Dialogs() const;
    TDM& Dm() const;
    platform::TFiscalPrinters& Printers() const;
    TForm_Principal* Main() const { return services_.Main; }
    void Sleep(int ms) const;
    void Information(const std::string& text) const { Dialogs().Information(text); }
    bool Confirm(const std::string& text) const;
    // Shows a child window modally (see TCadastroServices::ShowModal).
    void ShowModal(TFormCadastro& window) const;

    // Posts the dataset and applies it in the window's transaction, then
    // commits. Any failure rolls the transaction back, puts the dataset
    // back as it was before (a new or edited row stays in insert or edit
    // with what was typed) and is raised again.
    // beforePost runs inside the transaction, before the post.
    void SaveInTransaction(platform::TClientDataSet& cds, int maxErrors,
                           const std::function<void()>& beforePost = {});
    // Deletes the current row the same way; on failure the row is back.
    void DeleteInTransaction(platform::TClientDataSet& cds, int maxErrors);
    // Runs work in the window's transaction; rolls back and raises again
    // on failure.
    void InTransaction(const std::function<void()>& work);

    // The window's data fields (for the views and for Discard).
    std::vector<TDBEdit*> DataControls;
    // Drops texts the fields could not take (after a save or a cancel).
    void DiscardTyped();
    // Raises core::EConvertError naming the first field whose typed text
    // its column cannot take.
    void CheckTyped() const;

    // Enter chains: each pair moves the focus from the first control to
    // the second.
    std::vector<std::pair<std::string, std::string>> EnterChain;

    TCadastroServices services_;

private:
    bool freed_ = false;
};

} // namespace frontend
