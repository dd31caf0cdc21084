// Start-up of the login window and the program's first start, on a fresh
// root folder (no database needed).
#include <gtest/gtest.h>

#include <filesystem>

#include "LoginHarness.h"
#include "core/IniFile.h"

using namespace pdvtest;
using frontend::UsuarioState;
namespace fs = std::filesystem;

TEST(Startup, FirstStartOnAnEmptyRootWorks) {
    LoginHarness h;
    h.Start();
    EXPECT_TRUE(h.script.Records.empty()) << (h.script.Records.empty() ? "" : h.script.Records[0].Text);
    EXPECT_FALSE(h.form->Terminated());
    // UsuarioState() is shared by the whole program, not owned by the window, so its values are
    // read here without going through the form.
    EXPECT_TRUE(UsuarioState().StartupDone);
    EXPECT_TRUE(UsuarioState().OnLineMode);
    for (const char* folder : {"C:\\BESK70", "C:\\ECF_FAZENDA", "C:\\BESK70\\CT", "C:\\KROV\\DB_Connect"})
        EXPECT_TRUE(fs::is_directory(h.root.Map(folder))) << folder;

    // The default "?" is returned for a key that does not exist, so these checks tell a missing
    // key from one written with "0" or left empty.
    core::TIniFile chave(h.root.Map("C:\\BESK70\\CHAVE.Ini"));
    EXPECT_EQ(chave.ReadString("HABILITA", "PATH_EXE", "?"), "/opt/pdv/");
    EXPECT_EQ(chave.ReadString("HABILITA", "MODELO_ECF", "?"), "0");
    EXPECT_EQ(chave.ReadString("HABILITA", "LOAD", "?"), "0");
    core::TIniFile server(h.root.Map("C:\\KROV\\DB_Connect\\DB_SERVER.ini"));
    EXPECT_TRUE(server.ValueExists("SERVIDOR", "IP_SERVER"));
    EXPECT_EQ(server.ReadString("SERVIDOR", "IP_SERVER", "?"), "");
    core::TIniFile dbxip(h.root.Map("C:\\KROV\\DBXIP.Ini"));
    EXPECT_EQ(dbxip.ReadString("ATIVA", "DBXIP", "?"), "127.0.0.1");
    EXPECT_EQ(h.dm.DBXIP, "127.0.0.1");
    // The first start gives DB.ini a connection to the stand-alone file.
    core::TIniFile db(h.root.Map("C:\\KROV\\DB_Connect\\DB.ini"));
    // The first start joins host and file into one connection text, with ":" between them.
    EXPECT_EQ(db.ReadString("KROV2", "Database", ""), "127.0.0.1:" + h.settings.LocalDatabase);
    EXPECT_EQ(db.ReadString("KROV2", "Password", "?"), "");
    // Family "0" is not "3": no converter file appears.
    EXPECT_FALSE(fs::exists(h.root.Map("C:\\SWEDA\\CONVERSOR.INI")));
}

TEST(Startup, FamilyChosenAheadOfTheFirstStartIsKept) {
    // scripts/run writes CHAVE.Ini with the first simulator family before
    // the program ever ran in a fresh root: still a first start.
    LoginHarness h;
    // The file exists before Start but has no PATH_EXE. The family in it must survive, while the
    // missing keys are added.
    WriteFile(h.root.Map("C:\\BESK70\\CHAVE.Ini"), "[HABILITA]\nMODELO_ECF=1\n");
    h.Start();
    EXPECT_TRUE(h.script.Records.empty()) << (h.script.Records.empty() ? "" : h.script.Records[0].Text);
    EXPECT_FALSE(h.form->Terminated());
    EXPECT_EQ(UsuarioState().ModeloECF, "1");
    EXPECT_TRUE(fs::exists(h.root.Map("C:\\KROV\\DB_Connect\\DB.ini")));
    core::TIniFile chave(h.root.Map("C:\\BESK70\\CHAVE.Ini"));
    EXPECT_EQ(chave.ReadString("HABILITA", "PATH_EXE", "?"), "/opt/pdv/");
    // The next start is not a first one any more.
    EXPECT_FALSE(frontend::PrepareFirstStart(h.settings));
}

TEST(Startup, MissingDbIniIsReportedAndEndsTheProgram) {
    // Without the program's first-start step (or after DB.ini was removed)
    // the window creates its folders and INI files, then stops.
    LoginHarness h;
    // The two steps are called directly instead of through Start, so nothing has prepared DB.ini
    // when the window looks for it.
    h.dm.DataModuleCreate();
    h.form->FormCreate();
    ASSERT_EQ(h.script.Records.size(), 1u);
    // The message shows the Windows path as the user knows it, not the mapped path under the test
    // root.
    EXPECT_EQ(h.script.Records[0].Text, "Arquivo C:\\KROV\\DB_Connect\\DB.ini não encontrado!!");
    EXPECT_EQ(h.script.Records[0].Kind, platform::TDialogKind::dkMessageDlg);
    EXPECT_EQ(h.script.Records[0].Type, platform::TMsgDlgType::mtInformation);
    EXPECT_TRUE(h.form->Terminated());
    EXPECT_TRUE(fs::exists(h.root.Map("C:\\BESK70\\CHAVE.Ini")));
    EXPECT_TRUE(fs::is_directory(h.root.Map("C:\\KROV\\DB_Connect")));
}

TEST(Startup, LaterStartsDoNotRecreateAMissingDbIni) {
    LoginHarness h;
    WriteFile(h.root.Map("C:\\BESK70\\CHAVE.Ini"), "[HABILITA]\nPATH_EXE=/opt/pdv/\nMODELO_ECF=1\n");
    // This file has a PATH_EXE, unlike the one in the test before last, and is therefore taken as
    // left by an earlier start. PrepareFirstStart returns false and does not write a new DB.ini,
    // so a lost connection file is reported and not silently replaced.
    EXPECT_FALSE(frontend::PrepareFirstStart(h.settings));
    h.form->FormCreate();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{"Arquivo C:\\KROV\\DB_Connect\\DB.ini não encontrado!!"});
    EXPECT_TRUE(h.form->Terminated());
}

TEST(Startup, KeepsTheValuesAlreadySet) {
    LoginHarness h;
    WriteFile(h.root.Map("C:\\BESK70\\CHAVE.Ini"), "[HABILITA]\nMODELO_ECF=2\nLOAD=1\nPATH_EXE=/velho/\n");
    // The value itself contains ":" and a backslash and has to be read back whole.
    WriteFile(h.root.Map("C:\\KROV\\DB_Connect\\DB_SERVER.ini"), "[SERVIDOR]\nIP_SERVER=192.168.0.5:C:\\SP.FDB\n");
    WriteFile(h.root.Map("C:\\KROV\\DBXIP.Ini"), "[ATIVA]\nDBXIP=10.1.1.1\n");
    // The content does not matter for this test, but the file must exist, or the start would stop
    // with the message about a missing DB.ini.
    WriteFile(h.root.Map("C:\\KROV\\DB_Connect\\DB.ini"), "[KROV2]\nDatabase=x\n");
    WriteFile(h.root.Map("C:\\KROV\\Daruma32.Ini"),
              "[SISTEMA]\nPorta=COM2\nPath=C:\\ECF\\\nIgnorarPoucoPapel=1\nZAutomatica=0\n");
    h.Start();
    EXPECT_TRUE(h.script.Records.empty());
    EXPECT_EQ(UsuarioState().ModeloECF, "2");
    EXPECT_TRUE(UsuarioState().Load);
    EXPECT_EQ(UsuarioState().IpServer, "192.168.0.5:C:\\SP.FDB");
    EXPECT_EQ(h.dm.DBXIP, "10.1.1.1");
    EXPECT_EQ(UsuarioState().Daruma.Porta, "COM2");
    EXPECT_EQ(UsuarioState().Daruma.Path, "C:\\ECF\\");
    EXPECT_EQ(UsuarioState().Daruma.IgnorarPoucoPapel, "1");
    EXPECT_EQ(UsuarioState().Daruma.ZAutomatica, "0");
    // Status is not in the file written above, so it stays empty while the four keys that are
    // there keep their values.
    EXPECT_EQ(UsuarioState().Daruma.Status, "");
    core::TIniFile chave(h.root.Map("C:\\BESK70\\CHAVE.Ini"));
    EXPECT_EQ(chave.ReadString("HABILITA", "PATH_EXE", ""), "/opt/pdv/");   // rewritten at every start
    EXPECT_EQ(chave.ReadString("HABILITA", "LOAD", ""), "1");
}

TEST(Startup, ConverterKeysOnlyForFamily3WithTheFilePresent) {
    // One combination of printer family and existing converter file, with whether the keys must be
    // written to it.
    struct Case {
        const char* family;
        bool filePresent;
        bool written;
    };
    // The keys are written when both conditions hold. The other two cases break one condition
    // each: family "3" without the file, and family "1" with it.
    for (const Case c : {Case{"3", true, true}, Case{"3", false, false}, Case{"1", true, false}}) {
        LoginHarness h;
        WriteFile(h.root.Map("C:\\BESK70\\CHAVE.Ini"), std::string("[HABILITA]\nMODELO_ECF=") + c.family + "\n");
        const std::string conv = h.root.Map("C:\\SWEDA\\CONVERSOR.INI");
        if (c.filePresent)
            WriteFile(conv, "[Sistema]\nPorta=COM1\n");
        h.Start();
        // The start must not create a missing converter file, and with no file there is no text to
        // examine, so the case ends here.
        if (!c.filePresent) {
            EXPECT_FALSE(fs::exists(conv)) << c.family;
            continue;
        }
        const std::string text = ReadFile(conv);
        if (c.written) {
            // The keys are added in a fixed order, and the Porta entry already in the file must
            // remain.
            EXPECT_NE(text.find("AssinarEAD=N"), std::string::npos);
            EXPECT_LT(text.find("AssinarEAD=N"), text.find("ZAut=S"));
            EXPECT_LT(text.find("ZAut=S"), text.find("LOG=S"));
            EXPECT_NE(text.find("Porta=COM1"), std::string::npos);
        } else {
            // For another family the file must stay exactly as it was, down to the last character.
            EXPECT_EQ(text, "[Sistema]\nPorta=COM1\n") << c.family;
        }
    }
}

TEST(Startup, FailureOfTheIniStepsIsReportedAndShowEndsTheProgram) {
    LoginHarness h;
    // A file where the folder of CHAVE.Ini should be: neither the folder
    // nor the INI file can be made.
    WriteFile(h.root.Map("C:\\BESK70"), "not a folder");
    // The failure must not escape from FormCreate: it becomes one exception dialog, StartupDone
    // stays false and the program is not yet ended.
    h.form->FormCreate();
    ASSERT_EQ(h.script.Records.size(), 1u);
    EXPECT_EQ(h.script.Records[0].Kind, platform::TDialogKind::dkException);
    EXPECT_FALSE(UsuarioState().StartupDone);
    EXPECT_FALSE(h.form->Terminated());
    // Ending is left to FormShow, which finds the start-up unfinished, so the user has seen the
    // error before the window closes.
    h.form->FormShow();
    EXPECT_TRUE(h.form->Terminated());
    EXPECT_TRUE(h.form->CloseRequested);
}

TEST(Startup, ModeButtonsMenuItemsAndKeys) {
    LoginHarness h;
    h.Start();
    // Going off line also hides Panel1. The menu items do the same switching: N1 returns to
    // on-line mode and N2 leaves it again.
    h.form->SpOFFClick();
    EXPECT_FALSE(UsuarioState().OnLineMode);
    EXPECT_FALSE(h.form->Panel1.Visible);
    h.form->N1Click();
    EXPECT_TRUE(UsuarioState().OnLineMode);
    h.form->N2Click();
    EXPECT_FALSE(UsuarioState().OnLineMode);

    // Enter in the user box moves to the password box and logs nobody in.
    char key = frontend::KeyEnter;
    // The key is passed by reference and set to 0 once used, while any other character, such as
    // the 'a' below, must pass through unchanged.
    h.form->Edit1KeyPress(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(h.form->FocusedControl, "Edit2");
    EXPECT_TRUE(h.script.Records.empty());
    char other = 'a';
    h.form->Edit1KeyPress(other);
    EXPECT_EQ(other, 'a');

    h.form->N3Click();
    // The menu item just asks for the window to close; the program ends in FormClose, which also
    // clears the shared state.
    EXPECT_TRUE(h.form->CloseRequested);
    h.form->FormClose();
    EXPECT_TRUE(h.form->Terminated());
    EXPECT_EQ(UsuarioState().ModeloECF, "");   // texts cleared at exit
}
