#pragma once
// Message boxes and input boxes as the forms call them, behind one
// interface so that the forms never touch the toolkit. The process-wide
// Dialogs() shows real boxes (Qt Widgets) unless a test has installed a
// TDialogScript, which then answers every box and records its text.
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbClose };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

// Modal results (the numbers match the platform's button identifiers).
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrClose = 8;

int ModalResultOf(TMsgDlgBtn button);

enum class TDialogKind {
    dkShowMessage,    // the toolkit's plain message
    dkMessageDlg,     // box with an icon and buttons
    dkMessageBox,     // box with a caption, an icon and buttons
    dkInputQuery,     // input box
    dkException,      // the application's default report of an exception
    dkWindow          // a modal window
};

// One box as it was shown, and how it was answered.
struct TDialogRecord {
    TDialogKind Kind = TDialogKind::dkShowMessage;
    TMsgDlgType Type = TMsgDlgType::mtCustom;
    std::string Caption;
    std::string Text;
    TMsgDlgButtons Buttons;
    TMsgDlgBtn Default = TMsgDlgBtn::mbOK;   // the button Enter presses
    int Result = mrNone;
    std::string Input;     // the text confirmed in an input box
};

class IDialogs {
public:
    virtual ~IDialogs() = default;

    // Plain message with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // Box with an icon and buttons, captioned after its type; returns the
    // modal result of the button pressed.
    virtual int MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons,
                           TMsgDlgBtn defaultButton) = 0;
    // Box with a given caption.
    virtual int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                           const TMsgDlgButtons& buttons, TMsgDlgBtn defaultButton) = 0;
    // Input box; true and value replaced when confirmed.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                            bool password = false) = 0;
    // The application's report of an exception that escaped a handler.
    virtual void ShowException(const std::string& message) = 0;

    // Conveniences over the above.
    int MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons);
    void Information(const std::string& text);   // information box with OK
    std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& def);
};

// Caption of a box of the given type ("Informação", "Confirmação", ...).
std::string CaptionOf(TMsgDlgType type);

// Answers boxes from a queue and records every box. A box with a single
// button is answered with that button and takes nothing from the queue; a
// box with a choice takes the next queued answer, or its default button
// when the queue is empty (counted in Unanswered, so a test can insist
// that every choice was scripted). Input boxes take queued inputs.
class TDialogScript : public IDialogs {
public:
    TDialogScript& Answer(int modalResult);
    TDialogScript& AnswerInput(std::string text);
    TDialogScript& CancelInput();

    // Called for each modal window shown through the toolkit layer while
    // the script is installed; its result is the window's modal result.
    // Without it a window is recorded and answered mrCancel at once.
    std::function<int(const std::string& name, void* window)> OnWindow;

    std::vector<TDialogRecord> Records;
    int Unanswered = 0;

    std::vector<std::string> Texts() const;           // texts in order
    const TDialogRecord* Last() const;                // nullptr when none
    void Clear();

    void ShowMessage(const std::string& text) override;
    int MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons,
                   TMsgDlgBtn defaultButton) override;
    int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                   const TMsgDlgButtons& buttons, TMsgDlgBtn defaultButton) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                    bool password = false) override;
    void ShowException(const std::string& message) override;
    using IDialogs::MessageDlg;

    // Records a modal window and returns its result (used by the toolkit
    // layer).
    int Window(const std::string& name, const std::string& caption, void* window);

private:
    struct Input { bool ok; std::string text; };
    int Choose(TDialogRecord rec, TMsgDlgBtn defaultButton);
    std::vector<int> answers_;
    size_t nextAnswer_ = 0;
    std::vector<Input> inputs_;
    size_t nextInput_ = 0;
};

// The process-wide boxes: the installed script, else the toolkit's.
IDialogs& Dialogs();
// The installed script, or nullptr.
TDialogScript* InstalledDialogScript();

// Installs a script for its lifetime, restoring the previous one after.
class TDialogScriptScope {
public:
    explicit TDialogScriptScope(TDialogScript& script);
    ~TDialogScriptScope();
    TDialogScriptScope(const TDialogScriptScope&) = delete;
    TDialogScriptScope& operator=(const TDialogScriptScope&) = delete;
private:
    TDialogScript* previous_;
};

// The application's title: caption of the plain message and the default
// report.
void SetApplicationTitle(std::string title);
std::string ApplicationTitle();

// The toolkit's boxes (defined with the Qt layer).
IDialogs& ToolkitDialogs();

} // namespace platform
