#pragma once
// What the front end's register and set-up windows share: data-aware
// controls bound to a client dataset's current row, the services a window
// is given (boxes, data module, printer layer, main window, a sleeper),
// the window base that frees itself on close, and the one way a register
// writes: in one transaction that is rolled back, with the client dataset
// put back as it was before the write, when anything fails, and only over
// the row as the window read it: a save or a delete of a row that another
// till changed or deleted since is refused with a message, and what was
// typed stays. "As read" is what the database holds: values compared as
// their column holds them, and each saved row as the database gave it
// back. A row another till's transaction holds is waited for a few
// seconds at most; then the write says the row is in use.
#include <functional>
#include <map>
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

// An edit box bound to a field of a dataset's current row. While the user
// types, the box holds the text as typed and the field is left alone; the
// text goes into the field once, when the box is left or the record
// saved (Commit), with the format settings' rules: numbers with a decimal
// comma and thousand points only between groups of three ("1.234,56"),
// dates dd/mm/yyyy. A text the field cannot take ("FF" in a rate) stays
// in the box as typed, for the window's checks, until the record is saved
// or cancelled (Discard). Otherwise the box shows the field's value,
// numbers with the box's DisplayFormat when it has one.
struct TDBEdit : TControl {
    TDBEdit(std::string name, std::string dataField) : TControl(std::move(name)), DataField(std::move(dataField)) {}
    std::string DataField;
    platform::TDataSet* DataSet = nullptr;
    // Entries offered (combo boxes).
    std::vector<std::string> Items;
    bool ReadOnly = false;
    // The mask numbers show with (core::FormatFloat: "#,##0.00" shows
    // "1.234,50"); empty: the field's own text.
    std::string DisplayFormat;
    // Called once the typed text went into the field and changed its
    // value (the window's fields that follow this one).
    std::function<void()> OnChange;

    platform::TField* Field() const;
    std::string Text() const;
    // A keystroke: the box now holds this text, the field is not written
    // yet. Raises when the dataset is not in insert or edit state, and for
    // a read-only box, whose field is never written from typed text.
    void Type(const std::string& text);
    // Leaving the box: the typed text goes into the field; a text the field
    // cannot take stays as typed (Invalid). Nothing typed: nothing done.
    void Commit();
    // The whole text typed and the box left (Type, then Commit).
    void SetText(const std::string& text);
    // True while the box holds a typed text not yet in the field.
    bool Typing() const { return typing_ && Editing(); }
    // True while the box holds a text its field could not take.
    bool Invalid() const { return invalid_ && Typing(); }
    void Discard() {
        typing_ = invalid_ = false;
        typed_.clear();
    }
    bool Editing() const;

private:
    bool typing_ = false;
    bool invalid_ = false;
    std::string typed_;
};

// A field's value as a box or a grid shows it: numbers with the mask when
// there is one (decimal comma, thousand points), else the field's text.
std::string DisplayText(const platform::TValue& value, platform::TFieldType type, const std::string& format);

// A grid over a client dataset: every row, the current one selected.
struct TDBGrid : TControl {
    using TControl::TControl;
    platform::TClientDataSet* DataSet = nullptr;
    // Columns shown, with their titles; empty: every field.
    std::vector<std::pair<std::string, std::string>> Columns;
    // The masks of numeric columns, by field name (see DisplayText).
    std::map<std::string, std::string> Formats;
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
    // Seconds a save or delete waits, in all, for rows another till holds;
    // 0: RowWaitSeconds.
    int RowWait = 0;
};

// The register windows' shared texts.
inline constexpr const char* DeleteQuestion = "Confirma para Exclusão";
inline constexpr const char* NothingToDelete = "Não há registro para excluir.";
inline constexpr const char* UnsavedCloseQuestion =
    "Há um registro em digitação que não foi salvo. Sair assim mesmo e perder o que foi digitado?";
// A save or delete refused because another till changed or deleted the
// row since this window read it.
inline constexpr const char* RecordChangedMessage =
    "O registro foi alterado por outro caixa desde que foi lido. Leia-o de novo antes de gravar.";
inline constexpr const char* RecordGoneMessage = "O registro escolhido não existe mais.";
// A save or delete that met the row held by another till's transaction
// for longer than RowWaitSeconds: nothing was written.
inline constexpr const char* RecordInUseMessage =
    "O registro está em uso por outro caixa. Nada foi gravado; tente de novo em instantes.";

// What a failed save or delete says about its row: changed or deleted by
// another till since it was read, or held by another till.
struct TRowMessages {
    const char* Changed;
    const char* Gone;
    const char* InUse;
};
inline constexpr TRowMessages RecordMessages{RecordChangedMessage, RecordGoneMessage, RecordInUseMessage};

// How long a save or delete waits, in all, for rows that another till's
// transaction holds (seconds), and how many times at most it is tried
// when the other till's transaction commits meanwhile.
inline constexpr int RowWaitSeconds = 5;
inline constexpr int WriteAttempts = 4;

// The view layer's way of showing a window modally.
void SetModalWindowShower(std::function<void(class TFormCadastro& window)> shower);

// Moves the dataset to the first row whose field holds the text (letter
// case ignored); false when none does.
bool LocateContaining(platform::TClientDataSet& cds, const std::string& field, const std::string& text);

// The transaction of every write of the register windows: read
// committed, waiting for a row another transaction holds lockTimeout
// seconds at most.
inline platform::TTransactionDesc FrontendTransaction(int lockTimeout = RowWaitSeconds) {
    platform::TTransactionDesc td;
    td.TransactionID = 1;
    td.IsolationLevel = platform::TTransIsolationLevel::xilREADCOMMITTED;
    td.LockTimeout = lockTimeout;
    return td;
}

// A window of the front end that frees itself on close and clears its
// unit's global.
class TFormCadastro : public TFormBase {
public:
    ~TFormCadastro() override = default;

    void FormClose();
    bool Freed() const { return freed_; }
    // Asked before the window closes, however it is closed (Sair, Esc, the
    // close box): a record being inserted or edited is not lost without
    // the user's yes (UnsavedCloseQuestion, "Não" the default answer).
    virtual void FormCloseQuery(bool& canClose);
    // True while a dataset of the window's data fields is in insert or
    // edit state.
    bool RecordInEdit() const;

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
    // A Yes/No question; true on Yes. defaultButton is what Enter answers.
    bool Confirm(const std::string& text, platform::TMsgDlgBtn defaultButton = platform::TMsgDlgBtn::mbYes) const;
    // The delete question (DeleteQuestion, "Não" the default answer); on
    // No, says the deletion was cancelled.
    bool ConfirmDelete() const;
    // A failed save or delete: its text ("Erro na Gravação.") and, on the
    // next line, why it failed: the database's own words when the database
    // refused it, else the failure's message. A write refused over another
    // till's change shows only the row's message: changed, gone when the
    // row no longer exists, or in use when another till held it.
    void InformFailure(const std::string& text, const std::exception& failure,
                       const TRowMessages& row = RecordMessages) const;
    // Shows a child window modally (see TCadastroServices::ShowModal).
    void ShowModal(TFormCadastro& window) const;

    // Posts the dataset and applies it in the window's transaction, then
    // commits. Any failure rolls the transaction back, puts the dataset
    // back as it was before (a new or edited row stays in insert or edit
    // with what was typed) and is raised again.
    // beforePost runs inside the transaction, before the post; afterApply
    // after the changes were applied, before the commit.
    void SaveInTransaction(platform::TClientDataSet& cds, int maxErrors,
                           const std::function<void()>& beforePost = {},
                           const std::function<void()>& afterApply = {});
    // Deletes the current row the same way; on failure the row is back.
    void DeleteInTransaction(platform::TClientDataSet& cds, int maxErrors);
    // Runs work in the window's transaction; rolls back and raises again
    // on failure. When the database reports a row held by another till
    // (platform::ELockConflict), the other till's transaction either
    // committed while this one waited, and the work is done again from
    // the start in a new transaction (restore first puts back what the
    // work changed in the window), so that it reads again what it
    // compares and computes; or it still holds the row: after
    // RowWaitSeconds in all, or WriteAttempts tries, the conflict is
    // raised.
    void InTransaction(const std::function<void()>& work, const std::function<void()>& restore = {});
    // Applies the dataset's changes in the open transaction, each only
    // over its row as it was read (platform::EUpdateConflict otherwise).
    // Every write of a register goes through here; a refused row raises
    // whatever maxErrors allows.
    static void ApplyAsRead(platform::TClientDataSet& cds, int maxErrors);
    // Edit of the current row: reads it again first, so that the edit
    // starts from what the database holds now. False, with RecordGone
    // shown (or the text given), when the row no longer exists; the row
    // is then gone from the list too.
    bool EditAsStored(platform::TClientDataSet& cds, const char* gone = RecordGoneMessage);
    // After a refused write: the current row as the database now holds it
    // (or gone from the list); failures are left for the next reload.
    static void ShowStored(platform::TClientDataSet& cds);

    // The window's data fields (for the views and for Discard).
    std::vector<TDBEdit*> DataControls;
    // Drops the texts typed and not taken (after a save or a cancel), of
    // one dataset's fields or of all.
    void DiscardTyped(const platform::TDataSet* dataSet = nullptr);
    // Puts the texts typed into their fields (those of one dataset, or of
    // all); a text its field cannot take stays typed (Invalid).
    void CommitTyped(const platform::TDataSet* dataSet = nullptr);
    // CommitTyped, then raises core::EConvertError naming the first field
    // whose typed text its column cannot take.
    void CheckTyped(const platform::TDataSet* dataSet = nullptr);

    // Enter chains: each pair moves the focus from the first control to
    // the second.
    std::vector<std::pair<std::string, std::string>> EnterChain;

    TCadastroServices services_;

private:
    bool freed_ = false;
};

} // namespace frontend
