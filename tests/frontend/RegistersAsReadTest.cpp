// "The row as it was read" is what the database holds, on the Firebird
// test server: every value comes back from the database as its column
// holds it (a NUMERIC at its scale, a CHAR without its padding, times to
// the millisecond), a saved row is the row the database gave back, and so
// a till alone deletes or changes at once what it has just saved, in the
// schema's database and in an older shop's with CHAR columns. Also the
// transactions' isolation and lock time-out, and a row held by another
// connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "RegisterHarness.h"
#include "frontend/U_CFOPS.h"
#include "frontend/U_NotaD.h"
#include "frontend/U_Transportadores.h"

using namespace pdvtest;
using platform::TDataSetState;
using platform::TValue;

namespace {

// The decimal text's double ("0.70" → 0.7), as a typed value parses.
double Parsed(const char* format, int whole, int fraction) {
    char text[32];
    std::snprintf(text, sizeof text, format, whole, fraction);
    return std::strtod(text, nullptr);
}

// A client dataset over a table of the test's connection, keyed by ID,
// written only over the row as it was read.
struct TableRows : KeyedRows {
    TableRows(RegisterHarness& h, const std::string& select) : KeyedRows(h, select) {
        p.UpdateMode = platform::TUpdateMode::upWhereAll;
    }
    // Applies the change log in a register's transaction.
    void Apply(RegisterHarness& h, int lockTimeout = frontend::RowWaitSeconds) {
        const platform::TTransactionDesc td = frontend::FrontendTransaction(lockTimeout);
        h.dm.SQLC.StartTransaction(td);
        try {
            cds.ApplyUpdates(-1);
            h.dm.SQLC.Commit(td);
        } catch (...) {
            h.dm.SQLC.Rollback(td);
            throw;
        }
    }
};

// The row of the table as a query reads it now.
std::vector<TValue> Stored(RegisterHarness& h, const std::string& select) {
    platform::TSQLDataSet q("stored");
    q.SQLConnection = &h.dm.SQLC;
    q.SetCommandText(select);
    q.Open();
    std::vector<TValue> row;
    if (!q.Eof())
        for (int i = 0; i < q.FieldCount(); ++i)
            row.push_back(q.Fields(i).Value());
    q.Close();
    return row;
}

std::vector<TValue> Current(platform::TClientDataSet& cds) {
    std::vector<TValue> row;
    for (int i = 0; i < cds.FieldCount(); ++i)
        row.push_back(cds.Fields(i).Value());
    return row;
}

} // namespace

TEST(FirebirdAsRead, EveryCentValueReadsBackAsTheDoubleItsTextParsesTo) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    // 0,00 to 999,99 in NUMERIC(15,2) and NUMERIC(5,2) (an INTEGER with a
    // scale), and 0,000 to 99,999 in NUMERIC(15,3), written by the server.
    h.Exec("RECREATE TABLE CDS_DIGITOS (D INTEGER NOT NULL)");
    for (int d = 0; d < 10; ++d)
        h.Exec("INSERT INTO CDS_DIGITOS VALUES (" + std::to_string(d) + ")");
    h.Exec("RECREATE TABLE CDS_CENTAVOS (ID INTEGER NOT NULL PRIMARY KEY, N NUMERIC(15,2), S NUMERIC(5,2), "
           "Q NUMERIC(15,3))");
    h.Exec("INSERT INTO CDS_CENTAVOS SELECT I, I / 100.00, I / 100.00, I / 1000.000 FROM (SELECT a.D + 10 * b.D + "
           "100 * c.D + 1000 * d.D + 10000 * e.D AS I FROM CDS_DIGITOS a, CDS_DIGITOS b, CDS_DIGITOS c, CDS_DIGITOS d, "
           "CDS_DIGITOS e)");
    TableRows rows(h, "select ID, N, S, Q from CDS_CENTAVOS order by ID");
    rows.cds.Open();
    ASSERT_EQ(rows.cds.RecordCount(), 100000);
    int differ = 0;
    for (int r = 0; r < rows.cds.RecordCount(); ++r) {
        const int i = static_cast<int>(rows.cds.ValueAt(r, 0).AsLargeInt());
        const double cents = Parsed("%d.%02d", i / 100, i % 100);
        const double thousandths = Parsed("%d.%03d", i / 1000, i % 1000);
        if (rows.cds.ValueAt(r, 1) != TValue(cents) || rows.cds.ValueAt(r, 2) != TValue(cents) ||
            rows.cds.ValueAt(r, 3) != TValue(thousandths)) {
            if (++differ <= 5)
                ADD_FAILURE() << "ID " << i << ": " << rows.cds.ValueAt(r, 1).AsString() << " "
                              << rows.cds.ValueAt(r, 3).AsString();
        }
    }
    EXPECT_EQ(differ, 0);
    // Typed as text, each is the same value: a save changes nothing.
    EXPECT_EQ(rows.cds.FieldByName("N").DataType, platform::TFieldType::ftFMTBcd);
    rows.cds.Close();
    h.Exec("DROP TABLE CDS_CENTAVOS");
    h.Exec("DROP TABLE CDS_DIGITOS");
}

TEST(FirebirdAsRead, ASavedRowIsTheRowTheTableHoldsAndIsChangedOrDeletedAtOnce) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    h.Exec("RECREATE TABLE CDS_TIPOS (ID INTEGER NOT NULL PRIMARY KEY, N NUMERIC(15,2), S NUMERIC(5,2), "
           "Q NUMERIC(15,3), F FLOAT, D DOUBLE PRECISION, C CHAR(10), V VARCHAR(10), DT DATE, TM TIME, "
           "TS TIMESTAMP, NOTA VARCHAR(10))");
    const std::string select = "select ID, N, S, Q, F, D, C, V, DT, TM, TS, NOTA from CDS_TIPOS";
    // A third of a millisecond past 14:05:09,123.
    const double subMillisecond = 1.0 / (3 * 86400000.0);
    const core::TDateTime moment(core::EncodeDateTime(2024, 5, 17, 14, 5, 9, 123).Value + subMillisecond);
    struct Case {
        const char* column;
        TValue typed;
        std::string shown;   // the field's text once saved
    };
    const Case cases[] = {
        {"N", TValue(0.70), "0,7"},
        {"N", TValue(0.57), "0,57"},
        {"N", TValue(0.705), "0,71"},   // the column's scale: the database rounds
        {"N", TValue(int64_t{12}), "12"},
        {"N", TValue(-4.35), "-4,35"},
        {"S", TValue(0.57), "0,57"},
        {"S", TValue(999.99), "999,99"},
        {"Q", TValue(2.675), "2,675"},
        {"Q", TValue(0.0005), "0,001"},
        {"F", TValue(0.7), platform::TValue(static_cast<double>(0.7f)).AsString()},
        {"D", TValue(0.7), "0,7"},
        {"C", TValue(std::string("ab")), "ab"},   // without the blanks CHAR(10) pads it with
        {"C", TValue(std::string("ab  ")), "ab"},
        {"V", TValue(std::string("ab  ")), "ab  "},   // a VARCHAR keeps its blanks
        {"DT", TValue(core::TDateTime(moment.Value)), "17/05/2024"},
        {"TM", TValue(core::TDateTime(moment.Value)), "14:05:09"},
        {"TS", TValue(moment), "17/05/2024 14:05:09"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.column) + " " + c.typed.AsString();
        h.Exec("DELETE FROM CDS_TIPOS");
        TableRows rows(h, select);
        platform::TClientDataSet& cds = rows.cds;
        cds.Open();
        cds.Insert();
        cds.FieldByName("ID").SetAsInteger(1);
        cds.FieldByName(c.column).SetValue(c.typed);
        cds.FieldByName("NOTA").SetAsString("nova");
        rows.Apply(h);
        // The row as the database gave it back, what a new read gives.
        EXPECT_EQ(Current(cds), Stored(h, select)) << what;
        EXPECT_EQ(cds.FieldByName(c.column).AsString(), c.shown) << what;

        // Changed at once: only over the row as read, which it is.
        cds.Edit();
        cds.FieldByName("NOTA").SetAsString("alterada");
        cds.Post();
        EXPECT_NO_THROW(rows.Apply(h)) << what;
        EXPECT_EQ(Current(cds), Stored(h, select)) << what;
        EXPECT_EQ(h.Scalar("SELECT NOTA FROM CDS_TIPOS"), "alterada") << what;

        // The value typed again is no change: nothing is written, and the
        // row keeps the value as the table holds it.
        cds.Edit();
        cds.FieldByName(c.column).SetValue(c.typed);
        cds.Post();
        EXPECT_NO_THROW(rows.Apply(h)) << what;
        EXPECT_EQ(Current(cds), Stored(h, select)) << what;

        // Deleted at once.
        cds.Delete();
        EXPECT_NO_THROW(rows.Apply(h)) << what;
        EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM CDS_TIPOS"), "0") << what;
        cds.Close();
    }
    h.Exec("DROP TABLE CDS_TIPOS");
}

TEST(FirebirdAsRead, TwoValuesAreTheSameWhenTheirColumnHoldsThemAlike) {
    using platform::TColumnStorage;
    using platform::TFieldType;
    struct Case {
        TFieldType type;
        TColumnStorage storage;
        TValue a, b;
        bool same;
    };
    const core::TDateTime day = core::EncodeDate(2024, 5, 17);
    const core::TDateTime noon = core::EncodeDateTime(2024, 5, 17, 12, 0, 0, 250);
    const Case cases[] = {
        {TFieldType::ftFMTBcd, {2}, TValue(0.70000000000000007), TValue(0.7), true},
        {TFieldType::ftFMTBcd, {2}, TValue(0.705), TValue(0.71), true},
        {TFieldType::ftFMTBcd, {2}, TValue(0.7), TValue(0.71), false},
        {TFieldType::ftFMTBcd, {2}, TValue(int64_t{5}), TValue(5.0), true},
        {TFieldType::ftFMTBcd, {2}, TValue(), TValue(0.0), false},
        {TFieldType::ftFMTBcd, {3}, TValue(2.6749999), TValue(2.675), true},
        {TFieldType::ftFloat, {}, TValue(0.7), TValue(static_cast<double>(0.7f)), false},
        {TFieldType::ftFloat, {0, false, true}, TValue(0.7), TValue(static_cast<double>(0.7f)), true},
        {TFieldType::ftString, {0, true}, TValue(std::string("ab   ")), TValue(std::string("ab")), true},
        {TFieldType::ftString, {0, true}, TValue(std::string(" ab")), TValue(std::string("ab")), false},
        {TFieldType::ftString, {}, TValue(std::string("ab ")), TValue(std::string("ab")), false},
        {TFieldType::ftDate, {}, TValue(core::TDateTime(day.Value + 0.25)), TValue(day), true},
        {TFieldType::ftTimeStamp, {}, TValue(core::TDateTime(noon.Value + 1e-10)), TValue(noon), true},
        {TFieldType::ftTimeStamp, {}, TValue(core::TDateTime(noon.Value + 2 / 86400000.0)), TValue(noon), false},
        {TFieldType::ftTime, {}, TValue(noon), TValue(core::TimeOf(noon)), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(platform::StoredValue(c.a, c.type, c.storage) == platform::StoredValue(c.b, c.type, c.storage),
                  c.same)
            << "case " << n;
        ++n;
    }
}

TEST(FirebirdAsRead, ATransactionTakesTheDescriptorsIsolationAndLockTimeOut) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    using platform::TTransIsolationLevel;
    struct Case {
        platform::TTransactionDesc td;
        Rows shown;   // isolation, lock time-out
    };
    const Case cases[] = {
        {frontend::FrontendTransaction(), {{"READ COMMITTED", std::to_string(frontend::RowWaitSeconds)}}},
        {frontend::FrontendTransaction(2), {{"READ COMMITTED", "2"}}},
        {{1, 0, TTransIsolationLevel::xilREADCOMMITTED}, {{"READ COMMITTED", "-1"}}},   // the cash windows'
        {{1, 0, TTransIsolationLevel::xilREADCOMMITTED, 0}, {{"READ COMMITTED", "0"}}},
        {{1, 0, TTransIsolationLevel::xilREPEATABLEREAD}, {{"SNAPSHOT", "-1"}}},
    };
    const std::string query = "SELECT RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL'), MON$LOCK_TIMEOUT FROM "
                              "MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION";
    for (const Case& c : cases) {
        h.dm.SQLC.StartTransaction(c.td);
        EXPECT_EQ(h.Query(query), c.shown) << c.td.LockTimeout;
        h.dm.SQLC.Rollback(c.td);
    }
}

TEST(FirebirdAsRead, ARowHeldElsewhereIsWaitedForUntilTheLockTimeOutOnly) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    h.Exec("RECREATE TABLE CDS_PRESA (ID INTEGER NOT NULL PRIMARY KEY, NOTA VARCHAR(10))");
    h.Exec("INSERT INTO CDS_PRESA VALUES (1, 'lida')");
    const std::string path = RegisterDatabase::Path(fb);
    enum class Outcome { written, held, changed };
    struct Case {
        const char* what;
        bool otherEnds;   // the other transaction ends while this one waits
        bool commits;
        Outcome outcome;
        std::string stored;
    };
    const Case cases[] = {
        {"held past the time-out", false, false, Outcome::held, "dele"},
        {"rolled back while waited for", true, false, Outcome::written, "minha"},
        // The lock then takes the row as the other transaction committed
        // it, and the comparison with the row as read refuses the write.
        {"committed while waited for", true, true, Outcome::changed, "dele"},
    };
    for (const Case& c : cases) {
        h.Exec("UPDATE CDS_PRESA SET NOTA = 'lida'");
        TableRows rows(h, "select ID, NOTA from CDS_PRESA");
        rows.cds.Open();
        rows.cds.Edit();
        rows.cds.FieldByName("NOTA").SetAsString("minha");
        rows.cds.Post();
        OtherTill other(fb, path, {"UPDATE CDS_PRESA SET NOTA = 'dele'"});
        ASSERT_EQ(other.Error(), "") << c.what;
        if (c.otherEnds)
            other.EndWhenWaitedFor(c.commits);
        Outcome outcome = Outcome::written;
        try {
            // A minute, for a loaded machine; a row held past it is met
            // with one second.
            rows.Apply(h, c.otherEnds ? 60 : 1);
        } catch (const platform::ELockConflict& e) {
            outcome = Outcome::held;
            EXPECT_EQ(e.Table, "CDS_PRESA") << c.what;
        } catch (const platform::EUpdateConflict& e) {
            outcome = Outcome::changed;
            EXPECT_FALSE(e.RowGone()) << c.what;
        }
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_FALSE(h.dm.SQLC.InTransaction()) << c.what;
        other.End(true);
        EXPECT_EQ(other.WaitedFor(), c.otherEnds) << c.what;
        EXPECT_EQ(h.Scalar("SELECT NOTA FROM CDS_PRESA"), c.stored) << c.what;
    }
    h.Exec("DROP TABLE CDS_PRESA");
}

namespace {

// A window's transaction on its own.
struct Writer : frontend::TFormCadastro {
    explicit Writer(frontend::TCadastroServices s) : TFormCadastro("Writer", "", std::move(s)) {}
    using TFormCadastro::InTransaction;
    void ClearGlobal() override {}
};

} // namespace

TEST(FirebirdAsRead, AWindowsWriteMetByAnotherTillsCommitIsDoneAgainAndOneHeldPastTheWaitGivesUp) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    h.Exec("RECREATE TABLE CDS_TOTAL (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)");
    h.Exec("INSERT INTO CDS_TOTAL VALUES (1, 1)");
    const std::string path = RegisterDatabase::Path(fb);
    struct Case {
        const char* what;
        int rowWait;
        bool commitsWhileWaitedFor;
        int attempts;   // of the work
        bool givesUp;
        std::string stored;
    };
    const Case cases[] = {
        // An update that waited for a row another transaction changed
        // and committed fails; done again, it goes in over that change.
        {"committed while waited for", 60, true, 2, false, "12"},
        {"held past the wait", 1, false, 1, true, "12"},
    };
    for (const Case& c : cases) {
        h.rowWait = c.rowWait;
        Writer w(h.Services());
        OtherTill other(fb, path, {"UPDATE CDS_TOTAL SET N = N + 1"}, "CDS_TOTAL SET N = N + 10");
        ASSERT_EQ(other.Error(), "") << c.what;
        if (c.commitsWhileWaitedFor)
            other.EndWhenWaitedFor(true);
        int attempts = 0, restores = 0;
        bool gaveUp = false;
        try {
            w.InTransaction(
                [&] {
                    ++attempts;
                    h.Exec("UPDATE CDS_TOTAL SET N = N + 10 WHERE ID = 1");
                },
                [&] { ++restores; });
        } catch (const platform::ELockConflict&) {
            gaveUp = true;
        }
        other.End(false);
        EXPECT_EQ(attempts, c.attempts) << c.what;
        EXPECT_EQ(restores, c.attempts - 1) << c.what;
        EXPECT_EQ(gaveUp, c.givesUp) << c.what;
        EXPECT_FALSE(h.dm.SQLC.InTransaction()) << c.what;
        EXPECT_EQ(h.Scalar("SELECT N FROM CDS_TOTAL"), c.stored) << c.what;
    }
    h.Exec("DROP TABLE CDS_TOTAL");
}

// ---------------------------------------------------------------- the windows, one till

namespace {

struct Database {
    const char* name;
    std::string (*path)(const FirebirdServer&);
};

std::string SchemaDatabase(const FirebirdServer& fb) {
    return RegisterDatabase::Path(fb);
}
std::string OlderDatabase(const FirebirdServer& fb) {
    return OlderShopDatabase::Path(fb);
}
const Database kDatabases[] = {{"schema's", SchemaDatabase}, {"older shop's (CHAR)", OlderDatabase}};

// Freights of the carriers' table: among them the cents whose double
// differs from the one the database's NUMERIC(15,2) used to come back as
// (0,57, 0,70 and 4,35 among the 13,929 of 0,00 to 999,99), and one the
// column rounds (0,705 is 0,71).
const std::pair<const char*, const char*> kFreights[] = {
    {"0,70", "0,70"},   {"0,57", "0,57"},     {"4,35", "4,35"},     {"1,13", "1,13"},   {"0,29", "0,29"},
    {"8,12", "8,12"},   {"100,07", "100,07"}, {"999,99", "999,99"}, {"0,01", "0,01"},   {"12", "12,00"},
    {"0,705", "0,71"},  {"1.234,56", "1.234,56"},
};

// A freight as shown ("1.234,56") as the database's query gives it
// ("1234,56").
std::string AsStored(const std::string& shown) {
    std::string number;
    for (char c : shown)
        if (c != '.')
            number += c == ',' ? '.' : c;
    return TValue(std::strtod(number.c_str(), nullptr)).AsString();
}

struct Carriers {
    explicit Carriers(RegisterHarness& h) : f(h.Services()) {
        f.FormCreate();
        f.FormShow();
    }
    void Type(const std::string& freight, const std::string& tag) {
        f.db_nome.SetText("AS LIDO " + tag);
        f.DBEdit2.SetText("Santos");
        f.DBComboBox1.SetText("SP");
        f.DBEdit10.SetText("529.982.247-25");
        f.DBEdit8.SetText(freight);
    }
    frontend::TForm_Transportadores f;
};

} // namespace

TEST(FirebirdAsRead, ACarrierJustSavedIsDeletedOrChangedAtOnce) {
    PDV_REQUIRE_FIREBIRD(fb);
    for (const Database& db : kDatabases) {
        RegisterHarness h;
        h.Connect(fb, db.path(fb));
        Carriers w(h);
        for (const auto& [typed, shown] : kFreights) {
            const std::string what = std::string(db.name) + " " + typed;
            const std::string stored = "SELECT TRANS_FRETE, TRANS_CIDADE FROM TRANSPORTADORES WHERE "
                                       "TRANS_NOME_RAZAO = 'AS LIDO " + std::string(typed) + "'";
            // Inserir, Salvar, Excluir.
            h.script.Clear();
            h.script.Answer(platform::mrYes);
            w.f.SpinserirClick();
            w.Type(typed, typed);
            w.f.SpsalvarClick();
            ASSERT_EQ(h.script.Texts(), std::vector<std::string>{"Confirma para Cadastrar nova Transportadora"})
                << what;
            // What the window shows is what the database holds.
            EXPECT_EQ(w.f.DBEdit8.Text(), shown) << what;
            EXPECT_EQ(w.f.DBEdit2.Text(), "Santos") << what;
            EXPECT_EQ(w.f.db_nome.Text(), "AS LIDO " + std::string(typed)) << what;
            h.script.Clear();
            h.script.Answer(platform::mrYes);
            w.f.SpexcluirClick();
            EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Confirma para Exclusão"}) << what;
            EXPECT_TRUE(h.Query(stored).empty()) << what;

            // Inserir, Salvar, then Alterar and Salvar at once; then
            // Alterar with the freight typed, Salvar, Excluir.
            h.script.Clear();
            h.script.Answer(platform::mrYes);
            w.f.SpinserirClick();
            w.Type("3,33", typed);
            w.f.SpsalvarClick();
            w.f.SpalterarClick();
            w.f.DBEdit6.SetText("12");
            w.f.DBEdit8.SetText(typed);
            w.f.SpSalvar2Click();
            EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Confirma para Cadastrar nova Transportadora"})
                << what;
            EXPECT_EQ(w.f.CDS_Transp.State(), TDataSetState::dsBrowse) << what;
            EXPECT_EQ(w.f.DBEdit8.Text(), shown) << what;
            EXPECT_EQ(h.Query(stored), (Rows{{AsStored(shown), "Santos"}})) << what;
            h.script.Clear();
            w.f.SpalterarClick();
            w.f.DBEdit2.SetText("Santos");
            w.f.DBEdit8.SetText(typed);
            w.f.SpSalvar2Click();
            h.script.Answer(platform::mrYes);
            w.f.SpexcluirClick();
            EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Confirma para Exclusão"}) << what;
            EXPECT_TRUE(h.Query(stored).empty()) << what;
        }
    }
}

TEST(FirebirdAsRead, ACfopJustSavedIsDeletedOrChangedAtOnce) {
    PDV_REQUIRE_FIREBIRD(fb);
    for (const Database& db : kDatabases) {
        RegisterHarness h;
        h.Connect(fb, db.path(fb));
        h.Exec("DELETE FROM CFOP WHERE CF_CODIGO_TRIB STARTING WITH '8.'");
        frontend::TForm_CFOPS w(h.Services());
        w.FormCreate();
        const char* const codes[] = {"8.101", "8.102"};
        for (const char* code : codes) {
            const std::string what = std::string(db.name) + " " + code;
            h.script.Clear();
            w.SpInserirClick();
            w.DBEdit1.SetText(code);
            w.dbedesc.SetText("Como digitada");
            w.SpSalvarClick();
            EXPECT_EQ(w.DBEdit1.Text(), code) << what;
            EXPECT_EQ(w.dbedesc.Text(), "Como digitada") << what;
            w.SpAlterarClick();
            w.dbedesc.SetText("Alterada");
            w.SpSalvarClick();
            h.script.Answer(platform::mrYes);
            w.SpExcluirClick();
            EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Confirma para Exclusão"}) << what;
            EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM CFOP WHERE CF_CODIGO_TRIB = :C", {code}), "0") << what;
        }
    }
}

TEST(FirebirdAsRead, AModelTwoInvoiceJustSavedIsChangedOrDeletedAtOnce) {
    PDV_REQUIRE_FIREBIRD(fb);
    for (const Database& db : kDatabases) {
        RegisterHarness h;
        h.Connect(fb, db.path(fb));
        frontend::TForm_NotaD w(h.Services());
        w.FormShow();
        // A header without items, its totals typed: saved, altered at once,
        // saved, deleted.
        w.SpInserir2Click();
        w.DBEdit5.SetText("000070");
        w.DBEdit6.SetText("000070");
        w.DBEdit21.SetText("5102");
        w.DBEdit7.SetText("0,70");
        w.DBEdit9.SetText("0,57");
        h.script.Clear();
        w.SpSalvar2Click();
        const std::string cod = w.DBE_COD.Text();
        EXPECT_EQ(w.DBEdit3.Text(), "U") << db.name;
        EXPECT_EQ(w.DBEdit21.Text(), "5102") << db.name;
        w.SpAlterar2Click();
        w.DBEdit7.SetText("0,705");
        w.SpSalvar2Click();
        EXPECT_EQ(w.DBEdit7.Text(), "0,71") << db.name;
        EXPECT_TRUE(h.script.Texts().empty()) << db.name << ": " << h.script.Texts()[0];
        // An item: saved, altered at once, deleted.
        w.SpinserirClick();
        w.DBEdit13.SetText("7891000200209");
        char key = frontend::KeyEnter;
        w.DBEdit13KeyPress(key);
        w.DBEdit14.SetText("0,7");
        w.DBEdit22.SetText("5102");
        w.SpSalvarClick();
        EXPECT_EQ(w.DBEdit13.Text(), "7891000200209") << db.name;
        w.SpAlterarClick();
        w.DBEdit14.SetText("0,57");
        w.SpSalvarClick();
        EXPECT_TRUE(h.script.Texts().empty()) << db.name << ": " << h.script.Texts()[0];
        EXPECT_EQ(h.Query("SELECT QUANTIDADE, VALOR_BRUTO FROM REGISTRO61R WHERE COD_61 = " + cod),
                  (Rows{{"0,57", "2,73"}}))
            << db.name;
        h.script.Answer(platform::mrYes);
        w.SpExcluirClick();
        h.script.Answer(platform::mrYes);
        w.SpExcluir2Click();
        EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{"Confirma para Exclusão", "Confirma para Exclusão"}))
            << db.name;
        EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61 WHERE COD_61 = " + cod), "0") << db.name;
    }
}
