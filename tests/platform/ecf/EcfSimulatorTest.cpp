// The simulated fiscal printers: buffers and their padding, status, cash
// documents and their journal, refusals, forced results, the state kept in
// the folder, tax rates, daylight saving, and the printer layer's check of
// the last result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/DateTime.h"
#include "core/Files.h"
#include "core/Text.h"
#include "platform/ecf/Ecf.h"
#include "platform/ecf/EcfSimulator.h"
#include "platform/ui/Dialogs.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A fresh folder and a fixed clock (25/03/2024 10:20:30) per test.
class Ecf : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so it needs a string it can write to; afterwards
        // tmpl holds the real name of the folder.
        std::string tmpl = (fs::temp_directory_path() / "pdv-ecf-test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // The clock is fixed so that the dates in buffers and on the journal can be compared as
        // literal text.
        core::SetClock([] { return core::EncodeDateTime(2024, 3, 25, 10, 20, 30); });
    }
    void TearDown() override {
        // The clock is shared by the whole program; left fixed, it would reach the tests that run
        // afterwards.
        core::SetClock({});
        std::error_code ec;
        // With the error code, a folder that cannot be removed does not raise from the clean-up
        // and fail a test that had passed.
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

// Swaps the arguments: the library's function takes the text sought first, and here the text
// searched comes first.
int Count(const std::string& text, const std::string& sub) {
    return core::CountOccurrences(sub, text);
}

// Numbers other than 1 and 2 give family 3, so callers keep to 1 to 3. The folder holds the
// printer's state, and two printers given the same one share it.
std::unique_ptr<IFiscalPrinterLibrary> Make(int family, const std::string& folder) {
    if (family == 1)
        return std::make_unique<TEcfSimulatorFamily1>(folder);
    if (family == 2)
        return std::make_unique<TEcfSimulatorFamily2>(folder);
    return std::make_unique<TEcfSimulatorFamily3>(folder);
}

// Reaches the controls of the simulator (paper, power, open receipt) that the library interface
// does not have. The cast is to a reference, so a library that is not a simulator raises
// std::bad_cast instead of giving null.
TEcfSimulator& Sim(IFiscalPrinterLibrary& lib) {
    return dynamic_cast<TEcfSimulator&>(lib);
}

} // namespace

// The caller's buffer sets the length of the answer: text is filled with blanks on the right and
// numbers with zeros on the left. The three printers have folders of their own so that their
// states do not mix.
TEST_F(Ecf, BuffersKeepTheirLengthWithBlankAndZeroPadding) {
    TEcfSimulatorFamily1 f1(dir + "/f1");
    TEcfSimulatorFamily2 f2(dir + "/f2");
    TEcfSimulatorFamily3 f3(dir + "/f3");
    f1.SetIdentification("SER1", "A", "MODELO UM", "7", "0012", "0034");
    // Prints one document so that the counters read below are at 1; \"000001\" then shows both the
    // value and the zeros, which an untouched printer could not.
    ASSERT_EQ(f1.PrinterCashOut("5,00"), 1);

    std::string b = EcfBuffer(20);
    EXPECT_EQ(f1.PrinterReadByIndex("78", b), 1);
    EXPECT_EQ(b, "SER1                ");
    // The same index answers differently by length: 20 characters take the serial alone, while a
    // 21st receives the \"A\" given to SetIdentification.
    b = EcfBuffer(21);
    EXPECT_EQ(f1.PrinterReadByIndex("78", b), 1);
    EXPECT_EQ(b, "SER1                A");
    // The number was set as \"7\" and comes back as \"07\", filled up to the two characters of the
    // buffer.
    b = EcfBuffer(2);
    EXPECT_EQ(f1.PrinterReadByIndex("94", b), 1);
    EXPECT_EQ(b, "07");
    b = EcfBuffer(6);
    EXPECT_EQ(f1.PrinterReadByIndex("28", b), 1);
    EXPECT_EQ(b, "000001");
    // Fourteen characters hold day, month, four-digit year and time: 25/03/2024 10:20:30 reads
    // 25032024102030.
    b = EcfBuffer(14);
    EXPECT_EQ(f1.PrinterReadByIndex("72", b), 1);
    EXPECT_EQ(b, "25032024102030");
    b = EcfBuffer(6);
    EXPECT_EQ(f1.PrinterReadCOO(b), 1);
    EXPECT_EQ(b, "000001");
    b = EcfBuffer(4);
    EXPECT_EQ(f1.PrinterReadStoreNumber(b), 1);
    EXPECT_EQ(b, "0012");
    // An index the printer does not know gives an error code, and the buffer still comes back with
    // its eight characters, blank.
    b = EcfBuffer(8);
    EXPECT_EQ(f1.PrinterReadByIndex("99", b), ecf::rcParametroInvalido);
    EXPECT_EQ(b, "        ");

    // Families 2 and 3 date with 12 characters.
    b = EcfBuffer(12);
    EXPECT_EQ(f2.PrinterReadDateTime(b), 1);
    EXPECT_EQ(b, "250324102030");
    b = EcfBuffer(12);
    EXPECT_EQ(f3.PrinterReadDateTime(b), 1);
    EXPECT_EQ(b, "250324102030");

    // Family 2 returns the third value in a single char, where family 3 fills a string of five;
    // the two 20-character buffers are used again for the family 3 call below.
    std::string s20 = EcfBuffer(20), m20 = EcfBuffer(20);
    char mf = ' ';
    EXPECT_EQ(f2.PrinterReadMFAdicional(s20, m20, mf), 1);
    EXPECT_EQ(mf, 'B');
    EXPECT_EQ(s20, "SIM2-0000022345     ");
    b = EcfBuffer(10);
    EXPECT_EQ(f2.PrinterReadModel(b), 1);
    EXPECT_EQ(b, "ECF-SIM-2 ");

    EXPECT_EQ(f3.PrinterPrepareInfo(), 1);
    // Longer than the 20 characters compared below, to show that the printer keeps the length it
    // was given and does not cut the buffer to the value.
    b = EcfBuffer(50);
    EXPECT_EQ(f3.PrinterReadSerial(b), 1);
    EXPECT_EQ(core::Length(b), 50);
    EXPECT_EQ(core::Copy(b, 1, 20), "SIM3-0000032345     ");
    std::string mf5 = EcfBuffer(5), brand = EcfBuffer(15), model = EcfBuffer(20), type = EcfBuffer(7);
    EXPECT_EQ(f3.PrinterReadMFAdicional(s20, m20, mf5), 1);
    EXPECT_EQ(mf5, "C    ");
    EXPECT_EQ(f3.PrinterReadModel(brand, model, type), 1);
    EXPECT_EQ(brand, "SIMULADOR      ");
    EXPECT_EQ(model, "ECF-SIM SERIE 3     ");
    EXPECT_EQ(type, "ECF-IF ");
}

// In st1 the conditions add up: 2 for an open receipt, 64 for little paper and 128 for none, so
// little paper with a receipt open is 64 + 2 = 66. A printer that is off answers -6 and leaves st1
// at 0.
TEST_F(Ecf, StatusShowsPowerPaperAndOpenReceipt) {
    struct Case {
        const char* name;
        bool on;
        TEcfPapel paper;
        bool receipt;
        int result;
        int st1;
    };
    const Case cases[] = {
        {"normal", true, TEcfPapel::epNormal, false, 1, 0},
        {"desligada", false, TEcfPapel::epNormal, false, -6, 0},
        {"pouco papel", true, TEcfPapel::epPouco, false, 1, 64},
        {"sem papel", true, TEcfPapel::epSem, false, 1, 128},
        {"cupom aberto", true, TEcfPapel::epNormal, true, 1, 2},
        {"pouco papel e cupom", true, TEcfPapel::epPouco, true, 1, 66},
        {"sem papel e cupom", true, TEcfPapel::epSem, true, 1, 130},
    };
    // Numbers the folders across cases and families, 21 in all, so that no printer starts from the
    // state another one saved.
    int n = 0;
    for (const Case& c : cases) {
        for (int family = 1; family <= 3; ++family) {
            auto lib = Make(family, dir + "/s" + std::to_string(n++));
            // The receipt is opened while the printer still has power and paper; the condition of
            // the case is set afterwards.
            if (c.receipt)
                Sim(*lib).OpenReceipt();
            Sim(*lib).SetPaper(c.paper);
            Sim(*lib).SetPower(c.on);
            int ack = 0, st1 = 0, st2 = 0;
            EXPECT_EQ(lib->PrinterReadStatus(ack, st1, st2), c.result) << c.name << " family " << family;
            EXPECT_EQ(st1, c.st1) << c.name << " family " << family;
        }
    }
}

TEST_F(Ecf, CashDocumentsCountAndAreJournaled) {
    TEcfSimulatorFamily2 f2(dir);
    ASSERT_EQ(f2.PrinterCashIn("10,00", "Dinheiro"), 1);
    // A single decimal is accepted and read as tenths: 1234,5 is 123450 cents, printed on the
    // journal as R$ 1.234,50.
    ASSERT_EQ(f2.PrinterCashOut("1234,5"), 1);
    const TEcfSimState s = f2.State();
    // Both commands move the same two counters, COO and GNF, while the amounts go to separate
    // totals for cash in and cash out.
    EXPECT_EQ(s.COO, 2);
    EXPECT_EQ(s.GNF, 2);
    EXPECT_EQ(s.SuprimentoCentavos, 1000);
    EXPECT_EQ(s.SangriaCentavos, 123450);

    const std::string j = f2.Journal();
    EXPECT_EQ(Count(j, "COMPROVANTE NÃO FISCAL"), 2) << j;
    EXPECT_NE(j.find("SUPRIMENTO"), std::string::npos) << j;
    EXPECT_NE(j.find("R$ 10,00"), std::string::npos) << j;
    EXPECT_NE(j.find("FORMA DE PAGAMENTO: Dinheiro"), std::string::npos) << j;
    EXPECT_NE(j.find("SANGRIA"), std::string::npos) << j;
    EXPECT_NE(j.find("R$ 1.234,50"), std::string::npos) << j;
    EXPECT_NE(j.find("COO: 000002"), std::string::npos) << j;
    EXPECT_NE(j.find("GNF: 000002"), std::string::npos) << j;
    EXPECT_NE(j.find("25/03/2024 10:20:30"), std::string::npos) << j;
    // The journal stands for the paper roll, so no line of it may be wider than the printer's
    // columns.
    for (const std::string& line : core::SplitLines(j))
        EXPECT_LE(core::Length(line), TEcfSimulator::kColunas) << line;

    EXPECT_EQ(f2.CallNames(), (std::vector<std::string>{"PrinterCashIn", "PrinterCashOut"}));
    // The arguments are recorded as received, before the value is turned into cents, and joined by
    // semicolons.
    EXPECT_EQ(f2.Calls()[0].Argumentos, "10,00;Dinheiro");
}

TEST_F(Ecf, RefusedCashCommandsPrintAndCountNothing) {
    struct Case {
        const char* name;
        std::function<void(TEcfSimulator&)> setup;
        const char* value;
        const char* kind;
        int result;
    };
    // The value needs a comma, at most two decimals and an amount above zero: 10.00 and 1,234 are
    // refused, not read as some other amount. A payment form of blanks counts as empty.
    const Case cases[] = {
        {"texto", nullptr, "abc", "Dinheiro", ecf::rcParametroInvalido},
        {"zero", nullptr, "0,00", "Dinheiro", ecf::rcParametroInvalido},
        {"vazio", nullptr, "", "Dinheiro", ecf::rcParametroInvalido},
        {"ponto decimal", nullptr, "10.00", "Dinheiro", ecf::rcParametroInvalido},
        {"três decimais", nullptr, "1,234", "Dinheiro", ecf::rcParametroInvalido},
        {"forma vazia", nullptr, "10,00", " ", ecf::rcParametroInvalido},
        {"sem papel", [](TEcfSimulator& s) { s.SetPaper(TEcfPapel::epSem); }, "10,00", "Dinheiro", ecf::rcSemPapel},
        {"cupom aberto", [](TEcfSimulator& s) { s.OpenReceipt(); }, "10,00", "Dinheiro", ecf::rcCupomAberto},
        {"desligada", [](TEcfSimulator& s) { s.SetPower(false); }, "10,00", "Dinheiro", ecf::rcDesligada},
    };
    int n = 0;
    for (const Case& c : cases) {
        TEcfSimulatorFamily1 f1(dir + "/r" + std::to_string(n++));
        // An empty std::function raises when it is called, and the cases about arguments alone
        // have none.
        if (c.setup)
            c.setup(f1);
        // Taken after the setup, because opening a receipt moves the COO by itself; taken earlier,
        // the comparison would blame the refused command for it.
        const TEcfSimState before = f1.State();
        const std::string journal = f1.Journal();
        EXPECT_EQ(f1.PrinterCashIn(c.value, c.kind), c.result) << c.name;
        // Cash out has no payment form, so in the case of the blank form its value of 10,00 would
        // be accepted and would print a document.
        if (std::string(c.kind) == "Dinheiro") {
            EXPECT_EQ(f1.PrinterCashOut(c.value), c.result) << c.name;
        }
        EXPECT_EQ(f1.State().COO, before.COO) << c.name;
        EXPECT_EQ(f1.State().GNF, before.GNF) << c.name;
        EXPECT_EQ(f1.Journal(), journal) << c.name;
    }
}

// Opening the receipt takes COO 1 and the cancellation is a document of its own, COO 2. With the
// receipt gone, a second cancellation has nothing to act on.
TEST_F(Ecf, OpenReceiptIsCancelledOnce) {
    TEcfSimulatorFamily3 f3(dir);
    f3.OpenReceipt();
    EXPECT_EQ(f3.State().COO, 1);
    EXPECT_EQ(f3.PrinterCancelReceipt(), 1);
    EXPECT_FALSE(f3.State().CupomAberto);
    EXPECT_EQ(f3.State().COO, 2);
    EXPECT_NE(f3.Journal().find("CUPOM FISCAL CANCELADO"), std::string::npos);
    EXPECT_EQ(f3.PrinterCancelReceipt(), ecf::rcSemCupom);
    // Refused while a receipt is open, so its success shows that the cancellation released the
    // printer.
    EXPECT_EQ(f3.PrinterCashIn("1,00", "Dinheiro"), 1);
}

TEST_F(Ecf, ForcedResultsReplaceTheOperation) {
    TEcfSimulatorFamily1 f1(dir);
    // With just a name and a result, the forced answer serves one call and takes the place of the
    // operation: nothing is counted or printed.
    f1.ForceResult("PrinterCashOut", 0);
    EXPECT_EQ(f1.PrinterCashOut("10,00"), 0);
    EXPECT_EQ(f1.State().COO, 0);
    EXPECT_EQ(f1.Journal(), "");
    EXPECT_EQ(f1.PrinterCashOut("10,00"), 1);   // once only
    EXPECT_EQ(f1.State().COO, 1);

    // The third argument is the number of calls: -1 keeps the result in force until it is removed,
    // and 0 removes it.
    f1.ForceResult("PrinterReadCOO", -27, -1);   // every call
    for (int i = 0; i < 3; ++i) {
        // Filled with x so that the blanks found afterwards must have been written by the call: a
        // forced failure clears the buffer and leaves no old characters in it.
        std::string b = "xxxxxx";
        EXPECT_EQ(f1.PrinterReadCOO(b), -27);
        EXPECT_EQ(b, "      ");
    }
    f1.ForceResult("PrinterReadCOO", 0, 0);   // removed
    std::string b = EcfBuffer(6);
    EXPECT_EQ(f1.PrinterReadCOO(b), 1);

    // An answer lost after the document was printed, and a power cut
    // right after printing: the document is on the journal all the same.
    f1.ForceResult("PrinterCashOut", 0, 1, platform::TEcfModoForcado::emExecuta);
    // The result says failure, yet the COO goes to 2: a caller that repeats the command on seeing
    // 0 would print the document twice.
    EXPECT_EQ(f1.PrinterCashOut("2,00"), 0);
    EXPECT_EQ(f1.State().COO, 2);
    EXPECT_TRUE(f1.State().Ligada);
    f1.ForceResult("PrinterCashOut", -27, 1, platform::TEcfModoForcado::emDesliga);
    // A forced result is kept in the state file as name=result;calls;mode, so it can be read and
    // edited there like the rest of the state.
    EXPECT_NE(core::ReadFileBytes(f1.StateFile()).find("PrinterCashOut=-27;1;DESLIGA"), std::string::npos);
    EXPECT_EQ(f1.PrinterCashOut("3,00"), -27);
    EXPECT_EQ(f1.State().COO, 3);
    EXPECT_FALSE(f1.State().Ligada);
    // Of the four cash-out calls so far, the first was replaced by its forced result and the other
    // three printed, whatever they returned.
    EXPECT_EQ(core::CountOccurrences("SANGRIA", f1.Journal()), 3);
    // Forced on a printer that is off: nothing is carried out.
    f1.ForceResult("PrinterCashOut", 0, 1, platform::TEcfModoForcado::emExecuta);
    // The forced 0 is returned in place of the code for a printer that is off, but the COO stays
    // at 3, because a printer without power cannot print.
    EXPECT_EQ(f1.PrinterCashOut("4,00"), 0);
    EXPECT_EQ(f1.State().COO, 3);
    f1.SetPower(true);

    // A result forced on a working printer's status read: the values of a
    // receipt open with little paper.
    f1.ForceStatus(6, 66, 0);
    int ack = 0, st1 = 0, st2 = 0;
    EXPECT_EQ(f1.PrinterReadStatus(ack, st1, st2), 1);
    EXPECT_EQ(st1, 66);
    EXPECT_EQ(f1.PrinterReadStatus(ack, st1, st2), 1);
    EXPECT_EQ(st1, 0);
}

TEST_F(Ecf, StateLivesInTheFolderAndMayBeEditedThere) {
    {
        // The block ends this printer before the next one is created, so what the second one knows
        // can only come from the folder.
        TEcfSimulatorFamily2 f2(dir);
        ASSERT_EQ(f2.PrinterCashIn("3,00", "Dinheiro"), 1);
    }
    TEcfSimulatorFamily2 again(dir);
    EXPECT_EQ(again.State().COO, 1);
    EXPECT_EQ(again.State().SuprimentoCentavos, 300);
    EXPECT_TRUE(fs::exists(dir + "/estado.ini"));
    EXPECT_TRUE(fs::exists(dir + "/bobina.txt"));

    // A person switches the printer off and forces a result by editing
    // the state file while the program runs.
    std::string text = core::ReadFileBytes(dir + "/estado.ini");
    // The printer object stays alive during the edit, so it must read the file again at the next
    // call and not answer from what it holds in memory.
    text = core::StringReplaceAll(text, "Ligada=1", "Ligada=0");
    core::WriteFileAtomic(dir + "/estado.ini", text);
    int ack = 0, st1 = 0, st2 = 0;
    EXPECT_EQ(again.PrinterReadStatus(ack, st1, st2), ecf::rcDesligada);
    // Starts from the file as it is now and not from the earlier text, so that anything written by
    // the call in between is kept.
    text = core::StringReplaceAll(core::ReadFileBytes(dir + "/estado.ini"), "Ligada=0", "Ligada=1");
    // The line is inserted right under the section's heading, which the printer must therefore
    // write even when nothing is forced. The value -4;2 means the result -4 for two calls, and the
    // third is carried out.
    text = core::StringReplaceAll(text, "[FORCAR]\n", "[FORCAR]\nPrinterCashIn=-4;2\n");
    core::WriteFileAtomic(dir + "/estado.ini", text);
    EXPECT_EQ(again.PrinterCashIn("1,00", "Dinheiro"), -4);
    EXPECT_EQ(again.PrinterCashIn("1,00", "Dinheiro"), -4);
    EXPECT_EQ(again.PrinterCashIn("1,00", "Dinheiro"), 1);
}

// A rate is accepted with or without the comma, as 1800 or 05,00, and kept as it was given; an
// empty one or one with a percent sign is refused.
TEST_F(Ecf, TaxRatesAndDaylightSaving) {
    TEcfSimulatorFamily1 f1(dir);
    EXPECT_EQ(f1.PrinterProgramTaxRate("", 0), ecf::rcParametroInvalido);
    EXPECT_EQ(f1.PrinterProgramTaxRate("18%", 0), ecf::rcParametroInvalido);
    EXPECT_EQ(f1.PrinterProgramTaxRate("1800", 0), 1);
    EXPECT_EQ(f1.PrinterProgramTaxRate("05,00", 1), 1);
    ASSERT_EQ(f1.State().Aliquotas.size(), 2u);
    EXPECT_EQ(f1.State().Aliquotas[1].Valor, "05,00");
    EXPECT_EQ(f1.State().Aliquotas[1].Tipo, 1);
    // Starts at 2 because two rates were accepted and the refused ones took no place. Filling up
    // to MaxAliquotas makes the next one fail whatever the limit is.
    for (int i = 2; i < TEcfSimulator::MaxAliquotas(); ++i)
        ASSERT_EQ(f1.PrinterProgramTaxRate("0700", 0), 1);
    EXPECT_EQ(f1.PrinterProgramTaxRate("1200", 0), ecf::rcTabelaCheia);
    // The journal numbers rates from 1, so number 02 is the one at position 1 of the list.
    EXPECT_NE(f1.Journal().find("ALÍQUOTA 02 PROGRAMADA"), std::string::npos);

    EXPECT_FALSE(f1.State().HorarioVerao);
    EXPECT_EQ(f1.PrinterSwitchDaylightSaving(), 1);
    // A second printer on the same folder sees the change while the first still exists, so it was
    // saved during the call and not at the end.
    EXPECT_TRUE(TEcfSimulatorFamily1(dir).State().HorarioVerao);
    EXPECT_EQ(f1.PrinterSwitchDaylightSaving(), 1);
    EXPECT_FALSE(f1.State().HorarioVerao);
    EXPECT_NE(f1.Journal().find("HORÁRIO DE VERÃO ATIVADO"), std::string::npos);
    EXPECT_NE(f1.Journal().find("HORÁRIO DE VERÃO DESATIVADO"), std::string::npos);
}

// The check mark does not exist in the ANSI code page and becomes a question mark, while the
// accented letter survives. The record of calls shows the converted text as well, that is, what
// the printer received.
TEST_F(Ecf, ArgumentsReachThePrinterInTheAnsiCodePage) {
    TEcfSimulatorFamily3 f3(dir);
    ASSERT_EQ(f3.PrinterCashIn("2,00", "Cartão ✓"), 1);
    EXPECT_NE(f3.Journal().find("FORMA DE PAGAMENTO: Cartão ?"), std::string::npos) << f3.Journal();
    EXPECT_EQ(f3.Calls()[0].Argumentos, "2,00;Cartão ?");
}

TEST_F(Ecf, LayerGivesEachFamilyAndReportsTheLastResult) {
    TFiscalPrinters printers(dir);
    EXPECT_EQ(printers.Library("1"), &printers.Family1());
    EXPECT_EQ(printers.Library("2"), &printers.Family2());
    EXPECT_EQ(printers.Library("3"), &printers.Family3());
    EXPECT_EQ(printers.Library("0"), nullptr);
    EXPECT_EQ(printers.Library(""), nullptr);
    ASSERT_NE(printers.Simulator("2"), nullptr);
    EXPECT_EQ(printers.Simulator("2")->Folder(), dir + "/familia-2");
    // Looking up a library or a simulator does not count as using it; the last used is set by a
    // call to a printer command.
    EXPECT_EQ(printers.LastUsed(), nullptr);

    // Collects the dialogs in Records instead of showing them, so the test can count and read
    // them.
    TDialogScript script;
    printers.CheckPrinterReturn(script);   // nothing called yet
    printers.Simulator("2")->SetPower(false);
    EXPECT_EQ(printers.Family2().PrinterCashOut("1,00"), ecf::rcDesligada);
    std::string b = EcfBuffer(6);
    // The result kept is the last one of all the families together: this success on family 1 takes
    // the place of the failure on family 2, and the check that follows shows nothing.
    EXPECT_EQ(printers.Family1().PrinterReadCOO(b), 1);
    printers.CheckPrinterReturn(script);   // the last call succeeded
    EXPECT_TRUE(script.Records.empty());

    // Fails once more so that the last result is an error when the check runs; the earlier failure
    // has already been replaced.
    EXPECT_EQ(printers.Family2().PrinterCashOut("1,00"), ecf::rcDesligada);
    EXPECT_EQ(printers.LastUsed(), &printers.Family2());
    printers.CheckPrinterReturn(script);
    ASSERT_EQ(script.Records.size(), 1u);
    // The message gives the cause in words with the code in brackets, here -6, the one a
    // switched-off printer returns.
    EXPECT_EQ(script.Records[0].Text, "Erro na impressora fiscal: impressora desligada (código -6).");
    EXPECT_EQ(script.Records[0].Type, TMsgDlgType::mtInformation);
}
