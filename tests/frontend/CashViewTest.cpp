// The cash windows' Qt views, offscreen, opened from the main window's
// menu: the boxes show what the printer gave, the value box filters keys,
// the buttons reach the handlers, and a confirmed cash-in goes through to
// the printer and the database. Pictures are saved for a person to look
// at (build folder, tests/screenshots/).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <filesystem>

#include "CashHarness.h"
#include "frontend/U_OperacaoCaixaView.h"
#include "frontend/U_PrincipalView.h"
#include "platform/ui/QtDialogs.h"

using namespace pdvtest;
namespace fs = std::filesystem;

namespace {

// Sends one key press per character straight to the widget. The key code is 0, so a filter has
// only the event's text to judge by. sendEvent delivers before it returns, so the widget can be
// checked right after the call, and it leaves the event on the stack to its caller.
void Type(QWidget* w, const std::string& keys) {
    for (char c : keys) {
        // Going through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
        // 0x00E9 and not 0xFFE9.
        const QString text(QChar(static_cast<char16_t>(static_cast<unsigned char>(c))));
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
    }
}

void Save(QWidget& w, const std::string& name) {
    const std::string file = ScreenshotFolder() + "/" + name;
    // A picture left by an earlier run would otherwise still be there after a failed save.
    // Removing a file that does not exist is no error.
    fs::remove(file);
    EXPECT_TRUE(platform::SaveWidgetPicture(w, file)) << file;
}

// The cash windows on the menu for one test; they leave it after, so that
// tests run later in the same process see the menu as the program
// starts it.
struct CashWindowsRegistered {
    CashWindowsRegistered() { frontend::RegisterCashWindows(); }
    ~CashWindowsRegistered() {
        for (const char* name : {"TForm_Aberturadodia", "TForm_Suprimento", "TForm_Sangria"})
            frontend::RegisterFrontendWindow(name, {});
    }
};

// The process's data module for one test.
struct DataModuleInstalled {
    // The global pointer does not own the module. The destructor sets it to null and not to an
    // earlier value, so these guards must not be nested.
    explicit DataModuleInstalled(frontend::TDM& dm) { frontend::DM = &dm; }
    ~DataModuleInstalled() { frontend::DM = nullptr; }
};

// A main window made after the cash windows were registered, with the
// harness's values.
std::unique_ptr<frontend::TForm_Principal> MainWindow(CashHarness& h) {
    // The window is given the address of the harness's script, so the harness has to outlive it.
    auto main = std::make_unique<frontend::TForm_Principal>(&h.script);
    // These are one-time copies. What the window changes later has to be read from it and not from
    // h.main, as the cash-in test does with PrinterReturnCode.
    main->PrinterFamily = h.main.PrinterFamily;
    main->ConnectionMode = h.main.ConnectionMode;
    main->ConnectionStatus = h.main.ConnectionStatus;
    main->CriptText = h.main.CriptText;
    main->UserEdit.Text = h.main.UserEdit.Text;
    main->StoreEdit.Text = h.main.StoreEdit.Text;
    return main;
}

} // namespace

TEST(CashViews, CashOutWindowFromTheMenuShowsTheBoxesAndForwardsEvents) {
    // The harness comes first because the scopes and windows below refer to it, and locals are
    // destroyed in reverse order.
    CashHarness h("1");
    platform::TFiscalPrintersScope printers(h.printers);
    platform::TDialogScriptScope dialogs(h.script);
    CashWindowsRegistered registered;
    auto main = MainWindow(h);
    frontend::TForm_PrincipalView mainView(*main);
    for (const char* name : {"TForm_Aberturadodia", "TForm_Suprimento", "TForm_Sangria"})
        ASSERT_TRUE(mainView.ActionOf(name)->isEnabled()) << name;

    bool ran = false;
    // The callback plays the user while the window is being opened, inside the trigger() call
    // further down. What it returns is the window's modal result.
    h.script.OnWindow = [&](const std::string& name, void* window) {
        ran = true;
        EXPECT_EQ(name, "TForm_Sangria");
        // A void pointer cannot be dynamic_cast, so it first goes back to QDialog*, which must be
        // the type the pointer had when it was passed in.
        auto* view = dynamic_cast<frontend::TFormOperacaoCaixaView*>(static_cast<QDialog*>(window));
        if (!view) {
            // ASSERT macros return without a value, which this lambda cannot do, so the failure is
            // recorded and the lambda returns by hand.
            ADD_FAILURE() << "not a cash window";
            return platform::mrCancel;
        }
        EXPECT_EQ(frontend::Form_Sangria, &view->Form());
        view->show();
        QApplication::processEvents();
        EXPECT_EQ(view->EditOf("E_ECF")->text().toStdString(), h.serial);
        EXPECT_EQ(view->EditOf("E_Data")->text().toStdString(), "17/05/2024");
        EXPECT_EQ(view->EditOf("E_Usuario")->text().toStdString(), "CAIXA");
        EXPECT_EQ(view->CBPagamento()->count(), 4);

        // Letters never reach the value box.
        Type(view->TxtValor(), "x1a0");
        // Of x, 1, a and 0 the box keeps "10", and the form's own field must follow the box with
        // each accepted key.
        EXPECT_EQ(view->TxtValor()->text().toStdString(), "10");
        EXPECT_EQ(view->Form().txtValor.Text, "10");
        // With no payment form chosen the confirmation stops at a message, yet the amount has
        // already been rewritten from "10" to "10,00".
        view->SpConfirma()->click();
        EXPECT_EQ(h.script.Last()->Text, "Entre com a forma de Retirada.");
        EXPECT_EQ(view->TxtValor()->text().toStdString(), "10,00");

        view->CBPagamento()->setEditText("Dinheiro");
        // The answer must be queued before the trigger, because the question is asked and answered
        // while the trigger runs.
        h.script.Answer(platform::mrNo);
        view->N1()->trigger();
        EXPECT_EQ(h.script.Last()->Text, "Confirma a Sangria!");
        Save(*view, "sangria.png");

        view->ButtonOf("SpSair")->click();
        QApplication::processEvents();
        EXPECT_FALSE(view->isVisible());
        EXPECT_TRUE(view->Form().Freed());
        return platform::mrCancel;
    };
    mainView.ActionOf("TForm_Sangria")->trigger();
    // Without this flag, a window that never opened would skip every check in the callback
    // unnoticed.
    EXPECT_TRUE(ran);
    EXPECT_EQ(frontend::Form_Sangria, nullptr);
    ASSERT_FALSE(h.script.Records.empty());
    // The window's record comes before the messages it raised while open.
    EXPECT_TRUE(h.script.Records.front().Kind == platform::TDialogKind::dkWindow);
    EXPECT_EQ(h.script.Records.front().Text, "TForm_Sangria");
    EXPECT_EQ(h.script.Records.front().Caption, "Sangria");
}

TEST(FirebirdCashViews, CashInThroughTheWindowOpenedFromTheMainWindow) {
    PDV_REQUIRE_FIREBIRD(fb);
    CashHarness h("3");
    h.Connect(fb, SharedDatabase(fb));
    DataModuleInstalled installed(h.dm);
    platform::TFiscalPrintersScope printers(h.printers);
    platform::TDialogScriptScope dialogs(h.script);
    CashWindowsRegistered registered;
    // Built after the registration and after the data module is installed, so both are in place
    // when the window opens.
    auto main = MainWindow(h);

    h.script.OnWindow = [&](const std::string&, void* window) {
        auto* view = dynamic_cast<frontend::TFormOperacaoCaixaView*>(static_cast<QDialog*>(window));
        if (!view) {
            ADD_FAILURE() << "not a cash window";
            return platform::mrCancel;
        }
        view->show();
        QApplication::processEvents();
        Type(view->TxtValor(), "32,9");
        view->CBPagamento()->setCurrentIndex(1);   // Cheque
        Save(*view, "suprimento.png");
        // Yes is meant for the confirmation question; the success message follows within the same
        // click.
        h.script.Answer(platform::mrYes);
        view->SpConfirma()->click();
        QApplication::processEvents();
        EXPECT_FALSE(view->isVisible());   // closed itself after the success
        return platform::mrOk;
    };
    EXPECT_TRUE(main->OpenWindow("TForm_Suprimento"));

    // The opening of the window is recorded too, so it is filtered out before the messages are
    // compared in order.
    std::vector<std::string> texts;
    for (const auto& r : h.script.Records)
        if (r.Kind != platform::TDialogKind::dkWindow)
            texts.push_back(r.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Confirma o Suprimento!", "Suprimento realizado com Sucesso!"}));
    EXPECT_EQ(main->PrinterReturnCode, 1);
    EXPECT_EQ(h.MovementCount(), 1u);
    const Rows pag = h.Query("select MEIO_PAGAMENTO, VALOR_PAGO from PAF_PAGAMENTO where NUMEROFABRICACAO = :S",
                             {h.PaddedSerial()});
    // Exactly one payment row is expected, with the amount as "32,9", without a trailing zero.
    EXPECT_EQ(pag, (Rows{{"Cheque", "32,9"}}));
    EXPECT_EQ(h.PafCount("PAF_R06"), 1u);
    EXPECT_EQ(h.PafCount("PAF_R07"), 1u);
    EXPECT_NE(h.Sim().Journal().find("FORMA DE PAGAMENTO: Cheque"), std::string::npos);
}
