// The Qt views of the set-up, message, help, manager-access and register
// windows, offscreen, opened from the main window's menu: every menu
// entry opens its window, the widgets reach the handlers, and the keys
// behave as in the cash windows (Enter moves on along the window's chain,
// Tab moves on, Esc closes; the message windows close on Enter only).
// A picture of each window is saved in the build folder
// (tests/screenshots/) for a person to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <filesystem>

#include "RegisterHarness.h"
#include "frontend/BEMA_AdAliquotaTrib.h"
#include "frontend/BEMA_HorarioVerao.h"
#include "frontend/CadastroView.h"
#include "frontend/U_CFOPS.h"
#include "frontend/U_Help.h"
#include "frontend/U_Mensagem.h"
#include "frontend/U_NotaD.h"
#include "frontend/U_OperacaoCaixaView.h"
#include "frontend/U_PrincipalView.h"
#include "frontend/U_Transportadores.h"
#include "frontend/U_Usuariopdv.h"
#include "platform/ui/QtDialogs.h"

using namespace pdvtest;
namespace fs = std::filesystem;

namespace {

// Hands each byte straight to the widget as a key press whose text is that one character, with key
// code 0, so only code that looks at the text reacts. It moves no focus: the caller picks the
// target. One byte becomes one character, which fits plain ASCII such as "1250"; an accented
// letter in UTF-8 is two bytes and would arrive as two characters.
void Type(QWidget* w, const std::string& keys) {
    for (char c : keys) {
        // The step through unsigned char stops a byte above 127 from being sign-extended: 0xE7
        // stays 0x00E7 where a signed char would give 0xFFE7.
        const QString text(QChar(static_cast<char16_t>(static_cast<unsigned char>(c))));
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
    }
}

// Sends one special key to the widget. Enter and Esc also carry their control character as text
// (13 and 27), so handlers that look at the character see them too; other keys, such as Tab, come
// with empty text.
void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                    key == Qt::Key_Return ? QString("\r") : key == Qt::Key_Escape ? QString(QChar(27)) : QString());
    QApplication::sendEvent(w, &press);
    // Events posted by the key's handlers run before the caller looks at focus or visibility.
    QApplication::processEvents();
}

void Save(QWidget& w, const std::string& name) {
    const std::string file = ScreenshotFolder() + "/" + name;
    // An earlier run's picture goes first, so that a failed save leaves none to be mistaken for a
    // new one. Removing a file that isn't there is no error.
    fs::remove(file);
    EXPECT_TRUE(platform::SaveWidgetPicture(w, file)) << file;
}

// Makes the window the active one by hand and lets pending events run. A widget's hasFocus() is
// true only within the active window, so the focus checks depend on this call.
void Show(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    QApplication::processEvents();
}

// The pointer must have been a QDialog* when it was turned into void*, since the static_cast only
// undoes that step. The dynamic_cast then tells the kind of dialog: one that is no register view
// gives null, which callers have to check.
frontend::TFormCadastroView* ViewOf(void* window) {
    return dynamic_cast<frontend::TFormCadastroView*>(static_cast<QDialog*>(window));
}

// Every window on the menu for one test; they leave it after, so that
// tests run later in the same process see the menu as the program starts
// it.
struct WindowsRegistered {
    WindowsRegistered() {
        frontend::RegisterCashWindows();
        frontend::RegisterCadastroWindows();
    }
    ~WindowsRegistered() {
        // Each name is registered again with an empty entry, and the shower is replaced by an
        // empty function, because both outlive the test that set them.
        for (auto& w : frontend::FrontendWindows())
            frontend::RegisterFrontendWindow(w.Name, {});
        frontend::SetModalWindowShower({});
    }
};

// Points the global DM at the test's data module for one scope. The end of the scope sets it to
// null, not to what it held before, so these must not be nested. Declare it after the harness that
// owns the module, so that the pointer is cleared before the module is destroyed.
struct DataModuleInstalled {
    explicit DataModuleInstalled(frontend::TDM& dm) { frontend::DM = &dm; }
    ~DataModuleInstalled() { frontend::DM = nullptr; }
};

// A main window with connection, user and store already filled in, as if a cashier were at work.
// It is given the address of the harness's script, so the harness must outlive it.
std::unique_ptr<frontend::TForm_Principal> MainWindow(RegisterHarness& h) {
    auto main = std::make_unique<frontend::TForm_Principal>(&h.script);
    main->PrinterFamily = h.main.PrinterFamily;
    main->ConnectionMode = "ON";
    main->ConnectionStatus = "ON";
    main->UserEdit.Text = "CAIXA";
    main->StoreEdit.Text = "001";
    return main;
}

} // namespace

TEST(RegisterViews, SetUpMessageAndHelpWindowsFromTheMenu) {
    // Declared first and so destroyed last: the scopes, the main window and its view below refer
    // to parts of it.
    RegisterHarness h("2");
    platform::TFiscalPrintersScope printers(h.printers);
    platform::TDialogScriptScope dialogs(h.script);
    WindowsRegistered registered;
    auto main = MainWindow(h);
    frontend::TForm_PrincipalView mainView(*main);
    for (const auto& w : frontend::FrontendWindows()) {
        // An assertion that ends the test, since the next line uses the action.
        ASSERT_NE(mainView.ActionOf(w.Name), nullptr) << w.Name;
        EXPECT_TRUE(mainView.ActionOf(w.Name)->isEnabled()) << w.Name << " greyed";
    }
    Save(mainView, "principal.png");

    std::map<std::string, int> ran;
    // Plays the user for each window the program opens: it drives the widgets, checks them, and
    // returns the result the opener gets. It runs inside trigger() below, so a window has been
    // opened and closed by the time its count is checked.
    h.script.OnWindow = [&](const std::string& name, void* window) {
        ++ran[name];
        frontend::TFormCadastroView* view = ViewOf(window);
        if (!view) {
            // ASSERT macros return without a value, which a function with a result can't do; hence
            // a recorded failure and an explicit return.
            ADD_FAILURE() << name << " is not a register view";
            return platform::mrCancel;
        }
        Show(*view);
        if (name == "TForm_Aliquota") {
            QLineEdit* rate = view->EditOf("MaskEdit1");
            rate->setFocus();
            // The mask supplies the comma, so typing has to start at its first position: 1250
            // becomes 12,50.
            rate->setCursorPosition(0);
            Type(rate, "1250");
            EXPECT_EQ(view->Form().FocusedControl, "");
            EXPECT_EQ(frontend::Form_Aliquota->MaskEdit1.Text, "12,50");
            Key(rate, Qt::Key_Return);
            EXPECT_TRUE(view->ButtonOf("SpConfirma")->hasFocus());
            Save(*view, "aliquota.png");
            // The answer is queued before the click, because the handler runs within click() and
            // asks its question there.
            h.script.Answer(platform::mrYes);
            view->ButtonOf("SpConfirma")->click();
            QApplication::processEvents();
            EXPECT_FALSE(view->isVisible());
            EXPECT_EQ(h.Sim("2").State().Aliquotas.size(), 1u);
        } else if (name == "TForm_HorarioVerao") {
            EXPECT_EQ(qobject_cast<QLabel*>(view->WidgetOf("LEstado"))->text().toStdString(),
                      "Horário de verão: desativado");
            view->ButtonOf("SpConfirma")->click();
            EXPECT_EQ(qobject_cast<QLabel*>(view->WidgetOf("LEstado"))->text().toStdString(),
                      "Horário de verão: ativado");
            Save(*view, "horario-verao.png");
            Key(view, Qt::Key_Escape);
            EXPECT_FALSE(view->isVisible());
        } else if (name == "TForm_Mensagem" || name == "TmsgTEF") {
            Save(*view, name == "TmsgTEF" ? "mensagem-tef.png" : "mensagem.png");
            // Esc is tried first: once Enter has closed the window, there would be nothing left to
            // show that Esc is ignored.
            Key(view, Qt::Key_Escape);
            EXPECT_TRUE(view->isVisible()) << name << " closed on Esc";
            Key(view, Qt::Key_Return);
            EXPECT_FALSE(view->isVisible()) << name;
        } else if (name == "TForm_Help") {
            Save(*view, "ajuda.png");
            Key(view, Qt::Key_Escape);
            EXPECT_FALSE(view->isVisible());
        } else if (name == "TForm_Usuariopdv") {
            QLineEdit* user = view->EditOf("Edit1");
            user->setFocus();
            Type(user, "GERENTE");
            Key(user, Qt::Key_Return);
            EXPECT_TRUE(view->EditOf("Edit2")->hasFocus());
            EXPECT_EQ(view->EditOf("Edit2")->echoMode(), QLineEdit::Password);
            Save(*view, "acesso-gerencial.png");
            // Esc goes to the password field, not the window, so this also checks that it closes
            // the window from within a field.
            Key(view->EditOf("Edit2"), Qt::Key_Escape);
            EXPECT_FALSE(view->isVisible());
        } else {
            view->close();
        }
        return platform::mrCancel;
    };
    for (const char* name : {"TForm_Aliquota", "TForm_HorarioVerao", "TForm_Mensagem", "TmsgTEF", "TForm_Help",
                             "TForm_Usuariopdv"}) {
        mainView.ActionOf(name)->trigger();
        EXPECT_EQ(ran[name], 1) << name;
    }
    // The windows' global pointers must be null again once they have closed, or later code could
    // reach a destroyed form.
    EXPECT_EQ(frontend::Form_Aliquota, nullptr);
    EXPECT_EQ(frontend::Form_Help, nullptr);
    EXPECT_EQ(frontend::Form_Usuariopdv, nullptr);
    // The daylight message went through the script.
    bool switched = false;
    for (const auto& r : h.script.Records)
        switched = switched || r.Text.rfind("Feita Mudança no Horario", 0) == 0;
    EXPECT_TRUE(switched);

    // The manager window itself.
    frontend::TForm_Gerencial manager(h.Services(), "GERENTE", "002", {"A1", "A3"});
    auto view = frontend::MakeCadastroView(manager);
    Show(*view);
    EXPECT_EQ(qobject_cast<QLabel*>(view->WidgetOf("LDireitos"))->text().toStdString(), "Direitos: A1, A3");
    Save(*view, "gerencia.png");
}

TEST(FirebirdRegisterViews, RegistersFromTheMenuWithTheirKeys) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    DataModuleInstalled installed(h.dm);
    platform::TFiscalPrintersScope printers(h.printers);
    platform::TDialogScriptScope dialogs(h.script);
    WindowsRegistered registered;
    auto main = MainWindow(h);
    h.Exec("DELETE FROM TRANSP_USO");
    // A carrier left by an earlier run would add a second row to the query below, which expects
    // exactly one.
    h.Exec("DELETE FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO = 'Tela Transportes'");

    std::map<std::string, int> ran;
    h.script.OnWindow = [&](const std::string& name, void* window) {
        ++ran[name];
        frontend::TFormCadastroView* view = ViewOf(window);
        if (!view) {
            ADD_FAILURE() << name << " is not a register view";
            return platform::mrCancel;
        }
        Show(*view);
        if (name == "TForm_Transportadores") {
            auto& f = dynamic_cast<frontend::TForm_Transportadores&>(view->Form());
            // Before Inserir the form is for reading only: saving is hidden or disabled and the
            // name can't be typed over.
            EXPECT_FALSE(view->ButtonOf("SpSalvar2")->isVisible());
            EXPECT_FALSE(view->ButtonOf("Spsalvar")->isEnabled());
            EXPECT_TRUE(view->EditOf("db_nome")->isReadOnly());
            h.script.Answer(platform::mrYes);
            view->ButtonOf("Spinserir")->click();
            QLineEdit* nome = view->EditOf("db_nome");
            EXPECT_TRUE(nome->hasFocus());
            EXPECT_FALSE(nome->isReadOnly());
            Type(nome, "Tela Transportes");
            Key(nome, Qt::Key_Return);
            EXPECT_TRUE(view->EditOf("DBEdit14")->hasFocus());
            Key(view->EditOf("DBEdit14"), Qt::Key_Tab);
            // Only leaving the field is checked, not where Tab lands.
            EXPECT_FALSE(view->EditOf("DBEdit14")->hasFocus());
            QLineEdit* doc = view->EditOf("DBEdit10");
            doc->setFocus();
            Type(doc, "123");
            // Typing keeps the focus in the field typed in (an earlier focus
            // request of a handler is not applied again on each keystroke).
            EXPECT_TRUE(doc->hasFocus());
            EXPECT_EQ(nome->text().toStdString(), "Tela Transportes");
            // Earlier messages are dropped, so that the exact comparison below sees only what
            // Enter brings up.
            h.script.Clear();
            Key(doc, Qt::Key_Return);
            EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Este não é um número de CPF ou CNPJ válido."});
            EXPECT_TRUE(doc->hasFocus());
            Save(*view, "transportadores.png");
            // The bad number is warned about but doesn't block the save: the table then holds 123
            // as typed.
            view->ButtonOf("Spsalvar")->click();
            EXPECT_EQ(f.CDS_Transp.State(), platform::TDataSetState::dsBrowse);
            EXPECT_EQ(h.Query("SELECT TRANS_CPF_CNPJ FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO = "
                              "'Tela Transportes'"),
                      (Rows{{"123"}}));
            QTableWidget* grid = view->GridOf("DBGrid1");
            EXPECT_EQ(grid->rowCount(), f.CDS_Transp.RecordCount());
            Key(view, Qt::Key_Escape);
            EXPECT_FALSE(view->isVisible());
        } else if (name == "TForm_NotaD") {
            view->ButtonOf("SpInserir2")->click();
            EXPECT_TRUE(view->EditOf("DBEdit1")->hasFocus());
            // Nobody typed this U; the new invoice starts with it.
            EXPECT_EQ(view->EditOf("DBEdit3")->text().toStdString(), "U");
            Key(view->EditOf("DBEdit1"), Qt::Key_Return);
            EXPECT_TRUE(view->EditOf("DBEdit2")->hasFocus());
            Save(*view, "nota-modelo-02.png");
            view->ButtonOf("SpCancelar2")->click();
            // With the insert cancelled there is no item being entered, so the search button
            // answers with a message only.
            view->ButtonOf("SpPesq2")->click();
            EXPECT_EQ(h.script.Last()->Text, "Precione Inserir ou Alterar Item da Nota!!");
            if (auto* tabs = view->findChild<QTabWidget*>())
                tabs->setCurrentIndex(1);
            else
                ADD_FAILURE() << "no pages";
            QApplication::processEvents();
            Save(*view, "nota-modelo-02-itens.png");
            view->ButtonOf("SpeedButton11")->click();
            QApplication::processEvents();
            EXPECT_FALSE(view->isVisible());
        } else if (name == "TForm_CFOPS") {
            QTableWidget* grid = view->GridOf("DBGrid1");
            EXPECT_GE(grid->rowCount(), 4);
            EXPECT_EQ(grid->item(0, 0)->text().toStdString(), view->EditOf("DBEdit1")->text().toStdString());
            // Rows count from 0, so this picks the third. The edit box must follow the grid to
            // that row's code, which shows that both look at the same current record.
            grid->setCurrentCell(2, 0);
            QApplication::processEvents();
            EXPECT_EQ(grid->item(2, 0)->text().toStdString(), view->EditOf("DBEdit1")->text().toStdString());
            Save(*view, "cfop.png");
            Key(view, Qt::Key_Escape);
            EXPECT_FALSE(view->isVisible());
        } else {
            view->close();
        }
        return platform::mrCancel;
    };
    for (const char* name : {"TForm_Transportadores", "TForm_NotaD", "TForm_CFOPS"}) {
        // Opens by name through the main window itself, without a menu view; the call returns
        // after the handler above has closed the window.
        EXPECT_TRUE(main->OpenWindow(name)) << name;
        EXPECT_EQ(ran[name], 1) << name;
    }
    EXPECT_EQ(frontend::Form_Transportadores, nullptr);
    EXPECT_EQ(frontend::Form_NotaD, nullptr);
    EXPECT_EQ(frontend::Form_CFOPS, nullptr);
}
