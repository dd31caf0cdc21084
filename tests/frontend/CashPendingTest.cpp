// A document the fiscal printer printed is never printed twice and never
// loses its rows, against the Firebird test server: a commit refused after
// the printing (a commit trigger of the test database refuses a chosen
// value), a counter read that fails, a cash command answered with an
// error although the document was printed, and a power cut right after
// the printing. Each ends, after one more confirmation or after a restart
// and a login, with exactly one document on the printer's journal, one
// movement row and its PAF rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "CashHarness.h"
#include "LoginHarness.h"
#include "core/Exceptions.h"
#include "core/Text.h"
#include "frontend/U_MovimentoPAF.h"
#include "frontend/U_OperacaoCaixa.h"
#include "tests/common/Processo.h"

using namespace pdvtest;
namespace fs = std::filesystem;
using platform::TEcfModoForcado;

namespace {

// Commits refused by the database: a transaction that wrote a movement of
// 777, or a payment or R07 row of 888, fails to commit while the sequence
// G_TESTE_RECUSAS is above zero (RefuseCommits).
const std::vector<std::string> kCommitTriggers = {
    "create sequence G_TESTE_RECUSAS",
    "create exception E_TESTE_COMMIT 'commit recusado pelo teste'",
    "create trigger T_TESTE_MOV for MOVIMENTO_CAIXA after insert as declare variable x integer; begin "
    "if (new.VALOR = 777) then x = rdb$set_context('USER_TRANSACTION', 'RECUSAR', '1'); end",
    "create trigger T_TESTE_PAG for PAF_PAGAMENTO after insert as declare variable x integer; begin "
    "if (new.VALOR_PAGO = 888) then x = rdb$set_context('USER_TRANSACTION', 'RECUSAR', '1'); end",
    "create trigger T_TESTE_R07 for PAF_R07 after insert as declare variable x integer; begin "
    "if (new.VALOR_PAGO = 888) then x = rdb$set_context('USER_TRANSACTION', 'RECUSAR', '1'); end",
    "create trigger T_TESTE_COMMIT on transaction commit as begin "
    "if (rdb$get_context('USER_TRANSACTION', 'RECUSAR') = '1') then "
    "if (gen_id(G_TESTE_RECUSAS, -1) >= 0) then exception E_TESTE_COMMIT; end",
};

void RefuseCommits(const FaultDatabase& db, int count) {
    db.Execute({"alter sequence G_TESTE_RECUSAS restart with " + std::to_string(count)});
}

int Documents(CashHarness& h) {
    return core::CountOccurrences("COMPROVANTE NÃO FISCAL", h.Sim().Journal());
}

bool Pending() {
    return fs::exists(frontend::ArquivoOperacaoPendente());
}

bool CashCommandSent(CashHarness& h) {
    for (const auto& name : h.Sim().CallNames())
        if (name == "PrinterCashIn" || name == "PrinterCashOut")
            return true;
    return false;
}

// The end every case must reach: one document (COO 124, GNF 46, as the
// harness's printer starts at 123 and 45), one movement row of the value
// typed, and the operation's PAF rows carrying that document.
void ExpectOneDocumentWithItsRows(CashHarness& h, const Operation& op, const std::string& value) {
    EXPECT_EQ(Documents(h), 1) << h.Sim().Journal();
    EXPECT_FALSE(Pending());
    EXPECT_FALSE(h.dm.SQLC.InTransaction());
    const Rows mov = h.Query("select VALOR, PAGAMENTO from MOVIMENTO_CAIXA where NUMERO_SERIE = :S", {h.serial});
    EXPECT_EQ(mov, (Rows{{value, op.payment}}));
    const std::string serial20 = h.PaddedSerial();
    const std::string datePart = h.main.PrinterFamily == "1" ? "17052024" : "170524";
    const Rows r06 = h.Query("select COO, GNF, DATAFINAL_EMISSAO, MD5 from PAF_R06 where NUMEROFABRICACAO = :S",
                             {serial20});
    EXPECT_EQ(r06, (Rows{{"000124", "000046", datePart,
                          HalfUtf16Md5(serial20 + "000124" + "000046" + "NC" + datePart)}}));
    const bool payment = op.kind != frontend::TOperacaoCaixa::ocAbertura;
    const bool r07 = op.kind != frontend::TOperacaoCaixa::ocSangria;
    EXPECT_EQ(h.Query("select COO, VALOR_PAGO from PAF_PAGAMENTO where NUMEROFABRICACAO = :S", {serial20}),
              payment ? (Rows{{"000124", value}}) : Rows{});
    EXPECT_EQ(h.Query("select COO, GNF, MD5 from PAF_R07 where NUMEROFABRICACAO = :S", {serial20}),
              r07 ? (Rows{{"000124", "000046", HalfUtf16Md5(serial20 + "000124" + "000000" + "000046")}}) : Rows{});
}

// Where the program is stopped: a confirmation of the cash window, or the
// login's finishing of the pending operation, run by a child process
// (cash_stop_child) on the harness's root, printer and database, that
// kills itself (SIGKILL) at the point. The child takes the test server's
// password from the environment it inherits.
struct Stop {
    const char* point;    // "registro", "comando", "contadores", "movimento", "movimento-anotado", "paf"
    bool login = false;
};

const char* OperationName(frontend::TOperacaoCaixa kind) {
    switch (kind) {
    case frontend::TOperacaoCaixa::ocSangria: return "SANGRIA";
    case frontend::TOperacaoCaixa::ocSuprimento: return "SUPRIMENTO";
    default: return "ABERTURA";
    }
}

testing::AssertionResult StoppedAt(CashHarness& h, const FirebirdServer& fb, const std::string& database,
                                   const Operation& op, const std::string& value, const Stop& stop) {
    const std::string output = h.root.Path() + "/saida-do-filho.txt";
    const std::vector<std::string> args = {PDV_CASH_STOP_CHILD,
                                           "raiz=" + h.root.Path(),
                                           "familia=" + h.main.PrinterFamily,
                                           std::string("operacao=") + OperationName(op.kind),
                                           "valor=" + value,
                                           std::string("pagamento=") + op.payment,
                                           "banco=" + fb.ConnectionString(database),
                                           "modo=" + h.main.ConnectionMode,
                                           "nome=" + h.main.DatabaseName,
                                           std::string("parar=") + stop.point,
                                           std::string("entrada=") + (stop.login ? "1" : "0")};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (const int r = Lancar(args, actions, pid); r != 0)
        return testing::AssertionFailure() << "cash_stop_child não iniciou: " << r;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not stopped at \"" << stop.point << "\" (status " << status
                                       << "); it showed:\n" << ReadFile(output);
}

// The next start: a login into the database the record was made on (ON
// LINE, as the harness's main window), with the printer layer on the
// harness's simulators. Returns what the login said.
std::vector<std::string> RestartAndLogin(LoginHarness& login, CashHarness& h, const FirebirdServer& fb,
                                         const std::string& database) {
    platform::TFiscalPrinters printers(h.root.Path() + "/ecf");
    platform::TFiscalPrintersScope installed(printers);
    login.script.Clear();
    login.mains.clear();
    login.password = fb.Password;
    login.Start();
    login.localIp = "127.0.1.1";
    login.SetServerAddress(fb.ConnectionString(database));
    login.form->SpONClick();
    login.form->Edit1.Text = "CAIXA";
    login.form->Edit2.Text = "1234";
    login.form->Image1Click();
    EXPECT_EQ(login.mains.size(), 1u);
    login.dm.SQLC.Close();
    return login.script.Texts();
}

} // namespace

TEST(FirebirdCashPending, StoppedAtAnyPointTheNextLoginEndsWithOneDocumentAndItsRows) {
    PDV_REQUIRE_FIREBIRD(fb);
    const std::string db = SharedDatabase(fb);
    struct Case {
        const char* family;
        Operation op;
        const char* value;          // as typed, and as the NUMERIC columns give it back
        std::vector<Stop> stops;    // the window's confirmation, then the logins' finishing
    };
    const Case cases[] = {
        // Stopped with the record on disk and the command not sent: no
        // document, no row, and nothing to say.
        {"1", kCashIn, "12,5", {{"registro"}}},
        // Killed right after the printer printed: the login finds the
        // record, asks the printer and writes every row.
        {"1", kCashIn, "12,5", {{"comando"}}},
        {"2", kCashOut, "9,1", {{"comando"}}},
        {"3", kOpening, "150", {{"contadores"}}},
        // After each commit, before the record says so: nothing twice.
        {"3", kCashIn, "3,33", {{"movimento"}}},
        {"1", kCashOut, "4,4", {{"movimento-anotado"}}},
        {"2", kCashOut, "7,77", {{"paf"}}},
        {"1", kOpening, "20", {{"paf"}}},
        // The login's finishing stopped in turn, at each of its commits.
        {"2", kCashIn, "5,5", {{"comando"}, {"movimento", true}, {"contadores", true}, {"paf", true}}},
    };
    for (const Case& c : cases) {
        std::string trace = std::string(OperationName(c.op.kind)) + " " + c.value + ", family " + c.family + ":";
        for (const Stop& s : c.stops)
            trace += std::string(" ") + (s.login ? "login/" : "") + s.point;
        SCOPED_TRACE(trace);
        LoginHarness login;   // made first: the cash harness's root is the one in use
        CashHarness h(c.family);
        h.Connect(fb, db);
        for (const Stop& s : c.stops)
            ASSERT_TRUE(StoppedAt(h, fb, db, c.op, c.value, s));
        const bool printed = std::string(c.stops.front().point) != "registro";
        EXPECT_EQ(Documents(h), printed ? 1 : 0);
        EXPECT_TRUE(Pending());

        const std::vector<std::string> said = RestartAndLogin(login, h, fb, db);
        if (!printed) {
            EXPECT_EQ(said, std::vector<std::string>{});
            EXPECT_EQ(Documents(h), 0);
            EXPECT_FALSE(Pending());
            EXPECT_EQ(h.MovementCount(), 0u);
            EXPECT_EQ(h.PafCount("PAF_R06"), 0u);
            continue;
        }
        EXPECT_EQ(said, std::vector<std::string>{std::string(frontend::MensagemPendenteConcluida) + " " +
                                                 c.op.success});
        ExpectOneDocumentWithItsRows(h, c.op, c.value);
    }
}

TEST(FirebirdCashPending, OnLineRecordWaitsThroughAnOffLineLoginAndIsFinishedOnLine) {
    PDV_REQUIRE_FIREBIRD(fb);
    const std::string server = SharedDatabase(fb);
    FaultDatabase local(fb, {});   // the stand-alone database of the till
    LoginHarness login;
    CashHarness h("1");
    h.Connect(fb, server);
    ASSERT_TRUE(StoppedAt(h, fb, server, kCashIn, "12,5", {"comando"}));
    h.dm.SQLC.Close();
    const std::string belongs =
        "A operação de caixa pendente (Suprimento de 12,50) já foi impressa e pertence ao banco de dados ON LINE (" +
        fb.ConnectionString(server) +
        "): ela será concluída ao entrar nesse banco, sem nova impressão. Até lá não se faz Abertura, Suprimento nem "
        "Sangria neste caixa.";

    // OFF LINE: the record stays, and the login says where it goes.
    {
        platform::TFiscalPrinters printers(h.root.Path() + "/ecf");
        platform::TFiscalPrintersScope installed(printers);
        login.password = fb.Password;
        login.settings.LocalDatabase = local.path;
        login.settings.LocalPort = fb.Port;
        login.Start();
        login.localIp = "127.0.0.1";
        login.form->SpOFFClick();
        login.form->Edit1.Text = "CAIXA";
        login.form->Edit2.Text = "1234";
        login.form->Image1Click();
        EXPECT_EQ(login.script.Texts(), std::vector<std::string>{belongs});
        ASSERT_EQ(login.mains.size(), 1u);
        EXPECT_EQ(login.mains[0].Mode, "OFF");
        login.dm.SQLC.Close();
    }
    EXPECT_TRUE(Pending());

    // A cash window OFF LINE prints nothing and writes nothing meanwhile.
    h.Connect(fb, local.path);
    h.main.ConnectionMode = "OFF";
    h.main.ConnectionStatus = "OF";
    h.main.DatabaseName = local.path;
    auto f = Confirm(h, kCashIn);
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{"Erro no Suprimento!!", belongs}));
    EXPECT_FALSE(CashCommandSent(h));
    EXPECT_FALSE(f->CloseRequested);
    EXPECT_EQ(h.MovementCount(), 0u);
    EXPECT_EQ(h.PafCount("PAF_R06"), 0u);
    EXPECT_EQ(h.PafCount("PAF_R07"), 0u);
    EXPECT_EQ(Documents(h), 1);
    f.reset();
    h.dm.SQLC.Close();

    // Back ON LINE: the rows go to the shop's server, as made ON LINE.
    h.main.ConnectionMode = "ON";
    h.main.ConnectionStatus = "ON";
    EXPECT_EQ(RestartAndLogin(login, h, fb, server),
              std::vector<std::string>{std::string(frontend::MensagemPendenteConcluida) + " " + kCashIn.success});
    h.Connect(fb, server);
    ExpectOneDocumentWithItsRows(h, kCashIn, "12,5");
    EXPECT_EQ(h.Query("select CONEXAO_STS from PAF_R06 where NUMEROFABRICACAO = :S", {h.PaddedSerial()}),
              (Rows{{"ON"}}));
}

TEST(FirebirdCashPending, ValueTheRowsCannotStoreIsRefusedBeforePrinting) {
    PDV_REQUIRE_FIREBIRD(fb);
    // The main window's CRIPT text longer than the columns hold (the
    // settings refuse such a CriptText; this is the check behind it).
    CashHarness h("2");
    h.Connect(fb, SharedDatabase(fb));
    h.main.CriptText = std::string(300, 'c');
    auto f = Confirm(h, kCashIn);
    const std::string why = "O documento não foi impresso: o valor de CRIPT (R06) tem 300 caracteres, e o banco de "
                            "dados guarda no máximo 255.";
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{kCashIn.confirm, "Erro no Suprimento!!", why}));
    EXPECT_FALSE(CashCommandSent(h));
    EXPECT_EQ(Documents(h), 0);
    EXPECT_FALSE(Pending());
    EXPECT_FALSE(h.dm.SQLC.InTransaction());
    EXPECT_EQ(h.MovementCount(), 0u);

    // 255 characters, of two bytes each, are stored.
    h.main.CriptText.clear();
    for (int i = 0; i < 255; ++i)
        h.main.CriptText += "ç";
    Confirm(h, kCashIn);
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{kCashIn.confirm, kCashIn.success}));
    ExpectOneDocumentWithItsRows(h, kCashIn, kCashIn.storedValue);
}

TEST(FirebirdCashPending, RecordThatCanNeverBeStoredSaysWhyAndHowToMendIt) {
    PDV_REQUIRE_FIREBIRD(fb);
    FaultDatabase db(fb, kCommitTriggers);
    LoginHarness login;
    CashHarness h("3");
    h.Connect(fb, db.path);
    RefuseCommits(db, 1);
    Operation cashIn = kCashIn;
    cashIn.value = "888";
    Confirm(h, cashIn);
    ASSERT_TRUE(Pending());
    // The record as an earlier version kept it, with a CRIPT text of 300
    // characters from its settings.
    const std::string file = frontend::ArquivoOperacaoPendente();
    const std::string text = ReadFile(file);
    ASSERT_NE(text.find("Cript=\"CRIPT-TESTE\""), std::string::npos);
    WriteFile(file, core::StringReplaceAll(text, "Cript=\"CRIPT-TESTE\"", "Cript=\"" + std::string(300, 'c') + "\""));
    const std::string why = "A operação de caixa pendente (Suprimento de 888,00, COO 000124) não pode ser gravada no "
                            "banco de dados: o valor de CRIPT (R06) tem 300 caracteres, e o banco de dados guarda no "
                            "máximo 255. O documento já foi impresso e não será impresso de novo: corrija a chave "
                            "Cript da seção [CONTEXTO] em " +
                            file + " e confirme de novo.";

    // Each confirmation says so, and promises nothing else.
    for (const auto kind : {frontend::TOperacaoCaixa::ocSuprimento, frontend::TOperacaoCaixa::ocSangria}) {
        auto f = OpenKind(h, kind);
        h.script.Clear();
        h.Sim().ClearCalls();
        f->txtValor.Text = "1";
        f->CB_Pagamento.Text = "Dinheiro";
        f->SpConfirmaClick();
        EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{frontend::TextosDe(kind).Falha, why}));
        EXPECT_FALSE(CashCommandSent(h));
    }
    // So does the login, which goes on to the main window.
    h.dm.SQLC.Close();
    EXPECT_EQ(RestartAndLogin(login, h, fb, db.path), std::vector<std::string>{why});
    EXPECT_TRUE(Pending());
    h.Connect(fb, db.path);
    EXPECT_EQ(h.PafCount("PAF_R06"), 0u);

    // Mended as the message says, the next confirmation finishes it.
    WriteFile(file, core::StringReplaceAll(ReadFile(file), std::string(300, 'c'), "CRIPT-TESTE"));
    auto f = OpenKind(h, cashIn.kind);
    h.script.Clear();
    f->txtValor.Text = "1";
    f->CB_Pagamento.Text = "Dinheiro";
    f->SpConfirmaClick();
    EXPECT_EQ(h.script.Texts(),
              std::vector<std::string>{std::string(frontend::MensagemPendenteConcluida) + " " + kCashIn.success});
    ExpectOneDocumentWithItsRows(h, cashIn, "888");
}

TEST(FirebirdCashPending, FailureAfterPrintingIsFinishedByTheNextConfirmationWithoutPrinting) {
    PDV_REQUIRE_FIREBIRD(fb);
    FaultDatabase db(fb, kCommitTriggers);
    const std::string printerOff = platform::PrinterReturnMessage(platform::ecf::rcDesligada);
    struct Case {
        const char* what;
        const char* family;
        Operation op;
        const char* value;
        int refusedCommits;
        const char* forcedRead;        // a counter read that fails after the printing
        bool movementWritten;          // by the first attempt
        std::vector<std::string> extra;   // printer messages before the failure
    };
    const Case cases[] = {
        {"movement's commit refused", "1", kCashOut, "777", 1, nullptr, false, {}},
        {"movement's commit refused", "3", kCashIn, "777", 1, nullptr, false, {}},
        {"counter read failed", "2", kCashIn, "12", 0, "PrinterReadGNF", true, {printerOff}},
        {"counter read failed", "1", kOpening, "12", 0, "PrinterReadByIndex", true, {printerOff}},
        {"PAF rows' commit refused", "3", kOpening, "888", 1, nullptr, true, {}},
        {"PAF rows' commit refused", "2", kCashOut, "888", 1, nullptr, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", family " + c.family);
        CashHarness h(c.family);
        h.Connect(fb, db.path);
        RefuseCommits(db, c.refusedCommits);
        auto f = OpenKind(h, c.op.kind);
        if (c.forcedRead)
            h.Sim().ForceResult(c.forcedRead, platform::ecf::rcDesligada);
        h.Sim().ClearCalls();
        h.script.Answer(platform::mrYes);
        f->txtValor.Text = c.value;
        f->CB_Pagamento.Text = c.op.payment;
        f->SpConfirmaClick();

        std::vector<std::string> texts{c.op.confirm};
        texts.insert(texts.end(), c.extra.begin(), c.extra.end());
        texts.push_back(frontend::TextosDe(c.op.kind).Falha);
        texts.push_back(frontend::MensagemPendente);
        EXPECT_EQ(h.script.Texts(), texts);
        EXPECT_FALSE(f->CloseRequested);
        EXPECT_FALSE(h.dm.SQLC.InTransaction());
        EXPECT_EQ(Documents(h), 1);
        EXPECT_TRUE(Pending());
        EXPECT_EQ(h.MovementCount(), c.movementWritten ? 1u : 0u);
        EXPECT_EQ(h.PafCount("PAF_R06"), 0u);

        // The second click finishes the database part: no question, no
        // second document, and the window's own success.
        h.script.Clear();
        h.Sim().ClearCalls();
        f->SpConfirmaClick();
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{c.op.success});
        EXPECT_FALSE(CashCommandSent(h));
        EXPECT_TRUE(f->CloseRequested);
        ExpectOneDocumentWithItsRows(h, c.op, c.value);
    }
}

TEST(FirebirdCashPending, ErrorAnswerAfterPrintingIsJudgedByTheCOO) {
    PDV_REQUIRE_FIREBIRD(fb);
    // The printer printed but answered an error: its COO moved, so the
    // document exists and its rows are written at once.
    CashHarness h("1");
    h.Connect(fb, SharedDatabase(fb));
    auto f = OpenKind(h, kCashIn.kind);
    h.Sim().ForceResult("PrinterCashIn", platform::ecf::rcErroComunicacao, 1, TEcfModoForcado::emExecuta);
    h.script.Answer(platform::mrYes);
    f->txtValor.Text = "20";
    f->CB_Pagamento.Text = kCashIn.payment;
    f->SpConfirmaClick();
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{kCashIn.confirm, kCashIn.success}));
    EXPECT_TRUE(f->CloseRequested);
    ExpectOneDocumentWithItsRows(h, kCashIn, "20");
}

TEST(FirebirdCashPending, PowerCutAfterTheCommandIsAskedToThePrinterBeforeAnythingNew) {
    PDV_REQUIRE_FIREBIRD(fb);
    const std::string refused = platform::PrinterReturnMessage(-27);
    const std::string off = platform::PrinterReturnMessage(platform::ecf::rcDesligada);
    for (const bool printed : {true, false}) {
        SCOPED_TRACE(printed ? "printed before the power cut" : "not printed (no paper)");
        CashHarness h("2");
        h.Connect(fb, SharedDatabase(fb));
        auto f = OpenKind(h, kCashOut.kind);
        // The command gets no answer and the printer goes off; without
        // paper it had printed nothing.
        if (!printed)
            h.Sim().SetPaper(platform::TEcfPapel::epSem);
        h.Sim().ForceResult("PrinterCashOut", -27, 1, TEcfModoForcado::emDesliga);
        h.script.Answer(platform::mrYes);
        f->txtValor.Text = "30";
        f->CB_Pagamento.Text = kCashOut.payment;
        f->SpConfirmaClick();
        std::vector<std::string> texts{kCashOut.confirm};
        if (!printed)
            texts.push_back("A impressora esta Desligada ou Falta Papel!");
        texts.insert(texts.end(), {refused, "Erro na Sangria!!", frontend::MensagemVerificar});
        EXPECT_EQ(h.script.Texts(), texts);
        EXPECT_EQ(Documents(h), printed ? 1 : 0);
        EXPECT_EQ(h.MovementCount(), 0u);
        EXPECT_TRUE(Pending());
        EXPECT_FALSE(f->CloseRequested);

        // Still off: the printer cannot tell, so nothing is printed.
        h.script.Clear();
        h.Sim().ClearCalls();
        f->SpConfirmaClick();
        EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{off, "Erro na Sangria!!", frontend::MensagemVerificar}));
        EXPECT_EQ(h.Sim().CallNames(), std::vector<std::string>{"PrinterReadCOO"});
        EXPECT_TRUE(Pending());

        // Back on: the COO tells.
        h.Sim().SetPower(true);
        h.Sim().SetPaper(platform::TEcfPapel::epNormal);
        h.script.Clear();
        h.Sim().ClearCalls();
        if (printed) {
            // Printed: only the rows are written.
            f->SpConfirmaClick();
            EXPECT_EQ(h.script.Texts(), std::vector<std::string>{kCashOut.success});
            EXPECT_FALSE(CashCommandSent(h));
        } else {
            // Not printed: the record goes and this confirmation is a
            // cash-out like any other.
            h.script.Answer(platform::mrYes);
            f->SpConfirmaClick();
            EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{kCashOut.confirm, kCashOut.success}));
            EXPECT_TRUE(CashCommandSent(h));
        }
        EXPECT_TRUE(f->CloseRequested);
        ExpectOneDocumentWithItsRows(h, kCashOut, "30");
    }
}

TEST(FirebirdCashPending, AnotherCashWindowFinishesThePendingOperationFirst) {
    PDV_REQUIRE_FIREBIRD(fb);
    FaultDatabase db(fb, kCommitTriggers);
    CashHarness h("3");
    h.Connect(fb, db.path);
    RefuseCommits(db, 1);
    Operation cashOut = kCashOut;
    cashOut.value = "777";
    auto s = Confirm(h, cashOut);
    ASSERT_TRUE(Pending());
    s.reset();

    // The cash-in window: its first confirmation writes the cash-out's
    // rows and says so, and asks nothing; the window stays for its own.
    auto f = OpenKind(h, kCashIn.kind);
    h.Sim().ClearCalls();
    h.script.Clear();
    f->txtValor.Text = "5";
    f->CB_Pagamento.Text = kCashIn.payment;
    f->SpConfirmaClick();
    EXPECT_EQ(h.script.Texts(),
              std::vector<std::string>{std::string(frontend::MensagemPendenteConcluida) + " " + kCashOut.success});
    EXPECT_FALSE(f->CloseRequested);
    EXPECT_FALSE(CashCommandSent(h));
    ExpectOneDocumentWithItsRows(h, kCashOut, "777");

    h.script.Clear();
    h.script.Answer(platform::mrYes);
    f->SpConfirmaClick();
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{kCashIn.confirm, kCashIn.success}));
    EXPECT_EQ(Documents(h), 2);
    EXPECT_EQ(h.MovementCount(), 2u);
}

TEST(FirebirdCashPending, RestartWithAPendingRecordFinishesItAtTheLogin) {
    PDV_REQUIRE_FIREBIRD(fb);
    FaultDatabase db(fb, kCommitTriggers);
    LoginHarness login;   // made first: the cash harness's root is the one in use
    CashHarness h("1");
    h.Connect(fb, db.path);
    RefuseCommits(db, 100);

    // The database refuses the movement at every attempt; the program is
    // then closed with the document printed and its rows pending.
    Operation cashIn = kCashIn;
    cashIn.value = "777";
    auto f = Confirm(h, cashIn);
    h.script.Clear();
    f->SpConfirmaClick();
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{"Erro no Suprimento!!", frontend::MensagemPendente}));
    EXPECT_EQ(Documents(h), 1);
    ASSERT_TRUE(Pending());
    f.reset();
    h.dm.SQLC.Close();

    // The next start, with the database working again: the login writes
    // the rows before the main window opens.
    RefuseCommits(db, 0);
    EXPECT_EQ(RestartAndLogin(login, h, fb, db.path),
              std::vector<std::string>{std::string(frontend::MensagemPendenteConcluida) + " " + kCashIn.success});

    h.Connect(fb, db.path);
    ExpectOneDocumentWithItsRows(h, kCashIn, "777");
}

TEST(FirebirdCashPending, LoginGoesOnWhenThePendingOperationCannotBeFinished) {
    PDV_REQUIRE_FIREBIRD(fb);
    FaultDatabase db(fb, kCommitTriggers);
    LoginHarness login;
    CashHarness h("2");
    h.Connect(fb, db.path);
    RefuseCommits(db, 100);
    Operation opening = kOpening;
    opening.value = "888";
    auto f = Confirm(h, opening);
    ASSERT_TRUE(Pending());
    f.reset();
    h.dm.SQLC.Close();

    EXPECT_EQ(RestartAndLogin(login, h, fb, db.path), std::vector<std::string>{frontend::MensagemPendenteAoEntrar});
    EXPECT_FALSE(login.form->Terminated());
    EXPECT_TRUE(Pending());
    RefuseCommits(db, 0);
}

TEST(FirebirdCashPending, RefusedCommitHoldsNothingAndTheConnectionGoesOn) {
    PDV_REQUIRE_FIREBIRD(fb);
    // The server keeps a transaction whose commit it refused; the
    // connection lets it go, so that the same row can be written again.
    FaultDatabase db(fb, kCommitTriggers);
    CashHarness h("1");
    h.Connect(fb, db.path);
    RefuseCommits(db, 1);
    frontend::TMovimentoCaixa mov;
    mov.Hoje = core::EncodeDateTime(2024, 5, 17, 0, 0, 0);
    mov.Valor = 777;
    mov.Pagamento = "Dinheiro";
    mov.Caixa = "7";
    mov.NumeroSerie = h.serial;
    mov.Agora = core::EncodeDateTime(2024, 5, 17, 14, 5, 9);
    h.dm.SQLC.StartTransaction(frontend::TransacaoPDV());
    mov.Pedido = frontend::ReservarPedido(h.dm);
    frontend::GravarMovimento(h.dm, mov);
    EXPECT_THROW(h.dm.SQLC.Commit(frontend::TransacaoPDV()), platform::EDatabaseError);
    EXPECT_TRUE(h.dm.SQLC.Connected());
    EXPECT_FALSE(h.dm.SQLC.InTransaction());
    EXPECT_FALSE(frontend::MovimentoExiste(h.dm, mov.Pedido));

    h.dm.SQLC.StartTransaction(frontend::TransacaoPDV());
    frontend::GravarMovimento(h.dm, mov);
    h.dm.SQLC.Commit(frontend::TransacaoPDV());
    EXPECT_TRUE(frontend::MovimentoExiste(h.dm, mov.Pedido));
    EXPECT_EQ(h.MovementCount(), 1u);
}

TEST(CashPending, JournalKeepsEveryValueAsPrinted) {
    // The serial keeps its blanks, texts their line breaks and percent
    // signs, numbers their exact value; a damaged journal is refused.
    TempRoot root;
    EXPECT_FALSE(frontend::LerOperacaoPendente());
    frontend::TOperacaoPendente p;
    p.Etapa = frontend::TEtapaPendente::epVerificar;
    p.Operacao = frontend::TOperacaoCaixa::ocSuprimento;
    p.Familia = "2";
    p.COOAnterior = "000123";
    p.MovimentoGravado = true;
    p.Movimento.Hoje = core::EncodeDateTime(2024, 5, 17, 0, 0, 0);
    p.Movimento.Valor = 0.1 + 0.2;
    p.Movimento.Pagamento = "Vale 10% \"a\"\r\nlinha";
    p.Movimento.Caixa = "0007";
    p.Movimento.Agora = core::EncodeDateTime(2024, 5, 17, 14, 5, 9);
    p.Documento.NumeroFabricacao = "SERIAL              ";
    p.Documento.ModeloECF = "MODELO 2  ";
    p.Contexto.Cript = " ";
    p.Pagamento.Valor = 1234.56;
    p.Movimento.Pedido = 987654321012;
    p.Banco = {"ON", "servidor/3050:/dados/loja.fdb"};
    frontend::GravarOperacaoPendente(p);
    const auto back = frontend::LerOperacaoPendente();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Etapa, p.Etapa);
    EXPECT_EQ(back->Operacao, p.Operacao);
    EXPECT_EQ(back->Familia, "2");
    EXPECT_EQ(back->COOAnterior, "000123");
    EXPECT_TRUE(back->MovimentoGravado);
    EXPECT_FALSE(back->ContadoresLidos);
    EXPECT_EQ(back->Movimento.Hoje, p.Movimento.Hoje);
    EXPECT_EQ(back->Movimento.Agora, p.Movimento.Agora);
    EXPECT_EQ(back->Movimento.Valor, 0.1 + 0.2);
    EXPECT_EQ(back->Movimento.Pagamento, p.Movimento.Pagamento);
    EXPECT_EQ(back->Documento.NumeroFabricacao, "SERIAL              ");
    EXPECT_EQ(back->Documento.ModeloECF, "MODELO 2  ");
    EXPECT_EQ(back->Contexto.Cript, " ");
    EXPECT_EQ(back->Pagamento.Valor, 1234.56);
    EXPECT_EQ(back->Movimento.Pedido, 987654321012);
    EXPECT_EQ(back->Banco.Modo, "ON");
    EXPECT_EQ(back->Banco.Nome, "servidor/3050:/dados/loja.fdb");

    const std::string file = frontend::ArquivoOperacaoPendente();
    // A record of an earlier version names no database and no key: it is
    // finished on any database, its movement row written with a new key.
    {
        std::string old = ReadFile(file);
        for (const char* line : {"Modo=\"ON\"\n", "Banco=\"servidor/3050:/dados/loja.fdb\"\n", "Pedido=987654321012\n"}) {
            ASSERT_NE(old.find(line), std::string::npos) << line;
            old = core::StringReplaceAll(old, line, "");
        }
        WriteFile(file, old);
        const auto earlier = frontend::LerOperacaoPendente();
        ASSERT_TRUE(earlier);
        EXPECT_EQ(earlier->Movimento.Pedido, 0);
        EXPECT_TRUE(frontend::MesmoBanco(earlier->Banco, {"OFF", "/dados/sp4.fdb"}));
        EXPECT_FALSE(frontend::MesmoBanco(back->Banco, {"OFF", "/dados/sp4.fdb"}));
        EXPECT_FALSE(frontend::MesmoBanco(back->Banco, {"ON", "outro/3050:/dados/loja.fdb"}));
        EXPECT_TRUE(frontend::MesmoBanco(back->Banco, back->Banco));
    }
    EXPECT_EQ(file, root.Map("C:\\KROV\\DB\\CAIXA_PENDENTE.ini"));
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"Operacao=SUPRIMENTO", "Operacao=VENDA"},
             {"Valor=1234.56", "Valor=1234,56"},
             {"MovimentoGravado=1", "MovimentoGravado=sim"},
             {"Pedido=987654321012", "Pedido=12a"},
             {"Etapa=VERIFICAR\n", ""}}) {
        frontend::GravarOperacaoPendente(p);
        const std::string text = ReadFile(file);
        ASSERT_NE(text.find(from), std::string::npos) << from;
        WriteFile(file, core::StringReplaceAll(text, from, to));
        EXPECT_THROW(frontend::LerOperacaoPendente(), core::EFileError) << from;
    }
    frontend::ApagarOperacaoPendente();
    EXPECT_FALSE(frontend::LerOperacaoPendente());
}

TEST(CashPending, UnreadableJournalStopsEveryCashOperation) {
    CashHarness h("1");
    WriteFile(h.root.Map("C:\\KROV\\DB\\CAIXA_PENDENTE.ini"), "[PENDENTE]\nEtapa=IMPRESSO\n");
    auto f = OpenKind(h, kCashIn.kind);
    h.Sim().ClearCalls();
    f->txtValor.Text = "10";
    f->CB_Pagamento.Text = "Dinheiro";
    f->SpConfirmaClick();
    const std::vector<std::string> texts = h.script.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Erro no Suprimento!!");
    EXPECT_TRUE(core::StartsText("Registro de operação pendente inválido (", texts[1])) << texts[1];
    EXPECT_TRUE(h.Sim().Calls().empty());
    EXPECT_FALSE(f->CloseRequested);
}
