// The printer set-up windows (tax rate, daylight saving) on the three
// simulated printer families, the message and help windows' keys and the
// help request, and the manager rights file's format.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "RegisterHarness.h"
#include "core/Files.h"
#include "core/Text.h"
#include "frontend/BEMA_AdAliquotaTrib.h"
#include "frontend/BEMA_HorarioVerao.h"
#include "frontend/U_Help.h"
#include "frontend/U_Mensagem.h"
#include "frontend/U_Usuariopdv.h"

using namespace pdvtest;
namespace fs = std::filesystem;

namespace {

// The same text selects the family when a RegisterHarness is made and picks its simulator through
// Sim, so one loop variable covers both.
const std::vector<std::string> kFamilies = {"1", "2", "3"};

} // namespace

// ---------------------------------------------------------------- tax rate

TEST(TaxRate, DigitsOfTheMaskedText) {
    // The part before the comma is padded on the left to two digits and the part after it on the
    // right: "7,5" becomes "07" and "50", so "0750". Blanks of the mask are dropped, "1800"
    // without a comma is taken as already complete, and text without any digit gives an empty
    // result, which the window treats as no rate.
    const std::pair<const char*, const char*> cases[] = {
        {"18,00", "1800"}, {"18,  ", "1800"}, {"7,5", "0750"}, {" 7,50", "0750"}, {"18", "1800"},
        {"1800", "1800"},  {",", ""},         {"  ,  ", ""},   {"", ""},          {"05,00", "0500"},
    };
    for (const auto& [text, digits] : cases)
        EXPECT_EQ(frontend::TaxRateDigits(text), digits) << "'" << text << "'";
}

TEST(TaxRate, EmptyRateIsRefusedBeforeAnythingIsAsked) {
    RegisterHarness h;
    frontend::TForm_Aliquota f(h.Services());
    // What a masked box gives when nothing was typed: the mask's comma.
    for (const char* empty : {"", ",", "  ,  "}) {
        // The same window is used for all three texts, so the script is cleared to make Texts hold
        // just the message of this round.
        h.script.Clear();
        f.MaskEdit1.Text = empty;
        f.SpConfirmaClick();
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Entre com a Aliquota."}) << empty;
        EXPECT_EQ(f.FocusedControl, "MaskEdit1");
        EXPECT_FALSE(f.CloseRequested);
    }
    // Checked on all the simulators, since a refused rate must not cause even a status call to a
    // printer.
    for (const auto& family : kFamilies)
        EXPECT_TRUE(h.Sim(family).CallNames().empty());
}

TEST(TaxRate, AnsweringNoSendsNothing) {
    RegisterHarness h;
    frontend::TForm_Aliquota f(h.Services());
    f.MaskEdit1.Text = "18,00";
    // Answers are queued before the click, because the window asks its question and continues
    // within the same call.
    h.script.Answer(platform::mrNo);
    f.SpConfirmaClick();
    ASSERT_EQ(h.script.Records.size(), 1u);
    const auto& box = h.script.Records[0];
    EXPECT_EQ(box.Text, "Confirma Adição de Alíquota?");
    EXPECT_EQ(box.Caption, "Cuidado!!!");
    EXPECT_EQ(box.Type, platform::TMsgDlgType::mtConfirmation);
    // The "No" stops the work before the first printer call, and the window stays open for another
    // rate.
    EXPECT_TRUE(h.Sim("1").CallNames().empty());
    EXPECT_FALSE(f.CloseRequested);
}

TEST(TaxRate, ProgramsTheRateOnThePrinterOfEachFamily) {
    for (const auto& family : kFamilies) {
        RegisterHarness h(family);
        frontend::TForm_Aliquota f(h.Services());
        f.MaskEdit1.Text = "12,50";
        // With RadioButton2 chosen in place of RadioButton1, the rate must reach the printer with
        // Tipo 1, as checked below. Both fields are set so that exactly one is checked.
        f.RadioButton2.Checked = true;
        f.RadioButton1.Checked = false;
        h.script.Answer(platform::mrYes);
        f.SpConfirmaClick();
        EXPECT_TRUE(f.CloseRequested) << family;
        // 1 is the code of success here; the window closes on it.
        EXPECT_EQ(h.main.PrinterReturnCode, 1);
        ASSERT_EQ(h.Sim(family).State().Aliquotas.size(), 1u) << family;
        // The printer gets the digits without the comma: "12,50" arrives as "1250".
        EXPECT_EQ(h.Sim(family).State().Aliquotas[0].Valor, "1250");
        EXPECT_EQ(h.Sim(family).State().Aliquotas[0].Tipo, 1);
        // The other two simulators must have received no call at all, which shows that the command
        // went by the configured family and was not sent to several printers.
        for (const auto& other : kFamilies) {
            if (other != family) {
                EXPECT_TRUE(h.Sim(other).CallNames().empty()) << family << " " << other;
            }
        }
        // Success adds no message of its own; the question is the only text shown.
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Confirma Adição de Alíquota?"});
    }
}

TEST(TaxRate, PrinterFailureIsReportedAsFailureForEveryFamily) {
    // A way for the printer to fail: a name for the test output, the action that causes the
    // failure, and the return code the window must then hold.
    struct Fault {
        const char* name;
        std::function<void(platform::TEcfSimulator&)> apply;
        int code;
    };
    // The two cases differ in depth: the first switches the whole printer off, the second leaves
    // it on and makes just the tax rate command answer -8.
    const Fault faults[] = {
        {"desligada", [](platform::TEcfSimulator& s) { s.SetPower(false); }, platform::ecf::rcDesligada},
        {"recusa", [](platform::TEcfSimulator& s) { s.ForceResult("PrinterProgramTaxRate", -8); }, -8},
    };
    for (const auto& family : kFamilies)
        for (const Fault& fault : faults) {
            // A new harness for each pair of family and fault keeps a fault or a programmed rate
            // from carrying over to the next pair.
            RegisterHarness h(family);
            fault.apply(h.Sim(family));
            frontend::TForm_Aliquota f(h.Services());
            f.MaskEdit1.Text = "18,00";
            h.script.Answer(platform::mrYes);
            f.SpConfirmaClick();
            EXPECT_FALSE(f.CloseRequested) << family << " " << fault.name;
            EXPECT_EQ(h.main.PrinterReturnCode, fault.code);
            const auto texts = h.script.Texts();
            // The three texts are the question, the message for the return code and the closing
            // error, in that order. The first is not compared again here.
            ASSERT_EQ(texts.size(), 3u) << family << " " << fault.name;
            EXPECT_EQ(texts[1], platform::PrinterReturnMessage(fault.code));
            EXPECT_EQ(texts[2], "Erro na confirmação!!");
            EXPECT_TRUE(h.Sim(family).State().Aliquotas.empty());

            // The window stays for another try, which goes through once
            // the printer is back.
            h.Sim(family).SetPower(true);
            // Just the power has been restored, yet the retry must also succeed after the refusal.
            // That relies on ForceResult affecting one call and not the following ones.
            h.script.Clear();
            h.script.Answer(platform::mrYes);
            f.SpConfirmaClick();
            EXPECT_TRUE(f.CloseRequested) << family << " " << fault.name;
            EXPECT_EQ(h.Sim(family).State().Aliquotas.size(), 1u);
        }
}

TEST(TaxRate, WithoutAPrinterFamilyItSaysSoAndAsksNothing) {
    // "0" is what a fresh installation writes; any other unknown family
    // is told the same way, as the cash windows tell it.
    for (const char* family : {"0", "9"}) {
        RegisterHarness h(family);
        frontend::TForm_Aliquota f(h.Services());
        f.MaskEdit1.Text = "18,00";
        f.SpConfirmaClick();
        EXPECT_FALSE(f.CloseRequested) << family;
        // The message quotes the configured value, so for "9" it ends with (modelo "9").
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Impressora fiscal não configurada (modelo \"" +
                                                              std::string(family) + "\")."});
        // Unanswered counts questions that found no queued answer. None was queued in this test,
        // so 0 means that no question was asked.
        EXPECT_EQ(h.script.Unanswered, 0) << "a question was asked";
    }
}

// ---------------------------------------------------------------- daylight saving

TEST(DaylightSaving, EachPressSwitchesAndShowsThePrinterState) {
    for (const auto& family : kFamilies) {
        RegisterHarness h(family);
        frontend::TForm_HorarioVerao f(h.Services());
        // Showing the window reads the state from the printer into the label, before any button is
        // pressed.
        f.FormShow();
        EXPECT_EQ(f.LEstado.Caption, "Horário de verão: desativado") << family;
        // The button has no separate on and off: the first press turns daylight saving on and the
        // second turns it off again. Each message carries the state reached, and the window stays
        // open between them.
        f.SpConfirmaClick();
        f.SpConfirmaClick();
        EXPECT_EQ(h.script.Texts(),
                  (std::vector<std::string>{"Feita Mudança no Horario\nHorário de verão: ativado",
                                            "Feita Mudança no Horario\nHorário de verão: desativado"}))
            << family;
        EXPECT_FALSE(f.CloseRequested);
        EXPECT_FALSE(h.Sim(family).State().HorarioVerao);
        // After two presses the state is the same as at the start, so the journal is what proves
        // that both switches took place. The first text is not contained in the second, because
        // "DES" follows the blank there, so each search finds its own line.
        const std::string journal = h.Sim(family).Journal();
        EXPECT_NE(journal.find("HORÁRIO DE VERÃO ATIVADO"), std::string::npos);
        EXPECT_NE(journal.find("HORÁRIO DE VERÃO DESATIVADO"), std::string::npos);
    }
}

TEST(DaylightSaving, FailureShowsTheCodeAndTheWindowStays) {
    for (const auto& family : kFamilies) {
        RegisterHarness h(family);
        // 0 is forced here as a failure code, in contrast to the 1 that stands for success.
        h.Sim(family).ForceResult("PrinterSwitchDaylightSaving", 0);
        frontend::TForm_HorarioVerao f(h.Services());
        f.SpConfirmaClick();
        EXPECT_EQ(h.main.PrinterReturnCode, 0);
        ASSERT_FALSE(h.script.Texts().empty());
        // Just the last message is compared, so other messages may come before it. The failure
        // text includes the return code, here 0.
        EXPECT_EQ(h.script.Texts().back(), "Mudança no Horário NÃO efetuada  Codigo do Erro 0 Contate o Técnico");
        EXPECT_FALSE(f.CloseRequested);
        // A failed command must leave the printer's state untouched.
        EXPECT_FALSE(h.Sim(family).State().HorarioVerao);
    }
}

TEST(DaylightSaving, UnknownFamilyIsTold) {
    // With an empty family there is no printer to address, and the window must say so in exactly
    // one message instead of staying silent.
    RegisterHarness h("");
    frontend::TForm_HorarioVerao f(h.Services());
    f.SpConfirmaClick();
    ASSERT_EQ(h.script.Texts().size(), 1u);
    EXPECT_NE(h.script.Texts()[0].find("NÃO efetuada"), std::string::npos);
}

// ---------------------------------------------------------------- message and help windows

TEST(MessageWindows, EnterClosesAllThreeEscOnlyHelp) {
    RegisterHarness h;
    struct Case {
        std::unique_ptr<frontend::TFormCadastro> form;
        std::function<void(char&)> keyPress;
        std::function<void(int)> keyDown;
        bool escCloses;
    };
    auto mensagem = std::make_unique<frontend::TForm_Mensagem>(h.Services());
    auto tef = std::make_unique<frontend::TmsgTEF>(h.Services());
    // Declared before the help window, which receives a pointer to it, so the service is destroyed
    // after the window.
    frontend::THelpService help;
    auto ajuda = std::make_unique<frontend::TForm_Help>(h.Services(), &help);
    // Pairs each window with whether Esc closes it. The pointers here own nothing; the unique_ptrs
    // above keep the windows alive to the end of the test.
    std::vector<std::pair<frontend::TFormCadastro*, bool>> windows = {
        {mensagem.get(), false}, {tef.get(), false}, {ajuda.get(), true}};
    for (auto [w, escCloses] : windows) {
        // The handler takes the key by reference and sets it to 0 when it has used it. The lambda
        // returns its own copy after the call, so the test can see whether that happened.
        auto press = [&](char key) {
            // The message windows share a base class with the key handlers; the help window does
            // not derive from it, so a failed cast means that it is the help window.
            if (auto* m = dynamic_cast<frontend::TFormMensagemBase*>(w))
                m->FormKeyPress(key);
            else
                static_cast<frontend::TForm_Help*>(w)->FormKeyPress(key);
            return key;
        };
        auto down = [&](int key) {
            if (auto* m = dynamic_cast<frontend::TFormMensagemBase*>(w))
                m->FormKeyDown(key);
            else
                static_cast<frontend::TForm_Help*>(w)->FormKeyDown(key);
        };
        w->CloseRequested = false;
        EXPECT_EQ(press('a'), 'a') << w->Name;
        down(frontend::KeyEscape);
        EXPECT_EQ(w->CloseRequested, escCloses) << w->Name;
        // Esc has already set the flag on the help window, so without this reset the check for
        // Enter would pass there whatever Enter does.
        w->CloseRequested = false;
        EXPECT_EQ(press(frontend::KeyEnter), 0) << w->Name;
        EXPECT_TRUE(w->CloseRequested) << w->Name;
    }
    // The globals: the message and help windows clear theirs on close,
    // the card-payment message keeps it.
    mensagem->FormClose();
    tef->FormClose();
    ajuda->FormClose();
    EXPECT_EQ(frontend::Form_Mensagem, nullptr);
    EXPECT_EQ(frontend::msgTEF, tef.get());
    EXPECT_EQ(frontend::Form_Help, nullptr);
}

TEST(HelpWindow, OpensTheHelpFileThroughTheViewerOrLogsIt) {
    RegisterHarness h;
    // Map turns the Windows path into the matching path under the test's root folder, and the
    // request must carry that mapped path.
    const std::string file = h.root.Map("C:\\BESK70\\Ajuda.hlp");

    // No viewer is set on this service: the request is still recorded, but with Opened false, and
    // the help window stays open.
    frontend::THelpService none;
    frontend::TForm_Help f1(h.Services(), &none);
    f1.SpeedButton1Click();
    ASSERT_EQ(none.Requests.size(), 1u);
    EXPECT_EQ(none.Requests[0].File, file);
    EXPECT_EQ(none.Requests[0].Command, 3);
    EXPECT_EQ(none.Requests[0].Data, 0);
    EXPECT_FALSE(none.Requests[0].Opened);
    EXPECT_FALSE(f1.CloseRequested);

    // A real viewer program, run without a shell: it writes the file name
    // it was given where the test can read it.
    const std::string script = h.root.Path() + "/viewer.sh";
    const std::string out = h.root.Path() + "/viewer.out";
    // The script prints its first argument without a newline, so the output can be compared with
    // the file name exactly.
    WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + out + "'\n");
    // The file just written needs execute permission, or it could not be started as a program.
    fs::permissions(script, fs::perms::owner_all);
    frontend::THelpService viewer;
    viewer.Viewer = script;
    frontend::TForm_Help f2(h.Services(), &viewer);
    f2.SpeedButton1Click();
    ASSERT_EQ(viewer.Requests.size(), 1u);
    EXPECT_TRUE(viewer.Requests[0].Opened);
    // The viewer runs as a process of its own, so the test waits in steps of 10 ms, at most about
    // 2 seconds per loop. Two loops are needed because the shell creates the output file before
    // printf has written to it; an existing file may still be empty.
    for (int i = 0; i < 200 && !core::FileExists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 200 && ReadFile(out) != file; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile(out), file);

    frontend::THelpService missing;
    missing.Viewer = h.root.Path() + "/no-such-viewer";
    frontend::TForm_Help f3(h.Services(), &missing);
    f3.SpeedButton1Click();
    // A viewer that cannot be started still leaves a request, marked as not opened; at() would
    // throw if none had been recorded.
    EXPECT_FALSE(missing.Requests.at(0).Opened);
}

TEST(MailLibrary, FreeingClearsTheName) {
    frontend::TMapiLibrary lib;
    EXPECT_EQ(lib.LibraryName, "MAPI32.DLL");
    EXPECT_FALSE(lib.Load());
    // Free clears the name even though Load failed before it, so it has to work without a loaded
    // library.
    lib.Free();
    EXPECT_TRUE(lib.LibraryName.empty());
    EXPECT_FALSE(lib.Loaded);
}

// ---------------------------------------------------------------- rights file

TEST(RightsFile, MissingFileIsCreatedWithItsHeaderOnlyAndPrivate) {
    RegisterHarness h;
    frontend::TForm_Usuariopdv f(h.Services());
    // The folder has to be set before FormCreate, which builds the file's path from it and creates
    // the missing file.
    f.ProgramFolder = h.root.Path() + "/programa";
    f.FormCreate();
    const std::string file = h.root.Path() + "/programa/Acesso_Gerencial.xlm";
    ASSERT_TRUE(core::FileExists(file));
    const std::string header = ReadFile(file);
    EXPECT_EQ(header.substr(0, 22), "USUARIO;LOJA;NOME;A1;A");
    EXPECT_NE(header.find(";A18;A20\n"), std::string::npos) << header;
    EXPECT_EQ(header.find("A19"), std::string::npos);
    // The header has USUARIO, LOJA and NOME, then A1 to A18 and A20: 3 + 19 = 22 columns, so 21
    // separators. A19 is left out, and code that maps a column number to a position has to allow
    // for that gap.
    EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 21);
    EXPECT_TRUE(f.CDS_Acesso_Gerencial.Rows.empty());
    // Masks the group and other permission bits; none may be set, so the file is open to its owner
    // alone.
    EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    // An existing file is read as it is; a right is "S".
    frontend::TAcessoGerencial& rights = f.CDS_Acesso_Gerencial;
    // Rows may hold fewer rights than the file has columns. These hold 2 and 3, and come back from
    // the file with all 19.
    rights.Rows.push_back({"Gerente", "001", "Maria; da Silva", {"N", "S"}});
    rights.Rows.push_back({"SEMDIREITO", "001", "João", {"N", "n", "x"}});
    rights.Save();
    frontend::TAcessoGerencial again;
    again.Open(file);
    ASSERT_EQ(again.Rows.size(), 2u);
    // The ";" would split the value into two columns, so it is saved as a blank. Together with the
    // blank already there that gives two blanks in a row.
    EXPECT_EQ(again.Rows[0].Nome, "Maria  da Silva");   // no ";" inside a value
    EXPECT_EQ(again.Rows[0].Direitos.size(), 19u);
    ASSERT_NE(again.Find("gerente"), nullptr);
    // Any is true when at least one right is exactly "S". The second row shows that "N", a small
    // "n" and "x" all count as no right. Find ignores case, so "GERENTE" finds "Gerente".
    EXPECT_TRUE(again.Find("GERENTE")->Any());
    EXPECT_FALSE(again.Find("semdireito")->Any());
    EXPECT_EQ(again.Find("outro"), nullptr);

    // A file in another format is refused, not taken as empty rights.
    WriteFile(file, "garbage\n");
    frontend::TAcessoGerencial other;
    // Without the expected header Open throws, so a damaged file cannot pass for one in which
    // nobody has rights.
    EXPECT_THROW(other.Open(file), core::EFileError);
}

TEST(RightsFile, ByteOrderMarksAtItsStartAreNotText) {
    // As an editor saves it: one mark, or one more before one it shows.
    TempRoot root;
    const std::string file = root.Path() + "/Acesso_Gerencial.xlm";
    frontend::TAcessoGerencial made;
    made.FileName = file;
    made.Grant("GERENTE");
    made.Save();
    const std::string text = ReadFile(file);
    for (const std::string& marks : {std::string("\xEF\xBB\xBF"), std::string("\xEF\xBB\xBF\xEF\xBB\xBF")}) {
        // Line ends are changed to CR LF as well, so the reader must drop the CR too, or it would
        // stick to the last column and its right would no longer be "S". The marks stand directly
        // before the first column name, where leftover bytes would spoil the header.
        WriteFile(file, marks + core::StringReplaceAll(text, "\n", "\r\n"));
        frontend::TAcessoGerencial rights;
        ASSERT_NO_THROW(rights.Open(file));
        ASSERT_NE(rights.Find("gerente"), nullptr);
        EXPECT_TRUE(rights.Find("gerente")->Any());
        EXPECT_TRUE(rights.AnyManager());
    }
}

TEST(ManagerAccess, EmptyUserNeverOpensTheManagerWindow) {
    RegisterHarness h;
    bool opened = false;
    // The callback stands in for opening the manager window and just notes that it was called, so
    // the test can prove that it never was.
    frontend::TForm_Usuariopdv f(h.Services(), [&](frontend::TForm_Gerencial&) { opened = true; });
    f.ProgramFolder = h.root.Path();
    f.FormCreate();
    f.Edit1.Text = "";
    f.Edit2.Text = "1234";
    char enter = frontend::KeyEnter;
    // A password has been typed, but the user box is checked first: the message asks for the name
    // and the focus goes back to that box.
    f.Edit2KeyPress(enter);
    EXPECT_EQ(enter, 0);
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Entre com nome de Usuário."});
    EXPECT_EQ(f.FocusedControl, "Edit1");
    EXPECT_FALSE(opened);
    EXPECT_FALSE(f.ManagerOpened());
    EXPECT_FALSE(f.CloseRequested);
    // The typed password must not be kept after a refused attempt.
    EXPECT_TRUE(f.Senha.empty());

    // Esc in either box closes the window; Enter in the user box moves on.
    char e1 = frontend::KeyEnter;
    f.Edit1KeyPress(e1);
    EXPECT_EQ(f.FocusedControl, "Edit2");
    f.Edit1KeyDown(frontend::KeyEscape);
    EXPECT_TRUE(f.CloseRequested);
}
