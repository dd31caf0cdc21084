#pragma once
// The toolkit side of the dialogs: message and input boxes over Qt Widgets,
// and the modal showing of a window, both answered by the installed
// TDialogScript when a test has one.
#include <string>

#include "platform/ui/Dialogs.h"

class QDialog;
class QLineEdit;
class QWidget;

namespace platform {

class TQtDialogs : public IDialogs {
public:
    void ShowMessage(const std::string& text) override;
    int MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons,
                   TMsgDlgBtn defaultButton) override;
    int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                   const TMsgDlgButtons& buttons, TMsgDlgBtn defaultButton) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                    bool password = false) override;
    void ShowException(const std::string& message) override;
    using IDialogs::MessageDlg;
};

// Shows the window modally and returns its modal result (mrOk when it was
// accepted, mrCancel when rejected or closed, or the code given to
// QDialog::done). With a script installed the window is not run: the
// script records it under its name and answers for it.
int ShowModalWindow(QDialog& window, const std::string& name);

// Saves a picture of the widget as it is drawn now (PNG by the file's
// extension); false when it cannot be written.
bool SaveWidgetPicture(QWidget& widget, const std::string& fileName);

// The toolkit's own texts in Brazilian Portuguese for the whole
// application: the standard buttons ("Sim", "Não", "Cancelar"), the edit
// boxes' context menu. Call once the application exists; false when the
// translations are not installed (package qt6-translations-l10n), and the
// texts then stay in English.
bool LoadPortugueseTranslations();

// Enter on a focused button presses it, in every window of the
// application (the toolkit presses only the default push button), except
// in a window that handles Enter itself.
void PressFocusedButtonOnEnter();
// The window's own Enter handling comes first: Enter on one of its
// buttons goes to the window, not to the button.
void HandlesEnterItself(QWidget& window);

// A box the user reads but does not type into: read-only, drawn on the
// window's colour, and out of the Tab order.
void ShowAsReadOnly(QLineEdit& edit);
// Switches a box between that look and an ordinary box the user types in.
void SetReadOnlyLook(QLineEdit& edit, bool readOnly);

} // namespace platform
