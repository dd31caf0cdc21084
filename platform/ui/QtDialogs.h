#pragma once
// The toolkit side of the dialogs: message and input boxes over Qt Widgets,
// and the modal showing of a window, both answered by the installed
// TDialogScript when a test has one.
#include <string>

#include "platform/ui/Dialogs.h"

class QDialog;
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

} // namespace platform
