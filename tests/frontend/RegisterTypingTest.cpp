// The register windows' Qt views driven key by key with QTest, offscreen,
// against the Firebird test server: what is typed in a numeric field stays
// as typed until the field is left and is saved as the number typed
// ("1.234,56" is 1234,56, never 123456); money shows with its cents; a
// model-02 item's value follows its quantity and price whichever changes
// last, Enter in its product keeps what the item holds and never takes a
// stock percentage as its base, and the header's totals are typed only
// while it has no items, its items' sums once it has them; the model-02 window's
// page stays where the user puts it; a record being typed is not lost to
// Esc or the close box without a yes; deleting answers "Não" to Enter;
// the help window's own Enter comes before the button's; the masked
// tax-rate box takes the digits from its first position. The saved rows
// are read back from the server.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "RegisterHarness.h"
#include "RegisterViewSupport.h"
#include "frontend/BEMA_AdAliquotaTrib.h"
#include "frontend/CadastroView.h"
#include "frontend/U_Help.h"
#include "frontend/U_NotaD.h"
#include "frontend/U_Transportadores.h"
#include "platform/ui/QtDialogs.h"

using namespace pdvtest;
using platform::TDataSetState;

// The test saves one carrier, then alters its freight again and again on that same row. Each round
// checks three things: the text after the field is left, the value on the server, and the text
// after saving. The later parts build on the value left by the round before.
TEST(FirebirdRegisterTyping, CarrierFreightIsSavedAsTypedKeyByKey) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    // Declared after the harness and before the form, so the scope is gone before the script it
    // uses, and the scripted dialogs are in place for as long as the window exists.
    platform::TDialogScriptScope dialogs(h.script);
    h.Exec("DELETE FROM TRANSP_USO");
    // Removes the row an earlier run may have left under this name, so the test starts the same
    // way each time.
    h.Exec("DELETE FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO = 'Frete Digitado'");
    frontend::TForm_Transportadores f(h.Services());
    f.FormCreate();
    // The view is declared after the form it shows and so is destroyed first; keep that order in
    // every test here.
    auto view = ShowView(f);

    // Browsing: the fields are greyed and out of the Tab order.
    const QColor window = view->palette().color(QPalette::Window);
    // A field that cannot be edited shows two signs at once: it takes no keyboard focus and its
    // background equals the window's own colour. One field of each kind is sampled: code, name and
    // number.
    for (const char* name : {"db_codigo", "db_nome", "DBEdit8"}) {
        EXPECT_EQ(view->EditOf(name)->focusPolicy(), Qt::NoFocus) << name;
        EXPECT_EQ(view->EditOf(name)->palette().color(QPalette::Base), window) << name;
    }
    // The answer is queued before the click because the question is put and answered inside the
    // click itself.
    h.script.Answer(platform::mrYes);
    Click(*view, "Spinserir");
    EXPECT_EQ(view->EditOf("db_nome")->focusPolicy(), Qt::StrongFocus);
    EXPECT_NE(view->EditOf("db_nome")->palette().color(QPalette::Base), window);
    EXPECT_EQ(view->EditOf("db_codigo")->focusPolicy(), Qt::NoFocus);   // the code is never typed
    TypeKeys(view->EditOf("db_nome"), "Frete Digitado");
    // Drops the texts recorded while inserting, so that what is found after the click comes from
    // the save alone.
    h.script.Clear();
    Click(*view, "Spsalvar");
    // The streamed text is evaluated only when the check fails, which is when there is at least
    // one recorded message, so indexing the first one is valid. The same pattern is used after the
    // other saves.
    ASSERT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    // The code is read back from the form once the carrier is saved, since the test did not choose
    // it; the queries that follow are tied to this row.
    const std::string id = f.db_codigo.Text();
    const std::string freight = "SELECT TRANS_FRETE FROM TRANSPORTADORES WHERE TRANS_ID = " + id;

    // The expected texts differ on purpose: the screen pads money to two decimals and groups
    // thousands, while the server's value comes back without grouping or trailing zeros. Typing
    // 0,5 shows 0,50 and reads back as 0,5.
    struct Case {
        const char* typed;
        const char* shown;   // after leaving the field, and after saving
        const char* saved;   // as the server gives it back
    };
    // The entry 1.234 tells a thousands point from a decimal one: it must become 1234 and not
    // 1,234. The last entry leaves 7 in the row, which differs from the value pasted afterwards,
    // so the later query proves that a new value was written.
    const Case cases[] = {
        {"1.234,56", "1.234,56", "1234,56"},
        {"0,5", "0,50", "0,5"},
        {"18,5", "18,50", "18,5"},
        {"15,9", "15,90", "15,9"},
        {"1.234", "1.234,00", "1234"},
        {"1.000.000,01", "1.000.000,01", "1000000,01"},
        {"7", "7,00", "7"},
    };
    // The same editor widget is used through every alter, save and cancel below, so the pointer is
    // fetched once.
    QLineEdit* frete = view->EditOf("DBEdit8");
    for (const Case& c : cases) {
        Click(*view, "Spalterar");
        TypeKeys(frete, c.typed);
        QTest::keyClick(frete, Qt::Key_Tab);   // leaving the field
        // Checked before the save, so the formatting seen here comes from leaving the field and
        // not from the record being read again.
        EXPECT_EQ(S(frete->text()), c.shown) << c.typed;
        EXPECT_FALSE(frete->hasFocus());
        h.script.Clear();
        Click(*view, "SpSalvar2");
        EXPECT_TRUE(h.script.Texts().empty()) << c.typed << ": " << h.script.Texts()[0];
        EXPECT_EQ(h.Scalar(freight), c.saved) << c.typed;
        // Checked a second time because saving shows the stored number again, which must give the
        // same text as leaving the field did.
        EXPECT_EQ(S(frete->text()), c.shown) << c.typed;
    }

    // Pasted, and saved without leaving the field: the text as a whole.
    Click(*view, "Spalterar");
    frete->setFocus();
    // The field still holds 7,00 from the last case; selecting it makes the paste replace that
    // text instead of being inserted into it.
    frete->selectAll();
    QApplication::clipboard()->setText("1.234");
    QTest::keyClick(frete, Qt::Key_V, Qt::ControlModifier);
    // The focus is still in the field, so the text is not yet formatted; the cents appear after
    // the save.
    EXPECT_EQ(S(frete->text()), "1.234");
    // No Tab comes first, so the save itself has to take over the pending text. If it did not, the
    // row would keep the 7 from the last case.
    Click(*view, "SpSalvar2");
    EXPECT_EQ(h.Scalar(freight), "1234");
    EXPECT_EQ(S(frete->text()), "1.234,00");

    // Thousand points out of place: the text stays for mending, nothing is
    // saved, the row stays in edit.
    Click(*view, "Spalterar");
    // The point in 1.23,4 is followed by two digits where a thousands group needs three. Dropping
    // the point would give 123,4, a number the user may not have meant, so the text has to be
    // refused as a whole.
    TypeKeys(frete, "1.23,4");
    QTest::keyClick(frete, Qt::Key_Tab);
    EXPECT_EQ(S(frete->text()), "1.23,4");
    h.script.Clear();
    Click(*view, "SpSalvar2");
    EXPECT_EQ(FirstLines(h.script.Texts()), std::vector<std::string>{"Erro na Gravação."});
    // The reason quotes the text exactly as typed, so the user can find the field to correct.
    EXPECT_NE(LastReason(h.script.Texts()).find("'1.23,4'"), std::string::npos) << LastReason(h.script.Texts());
    // The record must still be open for editing here, or the cancel below would have nothing to
    // undo. The server meanwhile keeps 1234 from the paste.
    EXPECT_EQ(f.CDS_Transp.State(), TDataSetState::dsEdit);
    EXPECT_EQ(h.Scalar(freight), "1234");
    SavePicture(*view, "transportadores-frete.png");
    // Cancelling throws away the rejected text and brings back the stored value with its cents.
    Click(*view, "Spcancelar");
    EXPECT_EQ(S(frete->text()), "1.234,00");
}

// One invoice is taken through both pages: the header is typed and saved first, then one item is
// added to it. The item's rows and the header's totals are read back by the invoice's code, so the
// header save has to succeed before anything else can be checked.
TEST(FirebirdRegisterTyping, ModelTwoHeaderAndItemValuesAreSavedAsTyped) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    platform::TDialogScriptScope dialogs(h.script);
    frontend::TForm_NotaD f(h.Services());
    auto view = ShowView(f);
    auto* tabs = view->findChild<QTabWidget*>();
    // Asserted because the page checks further down dereference this pointer.
    ASSERT_NE(tabs, nullptr);

    Click(*view, "SpInserir2");
    EXPECT_TRUE(view->EditOf("DBEdit1")->hasFocus());
    EXPECT_EQ(view->EditOf("DBE_COD")->focusPolicy(), Qt::NoFocus);
    // Each value is typed and left with Tab. The list mixes texts and numbers: 000070 must keep
    // its leading zeros, while 1.000,00 must be stored as the number 1000.
    const std::pair<const char*, const char*> header[] = {
        {"DBEdit5", "000070"}, {"DBEdit6", "000070"}, {"DBEdit10", "1.234,56"},
        {"DBEdit11", "1.000,00"}, {"DBEdit12", "18,5"}, {"DBEdit21", "5102"},
    };
    for (const auto& [name, typed] : header) {
        TypeKeys(view->EditOf(name), typed);
        QTest::keyClick(view->EditOf(name), Qt::Key_Tab);
    }
    EXPECT_EQ(S(view->EditOf("DBEdit10")->text()), "1.234,56");
    EXPECT_EQ(S(view->EditOf("DBEdit12")->text()), "18,50");
    h.script.Clear();
    Click(*view, "SpSalvar2");
    ASSERT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    // The invoice's code is taken after the save and selects its header and item rows in all the
    // queries below.
    const std::string cod = f.DBE_COD.Text();
    EXPECT_EQ(h.Query("SELECT NUM_INICIAL, ISENTA, OUTRAS, ALIQUOTA, CFOP FROM REGISTRO61 WHERE COD_61 = " + cod),
              (Rows{{"000070", "1234,56", "1000", "18,5", "5102"}}));

    // An item: the product fills the price, the price typed over it, then
    // the quantity; Enter in the quantity computes the value.
    Click(*view, "Spinserir");
    EXPECT_EQ(tabs->currentIndex(), 1);
    QLineEdit* product = view->EditOf("DBEdit13");
    EXPECT_TRUE(product->hasFocus());
    // The keys go straight to the product box without setting the focus first, which works because
    // starting an item has already put the focus there.
    QTest::keyClicks(product, "7891000100103");
    // Enter looks the product up: it brings the stock price of 15,90 and moves on to the quantity.
    // Both effects are checked before anything is typed over the price.
    QTest::keyClick(product, Qt::Key_Return);
    EXPECT_TRUE(view->EditOf("DBEdit14")->hasFocus());
    EXPECT_EQ(S(view->EditOf("DBEdit18")->text()), "15,90");
    // The price is typed before the quantity, so the Enter that follows has to multiply by the
    // typed 2,01 and not by the looked-up 15,90.
    TypeKeys(view->EditOf("DBEdit18"), "2,01");
    TypeKeys(view->EditOf("DBEdit14"), "0,5");
    QTest::keyClick(view->EditOf("DBEdit14"), Qt::Key_Return);
    // The exact product lies halfway between two cents and must go up to 1,01. The nearest binary
    // double to 1,005 is slightly below it, so rounding a plain double product would give 1,00.
    EXPECT_EQ(S(view->EditOf("DBEdit15")->text()), "1,01");   // 0,5 × 2,01 = 1,005
    // The base is typed after the quantity's Enter, so 100,50 replaces what that step computed.
    // The tax then comes from this base and not from the item's value of 1,01.
    const std::pair<const char*, const char*> item[] = {
        {"DBEdit16", "100,50"}, {"DBEdit17", "1"}, {"DBEdit24", "1.000,00"}, {"DBEdit22", "5102"}};
    for (const auto& [name, typed] : item)
        TypeKeys(view->EditOf(name), typed);
    h.script.Clear();
    Click(*view, "SpSalvar");
    ASSERT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    EXPECT_EQ(h.Query("SELECT QUANTIDADE, VALOR_UNIT, VALOR_BRUTO, BASE_ICMS, ALIQUOTA, VALOR_ICMS, VL_DESCONTO "
                      "FROM REGISTRO61R WHERE COD_61 = " + cod),
              (Rows{{"0,5", "2,01", "1,01", "100,5", "1", "1,01", "1000"}}));   // 100,50 × 1 % = 1,005
    // With a single item the header's sums equal that item's own value, base and tax, so saving
    // the item must also have updated the header row.
    EXPECT_EQ(h.Query("SELECT VALOR_TOTAL, BASE_ICMS, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + cod),
              (Rows{{"1,01", "100,5", "1,01"}}));
    // The window shows what was saved, money with its cents.
    QTableWidget* items = view->GridOf("DBGrid2");
    // Asserted because the loop reads cells of the first row, which do not exist in an empty grid.
    ASSERT_EQ(items->rowCount(), 1);
    std::vector<std::string> row;
    // Starts at column one, so the first column is left out of the comparison. Quantity and unit
    // price are expected as stored, without padding, while the value, base, rate and tax show two
    // decimals.
    for (int c = 1; c < items->columnCount(); ++c)
        row.push_back(S(items->item(0, c)->text()));
    EXPECT_EQ(row, (std::vector<std::string>{"7891000100103", "0,5", "2,01", "1,01", "100,50", "1,00", "1,01", "5102"}));
    EXPECT_EQ(S(view->EditOf("DBEdit25")->text()), "1,01");
    EXPECT_EQ(S(view->EditOf("DBEdit7")->text()), "1,01");
    EXPECT_EQ(tabs->currentIndex(), 1);
    SavePicture(*view, "nota-modelo-02-digitada.png");
}

// The steps are kept in a table so that the order of typing is itself the thing tested. The cases
// share one invoice and depend on each other: the altered item is the one made by the first case,
// and the last case needs the quantity left by the third.
TEST(FirebirdRegisterTyping, ModelTwoItemValueFollowsQuantityAndPriceWhicheverChangesLast) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    platform::TDialogScriptScope dialogs(h.script);
    frontend::TForm_NotaD f(h.Services());
    auto view = ShowView(f);
    Click(*view, "SpInserir2");
    TypeKeys(view->EditOf("DBEdit5"), "000072");
    h.script.Clear();
    Click(*view, "SpSalvar2");
    ASSERT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    const std::string cod = f.DBE_COD.Text();

    // What is typed, field by field, and how the field is left: Enter,
    // Tab, or not at all (the item saved with the focus still there).
    struct Step {
        const char* field;
        const char* text;
        Qt::Key leave;
    };
    // A key that no step really presses, used as a mark for leaving the focus where it is.
    constexpr auto stay = Qt::Key_unknown;
    struct Case {
        const char* what;
        int item;   // 0: a new item; else the row of the item altered
        std::vector<Step> steps;
        const char* shownValue;   // before saving
        Rows stored;   // QUANTIDADE, VALOR_UNIT, VALOR_BRUTO, BASE_ICMS, VALOR_ICMS
    };
    // In the first case 2,5 × 12,345 = 30,8625 gives 30,86, and 18 % of that is 5,5548, stored as
    // 5,55. In the second, the box still shows 3 × 4,79 = 14,37 because the new price has not been
    // left yet; saving must take the 5 and store 15, with 1,05 of tax. The third gives 4 × 12,345
    // = 49,38, and the fourth 4 × 7,25 = 29.
    const Case cases[] = {
        {"price after the quantity (15,90 at 18 %)", 0,
         {{"DBEdit13", "7891000100103", Qt::Key_Return}, {"DBEdit14", "2,5", Qt::Key_Return},
          {"DBEdit18", "12,345", Qt::Key_Tab}},
         "30,86", {{"2,5", "12,345", "30,86", "30,86", "5,55"}}},
        {"price typed last, saved from the field (4,79 at 7 %)", 0,
         {{"DBEdit13", "7891000200209", Qt::Key_Return}, {"DBEdit14", "3", Qt::Key_Return},
          {"DBEdit18", "5", stay}},
          "14,37", {{"3", "5", "15", "15", "1,05"}}},
        {"quantity changed and left with Tab", 1, {{"DBEdit14", "4", Qt::Key_Tab}},
         "49,38", {{"4", "12,345", "49,38", "49,38", "8,89"}}},
        {"another product, its price (7,25 at 12 %)", 1, {{"DBEdit13", "4", Qt::Key_Return}},
         "29,00", {{"4", "7,25", "29", "29", "3,48"}}},
    };
    QTableWidget* grid = view->GridOf("DBGrid2");
    for (const Case& c : cases) {
        if (c.item == 0) {
            Click(*view, "Spinserir");
        } else {
            // Item numbers in the table start at one and grid rows at zero. Events are then
            // processed so that the chosen row is settled before the alter button acts on it.
            grid->setCurrentCell(c.item - 1, 0);
            QApplication::processEvents();
            Click(*view, "SpAlterar");
        }
        for (const Step& step : c.steps) {
            TypeKeys(view->EditOf(step.field), step.text);
            if (step.leave != stay)
                QTest::keyClick(view->EditOf(step.field), step.leave);
        }
        // Read before saving, to tell a value worked out while typing from one worked out by the
        // save.
        EXPECT_EQ(S(view->EditOf("DBEdit15")->text()), c.shownValue) << c.what;
        h.script.Clear();
        Click(*view, "SpSalvar");
        EXPECT_TRUE(h.script.Texts().empty()) << c.what << ": " << h.script.Texts()[0];
        // A new item is appended, so the number of items after the save is also its order number:
        // 1 for the first case, 2 for the second. An altered item keeps the number it had.
        const int ordem = c.item == 0 ? f.CDS_61R.RecordCount() : c.item;
        EXPECT_EQ(h.Query("SELECT QUANTIDADE, VALOR_UNIT, VALOR_BRUTO, BASE_ICMS, VALOR_ICMS FROM REGISTRO61R "
                          "WHERE COD_61 = " + cod + " AND ORDEM = " + std::to_string(ordem)),
                  c.stored)
            << c.what;
    }
}

// Enter in the product box runs the look-up again even when the product has not changed. The test
// adds one item, then alters it six times and checks that a repeated look-up keeps the typed price
// and rate, while a different product replaces them.
TEST(FirebirdRegisterTyping, ModelTwoEnterInProductWhileAlteringKeepsTheItemAndNeverTakesAPercentageAsBase) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    platform::TDialogScriptScope dialogs(h.script);
    frontend::TForm_NotaD f(h.Services());
    auto view = ShowView(f);
    Click(*view, "SpInserir2");
    TypeKeys(view->EditOf("DBEdit5"), "000074");
    Click(*view, "SpSalvar2");
    const std::string cod = f.DBE_COD.Text();
    // 3 × 8,49 = 25,47 at 7 %: ICMS 1,78; the stock's base percentage is 100.
    Click(*view, "Spinserir");
    QTest::keyClicks(view->EditOf("DBEdit13"), "7891000300305");
    QTest::keyClick(view->EditOf("DBEdit13"), Qt::Key_Return);
    TypeKeys(view->EditOf("DBEdit14"), "3");
    QTest::keyClick(view->EditOf("DBEdit14"), Qt::Key_Return);
    // Clears the messages of the header save as well, so the assertion below covers the item's
    // save.
    h.script.Clear();
    Click(*view, "SpSalvar");
    ASSERT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];

    // Alterar Item, what is typed (a field with no text: only Enter in
    // it), Salvar Item. The cases run one after the other on the item.
    struct Step {
        const char* field;
        const char* text;
        Qt::Key leave;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Rows stored;   // QUANTIDADE, VALOR_UNIT, VALOR_BRUTO, BASE_ICMS, ALIQUOTA, VALOR_ICMS
    };
    // With no text to type, the product code stays as it is and the field receives just the Enter.
    const Step enterInProduct = {"DBEdit13", "", Qt::Key_Return};
    // Each case starts from the row the previous one saved. The price of 8,00 gives 3 × 8 = 24 and
    // 7 % of it is 1,68; the typed base of 20,00 gives way to 24 again; the rate of 12 raises the
    // tax to 2,88 and survives the internal code, which names the same product. The last product
    // keeps the quantity: 3 × 15,90 = 47,70, and 18 % is 8,586, stored as 8,59. A base of 100 in
    // any case would mean the percentage was used as money.
    const Case cases[] = {
        {"Enter in Produto on the way through", {enterInProduct}, {{"3", "8,49", "25,47", "25,47", "7", "1,78"}}},
        {"a price typed by hand stays", {{"DBEdit18", "8,00", Qt::Key_Tab}, enterInProduct},
         {{"3", "8", "24", "24", "7", "1,68"}}},
        {"a base typed by hand follows the value after the look-up",
         {{"DBEdit16", "20,00", Qt::Key_Tab}, enterInProduct}, {{"3", "8", "24", "24", "7", "1,68"}}},
        {"a rate typed by hand stays", {{"DBEdit17", "12", Qt::Key_Tab}, enterInProduct},
         {{"3", "8", "24", "24", "12", "2,88"}}},
        {"the same product typed again, by its internal code",
         {{"DBEdit13", "3", Qt::Key_Return}}, {{"3", "8", "24", "24", "12", "2,88"}}},
        {"another product brings its stock values (15,90 at 18 %)",
         {{"DBEdit13", "7891000100103", Qt::Key_Return}}, {{"3", "15,9", "47,7", "47,7", "18", "8,59"}}},
    };
    // Every round selects the item again, alters it and saves it, so each case goes through the
    // whole path and not just the look-up.
    for (const Case& c : cases) {
        view->GridOf("DBGrid2")->setCurrentCell(0, 0);
        QApplication::processEvents();
        Click(*view, "SpAlterar");
        for (const Step& step : c.steps) {
            TypeKeys(view->EditOf(step.field), step.text);
            QTest::keyClick(view->EditOf(step.field), step.leave);
        }
        h.script.Clear();
        Click(*view, "SpSalvar");
        EXPECT_TRUE(h.script.Texts().empty()) << c.what << ": " << h.script.Texts()[0];
        // No order number is needed in this query, as the invoice has a single item throughout.
        EXPECT_EQ(h.Query("SELECT QUANTIDADE, VALOR_UNIT, VALOR_BRUTO, BASE_ICMS, ALIQUOTA, VALOR_ICMS FROM "
                          "REGISTRO61R WHERE COD_61 = " + cod),
                  c.stored)
            << c.what;
        // The header's totals follow the item.
        EXPECT_EQ(h.Query("SELECT VALOR_TOTAL, BASE_ICMS, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + cod),
                  (Rows{{c.stored[0][2], c.stored[0][3], c.stored[0][5]}}))
            << c.what;
    }
}

// The header passes through three states: totals stored without items, totals typed on a new
// invoice, and totals ruled by an item. The last part changes the row behind the window's back, to
// show that saving recomputes from the items and does not trust the stored totals.
TEST(FirebirdRegisterTyping, ModelTwoHeaderTotalsAreTypedWithoutItemsAndTheItemsSumsOnceItHasThem) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    platform::TDialogScriptScope dialogs(h.script);
    // An invoice as older windows and the shops' databases hold them:
    // totals typed, no items.
    const std::string old = h.Scalar("SELECT NEXT VALUE FOR GEN_REGISTRO61 FROM RDB$DATABASE");
    // Inserted before the form is created, so the invoice is there when the window loads its list.
    // The goods' value of 240 differs from the total of 250 on purpose: if saving derived it from
    // the total again, the check would see 250.
    h.Exec("INSERT INTO REGISTRO61 (COD_61, DATA_EMISSAO, MODELO, SERIE, NUM_INICIAL, NUM_FINAL, VALOR_TOTAL, "
           "BASE_ICMS, VALOR_ICMS, VALOR_MERC) VALUES (" + old + ", '2024-05-10', '02', 'U', '000060', '000060', "
           "250, 200, 36, 240)");
    frontend::TForm_NotaD f(h.Services());
    auto view = ShowView(f);
    // The form's own field objects, not the widgets. They supply the names for finding the
    // widgets, and further down they are typed into directly.
    frontend::TDBEdit* const totals[] = {&f.DBEdit7, &f.DBEdit8, &f.DBEdit9};
    const std::string stored = "SELECT VALOR_TOTAL, BASE_ICMS, VALOR_ICMS, VALOR_MERC FROM REGISTRO61 WHERE COD_61 = ";

    // Corrected (its sub-series), it keeps its totals.
    ASSERT_TRUE(f.CDS_61.Locate("COD_61", platform::TValue(int64_t{std::stoi(old)})));
    view->GridOf("DBGrid1")->setCurrentCell(f.CDS_61.RecNo() - 1, 0);
    QApplication::processEvents();
    Click(*view, "SpAlterar2");
    // An unrelated field is changed so that the save has something to write while the totals are
    // left alone.
    TypeKeys(view->EditOf("DBEdit4"), "1");
    h.script.Clear();
    Click(*view, "SpSalvar2");
    ASSERT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    EXPECT_EQ(h.Query("SELECT SUB_SERIE FROM REGISTRO61 WHERE COD_61 = " + old), (Rows{{"1"}}));
    EXPECT_EQ(h.Query(stored + old), (Rows{{"250", "200", "36", "240"}}));
    EXPECT_EQ(S(view->EditOf("DBEdit7")->text()), "250,00");

    // A new invoice: zero totals, which can be typed while it has no items;
    // the goods' value follows the total.
    Click(*view, "SpInserir2");
    for (frontend::TDBEdit* box : totals) {
        QLineEdit* w = view->EditOf(box->Name);
        EXPECT_EQ(S(w->text()), "0,00") << box->Name;
        EXPECT_FALSE(w->isReadOnly()) << box->Name;
        EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus) << box->Name;
    }
    // The goods' value has no entry here, yet 1500 is expected for it below, the same as the typed
    // total.
    const std::pair<const char*, const char*> typed[] = {
        {"DBEdit7", "1.500,00"}, {"DBEdit8", "1.000,00"}, {"DBEdit9", "180,00"}};
    for (const auto& [name, text] : typed) {
        TypeKeys(view->EditOf(name), text);
        QTest::keyClick(view->EditOf(name), Qt::Key_Tab);
    }
    h.script.Clear();
    Click(*view, "SpSalvar2");
    ASSERT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    const std::string cod = f.DBE_COD.Text();
    EXPECT_EQ(h.Query(stored + cod), (Rows{{"1500", "1000", "180", "1500"}}));

    // With an item (2 × 15,90 at 18 %) the totals are its sums, greyed
    // and skipped by Tab and Enter; over totals that contradict it,
    // written by someone else, keys pressed in the total do nothing, and
    // saving the header writes the sums of its items.
    Click(*view, "Spinserir");
    QTest::keyClicks(view->EditOf("DBEdit13"), "7891000100103");
    QTest::keyClick(view->EditOf("DBEdit13"), Qt::Key_Return);
    TypeKeys(view->EditOf("DBEdit14"), "2");
    // Saved with the focus still in the quantity: 2 × 15,90 = 31,80, and 18 % of it is 5,724,
    // stored as 5,72. These sums must replace the 1500, 1000 and 180 typed before.
    Click(*view, "SpSalvar");
    ASSERT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    EXPECT_EQ(h.Query(stored + cod), (Rows{{"31,8", "31,8", "5,72", "31,8"}}));
    const QColor window = view->palette().color(QPalette::Window);
    // Adding the item moved to the items' page, so the header's page is brought back before its
    // fields are used.
    view->findChild<QTabWidget*>()->setCurrentIndex(0);
    Click(*view, "SpAlterar2");
    for (frontend::TDBEdit* box : totals) {
        QLineEdit* w = view->EditOf(box->Name);
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << box->Name;
        EXPECT_TRUE(w->isReadOnly()) << box->Name;
        EXPECT_EQ(w->palette().color(QPalette::Base), window) << box->Name;
        // Typing is also refused by the form's field itself, below the widget, so the rule does
        // not depend on the view having greyed the box.
        EXPECT_THROW(box->Type("9.999,99"), platform::EDatabaseError) << box->Name;
    }
    // The three totals lie between this field and the next one that can be edited, so landing on
    // DBEdit10 shows that all of them were passed over. The field is typed again for Enter, which
    // has its own way of moving on.
    TypeKeys(view->EditOf("DBEdit26"), "529.982.247-25");
    QTest::keyClick(view->EditOf("DBEdit26"), Qt::Key_Tab);
    EXPECT_TRUE(view->EditOf("DBEdit10")->hasFocus());
    TypeKeys(view->EditOf("DBEdit26"), "529.982.247-25");
    QTest::keyClick(view->EditOf("DBEdit26"), Qt::Key_Return);
    EXPECT_TRUE(view->EditOf("DBEdit10")->hasFocus());
    // The edit is abandoned before the row is changed on the server, so the next one begins
    // afresh.
    Click(*view, "SpCancelar2");
    // Written straight to the table, past the form and its rules. None of the four numbers agrees
    // with the item's 31,80 and 5,72, so a column left unrecomputed would show.
    h.Exec("UPDATE REGISTRO61 SET VALOR_TOTAL = 9999.99, BASE_ICMS = 1, VALOR_ICMS = 2, VALOR_MERC = 3 "
           "WHERE COD_61 = " + cod);
    view->findChild<QTabWidget*>()->setCurrentIndex(0);
    Click(*view, "SpAlterar2");
    QLineEdit* total = view->EditOf("DBEdit7");
    QTest::mouseClick(total, Qt::LeftButton);
    QTest::keyClicks(total, "9.999,99");
    // A typing state started here would let the ignored keys take part in the save.
    EXPECT_FALSE(f.DBEdit7.Typing());
    // A real change to another field accompanies the save; its arrival on the server is checked at
    // the end, so the sums cannot pass by the save having done nothing.
    TypeKeys(view->EditOf("DBEdit5"), "000073");
    h.script.Clear();
    Click(*view, "SpSalvar2");
    ASSERT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    EXPECT_EQ(h.Query(stored + cod), (Rows{{"31,8", "31,8", "5,72", "31,8"}}));
    EXPECT_EQ(S(total->text()), "31,80");
    EXPECT_EQ(h.Scalar("SELECT NUM_INICIAL FROM REGISTRO61 WHERE COD_61 = " + cod), "000073");
}

// Several actions move the record or refresh the data, and each could switch the page as a side
// effect. The page is therefore checked after each step, first from the items' side and then from
// the header's.
TEST(FirebirdRegisterTyping, ModelTwoPageStaysWhereTheUserPutsIt) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    platform::TDialogScriptScope dialogs(h.script);
    // An invoice with two items, made through another window.
    std::string cod;
    {
        // This window has no view: its handlers are called directly, in the order the buttons and
        // keys would call them. The inner block destroys it before the window under test is
        // opened.
        frontend::TForm_NotaD other(h.Services());
        other.FormShow();
        other.SpInserir2Click();
        other.DBEdit5.SetText("000071");
        other.SpSalvar2Click();
        cod = other.DBE_COD.Text();
        for (const char* product : {"7891000100103", "7891000200209"}) {
            other.SpinserirClick();
            other.DBEdit13.SetText(product);
            char key = frontend::KeyEnter;
            other.DBEdit13KeyPress(key);
            other.DBEdit14.SetText("1");
            // The key is set anew because the handlers take a variable, and the second must
            // receive Enter whatever the first left in it.
            key = frontend::KeyEnter;
            other.DBEdit14KeyPress(key);
            other.SpSalvarClick();
        }
        ASSERT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61R WHERE COD_61 = " + cod), "2");
    }
    frontend::TForm_NotaD f(h.Services());
    auto view = ShowView(f);
    auto* tabs = view->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The header chosen in the grid; then the user goes to the items.
    ASSERT_TRUE(f.CDS_61.Locate("COD_61", platform::TValue(int64_t{std::stoi(cod)})));
    view->GridOf("DBGrid1")->setCurrentCell(f.CDS_61.RecNo() - 1, 0);
    QApplication::processEvents();
    // Choosing the header must have loaded its two items, since the steps below select the second
    // one. The page still has to be the first, as loading items is no reason to leave it.
    ASSERT_EQ(f.CDS_61R.RecordCount(), 2);
    EXPECT_EQ(tabs->currentIndex(), 0);
    tabs->setCurrentIndex(1);

    // Clicking an item row and the item buttons leaves the page alone, an
    // edit included (it asks for the items' page, where the user is).
    view->GridOf("DBGrid2")->setCurrentCell(1, 0);
    QApplication::processEvents();
    EXPECT_EQ(f.CDS_61R.RecNo(), 2);
    EXPECT_EQ(tabs->currentIndex(), 1);
    Click(*view, "SpAlterar");
    EXPECT_EQ(tabs->currentIndex(), 1);
    Click(*view, "SpCancelar");
    EXPECT_EQ(tabs->currentIndex(), 1);
    h.script.Clear();
    // The two texts show that an unanswered question leads to the cancelling message; the item
    // stays and so does the page.
    Click(*view, "SpExcluir");   // unanswered: the default, "Não"
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{"Confirma para Exclusão", "Exclusão Cancelada ."}));
    EXPECT_EQ(tabs->currentIndex(), 1);
    view->GridOf("DBGrid2")->setCurrentCell(0, 0);
    QApplication::processEvents();
    EXPECT_EQ(tabs->currentIndex(), 1);

    // Typing the code in Filtro, key by key: the page and the focus stay,
    // and every key lands in the box.
    tabs->setCurrentIndex(0);
    QLineEdit* filtro = view->EditOf("Edit1");
    filtro->setFocus();
    // One key at a time, because the list is filtered while the code is still incomplete and each
    // refresh is a chance to lose the focus or switch the page. Checking only the end would miss a
    // key that went elsewhere.
    for (size_t i = 0; i < cod.size(); ++i) {
        QTest::keyClicks(filtro, QString::fromStdString(cod.substr(i, 1)));
        EXPECT_EQ(tabs->currentIndex(), 0) << "after " << cod.substr(0, i + 1);
        EXPECT_TRUE(filtro->hasFocus()) << "after " << cod.substr(0, i + 1);
    }
    EXPECT_EQ(S(filtro->text()), cod);
    EXPECT_EQ(f.CDS_61.RecordCount(), 1);
    EXPECT_EQ(f.DBE_COD.Text(), cod);
}

// Each way of closing is tried twice on the same window: first without an answer, which must leave
// the record in insertion with its text, then with a yes, which must close it. Both windows are
// tested because each has its own datasets.
TEST(FirebirdRegisterTyping, RecordBeingTypedIsNotLostToEscOrTheCloseBoxWithoutAYes) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    platform::TDialogScriptScope dialogs(h.script);
    h.Exec("DELETE FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO = 'Nao Salvo'");
    struct Way {
        const char* name;
        std::function<void(frontend::TFormCadastroView&)> close;
    };
    // Esc is sent to whichever widget has the focus, as from a real keyboard, so the editor being
    // typed in gets it first. The other two go through the window's close and through its own
    // button.
    const Way ways[] = {
        {"Esc", [](frontend::TFormCadastroView&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"close box", [](frontend::TFormCadastroView& v) { v.close(); }},
        {"Sair", [](frontend::TFormCadastroView& v) { Click(v, "SpeedButton11"); }},
    };
    for (const Way& way : ways) {
        // The carriers window, a new carrier being typed.
        {
            frontend::TForm_Transportadores f(h.Services());
            f.FormCreate();
            auto view = ShowView(f);
            h.script.Answer(platform::mrYes);
            Click(*view, "Spinserir");
            TypeKeys(view->EditOf("db_nome"), "Nao Salvo");
            h.script.Clear();
            way.close(*view);
            QApplication::processEvents();
            // Asserted, not just expected, because the next line reads the first record of the
            // script.
            ASSERT_EQ(h.script.Texts(), std::vector<std::string>{frontend::UnsavedCloseQuestion}) << way.name;
            EXPECT_EQ(h.script.Records[0].Default, platform::TMsgDlgBtn::mbNo);
            EXPECT_TRUE(view->isVisible()) << way.name;
            // A refused close must leave the form alive as well as the window visible; otherwise
            // the record would be lost although the window is still on screen.
            EXPECT_FALSE(f.Freed());
            EXPECT_EQ(f.CDS_Transp.State(), TDataSetState::dsInsert);
            EXPECT_EQ(S(view->EditOf("db_nome")->text()), "Nao Salvo");
            // Removes the first question and queues a yes, so the second attempt differs from the
            // first in its answer alone.
            h.script.Clear();
            h.script.Answer(platform::mrYes);
            way.close(*view);
            QApplication::processEvents();
            EXPECT_FALSE(view->isVisible()) << way.name;
            EXPECT_TRUE(f.Freed());
        }
        // Agreeing to close discards the carrier: it must not be saved on the way out.
        EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO = 'Nao Salvo'"), "0");

        // The model-02 window, an item being typed.
        {
            frontend::TForm_NotaD f(h.Services());
            auto view = ShowView(f);
            Click(*view, "Spinserir");
            TypeKeys(view->EditOf("DBEdit14"), "3");
            h.script.Clear();
            way.close(*view);
            QApplication::processEvents();
            EXPECT_EQ(h.script.Texts(), std::vector<std::string>{frontend::UnsavedCloseQuestion}) << way.name;
            EXPECT_TRUE(view->isVisible()) << way.name;
            EXPECT_EQ(f.CDS_61R.State(), TDataSetState::dsInsert);
            EXPECT_EQ(S(view->EditOf("DBEdit14")->text()), "3");
            h.script.Answer(platform::mrYes);
            way.close(*view);
            QApplication::processEvents();
            EXPECT_FALSE(view->isVisible()) << way.name;
        }
    }
    // Nothing typed: the window closes without a question.
    frontend::TForm_NotaD f(h.Services());
    auto view = ShowView(f);
    h.script.Clear();
    // Sent to the window itself, since no field has been entered. The empty list of texts checked
    // below separates a window with nothing pending from the ones above.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(h.script.Texts().empty());
}

// The other tests answer questions through a script; this one lets the toolkit show its own
// message boxes, so that the default button and the handling of Enter are the real ones.
TEST(FirebirdRegisterTyping, EnterInTheRealDeleteQuestionAnswersNo) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    h.Exec("DELETE FROM TRANSP_USO");
    h.Exec("DELETE FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO = 'Fica'");
    h.Exec("INSERT INTO TRANSPORTADORES (TRANS_ID, TRANS_NOME_RAZAO) VALUES (NEXT VALUE FOR GEN_TRANSPORTADORES, "
           "'Fica')");
    frontend::TCadastroServices services = h.Services();
    // Changed on a copy of the services before the form receives it. Without this the script would
    // answer and no box would appear.
    services.Dialogs = nullptr;   // the toolkit's real boxes
    frontend::TForm_Transportadores f(services);
    f.FormCreate();
    auto view = ShowView(f);
    ASSERT_TRUE(frontend::LocateContaining(f.CDS_Transp, "TRANS_NOME_RAZAO", "Fica"));
    // The record was moved from code and not through the grid, so the view is told to catch up
    // before its delete button is clicked.
    view->Sync();
    std::string question, defaultButton, answer;
    // Registered before the click because the click does not return until the boxes are closed.
    // The captured variables outlive both callbacks for the same reason.
    WhenBoxShows([&](QMessageBox& box) {
        question = S(box.text());
        // The ampersand marking the button's shortcut is removed to compare the plain word, and a
        // box without a default button yields a readable placeholder instead of a null
        // dereference.
        defaultButton = box.defaultButton() ? S(box.defaultButton()->text().remove('&')) : "<none>";
        // The second box appears as soon as the first is answered, so its handler must be in place
        // before Enter is pressed.
        WhenBoxShows([&](QMessageBox& next) {
            answer = S(next.text());
            QTest::keyClick(&next, Qt::Key_Return);
        });
        // Enter goes to the focused widget and not to a chosen button, so the answer depends on
        // where the box itself puts the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    Click(*view, "Spexcluir");
    EXPECT_EQ(question, "Confirma para Exclusão");
    EXPECT_EQ(defaultButton, "Não");
    EXPECT_EQ(answer, "Exclusão Cancelada .");
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO = 'Fica'"), "1");
}

// Enter on a focused button could mean two things: press it, or close the window. The recorded
// requests tell which happened. The help service is declared outside both windows because they
// share it and it has to outlive them.
TEST(RegisterKeys, EnterOnTheHelpWindowsButtonClosesTheWindowAndOpensNothing) {
    RegisterHarness h;
    platform::TDialogScriptScope dialogs(h.script);
    frontend::THelpService help;
    {
        frontend::TForm_Help f(h.Services(), &help);
        auto view = ShowView(f);
        QToolButton* open = view->ButtonOf("SpeedButton1");
        open->setFocus();
        // Without the focus on the button the key would prove nothing, so this is required before
        // going on.
        ASSERT_TRUE(open->hasFocus());
        QTest::keyClick(open, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(view->isVisible());
        EXPECT_TRUE(help.Requests.empty());
    }
    // The button still opens the help file when pressed.
    frontend::TForm_Help f(h.Services(), &help);
    auto view = ShowView(f);
    Click(*view, "SpeedButton1");
    // The list was still empty after the first window, so this single request comes from the
    // click. The window stays open here, unlike with Enter.
    EXPECT_EQ(help.Requests.size(), 1u);
    EXPECT_TRUE(view->isVisible());
}

// A click normally puts the cursor where the mouse is, which in a masked box would start the
// digits in a later position. Each way of entering the field must therefore end with the cursor at
// zero and give the same rate.
TEST(RegisterKeys, TaxRateTypedFromTheMaskedFieldsFirstPositionHoweverItIsEntered) {
    RegisterHarness h;
    platform::TDialogScriptScope dialogs(h.script);
    struct Way {
        const char* name;
        std::function<void(frontend::TFormCadastroView&, QLineEdit*)> enter;
    };
    // The first way does nothing, so it requires the field to have the focus as soon as the window
    // is shown. The clicks are placed by the widget's own size, so they do not depend on the font
    // or style.
    const Way ways[] = {
        {"as the window opens", [](frontend::TFormCadastroView&, QLineEdit*) {}},
        {"a click at its right end",
         [](frontend::TFormCadastroView&, QLineEdit* rate) {
             QTest::mouseClick(rate, Qt::LeftButton, {}, QPoint(rate->width() - 4, rate->height() / 2));
         }},
        {"a click in its middle",
         [](frontend::TFormCadastroView&, QLineEdit* rate) {
             QTest::mouseClick(rate, Qt::LeftButton, {}, QPoint(rate->width() / 2, rate->height() / 2));
         }},
        {"Tab from the buttons",
         [](frontend::TFormCadastroView& view, QLineEdit* rate) {
             view.ButtonOf("SpeedButton4")->setFocus();
             // Tab is pressed until the field is reached, at most eight times, so a broken Tab
             // order ends in a failed check and not in an endless loop.
             for (int i = 0; i < 8 && !rate->hasFocus(); ++i)
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         }},
    };
    for (const Way& way : ways) {
        // A new window for every way, so no digits or cursor position carry over from the one
        // before.
        frontend::TForm_Aliquota f(h.Services());
        auto view = ShowView(f);
        QLineEdit* rate = view->EditOf("MaskEdit1");
        ASSERT_NE(rate, nullptr);
        way.enter(*view, rate);
        QApplication::processEvents();
        ASSERT_TRUE(rate->hasFocus()) << way.name;
        EXPECT_EQ(rate->cursorPosition(), 0) << way.name;
        // Just the four digits are typed; the comma belongs to the mask. The three checks follow
        // the value along: 12,50 in the widget, the same text in the form's field, and 1250 once
        // the separator is taken out.
        QTest::keyClicks(rate, "1250");
        EXPECT_EQ(S(rate->text()), "12,50") << way.name;
        EXPECT_EQ(f.MaskEdit1.Text, "12,50") << way.name;
        EXPECT_EQ(frontend::TaxRateDigits(f.MaskEdit1.Text), "1250") << way.name;
    }
}
