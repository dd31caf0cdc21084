/*
 * Shared behaviour of the register windows: bound edit boxes, closing, focus, messages and
 * database writes. Typed text waits in a box until a commit moves it into the dataset's field, and
 * a check raises on text the field refused. Saves and deletes take a save point of the client
 * dataset, run inside a transaction that may be retried, and apply their changes through one
 * shared method. On failure the dataset returns to the save point before the exception goes on to
 * the caller. Services given to a window take precedence over the global ones.
 */
#include "frontend/Cadastro.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/Exceptions.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "frontend/FormatSettings.h"

namespace frontend {

platform::TField* TDBEdit::Field() const {
    if (!DataSet || !DataSet->Active())
        return nullptr;
    return DataSet->FindField(DataField);
}

std::string DisplayText(const platform::TValue& value, platform::TFieldType type, const std::string& format) {
    using platform::TFieldType;
    const bool number = type == TFieldType::ftFloat || type == TFieldType::ftFMTBcd ||
                        type == TFieldType::ftInteger || type == TFieldType::ftSmallint ||
                        type == TFieldType::ftLargeint;
    if (format.empty() || !number || value.IsNull())
        return value.AsString(type);
    const TFormatSettings& fs = FormatSettings();
    return core::FormatFloat(format, value.AsFloat(), fs.DecimalSeparator, fs.ThousandSeparator);
}

std::string TDBEdit::Text() const {
    if (Typing())
        return typed_;
    const platform::TField* f = Field();
    return f ? DisplayText(f->Value(), f->DataType, DisplayFormat) : std::string();
}

void TDBEdit::Type(const std::string& text) {
    // This check comes first because it also proves DataSet non-null, which the next message
    // dereferences.
    if (!Field())
        throw platform::EDatabaseError(Name + ": campo '" + DataField + "' indisponível");
    if (!Editing())
        throw platform::EDatabaseError(DataSet->Name + ": o conjunto de dados não está em inserção ou alteração");
    if (ReadOnly)
        throw platform::EDatabaseError(Name + ": campo '" + DataField + "' somente para leitura");
    typing_ = true;
    invalid_ = false;
    typed_ = text;
}

void TDBEdit::Commit() {
    platform::TField* f = Field();
    // If the dataset left insert or edit state meanwhile, the typed text has no row to go to and
    // is dropped.
    if (!typing_ || !f || !Editing()) {
        Discard();
        return;
    }
    const platform::TValue before = f->Value();
    try {
        const std::string t = core::Trim(typed_);
        // Only non-empty text for float and BCD fields goes through ValorDigitado; emptied boxes
        // and other types, integers included, go to SetAsString.
        if ((f->DataType == platform::TFieldType::ftFloat || f->DataType == platform::TFieldType::ftFMTBcd) &&
            !t.empty())
            f->SetAsFloat(ValorDigitado(t));
        else
            f->SetAsString(typed_);
        // Discarded before OnChange runs, so a handler that reads this box gets the field's value
        // and not the typed text.
        Discard();
    } catch (const core::EConvertError&) {
        invalid_ = true;
        return;
    }
    if (OnChange && f->Value() != before)
        OnChange();
}

void TDBEdit::SetText(const std::string& text) {
    Type(text);
    Commit();
}

bool TDBEdit::Editing() const {
    return DataSet && (DataSet->State() == platform::TDataSetState::dsEdit ||
                       DataSet->State() == platform::TDataSetState::dsInsert);
}

bool LocateContaining(platform::TClientDataSet& cds, const std::string& field, const std::string& text) {
    const std::string wanted = core::UpperCase(core::Trim(text));
    // An empty text would be found in every row, so it is refused here.
    if (wanted.empty() || !cds.Active())
        return false;
    const int index = cds.FieldByName(field).Index();
    for (int r = 0; r < cds.RecordCount(); ++r)
        if (core::UpperCase(cds.ValueAt(r, index).AsString()).find(wanted) != std::string::npos) {
            cds.SetRecNo(r + 1);
            return true;
        }
    return false;
}

TFormCadastro::TFormCadastro(std::string name, std::string caption, TCadastroServices services)
    : TFormBase(std::move(name), std::move(caption)), services_(std::move(services)) {}

// Does its work once; later calls return at the flag. Derived destructors clear their global
// themselves, since a virtual call from this base's destructor would not reach their override.
void TFormCadastro::FormClose() {
    if (freed_)
        return;
    freed_ = true;
    ClearGlobal();
}

void TFormCadastro::DiscardTyped(const platform::TDataSet* dataSet) {
    for (TDBEdit* e : DataControls)
        if (!dataSet || e->DataSet == dataSet)
            e->Discard();
}

void TFormCadastro::CommitTyped(const platform::TDataSet* dataSet) {
    for (TDBEdit* e : DataControls)
        if (!dataSet || e->DataSet == dataSet)
            e->Commit();
}

void TFormCadastro::CheckTyped(const platform::TDataSet* dataSet) {
    // All matching boxes are committed before the first refusal is raised, so valid texts have
    // already reached their fields when this throws.
    CommitTyped(dataSet);
    for (const TDBEdit* e : DataControls)
        if ((!dataSet || e->DataSet == dataSet) && e->Invalid())
            throw core::EConvertError("'" + e->Text() + "' não é um valor válido para " + e->DataField);
}

bool TFormCadastro::RecordInEdit() const {
    for (const TDBEdit* e : DataControls)
        if (e->Editing())
            return true;
    return false;
}

void TFormCadastro::FormCloseQuery(bool& canClose) {
    canClose = !RecordInEdit() || Confirm(UnsavedCloseQuestion, platform::TMsgDlgBtn::mbNo);
}

std::string TFormCadastro::NextControl(const std::string& control) const {
    for (const auto& [from, to] : EnterChain)
        if (from == control)
            return to;
    return {};
}

void TFormCadastro::FieldKeyPress(const std::string& control, char& key) {
    if (key != KeyEnter)
        return;
    // Enter is consumed even at the end of the chain, where the focus then stays put.
    key = 0;
    const std::string next = NextControl(control);
    if (!next.empty())
        FocusedControl = next;
}

platform::IDialogs& TFormCadastro::Dialogs() const {
    return services_.Dialogs ? *services_.Dialogs : platform::Dialogs();
}

TDM& TFormCadastro::Dm() const {
    if (services_.Dm)
        return *services_.Dm;
    if (!DM)
        throw platform::EDatabaseError("Módulo de dados não criado");
    return *DM;
}

platform::TFiscalPrinters& TFormCadastro::Printers() const {
    return services_.Printers ? *services_.Printers : platform::FiscalPrinters();
}

void TFormCadastro::Sleep(int ms) const {
    if (services_.Sleep)
        services_.Sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
std::function<void(TFormCadastro&)>& ModalShower() {
    // A local static is built on first use, so a setter that runs during another unit's static
    // initialisation still finds it ready.
    static std::function<void(TFormCadastro&)> shower;
    return shower;
}
} // namespace

void SetModalWindowShower(std::function<void(TFormCadastro& window)> shower) {
    ModalShower() = std::move(shower);
}

void TFormCadastro::ShowModal(TFormCadastro& window) const {
    if (services_.ShowModal)
        services_.ShowModal(window);
    else if (ModalShower())
        ModalShower()(window);
    else
        throw core::Exception("Nenhuma forma de exibir a janela " + window.Name);
}

bool TFormCadastro::Confirm(const std::string& text, platform::TMsgDlgBtn defaultButton) const {
    return Dialogs().MessageDlg(text, platform::TMsgDlgType::mtConfirmation,
                                {platform::TMsgDlgBtn::mbYes, platform::TMsgDlgBtn::mbNo},
                                defaultButton) == platform::mrYes;
}

bool TFormCadastro::ConfirmDelete() const {
    if (Confirm(DeleteQuestion, platform::TMsgDlgBtn::mbNo))
        return true;
    Information("Exclusão Cancelada .");
    return false;
}

void TFormCadastro::InformFailure(const std::string& text, const std::exception& failure,
                                  const TRowMessages& row) const {
    // The two conflicts are tested before the general database error, so their row text is shown
    // without the caller's text or a reason.
    if (const auto* conflict = dynamic_cast<const platform::EUpdateConflict*>(&failure)) {
        Information(conflict->RowGone() ? row.Gone : row.Changed);
        return;
    }
    if (dynamic_cast<const platform::ELockConflict*>(&failure)) {
        Information(row.InUse);
        return;
    }
    const auto* database = dynamic_cast<const platform::EDatabaseError*>(&failure);
    const std::string reason = database && !database->Reason().empty() ? database->Reason() : failure.what();
    Information(reason.empty() ? text : text + "\n" + reason);
}

namespace {

// Called while another exception is being handled: a failing rollback must not replace it, so that
// the caller's rethrow still raises the original.
void RollbackQuietly(platform::TSQLConnection& conn, const platform::TTransactionDesc& td) {
    if (!conn.InTransaction())
        return;
    try {
        conn.Rollback(td);
    } catch (const std::exception&) {
        // The connection is gone; the server drops the transaction.
    }
}

} // namespace

// Retries only lock conflicts; other failures roll back and leave at once. All tries share one
// deadline, and restore runs just between tries, so after the final failure the caller has to put
// its own state back.
void TFormCadastro::InTransaction(const std::function<void()>& work, const std::function<void()>& restore) {
    using Clock = std::chrono::steady_clock;
    platform::TSQLConnection& conn = Dm().SQLC;
    const int wait = services_.RowWait > 0 ? services_.RowWait : RowWaitSeconds;
    const auto deadline = Clock::now() + std::chrono::seconds(wait);
    for (int attempt = 1;; ++attempt) {
        // Each try waits for held rows only as long as is left.
        const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now()).count();
        // Rounding up turns 1.8 seconds left into 2, and the lower bound of 1 keeps the lock
        // timeout from reaching zero or below.
        const platform::TTransactionDesc td = FrontendTransaction(static_cast<int>(std::max<decltype(left)>(left, 1)));
        conn.StartTransaction(td);
        try {
            work();
            conn.Commit(td);
            return;
        } catch (const platform::ELockConflict&) {
            // With a 5 second wait, a conflict after 4.2 seconds is raised because under a second
            // is left; one after 3 seconds is tried again, unless it was the fourth attempt.
            RollbackQuietly(conn, td);
            // The database waits whole seconds, and ends a wait a little
            // early: less than one left is none.
            if (attempt >= WriteAttempts || Clock::now() + std::chrono::seconds(1) > deadline)
                throw;
        } catch (...) {
            RollbackQuietly(conn, td);
            throw;
        }
        if (restore)
            restore();
    }
}

void TFormCadastro::SaveInTransaction(platform::TClientDataSet& cds, int maxErrors,
                                      const std::function<void()>& beforePost,
                                      const std::function<void()>& afterApply) {
    // Taken before the transaction, so it also covers dataset changes made by beforePost, and a
    // retry posts again from the row still in edit.
    const auto before = cds.SavePoint();
    try {
        InTransaction(
            [&] {
                if (beforePost)
                    beforePost();
                cds.Post();
                ApplyAsRead(cds, maxErrors);
                if (afterApply)
                    afterApply();
            },
            [&] { cds.RollbackTo(before); });
    } catch (...) {
        cds.RollbackTo(before);
        throw;
    }
}

void TFormCadastro::DeleteInTransaction(platform::TClientDataSet& cds, int maxErrors) {
    // The save point brings the deleted row back both before a retry and after the final failure.
    const auto before = cds.SavePoint();
    try {
        InTransaction(
            [&] {
                cds.Delete();
                ApplyAsRead(cds, maxErrors);
            },
            [&] { cds.RollbackTo(before); });
    } catch (...) {
        cds.RollbackTo(before);
        throw;
    }
}

void TFormCadastro::ApplyAsRead(platform::TClientDataSet& cds, int maxErrors) {
    if (!cds.Provider)
        throw platform::EDatabaseError(cds.Name + ": fornecedor de dados ausente");
    // Set on each call, so that a different mode left on the provider cannot loosen the
    // comparison: the update matches a row by its old column values.
    cds.Provider->UpdateMode = platform::TUpdateMode::upWhereAll;
    cds.ApplyUpdates(maxErrors);
}

bool TFormCadastro::EditAsStored(platform::TClientDataSet& cds, const char* gone) {
    // Only a browsed, non-empty dataset is read again; one already in insert or edit state skips
    // the refresh, which keeps it away from values being entered.
    if (cds.State() == platform::TDataSetState::dsBrowse && !cds.IsEmpty() && !cds.RefreshRecord()) {
        Information(gone);
        return false;
    }
    cds.Edit();
    return true;
}

void TFormCadastro::ShowStored(platform::TClientDataSet& cds) {
    // A refresh error is swallowed because this only updates the display; the state test leaves an
    // inserted or edited row alone.
    try {
        if (cds.State() == platform::TDataSetState::dsBrowse && !cds.IsEmpty())
            cds.RefreshRecord();
    } catch (const std::exception&) {
        // The list shows the row as it was until the next reload.
    }
}

} // namespace frontend
