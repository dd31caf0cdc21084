/*
 * Shows the boxes with Qt Widgets and adds a few application-wide habits: translated texts, Enter
 * on a focused button, and a read-only look for edit boxes. The message boxes go through Run,
 * which builds the QMessageBox and turns the clicked button back into a modal result. Without a
 * QApplication, boxes are printed to the error stream instead. ShowModalWindow asks for an
 * installed script before it runs a window. The translator and the Enter filter belong to the
 * application object and need it to exist first.
 */
#include "platform/ui/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace platform {

namespace {

// Passes the size explicitly, so a zero byte inside the text doesn't cut it short.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QMessageBox::StandardButton QtButton(TMsgDlgBtn b) {
    switch (b) {
    case TMsgDlgBtn::mbYes: return QMessageBox::Yes;
    case TMsgDlgBtn::mbNo: return QMessageBox::No;
    case TMsgDlgBtn::mbOK: return QMessageBox::Ok;
    case TMsgDlgBtn::mbCancel: return QMessageBox::Cancel;
    case TMsgDlgBtn::mbAbort: return QMessageBox::Abort;
    case TMsgDlgBtn::mbRetry: return QMessageBox::Retry;
    case TMsgDlgBtn::mbIgnore: return QMessageBox::Ignore;
    case TMsgDlgBtn::mbClose: return QMessageBox::Close;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon QtIcon(TMsgDlgType t) {
    switch (t) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

// Without a running toolkit (a command-line use) the box goes to the
// error stream and takes its default answer, instead of crashing.
bool NoToolkit(const std::string& caption, const std::string& text) {
    // The cast also fails for a plain QCoreApplication, which can't show widgets.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return true;
}

// Takes the buttons by value because an empty list is replaced with a lone OK.
int Run(const std::string& text, const std::string& caption, TMsgDlgType type, TMsgDlgButtons buttons,
        TMsgDlgBtn defaultButton) {
    if (buttons.empty())
        buttons = {TMsgDlgBtn::mbOK};
    // A lone button is the answer whatever defaultButton says, the same rule TDialogScript::Choose
    // follows.
    if (NoToolkit(caption, text))
        return ModalResultOf(buttons.size() == 1 ? buttons.front() : defaultButton);
    QMessageBox box(QtIcon(type), Q(caption), Q(text), QMessageBox::NoButton, QApplication::activeWindow());
    for (TMsgDlgBtn b : buttons)
        box.addButton(QtButton(b));
    box.setDefaultButton(QtButton(defaultButton));
    // exec returns the standard button's code, which is matched against the list to find the
    // TMsgDlgBtn it came from.
    const int clicked = box.exec();
    for (TMsgDlgBtn b : buttons)
        if (clicked == QtButton(b))
            return ModalResultOf(b);
    // Closed with Esc or the window's close box.
    for (TMsgDlgBtn b : buttons)
        if (b == TMsgDlgBtn::mbCancel || b == TMsgDlgBtn::mbNo)
            return ModalResultOf(b);
    // Without either of those, a lone button counts as pressed. For a choice such as {mbAbort,
    // mbRetry} the result is mrCancel, though the box has no such button.
    return buttons.size() == 1 ? ModalResultOf(buttons.front()) : mrCancel;
}

} // namespace

void TQtDialogs::ShowMessage(const std::string& text) {
    Run(text, ApplicationTitle(), TMsgDlgType::mtCustom, {TMsgDlgBtn::mbOK}, TMsgDlgBtn::mbOK);
}

int TQtDialogs::MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons,
                           TMsgDlgBtn defaultButton) {
    return Run(text, CaptionOf(type), type, buttons, defaultButton);
}

int TQtDialogs::MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                           const TMsgDlgButtons& buttons, TMsgDlgBtn defaultButton) {
    return Run(text, caption, type, buttons, defaultButton);
}

bool TQtDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                            bool password) {
    // Without a toolkit the input counts as cancelled, and value keeps what the caller put in it.
    if (NoToolkit(caption, prompt))
        return false;
    bool ok = false;
    QString text = QInputDialog::getText(QApplication::activeWindow(), Q(caption), Q(prompt),
                                         password ? QLineEdit::Password : QLineEdit::Normal, Q(value), &ok);
    // On cancel getText returns a null string, so copying it without this test would wipe the
    // caller's value.
    if (ok)
        value = text.toStdString();
    return ok;
}

void TQtDialogs::ShowException(const std::string& message) {
    Run(message, ApplicationTitle(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, TMsgDlgBtn::mbOK);
}

IDialogs& ToolkitDialogs() {
    // Built on first use and shared by all later callers.
    static TQtDialogs dialogs;
    return dialogs;
}

int ShowModalWindow(QDialog& window, const std::string& name) {
    // The pointer reaches the script's handler as void*, made from a QDialog*, so the handler must
    // cast it back to QDialog* before going to a derived type.
    if (TDialogScript* script = InstalledDialogScript())
        return script->Window(name, window.windowTitle().toStdString(), &window);
    const int rc = window.exec();
    if (rc == QDialog::Accepted)
        return mrOk;
    // Rejected is 0, which would read as mrNone, so it is mapped. Other codes pass through:
    // done(7) returns 7, which equals mrNo.
    if (rc == QDialog::Rejected)
        return mrCancel;
    return rc;
}

bool SaveWidgetPicture(QWidget& widget, const std::string& fileName) {
    QPixmap picture = widget.grab();
    // The picture is null when there was nothing to draw, for example a widget of zero size; then
    // no save is tried.
    return !picture.isNull() && picture.save(Q(fileName));
}

namespace {

// Name of the dynamic property that HandlesEnterItself sets and the event filter reads.
constexpr const char* OwnEnterProperty = "pdvHandlesEnterItself";

// Installed on the application, so it sees events before their receivers do. Returning false lets
// an event go on as usual; true ends it here.
class TEnterPressesButton : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Enter on the numeric keypad carries KeypadModifier, so that flag is ignored. Ctrl+Enter
        // and the like are left to the window.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled())
            return false;
        // A window without the property yields an invalid value, which reads as false, so
        // filtering is the default.
        if (button->window()->property(OwnEnterProperty).toBool())
            return false;
        button->click();
        // The key press is used up, so the dialog's default button isn't pressed as well.
        return true;
    }
};

} // namespace

bool LoadPortugueseTranslations() {
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    // Owned by the application; cleared with it.
    static QPointer<QTranslator> translator;
    // The QPointer turns null when the application deletes the translator, so a later application
    // object in the same process loads it again.
    if (translator)
        return true;
    // Held by the unique_ptr until loading succeeds, so a failed load frees it. After that the
    // application is the parent and the pointer lets go.
    auto t = std::make_unique<QTranslator>();
    if (!t->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    t->setParent(app);
    translator = t.release();
    return QCoreApplication::installTranslator(translator);
}

void PressFocusedButtonOnEnter() {
    auto* app = QCoreApplication::instance();
    static QPointer<QObject> filter;
    // Repeated calls do nothing while the filter lives, and a call before the application exists
    // installs nothing.
    if (!app || filter)
        return;
    auto* f = new TEnterPressesButton();
    f->setParent(app);
    filter = f;
    app->installEventFilter(f);
}

// Pass the top-level window: the filter reads the mark from button->window(), so one set on an
// inner widget has no effect. It is read at each key press and can be set at any time.
void HandlesEnterItself(QWidget& window) {
    window.setProperty(OwnEnterProperty, true);
}

void ShowAsReadOnly(QLineEdit& edit) {
    SetReadOnlyLook(edit, true);
}

void SetReadOnlyLook(QLineEdit& edit, bool readOnly) {
    edit.setReadOnly(readOnly);
    // NoFocus rules out focus by mouse as well as by Tab.
    edit.setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    QPalette palette = edit.palette();
    // The colours come from the application's palette, because the edit's own Base may already be
    // the window colour from an earlier switch and couldn't restore the normal look.
    const QPalette normal = QApplication::palette(&edit);
    palette.setColor(QPalette::Base, readOnly ? normal.color(QPalette::Window) : normal.color(QPalette::Base));
    edit.setPalette(palette);
}

} // namespace platform
