// The register windows against the Firebird test server: carriers, CFOPs
// and model-02 invoices inserted, edited, deleted and found with their
// messages; saves and deletes the database refuses roll back, show their
// message, leave nothing looking saved and the window usable. Also the
// client dataset's resolver on its own, manager access checked against
// the access query and the rights file, and the upgrade script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "RegisterHarness.h"
#include "core/Files.h"
#include "frontend/Program.h"
#include "frontend/U_CFOPS.h"
#include "frontend/U_NotaD.h"
#include "frontend/U_Transportadores.h"
#include "frontend/U_Usuariopdv.h"

using namespace pdvtest;
using platform::TDataSetState;

namespace {

// ---------------------------------------------------------------- carriers

struct Carriers {
    // Opens the window as the program would: FormCreate first, then FormShow. The harness must be
    // connected before this runs, because the tests read the record count and move among the rows
    // straight after construction.
    explicit Carriers(RegisterHarness& h) : f(h.Services()) {
        f.FormCreate();
        f.FormShow();
    }
    // Inserts a carrier through the window, answering Yes.
    void Insert(RegisterHarness& h, const std::string& nome, const std::string& doc) {
        // The answer is queued before the click because the question is asked inside
        // SpinserirClick. The helper checks nothing and leaves the question in the script, so a
        // caller that compares messages has to clear the script after calling it.
        h.script.Answer(platform::mrYes);
        f.SpinserirClick();
        f.db_nome.SetText(nome);
        f.DBEdit10.SetText(doc);
        f.DBComboBox1.SetText("SP");
        // Numbers are typed with a decimal comma and dates as day/month/year, the form in which
        // the controls and the harness's queries also give them back.
        f.DBEdit8.SetText("12,5");
        f.DBEdit11.SetText("17/05/2024");
        f.SpsalvarClick();
    }
    frontend::TForm_Transportadores f;
};

} // namespace

// Takes one carrier through its whole life in the window. The steps depend on each other: the id
// read after the first save is the key for the edit, the cancel, the search and the delete, and
// the count taken at the start is what the list must return to at the end.
TEST(FirebirdCarriers, InsertEditDeleteAndSearch) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    // TRANSP_USO goes first because its rows refer to carriers through a foreign key, and the
    // database would refuse to delete a carrier still in use. The carriers this file creates in
    // the window have names starting with "CRUD ", which is what the second statement removes.
    h.Exec("DELETE FROM TRANSP_USO");
    h.Exec("DELETE FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO STARTING WITH 'CRUD '");
    Carriers c(h);
    // The count is taken after the clean-up and compared relatively, so the test does not depend
    // on how many carriers the database already holds.
    const int before = c.f.CDS_Transp.RecordCount();
    EXPECT_EQ(c.f.L_Reg.Caption, std::to_string(before));
    EXPECT_FALSE(c.f.SpSalvar2.Visible);
    EXPECT_FALSE(c.f.Spsalvar.Enabled);

    // Insert: the question, then the edit set of buttons.
    h.script.Answer(platform::mrYes);
    c.f.SpinserirClick();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Confirma para Cadastrar nova Transportadora"});
    EXPECT_EQ(c.f.CDS_Transp.State(), TDataSetState::dsInsert);
    EXPECT_EQ(c.f.FocusedControl, "db_nome");
    EXPECT_TRUE(c.f.Spsalvar.Enabled);
    EXPECT_FALSE(c.f.Spinserir.Enabled);
    c.f.db_nome.SetText("CRUD Rápido Ltda");
    c.f.DBEdit10.SetText("11.222.333/0001-81");
    c.f.DBEdit6.SetText("120");
    c.f.DBEdit8.SetText("1.23,5");
    c.f.DBEdit11.SetText("17/05/2024");
    EXPECT_TRUE(c.f.DBEdit8.Invalid());   // thousand points only between groups of three
    // With the point before a full group of three, the text is read as 1234,5. The control then
    // shows it with two decimals as "1.234,50", while the query further down gives the stored
    // number without grouping or trailing zeros, as "1234,5".
    c.f.DBEdit8.SetText("1.234,5");
    EXPECT_FALSE(c.f.DBEdit8.Invalid());
    EXPECT_EQ(c.f.DBEdit8.Text(), "1.234,50");
    // Removes the insert question from the record, so that an empty list after the click means the
    // save itself said nothing.
    h.script.Clear();
    c.f.SpsalvarClick();
    EXPECT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    EXPECT_EQ(c.f.CDS_Transp.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(c.f.Spinserir.Enabled);
    EXPECT_FALSE(c.f.Spsalvar.Enabled);
    EXPECT_EQ(c.f.L_Reg.Caption, std::to_string(before + 1));
    // No code was typed, so a value here shows that the window has picked up the key its new row
    // was stored under. The SQL checks that follow find the row by it.
    const std::string id = c.f.db_codigo.Text();
    EXPECT_NE(id, "");
    EXPECT_EQ(h.Query("SELECT TRANS_NOME_RAZAO, TRANS_CPF_CNPJ, TRANS_NUMERO, TRANS_FRETE, TRANS_DATA_CADASTRO "
                      "FROM TRANSPORTADORES WHERE TRANS_ID = " + id),
              (Rows{{"CRUD Rápido Ltda", "11.222.333/0001-81", "120", "1234,5", "17/05/2024"}}));

    // Edit: the second save button shows, then the first again.
    c.f.SpalterarClick();
    // Insert and edit use different save buttons. Spsalvar serves the insert, and in edit it is
    // hidden and SpSalvar2 takes its place; both saving and cancelling the edit must swap them
    // back.
    EXPECT_EQ(c.f.CDS_Transp.State(), TDataSetState::dsEdit);
    EXPECT_TRUE(c.f.SpSalvar2.Visible);
    EXPECT_FALSE(c.f.Spsalvar.Visible);
    c.f.DBEdit2.SetText("Campinas");
    c.f.SpSalvar2Click();
    EXPECT_FALSE(c.f.SpSalvar2.Visible);
    EXPECT_TRUE(c.f.Spsalvar.Visible);
    EXPECT_EQ(h.Scalar("SELECT TRANS_CIDADE FROM TRANSPORTADORES WHERE TRANS_ID = " + id), "Campinas");

    // Cancel puts the row back as it was.
    c.f.SpalterarClick();
    // "Outra" is typed over the saved "Campinas" and never posted, so after the cancel the control
    // must show the saved city again.
    c.f.DBEdit2.SetText("Outra");
    c.f.SpcancelarClick();
    EXPECT_EQ(c.f.DBEdit2.Text(), "Campinas");
    EXPECT_TRUE(c.f.Spsalvar.Visible);
    EXPECT_TRUE(c.f.Spalterar.Enabled);

    // Search by part of the name.
    c.f.SpFirstClick();
    c.f.Edit1.Text = "rápido";
    // Key handlers take the character by reference and set it to zero once they have used it, so
    // the tests pass a variable and not a constant.
    char enter = frontend::KeyEnter;
    c.f.Edit1KeyPress(enter);
    EXPECT_EQ(c.f.db_codigo.Text(), id);
    h.script.Clear();
    // A search without a hit reports the text looked for and leaves the cursor where it was, so
    // the id is the same before and after.
    c.f.Edit1.Text = "nada disso";
    c.f.SpeedButton2Click();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Nenhuma transportadora encontrada com: nada disso"});
    EXPECT_EQ(c.f.db_codigo.Text(), id);

    // Delete: No first, then Yes.
    h.script.Clear();
    // Answering No gives a second message and must leave the row in the table, with the buttons
    // back in their browsing state. The same click answered Yes then deletes without any further
    // message.
    h.script.Answer(platform::mrNo);
    c.f.SpexcluirClick();
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{"Confirma para Exclusão", "Exclusão Cancelada ."}));
    EXPECT_TRUE(c.f.Spinserir.Enabled);
    EXPECT_FALSE(c.f.Spcancelar.Enabled);
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM TRANSPORTADORES WHERE TRANS_ID = " + id), "1");
    h.script.Clear();
    h.script.Answer(platform::mrYes);
    c.f.SpexcluirClick();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Confirma para Exclusão"});
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM TRANSPORTADORES WHERE TRANS_ID = " + id), "0");
    EXPECT_EQ(c.f.L_Reg.Caption, std::to_string(before));
    EXPECT_TRUE(c.f.Spexcluir.Enabled);
    // Checked last, so it covers the insert, the edit and both delete clicks: none of them may
    // leave a transaction open on the connection.
    EXPECT_FALSE(h.dm.SQLC.InTransaction());
}

// The refused save must undo two things: the database transaction and the row already posted to
// the client dataset. The test checks both, then mends the value and saves again from the same
// edit, which works only if the typed row survived the rollback.
TEST(FirebirdCarriers, RefusedSaveRollsBackAndKeepsTheRowInEdit) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    Carriers c(h);
    const int before = c.f.CDS_Transp.RecordCount();
    h.script.Answer(platform::mrYes);
    c.f.SpinserirClick();
    c.f.db_nome.SetText("CRUD Falha ao gravar");
    c.f.DBComboBox1.SetText("SPX");   // longer than the column
    h.script.Clear();
    c.f.SpsalvarClick();
    // The message has a fixed headline followed by the database's own reason. The headline is
    // compared whole, the reason only by a fragment.
    EXPECT_EQ(FirstLines(h.script.Texts()), (std::vector<std::string>{"Erro na Gravação."}));
    EXPECT_NE(LastReason(h.script.Texts()).find("string right truncation"), std::string::npos) << LastReason(h.script.Texts());
    EXPECT_FALSE(h.dm.SQLC.InTransaction());
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO = 'CRUD Falha ao gravar'"), "0");
    // Nothing looks saved: the row is still being inserted, with what was
    // typed, and the grid holds only the saved rows.
    EXPECT_EQ(c.f.CDS_Transp.State(), TDataSetState::dsInsert);
    // The typed name is still in the control, but the row is not counted among the records while
    // it is being inserted. ChangeCount at 0 means that no posted insert was left in the log,
    // where the next save would send it a second time.
    EXPECT_EQ(c.f.db_nome.Text(), "CRUD Falha ao gravar");
    EXPECT_EQ(c.f.CDS_Transp.RecordCount(), before);
    EXPECT_EQ(c.f.CDS_Transp.ChangeCount(), 0);
    EXPECT_TRUE(c.f.Spsalvar.Enabled);
    // Mended, the same row saves.
    c.f.DBComboBox1.SetText("SP");
    h.script.Clear();
    c.f.SpsalvarClick();
    EXPECT_TRUE(h.script.Texts().empty());
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM TRANSPORTADORES WHERE TRANS_NOME_RAZAO = 'CRUD Falha ao gravar'"), "1");

    // A text its column cannot take is refused the same way.
    c.f.SpalterarClick();
    // This control feeds TRANS_NUMERO, which took "120" in the first test. The word is accepted
    // while typing and refused on saving, with the offending text quoted in the reason; the cancel
    // must then also clear the control's invalid mark.
    c.f.DBEdit6.SetText("doze");
    h.script.Clear();
    c.f.SpSalvar2Click();
    EXPECT_EQ(FirstLines(h.script.Texts()), (std::vector<std::string>{"Erro na Gravação."}));
    EXPECT_NE(LastReason(h.script.Texts()).find("'doze'"), std::string::npos) << LastReason(h.script.Texts());
    EXPECT_EQ(c.f.CDS_Transp.State(), TDataSetState::dsEdit);
    c.f.SpcancelarClick();
    EXPECT_FALSE(c.f.DBEdit6.Invalid());
}

// A delete takes the row out of the client dataset before the database has agreed. When the
// foreign key refuses it, the row must return to the list and the delete must leave the change log
// as well.
TEST(FirebirdCarriers, RefusedDeleteRollsBackTheRowStaysAndButtonsComeBack) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    Carriers c(h);
    c.Insert(h, "CRUD Em uso", "529.982.247-25");
    const std::string id = c.f.db_codigo.Text();
    // Makes the carrier undeletable by referring to it. The carrier's id also serves as this row's
    // own key, so the last statement of the test can remove exactly this row.
    h.Exec("INSERT INTO TRANSP_USO (ID, TRANS_ID) VALUES (" + id + ", " + id + ")");
    const int count = c.f.CDS_Transp.RecordCount();
    h.script.Clear();
    h.script.Answer(platform::mrYes);
    c.f.SpexcluirClick();
    EXPECT_EQ(FirstLines(h.script.Texts()), (std::vector<std::string>{"Confirma para Exclusão", "Erro na Exclusão."}));
    EXPECT_NE(LastReason(h.script.Texts()).find("violation of FOREIGN KEY constraint"), std::string::npos) << LastReason(h.script.Texts());
    EXPECT_FALSE(h.dm.SQLC.InTransaction());
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM TRANSPORTADORES WHERE TRANS_ID = " + id), "1");
    EXPECT_EQ(c.f.CDS_Transp.RecordCount(), count);
    EXPECT_EQ(c.f.CDS_Transp.ChangeCount(), 0);   // no pending delete to replay
    EXPECT_TRUE(c.f.Spexcluir.Enabled);
    EXPECT_TRUE(c.f.Spinserir.Enabled);
    // The next save does not delete it behind the user's back.
    c.f.SpalterarClick();
    c.f.DBEdit2.SetText("Santos");
    c.f.SpSalvar2Click();
    EXPECT_EQ(h.Scalar("SELECT TRANS_CIDADE FROM TRANSPORTADORES WHERE TRANS_ID = " + id), "Santos");
    // Releases the carrier again, so that later clean-ups which delete carriers are not stopped by
    // the foreign key.
    h.Exec("DELETE FROM TRANSP_USO WHERE ID = " + id);
}

// The check runs on Enter in the document field. It compares digits only, looks for a duplicate
// before it tests the number's validity, and leaves out the carrier being edited, who would
// otherwise be a duplicate of himself.
TEST(FirebirdCarriers, DuplicateCheckIgnoresPunctuationAndTheRowBeingEdited) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    h.Exec("DELETE FROM TRANSP_USO");
    // Both spellings are removed, since a leftover without punctuation would count as a second
    // owner of the same number.
    h.Exec("DELETE FROM TRANSPORTADORES WHERE TRANS_CPF_CNPJ IN ('111.444.777-35', '11144477735')");
    Carriers c(h);
    c.Insert(h, "CRUD Dono do CPF", "111.444.777-35");
    const std::string id = c.f.db_codigo.Text();

    struct Case {
        const char* typed;
        bool editOwner;   // editing the carrier that holds the CPF
        std::vector<std::string> messages;
    };
    // The first three spellings all reduce to the owner's 11144477735. 111.444.777-00 belongs to
    // nobody but fails the CPF rule, as the check digits for 111444777 are 35. 987.654.321-00
    // passes both checks, and an empty field counts as an invalid number.
    const Case cases[] = {
        {"11144477735", false, {"Transportador ja cadastrado! "}},
        {"111.444.777-35", false, {"Transportador ja cadastrado! "}},
        {"111 444 777/35", false, {"Transportador ja cadastrado! "}},
        {"111.444.777-35", true, {}},
        {"987.654.321-00", false, {}},
        {"111.444.777-00", false, {"Este não é um número de CPF ou CNPJ válido."}},
        {"", false, {"Este não é um número de CPF ou CNPJ válido."}},
    };
    // Each case ends with a cancel, so nothing is saved and the owner stays the one carrier with
    // this number throughout the loop.
    for (const Case& k : cases) {
        h.script.Clear();
        if (k.editOwner) {
            // The insert and cancel of the cases before may have left another row current, so the
            // owner is found again before the edit starts.
            ASSERT_TRUE(c.f.CDS_Transp.Locate("TRANS_ID", platform::TValue(int64_t{std::stoi(id)})));
            c.f.SpalterarClick();
        } else {
            h.script.Answer(platform::mrYes);
            c.f.SpinserirClick();
        }
        // Drops the insert question, so that the comparison below sees only what the Enter key
        // brings up.
        h.script.Clear();
        c.f.DBEdit10.SetText(k.typed);
        char key = frontend::KeyEnter;
        c.f.DBEdit10KeyPress(key);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(h.script.Texts(), k.messages) << k.typed;
        // Focus tells the outcome as well: an accepted number moves on to DBEdit18, a refused one
        // keeps the user in the field.
        EXPECT_EQ(c.f.FocusedControl, k.messages.empty() ? "DBEdit18" : "DBEdit10") << k.typed;
        // Only the message about an invalid number starts with "E"; the duplicate message starts
        // with "T". The invalid number must come as an error dialog with its own caption.
        if (!k.messages.empty() && k.messages[0][0] == 'E') {
            EXPECT_EQ(h.script.Records[0].Caption, "Erro!");
            EXPECT_EQ(h.script.Records[0].Type, platform::TMsgDlgType::mtError);
        }
        c.f.SpcancelarClick();
    }
    // A duplicate that is also invalid is reported as a duplicate only.
    h.Exec("INSERT INTO TRANSPORTADORES (TRANS_NOME_RAZAO, TRANS_CPF_CNPJ) VALUES ('CRUD Inválido', '123')");
    h.script.Clear();
    h.script.Answer(platform::mrYes);
    c.f.SpinserirClick();
    h.script.Clear();
    c.f.DBEdit10.SetText("1-2-3");
    char key = frontend::KeyEnter;
    c.f.DBEdit10KeyPress(key);
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Transportador ja cadastrado! "});
    c.f.SpcancelarClick();
    h.Exec("DELETE FROM TRANSPORTADORES WHERE TRANS_CPF_CNPJ = '123'");
}

// The order of the fields is defined in the window by control name and does not follow the numbers
// in the names. The pairs are samples from that order; two of them join up, DBEdit7 to DBEdit12 to
// DBEdit10.
TEST(FirebirdCarriers, EnterMovesAlongTheFieldChain) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    Carriers c(h);
    const std::pair<const char*, const char*> chain[] = {
        {"db_nome", "DBEdit14"}, {"DBEdit7", "DBEdit12"}, {"DBEdit12", "DBEdit10"}, {"DBEdit22", "DBMemo1"},
        {"DBEdit17", "DBEdit5"}, {"DBEdit20", "DBEdit21"}};
    for (const auto& [from, to] : chain) {
        char key = frontend::KeyEnter;
        c.f.FieldKeyPress(from, key);
        // A zeroed key means that the handler has used Enter to move the focus, so the control
        // does not process it again.
        EXPECT_EQ(key, 0);
        EXPECT_EQ(c.f.FocusedControl, to) << from;
    }
    char other = 'x';
    // The loop leaves the focus on DBEdit21. Setting it by hand gives the next check a known
    // start: a character other than Enter must come back unchanged and move nothing.
    c.f.FocusedControl = "db_nome";
    c.f.FieldKeyPress("db_nome", other);
    EXPECT_EQ(other, 'x');
    EXPECT_EQ(c.f.FocusedControl, "db_nome");
}

// ---------------------------------------------------------------- CFOP

TEST(FirebirdCfop, InsertEditDeleteSearchAndTheRefusals) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    // Invoice items refer to a CFOP by foreign key, so they are removed before the code. Both
    // codes are cleared because a run that stopped halfway can have left either of them.
    h.Exec("DELETE FROM REGISTRO61R WHERE CFOP = '1999'");
    h.Exec("DELETE FROM CFOP WHERE CF_CODIGO_TRIB IN ('1999', '1998')");
    frontend::TForm_CFOPS f(h.Services());
    f.FormCreate();
    EXPECT_FALSE(f.SpSalvar.Enabled);
    EXPECT_FALSE(f.SpCancelar.Enabled);
    // FormCreate alone has opened the list here; this window is used without FormShow, unlike the
    // carriers.
    const int before = f.CDS_CFOP.RecordCount();

    // This window inserts without asking, so no answer is queued and the message list must still
    // be empty after the save.
    f.SpInserirClick();
    EXPECT_EQ(f.FocusedControl, "DBEdit1");
    EXPECT_TRUE(f.SpSalvar.Enabled);
    EXPECT_FALSE(f.SpInserir.Enabled);
    f.DBEdit1.SetText("1999");
    f.dbedesc.SetText("Teste de inclusão");
    f.SpSalvarClick();
    EXPECT_TRUE(h.script.Texts().empty());
    EXPECT_EQ(h.Scalar("SELECT CF_DESCRICAO FROM CFOP WHERE CF_CODIGO_TRIB = '1999'"), "Teste de inclusão");
    EXPECT_TRUE(f.SpInserir.Enabled);

    // A code that exists already: refused, rolled back, still in insert.
    f.SpInserirClick();
    // 5102 is already in the table and the code is its key, so the database itself refuses the
    // row. The existing description must not turn into "Duplicado".
    f.DBEdit1.SetText("5102");
    f.dbedesc.SetText("Duplicado");
    f.SpSalvarClick();
    EXPECT_EQ(FirstLines(h.script.Texts()), (std::vector<std::string>{"Erro na Gravação."}));
    EXPECT_NE(LastReason(h.script.Texts()).find("violation of PRIMARY or UNIQUE KEY constraint"), std::string::npos) << LastReason(h.script.Texts());
    EXPECT_EQ(f.CDS_CFOP.State(), TDataSetState::dsInsert);
    EXPECT_NE(h.Scalar("SELECT CF_DESCRICAO FROM CFOP WHERE CF_CODIGO_TRIB = '5102'"), "Duplicado");
    // The one extra row is the saved 1999. The refused 5102 exists only in the edit buffer and is
    // not counted.
    EXPECT_EQ(f.CDS_CFOP.RecordCount(), before + 1);
    f.SpCancelarClick();
    EXPECT_TRUE(f.SpInserir.Enabled);

    // Edit the key itself: the row is found by its old key.
    ASSERT_TRUE(f.CDS_CFOP.Locate("CF_CODIGO_TRIB", platform::TValue(std::string("1999"))));
    f.SpAlterarClick();
    f.DBEdit1.SetText("1998");
    f.SpSalvarClick();
    // Exactly one row, under the new code: the edit has neither left the old row behind nor added
    // a second one.
    EXPECT_EQ(h.Query("SELECT CF_CODIGO_TRIB FROM CFOP WHERE CF_CODIGO_TRIB IN ('1998', '1999')"), (Rows{{"1998"}}));

    // Search by code or by description.
    h.script.Clear();
    f.E_Pesq.Text = "1998";
    char enter = frontend::KeyEnter;
    f.E_PesqKeyPress(enter);
    EXPECT_EQ(f.DBEdit1.Text(), "1998");
    f.E_Pesq.Text = "substituição";
    // The previous press may have zeroed the variable, so Enter is loaded again before each use.
    enter = frontend::KeyEnter;
    f.E_PesqKeyPress(enter);
    EXPECT_EQ(f.DBEdit1.Text(), "5405");
    f.E_Pesq.Text = "zzz";
    enter = frontend::KeyEnter;
    f.E_PesqKeyPress(enter);
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Nenhum CFOP encontrado com: zzz"});

    // A CFOP in use cannot be deleted: rolled back, row kept, usable.
    h.Exec("INSERT INTO REGISTRO61 (COD_61, MODELO) VALUES (-1998, '02')");
    h.Exec("INSERT INTO REGISTRO61R (COD_61, ORDEM, CFOP) VALUES (-1998, 1, '1998')");
    // The delete button acts on the current row, so the row in use is made current first.
    ASSERT_TRUE(f.CDS_CFOP.Locate("CF_CODIGO_TRIB", platform::TValue(std::string("1998"))));
    h.script.Clear();
    h.script.Answer(platform::mrYes);
    f.SpExcluirClick();
    EXPECT_EQ(FirstLines(h.script.Texts()), (std::vector<std::string>{"Confirma para Exclusão", "Erro na Exclusão."}));
    EXPECT_NE(LastReason(h.script.Texts()).find("violation of FOREIGN KEY constraint"), std::string::npos) << LastReason(h.script.Texts());
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM CFOP WHERE CF_CODIGO_TRIB = '1998'"), "1");
    // The count above looks in the table; this looks in the window's own rows, where the refused
    // delete must have been undone too.
    EXPECT_TRUE(f.CDS_CFOP.Locate("CF_CODIGO_TRIB", platform::TValue(std::string("1998"))));
    EXPECT_TRUE(f.SpExcluir.Enabled);
    EXPECT_FALSE(h.dm.SQLC.InTransaction());

    // Free again, No then Yes.
    h.Exec("DELETE FROM REGISTRO61R WHERE COD_61 = -1998");
    h.Exec("DELETE FROM REGISTRO61 WHERE COD_61 = -1998");
    h.script.Clear();
    h.script.Answer(platform::mrNo);
    f.SpExcluirClick();
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{"Confirma para Exclusão", "Exclusão Cancelada ."}));
    h.script.Clear();
    h.script.Answer(platform::mrYes);
    f.SpExcluirClick();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Confirma para Exclusão"});
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM CFOP WHERE CF_CODIGO_TRIB = '1998'"), "0");
    // The refused insert, the key change and the refused delete have left no extra or missing row
    // in the list.
    EXPECT_EQ(f.CDS_CFOP.RecordCount(), before);
}

// ---------------------------------------------------------------- model 02

namespace {

// Opens the invoice window and gives the tests its two usual actions, saving a header and saving
// an item. An item can be saved only under a header that is already stored, so tests call
// NewHeader before AddItem.
struct NotaD {
    explicit NotaD(RegisterHarness& h) : f(h.Services()) { f.FormShow(); }
    // A new header saved through the window; returns its code.
    std::string NewHeader(RegisterHarness& h, const std::string& numero) {
        // The insert fills in date, series and model by itself, so only the number range and the
        // CFOP are typed. DBE_COD is empty until the save, which is why the code is read at the
        // end.
        f.SpInserir2Click();
        f.DBEdit5.SetText(numero);
        f.DBEdit6.SetText(numero);
        f.DBEdit21.SetText("5102");
        h.script.Clear();
        f.SpSalvar2Click();
        EXPECT_TRUE(h.script.Texts().empty()) << (h.script.Texts().empty() ? "" : h.script.Texts()[0]);
        return f.DBE_COD.Text();
    }
    // An item typed in and saved: product look-up, quantity, rate.
    void AddItem(RegisterHarness& h, const std::string& product, const std::string& quantity,
                 const std::string& rate = {}) {
        // The order matters. Enter on the product looks it up and fills in price and rate, and
        // only then can Enter on the quantity work out the amounts. A given rate is typed last, so
        // that it replaces the product's own.
        f.SpinserirClick();
        f.DBEdit13.SetText(product);
        char key = frontend::KeyEnter;
        f.DBEdit13KeyPress(key);
        f.DBEdit14.SetText(quantity);
        key = frontend::KeyEnter;
        f.DBEdit14KeyPress(key);
        if (!rate.empty())
            f.DBEdit17.SetText(rate);
        f.DBEdit22.SetText("5102");
        // Clears what the look-up may have said, so the script holds only the result of the save.
        // The helper does not judge that result, and tests that expect a refusal use it as well.
        h.script.Clear();
        f.SpSalvarClick();
    }
    frontend::TForm_NotaD f;
};

} // namespace

// A header takes its code from the generator GEN_REGISTRO61 when it is first saved, not when the
// insert starts. The test follows that one code through the edit, the two searches and a save from
// a second window.
TEST(FirebirdNotaD, NewHeaderGetsItsDefaultsAndCodeAndEditKeepsTheCode) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    NotaD n(h);
    EXPECT_FALSE(n.f.SpSalvar2.Enabled);
    EXPECT_EQ(n.f.FocusedControl, "E_Pesq");
    n.f.SpInserir2Click();
    // The expected date is a constant, so the window's date cannot come from the machine's clock;
    // an insert without typing must already hold everything a save needs.
    EXPECT_EQ(n.f.DBEdit1.Text(), "17/05/2024");
    EXPECT_EQ(n.f.DBEdit3.Text(), "U");
    EXPECT_EQ(n.f.DBEdit2.Text(), "02");
    EXPECT_EQ(n.f.DBE_COD.Text(), "");
    EXPECT_TRUE(n.f.SpSalvar2.Enabled);
    EXPECT_FALSE(n.f.SpInserir2.Enabled);
    // An increment of 0 reads the generator without advancing it, so the next code is that value
    // plus 1. This holds as long as nobody else takes a code before the save.
    const std::string next = std::to_string(std::stoi(h.Scalar("SELECT GEN_ID(GEN_REGISTRO61, 0) FROM RDB$DATABASE")) + 1);
    n.f.SpSalvar2Click();
    EXPECT_EQ(n.f.DBE_COD.Text(), next);
    EXPECT_EQ(h.Query("SELECT MODELO, SERIE, DATA_EMISSAO FROM REGISTRO61 WHERE COD_61 = " + next),
              (Rows{{"02", "U", "17/05/2024"}}));
    EXPECT_TRUE(n.f.SpInserir2.Enabled);

    // An edit does not take a new code.
    n.f.SpAlterar2Click();
    n.f.DBEdit5.SetText("000777");
    n.f.SpSalvar2Click();
    EXPECT_EQ(n.f.DBE_COD.Text(), next);
    // Comparing the generator and not only the control also catches an edit that draws a new
    // number and then throws it away.
    EXPECT_EQ(h.Scalar("SELECT GEN_ID(GEN_REGISTRO61, 0) FROM RDB$DATABASE"), next);
    EXPECT_EQ(h.Scalar("SELECT NUM_INICIAL FROM REGISTRO61 WHERE COD_61 = " + next), "000777");

    // Search by code, through the procedure; then all headers again.
    NotaD other(h);
    other.f.E_Pesq.Text = next;
    char key = frontend::KeyEnter;
    other.f.E_PesqKeyPress(key);
    ASSERT_EQ(other.f.CDS_61.RecordCount(), 1);
    EXPECT_EQ(other.f.DBEdit5.Text(), "000777");
    other.f.E_Pesq.Text = "abc";
    key = frontend::KeyEnter;
    h.script.Clear();
    other.f.E_PesqKeyPress(key);
    // Here the search replaces the list, so a miss leaves it empty. The carriers' search only
    // moves the cursor and keeps its row on a miss.
    EXPECT_TRUE(other.f.CDS_61.IsEmpty());
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Nenhuma nota encontrada com o código: abc"});
    // This second search field filters as its text changes and needs no Enter.
    other.f.Edit1.Text = next;
    other.f.Edit1Change();
    EXPECT_EQ(other.f.CDS_61.RecordCount(), 1);
    // The rows found are saved back to the table, not to the procedure.
    other.f.SpAlterar2Click();
    other.f.DBEdit4.SetText("1");
    h.script.Clear();
    other.f.SpSalvar2Click();
    EXPECT_TRUE(h.script.Texts().empty());
    EXPECT_EQ(h.Scalar("SELECT SUB_SERIE FROM REGISTRO61 WHERE COD_61 = " + next), "1");
}

// Checks the arithmetic of the items, the header totals built from them, and that both stay with
// their own invoice. The gross value is rounded first and the ICMS is taken from the rounded
// value.
TEST(FirebirdNotaD, ItemsValueIcmsTotalsAndOrderPerInvoice) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    NotaD n(h);
    const std::string a = n.NewHeader(h, "000001");
    // Coffee 15,90 at 18 %: 3 × 15,90 = 47,70; ICMS 8,586 → 8,59.
    n.AddItem(h, "7891000100103", "3");
    EXPECT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    // R_COD_61 holds the header's code a second time, next to COD_61. The base of the ICMS is the
    // full gross value.
    EXPECT_EQ(h.Query("SELECT ORDEM, CODPRODUTO, QUANTIDADE, VALOR_UNIT, VALOR_BRUTO, BASE_ICMS, ALIQUOTA, VALOR_ICMS, "
                      "UNIDADES, R_COD_61 FROM REGISTRO61R WHERE COD_61 = " + a),
              (Rows{{"1", "7891000100103", "3", "15,9", "47,7", "47,7", "18", "8,59", "UN", a}}));
    // Oil 7,25 at 12 %, by internal code: 2,5 × 7,25 = 18,125 → 18,13;
    // ICMS 18,13 × 12 / 100 = 2,1756 → 2,18.
    n.AddItem(h, "4", "2,5");
    EXPECT_EQ(h.Query("SELECT ORDEM, VALOR_BRUTO, VALOR_ICMS FROM REGISTRO61R WHERE COD_61 = " + a + " ORDER BY ORDEM"),
              (Rows{{"1", "47,7", "8,59"}, {"2", "18,13", "2,18"}}));
    // The totals add up the rounded items: 47,70 + 18,13 = 65,83 and 8,59 + 2,18 = 10,77. Adding
    // the unrounded ICMS, 8,586 + 2,1756 = 10,7616, would give 10,76.
    EXPECT_EQ(h.Query("SELECT BASE_ICMS, VALOR_ICMS, VALOR_TOTAL, VALOR_MERC FROM REGISTRO61 WHERE COD_61 = " + a),
              (Rows{{"65,83", "10,77", "65,83", "65,83"}}));

    // A second invoice: its items are its own, numbered from 1, and its
    // totals leave the first invoice's alone.
    const std::string b = n.NewHeader(h, "000002");
    EXPECT_TRUE(n.f.CDS_61R.IsEmpty());
    // 10 × 4,79 = 47,90, and at 7 % the ICMS is 3,353, rounded to 3,35.
    n.AddItem(h, "7891000200209", "10");
    EXPECT_EQ(h.Query("SELECT ORDEM, VALOR_BRUTO, VALOR_ICMS FROM REGISTRO61R WHERE COD_61 = " + b),
              (Rows{{"1", "47,9", "3,35"}}));
    EXPECT_EQ(h.Query("SELECT VALOR_TOTAL, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + b), (Rows{{"47,9", "3,35"}}));
    EXPECT_EQ(h.Query("SELECT VALOR_TOTAL, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + a), (Rows{{"65,83", "10,77"}}));

    // Editing the second item of the first invoice edits that item.
    ASSERT_TRUE(n.f.CDS_61.Locate("COD_61", platform::TValue(int64_t{std::stoi(a)})));
    n.f.SelectHeader(n.f.CDS_61.RecNo());
    ASSERT_EQ(n.f.CDS_61R.RecordCount(), 2);
    n.f.SelectItem(2);
    n.f.SpAlterarClick();
    EXPECT_EQ(n.f.CDS_61R.State(), TDataSetState::dsEdit);
    EXPECT_EQ(n.f.DBEdit13.Text(), "7891000400401");
    EXPECT_EQ(n.f.FocusedControl, "DBEdit13");
    // Rate 0: the ICMS is 0, not what it was.
    n.f.DBEdit17.SetText("0");
    h.script.Clear();
    n.f.SpSalvarClick();
    EXPECT_TRUE(h.script.Texts().empty());
    EXPECT_EQ(h.Query("SELECT ORDEM, ALIQUOTA, VALOR_ICMS FROM REGISTRO61R WHERE COD_61 = " + a + " ORDER BY ORDEM"),
              (Rows{{"1", "18", "8,59"}, {"2", "0", "0"}}));
    // Only the first item still carries tax, so the header falls from 10,77 to 8,59, and the
    // caption under the grid must agree.
    EXPECT_EQ(h.Scalar("SELECT VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + a), "8,59");
    EXPECT_NE(n.f.L_Totais.Caption.find("ICMS: 8,59"), std::string::npos) << n.f.L_Totais.Caption;
}

// Covers three stages at which an item is stopped: the product look-up, the window's own checks on
// saving, and the conversion of a value that the checks let through. In each of them the item
// stays in insert for correction.
TEST(FirebirdNotaD, ItemChecksAndLookUpMessages) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    NotaD n(h);
    n.NewHeader(h, "000003");
    n.f.SpinserirClick();
    EXPECT_EQ(n.f.FocusedControl, "DBEdit13");
    EXPECT_TRUE(n.f.SpSalvar.Enabled);
    EXPECT_FALSE(n.f.Spinserir.Enabled);

    char key = frontend::KeyEnter;
    h.script.Clear();
    n.f.DBEdit13KeyPress(key);
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Entre com o codigo do Produto"});
    EXPECT_EQ(n.f.FocusedControl, "DBEdit13");
    // An unknown code has its own message, different from the one for an empty field.
    n.f.DBEdit13.SetText("0000");
    key = frontend::KeyEnter;
    h.script.Clear();
    n.f.DBEdit13KeyPress(key);
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Nenhum registro encontrado com nome de: 0000"});

    // One set of item values, with the message it must bring up and the control that must then
    // have the focus.
    struct Check {
        const char* quantity;
        const char* value;
        const char* base;
        const char* rate;
        const char* message;
        const char* focus;
    };
    // Each row breaks exactly one field, so the expected message does not depend on the order of
    // the checks. FF, II and NN are letters in place of a percentage and are treated as if no rate
    // had been entered.
    const Check checks[] = {
        {"", "10", "10", "18", "Entre com o codigo!", "DBEdit14"},
        {"1", "", "10", "18", "Entre com o Valor!", "DBEdit15"},
        {"1", "10", "", "18", "Entre com a BASE ICMS!", "DBEdit16"},
        {"1", "10", "10", "", "Entre com a Aliquota!", "DBEdit17"},
        {"1", "10", "10", "FF", "Entre com a Aliquota!", "DBEdit17"},
        {"1", "10", "10", "II", "Entre com a Aliquota!", "DBEdit17"},
        {"1", "10", "10", "NN", "Entre com a Aliquota!", "DBEdit17"},
        {"-2", "10", "10", "18", frontend::InvalidQuantityMessage, "DBEdit14"},
        {"1", "-10", "10", "18", frontend::NegativeValueMessage, "DBEdit15"},
        {"1", "10", "-10", "18", frontend::NegativeValueMessage, "DBEdit16"},
        {"1", "10", "10", "-18", frontend::NegativeValueMessage, "DBEdit17"},
    };
    // The same unsaved item is used for every case, so all four fields are set each time;
    // otherwise a bad value from the case before would be reported in place of the new one.
    for (const Check& c : checks) {
        n.f.DBEdit14.SetText(c.quantity);
        n.f.DBEdit15.SetText(c.value);
        n.f.DBEdit16.SetText(c.base);
        n.f.DBEdit17.SetText(c.rate);
        h.script.Clear();
        n.f.SpSalvarClick();
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{c.message}) << c.rate;
        EXPECT_EQ(n.f.FocusedControl, c.focus);
        EXPECT_EQ(n.f.CDS_61R.State(), TDataSetState::dsInsert);
    }
    // A rate that is no number gets past the checks and fails the save,
    // saying why.
    n.f.DBEdit17.SetText("T18");
    h.script.Clear();
    n.f.SpSalvarClick();
    EXPECT_EQ(FirstLines(h.script.Texts()), std::vector<std::string>{"Erro ao salvar!"});
    EXPECT_NE(LastReason(h.script.Texts()).find("'T18'"), std::string::npos) << LastReason(h.script.Texts());
    n.f.SpCancelarClick();
    EXPECT_TRUE(n.f.Spinserir.Enabled);
    EXPECT_FALSE(n.f.DBEdit17.Invalid());
}

// A negative factor is refused at two points, on Enter in the quantity and again on saving,
// because a user can save without pressing Enter. After each case, the stored item and totals are
// compared with their first state.
TEST(FirebirdNotaD, ANegativeQuantityOrPriceIsRefusedAndNothingIsStored) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    NotaD n(h);
    const std::string a = n.NewHeader(h, "000006");
    n.AddItem(h, "7891000200209", "2");
    ASSERT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    const std::string totals = "SELECT VALOR_TOTAL, BASE_ICMS, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + a;
    const Rows before = h.Query(totals);
    // −2 × 15,90, and 2 × −15,90: refused on Enter in the quantity and on
    // saving; a new item and an item altered alike.
    struct Case {
        int item;   // 0: a new item of coffee; else the item altered
        const char* quantity;
        const char* price;
    };
    // The coffee costs 15,90 and the stored item 4,79. An empty price keeps the one already in the
    // item. A negative unit price brings up the message about the quantity, unlike a negative
    // gross value, which has a message of its own.
    const Case cases[] = {{0, "-2", ""}, {0, "2", "-15,90"}, {1, "-2", ""}, {1, "2", "-4,79"}};
    for (const Case& c : cases) {
        if (c.item) {
            n.f.SelectItem(c.item);
            n.f.SpAlterarClick();
        } else {
            n.f.SpinserirClick();
            n.f.DBEdit13.SetText("7891000100103");
            char key = frontend::KeyEnter;
            n.f.DBEdit13KeyPress(key);
        }
        if (*c.price)
            n.f.DBEdit18.SetText(c.price);
        // The quantity comes after the price because Enter in this field evaluates the two
        // together.
        n.f.DBEdit14.SetText(c.quantity);
        char key = frontend::KeyEnter;
        h.script.Clear();
        n.f.DBEdit14KeyPress(key);
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{frontend::InvalidQuantityMessage}) << c.quantity << c.price;
        EXPECT_EQ(n.f.FocusedControl, "DBEdit14");
        h.script.Clear();
        n.f.SpSalvarClick();
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{frontend::InvalidQuantityMessage}) << c.quantity << c.price;
        // The item must still be open, in insert for a new one and in edit for an altered one, so
        // the check only rules out browsing.
        EXPECT_NE(n.f.CDS_61R.State(), TDataSetState::dsBrowse);
        n.f.SpCancelarClick();
        // The item saved at the start, 2 × 4,79 = 9,58, must be the only one and unchanged.
        EXPECT_EQ(h.Query("SELECT ORDEM, QUANTIDADE, VALOR_UNIT, VALOR_BRUTO FROM REGISTRO61R WHERE COD_61 = " + a),
                  (Rows{{"1", "2", "4,79", "9,58"}}))
            << c.quantity << c.price;
        EXPECT_EQ(h.Query(totals), before) << c.quantity << c.price;
    }
    // Amounts typed in a header without items: refused the same way.
    n.f.SpInserir2Click();
    for (frontend::TDBEdit* amount : {&n.f.DBEdit7, &n.f.DBEdit10}) {
        amount->SetText("-5");
        h.script.Clear();
        n.f.SpSalvar2Click();
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{frontend::NegativeValueMessage}) << amount->Name;
        EXPECT_EQ(n.f.FocusedControl, amount->Name);
        EXPECT_EQ(n.f.CDS_61.State(), TDataSetState::dsInsert);
        // A valid amount is put back so that the next round meets a single negative field.
        // Otherwise the first field would be reported again in place of the second.
        amount->SetText("5");
    }
    n.f.SpCancelar2Click();
}

// An item and the header's totals are saved in one transaction, so when the item is refused both
// must be undone, in the database and in the window. The second half covers an item whose header
// has no code yet.
TEST(FirebirdNotaD, RefusedItemRollsBackItemAndTotalsAndUnsavedHeaderTakesNoItems) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    NotaD n(h);
    const std::string a = n.NewHeader(h, "000004");
    n.AddItem(h, "7891000300305", "2");
    ASSERT_TRUE(h.script.Texts().empty());
    const Rows totals = h.Query("SELECT VALOR_TOTAL, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + a);

    // An item with a CFOP the table lacks is refused by the database.
    n.f.SpinserirClick();
    n.f.DBEdit13.SetText("7891000100103");
    char key = frontend::KeyEnter;
    n.f.DBEdit13KeyPress(key);
    n.f.DBEdit14.SetText("1");
    key = frontend::KeyEnter;
    n.f.DBEdit14KeyPress(key);
    n.f.DBEdit22.SetText("9999");
    h.script.Clear();
    n.f.SpSalvarClick();
    EXPECT_EQ(FirstLines(h.script.Texts()), std::vector<std::string>{"Erro ao salvar!"});
    EXPECT_NE(LastReason(h.script.Texts()).find("violation of FOREIGN KEY constraint \"FK_61R_CFOP\""),
              std::string::npos)
        << LastReason(h.script.Texts());
    EXPECT_FALSE(h.dm.SQLC.InTransaction());
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61R WHERE COD_61 = " + a), "1");
    EXPECT_EQ(h.Query("SELECT VALOR_TOTAL, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + a), totals);
    // The item is back in insert, and the list counts only the one saved before. The header was
    // written in the same save, so it must be browsing again and show the old total.
    EXPECT_EQ(n.f.CDS_61R.State(), TDataSetState::dsInsert);
    EXPECT_EQ(n.f.CDS_61R.RecordCount(), 1);
    EXPECT_EQ(n.f.CDS_61.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(n.f.DBEdit7.Text(), totals[0][0]);
    EXPECT_TRUE(n.f.SpSalvar.Enabled);
    // Mended, it saves.
    n.f.DBEdit22.SetText("5405");
    h.script.Clear();
    n.f.SpSalvarClick();
    EXPECT_TRUE(h.script.Texts().empty());
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61R WHERE COD_61 = " + a), "2");

    // A header still being inserted takes no items.
    n.f.SpInserir2Click();
    // The window lets an item be started while the header is still being inserted; it is the save
    // that is refused, since there is no header code to store with the item.
    n.f.SpinserirClick();
    n.f.DBEdit14.SetText("1");
    n.f.DBEdit15.SetText("1");
    n.f.DBEdit16.SetText("1");
    n.f.DBEdit17.SetText("1");
    h.script.Clear();
    n.f.SpSalvarClick();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Salve a nota antes de gravar os itens."});
    // Looks for items that were stored without a valid invoice, which a count for one invoice
    // would miss.
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61R WHERE COD_61 = 0 OR COD_61 IS NULL"), "0");
    // The item is cancelled before the header. The other way round, cancelling the header would
    // ask first whether to drop the open item.
    n.f.SpCancelarClick();
    n.f.SpCancelar2Click();
}

TEST(FirebirdNotaD, DeletingItemsUpdatesTotalsAndAHeaderGoesOnlyWithoutItems) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    NotaD n(h);
    const std::string a = n.NewHeader(h, "000005");
    n.AddItem(h, "7891000100103", "1");
    n.AddItem(h, "7891000200209", "2");
    // 1 × 15,90 + 2 × 4,79 = 25,48.
    ASSERT_EQ(h.Scalar("SELECT VALOR_TOTAL FROM REGISTRO61 WHERE COD_61 = " + a), "25,48");

    // The header with items: refused by the database, rolled back, kept.
    h.script.Clear();
    h.script.Answer(platform::mrYes);
    // The window leaves it to the foreign key between items and header to refuse this delete, so
    // the failure arrives after the question has been answered Yes.
    n.f.SpExcluir2Click();
    EXPECT_EQ(FirstLines(h.script.Texts()), (std::vector<std::string>{"Confirma para Exclusão", "Erro na Exclusão."}));
    EXPECT_NE(LastReason(h.script.Texts()).find("violation of FOREIGN KEY constraint \"FK_REGISTRO61R_61\""), std::string::npos) << LastReason(h.script.Texts());
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61 WHERE COD_61 = " + a), "1");
    EXPECT_EQ(n.f.DBE_COD.Text(), a);
    EXPECT_EQ(n.f.CDS_61R.RecordCount(), 2);
    EXPECT_FALSE(h.dm.SQLC.InTransaction());

    // An item, No then Yes: the totals follow.
    n.f.SelectItem(1);
    h.script.Clear();
    h.script.Answer(platform::mrNo);
    n.f.SpExcluirClick();
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{"Confirma para Exclusão", "Exclusão Cancelada ."}));
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61R WHERE COD_61 = " + a), "2");
    h.script.Clear();
    h.script.Answer(platform::mrYes);
    n.f.SpExcluirClick();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Confirma para Exclusão"});
    EXPECT_EQ(h.Query("SELECT ORDEM, CODPRODUTO FROM REGISTRO61R WHERE COD_61 = " + a),
              (Rows{{"2", "7891000200209"}}));
    // Only the second item is left: 9,58, with ICMS at 7 % of 0,6706, rounded to 0,67.
    EXPECT_EQ(h.Query("SELECT VALOR_TOTAL, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + a), (Rows{{"9,58", "0,67"}}));
    // A new item after a deletion takes the next free number.
    n.AddItem(h, "7891000300305", "1");
    EXPECT_EQ(h.Query("SELECT ORDEM FROM REGISTRO61R WHERE COD_61 = " + a + " ORDER BY ORDEM"), (Rows{{"2"}, {"3"}}));

    // Without items the header goes.
    for (int i = 0; i < 2; ++i) {
        h.script.Answer(platform::mrYes);
        n.f.SpExcluirClick();
    }
    EXPECT_TRUE(n.f.CDS_61R.IsEmpty());
    ASSERT_TRUE(n.f.CDS_61.Locate("COD_61", platform::TValue(int64_t{std::stoi(a)})));
    h.script.Clear();
    h.script.Answer(platform::mrYes);
    n.f.SpExcluir2Click();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Confirma para Exclusão"});
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61 WHERE COD_61 = " + a), "0");
}

// The pickers write straight into the row being edited in the invoice window. The test therefore
// checks both sides: no picker opens while nothing is in edit, and an opened one writes only to
// the row it was opened for.
TEST(FirebirdNotaD, PickerButtonsRefuseWhileBrowsingAndTheCfopPickerWrites) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    std::function<void(frontend::TFormCadastro&)> onPicker;
    frontend::TCadastroServices services = h.Services();
    // Takes the place of showing a modal window, so the test can act inside the picker while the
    // invoice window waits for it. It is set before the form is built from these services, and it
    // refers to onPicker, so each step can supply a new action.
    services.ShowModal = [&](frontend::TFormCadastro& w) {
        if (onPicker)
            onPicker(w);
    };
    frontend::TForm_NotaD f(services);
    f.FormShow();

    const std::pair<std::function<void()>, const char*> refusals[] = {
        {[&] { f.SpPesq1Click(); }, "Precione Inserir ou Alterar para adicionar um produto!!"},
        {[&] { f.SpPesq2Click(); }, "Precione Inserir ou Alterar Item da Nota!!"},
        {[&] { f.SpPesq3Click(); }, "Precione Inserir ou Alterar  Nota!!"},
        {[&] { f.SpeedButton1Click(); }, "Precione Inserir ou Alterar !!"},
    };
    int shown = 0;
    // Counts the windows opened. It must stay at 0, as the message alone would not show that the
    // picker had stayed shut.
    onPicker = [&](frontend::TFormCadastro&) { ++shown; };
    for (const auto& [click, message] : refusals) {
        h.script.Clear();
        click();
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{message});
        EXPECT_EQ(h.script.Records[0].Kind, platform::TDialogKind::dkShowMessage);
    }
    EXPECT_EQ(shown, 0);

    // The header's CFOP (mode "2"): a double click writes it and closes;
    // a key press there in mode "2" writes too; Esc only closes.
    f.SpInserir2Click();
    onPicker = [&](frontend::TFormCadastro& w) {
        auto& picker = dynamic_cast<frontend::TForm_CFOPS&>(w);
        EXPECT_EQ(picker.PARAM_CFOP, "2");
        // The global pointer refers to the picker only while it is open and must be null again
        // after the call, since the picker no longer exists then.
        EXPECT_EQ(frontend::Form_CFOPS, &picker);
        ASSERT_TRUE(picker.CDS_CFOP.Locate("CF_CODIGO_TRIB", platform::TValue(std::string("6102"))));
        picker.DBGrid1DblClick();
        EXPECT_TRUE(picker.CloseRequested);
    };
    f.SpPesq3Click();
    EXPECT_EQ(f.DBEdit21.Text(), "6102");
    EXPECT_EQ(f.FocusedControl, "DBEdit21");
    EXPECT_EQ(frontend::Form_CFOPS, nullptr);
    onPicker = [&](frontend::TFormCadastro& w) {
        auto& picker = dynamic_cast<frontend::TForm_CFOPS&>(w);
        char esc = frontend::KeyEscape;
        picker.DBGrid1KeyPress(esc);
        EXPECT_TRUE(picker.CloseRequested);
    };
    f.SpPesq3Click();
    // The earlier choice is still there, so Esc has closed the picker without writing its current
    // row.
    EXPECT_EQ(f.DBEdit21.Text(), "6102");
    h.script.Clear();
    f.SpSalvar2Click();
    ASSERT_TRUE(h.script.Texts().empty());

    // The item's CFOP (mode "1"): a letter typed in the grid confirms the
    // row, into the item only.
    f.SpAlterar2Click();
    f.SpinserirClick();
    onPicker = [&](frontend::TFormCadastro& w) {
        auto& picker = dynamic_cast<frontend::TForm_CFOPS&>(w);
        EXPECT_EQ(picker.PARAM_CFOP, "1");
        ASSERT_TRUE(picker.CDS_CFOP.Locate("CF_CODIGO_TRIB", platform::TValue(std::string("5929"))));
        char letter = 'a';
        picker.DBGrid1KeyPress(letter);
        EXPECT_TRUE(picker.CloseRequested);
    };
    f.SpPesq2Click();
    EXPECT_EQ(f.DBEdit22.Text(), "5929");
    EXPECT_EQ(f.DBEdit21.Text(), "6102");

    // Product and client searches ask for the code and fill the row.
    h.script.Clear();
    // These searches ask for the code in an input prompt, so its text is queued before the click.
    // The product also brings its price, and the focus moves on to the quantity.
    h.script.AnswerInput("7891000200209");
    f.SpPesq1Click();
    EXPECT_EQ(f.DBEdit13.Text(), "7891000200209");
    EXPECT_EQ(f.DBEdit18.Text(), "4,79");
    EXPECT_EQ(f.FocusedControl, "DBEdit14");
    h.script.AnswerInput("529.982.247-25");
    f.SpeedButton1Click();
    EXPECT_EQ(f.DBEdit26.Text(), "529.982.247-25");
    f.SpCancelarClick();
    f.SpCancelar2Click();
}

// Here the picker is built directly on the invoice window, past the buttons that would have
// refused to open it. With nothing in edit its own handlers must do nothing, and it stays open, as
// there was no choice to confirm.
TEST(FirebirdNotaD, PickerWritesNothingWhileTheItemIsOnlyBrowsed) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    frontend::TForm_NotaD f(h.Services());
    f.FormShow();
    frontend::TForm_CFOPS picker(h.Services(), &f);
    // The mode is set before FormCreate. The value "1" aims at the item and "2" at the header, and
    // both are only being browsed.
    picker.PARAM_CFOP = "1";
    picker.FormCreate();
    picker.DBGrid1DblClick();
    EXPECT_FALSE(picker.CloseRequested);
    char k = 'x';
    picker.DBGrid1KeyPress(k);
    EXPECT_FALSE(picker.CloseRequested);
    picker.PARAM_CFOP = "2";
    picker.DBGrid1DblClick();
    EXPECT_FALSE(picker.CloseRequested);
}

// Each window keeps its own copy of the items, and those copies go stale as the other till saves.
// The totals and the next item number must therefore come from the database at the moment of
// saving and not from the rows on the screen.
TEST(FirebirdNotaD, TwoTillsOnOneInvoiceKeepTheTotalsEqualToTheItems) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness ha;   // till A
    ha.Connect(fb);
    RegisterHarness hb;   // till B, its own connection
    hb.Connect(fb);
    NotaD a(ha);
    const std::string cod = a.NewHeader(ha, "000080");
    a.AddItem(ha, "7891000100103", "1");   // 15,90; ICMS 18 %: 2,86
    a.AddItem(ha, "7891000200209", "2");   // 9,58; ICMS 7 %: 0,67
    ASSERT_TRUE(ha.script.Texts().empty());
    // One statement reads both sides: columns 0 to 3 are the amounts stored in the header, and
    // columns 4 to 6 are the sums of its items.
    const std::string totals =
        "SELECT h.VALOR_TOTAL, h.BASE_ICMS, h.VALOR_ICMS, h.VALOR_MERC, "
        "(SELECT SUM(VALOR_BRUTO) FROM REGISTRO61R i WHERE i.COD_61 = h.COD_61), "
        "(SELECT SUM(BASE_ICMS) FROM REGISTRO61R i WHERE i.COD_61 = h.COD_61), "
        "(SELECT SUM(VALOR_ICMS) FROM REGISTRO61R i WHERE i.COD_61 = h.COD_61) "
        "FROM REGISTRO61 h WHERE h.COD_61 = " + cod;
    // Compares with fixed amounts and then the header with its items. The fixed amounts catch an
    // error that both sides share, and the pairs show directly which total has drifted.
    auto expectTotalsOfItems = [&](const Rows& expected, const char* when) {
        const Rows r = ha.Query(totals);
        ASSERT_EQ(r.size(), 1u) << when;
        EXPECT_EQ(r, expected) << when;
        EXPECT_EQ(r[0][0], r[0][4]) << when;
        EXPECT_EQ(r[0][1], r[0][5]) << when;
        EXPECT_EQ(r[0][2], r[0][6]) << when;
    };

    // Till B opens the invoice and changes the first item: 3 coffees.
    NotaD b(hb);
    ASSERT_TRUE(b.f.CDS_61.Locate("COD_61", platform::TValue(int64_t{std::stoi(cod)})));
    b.f.SelectHeader(b.f.CDS_61.RecNo());
    ASSERT_EQ(b.f.CDS_61R.RecordCount(), 2);
    b.f.SelectItem(1);
    b.f.SpAlterarClick();
    b.f.DBEdit14.SetText("3");
    char key = frontend::KeyEnter;
    b.f.DBEdit14KeyPress(key);
    hb.script.Clear();
    b.f.SpSalvarClick();
    ASSERT_TRUE(hb.script.Texts().empty()) << hb.script.Texts()[0];
    // The coffee is now 3 × 15,90 = 47,70 with ICMS 8,59. With the second item this gives 57,28
    // and 9,26.
    expectTotalsOfItems({{"57,28", "57,28", "9,26", "57,28", "57,28", "57,28", "9,26"}}, "after B's edit");

    // Till A, still showing the first quantity, adds an item: the totals
    // count B's change.
    EXPECT_EQ(a.f.CDS_61R.RecordCount(), 2);
    a.AddItem(ha, "7891000300305", "1");   // 8,49; ICMS 7 %: 0,59
    ASSERT_TRUE(ha.script.Texts().empty()) << ha.script.Texts()[0];
    // 57,28 + 8,49 = 65,77 and 9,26 + 0,59 = 9,85. Had A summed its own stale rows, with one
    // coffee, the total would have been 33,97.
    expectTotalsOfItems({{"65,77", "65,77", "9,85", "65,77", "65,77", "65,77", "9,85"}}, "after A's item");
    // A now shows what the database holds.
    EXPECT_EQ(a.f.CDS_61R.RecordCount(), 3);
    EXPECT_EQ(a.f.DBEdit7.Text(), "65,77");
    EXPECT_EQ(a.f.CDS_61.ChangeCount(), 0);

    // Till B, which never saw A's item, adds one: its number is the next
    // free one, first time.
    b.AddItem(hb, "4", "1");   // 7,25; ICMS 12 %: 0,87
    EXPECT_TRUE(hb.script.Texts().empty()) << hb.script.Texts()[0];
    EXPECT_EQ(ha.Query("SELECT ORDEM, CODPRODUTO, QUANTIDADE FROM REGISTRO61R WHERE COD_61 = " + cod + " ORDER BY ORDEM"),
              (Rows{{"1", "7891000100103", "3"},
                    {"2", "7891000200209", "2"},
                    {"3", "7891000300305", "1"},
                    {"4", "7891000400401", "1"}}));
    // 65,77 + 7,25 = 73,02 and 9,85 + 0,87 = 10,72.
    expectTotalsOfItems({{"73,02", "73,02", "10,72", "73,02", "73,02", "73,02", "10,72"}}, "after B's item");
    EXPECT_EQ(b.f.CDS_61R.RecordCount(), 4);
    EXPECT_EQ(b.f.DBEdit9.Text(), "10,72");

    // A deletes the first item: the totals follow, B's last item included.
    a.f.SelectItem(1);
    ha.script.Answer(platform::mrYes);
    a.f.SpExcluirClick();
    // The first item goes with the values B gave it, not those A first typed: 73,02 − 47,70 =
    // 25,32 and 10,72 − 8,59 = 2,13.
    expectTotalsOfItems({{"25,32", "25,32", "2,13", "25,32", "25,32", "25,32", "2,13"}}, "after A's delete");
    EXPECT_FALSE(ha.dm.SQLC.InTransaction());
    EXPECT_FALSE(hb.dm.SQLC.InTransaction());
}

// Here the two saves overlap, where the test before ran them one after the other. A must wait for
// the other till's transaction and then work from what it committed, without showing a message.
TEST(FirebirdNotaD, AnItemSavedWhileAnotherTillSavesTheInvoiceWaitsAndGoesInOverWhatItCommitted) {
    PDV_REQUIRE_FIREBIRD(fb);
    // What another till's save of the same invoice holds until it commits,
    // once A waits for it: an item of its own with the header's totals,
    // or the header alone.
    struct Case {
        const char* what;
        bool otherItem;
        const char* aDoes;   // "insert" an item, "alter" item 1's quantity, "header" a change of the header
    };
    const Case cases[] = {
        {"A's new item over the other till's new item", true, "insert"},
        {"A's change of an item over the other till's new item", true, "alter"},
        {"A's change of an item over the other till's header", false, "alter"},
        {"A's header over the other till's new item", true, "header"},
    };
    for (const Case& c : cases) {
        RegisterHarness ha;
        ha.rowWait = 60;   // for a loaded machine: the other till ends as soon as A waits
        ha.Connect(fb);
        NotaD a(ha);
        const std::string cod = a.NewHeader(ha, "000081");
        a.AddItem(ha, "7891000100103", "1");
        a.AddItem(ha, "7891000200209", "2");
        ASSERT_TRUE(ha.script.Texts().empty()) << c.what;
        // The statements that the other till runs and leaves uncommitted. Updating the header is
        // always among them, and that is the row for which A has to wait.
        std::vector<std::string> held;
        if (c.otherItem)
            held.push_back("INSERT INTO REGISTRO61R (ORDEM, CODPRODUTO, QUANTIDADE, VALOR_UNIT, VALOR_BRUTO, "
                           "BASE_ICMS, ALIQUOTA, VALOR_ICMS, COD_61, R_COD_61, DATA_EMISSAO, UNIDADES, CFOP) "
                           "VALUES (3, '7891000300305', 1, 8.49, 8.49, 8.49, 7, 0.59, " + cod + ", " + cod +
                           ", '2024-05-17', 'UN', '5102')");
        // The sums are taken inside the other till's transaction, so they include its own new item
        // when there is one, though A cannot see that item yet.
        held.push_back("UPDATE REGISTRO61 SET "
                       "VALOR_TOTAL = (SELECT SUM(VALOR_BRUTO) FROM REGISTRO61R WHERE COD_61 = " + cod + "), "
                       "BASE_ICMS = (SELECT SUM(BASE_ICMS) FROM REGISTRO61R WHERE COD_61 = " + cod + "), "
                       "VALOR_ICMS = (SELECT SUM(VALOR_ICMS) FROM REGISTRO61R WHERE COD_61 = " + cod + "), "
                       "VALOR_MERC = (SELECT SUM(VALOR_BRUTO) FROM REGISTRO61R WHERE COD_61 = " + cod + ") "
                       "WHERE COD_61 = " + cod);
        OtherTill other(fb, RegisterDatabase::Path(fb), held);
        ASSERT_EQ(other.Error(), "") << c.what;
        // Has to be arranged before A acts. A's save blocks this thread, so nothing further down
        // could release the other till while A is waiting.
        other.EndWhenWaitedFor(true);
        const std::string aDoes = c.aDoes;
        if (aDoes == "insert") {
            a.AddItem(ha, "4", "1");
        } else if (aDoes == "alter") {
            a.f.SelectItem(1);
            a.f.SpAlterarClick();
            // Enter is not pressed after the quantity, so the save has to bring the amounts up to
            // date by itself.
            a.f.DBEdit14.SetText("3");
            a.f.SpSalvarClick();
        } else {
            a.f.SpAlterar2Click();
            a.f.DBEdit5.SetText("000082");
            ha.script.Clear();
            a.f.SpSalvar2Click();
        }
        // If A waited, the other till has already ended. If A did not, this ends it now, and the
        // next check reports the missing wait.
        other.End(false);
        EXPECT_TRUE(other.WaitedFor()) << c.what;
        EXPECT_TRUE(ha.script.Texts().empty()) << c.what << ": " << ha.script.Texts()[0];
        EXPECT_FALSE(ha.dm.SQLC.InTransaction()) << c.what;
        // Built from the case: altering changes only the first quantity, the other till's item
        // holds number 3, and A's own new item must come after it as number 4.
        Rows items = {{"1", "7891000100103", aDoes == "alter" ? "3" : "1"}, {"2", "7891000200209", "2"}};
        if (c.otherItem)
            items.push_back({"3", "7891000300305", "1"});
        if (aDoes == "insert")
            items.push_back({"4", "7891000400401", "1"});
        EXPECT_EQ(ha.Query("SELECT ORDEM, CODPRODUTO, QUANTIDADE FROM REGISTRO61R WHERE COD_61 = " + cod +
                           " ORDER BY ORDEM"),
                  items)
            << c.what;
        // The totals are the sums of every item, the other till's included.
        EXPECT_EQ(ha.Query("SELECT VALOR_TOTAL, BASE_ICMS, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + cod),
                  ha.Query("SELECT SUM(VALOR_BRUTO), SUM(BASE_ICMS), SUM(VALOR_ICMS) FROM REGISTRO61R WHERE COD_61 = " +
                           cod))
            << c.what;
        // Only the header case may change the number. When A saves an item, the header is written
        // for its totals and must keep the rest.
        EXPECT_EQ(ha.Scalar("SELECT NUM_INICIAL FROM REGISTRO61 WHERE COD_61 = " + cod),
                  aDoes == "header" ? "000082" : "000081")
            << c.what;
        // The window shows what the database holds.
        EXPECT_EQ(a.f.CDS_61R.RecordCount(), static_cast<int>(items.size())) << c.what;
    }
}

// The opposite of the test before: the other till does not let go within the wait. Every kind of
// save must give up with a message of its own, not a database error, and leave the typed values
// ready for another attempt.
TEST(FirebirdNotaD, AnItemWhoseInvoiceAnotherTillHoldsPastTheWaitSaysSoAndWritesNothing) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness ha;
    ha.rowWait = 1;
    ha.Connect(fb);
    NotaD a(ha);
    const std::string cod = a.NewHeader(ha, "000083");
    a.AddItem(ha, "7891000100103", "1");
    a.AddItem(ha, "7891000200209", "2");
    ASSERT_TRUE(ha.script.Texts().empty());
    const std::string items = "SELECT ORDEM, QUANTIDADE FROM REGISTRO61R WHERE COD_61 = " + cod + " ORDER BY ORDEM";
    const std::string totals = "SELECT VALOR_TOTAL, VALOR_ICMS FROM REGISTRO61 WHERE COD_61 = " + cod;
    // The state to compare with at the end, read before the other till takes hold of the header.
    const Rows itemsBefore = ha.Query(items), totalsBefore = ha.Query(totals);
    // The other till's update sets a column to its own value. It holds the row like a real save
    // but changes nothing, so any difference found later must come from A. The pointer allows it
    // to be dropped before the test ends.
    auto other = std::make_unique<OtherTill>(
        fb, RegisterDatabase::Path(fb),
        std::vector<std::string>{"UPDATE REGISTRO61 SET VALOR_TOTAL = VALOR_TOTAL WHERE COD_61 = " + cod});
    ASSERT_EQ(other->Error(), "");

    // A new item, an item's change, an item's deletion: nothing written,
    // the cashier told, what was typed kept.
    a.AddItem(ha, "4", "1");
    EXPECT_EQ(ha.script.Texts(), std::vector<std::string>{frontend::TotalsInUseMessage});
    EXPECT_EQ(a.f.CDS_61R.State(), TDataSetState::dsInsert);
    EXPECT_EQ(a.f.DBEdit13.Text(), "7891000400401");
    // The refused item is still open and would stand in the way, so it is cancelled before the
    // next kind of save is tried.
    a.f.SpCancelarClick();
    a.f.SelectItem(2);
    a.f.SpAlterarClick();
    a.f.DBEdit14.SetText("5");
    ha.script.Clear();
    a.f.SpSalvarClick();
    EXPECT_EQ(ha.script.Texts(), std::vector<std::string>{frontend::TotalsInUseMessage});
    EXPECT_EQ(a.f.CDS_61R.State(), TDataSetState::dsEdit);
    EXPECT_EQ(a.f.DBEdit14.Text(), "5");
    a.f.SpCancelarClick();
    ha.script.Clear();
    ha.script.Answer(platform::mrYes);
    a.f.SpExcluirClick();
    // The question comes first, as the lock is met only when the delete is carried out.
    EXPECT_EQ(ha.script.Texts(), (std::vector<std::string>{"Confirma para Exclusão", frontend::TotalsInUseMessage}));
    // The header itself.
    a.f.SpAlterar2Click();
    a.f.DBEdit5.SetText("000084");
    ha.script.Clear();
    a.f.SpSalvar2Click();
    // Saving the header has its own message, different from the one for items that could not
    // update the totals.
    EXPECT_EQ(ha.script.Texts(), std::vector<std::string>{frontend::HeaderInUseMessage});
    EXPECT_EQ(a.f.CDS_61.State(), TDataSetState::dsEdit);
    EXPECT_EQ(ha.Query(items), itemsBefore);
    EXPECT_EQ(ha.Query(totals), totalsBefore);
    EXPECT_EQ(ha.Scalar("SELECT NUM_INICIAL FROM REGISTRO61 WHERE COD_61 = " + cod), "000083");
    EXPECT_FALSE(ha.dm.SQLC.InTransaction());

    // Once the other till is done, the header goes in.
    other->End(true);
    other.reset();
    ha.script.Clear();
    // Nothing is typed again: the same edit that was refused is saved with its number 000084 still
    // in place.
    a.f.SpSalvar2Click();
    EXPECT_TRUE(ha.script.Texts().empty()) << ha.script.Texts()[0];
    EXPECT_EQ(ha.Scalar("SELECT NUM_INICIAL FROM REGISTRO61 WHERE COD_61 = " + cod), "000084");
}

// Header and item are edited side by side in one window, so starting or cancelling a header can
// strand an open item. The window asks before it drops one, and the item buttons must match the
// item's state after either answer.
TEST(FirebirdNotaD, AnItemBeingTypedIsDroppedOnlyOnYesAndItsButtonsFollowIt) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    NotaD n(h);
    const std::string a = n.NewHeader(h, "000081");
    // The five item buttons in a fixed order: insert, alter, save, cancel, delete. The first two
    // and the last are on while browsing, save and cancel while typing, and never a mixture.
    auto itemButtons = [&] {
        return std::vector<bool>{n.f.Spinserir.Enabled, n.f.SpAlterar.Enabled, n.f.SpSalvar.Enabled,
                                 n.f.SpCancelar.Enabled, n.f.SpExcluir.Enabled};
    };
    const std::vector<bool> browsing{true, true, false, false, true}, typing{false, false, true, true, false};
    EXPECT_EQ(itemButtons(), browsing);

    n.f.SpinserirClick();
    n.f.DBEdit13.SetText("7891000100103");
    char key = frontend::KeyEnter;
    n.f.DBEdit13KeyPress(key);
    n.f.DBEdit14.Type("2");
    EXPECT_EQ(itemButtons(), typing);

    // "Inserir Nota": the question, answered by its default, "Não".
    h.script.Clear();
    // No answer is queued, so the question takes its default. Everything is then checked to be as
    // before, including the header, which must not have entered insert.
    n.f.SpInserir2Click();
    ASSERT_EQ(h.script.Texts(), std::vector<std::string>{frontend::DiscardItemQuestion});
    EXPECT_EQ(h.script.Records[0].Default, platform::TMsgDlgBtn::mbNo);
    EXPECT_EQ(n.f.CDS_61R.State(), TDataSetState::dsInsert);
    EXPECT_EQ(n.f.CDS_61.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(n.f.DBEdit14.Text(), "2");
    EXPECT_EQ(itemButtons(), typing);
    // The menu entry asks the same.
    h.script.Clear();
    n.f.N1Click();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{frontend::DiscardItemQuestion});
    EXPECT_EQ(n.f.CDS_61R.State(), TDataSetState::dsInsert);

    // Yes: the item goes, the new header starts, the item buttons follow.
    h.script.Clear();
    h.script.Answer(platform::mrYes);
    // The order of effects matters: the open item is dropped first and then the header insert
    // starts, with the item buttons back to browsing because no item is open any more.
    n.f.SpInserir2Click();
    EXPECT_EQ(n.f.CDS_61R.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(n.f.CDS_61.State(), TDataSetState::dsInsert);
    EXPECT_EQ(itemButtons(), browsing);
    EXPECT_TRUE(n.f.SpSalvar2.Enabled);
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61R WHERE COD_61 = " + a), "0");

    // An item typed for the header being inserted: cancelling that header
    // asks too, as the item would have no header.
    n.f.SpinserirClick();
    n.f.DBEdit14.SetText("1");
    h.script.Clear();
    // Again answered by the default No, so header and item both stay in insert.
    n.f.SpCancelar2Click();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{frontend::DiscardItemQuestion});
    EXPECT_EQ(n.f.CDS_61.State(), TDataSetState::dsInsert);
    EXPECT_EQ(n.f.CDS_61R.State(), TDataSetState::dsInsert);
    // Saving the header instead keeps the item, which then saves under it.
    n.f.DBEdit5.SetText("000082");
    h.script.Clear();
    // Saving is the one header action here that asks nothing, as it gives the waiting item a code
    // to belong to. The item must stay open with its typed quantity across the save.
    n.f.SpSalvar2Click();
    EXPECT_TRUE(h.script.Texts().empty());
    const std::string b = n.f.DBE_COD.Text();
    EXPECT_EQ(n.f.CDS_61R.State(), TDataSetState::dsInsert);
    EXPECT_EQ(n.f.DBEdit14.Text(), "1");
    n.f.DBEdit13.SetText("7891000200209");
    key = frontend::KeyEnter;
    n.f.DBEdit13KeyPress(key);
    n.f.DBEdit14.SetText("1");
    key = frontend::KeyEnter;
    n.f.DBEdit14KeyPress(key);
    n.f.SpSalvarClick();
    EXPECT_TRUE(h.script.Texts().empty()) << h.script.Texts()[0];
    // Stored under the new header's code and numbered from 1, although the item was started before
    // that header had a code.
    EXPECT_EQ(h.Query("SELECT ORDEM, CODPRODUTO FROM REGISTRO61R WHERE COD_61 = " + b),
              (Rows{{"1", "7891000200209"}}));
    EXPECT_EQ(itemButtons(), browsing);
    // Save and cancel with no item in edit do nothing.
    h.script.Clear();
    n.f.SpSalvarClick();
    n.f.SpCancelarClick();
    EXPECT_TRUE(h.script.Texts().empty());
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61R WHERE COD_61 = " + b), "1");
}

// Goes through the delete buttons of all three windows in two situations. With an empty list there
// is nothing to ask about, and with a row present an unanswered question must keep it.
TEST(FirebirdRegisters, DeletingAsksWithNoAsTheDefaultAndAnEmptyListHasNothingToDelete) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    const std::vector<std::string> nothing{frontend::NothingToDelete};
    const std::vector<std::string> refused{"Confirma para Exclusão", "Exclusão Cancelada ."};

    // Carriers and CFOPs, each shown as an empty list and as a full one.
    {
        frontend::TForm_Transportadores f(h.Services());
        f.FormCreate();
        // The query is replaced after FormCreate and before FormShow, because FormShow loads the
        // list here. In the CFOP window below it must be replaced before FormCreate, which loads
        // that list.
        f.SQLD_Transp.SetCommandText("select * from TRANSPORTADORES where TRANS_ID < 0");
        f.FormShow();
        ASSERT_TRUE(f.CDS_Transp.IsEmpty());
        h.script.Clear();
        f.SpexcluirClick();
        EXPECT_EQ(h.script.Texts(), nothing);
        EXPECT_TRUE(f.Spinserir.Enabled);
    }
    {
        Carriers c(h);
        c.Insert(h, "CRUD Fica", "529.982.247-25");
        const std::string id = c.f.db_codigo.Text();
        h.script.Clear();
        // No answer is queued, so the question falls to its default and the click ends with the
        // cancellation message.
        c.f.SpexcluirClick();
        EXPECT_EQ(h.script.Texts(), refused);
        EXPECT_EQ(h.script.Records[0].Default, platform::TMsgDlgBtn::mbNo);
        EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM TRANSPORTADORES WHERE TRANS_ID = " + id), "1");
    }
    {
        frontend::TForm_CFOPS f(h.Services());
        f.SQLD_CFOP.SetCommandText("select CF_CODIGO_TRIB, CF_DESCRICAO from CFOP where CF_CODIGO_TRIB = ''");
        f.FormCreate();
        ASSERT_TRUE(f.CDS_CFOP.IsEmpty());
        h.script.Clear();
        f.SpExcluirClick();
        EXPECT_EQ(h.script.Texts(), nothing);
    }
    {
        frontend::TForm_CFOPS f(h.Services());
        f.FormCreate();
        ASSERT_TRUE(f.CDS_CFOP.Locate("CF_CODIGO_TRIB", platform::TValue(std::string("5929"))));
        h.script.Clear();
        f.SpExcluirClick();
        EXPECT_EQ(h.script.Texts(), refused);
        EXPECT_EQ(h.script.Records[0].Default, platform::TMsgDlgBtn::mbNo);
        EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM CFOP WHERE CF_CODIGO_TRIB = '5929'"), "1");
    }

    // Model 02: a new header has no items; with one, the default keeps it.
    NotaD n(h);
    const std::string a = n.NewHeader(h, "000083");
    h.script.Clear();
    // The header was just saved and has no items, so the item button finds an empty list even
    // though a header is current.
    n.f.SpExcluirClick();
    EXPECT_EQ(h.script.Texts(), nothing);
    n.AddItem(h, "7891000100103", "1");
    h.script.Clear();
    n.f.SpExcluirClick();
    EXPECT_EQ(h.script.Texts(), refused);
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61R WHERE COD_61 = " + a), "1");
    h.script.Clear();
    // The invoice has an item now, but the default No ends the matter before the database's
    // foreign key is ever asked.
    n.f.SpExcluir2Click();
    EXPECT_EQ(h.script.Texts(), refused);
    EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM REGISTRO61 WHERE COD_61 = " + a), "1");
    // An empty header list.
    frontend::TForm_NotaD empty(h.Services());
    empty.FormShow();
    // No header has the code 0, so the filter leaves the window with an empty list.
    empty.Edit1.Text = "0";
    empty.Edit1Change();
    ASSERT_TRUE(empty.CDS_61.IsEmpty());
    h.script.Clear();
    empty.SpExcluir2Click();
    EXPECT_EQ(h.script.Texts(), nothing);
}

// ---------------------------------------------------------------- manager access

TEST(FirebirdManagerAccess, OnlyAKnownUserWithItsCodeAndRightsOpensTheManagerWindow) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    h.Exec("DELETE FROM ACESSO WHERE USUARIO IN ('GERENTE', 'SEMDIREITO')");
    // Access codes as the login computes them (1234 → 617005).
    h.Exec("INSERT INTO ACESSO (USUARIO, SENHA, LOJA) VALUES ('GERENTE', '617005', '002')");
    h.Exec("INSERT INTO ACESSO (USUARIO, SENHA, LOJA) VALUES ('SEMDIREITO', '617005', '001')");
    {
        frontend::TAcessoGerencial rights;
        // The file is written and saved before the windows are created, since each of them reads
        // it for itself. The shop in each row is the same as in that user's ACESSO row.
        rights.Open(h.root.Path() + "/Acesso_Gerencial.xlm");
        rights.Rows.push_back({"GERENTE", "002", "Gerente", {"S", "N", "S"}});
        rights.Rows.push_back({"SEMDIREITO", "001", "Sem direito", {"N"}});
        rights.Save();
    }
    struct Case {
        const char* user;
        const char* password;
        std::vector<std::string> messages;
        bool opens;
    };
    // An unknown user and a wrong code give the same message. A code that is no number gives
    // another. SEMDIREITO has a row with no right granted and CAIXA has no row at all; both are
    // refused alike.
    const Case cases[] = {
        {"", "1234", {"Entre com nome de Usuário."}, false},
        {"GERENTE", "9999", {"Usuário e Senha nao conferem!"}, false},
        {"GERENTE", "", {"Usuário e Senha nao conferem!"}, false},
        {"NINGUEM", "1234", {"Usuário e Senha nao conferem!"}, false},
        {"GERENTE", "12a4", {"Erro !!"}, false},
        {"SEMDIREITO", "1234", {"Usuário sem acesso gerencial."}, false},
        {"CAIXA", "1234", {"Usuário sem acesso gerencial."}, false},
        {"GERENTE", "1234", {}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> granted;
        std::string shownUser;
        // Takes the place of the manager window and notes what it was given. It runs only if
        // access is granted, so both variables stay empty in the refused cases.
        frontend::TForm_Usuariopdv f(h.Services(), [&](frontend::TForm_Gerencial& m) {
            granted = m.Direitos;
            shownUser = m.LUsuario.Caption;
        });
        // Set before FormCreate, so that the window looks for the rights file in the harness's
        // folder.
        f.ProgramFolder = h.root.Path();
        f.FormCreate();
        h.script.Clear();
        f.Edit1.Text = c.user;
        f.Edit2.Text = c.password;
        char enter = frontend::KeyEnter;
        f.Edit2KeyPress(enter);
        EXPECT_EQ(h.script.Texts(), c.messages) << c.user << "/" << c.password;
        EXPECT_EQ(f.ManagerOpened(), c.opens) << c.user << "/" << c.password;
        EXPECT_EQ(f.CloseRequested, c.opens);
        // The typed password must not stay in the window after an attempt, whether it succeeded or
        // not.
        EXPECT_TRUE(f.Senha.empty());
        if (c.opens) {
            // The position in the row gives the right its number: S, N, S grants the first and the
            // third, so A1 and A3.
            EXPECT_EQ(granted, (std::vector<std::string>{"A1", "A3"}));
            EXPECT_EQ(shownUser, "Gerente: GERENTE");
        }
    }
}

// With no manager at all, nobody could open the window that grants access. The test follows the
// way out: a message that explains it, the grant from the command line, and then the usual refusal
// for everyone else.
TEST(FirebirdManagerAccess, OnAFreshRootTheFirstManagerIsGrantedFromTheCommandLine) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    // Builds a new window for each attempt, so the rights file is read afresh and a grant made in
    // between is seen. The messages of the attempt stay in the script for the caller.
    auto tryAccess = [&](const std::string& user) {
        bool opened = false;
        frontend::TForm_Usuariopdv f(h.Services(), [&](frontend::TForm_Gerencial&) { opened = true; });
        f.FormCreate();   // the rights file in the mapped C:\BESK70, as the program keeps it
        h.script.Clear();
        f.Edit1.Text = user;
        f.Edit2.Text = "1234";
        char enter = frontend::KeyEnter;
        f.Edit2KeyPress(enter);
        return opened;
    };
    // A fresh root: the file is created empty, and the window says how the
    // first manager is granted.
    EXPECT_FALSE(tryAccess("CAIXA"));
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{frontend::NoManagerMessage});
    EXPECT_EQ(frontend::RightsFilePath(), h.root.Map("C:\\BESK70\\Acesso_Gerencial.xlm"));

    std::string root = h.root.Path();
    std::vector<std::string> args = {"pdv", "--gerente", "CAIXA", "--root", root};
    // RunPdv takes arguments like main does, as pointers to writable text. They point into the
    // strings of args, which must therefore stay alive and unchanged during the call.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    testing::internal::CaptureStdout();
    EXPECT_EQ(frontend::RunPdv(static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Acesso gerencial concedido a CAIXA"), std::string::npos);
    frontend::TAcessoGerencial file;
    file.Open(frontend::RightsFilePath());
    // Granted as "CAIXA" and found as "caixa": the look-up ignores case.
    ASSERT_NE(file.Find("caixa"), nullptr);
    // The first manager receives every one of the 19 rights.
    EXPECT_EQ(file.Find("caixa")->Direitos, std::vector<std::string>(19, "S"));
    // The mask keeps only the bits for group and others, and none may be set, so the file is open
    // to its owner alone.
    EXPECT_EQ(std::filesystem::status(frontend::RightsFilePath()).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    EXPECT_TRUE(tryAccess("CAIXA"));
    EXPECT_TRUE(h.script.Texts().empty());
    // Once a manager exists, another user is refused as before.
    h.Exec("UPDATE OR INSERT INTO ACESSO (USUARIO, SENHA, LOJA) VALUES ('SEMDIREITO', '617005', '001') "
           "MATCHING (USUARIO)");
    // The message is now the ordinary refusal. The hint about the command line appears only while
    // there is no manager.
    EXPECT_FALSE(tryAccess("SEMDIREITO"));
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Usuário sem acesso gerencial."});
}

// ---------------------------------------------------------------- the client dataset alone

TEST(FirebirdClientDataSet, ChangeLogIsAppliedInOrderAndARefusedRowRaises) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    // RECREATE also replaces a table left by a run that was stopped. The five-character limit on
    // NOME is what the refused updates below run into.
    h.Exec("RECREATE TABLE CDS_TESTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(5), VALOR NUMERIC(15,2), "
           "DIA DATE)");
    h.Exec("INSERT INTO CDS_TESTE VALUES (1, 'um', 1.5, '2024-05-17')");
    KeyedRows rows(h, "select ID, NOME, VALOR, DIA from CDS_TESTE order by ID");
    platform::TDataSetProvider& p = rows.p;
    platform::TClientDataSet& cds = rows.cds;
    cds.Open();
    // The provider works out which table to write to from the select statement; nobody has told it
    // the name.
    EXPECT_EQ(p.TableName(), "CDS_TESTE");

    // Writing needs insert or edit.
    EXPECT_THROW(cds.FieldByName("NOME").SetAsString("x"), platform::EDatabaseError);
    cds.Insert();
    cds.FieldByName("ID").SetAsInteger(2);
    cds.FieldByName("NOME").SetAsString("dois");
    cds.FieldByName("VALOR").SetAsString("2,25");
    cds.Post();
    cds.First();
    cds.Edit();
    cds.FieldByName("NOME").SetAsString("UM");
    // An empty text in a date field is stored as NULL, as the query after the apply shows.
    cds.FieldByName("DIA").SetAsString("");
    cds.Post();
    EXPECT_EQ(cds.ChangeCount(), 2);
    EXPECT_EQ(cds.RecordCount(), 2);
    // 1,5 + 2,25 = 3,75: the sum runs over the rows in memory, including the one not yet applied.
    EXPECT_DOUBLE_EQ(cds.Sum("VALOR"), 3.75);
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(h.Query("SELECT ID, NOME, VALOR, DIA FROM CDS_TESTE ORDER BY ID"),
              (Rows{{"1", "UM", "1,5", "<null>"}, {"2", "dois", "2,25", "<null>"}}));

    // A refused row (text too long) raises whatever error count is
    // allowed, and the log stays for the caller to decide.
    for (int maxErrors : {0, -1, 10}) {
        // Needed in every round, because CancelUpdates leaves the cursor on the first row; that is
        // why the check at the end of the loop reads "UM" and not "dois".
        cds.Last();
        cds.Edit();
        cds.FieldByName("NOME").SetAsString("longo demais");
        // Posting accepts the long text. The length is checked by the database, so the error comes
        // only when the change is applied.
        cds.Post();
        EXPECT_THROW(cds.ApplyUpdates(maxErrors), platform::EDatabaseError) << maxErrors;
        EXPECT_EQ(cds.ChangeCount(), 1);
        cds.CancelUpdates();
        EXPECT_EQ(cds.FieldByName("NOME").AsString(), "UM");
    }
    // A row gone from the table: the update finds nothing and raises.
    h.Exec("DELETE FROM CDS_TESTE WHERE ID = 2");
    // The dataset still holds the row that has just been deleted from the table. An update or a
    // delete that matches no row must raise, as the user would otherwise believe it was stored.
    cds.Last();
    cds.Edit();
    cds.FieldByName("NOME").SetAsString("tres");
    cds.Post();
    EXPECT_THROW(cds.ApplyUpdates(-1), platform::EDatabaseError);
    cds.CancelUpdates();
    cds.Last();
    cds.Delete();
    EXPECT_THROW(cds.ApplyUpdates(-1), platform::EDatabaseError);

    // A save point brings back rows, log and edit state as they were.
    cds.CancelUpdates();
    cds.First();
    cds.Edit();
    cds.FieldByName("NOME").SetAsString("novo");
    // Taken in the middle of an edit, so it has to remember the unposted text as well as the rows
    // and the log. The post and the delete after it must both disappear.
    const auto point = cds.SavePoint();
    cds.Post();
    cds.Delete();
    cds.RollbackTo(point);
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(cds.FieldByName("NOME").AsString(), "novo");
    // Two rows, although the table has only one left: going back restores the dataset's own memory
    // and does not read the database.
    EXPECT_EQ(cds.RecordCount(), 2);
    cds.Cancel();
    cds.Close();
    h.Exec("DROP TABLE CDS_TESTE");
}

// In upWhereAll mode the write looks for the row by the old values of its columns as well as its
// key, so a change by someone else makes it miss and raise EUpdateConflict. With upWhereKeyOnly
// the key is enough and the write goes through.
TEST(FirebirdClientDataSet, WriteOverAnotherUsersChangeIsRefusedInTheCheckedMode) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;   // this user
    h.Connect(fb);
    RegisterHarness other;   // another user, its own connection
    other.Connect(fb);
    h.Exec("RECREATE TABLE CDS_CONC (ID INTEGER NOT NULL PRIMARY KEY, QTD NUMERIC(15,3), PRECO NUMERIC(15,3), "
           "VALOR NUMERIC(15,2), NOTA VARCHAR(10))");
    enum class When { before, during };   // before this user's transaction starts, or inside it
    enum class Write { update, remove };  // this user's change: QTD 10, VALOR 30, NOTA 'minha'; or a delete
    struct Case {
        const char* what;
        platform::TUpdateMode mode;
        Write write;
        const char* readOnly;   // a column shown but never written ("" for none)
        std::vector<std::string> others;   // the other user's statements
        When when;
        bool refused;
        bool rowGone;
        Rows stored;   // QTD, PRECO, VALOR, NOTA afterwards
    };
    using platform::TUpdateMode;
    const std::string price = "UPDATE CDS_CONC SET PRECO = 8";
    const std::string gone = "DELETE FROM CDS_CONC";
    const Write update = Write::update, remove = Write::remove;
    // The row starts as 2, 3, 6, 'x'. With the price changed to 8, a search for the old 3 finds
    // nothing and the other user's row stays. A column marked read-only is neither compared nor
    // written, so 'dele' survives. Key-only updates write just the changed columns, which keeps
    // the price of 8.
    const Case cases[] = {
        {"nobody else", TUpdateMode::upWhereAll, update, "", {}, When::before, false, false, {{"10", "3", "30", "minha"}}},
        {"price changed", TUpdateMode::upWhereAll, update, "", {price}, When::before, true, false, {{"2", "8", "6", "x"}}},
        {"price changed inside the transaction", TUpdateMode::upWhereAll, update, "", {price}, When::during, true, false,
         {{"2", "8", "6", "x"}}},
        {"row deleted", TUpdateMode::upWhereAll, update, "", {gone}, When::before, true, true, {}},
        {"a column never written", TUpdateMode::upWhereAll, update, "NOTA", {"UPDATE CDS_CONC SET NOTA = 'dele'"},
         When::before, false, false, {{"10", "3", "30", "dele"}}},
        {"key only: the columns changed", TUpdateMode::upWhereKeyOnly, update, "", {price}, When::before, false, false,
         {{"10", "8", "30", "minha"}}},
        {"delete, nobody else", TUpdateMode::upWhereAll, remove, "", {}, When::before, false, false, {}},
        {"delete over a changed price", TUpdateMode::upWhereAll, remove, "", {price}, When::before, true, false,
         {{"2", "8", "6", "x"}}},
        {"delete over a changed price inside the transaction", TUpdateMode::upWhereAll, remove, "", {price},
         When::during, true, false, {{"2", "8", "6", "x"}}},
        {"delete over another row under the same key", TUpdateMode::upWhereAll, remove, "",
         {gone, "INSERT INTO CDS_CONC VALUES (1, 1, 4, 4, 'nova')"}, When::before, true, false,
         {{"1", "4", "4", "nova"}}},
        {"delete over a deletion", TUpdateMode::upWhereAll, remove, "", {gone}, When::before, true, true, {}},
        {"delete, key only", TUpdateMode::upWhereKeyOnly, remove, "", {price}, When::before, false, false, {}},
    };
    const platform::TTransactionDesc td = frontend::FrontendTransaction();
    for (const Case& c : cases) {
        // Each case starts from the same single row, whatever the previous one stored or deleted.
        h.Exec("DELETE FROM CDS_CONC");
        h.Exec("INSERT INTO CDS_CONC VALUES (1, 2, 3, 6, 'x')");
        KeyedRows rows(h, "select ID, QTD, PRECO, VALOR, NOTA from CDS_CONC");
        if (*c.readOnly)
            rows.p.ReadOnlyFields = {c.readOnly};
        rows.p.UpdateMode = c.mode;
        platform::TClientDataSet& cds = rows.cds;
        cds.Open();
        if (c.write == Write::update) {
            cds.Edit();
            cds.FieldByName("QTD").SetAsFloat(10);
            cds.FieldByName("VALOR").SetAsFloat(30);
            cds.FieldByName("NOTA").SetAsString("minha");
            cds.Post();
        } else {
            cds.Delete();
        }
        // Runs on the other connection and is committed there, at the moment the case asks for:
        // before this user's transaction or after its snapshot has been taken.
        auto others = [&] {
            for (const std::string& sql : c.others)
                other.Exec(sql);
        };
        if (c.when == When::before)
            others();
        h.dm.SQLC.StartTransaction(td);
        // Any read will do. It fixes what this transaction sees, so a later change by the other
        // user stays invisible to it and is met only when it writes to the row.
        h.Query("select count(*) from RDB$DATABASE");   // the transaction's snapshot is taken
        if (c.when == When::during)
            others();
        bool refused = false, rowGone = false;
        try {
            cds.ApplyUpdates(-1);
            h.dm.SQLC.Commit(td);
        } catch (const platform::EUpdateConflict& e) {
            // Only a conflict is caught, so any other database error fails the test. RowGone tells
            // a deleted row from a changed one; a new row under the same key counts as changed.
            refused = true;
            rowGone = e.RowGone();
            EXPECT_FALSE(e.Reason().empty()) << c.what;
            h.dm.SQLC.Rollback(td);
        }
        EXPECT_EQ(refused, c.refused) << c.what;
        EXPECT_EQ(rowGone, c.rowGone) << c.what;
        // A refused change stays in the log for the caller to decide on, and an applied one leaves
        // it.
        EXPECT_EQ(cds.ChangeCount(), c.refused ? 1 : 0) << c.what;
        EXPECT_EQ(h.Query("SELECT QTD, PRECO, VALOR, NOTA FROM CDS_CONC"), c.stored) << c.what;
        cds.Close();
    }
    h.Exec("DROP TABLE CDS_CONC");
}

// Reading one row again must replace its values, drop this user's unapplied change to it, and
// leave the neighbours alone. If the row no longer exists it is taken out of the list, and the
// result is false.
TEST(FirebirdClientDataSet, RefreshRecordReadsTheRowAgainOrDropsIt) {
    PDV_REQUIRE_FIREBIRD(fb);
    RegisterHarness h;
    h.Connect(fb);
    RegisterHarness other;
    other.Connect(fb);
    h.Exec("RECREATE TABLE CDS_RELE (ID INTEGER NOT NULL PRIMARY KEY, PRECO NUMERIC(15,2), NOTA VARCHAR(10))");
    struct Case {
        const char* what;
        std::string others;   // the other user's statement on row 2
        bool pendingEdit;     // this user's change to the row, not applied
        bool found;
        Rows shown;   // ID, PRECO, NOTA of the rows afterwards
    };
    const Case cases[] = {
        // NOTA is read-only here: shown as read, never read again.
        {"changed", "UPDATE CDS_RELE SET PRECO = 8, NOTA = 'dele' WHERE ID = 2", false, true,
         {{"1", "1", "x"}, {"2", "8", "y"}, {"3", "3", "z"}}},
        {"changed, this user's pending edit dropped", "UPDATE CDS_RELE SET PRECO = 8 WHERE ID = 2", true, true,
         {{"1", "1", "x"}, {"2", "8", "y"}, {"3", "3", "z"}}},
        {"deleted", "DELETE FROM CDS_RELE WHERE ID = 2", false, false, {{"1", "1", "x"}, {"3", "3", "z"}}},
    };
    for (const Case& c : cases) {
        h.Exec("DELETE FROM CDS_RELE");
        h.Exec("INSERT INTO CDS_RELE VALUES (1, 1, 'x')");
        h.Exec("INSERT INTO CDS_RELE VALUES (2, 2, 'y')");
        h.Exec("INSERT INTO CDS_RELE VALUES (3, 3, 'z')");
        KeyedRows rows(h, "select ID, PRECO, NOTA from CDS_RELE order by ID");
        rows.p.ReadOnlyFields = {"NOTA"};
        platform::TClientDataSet& cds = rows.cds;
        cds.Open();
        // The row in the middle is used, so that damage to a row on either side would show in the
        // comparison.
        cds.SetRecNo(2);
        if (c.pendingEdit) {
            cds.Edit();
            // 99 is posted but not applied. After the refresh the row must show the database's 8,
            // and the log must be empty, or the next apply would still write the 99.
            cds.FieldByName("PRECO").SetAsFloat(99);
            cds.Post();
        }
        other.Exec(c.others);
        EXPECT_EQ(cds.RefreshRecord(), c.found) << c.what;
        EXPECT_EQ(cds.ChangeCount(), 0) << c.what;
        Rows shown;
        // Walks the rows by number and stops after the last one; the condition keeps an empty list
        // from being read at all.
        for (cds.First(); cds.RecordCount() > 0;) {
            shown.push_back({cds.FieldByName("ID").AsString(), cds.FieldByName("PRECO").AsString(),
                             cds.FieldByName("NOTA").AsString()});
            if (cds.RecNo() == cds.RecordCount())
                break;
            cds.Next();
        }
        EXPECT_EQ(shown, c.shown) << c.what;
        cds.Close();
    }
    h.Exec("DROP TABLE CDS_RELE");
}

// ---------------------------------------------------------------- upgrade

TEST(FirebirdUpgrade, UpgradeScriptAddsTheProceduresAndKeepsTheRows) {
    PDV_REQUIRE_FIREBIRD(fb);
    std::ostringstream name;
    // The process number in the name keeps test runs at the same time from using the same file.
    name << fb.Dir << "/upgrade-" << ::getpid() << ".fdb";
    const std::string path = name.str();
    CreateDatabase(fb, fb.ConnectionString(path));
    EnsureQtApplication();
    {
        frontend::TDM dm;
        OpenWith(dm, fb, path);
        // As a database of the previous version: without the carriers'
        // search procedure, with rows of its own.
        Exec(dm, "DROP PROCEDURE PESQ_TRANSP_CPF_CNPJ");
        Exec(dm, "INSERT INTO TRANSPORTADORES (TRANS_NOME_RAZAO, TRANS_CPF_CNPJ) VALUES ('Antiga', '52998224725')");
        Exec(dm, "INSERT INTO REGISTRO61 (COD_61, MODELO) VALUES (5, '02')");
        // The connection is closed before the script changes the structure of the database through
        // a connection of its own.
        dm.SQLC.Close();
    }
    ::setenv("ISC_USER", fb.User.c_str(), 1);
    ::setenv("ISC_PASSWORD", fb.Password.c_str(), 1);
    // The path and the connection string are quoted so that spaces in them survive the shell. User
    // and password are not part of the command, since Firebird's tools read them from the
    // environment variables set above.
    const std::string cmd = "'" + std::string(PDV_SOURCE_DIR) + "/frontend/db/upgrade-database' '" +
                            fb.ConnectionString(path) + "' >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // Twice: the script can run on an up-to-date database.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    ::unsetenv("ISC_PASSWORD");
    frontend::TDM dm;
    OpenWith(dm, fb, path);
    platform::TSQLDataSet q("q");
    q.SQLConnection = &dm.SQLC;
    // The procedure was dropped before the script ran, so the call works only if the script has
    // put it back. The row it finds was inserted before the upgrade, which shows that the data was
    // kept.
    q.SetCommandText("select TRANS_NOME_RAZAO from PESQ_TRANSP_CPF_CNPJ('52998224725', NULL)");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsString(), "Antiga");
    q.Close();
    q.SetCommandText("select count(*) from REGISTRO61");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    q.Close();
    // Closed before the file is removed. The error code variant of remove does not throw, so a
    // file that cannot be deleted does not fail the test.
    dm.SQLC.Close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
}
