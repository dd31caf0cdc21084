// The cash windows end to end against the Firebird test server and the
// printer simulators: a day of each printer family (opening with its
// cash-in, a cash-in, a cash-out) with the journal and every row, and the
// faults: printer off, out of paper, an open receipt, a refused cash
// command, and a database failure in either transaction. What happens to
// a document printed before a failure is in CashPendingTest.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "CashHarness.h"
#include "core/Text.h"
#include "frontend/U_MovimentoPAF.h"
#include "frontend/U_OperacaoCaixa.h"

using namespace pdvtest;
namespace fs = std::filesystem;

namespace {

// Matches the six-character counters of the rows: Pad6(124) gives "000124". PadLeft cuts text
// longer than the width, so a number above 999999 would lose its last digits.
std::string Pad6(int v) {
    return core::PadLeft(std::to_string(v), 6, U'0');
}

} // namespace

// ---------------------------------------------------------------- a day per family

class FirebirdCashDay : public ::testing::TestWithParam<const char*> {};

// One harness runs the three operations in a row, so the simulator's counters carry over: the
// documents take COO 124, 125 and 126 and GNF 46, 47 and 48. The row checks after the loop depend
// on that numbering and on rows coming back in the order of the operations.
TEST_P(FirebirdCashDay, OpeningCashInAndCashOutPrintAndWriteTheirRows) {
    PDV_REQUIRE_FIREBIRD(fb);
    const std::string family = GetParam();
    CashHarness h(family);
    // The database is shared, so the row queries below filter by this harness's serial number.
    // They hold as long as nothing else has written rows under that serial.
    h.Connect(fb, SharedDatabase(fb));

    // The order is part of the expectations: ops[i] is later matched with the i-th movement row,
    // and 124 + i and 46 + i with the i-th document. Reordering or adding an operation shifts
    // those numbers and the row counts.
    const Operation ops[] = {kOpening, kCashIn, kCashOut};
    for (const Operation& op : ops) {
        auto f = Confirm(h, op);
        // The movement row takes the cash window's user box; the PAF rows
        // take the main window's user.
        EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{op.confirm, op.success})) << family;
        // Success means more than the message: the window asks to be closed, the printer's last
        // return code is 1 and no transaction is left open.
        EXPECT_TRUE(f->CloseRequested) << op.confirm;
        EXPECT_EQ(h.main.PrinterReturnCode, 1);
        EXPECT_FALSE(h.dm.SQLC.InTransaction());
        EXPECT_EQ(h.script.Unanswered, 0);
        // The cash-out is compared call by call with the full list, so one extra or missing read
        // fails the test. The list has to hold the calls of the current operation alone, since the
        // positions below are counted from zero for each one.
        if (op.kind == frontend::TOperacaoCaixa::ocSangria) {
            // The COO before the command, then the reads after it.
            const std::vector<std::string> f1 = {"PrinterReadStatus",  "PrinterReadStatus",  "PrinterReadCOO",
                                                 "PrinterCashOut",     "PrinterReadByIndex", "PrinterReadByIndex",
                                                 "PrinterReadByIndex", "PrinterReadByIndex", "PrinterReadCOO"};
            const std::vector<std::string> f23 = {"PrinterReadStatus",   "PrinterReadCOO",      "PrinterCashOut",
                                                  "PrinterReadGNF",      "PrinterReadCounter6", "PrinterReadCounter4",
                                                  "PrinterReadDateTime", "PrinterReadCOO"};
            EXPECT_EQ(h.Sim().CallNames(), family == "1" ? f1 : f23);
            // The command sits one place later on family 1 because that family reads the status
            // twice before it: index 3 instead of 2. Its argument is just the amount with a
            // decimal comma; no payment kind goes with it.
            EXPECT_EQ(h.Sim().Calls()[family == "1" ? 3 : 2].Argumentos, "40,00");
        } else {
            // For the opening and the cash-in just the status read at index 0 and the command at
            // index 2 are pinned down.
            EXPECT_EQ(h.Sim().CallNames()[0], "PrinterReadStatus");   // once, whatever the family
            EXPECT_EQ(h.Sim().CallNames()[2], "PrinterCashIn");
            // Both operations send the same command, with the amount as it stands in the field
            // after confirming, a semicolon and the payment kind.
            EXPECT_EQ(h.Sim().Calls()[2].Argumentos, std::string(f->txtValor.Text) + ";" + op.payment);
        }
        // A pending-operation file must not outlive an operation that finished.
        EXPECT_FALSE(fs::exists(frontend::ArquivoOperacaoPendente()));
    }

    // The journal: one non-fiscal document per operation.
    const std::string journal = h.Sim().Journal();
    EXPECT_EQ(core::CountOccurrences("COMPROVANTE NÃO FISCAL", journal), 3) << journal;
    // Two, not one: the opening prints its cash-in under the same heading as the cash-in operation
    // itself.
    EXPECT_EQ(core::CountOccurrences("SUPRIMENTO", journal), 2) << journal;
    EXPECT_EQ(core::CountOccurrences("SANGRIA", journal), 1) << journal;
    for (const char* text : {"R$ 150,00", "R$ 25,50", "R$ 40,00", "FORMA DE PAGAMENTO: Dinheiro",
                             "FORMA DE PAGAMENTO: Cheque", "COO: 000124", "COO: 000126", "GNF: 000048"})
        EXPECT_NE(journal.find(text), std::string::npos) << text << "\n" << journal;

    // The movement rows, one per operation, all alike but for the value
    // and the payment kind.
    const Rows mov = h.Query(
        "select DATA, VALOR, DESCONTO, PAGAMENTO, CANCELADO, COD_ABERTURA, NUMPARCELA, VALPARCELA, NUM_CONTA, "
        "CAIXA, USUARIO, OPERACAO, COO, TIPO_DESCONTO, CPF_CNPJ, HISTORICO, ENTRADA, TOTAL, OFICINA, VNCUPOM, "
        "CLIENTE, LOJA, USUARIO_CAIXA, TIPO, NUMERO_SERIE, CAIXA_TEXTO, DATA_HORA, PEDIDO "
        "from MOVIMENTO_CAIXA where NUMERO_SERIE = :S order by PEDIDO",
        {h.serial});
    // ASSERT rather than EXPECT, because the loop below indexes three rows and must not run on
    // fewer.
    ASSERT_EQ(mov.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const std::string v = ops[i].storedValue;
        // Drops the last column, PEDIDO, which is selected to sort the rows and has no fixed value
        // to compare. 27 of the 28 columns remain.
        std::vector<std::string> row(mov[i].begin(), mov[i].end() - 1);
        // The amount appears three times, as VALOR, ENTRADA and TOTAL. COO stays "000000" although
        // the documents have numbers, and "Supri" is expected for the cash-out as well. The
        // register number is stored both as the number 7 and as the text "0007".
        EXPECT_EQ(row, (std::vector<std::string>{"17/05/2024", v, "0", ops[i].payment, "N", "0", "0", "0", "0", "7",
                                                 "CAIXA", "121", "000000", "$", "<null>", "Supri", v, v, "<null>",
                                                 "<null>", "<null>", "0042", "CAIXA", "Supri", h.serial, "0007",
                                                 "17/05/2024 14:05:09"}))
            << ops[i].confirm;
    }

    // The PAF rows of the three documents: COO 124 to 126, GNF 46 to 48.
    const std::string datePart = family == "1" ? "17052024" : "170524";
    // The PAF tables hold the serial in its padded form, while MOVIMENTO_CAIXA holds it unpadded,
    // so the two kinds of query need different parameters.
    const std::string serial20 = h.PaddedSerial();
    const std::string mf = family == "3" ? "MF3AD" : "M";
    // The padding depends on the family: "MODELO 2" ends in two blanks, ten characters in all,
    // while the other two are filled up to 20.
    const std::string model = family == "2" ? "MODELO 2  " : core::PadRight("MODELO " + family, 20);
    const std::string user = family == "1" ? "07" : "0007";

    const Rows r06 = h.Query(
        "select NUMEROFABRICACAO, MFADICIONAL, MODELOECF, NUMEROUSUARIO, COO, GNF, GRG, CDC, DENOMINACAO, "
        "DATAFINAL_EMISSAO, HORAFINAL_EMISSAO, CONEXAO_STS, DATA_ARQUIVO, CRIPT, MD5, USUARIO, LOJA "
        "from PAF_R06 where NUMEROFABRICACAO = :S order by ID",
        {serial20});
    ASSERT_EQ(r06.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // For the last document i is 2, which gives COO "000126" and GNF "000048".
        const std::string coo = Pad6(124 + i), gnf = Pad6(46 + i);
        // The digest is computed here from the same values as the expected row, including the
        // padding blanks of the serial and the family's own date form, so a change in any of these
        // parts changes the MD5 column too.
        EXPECT_EQ(r06[static_cast<size_t>(i)],
                  (std::vector<std::string>{serial20, mf, model, user, coo, gnf, "000000", "0000", "NC", datePart,
                                            "140509", "ON", "17/05/2024", "CRIPT-TESTE",
                                            HalfUtf16Md5(serial20 + coo + gnf + "NC" + datePart), "CAIXA", "001"}));
    }

    // Payment rows of the cash-in and the cash-out, with their own kind.
    const Rows pag = h.Query(
        "select NUMEROFABRICACAO, MFADICIONAL, MODELOECF, NUMEROUSUARIO, COO, GNF, CCF, CDC, TPMEIOPAGAMENTO, "
        "NUCAIXA, MEIO_PAGAMENTO, VALOR_PAGO, DATAFINAL_EMISSAO, HORAFINAL_EMISSAO, CONEXAO_STS, DATA_ARQUIVO, "
        "CRIPT from PAF_PAGAMENTO where NUMEROFABRICACAO = :S order by ID",
        {serial20});
    // Two rows for three operations: the opening writes no payment row.
    ASSERT_EQ(pag.size(), 2u);
    EXPECT_EQ(pag[0], (std::vector<std::string>{serial20, mf, model, user, "000125", "000047", "0", "0", "NF", "0007",
                                                "Cheque", "25,5", datePart, "140509", "ON", "17/05/2024",
                                                "CRIPT-TESTE"}));
    // The second row is checked by position where it differs from the first: column 4 is COO, 10
    // is MEIO_PAGAMENTO and 11 is VALOR_PAGO.
    EXPECT_EQ(pag[1][4], "000126");
    EXPECT_EQ(pag[1][10], "Dinheiro");
    EXPECT_EQ(pag[1][11], "40");

    // R07 of the opening and the cash-in: always "Dinheiro".
    const Rows r07 = h.Query(
        "select NUMEROFABRICACAO, MFADICIONAL, MODELOECF, NUMEROUSUARIO, COO, CCF, GNF, MEIO_PAGAMENTO, VALOR_PAGO, "
        "INDICA_ESTORNO, VALOR_ESTORNO, CONEXAO_STS, DATA_ARQUIVO, CRIPT, MD5, USUARIO, LOJA, STATUS_PAG "
        "from PAF_R07 where NUMEROFABRICACAO = :S order by ID",
        {serial20});
    // The cash-out leaves no R07 row, so i runs over the opening and the cash-in.
    ASSERT_EQ(r07.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const std::string coo = Pad6(124 + i), gnf = Pad6(46 + i);
        // The cash-in was paid with "Cheque", as its payment row shows, yet R07 says "Dinheiro".
        // Amounts read back without trailing zeros: 25,50 is "25,5". The digest here covers the
        // zero CCF between COO and GNF, and no date.
        EXPECT_EQ(r07[static_cast<size_t>(i)],
                  (std::vector<std::string>{serial20, mf, model, user, coo, "000000", gnf, "Dinheiro",
                                            i == 0 ? "150" : "25,5", "N", "0", "ON", "17/05/2024", "CRIPT-TESTE",
                                            HalfUtf16Md5(serial20 + coo + "000000" + gnf), "CAIXA", "001", "NF"}));
    }
}

INSTANTIATE_TEST_SUITE_P(FirebirdFamilies, FirebirdCashDay, ::testing::Values("1", "2", "3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Names the runs Familia1 to Familia3 instead of by index. GoogleTest
                             // needs these suffixes to be unique and made of letters, digits or
                             // underscores.
                             return std::string("Familia") + info.param;
                         });

TEST(FirebirdCash, DigestsOfAKnownDocument) {
    // A fixed document of family 1, digested outside this code base: the
    // R06 digest of serial + COO + GNF + "NC" + date part and the R07
    // digest of serial + COO + "000000" + GNF, each over half the UTF-16
    // form.
    frontend::TPafDocumento doc;
    // The five trailing blanks belong to the 20-character serial and enter both digests; trimming
    // them would change the expected values.
    doc.NumeroFabricacao = "SIM1-0000012345     ";
    doc.COO = "000124";
    doc.GNF = "000046";
    doc.DataFinal = "17052024";
    EXPECT_EQ(frontend::MD5R06(doc), "2A663C9C5547CED41BF416BEFB2B16F1");
    EXPECT_EQ(frontend::MD5R07(doc), "E1F30BD5316EC6FCF769E4F0B2CF847D");
    std::string date, time;
    // Family 1 sends a four-digit year, so 14 digits split into 8 for the date and 6 for the time.
    // Family 3 below sends a two-digit year, and 12 digits split into 6 and 6.
    frontend::SplitPrinterDateTime("1", "17052024140509", date, time);
    EXPECT_EQ(date + "|" + time, "17052024|140509");
    frontend::SplitPrinterDateTime("3", "170524140509", date, time);
    EXPECT_EQ(date + "|" + time, "170524|140509");
}

// ---------------------------------------------------------------- printer faults

TEST(FirebirdCash, PrinterOffOrOutOfPaperIsWarnedAndNothingIsWritten) {
    PDV_REQUIRE_FIREBIRD(fb);
    struct Case {
        const char* family;
        Operation op;
        bool off;
        std::vector<std::string> texts;
    };
    // The warning is the same for both faults; the error after it tells them apart, with code -6
    // for power off and -4 for no paper. The operation's own failure message comes last.
    const Case cases[] = {
        // The cash-out reads the status twice on family 1: two warnings.
        {"1", kCashOut, true,
         {"Confirma a Sangria!", "A impressora esta Desligada ou Falta Papel!",
          "A impressora esta Desligada ou Falta Papel!", "Erro na impressora fiscal: impressora desligada (código -6).",
          "Erro na Sangria!!"}},
        {"2", kCashIn, false,
         {"Confirma o Suprimento!", "A impressora esta Desligada ou Falta Papel!",
          "Erro na impressora fiscal: impressora sem papel (código -4).", "Erro no Suprimento!!"}},
        {"3", kOpening, true,
         {"Confirma a Abertura do Dia!", "A impressora esta Desligada ou Falta Papel!",
          "Erro na impressora fiscal: impressora desligada (código -6).", "Erro na abertura!!"}},
    };
    for (const Case& c : cases) {
        CashHarness h(c.family);
        h.Connect(fb, SharedDatabase(fb));
        auto f = OpenKind(h, c.op.kind);
        // The printer goes off, or runs out of paper, after the window
        // was shown.
        if (c.off)
            h.Sim().SetPower(false);
        else
            h.Sim().SetPaper(platform::TEcfPapel::epSem);
        // Taken after the window is open and the fault is set, so the later comparison shows that
        // confirming added nothing to the paper.
        const std::string journal = h.Sim().Journal();
        // The answer has to be queued before the click, which raises the confirmation question.
        h.script.Answer(platform::mrYes);
        f->txtValor.Text = c.op.value;
        f->CB_Pagamento.Text = c.op.payment;
        f->SpConfirmaClick();
        EXPECT_EQ(h.script.Texts(), c.texts) << c.family;
        EXPECT_FALSE(f->CloseRequested) << c.family;
        EXPECT_FALSE(h.dm.SQLC.InTransaction());
        EXPECT_EQ(h.Sim().Journal(), journal);
        EXPECT_EQ(h.MovementCount(), 0u) << c.family;
        for (const char* table : {"PAF_R06", "PAF_PAGAMENTO", "PAF_R07"})
            EXPECT_EQ(h.PafCount(table), 0u) << c.family << " " << table;
    }
}

// The receipt opened beforehand uses up COO numbers but no GNF. The open receipt is 124, its
// cancellation 125 and the cash document 126, while the document's GNF is still 46, as if the
// receipt had never been there.
TEST(FirebirdCash, OpenReceiptIsCancelledAndTheOperationGoesOn) {
    PDV_REQUIRE_FIREBIRD(fb);
    struct Case {
        const char* family;
        Operation op;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Family 1's cash-out reads the status again after the cancel.
        {"1", kCashOut,
         {"PrinterReadStatus", "PrinterCancelReceipt", "PrinterReadStatus", "PrinterReadCOO", "PrinterCashOut"}},
        {"2", kCashIn, {"PrinterReadStatus", "PrinterCancelReceipt", "PrinterReadCOO", "PrinterCashIn"}},
        {"3", kOpening, {"PrinterReadStatus", "PrinterCancelReceipt", "PrinterReadCOO", "PrinterCashIn"}},
    };
    for (const Case& c : cases) {
        CashHarness h(c.family);
        h.Connect(fb, SharedDatabase(fb));
        h.Sim().OpenReceipt();   // COO 124
        auto f = Confirm(h, c.op);
        EXPECT_EQ(h.script.Texts(),
                  (std::vector<std::string>{c.op.confirm, "Cupom aberto e será Cancelado !!", c.op.success}))
            << c.family;
        const auto names = h.Sim().CallNames();
        // Compares just the leading calls, up to the cash command; the reads that follow it are
        // covered by the day test.
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(c.calls.size())), c.calls)
            << c.family;
        const std::string journal = h.Sim().Journal();
        // The cancellation has to be on paper before the cash document. If its text were missing,
        // find would return npos, the largest value, and the comparison would fail.
        EXPECT_LT(journal.find("CUPOM FISCAL CANCELADO"), journal.find("COMPROVANTE NÃO FISCAL")) << journal;
        // The cancellation took COO 125; the cash document is 126.
        const Rows r06 = h.Query("select COO, GNF from PAF_R06 where NUMEROFABRICACAO = :S", {h.PaddedSerial()});
        // Comparing the whole result also proves that the cancelled receipt left no R06 row of its
        // own.
        EXPECT_EQ(r06, (Rows{{"000126", "000046"}})) << c.family;
        EXPECT_TRUE(f->CloseRequested);
    }
}

TEST(FirebirdCash, RefusedCashCommandRollsBackTheMovementAndWritesNoRow) {
    PDV_REQUIRE_FIREBIRD(fb);
    struct Case {
        const char* family;
        Operation op;
        const char* operation;
        int code;
        std::vector<std::string> texts;
    };
    // Each case forces a different return code, and the code selects the text: 0 is a
    // communication error, -5 an open receipt, and -27 falls under the undocumented errors. The
    // opening is refused through PrinterCashIn, the command it shares with the cash-in.
    const Case cases[] = {
        {"1", kCashIn, "PrinterCashIn", 0,
         {"Confirma o Suprimento!", "Erro na impressora fiscal: erro de comunicação com a impressora (código 0).",
          "Erro no Suprimento!!"}},
        {"2", kCashOut, "PrinterCashOut", -27,
         {"Confirma a Sangria!", "Erro na impressora fiscal: erro não documentado (código -27).",
          "Erro na Sangria!!"}},
        {"3", kOpening, "PrinterCashIn", -5,
         {"Confirma a Abertura do Dia!", "Erro na impressora fiscal: há um cupom aberto (código -5).",
          "Erro na abertura!!"}},
    };
    for (const Case& c : cases) {
        CashHarness h(c.family);
        h.Connect(fb, SharedDatabase(fb));
        auto f = OpenKind(h, c.op.kind);
        // Set once the window is open, with the recorded calls cleared, so that what follows
        // belongs to the confirmation. The second attempt below succeeds without resetting it, so
        // the forced result holds for one command.
        h.Sim().ForceResult(c.operation, c.code);
        h.Sim().ClearCalls();
        h.script.Answer(platform::mrYes);
        f->txtValor.Text = c.op.value;
        f->CB_Pagamento.Text = c.op.payment;
        f->SpConfirmaClick();
        EXPECT_EQ(h.script.Texts(), c.texts) << c.family;
        EXPECT_EQ(h.main.PrinterReturnCode, c.code);
        // The COO, read before and after the refused command, did not
        // move: nothing was printed, and nothing else is read.
        const auto names = h.Sim().CallNames();
        // The last three calls suffice: a read after the second PrinterReadCOO would push the
        // command out of place and fail the comparison.
        EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
                  (std::vector<std::string>{"PrinterReadCOO", c.operation, "PrinterReadCOO"}));
        EXPECT_EQ(h.Sim().Journal(), "");
        EXPECT_FALSE(fs::exists(frontend::ArquivoOperacaoPendente()));
        EXPECT_FALSE(f->CloseRequested);
        EXPECT_FALSE(h.dm.SQLC.InTransaction());
        EXPECT_EQ(h.MovementCount(), 0u) << c.family;
        for (const char* table : {"PAF_R06", "PAF_PAGAMENTO", "PAF_R07"})
            EXPECT_EQ(h.PafCount(table), 0u) << c.family << " " << table;

        // The window stays open for another attempt, which goes through.
        h.script.Clear();
        h.script.Answer(platform::mrYes);
        // Same window, with the amount and payment kind still in its fields from the first
        // attempt.
        f->SpConfirmaClick();
        EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{c.op.confirm, c.op.success})) << c.family;
        // Exactly one row after two attempts: the refused one was rolled back and did not leave a
        // duplicate.
        EXPECT_EQ(h.MovementCount(), 1u);
        EXPECT_EQ(h.PafCount("PAF_R06"), 1u);
    }
}

TEST(FirebirdCash, RegisterNumberThatIsNotAnIntegerFailsBeforePrinting) {
    PDV_REQUIRE_FIREBIRD(fb);
    CashHarness h("1");
    h.Connect(fb, SharedDatabase(fb));
    // The last argument is the register number, which the window shows in E_Caixa. It is set
    // before the window opens so that the window picks it up. "0007" is stored as 7, but "00A7"
    // has no integer value for the CAIXA column.
    h.Sim().SetIdentification(h.serial, "M", "MODELO 1", "7", "0042", "00A7");
    auto f = Confirm(h, kCashOut);
    EXPECT_EQ(f->E_Caixa.Text, "00A7");
    // No printer error stands between the question and the failure message, unlike in the
    // refused-command test: the operation stopped before the cash command.
    EXPECT_EQ(h.script.Texts(), (std::vector<std::string>{"Confirma a Sangria!", "Erro na Sangria!!"}));
    EXPECT_EQ(h.Sim().Journal(), "");
    EXPECT_EQ(h.MovementCount(), 0u);
    EXPECT_FALSE(h.dm.SQLC.InTransaction());
    EXPECT_FALSE(f->CloseRequested);
}

// ---------------------------------------------------------------- database faults

TEST(FirebirdCash, DatabaseFailureInEitherTransactionLeavesNothingHalfWritten) {
    PDV_REQUIRE_FIREBIRD(fb);
    // The database refuses a movement of 777, a payment row of 555 and an
    // R07 row of 666.
    FaultDatabase db(fb, {"alter table MOVIMENTO_CAIXA add constraint CK_TESTE_MOV check (VALOR <> 777)",
                          "alter table PAF_PAGAMENTO add constraint CK_TESTE_PAG check (VALOR_PAGO <> 555)",
                          "alter table PAF_R07 add constraint CK_TESTE_R07 check (VALOR_PAGO <> 666)"});
    struct Case {
        const char* family;
        Operation op;
        const char* value;
        bool printed;            // the movement's transaction went through
        const char* failure;
    };
    const Case cases[] = {
        // Transaction 1: nothing reaches the printer.
        {"1", kCashOut, "777", false, "Erro na Sangria!!"},
        {"2", kOpening, "777", false, "Erro na abertura!!"},
        // Transaction 2: the last row fails, and the rows before it in
        // the same transaction go too.
        {"3", kCashIn, "666", true, "Erro no Suprimento!!"},
        {"1", kCashOut, "555", true, "Erro na Sangria!!"},
    };
    for (const Case& c : cases) {
        CashHarness h(c.family);
        // Connects to the database with the added constraints instead of the shared one, so the
        // refused amounts affect this test alone.
        h.Connect(fb, db.path);
        // The cases are const, so the amount is replaced in a copy of the operation.
        Operation op = c.op;
        op.value = c.value;
        auto f = Confirm(h, op);
        std::vector<std::string> texts{op.confirm, c.failure};
        if (c.printed)
            texts.push_back(frontend::MensagemPendente);
        EXPECT_EQ(h.script.Texts(), texts) << c.value;
        // The file exists exactly when a document was printed. A failure in the first transaction
        // leaves nothing to complete, so neither the file nor the extra message is expected.
        EXPECT_EQ(fs::exists(frontend::ArquivoOperacaoPendente()), c.printed) << c.value;
        EXPECT_FALSE(f->CloseRequested);
        EXPECT_FALSE(h.dm.SQLC.InTransaction());
        EXPECT_EQ(h.Sim().Journal().find("COMPROVANTE NÃO FISCAL") != std::string::npos, c.printed) << c.value;
        // The movement is committed before the second transaction starts, so it survives a failure
        // there: 1 row for 666 and 555, 0 for 777.
        EXPECT_EQ(h.MovementCount(), c.printed ? 1u : 0u) << c.value;
        // Zero in all three tables even when the document was printed. With 666 the R07 row is
        // refused, with 555 the payment row, and the rollback also removes what the same
        // transaction had written before.
        for (const char* table : {"PAF_R06", "PAF_PAGAMENTO", "PAF_R07"})
            EXPECT_EQ(h.PafCount(table), 0u) << c.value << " " << table;
    }
}
