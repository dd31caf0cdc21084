// The model-02 invoice window on two tills at once: two windows side by
// side, driven with QTest, each on its own connection to the Firebird test
// server. A save over a row the other till changed or deleted since it was
// read is refused and keeps what was typed, and goes in once the row is
// read again; Alterar Item opens the item chosen, found by its key; after
// Salvar Nota the header shows what the database holds. The rows are read
// back from the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <functional>

#include "RegisterHarness.h"
#include "RegisterViewSupport.h"
#include "frontend/U_NotaD.h"

using namespace pdvtest;
using platform::TDataSetState;

namespace {

// An invoice with three items (1 × 15,90 at 18 %, 2 × 4,79 at 7 %,
// 1 × 8,49 at 7 %), written straight into the tables; returns its code.
std::string Invoice(RegisterHarness& h, const std::string& numero) {
    const std::string cod = h.Scalar("SELECT NEXT VALUE FOR GEN_REGISTRO61 FROM RDB$DATABASE");
    h.Exec("INSERT INTO REGISTRO61 (COD_61, DATA_EMISSAO, MODELO, SERIE, NUM_INICIAL, NUM_FINAL, VALOR_TOTAL, "
           "BASE_ICMS, VALOR_ICMS, VALOR_MERC) VALUES (" + cod + ", '2024-05-17', '02', 'U', '" + numero + "', '" +
           numero + "', 33.97, 33.97, 4.12, 33.97)");
    const char* const items[] = {
        "1, '7891000100103', 1, 15.90, 15.90, 15.90, 18, 2.86",
        "2, '7891000200209', 2, 4.79, 9.58, 9.58, 7, 0.67",
        "3, '7891000300305', 1, 8.49, 8.49, 8.49, 7, 0.59",
    };
    for (const char* item : items)
        h.Exec("INSERT INTO REGISTRO61R (ORDEM, CODPRODUTO, QUANTIDADE, VALOR_UNIT, VALOR_BRUTO, BASE_ICMS, ALIQUOTA, "
               "VALOR_ICMS, COD_61, R_COD_61, DATA_EMISSAO, UNIDADES) VALUES (" + std::string(item) + ", " + cod +
               ", " + cod + ", '2024-05-17', 'UN')");
    return cod;
}

// A till: its own connection and dialogs, its window on the invoice.
struct Till {
    explicit Till(const FirebirdServer& fb) { h.Connect(fb); }

    void Open(const std::string& cod) {
        view = ShowView(f, false);
        ASSERT_TRUE(f.CDS_61.Locate("COD_61", platform::TValue(int64_t{std::stoi(cod)})));
        Use();
        view->GridOf("DBGrid1")->setCurrentCell(f.CDS_61.RecNo() - 1, 0);
        QApplication::processEvents();
        ASSERT_EQ(f.DBE_COD.Text(), cod);
    }
    // The till's window in front, its page shown (0 the header, 1 the items).
    void Use(int page = -1) {
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        if (page >= 0)
            view->findChild<QTabWidget*>()->setCurrentIndex(page);
    }
    void ChooseItem(int row) {
        Use(1);
        view->GridOf("DBGrid2")->setCurrentCell(row - 1, 0);
        QApplication::processEvents();
    }
    // Alterar on the item of that row, or on the header.
    void AlterItem(int row) {
        ChooseItem(row);
        Click(*view, "SpAlterar");
    }
    void AlterHeader() {
        Use(0);
        Click(*view, "SpAlterar2");
    }
    // Types into a field and leaves it with Tab.
    void Type(const std::string& field, const std::string& text) {
        TypeKeys(view->EditOf(field), text);
        QTest::keyClick(view->EditOf(field), Qt::Key_Tab);
    }
    std::string Shown(const std::string& field) { return S(view->EditOf(field)->text()); }
    std::vector<std::string> Said() { return h.script.Texts(); }

    RegisterHarness h;
    frontend::TForm_NotaD f{h.Services()};
    std::unique_ptr<frontend::TFormCadastroView> view;
};

// Two tills, each with its window on one new invoice.
struct TwoTills {
    TwoTills(const FirebirdServer& fb, const std::string& numero)
        : a(fb), b(fb), dialogs(a.h.script), cod(Invoice(a.h, numero)) {
        a.Open(cod);
        b.Open(cod);
    }
    Till a;
    Till b;
    platform::TDialogScriptScope dialogs;
    const std::string cod;
};

} // namespace

TEST(FirebirdModelTwoTills, ASaveOverTheOtherTillsChangeIsRefusedAndKeepsWhatWasTyped) {
    PDV_REQUIRE_FIREBIRD(fb);
    const std::string item = "SELECT QUANTIDADE, VALOR_UNIT, VALOR_BRUTO, BASE_ICMS, VALOR_ICMS FROM REGISTRO61R "
                             "WHERE COD_61 = ";
    struct Case {
        const char* what;
        std::function<void(Till&)> aTypes;    // till A starts its change
        std::function<void(Till&)> bSaves;    // till B changes the same row and saves
        const char* aSaves;                   // the button A then presses
        const char* message;
        std::function<void(Till&)> aKept;     // what A's window still holds
        std::string stored;                   // the row afterwards (by B alone), as a query
        Rows expected;
    };
    const Case cases[] = {
        {"A's quantity over B's price",
         [](Till& a) {
             a.AlterItem(3);
             a.Type("DBEdit14", "10");
         },
         [](Till& b) {
             b.AlterItem(3);
             b.Type("DBEdit18", "8,00");
             Click(*b.view, "SpSalvar");
         },
         "SpSalvar", frontend::ItemChangedMessage,
         [](Till& a) {
             EXPECT_EQ(a.f.CDS_61R.State(), TDataSetState::dsEdit);
             EXPECT_EQ(a.Shown("DBEdit14"), "10");
             EXPECT_EQ(a.Shown("DBEdit15"), "84,90");
         },
         item, {{"1", "8", "8", "8", "0,56"}}},
        {"A's quantity over B's deletion",
         [](Till& a) {
             a.AlterItem(2);
             a.Type("DBEdit14", "5");
         },
         [](Till& b) {
             b.ChooseItem(2);
             b.h.script.Answer(platform::mrYes);
             Click(*b.view, "SpExcluir");
         },
         "SpSalvar", frontend::ItemGoneMessage,
         [](Till& a) {
             EXPECT_EQ(a.f.CDS_61R.State(), TDataSetState::dsEdit);
             EXPECT_EQ(a.Shown("DBEdit14"), "5");
         },
         "SELECT COUNT(*) FROM REGISTRO61R WHERE ORDEM = 2 AND COD_61 = ", {{"0"}}},
        {"A's header over B's header",
         [](Till& a) {
             a.AlterHeader();
             a.Type("DBEdit26", "529.982.247-25");
         },
         [](Till& b) {
             b.AlterHeader();
             b.Type("DBEdit5", "000091");
             Click(*b.view, "SpSalvar2");
         },
         "SpSalvar2", frontend::HeaderChangedMessage,
         [](Till& a) {
             EXPECT_EQ(a.f.CDS_61.State(), TDataSetState::dsEdit);
             EXPECT_EQ(a.Shown("DBEdit26"), "529.982.247-25");
         },
         "SELECT NUM_INICIAL, CPF_CNPJ FROM REGISTRO61 WHERE COD_61 = ", {{"000091", "<null>"}}},
    };
    for (const Case& c : cases) {
        TwoTills tills(fb, "000090");
        Till& a = tills.a;
        Till& b = tills.b;
        const std::string& cod = tills.cod;
        c.aTypes(a);
        c.bSaves(b);
        EXPECT_TRUE(b.Said().empty() || b.Said() == std::vector<std::string>{"Confirma para Exclusão"})
            << c.what << ": " << b.Said()[0];
        a.Use();
        a.h.script.Clear();
        Click(*a.view, c.aSaves);
        EXPECT_EQ(a.Said(), std::vector<std::string>{c.message}) << c.what;
        c.aKept(a);
        const std::string query = c.stored + cod + (c.stored == item ? " AND ORDEM = 3" : "");
        EXPECT_EQ(a.h.Query(query), c.expected) << c.what;
        EXPECT_FALSE(a.h.dm.SQLC.InTransaction()) << c.what;
    }
}

TEST(FirebirdModelTwoTills, TheChangeIsSavedOnceTheRowIsReadAgain) {
    PDV_REQUIRE_FIREBIRD(fb);
    TwoTills tills(fb, "000092");
    Till& a = tills.a;
    Till& b = tills.b;
    const std::string& cod = tills.cod;
    // A's change, refused over B's; then Cancelar and Alterar: B's change
    // is there, and A's goes in beside it.
    struct Case {
        int item;   // the item's row; 0 the header
        const char* aField;
        const char* aText;
        const char* bField;
        const char* bText;
        const char* message;
        std::string stored;   // the row afterwards, as a query
        Rows expected;
    };
    const Case cases[] = {
        {3, "DBEdit14", "10", "DBEdit18", "8,00", frontend::ItemChangedMessage,
         "SELECT QUANTIDADE, VALOR_UNIT, VALOR_BRUTO, BASE_ICMS, VALOR_ICMS FROM REGISTRO61R WHERE ORDEM = 3 AND "
         "COD_61 = ",
         {{"10", "8", "80", "80", "5,6"}}},   // the value is the product of the two
        {0, "DBEdit26", "529.982.247-25", "DBEdit5", "000096", frontend::HeaderChangedMessage,
         "SELECT NUM_INICIAL, CPF_CNPJ, VALOR_TOTAL, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = ",
         {{"000096", "529.982.247-25", "105,48", "9,13"}}},
    };
    for (const Case& c : cases) {
        const std::string save = c.item ? "SpSalvar" : "SpSalvar2";
        auto alter = [&c](Till& t) {
            if (c.item)
                t.AlterItem(c.item);
            else
                t.AlterHeader();
        };
        alter(a);
        a.Type(c.aField, c.aText);
        alter(b);
        b.Type(c.bField, c.bText);
        Click(*b.view, save);
        a.Use(c.item ? 1 : 0);
        a.h.script.Clear();
        Click(*a.view, save);
        ASSERT_EQ(a.Said(), std::vector<std::string>{c.message});
        Click(*a.view, c.item ? "SpCancelar" : "SpCancelar2");
        alter(a);
        EXPECT_EQ(a.Shown(c.bField), c.bText);
        a.Type(c.aField, c.aText);
        a.h.script.Clear();
        Click(*a.view, save);
        EXPECT_TRUE(a.Said().empty()) << a.Said()[0];
        EXPECT_EQ(a.h.Query(c.stored + cod), c.expected);
    }
}

TEST(FirebirdModelTwoTills, AlterarItemOpensTheItemChosenByItsKey) {
    PDV_REQUIRE_FIREBIRD(fb);
    TwoTills tills(fb, "000093");
    Till& a = tills.a;
    Till& b = tills.b;
    struct Case {
        int bDeletes;   // the row B deletes in its own list
        int aChooses;   // the row A chooses in its list, which predates the deletion
        std::vector<std::string> said;
        int opened;     // ORDEM of the item A edits; 0 none
        int rowsAfter;  // in A's list
    };
    const Case cases[] = {
        // B deletes item 1; A's second row is item 2, the first row after a
        // reload.
        {1, 2, {}, 2, 2},
        // B deletes item 3, A's second row now.
        {2, 2, {frontend::ItemGoneMessage}, 0, 1},
    };
    for (const Case& c : cases) {
        b.ChooseItem(c.bDeletes);
        b.h.script.Answer(platform::mrYes);
        Click(*b.view, "SpExcluir");
        a.h.script.Clear();
        a.ChooseItem(c.aChooses);
        const std::string product = a.Shown("DBEdit13");
        Click(*a.view, "SpAlterar");
        EXPECT_EQ(a.Said(), c.said) << c.aChooses;
        EXPECT_EQ(a.f.CDS_61R.RecordCount(), c.rowsAfter);
        if (c.opened) {
            EXPECT_EQ(a.f.CDS_61R.State(), TDataSetState::dsEdit);
            EXPECT_EQ(a.f.CDS_61R.FieldByName("ORDEM").AsInteger(), c.opened);
            EXPECT_EQ(a.Shown("DBEdit13"), product);
            Click(*a.view, "SpCancelar");
        } else {
            EXPECT_EQ(a.f.CDS_61R.State(), TDataSetState::dsBrowse);
            EXPECT_TRUE(a.view->ButtonOf("SpAlterar")->isEnabled());
            EXPECT_FALSE(a.view->ButtonOf("SpSalvar")->isEnabled());
        }
    }
}

TEST(FirebirdModelTwoTills, AfterSalvarNotaTheHeaderShowsWhatTheDatabaseHolds) {
    PDV_REQUIRE_FIREBIRD(fb);
    TwoTills tills(fb, "000094");
    Till& a = tills.a;
    Till& b = tills.b;
    const std::string& cod = tills.cod;
    a.AlterHeader();
    a.Type("DBEdit5", "000095");
    EXPECT_EQ(a.Shown("DBEdit7"), "33,97");
    // Meanwhile B adds an item: 2 × 7,25 at 12 %.
    b.Use(1);
    Click(*b.view, "Spinserir");
    QTest::keyClicks(b.view->EditOf("DBEdit13"), "4");
    QTest::keyClick(b.view->EditOf("DBEdit13"), Qt::Key_Return);
    b.Type("DBEdit14", "2");
    Click(*b.view, "SpSalvar");
    ASSERT_TRUE(b.Said().empty()) << b.Said()[0];

    a.Use(0);
    a.h.script.Clear();
    Click(*a.view, "SpSalvar2");
    ASSERT_TRUE(a.Said().empty()) << a.Said()[0];
    const Rows stored = a.h.Query("SELECT NUM_INICIAL, VALOR_TOTAL, BASE_ICMS, VALOR_ICMS FROM REGISTRO61 "
                                  "WHERE COD_61 = " + cod);
    EXPECT_EQ(stored, (Rows{{"000095", "48,47", "48,47", "5,86"}}));
    const std::pair<const char*, const char*> shown[] = {
        {"DBEdit5", "000095"}, {"DBEdit7", "48,47"}, {"DBEdit8", "48,47"}, {"DBEdit9", "5,86"}};
    for (const auto& [field, text] : shown)
        EXPECT_EQ(a.Shown(field), text) << field;
    EXPECT_EQ(a.view->GridOf("DBGrid2")->rowCount(), 4);
    EXPECT_EQ(a.f.CDS_61.ChangeCount(), 0);
}

TEST(FirebirdModelTwoTills, AnOutOfDateListNeverDeletesNorOpensTheItemThatTookItsNumber) {
    PDV_REQUIRE_FIREBIRD(fb);
    struct Case {
        const char* button;   // what A presses on its old item 3
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"SpExcluir", {"Confirma para Exclusão", frontend::ItemChangedMessage}},
        {"SpAlterar", {frontend::ItemGoneMessage}},
    };
    for (const Case& c : cases) {
        TwoTills tills(fb, "000097");
        Till& a = tills.a;
        Till& b = tills.b;
        const std::string& cod = tills.cod;
        // B deletes the last item and adds one (2 × 7,25 at 12 %), which
        // takes its number.
        b.ChooseItem(3);
        b.h.script.Answer(platform::mrYes);
        Click(*b.view, "SpExcluir");
        Click(*b.view, "Spinserir");
        QTest::keyClicks(b.view->EditOf("DBEdit13"), "4");
        QTest::keyClick(b.view->EditOf("DBEdit13"), Qt::Key_Return);
        b.Type("DBEdit14", "2");
        Click(*b.view, "SpSalvar");
        ASSERT_EQ(b.Said(), std::vector<std::string>{"Confirma para Exclusão"}) << c.button;
        const std::string items = "SELECT ORDEM, CODPRODUTO, VALOR_BRUTO FROM REGISTRO61R WHERE COD_61 = " + cod +
                                  " ORDER BY ORDEM";
        const Rows byB = {{"1", "7891000100103", "15,9"}, {"2", "7891000200209", "9,58"}, {"3", "7891000400401", "14,5"}};
        ASSERT_EQ(a.h.Query(items), byB);

        // A's list still shows the old item 3.
        a.ChooseItem(3);
        ASSERT_EQ(a.Shown("DBEdit13"), "7891000300305");
        a.h.script.Clear();
        a.h.script.Answer(platform::mrYes);
        Click(*a.view, c.button);
        EXPECT_EQ(a.Said(), c.said) << c.button;
        EXPECT_EQ(a.h.Query(items), byB) << c.button;
        EXPECT_EQ(a.h.Query("SELECT VALOR_TOTAL, BASE_ICMS, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + cod),
                  (Rows{{"39,98", "39,98", "5,27"}}))
            << c.button;
        EXPECT_FALSE(a.h.dm.SQLC.InTransaction()) << c.button;
        // A now sees B's item, nothing open.
        EXPECT_EQ(a.f.CDS_61R.State(), TDataSetState::dsBrowse) << c.button;
        EXPECT_EQ(a.view->GridOf("DBGrid2")->rowCount(), 3) << c.button;
        a.ChooseItem(3);
        EXPECT_EQ(a.Shown("DBEdit13"), "7891000400401") << c.button;
    }
}
