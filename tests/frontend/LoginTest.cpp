// Logging in: the connection section of DB.ini, the on-line and
// stand-alone connections, the access check and the messages shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "LoginHarness.h"
#include "core/IniFile.h"
#include "core/Text.h"

using namespace pdvtest;
using frontend::UsuarioState;

namespace {

// Tests compare these texts whole, so accents, punctuation and the unaccented "nao" must match
// what the window shows.
const char* const kConnectionError = "Erro de conexão com o Banco de Dados!!";
const char* const kSameAddress = "IP do Servidor igual ao IP local!! Servidor ON LINE Não Disponivel...";
const char* const kNoMatch = "Usuário e Senha nao conferem!";

// The KROV2 section as written: keys in their order with their values.
std::vector<std::string> Krov2Lines(const std::string& text) {
    // Each header line switches collecting on or off, so keys of other sections are left out:
    // "[OUTRA]", "X=1", "[KROV2]", "Database=velho" yields just "Database=velho". A repeated KROV2
    // section would add its lines too, which makes a duplicate visible to the comparisons.
    std::vector<std::string> lines;
    bool in = false;
    for (const auto& raw : core::SplitLines(text)) {
        const std::string line = core::Trim(raw);
        if (!line.empty() && line[0] == '[') {
            in = line == "[KROV2]";
            continue;
        }
        if (in && !line.empty())
            lines.push_back(line);
    }
    return lines;
}

// Only Database varies. Password is expected blank, so a password written into the section fails
// every test that compares with this list, as does an extra, missing or reordered key.
std::vector<std::string> ExpectedKrov2(const std::string& database) {
    return {"DriverName=Interbase",
            "Database=" + database,
            "RoleName=RoleName",
            "User_Name=sysdba",
            "Password=",
            "ServerCharSet=",
            "SQLDialect=3",
            "BlobSize=-1",
            "CommitRetain=False",
            "WaitOnLocks=True",
            "ErrorResourceFile=",
            "LocaleCode=0000",
            "Interbase TransIsolation=ReadCommited",
            "Trim Char=False"};
}

// Sets the boxes' text directly and confirms nothing; the test then chooses the click or the Enter
// key.
void Type(LoginHarness& h, const std::string& user, const std::string& password) {
    h.form->Edit1.Text = user;
    h.form->Edit2.Text = password;
}

} // namespace

// ------------------------------------------------------------ no server needed

TEST(Login, RewritesOnlyTheConnectionSectionOfDbIni) {
    // The file is seeded after Start so that it replaces what the first start wrote. Comparing the
    // full list proves that the stale Database and Password values and the unknown key Extra are
    // gone, while the read of OUTRA proves that the neighbouring section survived.
    LoginHarness h;
    h.Start();
    WriteFile(h.root.Map("C:\\KROV\\DB_Connect\\DB.ini"),
              "[OUTRA]\nX=1\n[KROV2]\nDatabase=velho\nPassword=segredo\nExtra=1\n");
    frontend::WriteConnectionSection(h.root.Map("C:\\KROV\\DB_Connect\\DB.ini"), "srv:/db.fdb");
    const std::string text = h.DbIniText();
    EXPECT_EQ(Krov2Lines(text), ExpectedKrov2("srv:/db.fdb"));
    EXPECT_EQ(text.find("segredo"), std::string::npos);
    core::TIniFile ini(h.root.Map("C:\\KROV\\DB_Connect\\DB.ini"));
    EXPECT_EQ(ini.ReadString("OUTRA", "X", ""), "1");
}

TEST(Login, ServerAddressBeginningWithTheLocalOneIsRefused) {
    struct Case {
        const char* local;
        const char* server;
    };
    // Only as many leading characters as the local address has are
    // compared, so 10.0.0.10 is refused for 10.0.0.1.
    for (const Case c : {Case{"127.0.0.1", "127.0.0.1/3050:/dados/pdv.fdb"}, Case{"10.0.0.1", "10.0.0.10:/db.fdb"},
                         Case{"192.168.0.5", "192.168.0.5:C:\\KROV\\SP4.FDB"}}) {
        LoginHarness h;
        h.Start();
        // Takes effect although the window already exists, because the harness's GetLocalIP
        // callback reads this field when it is called.
        h.localIp = c.local;
        h.SetServerAddress(c.server);
        Type(h, "CAIXA", "1234");
        h.form->Image1Click();
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{kSameAddress}) << c.server;
        EXPECT_EQ(h.script.Records.back().Kind, platform::TDialogKind::dkShowMessage);
        // A refused address is not fatal: the window stays open, with no connection tried
        // successfully and no main window shown.
        EXPECT_FALSE(h.form->Terminated());
        EXPECT_FALSE(h.dm.SQLC.Connected());
        EXPECT_TRUE(h.mains.empty());
        // The section was rewritten before the check.
        EXPECT_EQ(Krov2Lines(h.DbIniText()), ExpectedKrov2(c.server));
    }
}

TEST(Login, ServerDownShowsTheConnectionErrorAndEnds) {
    LoginHarness h;
    h.Start();
    h.localIp = "127.0.1.1";
    const std::string server = "127.0.0.1/" + std::to_string(ClosedPort()) + ":/dados/pdv.fdb";
    h.SetServerAddress(server);
    Type(h, "CAIXA", "1234");
    h.form->Image1Click();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{kConnectionError});
    EXPECT_TRUE(h.form->Terminated());
    EXPECT_TRUE(h.form->CloseRequested);
    EXPECT_TRUE(h.mains.empty());
    // The pause is only recorded by the harness, so the test sees one request for 1000 ms without
    // waiting for it.
    EXPECT_EQ(h.sleeps, std::vector<int>{1000});
    // The section is written before connecting, so it names the new server even though the login
    // failed.
    EXPECT_EQ(Krov2Lines(h.DbIniText()), ExpectedKrov2(server));
}

TEST(Login, StandAloneWithoutLocalServerShowsTheConnectionError) {
    LoginHarness h;
    // Set before Start, because the first start is prepared from these settings.
    h.settings.LocalPort = std::to_string(ClosedPort());
    h.Start();
    h.form->SpOFFClick();
    Type(h, "CAIXA", "1234");
    char key = frontend::KeyEnter;
    // Confirms through the password box's Enter key, so this failure path is covered for the
    // keyboard as well as for the image click.
    h.form->Edit2KeyPress(key);
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{kConnectionError});
    EXPECT_TRUE(h.form->Terminated());
    core::TIniFile ini(h.root.Map("C:\\KROV\\DB_Connect\\DB.ini"));
    // The stand-alone address has the form host/port:file, always on the loopback host here.
    EXPECT_EQ(ini.ReadString("KROV2", "Database", ""),
              "127.0.0.1/" + h.settings.LocalPort + ":" + h.settings.LocalDatabase);
}

TEST(Login, PasswordFileOthersMayReadIsNamedInTheMessage) {
    // Whichever mode, the cashier is told why the program ends, not only
    // that the connection failed.
    const char* env = std::getenv("PDV_DB_PASSWORD");
    // Copied before unsetenv, which may invalidate the text that getenv pointed to. Afterwards env
    // serves only to tell whether the variable was set.
    const std::string saved = env ? env : "";
    ::unsetenv("PDV_DB_PASSWORD");
    // Keep to EXPECT checks inside this loop: a failing ASSERT would return from the test and skip
    // restoring the variable at the end.
    for (bool online : {true, false}) {
        LoginHarness h;
        const std::string file = h.root.Path() + "/db-password";
        WriteFile(file, "s3nha\n");
        // Replaces the mode with 0644: the group and others can read the file, which is the
        // condition the message must report.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
        // Replaces the harness's plain password source with the real file reader. The path is
        // captured by value, so the callback does not depend on the loop's local variable.
        h.settings.PasswordSource = [file] { return frontend::ReadProtectedPassword(file); };
        h.Start();
        if (online) {
            h.localIp = "127.0.1.1";
            h.SetServerAddress("127.0.0.1/" + std::to_string(ClosedPort()) + ":/dados/pdv.fdb");
        } else {
            h.form->SpOFFClick();
        }
        Type(h, "CAIXA", "1234");
        h.form->Image1Click();
        // The reason follows the usual connection error on a second line of the same box, so
        // exactly one message is expected.
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{std::string(kConnectionError) + "\nO arquivo de senha do banco " +
                                                             file + " pode ser lido por outros usuários; proteja-o "
                                                                    "(chmod 600)"})
            << (online ? "ON LINE" : "OFF LINE");
        EXPECT_TRUE(h.form->Terminated());
        EXPECT_FALSE(h.dm.SQLC.Connected());
        EXPECT_TRUE(h.mains.empty());
    }
    if (env)
        ::setenv("PDV_DB_PASSWORD", saved.c_str(), 1);
}

// The last case holds digits only, but 99999999999 is above 2147483647, the largest 32-bit signed
// value, so a number out of range is refused like one with letters or a space.
TEST(Login, PasswordThatIsNotANumberIsRefusedAndTheWindowStays) {
    // A typing mistake is a wrong password: refused before anything is
    // written or connected, and the cashier may type it again.
    for (const char* password : {"12 34", "ab12", "1234x", "99999999999"}) {
        LoginHarness h;
        h.Start();
        // Nothing should try this address; if the password check came too late, the connection
        // error and the recorded pause would give it away.
        h.SetServerAddress("127.0.0.1/1:/nada.fdb");
        Type(h, "CAIXA", password);
        h.form->Image1Click();
        EXPECT_EQ(h.script.Texts(), std::vector<std::string>{kNoMatch}) << password;
        EXPECT_EQ(h.script.Records[0].Type, platform::TMsgDlgType::mtInformation);
        EXPECT_EQ(h.form->FocusedControl, "Edit1");
        EXPECT_FALSE(h.form->Terminated()) << password;
        EXPECT_FALSE(h.form->CloseRequested) << password;
        EXPECT_FALSE(h.dm.SQLC.Connected());
        EXPECT_TRUE(h.sleeps.empty());
        // Still the value Start left in DB.ini: the address just put in DB_SERVER.ini has not been
        // carried over, which shows that the refusal came before the section was rewritten.
        EXPECT_EQ(core::TIniFile(h.root.Map("C:\\KROV\\DB_Connect\\DB.ini")).ReadString("KROV2", "Database", ""),
                  "127.0.0.1:" + h.settings.LocalDatabase);
    }
}

// ------------------------------------------------------------ against the server

class FirebirdLogin : public ::testing::Test {};

// The full successful path: the typed user is checked on the server, and the main window receives
// the mode, user, store and settings text.
TEST_F(FirebirdLogin, OnLineLoginOpensTheMainWindow) {
    PDV_REQUIRE_FIREBIRD(fb);
    const std::string database = fb.ConnectionString(SharedDatabase(fb));
    LoginHarness h;
    h.password = fb.Password;
    h.Start();
    h.localIp = "127.0.1.1";   // the workstation's own address differs from the server's
    h.SetServerAddress(database);
    Type(h, "CAIXA", "1234");
    h.form->Image1Click();

    EXPECT_TRUE(h.script.Records.empty()) << (h.script.Records.empty() ? "" : h.script.Records[0].Text);
    // Stops the test here if no main window was shown, since the lines below index mains[0].
    ASSERT_EQ(h.mains.size(), 1u);
    EXPECT_EQ(h.mains[0].Mode, "ON");
    EXPECT_EQ(h.mains[0].Status, "ON");
    EXPECT_EQ(h.mains[0].User, "CAIXA");
    EXPECT_EQ(h.mains[0].Store, "001");
    EXPECT_EQ(h.mains[0].Family, "0");
    EXPECT_EQ(h.mains[0].Cript, "CRIPT-TESTE");
    EXPECT_TRUE(h.connectedDuringMain);
    EXPECT_FALSE(h.form->Terminated());
    // The access row stays readable after the main window's callback has returned. The count
    // covers the row's whole field list, so adding or removing a field changes this number.
    EXPECT_EQ(h.dmc.CDS_Acesso.FieldCount(), 108);
    EXPECT_EQ(h.dmc.CDS_Acesso.FieldByName("USUARIO").AsString(), "CAIXA");

    // The connection section as the connection file holds it, with no
    // password in the file.
    const std::string text = h.DbIniText();
    EXPECT_EQ(Krov2Lines(text), ExpectedKrov2(database));
    // Searches the whole file, not just the KROV2 section, for the password that was really used
    // to connect.
    EXPECT_EQ(text.find(fb.Password), std::string::npos);
}

// Logs in twice on the same window, first by the image and then by Enter, and expects both ways to
// reach the same database file.
TEST_F(FirebirdLogin, StandAloneUsesOneLocalFileWhicheverWayTheLoginIsConfirmed) {
    PDV_REQUIRE_FIREBIRD(fb);
    LoginHarness h;
    h.password = fb.Password;
    h.settings.LocalDatabase = SharedDatabase(fb);
    h.settings.LocalPort = fb.Port;
    h.Start();
    h.form->SpOFFClick();
    const std::string expected = "127.0.0.1/" + fb.Port + ":" + h.settings.LocalDatabase;

    Type(h, "CAIXA", "1234");
    h.form->Image1Click();
    ASSERT_EQ(h.mains.size(), 1u) << (h.script.Records.empty() ? "" : h.script.Records[0].Text);
    EXPECT_EQ(h.mains[0].Mode, "OFF");
    // The status is "OF" with one F, while the mode is "OFF"; the two are separate texts and must
    // not be unified.
    EXPECT_EQ(h.mains[0].Status, "OF");
    EXPECT_EQ(Krov2Lines(h.DbIniText()), ExpectedKrov2(expected));

    char key = frontend::KeyEnter;
    h.form->Edit2KeyPress(key);
    ASSERT_EQ(h.mains.size(), 2u);
    EXPECT_EQ(h.mains[1].Mode, "OFF");
    // A second login must replace the section, not append to it: two copies would give 28 lines
    // instead of 14.
    EXPECT_EQ(Krov2Lines(h.DbIniText()), ExpectedKrov2(expected));
    EXPECT_TRUE(h.script.Records.empty());
    // One pause for each login, as the harness keeps adding to the same list.
    EXPECT_EQ(h.sleeps, (std::vector<int>{1000, 1000}));
}

TEST_F(FirebirdLogin, MessagesForWrongEntries) {
    PDV_REQUIRE_FIREBIRD(fb);
    struct Case {
        const char* user;
        const char* password;
        std::vector<std::string> messages;
        const char* focus;
    };
    // An empty box does not stop the login: its own message comes first, then the check still runs
    // and reports no match, so those cases expect two messages in this order. In every case the
    // focus returns to the user box.
    const Case cases[] = {
        {"", "1234", {"Entre com nome de Usuário.", kNoMatch}, "Edit1"},
        {"CAIXA", "", {"Digite a senha.", kNoMatch}, "Edit1"},
        {"CAIXA", "4321", {kNoMatch}, "Edit1"},
        {"CAIXA", "1", {kNoMatch}, "Edit1"},        // empty code: refused by the table
        {"caixa", "1234", {kNoMatch}, "Edit1"},     // user names are case-sensitive
        {"NINGUEM", "1234", {kNoMatch}, "Edit1"},
    };
    const std::string database = fb.ConnectionString(SharedDatabase(fb));
    for (const auto& c : cases) {
        // A new harness for each case, because messages and focus would otherwise carry over from
        // the one before.
        LoginHarness h;
        h.password = fb.Password;
        h.Start();
        h.localIp = "127.0.1.1";
        h.SetServerAddress(database);
        Type(h, c.user, c.password);
        h.form->Image1Click();
        EXPECT_EQ(h.script.Texts(), c.messages) << c.user << "/" << c.password;
        EXPECT_EQ(h.form->FocusedControl, c.focus);
        EXPECT_TRUE(h.mains.empty());
        EXPECT_FALSE(h.form->Terminated());
    }
}

// The server answers here but rejects the database password. Unlike a cashier's wrong password,
// which leaves the window open for another try, this ends the program, and the message carries no
// second line with a reason.
TEST_F(FirebirdLogin, WrongDatabasePasswordIsAConnectionError) {
    PDV_REQUIRE_FIREBIRD(fb);
    LoginHarness h;
    h.password = "not-the-password";
    h.Start();
    h.localIp = "127.0.1.1";
    h.SetServerAddress(fb.ConnectionString(SharedDatabase(fb)));
    Type(h, "CAIXA", "1234");
    h.form->Image1Click();
    EXPECT_EQ(h.script.Texts(), std::vector<std::string>{kConnectionError});
    EXPECT_TRUE(h.form->Terminated());
}
