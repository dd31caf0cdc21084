// The shop database made from frontend/db, reached through TDM/TDMC and
// the database layer: procedure parameters, the rows they write, the
// selectable procedures, transactions and persistent fields.
#include <gtest/gtest.h>

#include <chrono>

#include "TestSupport.h"
#include "core/DateTime.h"
#include "frontend/U_DM.h"
#include "frontend/U_DMC.h"
#include "frontend/U_Funcoes.h"
#include "platform/db/Db.h"

using namespace pdvtest;
using platform::TParamType;

namespace {

// A data module connected to the shared test database.
struct Connected {
    // The order matters: the Qt application must exist before the connection is used, and both the
    // parameters and the password provider must be set before Open, which is where they are
    // needed. A failure in Open leaves the constructor by exception, so a test never runs with a
    // half-connected object.
    explicit Connected(const FirebirdServer& fb) {
        EnsureQtApplication();
        dm.SQLC.Params = {"DriverName=Interbase", "Database=" + fb.ConnectionString(SharedDatabase(fb)),
                          "User_Name=sysdba", "Password=", "RoleName=RoleName"};
        // The password is copied into a local string and captured by value, so the provider stored
        // in the connection does not depend on the lifetime of the server object passed in.
        const std::string password = fb.Password;
        dm.SQLC.PasswordProvider = [password] { return password; };
        dm.SQLC.Open();
    }
    // Rows of a query as text, column by column.
    std::vector<std::vector<std::string>> Rows(const std::string& sql, const std::vector<std::string>& args = {}) {
        // The text is set before the arguments because they are bound by position to the
        // parameters of that text: args[0] goes to Params[0], args[1] to Params[1]. Every argument
        // is sent as a string, whatever the type of the column it is compared with.
        platform::TSQLDataSet q("q");
        q.SQLConnection = &dm.SQLC;
        q.SetCommandText(sql);
        for (size_t i = 0; i < args.size(); ++i)
            q.Params[static_cast<int>(i)].SetAsString(args[i]);
        q.Open();
        std::vector<std::vector<std::string>> out;
        for (; !q.Eof(); q.Next()) {
            std::vector<std::string> row;
            // A NULL column becomes the text "<null>", so a test can tell it from a column holding
            // an empty string. Other values come out in the text form of AsString, such as
            // "150,25" for a number.
            for (int i = 0; i < q.FieldCount(); ++i)
                row.push_back(q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString());
            out.push_back(row);
        }
        return out;
    }
    // dmc is built from dm, so dm has to stay declared first: members are initialised in
    // declaration order and destroyed in reverse, which keeps dm alive for as long as dmc refers
    // to it.
    frontend::TDM dm;
    frontend::TDMC dmc{dm};
};

// Gives a name that rows left in the shared database by other runs are unlikely to have. The clock
// count is cut to at most nine digits, so 12345678901 with the prefix "OP" gives "OP345678901".
// The number is not padded, so a small remainder gives a shorter name.
std::string Unique(const std::string& prefix) {
    return prefix + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000000);
}

// Keeps the order in which the component lists its parameters, so comparing the result with a list
// checks order as well as names. Parameters of another kind, such as outputs, are left out.
std::vector<std::string> InputNames(platform::TSQLStoredProc& p) {
    std::vector<std::string> out;
    for (int i = 0; i < p.Params().Count(); ++i)
        if (p.Params()[i].ParamType == TParamType::ptInput)
            out.push_back(p.Params()[i].Name);
    return out;
}

// One descriptor serves for starting, committing and rolling back, so the calls in a test always
// refer to the same transaction.
const platform::TTransactionDesc kTD{1, 0, platform::TTransIsolationLevel::xilREADCOMMITTED};

} // namespace

class FirebirdSchema : public ::testing::Test {};

TEST_F(FirebirdSchema, ProceduresTakeTheFrontEndsParameters) {
    PDV_REQUIRE_FIREBIRD(fb);
    Connected c(fb);
    // Just the number is checked here, because the front end fills this procedure by position; the
    // movement test below shows which positions it sets.
    EXPECT_EQ(InputNames(c.dm.SPC_IVendas).size(), 28u);
    // Whole lists are compared, so a missing, extra, renamed or moved parameter fails the test.
    EXPECT_EQ(InputNames(c.dm.SPC_R06),
              (std::vector<std::string>{"NUMEROFABRICACAO", "MFADICIONAL", "MODELOECF", "NUMEROUSUARIO", "COO", "GNF",
                                        "GRG", "CDC", "DENOMINACAO", "DATAFINAL_EMISSAO", "HORAFINAL_EMISSAO",
                                        "CONEXAO_STS", "DATA_ARQUIVO", "CRIPT", "MD5", "USUARIO", "LOJA"}));
    EXPECT_EQ(InputNames(c.dm.SPC_PAG_NF),
              (std::vector<std::string>{"NUMEROFABRICACAO", "MFADICIONAL", "MODELOECF", "NUMEROUSUARIO", "COO", "GNF",
                                        "CCF", "CDC", "TPMEIOPAGAMENTO", "NUCAIXA", "MEIO_PAGAMENTO", "VALOR_PAGO",
                                        "DATAFINAL_EMISSAO", "HORAFINAL_EMISSAO", "CONEXAO_STS", "DATA_ARQUIVO",
                                        "CRIPT"}));
    EXPECT_EQ(InputNames(c.dm.SPC_R07),
              (std::vector<std::string>{"NUMEROFABRICACAO", "MFADICIONAL", "MODELOECF", "NUMEROUSUARIO", "COO", "CCF",
                                        "GNF", "MEIO_PAGAMENTO", "VALOR_PAGO", "INDICA_ESTORNO", "VALOR_ESTORNO",
                                        "CONEXAO_STS", "DATA_ARQUIVO", "CRIPT", "MD5", "USUARIO", "LOJA",
                                        "STATUS_PAG"}));
    // Text parameters know the length the database declares.
    EXPECT_EQ(c.dm.SPC_R06.ParamByName("CRIPT").Size, 255);
    EXPECT_EQ(c.dm.SPC_R06.ParamByName("CONEXAO_STS").Size, 3);
    EXPECT_EQ(c.dm.SPC_PAG_NF.ParamByName("MEIO_PAGAMENTO").Size, 30);
    // Size is a text length; the amount and the date below have none and report 0.
    EXPECT_EQ(c.dm.SPC_R07.ParamByName("VALOR_PAGO").Size, 0);
    EXPECT_EQ(c.dm.SPC_R06.ParamByName("DATA_ARQUIVO").Size, 0);
    // A declared procedure that the schema does not have fails clearly.
    EXPECT_THROW(c.dm.SPC_Baixa.Prepare(), platform::EDatabaseError);
}

TEST_F(FirebirdSchema, MovementRowByPositionLeavesUnsetPositionsNull) {
    PDV_REQUIRE_FIREBIRD(fb);
    Connected c(fb);
    // The same unique name is put in positions 11 and 23, and the query below uses it to find this
    // row among those already in the shared table.
    const std::string user = Unique("OP");
    auto& sp = c.dm.SPC_IVendas;
    auto& p = sp.Params();
    const core::TDateTime today = core::EncodeDate(2024, 5, 17);
    // Positions 0, 15, 19, 20 and 21 are never assigned in this test. They must reach the
    // procedure as NULL, not as zero or empty text, which the "<null>" columns below confirm.
    p[1].SetAsDate(today);
    p[2].SetAsFloat(150.25);
    p[3].SetAsInteger(0);
    p[4].SetAsString("Cartão");
    p[5].SetAsString("N");
    for (int i : {6, 7, 8, 9})
        p[i].SetAsInteger(0);
    p[10].SetAsInteger(3);
    p[11].SetAsString(user);
    p[12].SetAsString("121");
    p[13].SetAsString("000000");
    p[14].SetAsString("$");
    p[16].SetAsString("Supri");
    p[17].SetAsFloat(150.25);
    p[18].SetAsFloat(150.25);
    p[22].SetAsString("7");
    p[23].SetAsString(user);
    p[24].SetAsString("Supri");
    p[25].SetAsString("SN0001");
    p[26].SetAsString("003");
    p[27].SetAsDateTime(core::EncodeDateTime(2024, 5, 17, 10, 30, 15));
    // The procedure runs inside an explicit transaction that is committed before the table is
    // read, so the query sees a finished row.
    c.dm.SQLC.StartTransaction(kTD);
    sp.ExecProc();
    c.dm.SQLC.Commit(kTD);

    const auto rows = c.Rows(
        "select PEDIDO, DATA, VALOR, PAGAMENTO, CAIXA, CPF_CNPJ, OFICINA, HISTORICO, DATA_HORA "
        "from MOVIMENTO_CAIXA where USUARIO = :U",
        {user});
    // An assertion, not an expectation, since the lines after it index rows[0].
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0][0], "<null>");   // the sequence gave the key
    EXPECT_EQ(rows[0][1], "17/05/2024");
    // Numbers and dates come back in Brazilian form: the float 150.25 reads "150,25" and the date
    // 2024-05-17 reads "17/05/2024".
    EXPECT_EQ(rows[0][2], "150,25");
    EXPECT_EQ(rows[0][3], "Cartão");
    EXPECT_EQ(rows[0][4], "3");
    EXPECT_EQ(rows[0][5], "<null>");
    EXPECT_EQ(rows[0][6], "<null>");
    EXPECT_EQ(rows[0][7], "Supri");
    EXPECT_EQ(rows[0][8], "17/05/2024 10:30:15");
}

TEST_F(FirebirdSchema, PafRowsByNameAndRollback) {
    PDV_REQUIRE_FIREBIRD(fb);
    Connected c(fb);
    // The first six digits of the unique number serve as the key with which the rows of all three
    // tables are found again. The empty prefix keeps the value purely numeric.
    const std::string coo = Unique("").substr(0, 6);
    const std::string serial = "SN0000000000000000AB";
    // The digest covers serial, COO, GNF, denomination and date joined without separators, the
    // date as "20240517" to match the DATA_ARQUIVO set below. The test computes it and later
    // expects the very same text back from the table.
    const std::string md5 = frontend::StrToMD5Hex(serial + coo + "000045" + "NC" + "20240517");

    auto& r06 = c.dm.SPC_R06;
    r06.ParamByName("NUMEROFABRICACAO").SetAsString(serial);
    r06.ParamByName("COO").SetAsString(coo);
    r06.ParamByName("GNF").SetAsString("000045");
    r06.ParamByName("DENOMINACAO").SetAsString("NC");
    r06.ParamByName("CONEXAO_STS").SetAsString("OF");
    r06.ParamByName("DATA_ARQUIVO").SetAsDate(core::EncodeDate(2024, 5, 17));
    r06.ParamByName("MD5").SetAsString(md5);
    r06.ParamByName("USUARIO").SetAsString("CAIXA");
    auto& r07 = c.dm.SPC_R07;
    r07.ParamByName("COO").SetAsString(coo);
    r07.ParamByName("VALOR_PAGO").SetAsFloat(10.5);
    // An integer is given to an amount parameter here, while VALOR_PAGO above gets a float; the
    // procedure has to accept both.
    r07.ParamByName("VALOR_ESTORNO").SetAsInteger(0);
    r07.ParamByName("Status_PAG").SetAsString("NF");   // names match without regard to case
    // One letter too many is an unknown name, and asking for it throws instead of handing back an
    // empty parameter that would be silently ignored.
    EXPECT_THROW(r07.ParamByName("STATUS_PAGO"), platform::EDatabaseError);

    // Two procedures share one transaction, so the commit makes both rows visible together.
    c.dm.SQLC.StartTransaction(kTD);
    r06.ExecProc();
    r07.ExecProc();
    c.dm.SQLC.Commit(kTD);
    auto rows = c.Rows("select MD5, CONEXAO_STS, DATA_ARQUIVO, MFADICIONAL from PAF_R06 where COO = :C", {coo});
    ASSERT_EQ(rows.size(), 1u);
    // MFADICIONAL was never assigned above, so it has to be stored as NULL.
    EXPECT_EQ(rows[0], (std::vector<std::string>{md5, "OF", "17/05/2024", "<null>"}));
    rows = c.Rows("select VALOR_PAGO, STATUS_PAG from PAF_R07 where COO = :C", {coo});
    ASSERT_EQ(rows.size(), 1u);
    // The float 10.5 reads "10,5": the text has no trailing zero, unlike a masked amount.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"10,5", "NF"}));

    // A rolled-back transaction leaves no row.
    auto& pag = c.dm.SPC_PAG_NF;
    pag.ParamByName("COO").SetAsString(coo);
    pag.ParamByName("MEIO_PAGAMENTO").SetAsString("Dinheiro");
    c.dm.SQLC.StartTransaction(kTD);
    pag.ExecProc();
    EXPECT_TRUE(c.dm.SQLC.InTransaction());
    c.dm.SQLC.Rollback(kTD);
    EXPECT_FALSE(c.dm.SQLC.InTransaction());
    EXPECT_TRUE(c.Rows("select ID from PAF_PAGAMENTO where COO = :C", {coo}).empty());
    // The rollback above already ended the transaction, so a commit with the same descriptor has
    // nothing to act on and must throw.
    EXPECT_THROW(c.dm.SQLC.Commit(kTD), platform::EDatabaseError);
}

TEST_F(FirebirdSchema, SelectableProceduresSequenceAndSeed) {
    PDV_REQUIRE_FIREBIRD(fb);
    Connected c(fb);
    platform::TSQLStoredProc cod("SPC_COD");
    cod.SQLConnection = &c.dm.SQLC;
    cod.SetStoredProcName("SP_COD_61");
    cod.ExecProc();
    // The starting number depends on earlier use of the shared database, so the test remembers it
    // and expects the next call to give one more. A second user drawing numbers at the same moment
    // would break this.
    const int first = cod.ParamByName("ATUAL").AsInteger();
    cod.ExecProc();
    EXPECT_EQ(cod.ParamByName("ATUAL").AsInteger(), first + 1);

    // The windows' query texts with :param.
    auto rows = c.Rows("select CODBARRAS, DESCRICAO, PRECO, ICMS from  PROC_PESQ_ESTOQUE_GERAL(:param)",
                       {"7891000200209"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"7891000200209", "Açúcar cristal 1 kg", "4,79", "7"}));
    // A search without a match gives an empty result, not an error.
    EXPECT_TRUE(c.Rows("Select * From PESQ_REGISTRO61_COD(:param)", {"abc"}).empty());
    // A lower bound, so adding more codes to the seed data does not break the test.
    EXPECT_GE(c.Rows("select CF_CODIGO_TRIB from CFOP").size(), 3u);
    EXPECT_EQ(c.Rows("select USUARIO, LOJA from ACESSO where SENHA = :S", {"617005"}),
              (std::vector<std::vector<std::string>>{{"CAIXA", "001"}}));

    // A selectable procedure through the stored-procedure component.
    platform::TSQLStoredProc est("est");
    est.SQLConnection = &c.dm.SQLC;
    est.SetStoredProcName("PROC_PESQ_ESTOQUE_GERAL");
    est.ParamByName("PARAM").SetAsString("1");
    // Open, not ExecProc, is used here because the procedure returns rows to walk through; the
    // parameter has to be set before it.
    est.Open();
    // Stops the test when there is no row, since the next line reads the current one.
    ASSERT_FALSE(est.Eof());
    EXPECT_EQ(est.FieldByName("DESCRICAO").AsString(), "Café torrado e moído 500 g");
}

TEST_F(FirebirdSchema, ClientDatasetsCheckTheirPersistentFields) {
    PDV_REQUIRE_FIREBIRD(fb);
    Connected c(fb);
    // The source query's parameters are filled by position before the client dataset opens,
    // because opening it is what runs the query.
    c.dmc.SQLD_Acesso.Params[0].SetAsString("CAIXA");
    c.dmc.SQLD_Acesso.Params[1].SetAsString("617005");
    c.dmc.CDS_Acesso.Open();   // opens its source through the provider
    EXPECT_EQ(c.dmc.CDS_Acesso.RecordCount(), 1);
    EXPECT_EQ(c.dmc.CDS_Acesso.FieldCount(), 108);
    EXPECT_EQ(c.dmc.CDS_Acesso.FieldByName("A105").AsString(), "N");
    // The source is closed again once the client dataset holds the rows, so the dataset does not
    // keep a query open.
    EXPECT_FALSE(c.dmc.SQLD_Acesso.Active());

    // A query that lacks a persistent column does not open.
    c.dmc.SQLD_TAB_PROD.SetCommandText("select CODBARRAS, DESCRICAO from PRODUTO");
    // The text set above returns two columns, fewer than the persistent fields ask for. Open must
    // throw and leave the dataset inactive, so a mismatch shows up at opening and not at a later
    // field access.
    EXPECT_THROW(c.dmc.CDS_TAB_PROD.Open(), platform::EDatabaseError);
    EXPECT_FALSE(c.dmc.CDS_TAB_PROD.Active());

    // Without persistent columns the query's columns are taken.
    c.dmc.SQLD_PESQ_Z.SetCommandText("select CODIGO, DESCRICAO from PRODUTO order by CODIGO");
    c.dmc.CDS_PESQ_Z.Open();
    EXPECT_GE(c.dmc.CDS_PESQ_Z.RecordCount(), 4);
    c.dmc.CDS_PESQ_Z.Last();
    // Record numbers start at 1, so on the last record RecNo equals the record count.
    EXPECT_EQ(c.dmc.CDS_PESQ_Z.RecNo(), c.dmc.CDS_PESQ_Z.RecordCount());
    c.dmc.CDS_PESQ_Z.First();
    // This relies on the query's "order by CODIGO"; without it the first record could be any
    // product.
    EXPECT_EQ(c.dmc.CDS_PESQ_Z.FieldByName("CODIGO").AsInteger(), 1);
    EXPECT_THROW(c.dmc.CDS_PESQ_Z.FieldByName("NADA"), platform::EDatabaseError);

    // The schema refuses an empty access code.
    platform::TSQLDataSet ins("ins");
    ins.SQLConnection = &c.dm.SQLC;
    ins.SetCommandText("insert into ACESSO (USUARIO, SENHA) values (:U, :S)");
    // A fresh user name rules out a clash with an existing user as the reason for the refusal
    // expected below.
    ins.ParamByName("U").SetAsString(Unique("X"));
    ins.ParamByName("S").SetAsString("");
    EXPECT_THROW(ins.ExecSQL(), platform::EDatabaseError);
}
