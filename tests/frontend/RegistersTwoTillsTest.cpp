// The carriers and CFOP registers on two tills at once, each till with its
// own connection to the Firebird test server: a save or a delete applies
// only to the row as that till read it. Over the other till's change or
// deletion it is refused with a message, nothing is written and what was
// typed stays; once the row is read again (Alterar) the change goes in
// beside the other till's. The rows are read back from the server.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "RegisterHarness.h"
#include "frontend/U_CFOPS.h"
#include "frontend/U_Transportadores.h"

using namespace pdvtest;
using platform::TDataSetState;

namespace {

// A register window on one till, as the cases drive it.
struct Window {
    virtual ~Window() = default;
    virtual platform::TClientDataSet& Rows() = 0;
    virtual frontend::TDBEdit& Field(const std::string& column) = 0;
    virtual void Alter() = 0;
    virtual void Save() = 0;
    virtual void Cancel() = 0;
    virtual void Delete() = 0;
};

struct CarriersWindow : Window {
    explicit CarriersWindow(RegisterHarness& h) : f(h.Services()) {
        f.FormCreate();
        f.FormShow();
    }
    platform::TClientDataSet& Rows() override { return f.CDS_Transp; }
    frontend::TDBEdit& Field(const std::string& column) override {
        for (frontend::TDBEdit* e : {&f.DBEdit6, &f.DBEdit8, &f.DBEdit2})
            if (e->DataField == column)
                return *e;
        throw std::runtime_error("campo " + column);
    }
    void Alter() override { f.SpalterarClick(); }
    void Save() override { f.SpSalvar2Click(); }
    void Cancel() override { f.SpcancelarClick(); }
    void Delete() override { f.SpexcluirClick(); }
    frontend::TForm_Transportadores f;
};

struct CfopWindow : Window {
    explicit CfopWindow(RegisterHarness& h) : f(h.Services()) { f.FormCreate(); }
    platform::TClientDataSet& Rows() override { return f.CDS_CFOP; }
    frontend::TDBEdit& Field(const std::string&) override { return f.dbedesc; }
    void Alter() override { f.SpAlterarClick(); }
    void Save() override { f.SpSalvarClick(); }
    void Cancel() override { f.SpCancelarClick(); }
    void Delete() override { f.SpExcluirClick(); }
    frontend::TForm_CFOPS f;
};

using Typing = std::vector<std::pair<std::string, std::string>>;   // column, text

// A register, the row each case starts from and the changes the two
// tills make to it.
struct Register {
    const char* name;
    const char* keyField;
    // Puts a new row in the table (named after the case); its key.
    std::function<platform::TValue(RegisterHarness&, const std::string& tag)> newRow;
    std::function<std::unique_ptr<Window>(RegisterHarness&)> open;
    std::function<std::string(const platform::TValue& key)> stored;   // a query of the row's columns
    Typing aTypes;   // till A's change
    Typing bTypes;   // till B's change, saved first
    Rows afterB;     // the row with B's change
    Rows afterBoth;  // with A's change saved after it
    // Another till's update of the row, with its SET clause.
    std::function<std::string(const platform::TValue& key, const std::string& set)> update;
    std::string otherChange;   // a SET that changes a column the window writes
    std::string otherSame;     // a SET that writes the row as it is
};

std::string Quoted(const platform::TValue& key) {
    return "'" + key.AsString() + "'";
}

std::vector<Register> Registers() {
    return {
        {"carriers", "TRANS_ID",
         [](RegisterHarness& h, const std::string& tag) {
             h.Exec("DELETE FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO = '" + tag + "'");
             h.Exec("INSERT INTO TRANSPORTADORES (TRANS_NOME_RAZAO, TRANS_NUMERO, TRANS_FRETE, TRANS_CIDADE) "
                    "VALUES ('" + tag + "', 12, 5, 'Santos')");
             return platform::TValue(int64_t{std::stoll(
                 h.Scalar("SELECT TRANS_ID FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO = '" + tag + "'"))});
         },
         [](RegisterHarness& h) { return std::make_unique<CarriersWindow>(h); },
         [](const platform::TValue& key) {
             return "SELECT TRANS_NUMERO, TRANS_FRETE, TRANS_CIDADE FROM TRANSPORTADORES WHERE TRANS_ID = " +
                    key.AsString();
         },
         {{"TRANS_FRETE", "10,00"}},
         {{"TRANS_NUMERO", "99"}, {"TRANS_FRETE", "20,00"}},
         {{"99", "20", "Santos"}},
         {{"99", "10", "Santos"}},
         [](const platform::TValue& key, const std::string& set) {
             return "UPDATE TRANSPORTADORES SET " + set + " WHERE TRANS_ID = " + key.AsString();
         },
         "TRANS_NUMERO = 99", "TRANS_NUMERO = TRANS_NUMERO"},
        {"CFOP", "CF_CODIGO_TRIB",
         [](RegisterHarness& h, const std::string& tag) {
             const std::string code = "9." + std::to_string(std::hash<std::string>{}(tag) % 1000);
             h.Exec("DELETE FROM CFOP WHERE CF_CODIGO_TRIB = '" + code + "'");
             h.Exec("INSERT INTO CFOP (CF_CODIGO_TRIB, CF_DESCRICAO) VALUES ('" + code + "', 'Como lida')");
             return platform::TValue(code);
         },
         [](RegisterHarness& h) { return std::make_unique<CfopWindow>(h); },
         [](const platform::TValue& key) {
             return "SELECT CF_DESCRICAO FROM CFOP WHERE CF_CODIGO_TRIB = " + Quoted(key);
         },
         {{"CF_DESCRICAO", "Do caixa A"}},
         {{"CF_DESCRICAO", "Do caixa B"}},
         {{"Do caixa B"}},
         {{"Do caixa A"}},
         [](const platform::TValue& key, const std::string& set) {
             return "UPDATE CFOP SET " + set + " WHERE CF_CODIGO_TRIB = " + Quoted(key);
         },
         "CF_DESCRICAO = 'Do caixa B'", "CF_DESCRICAO = CF_DESCRICAO"},
    };
}

// A till: its own connection and dialogs, its window on the row.
struct Till {
    // rowWait: the seconds its saves wait for a row the other till holds
    // (0: the front end's own).
    Till(const FirebirdServer& fb, const Register& r, const platform::TValue& key, int rowWait = 0) {
        h.rowWait = rowWait;
        h.Connect(fb);
        w = r.open(h);
        EXPECT_TRUE(w->Rows().Locate(r.keyField, key)) << r.name;
    }
    void Type(const Typing& typing) {
        for (const auto& [column, text] : typing)
            w->Field(column).SetText(text);
    }
    std::vector<std::string> Said() { return h.script.Texts(); }
    RegisterHarness h;
    std::unique_ptr<Window> w;
};

// Both tills with their windows open on one new row.
struct TwoTills {
    TwoTills(const FirebirdServer& fb, const Register& r, const std::string& tag)
        : key(NewRow(fb, r, tag)), a(fb, r, key), b(fb, r, key) {}
    static platform::TValue NewRow(const FirebirdServer& fb, const Register& r, const std::string& tag) {
        RegisterHarness h;
        h.Connect(fb);
        return r.newRow(h, tag);
    }
    const platform::TValue key;
    Till a;
    Till b;
};

} // namespace

TEST(FirebirdRegistersTwoTills, ASaveOverTheOtherTillsSaveIsRefusedUntilTheRowIsReadAgain) {
    PDV_REQUIRE_FIREBIRD(fb);
    for (const Register& r : Registers()) {
        TwoTills t(fb, r, "DUAS Salvar sobre salvar");
        t.a.w->Alter();
        t.a.Type(r.aTypes);
        t.b.w->Alter();
        t.b.Type(r.bTypes);
        t.b.w->Save();
        ASSERT_TRUE(t.b.Said().empty()) << r.name << ": " << t.b.Said()[0];

        t.a.w->Save();
        EXPECT_EQ(t.a.Said(), std::vector<std::string>{frontend::RecordChangedMessage}) << r.name;
        EXPECT_FALSE(t.a.h.dm.SQLC.InTransaction()) << r.name;
        EXPECT_EQ(t.a.h.Query(r.stored(t.key)), r.afterB) << r.name;
        // What A typed stays, ready to be saved once read again.
        EXPECT_EQ(t.a.w->Rows().State(), TDataSetState::dsEdit) << r.name;
        for (const auto& [column, text] : r.aTypes)
            EXPECT_EQ(t.a.w->Field(column).Text(), text) << r.name;

        t.a.w->Cancel();
        t.a.w->Alter();
        for (const auto& [column, text] : r.bTypes)
            EXPECT_EQ(t.a.w->Field(column).Text(), text) << r.name;
        t.a.Type(r.aTypes);
        t.a.h.script.Clear();
        t.a.w->Save();
        EXPECT_TRUE(t.a.Said().empty()) << r.name << ": " << t.a.Said()[0];
        EXPECT_EQ(t.a.h.Query(r.stored(t.key)), r.afterBoth) << r.name;
    }
}

TEST(FirebirdRegistersTwoTills, AWriteOverTheOtherTillsDeletionIsRefused) {
    PDV_REQUIRE_FIREBIRD(fb);
    // What A does after B deleted the row: save a change begun before,
    // Alterar, or Excluir.
    enum class Then { save, alter, remove };
    struct Case {
        const char* what;
        Then then;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"DUAS Salvar sobre excluir", Then::save, {frontend::RecordGoneMessage}},
        {"DUAS Alterar sobre excluir", Then::alter, {frontend::RecordGoneMessage}},
        {"DUAS Excluir sobre excluir", Then::remove, {"Confirma para Exclusão", frontend::RecordGoneMessage}},
    };
    for (const Register& r : Registers()) {
        for (const Case& c : cases) {
            TwoTills t(fb, r, c.what);
            const int rows = t.a.w->Rows().RecordCount();
            if (c.then == Then::save) {
                t.a.w->Alter();
                t.a.Type(r.aTypes);
            }
            t.b.h.script.Answer(platform::mrYes);
            t.b.w->Delete();
            ASSERT_EQ(t.b.Said(), std::vector<std::string>{"Confirma para Exclusão"}) << r.name << c.what;

            t.a.h.script.Answer(platform::mrYes);
            if (c.then == Then::save)
                t.a.w->Save();
            else if (c.then == Then::alter)
                t.a.w->Alter();
            else
                t.a.w->Delete();
            EXPECT_EQ(t.a.Said(), c.said) << r.name << c.what;
            EXPECT_TRUE(t.a.h.Query(r.stored(t.key)).empty()) << r.name << c.what;
            EXPECT_FALSE(t.a.h.dm.SQLC.InTransaction()) << r.name << c.what;
            if (c.then == Then::save) {
                EXPECT_EQ(t.a.w->Rows().State(), TDataSetState::dsEdit) << r.name;
                EXPECT_EQ(t.a.w->Field(r.aTypes[0].first).Text(), r.aTypes[0].second) << r.name;
            } else {
                // Nothing opened, and the row is gone from A's list too.
                EXPECT_EQ(t.a.w->Rows().State(), TDataSetState::dsBrowse) << r.name << c.what;
                EXPECT_EQ(t.a.w->Rows().RecordCount(), rows - 1) << r.name << c.what;
            }
        }
    }
}

TEST(FirebirdRegistersTwoTills, ADeleteOverTheOtherTillsSaveIsRefusedAndShowsTheRowAsItIsNow) {
    PDV_REQUIRE_FIREBIRD(fb);
    for (const Register& r : Registers()) {
        TwoTills t(fb, r, "DUAS Excluir sobre salvar");
        t.b.w->Alter();
        t.b.Type(r.bTypes);
        t.b.w->Save();
        ASSERT_TRUE(t.b.Said().empty()) << r.name << ": " << t.b.Said()[0];

        t.a.h.script.Answer(platform::mrYes);
        t.a.w->Delete();
        EXPECT_EQ(t.a.Said(), (std::vector<std::string>{"Confirma para Exclusão", frontend::RecordChangedMessage}))
            << r.name;
        EXPECT_EQ(t.a.h.Query(r.stored(t.key)), r.afterB) << r.name;
        EXPECT_EQ(t.a.w->Rows().ChangeCount(), 0) << r.name;
        for (const auto& [column, text] : r.bTypes)
            EXPECT_EQ(t.a.w->Field(column).Text(), text) << r.name;
        // Seen as it is now, it can be deleted.
        t.a.h.script.Clear();
        t.a.h.script.Answer(platform::mrYes);
        t.a.w->Delete();
        EXPECT_EQ(t.a.Said(), std::vector<std::string>{"Confirma para Exclusão"}) << r.name;
        EXPECT_TRUE(t.a.h.Query(r.stored(t.key)).empty()) << r.name;
    }
}

TEST(FirebirdRegistersTwoTills, ARowTheOtherTillHoldsIsWaitedForAFewSecondsThenSaidToBeInUse) {
    PDV_REQUIRE_FIREBIRD(fb);
    for (const Register& r : Registers()) {
        const platform::TValue key = TwoTills::NewRow(fb, r, "DUAS Registro preso");
        Till a(fb, r, key, 1);
        const Rows asRead = a.h.Query(r.stored(key));
        // The other till's save of the row, not committed.
        auto other = std::make_unique<OtherTill>(fb, RegisterDatabase::Path(fb),
                                                 std::vector<std::string>{r.update(key, r.otherChange)});
        ASSERT_EQ(other->Error(), "") << r.name;

        a.w->Alter();
        a.Type(r.aTypes);
        a.w->Save();
        EXPECT_EQ(a.Said(), std::vector<std::string>{frontend::RecordInUseMessage}) << r.name;
        EXPECT_FALSE(a.h.dm.SQLC.InTransaction()) << r.name;
        EXPECT_EQ(a.h.Query(r.stored(key)), asRead) << r.name;
        EXPECT_EQ(a.w->Rows().State(), TDataSetState::dsEdit) << r.name;
        for (const auto& [column, text] : r.aTypes)
            EXPECT_EQ(a.w->Field(column).Text(), text) << r.name;

        a.w->Cancel();
        a.h.script.Clear();
        a.h.script.Answer(platform::mrYes);
        a.w->Delete();
        EXPECT_EQ(a.Said(), (std::vector<std::string>{"Confirma para Exclusão", frontend::RecordInUseMessage}))
            << r.name;
        EXPECT_EQ(a.h.Query(r.stored(key)), asRead) << r.name;
        EXPECT_EQ(a.w->Rows().State(), TDataSetState::dsBrowse) << r.name;

        // Once the other till gave up its save, A's goes in.
        other->End(false);
        other.reset();
        a.h.script.Clear();
        a.w->Alter();
        a.Type(r.aTypes);
        a.w->Save();
        EXPECT_TRUE(a.Said().empty()) << r.name << ": " << a.Said()[0];
        EXPECT_EQ(a.w->Rows().State(), TDataSetState::dsBrowse) << r.name;
    }
}

TEST(FirebirdRegistersTwoTills, ASaveThatWaitsForTheOtherTillIsRefusedOnlyWhenTheRowChanged) {
    PDV_REQUIRE_FIREBIRD(fb);
    struct Case {
        const char* what;
        bool change;    // the other till's save changes the row (else writes it as it is)
        bool commits;   // and commits while A waits (else rolls back)
        bool refused;
    };
    const Case cases[] = {
        {"the other till changed the row", true, true, true},
        {"the other till wrote the row as it was", false, true, false},
        {"the other till gave up its change", true, false, false},
    };
    for (const Register& r : Registers()) {
        for (const Case& c : cases) {
            const platform::TValue key = TwoTills::NewRow(fb, r, c.what);
            // A minute of waiting, for a loaded machine: the other till
            // ends as soon as A waits for it.
            Till a(fb, r, key, 60);
            a.w->Alter();
            a.Type(r.aTypes);
            OtherTill other(fb, RegisterDatabase::Path(fb), {r.update(key, c.change ? r.otherChange : r.otherSame)});
            ASSERT_EQ(other.Error(), "") << r.name << c.what;
            other.EndWhenWaitedFor(c.commits);
            a.w->Save();
            other.End(false);
            EXPECT_TRUE(other.WaitedFor()) << r.name << c.what;
            EXPECT_FALSE(a.h.dm.SQLC.InTransaction()) << r.name << c.what;
            if (c.refused) {
                EXPECT_EQ(a.Said(), std::vector<std::string>{frontend::RecordChangedMessage}) << r.name << c.what;
                EXPECT_EQ(a.w->Rows().State(), TDataSetState::dsEdit) << r.name << c.what;
            } else {
                EXPECT_TRUE(a.Said().empty()) << r.name << c.what << ": " << a.Said()[0];
                EXPECT_EQ(a.w->Rows().State(), TDataSetState::dsBrowse) << r.name << c.what;
                for (const auto& [column, text] : r.aTypes)
                    EXPECT_EQ(a.w->Field(column).Text(), text) << r.name << c.what;
            }
        }
    }
}
