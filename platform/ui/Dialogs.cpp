/*
 * Routes the application's boxes either to the toolkit or to a script that answers from queues and
 * logs what would have been shown. Dialogs() picks the target on each call from one process-wide
 * pointer, which TDialogScriptScope sets and restores. In the script, message boxes build a record
 * and pass it to Choose, which settles the answer and stores it; input boxes and windows store
 * their own records. Answers are queued before the code under test runs and are taken in order.
 */
#include "platform/ui/Dialogs.h"

#include <algorithm>

namespace platform {

namespace {
// Not owned: the script must outlive the scope that installed it.
TDialogScript* installed = nullptr;
std::string appTitle = "PDV";
}

int ModalResultOf(TMsgDlgBtn button) {
    switch (button) {
    case TMsgDlgBtn::mbYes: return mrYes;
    case TMsgDlgBtn::mbNo: return mrNo;
    case TMsgDlgBtn::mbOK: return mrOk;
    case TMsgDlgBtn::mbCancel: return mrCancel;
    case TMsgDlgBtn::mbAbort: return mrAbort;
    case TMsgDlgBtn::mbRetry: return mrRetry;
    case TMsgDlgBtn::mbIgnore: return mrIgnore;
    case TMsgDlgBtn::mbClose: return mrClose;
    }
    return mrNone;
}

std::string CaptionOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtWarning: return "Aviso";
    case TMsgDlgType::mtError: return "Erro";
    case TMsgDlgType::mtInformation: return "Informação";
    case TMsgDlgType::mtConfirmation: return "Confirmação";
    case TMsgDlgType::mtCustom: break;
    }
    // Reached for mtCustom, which has no caption of its own.
    return ApplicationTitle();
}

int IDialogs::MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons) {
    // The first listed button becomes the default: {mbYes, mbNo} gives mbYes. An empty list gives
    // mbOK.
    TMsgDlgBtn def = buttons.empty() ? TMsgDlgBtn::mbOK : buttons.front();
    return MessageDlg(text, type, buttons, def);
}

void IDialogs::Information(const std::string& text) {
    MessageDlg(text, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, TMsgDlgBtn::mbOK);
}

// Returns def on cancel, so the caller can't tell a cancelled box from one confirmed unchanged.
std::string IDialogs::InputBox(const std::string& caption, const std::string& prompt, const std::string& def) {
    std::string value = def;
    if (!InputQuery(caption, prompt, value))
        return def;
    return value;
}

// The value goes back to the caller as it stands, without a check against the box's buttons, so
// queue a result that the box can give. Returning the script lets calls be chained.
TDialogScript& TDialogScript::Answer(int modalResult) {
    answers_.push_back(modalResult);
    return *this;
}

TDialogScript& TDialogScript::AnswerInput(std::string text) {
    inputs_.push_back({true, std::move(text)});
    return *this;
}

TDialogScript& TDialogScript::CancelInput() {
    // The false flag marks a cancel, which keeps it distinct from confirming an empty text.
    inputs_.push_back({false, {}});
    return *this;
}

std::vector<std::string> TDialogScript::Texts() const {
    std::vector<std::string> out;
    out.reserve(Records.size());
    for (const auto& r : Records)
        out.push_back(r.Text);
    return out;
}

// The pointer is into Records, so it is good only until a record is added or the list is cleared.
const TDialogRecord* TDialogScript::Last() const {
    return Records.empty() ? nullptr : &Records.back();
}

// Resets the log and the count. Queued answers and inputs stay, as do the positions reached in
// them.
void TDialogScript::Clear() {
    Records.clear();
    Unanswered = 0;
}

// With Answer(mrNo) queued, an OK box returns mrOk and leaves the queue alone. The next Yes/No box
// returns mrNo. Another one with default mbYes finds the queue used up, raises Unanswered to 1 and
// returns mrYes.
int TDialogScript::Choose(TDialogRecord rec, TMsgDlgBtn defaultButton) {
    if (rec.Buttons.empty())
        rec.Buttons = {TMsgDlgBtn::mbOK};
    rec.Default = rec.Buttons.size() == 1 ? rec.Buttons.front() : defaultButton;
    if (rec.Buttons.size() == 1) {
        rec.Result = ModalResultOf(rec.Buttons.front());
    } else if (nextAnswer_ < answers_.size()) {
        // Answers are consumed by moving an index; the vector keeps its entries.
        rec.Result = answers_[nextAnswer_++];
    } else {
        ++Unanswered;
        rec.Result = ModalResultOf(defaultButton);
    }
    Records.push_back(rec);
    return rec.Result;
}

void TDialogScript::ShowMessage(const std::string& text) {
    TDialogRecord rec;
    rec.Kind = TDialogKind::dkShowMessage;
    rec.Caption = ApplicationTitle();
    rec.Text = text;
    rec.Buttons = {TMsgDlgBtn::mbOK};
    Choose(rec, TMsgDlgBtn::mbOK);
}

int TDialogScript::MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons,
                              TMsgDlgBtn defaultButton) {
    TDialogRecord rec;
    rec.Kind = TDialogKind::dkMessageDlg;
    rec.Type = type;
    rec.Caption = CaptionOf(type);
    rec.Text = text;
    rec.Buttons = buttons;
    return Choose(rec, defaultButton);
}

int TDialogScript::MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                              const TMsgDlgButtons& buttons, TMsgDlgBtn defaultButton) {
    TDialogRecord rec;
    rec.Kind = TDialogKind::dkMessageBox;
    rec.Type = type;
    rec.Caption = caption;
    rec.Text = text;
    rec.Buttons = buttons;
    return Choose(rec, defaultButton);
}

// An unscripted input box counts in Unanswered and is treated as cancelled. On a cancel, value is
// left untouched and the record's Input stays empty.
bool TDialogScript::InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                               bool /*password*/) {
    TDialogRecord rec;
    rec.Kind = TDialogKind::dkInputQuery;
    rec.Caption = caption;
    rec.Text = prompt;
    rec.Buttons = {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel};
    bool ok = false;
    if (nextInput_ < inputs_.size()) {
        const Input& in = inputs_[nextInput_++];
        ok = in.ok;
        if (ok)
            value = in.text;
    } else {
        ++Unanswered;
    }
    rec.Result = ok ? mrOk : mrCancel;
    rec.Input = ok ? value : std::string();
    Records.push_back(rec);
    return ok;
}

void TDialogScript::ShowException(const std::string& message) {
    TDialogRecord rec;
    rec.Kind = TDialogKind::dkException;
    rec.Type = TMsgDlgType::mtError;
    rec.Caption = ApplicationTitle();
    rec.Text = message;
    rec.Buttons = {TMsgDlgBtn::mbOK};
    Choose(rec, TMsgDlgBtn::mbOK);
}

int TDialogScript::Window(const std::string& name, const std::string& caption, void* window) {
    TDialogRecord rec;
    rec.Kind = TDialogKind::dkWindow;
    rec.Caption = caption;
    rec.Text = name;
    // Stored before the handler runs, so boxes opened from inside the window are logged after it.
    Records.push_back(rec);
    // An index stays right when those boxes grow Records and move its storage; a reference would
    // not.
    const size_t index = Records.size() - 1;
    int result = OnWindow ? OnWindow(name, window) : mrCancel;
    Records[index].Result = result;   // the handler may have added records
    return result;
}

// Looked up on each call, so a reference kept from before a script was installed would still go to
// the earlier target.
IDialogs& Dialogs() {
    if (installed)
        return *installed;
    return ToolkitDialogs();
}

TDialogScript* InstalledDialogScript() {
    return installed;
}

// Remembers the script that was active, so scopes can nest. They must end in reverse order for the
// restored pointer to be right.
TDialogScriptScope::TDialogScriptScope(TDialogScript& script) : previous_(installed) {
    installed = &script;
}

TDialogScriptScope::~TDialogScriptScope() {
    installed = previous_;
}

void SetApplicationTitle(std::string title) {
    appTitle = std::move(title);
}

std::string ApplicationTitle() {
    return appTitle;
}

} // namespace platform
