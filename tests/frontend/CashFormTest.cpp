// The cash windows without a database: what they read from the printer
// when shown, the input checks that stop before anything is sent or
// written, the value box's key filter, and the windows' life.
#include <gtest/gtest.h>

#include <functional>

#include "CashHarness.h"
#include "core/Files.h"

using namespace pdvtest;
using platform::TDialogKind;

// Each row of the table opens a fresh harness and window, then compares what showing left in the
// boxes, in Estado and in the simulator's call log. The same identification, user number "7" among
// it, comes back in family widths: "07" for family 1, "0007" for 2 and 3, and a model padded to 20
// characters for 1 and 3 but to 10 for 2.
TEST(CashForm, ShowingReadsThePrinterIdentificationOfEachFamily) {
    struct Expect {
        const char* family;
        const char* mf;
        const char* model;
        const char* user;
        // Compared as a whole vector, so order and repetition count: family 3 must call
        // PrinterPrepareInfo between its two PrinterReadSerial calls.
        std::vector<std::string> calls;
    };
    const Expect cases[] = {
        {"1", "M", "MODELO 1            ", "07",
         {"PrinterReadStoreNumber", "PrinterReadRegisterNumber", "PrinterReadByIndex", "PrinterReadByIndex",
          "PrinterReadByIndex", "PrinterReadByIndex", "PrinterReadByIndex"}},
        {"2", "M", "MODELO 2  ", "0007",
         {"PrinterReadStoreNumber", "PrinterReadRegisterNumber", "PrinterReadSerial", "PrinterReadSerial",
          "PrinterReadMFAdicional", "PrinterReadModel", "PrinterReadUserNumber"}},
        {"3", "MF3AD", "MODELO 3            ", "0007",
         {"PrinterReadStoreNumber", "PrinterReadRegisterNumber", "PrinterReadSerial", "PrinterPrepareInfo",
          "PrinterReadSerial", "PrinterReadMFAdicional", "PrinterReadModel", "PrinterReadUserNumber"}},
    };
    for (const Expect& c : cases) {
        CashHarness h(c.family);
        auto f = h.Open<frontend::TForm_Sangria>();
        EXPECT_EQ(f->E_Data.Text, "17/05/2024");
        EXPECT_EQ(f->E_Loja.Text, "0042") << c.family;
        EXPECT_EQ(f->E_Caixa.Text, "0007") << c.family;
        EXPECT_EQ(f->E_ECF.Text, h.serial) << c.family;            // trimmed for the box
        EXPECT_EQ(f->E_Usuario.Text, "CAIXA") << c.family;
        EXPECT_EQ(f->Estado.NumeroFabricacao, h.PaddedSerial()) << c.family;   // 20 as filled
        EXPECT_EQ(f->Estado.MFAdicional, c.mf) << c.family;
        EXPECT_EQ(f->Estado.Modelo, c.model) << c.family;
        EXPECT_EQ(f->Estado.NumeroUsuario, c.user) << c.family;
        // The log is not cleared after Open, so this covers FormCreate as well as FormShow; an
        // extra read in either one fails here.
        EXPECT_EQ(h.Sim().CallNames(), c.calls) << c.family;
        EXPECT_EQ(h.main.PrinterReturnCode, 1) << c.family;
        EXPECT_TRUE(h.script.Records.empty()) << c.family;
    }
}

TEST(CashForm, FailedIdentificationReadsLeaveNothingStale) {
    // Family 2 takes each identification value only from a read that
    // succeeded; family 3 reads none of them when the preparation fails.
    CashHarness h2("2");
    auto f2 = h2.Open<frontend::TForm_Suprimento>();
    // Proves the first showing filled the field, so that the empty string expected later means it
    // was cleared and not merely never set.
    ASSERT_EQ(f2->Estado.MFAdicional, "M");
    // Both 0 and a negative result such as -6 must count as a failed read.
    h2.Sim().ForceResult("PrinterReadMFAdicional", 0);
    h2.Sim().ForceResult("PrinterReadModel", -6);
    // Showing the same window again repeats the reads over an Estado that still holds the first
    // showing's values.
    f2->FormShow();
    EXPECT_EQ(f2->Estado.MFAdicional, "");
    EXPECT_EQ(f2->Estado.Modelo, "");
    // The serial read was not forced to fail, so it keeps its value: one failed read does not
    // discard the others.
    EXPECT_EQ(f2->Estado.NumeroFabricacao, h2.PaddedSerial());

    CashHarness h3("3");
    auto f3 = h3.Open<frontend::TForm_Aberturadodia>();
    ASSERT_EQ(f3->Estado.MFAdicional, "MF3AD");
    h3.Sim().ForceResult("PrinterPrepareInfo", 0);
    h3.Sim().ClearCalls();
    f3->FormShow();
    EXPECT_EQ(f3->Estado.NumeroFabricacao, "");
    EXPECT_EQ(f3->Estado.MFAdicional, "");
    // The box is still filled because family 3 reads the serial once before the preparation; only
    // the values read after it are lost.
    EXPECT_EQ(f3->E_ECF.Text, h3.serial);
    // The failed preparation must be the last call, which shows that the reads normally following
    // it are skipped.
    EXPECT_EQ(h3.Sim().CallNames().back(), "PrinterPrepareInfo");
    EXPECT_EQ(h3.main.PrinterReturnCode, 0);
}

// Each row ends in exactly one dialog and leaves the printer untouched. The rows also fix part of
// the order: the value is parsed and rewritten before the payment, the printer or the question is
// dealt with, so "10" already reads "10,00" when any of those stops the click.
TEST(CashForm, InputIsCheckedBeforeAnythingIsSentOrWritten) {
    using K = frontend::TOperacaoCaixa;
    struct Case {
        K kind;
        const char* value;
        const char* payment;
        bool printerOff;          // off when the window was shown: no serial
        // Queued for the dialog script before the click; only the rows that get as far as the
        // Yes/No question need one.
        std::vector<int> answers;
        TDialogKind dialog;
        const char* message;
        // A value that parses is rewritten with two decimals and no thousand separators:
        // "12.345.678" becomes "12345678,00", and "0,004" becomes "0,00", which is then refused as
        // zero. Text that does not parse stays as typed, and an empty box stays empty.
        const char* shownValue;
        // The control the click moves the focus to, or empty when it moves none.
        const char* focus;
    };
    const Case cases[] = {
        {K::ocSangria, "abc", "Dinheiro", false, {}, TDialogKind::dkException,
         "'abc' não é um valor de ponto flutuante válido", "abc", ""},
        // Thousand separators only between groups of three digits.
        {K::ocSuprimento, "1.5", "Dinheiro", false, {}, TDialogKind::dkException,
         "'1.5' não é um valor de ponto flutuante válido", "1.5", ""},
        {K::ocSuprimento, "10.00,5", "Dinheiro", false, {}, TDialogKind::dkException,
         "'10.00,5' não é um valor de ponto flutuante válido", "10.00,5", ""},
        {K::ocSangria, "1.000,00", "", false, {}, TDialogKind::dkMessageDlg, "Entre com a forma de Retirada.",
         "1000,00", "CB_Pagamento"},
        {K::ocSuprimento, "12.345.678", "", false, {}, TDialogKind::dkMessageDlg, "Entre com a forma de pagamento.",
         "12345678,00", "CB_Pagamento"},
        {K::ocAbertura, "0", "Dinheiro", false, {}, TDialogKind::dkMessageDlg, "Valor Inválido!", "0,00", ""},
        {K::ocSangria, "0,004", "Dinheiro", false, {}, TDialogKind::dkMessageDlg, "Valor Inválido!", "0,00", ""},
        {K::ocSangria, "", "Dinheiro", false, {}, TDialogKind::dkMessageDlg, "Valor Inválido!", "", ""},
        {K::ocSangria, "10", "", false, {}, TDialogKind::dkMessageDlg, "Entre com a forma de Retirada.", "10,00",
         "CB_Pagamento"},
        {K::ocSuprimento, "10", "", false, {}, TDialogKind::dkMessageDlg, "Entre com a forma de pagamento.", "10,00",
         "CB_Pagamento"},
        {K::ocAbertura, "7,5", "", false, {}, TDialogKind::dkMessageDlg, "Entre com a forma de pagamento.", "7,50",
         "CB_Pagamento"},
        {K::ocSangria, "10", "Dinheiro", true, {}, TDialogKind::dkMessageDlg, "A impressora esta Desligada!", "10,00",
         "E_ECF"},
        {K::ocSangria, "10", "Dinheiro", false, {platform::mrNo}, TDialogKind::dkMessageDlg, "Confirma a Sangria!",
         "10,00", ""},
        {K::ocSuprimento, "10", "Dinheiro", false, {platform::mrNo}, TDialogKind::dkMessageDlg,
         "Confirma o Suprimento!", "10,00", ""},
        {K::ocAbertura, "10", "Dinheiro", false, {platform::mrNo}, TDialogKind::dkMessageDlg,
         "Confirma a Abertura do Dia!", "10,00", ""},
    };
    for (const Case& c : cases) {
        CashHarness h("1");
        // The power has to go before the window opens. The click itself may make no printer call,
        // so it can only judge the printer by what showing left behind.
        if (c.printerOff)
            h.Sim().SetPower(false);
        auto f = OpenKind(h, c.kind);
        // Drops the identification reads made by showing, so that the empty log expected below
        // speaks for the click alone.
        h.Sim().ClearCalls();
        const std::string journal = h.Sim().Journal();
        for (int a : c.answers)
            h.script.Answer(a);
        f->txtValor.Text = c.value;
        f->CB_Pagamento.Text = c.payment;
        f->SpConfirmaClick();
        // An assertion that stops the test, because Records[0] is indexed right after it.
        ASSERT_EQ(h.script.Records.size(), 1u) << c.value << " / " << c.message;
        EXPECT_EQ(h.script.Records[0].Kind, c.dialog) << c.message;
        EXPECT_EQ(h.script.Records[0].Text, c.message);
        EXPECT_EQ(f->txtValor.Text, c.shownValue) << c.message;
        EXPECT_EQ(f->FocusedControl, c.focus) << c.message;
        EXPECT_TRUE(h.Sim().Calls().empty()) << c.message;
        EXPECT_EQ(h.Sim().Journal(), journal) << c.message;
        EXPECT_FALSE(f->CloseRequested) << c.message;
        EXPECT_EQ(h.script.Unanswered, 0) << c.message;
    }
}

TEST(CashForm, ValueBoxLetsThroughOnlyDigitsSeparatorsAndEditingKeys) {
    CashHarness h("2");
    auto f = h.Open<frontend::TForm_Sangria>();
    // Besides digits and separators, the codes are backspace (8), line feed (10) and carriage
    // return (13).
    const std::string allowed = std::string("0123456789,.") + char(8) + char(10) + char(13);
    // Starts at 1 because 0 is how the handler marks a rejected key, and ends at 127 so that the
    // value fits a signed char.
    for (int k = 1; k < 128; ++k) {
        // The handler changes its argument in place, so it gets a copy and k keeps the key that
        // was pressed.
        char key = static_cast<char>(k);
        f->txtValorKeyPress(key);
        if (allowed.find(static_cast<char>(k)) != std::string::npos)
            EXPECT_EQ(key, static_cast<char>(k)) << k;
        else
            EXPECT_EQ(key, 0) << k;
    }
}

TEST(CashForm, WindowsKeepTheirFolderAndGlobalAndCloseOnRequest) {
    CashHarness h("1");
    // The folder must be missing at first, or finding it after Open would not show that opening
    // the window creates it.
    EXPECT_FALSE(core::DirectoryExists(h.root.Map("C:\\KROV\\DB")));
    {
        auto s = h.Open<frontend::TForm_Sangria>();
        EXPECT_TRUE(core::DirectoryExists(h.root.Map("C:\\KROV\\DB")));
        EXPECT_EQ(frontend::Form_Sangria, s.get());
        s->SpeedButton1Click();
        EXPECT_TRUE(s->CloseRequested);
        // The click only requests the close; FormClose marks the window freed and clears the
        // global. The unique_ptr still owns the object, so it can be inspected until the block
        // ends.
        s->FormClose();
        EXPECT_TRUE(s->Freed());
        EXPECT_EQ(frontend::Form_Sangria, nullptr);
    }
    auto i = h.Open<frontend::TForm_Suprimento>();
    auto a = h.Open<frontend::TForm_Aberturadodia>();
    EXPECT_EQ(frontend::Form_Suprimento, i.get());
    EXPECT_EQ(frontend::Form_Aberturadodia, a.get());
    i->SpeedButton4Click();
    a->N2Click();
    EXPECT_TRUE(i->CloseRequested);
    EXPECT_TRUE(a->CloseRequested);
    // Here FormClose is not called: destroying the window must by itself clear its global, or a
    // dangling pointer would remain.
    i.reset();
    a.reset();
    EXPECT_EQ(frontend::Form_Suprimento, nullptr);
    EXPECT_EQ(frontend::Form_Aberturadodia, nullptr);
}

TEST(CashForm, DatabaseThatIsNotConnectedEndsInTheFailureMessage) {
    // Everything checks out and the printer's state is read, but the
    // movement row cannot be written: the printer prints nothing.
    CashHarness h("2");
    // The harness is never given a database through Connect, so the failure comes only after the
    // question has been answered Yes.
    auto f = h.Open<frontend::TForm_Suprimento>();
    h.Sim().ClearCalls();
    h.script.Answer(platform::mrYes);
    f->txtValor.Text = "10";
    f->CB_Pagamento.Text = "Dinheiro";
    f->SpConfirmaClick();
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{"Confirma o Suprimento!", "Erro no Suprimento!!"}));
    // The status read is the only call, so no cash command reached the printer before the write
    // failed.
    EXPECT_EQ(h.Sim().CallNames(), std::vector<std::string>{"PrinterReadStatus"});
    EXPECT_FALSE(f->CloseRequested);
}

TEST(CashForm, PrinterFamilyOutsideTheThreeSaysTheFamilyIsNotConfigured) {
    // MODELO_ECF "0", as a fresh installation has it: showing reads no
    // printer, and the confirmation says that no printer family is chosen
    // (not that the printer is off), before asking anything.
    CashHarness h("0");
    auto f = h.Open<frontend::TForm_Sangria>();
    EXPECT_EQ(f->E_ECF.Text, "");
    // 1 is the code a successful read leaves, so the message must come from the family setting and
    // not from this stale result.
    h.main.PrinterReturnCode = 1;   // left by an earlier call
    f->txtValor.Text = "10";
    f->CB_Pagamento.Text = "Dinheiro";
    f->SpConfirmaClick();
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{"Impressora fiscal não configurada (modelo \"0\")."}));
    EXPECT_EQ(h.script.Records[0].Type, platform::TMsgDlgType::mtInformation);
    EXPECT_FALSE(f->CloseRequested);
    // Goes through the simulators by family because Sim() dereferences the lookup for the
    // configured family, which the harness constructor guards with a null check.
    for (const char* family : {"1", "2", "3"})
        EXPECT_TRUE(h.printers.Simulator(family)->Calls().empty()) << family;
}
