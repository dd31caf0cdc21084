// The cash and login windows' Qt views driven through the keyboard with
// QTest, offscreen, as a cashier uses them: the value box's editing keys
// and shortcuts, Enter on a focused button, the read-only boxes outside
// the Tab order, the value shown as "5,00" while the confirmation asks
// (a real message box, with the toolkit's buttons in Portuguese), and a
// password with letters refused at the login. Pictures are saved for a
// person to look at (build folder, tests/screenshots/).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "CashHarness.h"
#include "LoginHarness.h"
#include "frontend/U_OperacaoCaixaView.h"
#include "frontend/U_UsuarioView.h"
#include "platform/ui/QtDialogs.h"

using namespace pdvtest;
namespace fs = std::filesystem;

namespace {

std::string S(const QString& s) {
    return s.toStdString();
}

// A cash-out window shown and active, with the harness's services.
struct CashOutView {
    explicit CashOutView(CashHarness& h, bool scripted = true) {
        frontend::TOperacaoCaixaServices services = h.Services();
        if (!scripted)
            services.Dialogs = nullptr;   // the toolkit's real boxes
        form = std::make_unique<frontend::TForm_Sangria>(services);
        form->FormCreate();
        view = std::make_unique<frontend::TFormOperacaoCaixaView>(
            *form, std::vector<frontend::TFormOperacaoCaixaView::TCloseButton>{
                       {&form->SpSair, [this] { form->SpSairClick(); }},
                       {&form->SpeedButton1, [this] { form->SpeedButton1Click(); }}});
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    ~CashOutView() {
        view.reset();
        form.reset();
    }
    std::unique_ptr<frontend::TForm_Sangria> form;
    std::unique_ptr<frontend::TFormOperacaoCaixaView> view;
};

void Save(QWidget& w, const std::string& name) {
    const std::string file = ScreenshotFolder() + "/" + name;
    fs::remove(file);
    EXPECT_TRUE(platform::SaveWidgetPicture(w, file)) << file;
}

void SaveWidgetPictureForPerson(QMessageBox& box) {
    Save(box, "confirma-sangria.png");
}

std::string ButtonText(QMessageBox& box, QMessageBox::StandardButton which) {
    QAbstractButton* b = box.button(which);
    return b ? S(b->text().remove('&')) : "<none>";
}

} // namespace

TEST(KeysViews, ValueBoxTakesEditingKeysAndShortcuts) {
    CashHarness h("1");
    CashOutView w(h);
    QLineEdit* valor = w.view->TxtValor();
    valor->setFocus();
    QTest::keyClicks(valor, "1x2a,5");   // letters never reach the box
    EXPECT_EQ(S(valor->text()), "12,5");
    EXPECT_EQ(w.form->txtValor.Text, "12,5");

    // Select all, copy, cut, paste, undo.
    QTest::keyClick(valor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(S(valor->selectedText()), "12,5");
    QTest::keyClick(valor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(S(QApplication::clipboard()->text()), "12,5");
    QTest::keyClick(valor, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(S(valor->text()), "");
    EXPECT_EQ(w.form->txtValor.Text, "");
    QTest::keyClick(valor, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(valor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(S(valor->text()), "12,512,5");
    QTest::keyClick(valor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(S(valor->text()), "12,5");

    // Delete takes the character after the cursor, Backspace the one
    // before; the arrows and Home move.
    QTest::keyClick(valor, Qt::Key_Home);
    QTest::keyClick(valor, Qt::Key_Delete);
    EXPECT_EQ(S(valor->text()), "2,5");
    QTest::keyClick(valor, Qt::Key_End);
    QTest::keyClick(valor, Qt::Key_Left);
    QTest::keyClick(valor, Qt::Key_Backspace);
    EXPECT_EQ(S(valor->text()), "25");
    EXPECT_EQ(w.form->txtValor.Text, "25");
    EXPECT_TRUE(h.script.Records.empty());
}

TEST(KeysViews, EnterOnAFocusedButtonPressesItAndReadOnlyBoxesStayOutOfTheTabOrder) {
    CashHarness h("2");
    CashOutView w(h);
    const QColor window = w.view->palette().color(QPalette::Window);
    for (const char* name : {"E_Data", "E_Loja", "E_Caixa", "E_ECF"}) {
        QLineEdit* e = w.view->EditOf(name);
        EXPECT_TRUE(e->isReadOnly()) << name;
        EXPECT_EQ(e->focusPolicy(), Qt::NoFocus) << name;
        EXPECT_EQ(e->palette().color(QPalette::Base), window) << name;
    }
    EXPECT_EQ(S(w.view->EditOf("E_ECF")->text()), h.serial);
    Save(*w.view, "sangria-somente-leitura.png");

    // Tab goes round the boxes the cashier fills and the buttons only.
    w.view->EditOf("E_Usuario")->setFocus();
    std::vector<std::string> order;
    for (int i = 0; i < 6; ++i) {
        order.push_back(S(QApplication::focusWidget()->objectName()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"E_Usuario", "CB_Pagamento", "txtValor", "SpConfirma", "SpSair",
                                               "SpeedButton1"}));

    // Enter on the focused confirm button confirms; Enter in the value box
    // moves on.
    w.view->TxtValor()->setFocus();
    QTest::keyClicks(w.view->TxtValor(), "0");
    QTest::keyClick(w.view->TxtValor(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.view->SpConfirma());
    EXPECT_TRUE(h.script.Records.empty());
    QTest::keyClick(w.view->SpConfirma(), Qt::Key_Return);
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Valor Inválido!"});

    // Enter on a focused close button closes the window.
    w.view->ButtonOf("SpSair")->setFocus();
    QTest::keyClick(w.view->ButtonOf("SpSair"), Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::processEvents();
    EXPECT_TRUE(w.form->CloseRequested);
    EXPECT_FALSE(w.view->isVisible());
}

TEST(KeysViews, ConfirmationAsksInPortugueseWithTheValueShownAsTyped) {
    // The real message box: the value box already shows the value in its
    // "0,00" form, and the buttons read "Sim" and "Não".
    struct Case {
        const char* typed;
        const char* shown;
    };
    for (const Case c : {Case{"5", "5,00"}, Case{"1.000,00", "1000,00"}, Case{"0,5", "0,50"}}) {
        CashHarness h("1");
        CashOutView w(h, false);
        w.view->CBPagamento()->setEditText("Dinheiro");
        w.view->TxtValor()->setFocus();
        QTest::keyClicks(w.view->TxtValor(), c.typed);
        std::string question, shown, yes, no;
        WhenBoxShows([&](QMessageBox& box) {
            question = S(box.text());
            shown = S(w.view->TxtValor()->text());
            yes = ButtonText(box, QMessageBox::Yes);
            no = ButtonText(box, QMessageBox::No);
            if (std::string(c.typed) == "5")
                SaveWidgetPictureForPerson(box);
            // Enter on the focused "Não" answers no.
            box.button(QMessageBox::No)->setFocus();
            QTest::keyClick(box.button(QMessageBox::No), Qt::Key_Return);
        });
        QTest::keyClick(w.view->SpConfirma(), Qt::Key_Space);
        EXPECT_EQ(question, "Confirma a Sangria!") << c.typed;
        EXPECT_EQ(shown, c.shown) << c.typed;
        EXPECT_EQ(yes, "Sim");
        EXPECT_EQ(no, "Não");
        EXPECT_FALSE(w.form->CloseRequested);
        EXPECT_EQ(h.Sim().Journal(), "") << c.typed;
    }
}

TEST(KeysViews, PasswordWithLettersIsRefusedAndTheLoginWindowStays) {
    LoginHarness h;
    h.Start();
    h.SetServerAddress("127.0.0.1/1:/nada.fdb");
    platform::TDialogScriptScope scope(h.script);
    frontend::TForm_UsuarioView view(*h.form);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClicks(view.Edit1(), "CAIXA");
    QTest::keyClick(view.Edit1(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), view.Edit2());
    QTest::keyClicks(view.Edit2(), "12ab");
    QTest::keyClick(view.Edit2(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Usuário e Senha nao conferem!"});
    EXPECT_FALSE(h.form->Terminated());
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view.Edit1());
    EXPECT_FALSE(h.dm.SQLC.Connected());
}
