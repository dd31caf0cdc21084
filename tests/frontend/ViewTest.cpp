// The Qt views of the login and main windows, offscreen: they show the
// form's state, forward the events, and are saved as pictures for a
// person to look at (build folder, tests/screenshots/).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <filesystem>

#include "LoginHarness.h"
#include "frontend/U_PrincipalView.h"
#include "frontend/U_UsuarioView.h"
#include "platform/ui/QtDialogs.h"

using namespace pdvtest;
namespace fs = std::filesystem;

namespace {

// The event is delivered directly and handled before the call returns, so the widget needs no
// keyboard focus.
void PressEnter(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

void Click(QWidget* w) {
    const QPointF pos(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The last button argument is the state after the event: the left button is held after the
    // press, and none after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

std::string Save(QWidget& w, const std::string& name) {
    const std::string file = ScreenshotFolder() + "/" + name;
    // A picture left by an earlier run would otherwise satisfy the checks below.
    fs::remove(file);
    EXPECT_TRUE(platform::SaveWidgetPicture(w, file)) << file;
    // The size floor catches a file that was written but holds next to nothing.
    EXPECT_GT(fs::file_size(file), 2000u) << file;
    return file;
}

} // namespace

TEST(Views, LoginWindowShowsAndForwardsEvents) {
    LoginHarness h;
    h.Start();
    // While the scope lives, dialogs go to the script, so no modal box blocks the test.
    platform::TDialogScriptScope scope(h.script);
    // Declared after the harness, so the view is destroyed before the form it shows.
    frontend::TForm_UsuarioView view(*h.form);
    view.show();
    QApplication::processEvents();

    view.Edit1()->setText("CAIXA");
    EXPECT_EQ(h.form->Edit1.Text, "CAIXA");
    PressEnter(view.Edit1());
    EXPECT_EQ(h.form->FocusedControl, "Edit2");
    // Enter in the first field only moves the focus; no dialog may come up yet.
    EXPECT_TRUE(h.script.Records.empty());
    view.Edit2()->setText("1234");
    EXPECT_EQ(view.Edit2()->echoMode(), QLineEdit::Password);
    Save(view, "login.png");

    view.SpOFF()->click();
    EXPECT_FALSE(frontend::UsuarioState().OnLineMode);
    // isVisible is also false for a child of a hidden window, so this check means something only
    // because the view is shown.
    EXPECT_FALSE(view.Panel1()->isVisible());

    // A failed login through the picture: the message goes through the
    // installed script and the window closes.
    h.settings.LocalPort = std::to_string(ClosedPort());
    Click(view.Image1());
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Erro de conexão com o Banco de Dados!!"});
    QApplication::processEvents();
    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(h.form->Terminated());
}

TEST(Views, MainWindowShowsTheLoginValues) {
    EnsureQtApplication();
    platform::TDialogScript script;
    frontend::TForm_Principal form(&script);
    // The values a login would leave are set by hand, before the view is built. Mode "ON" has to
    // come out as "ON LINE" in the status line.
    form.ConnectionMode = "ON";
    form.ConnectionStatus = "ON";
    form.UserEdit.Text = "CAIXA";
    form.StoreEdit.Text = "001";
    form.PrinterFamily = "1";
    frontend::TForm_PrincipalView view(form);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.StatusLine()->text().toStdString(), "Usuário: CAIXA | Modo: ON LINE | Impressora: 1");
    // A window that is not built stays in the menu, greyed out.
    ASSERT_NE(view.ActionOf("TForm_Transportadores"), nullptr);
    EXPECT_FALSE(view.ActionOf("TForm_Transportadores")->isEnabled());
    Save(view, "main.png");

    // The menu action is found by its object name; triggering it must both mark the form and hide
    // the view.
    view.findChild<QAction*>("Sair1")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(form.CloseRequested);
    EXPECT_FALSE(view.isVisible());
}

TEST(Views, MainWindowOpensRegisteredWindowsAndReportsFailures) {
    EnsureQtApplication();
    platform::TDialogScript script;
    int opened = 0;
    ASSERT_TRUE(frontend::RegisterFrontendWindow("TForm_CFOPS", [&](frontend::TForm_Principal&) { ++opened; }));
    // Qt does not support exceptions that leave a slot, so this one has to end as a dialog, which
    // names the window by its caption, "Ajuda", and not by its class.
    ASSERT_TRUE(frontend::RegisterFrontendWindow("TForm_Help", [](frontend::TForm_Principal&) {
        throw std::runtime_error("arquivo de ajuda ausente");
    }));
    // A name outside the known windows is refused, whatever function comes with it.
    EXPECT_FALSE(frontend::RegisterFrontendWindow("TForm_Inexistente", {}));
    frontend::TForm_Principal form(&script);
    // Registration is shared by the process, while the form was built just before. Both windows
    // must still open below, so the form has to go by what was registered when it was made.
    frontend::RegisterFrontendWindow("TForm_CFOPS", {});
    frontend::RegisterFrontendWindow("TForm_Help", {});
    frontend::TForm_PrincipalView view(form);
    ASSERT_TRUE(view.ActionOf("TForm_CFOPS")->isEnabled());
    view.ActionOf("TForm_CFOPS")->trigger();
    EXPECT_EQ(opened, 1);
    view.ActionOf("TForm_Help")->trigger();
    EXPECT_EQ(script.Texts(), std::vector<std::string>{"Erro ao abrir Ajuda: arquivo de ajuda ausente"});
    // Nothing in this test registers this window, so opening it reports false.
    EXPECT_FALSE(form.OpenWindow("TForm_Sangria"));
}

TEST(FirebirdViews, LoginThroughTheWindowOpensTheMainWindow) {
    // Without a server this returns from the test, so it stands before any set-up.
    PDV_REQUIRE_FIREBIRD(fb);
    LoginHarness h;
    h.password = fb.Password;
    h.localIp = "127.0.1.1";
    // SharedDatabase returns only a path; ConnectionString adds the host and port.
    h.SetServerAddress(fb.ConnectionString(SharedDatabase(fb)));
    frontend::CreateStartupFolders();
    frontend::PrepareFirstStart(h.settings);
    h.dm.DataModuleCreate();

    // The main window is shown the program's way: its Qt view, modally;
    // the installed script stands in for the modal loop.
    platform::TDialogScriptScope scope(h.script);
    // The form needs its services before the login view exists, and the view needs the form. The
    // lambda therefore captures this pointer by reference, and it is filled in once the view is
    // built, before any login can run.
    QWidget* parent = nullptr;
    frontend::TUsuarioServices services = h.services;
    services.ShowMainWindow = [&parent](frontend::TForm_Principal& m) { frontend::ShowMainWindowModal(m, parent); };
    frontend::TForm_Usuario form(h.dm, h.dmc, h.settings, services);
    form.ProgramFolder = "/opt/pdv";
    form.FormCreate();
    frontend::TForm_UsuarioView loginView(form);
    parent = &loginView;
    loginView.show();

    std::string status;
    h.script.OnWindow = [&](const std::string& name, void* window) {
        EXPECT_EQ(name, "TForm_Principal");
        // The cast from void* is unchecked; the name compared above is the only sign of the
        // window's type.
        auto* main = static_cast<frontend::TForm_PrincipalView*>(window);
        main->show();
        QApplication::processEvents();
        // Copied out so that it can be compared after the login call has returned.
        status = main->StatusLine()->text().toStdString();
        Save(*main, "main-after-login.png");
        return platform::mrOk;
    };
    loginView.Edit1()->setText("CAIXA");
    loginView.Edit2()->setText("1234");
    // The whole login, with the main window opened and closed, runs inside this call.
    PressEnter(loginView.Edit2());
    EXPECT_EQ(status, "Usuário: CAIXA | Modo: ON LINE | Impressora: 0");
    // ASSERT stops the test before Records[0] is read from an empty list. A single record of the
    // window kind also shows that no message came up.
    ASSERT_EQ(h.script.Records.size(), 1u);
    EXPECT_EQ(h.script.Records[0].Kind, platform::TDialogKind::dkWindow);
    // Unlike the failed login in the first test, a successful one leaves the form running.
    EXPECT_FALSE(form.Terminated());
    EXPECT_TRUE(loginView.isVisible());   // back at the login window
}
