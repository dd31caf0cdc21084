// The platform stand-ins without a database: SQL parameter markers,
// values, the dialog script and the settings of the installation.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "TestSupport.h"
#include "core/Exceptions.h"
#include "core/Text.h"
#include "frontend/Settings.h"
#include "platform/db/Db.h"
#include "platform/ui/Dialogs.h"

using namespace pdvtest;

// Each row pairs a statement with the text expected back and the names in order of appearance. A
// marker used twice is listed twice, because each ? is a position of its own: two :E give {"E",
// "E"}.
TEST(ParseSQLParams, MarkersOutsideQuotesAndComments) {
    struct Case {
        const char* sql;
        const char* dsql;
        std::vector<std::string> names;
    };
    // The edge cases are where quoting or a comment ends. In 'it''s :Y' the doubled quote keeps
    // the literal open, so :Y stays text, while the -- comment stops at the line break, so :D on
    // the next line is a marker again.
    const Case cases[] = {
        {"select * from T where A = :A and B = :b_2", "select * from T where A = ? and B = ?", {"A", "b_2"}},
        {"select ':X' from T where C = :C", "select ':X' from T where C = ?", {"C"}},
        {"select 'it''s :Y' from T where C=:C", "select 'it''s :Y' from T where C=?", {"C"}},
        {"select \"A:B\" from T -- :Z\nwhere D = :D", "select \"A:B\" from T -- :Z\nwhere D = ?", {"D"}},
        {"select /* :W */ 1 from T where E = :E or E = :E", "select /* :W */ 1 from T where E = ? or E = ?",
         {"E", "E"}},
        {"select * from PROC(:param)", "select * from PROC(?)", {"param"}},
        {"select 1 from T where a = ':'", "select 1 from T where a = ':'", {}},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that names found in one case cannot count towards the next.
        std::vector<std::string> names;
        EXPECT_EQ(platform::ParseSQLParams(c.sql, names), c.dsql) << c.sql;
        EXPECT_EQ(names, c.names) << c.sql;
    }
}

// Unlike the raw marker list, Params holds one entry for each distinct name: :A appears twice, yet
// the count is 2. Replacing the command text keeps the value of a name that stays (A), drops one
// that went (B) and adds a new one as null (C). Names are found whatever their case.
TEST(SQLDataSet, ParamsFollowTheCommandTextAndKeepTheirValues) {
    platform::TSQLDataSet ds("SQLD_X");
    ds.SetCommandText("select * from T where A = :A and B = :B and A2 = :A");
    ASSERT_EQ(ds.Params.Count(), 2);
    ds.ParamByName("a").SetAsString("x");
    ds.SetCommandText("select * from T where A = :A and C = :C");
    EXPECT_EQ(ds.Params.Count(), 2);
    EXPECT_EQ(ds.ParamByName("A").AsString(), "x");
    EXPECT_TRUE(ds.ParamByName("C").IsNull());
    EXPECT_THROW(ds.ParamByName("B"), platform::EDatabaseError);
    // Only indexes 0 and 1 exist here; one beyond them must throw.
    EXPECT_THROW(ds.Params[5], platform::EDatabaseError);
    // Without a connection the dataset cannot open.
    EXPECT_THROW(ds.Open(), platform::EDatabaseError);
}

// A null value converts to "" and 0 without an error, but text that is no number throws. Decimals
// use the comma both ways: 15.9 becomes "15,9" and "4,79" reads as 4.79.
TEST(Value, Conversions) {
    using platform::TValue;
    EXPECT_EQ(TValue().AsString(), "");
    EXPECT_EQ(TValue().AsInteger(), 0);
    EXPECT_EQ(TValue(int64_t{42}).AsString(), "42");
    EXPECT_EQ(TValue(15.9).AsString(), "15,9");
    EXPECT_EQ(TValue(std::string("617005")).AsInteger(), 617005);
    EXPECT_THROW(TValue(std::string("abc")).AsInteger(), core::EConvertError);
    EXPECT_DOUBLE_EQ(TValue(std::string("4,79")).AsFloat(), 4.79);
    // The field type passed in chooses the format: day/month/year for a date, with the time added
    // for a timestamp.
    EXPECT_EQ(TValue(core::EncodeDate(2024, 3, 9)).AsString(platform::TFieldType::ftDate), "09/03/2024");
    EXPECT_EQ(TValue(core::EncodeDateTime(2024, 3, 9, 14, 5, 7)).AsString(platform::TFieldType::ftTimeStamp),
              "09/03/2024 14:05:07");
    // 2 to the 40th does not fit a 32-bit integer, so the conversion must throw instead of cutting
    // the value.
    EXPECT_THROW(TValue(int64_t{1} << 40).AsInteger(), core::EConvertError);
}

// After a failed Open the dataset still answers questions: it is inactive, counts as empty and
// gives null for a field.
TEST(ClientDataSet, WithoutProviderCannotOpen) {
    platform::TClientDataSet cds("CDS_X");
    EXPECT_THROW(cds.Open(), platform::EDatabaseError);
    EXPECT_FALSE(cds.Active());
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_TRUE(cds.CurrentValue(0).IsNull());
}

TEST(Connection, ParametersAndErrorsWithoutAServer) {
    EnsureQtApplication();
    platform::TSQLConnection c("SQLC");
    c.Params = {"DriverName=Interbase", "Database=", "User_Name=sysdba"};
    // The name matches regardless of case and the existing entry is replaced, so the list stays at
    // three.
    c.SetParamValue("database", "x.fdb");
    EXPECT_EQ(c.ParamValue("DATABASE"), "x.fdb");
    EXPECT_EQ(c.Params.size(), 3u);
    c.SetParamValue("Database", "");
    EXPECT_THROW(c.Open(), platform::EDatabaseError);   // no database
    c.SetParamValue("DriverName", "Oracle");
    // The database name is put back so that the driver is the only thing left to refuse.
    c.SetParamValue("Database", "x.fdb");
    EXPECT_THROW(c.Open(), platform::EDatabaseError);   // unknown driver
    EXPECT_FALSE(c.Connected());
    // A transaction refused on a closed connection must not leave InTransaction true.
    EXPECT_THROW(c.StartTransaction({1, 0, platform::TTransIsolationLevel::xilREADCOMMITTED}),
                 platform::EDatabaseError);
    EXPECT_FALSE(c.InTransaction());
}

// Button answers and input answers are queued apart. A plain message or a dialog with a single
// button uses up no answer, so mrNo is still there for "choose", where it wins over the default
// mbYes.
TEST(DialogScript, AnswersRecordsAndCountsUnscriptedChoices) {
    using namespace platform;
    TDialogScript script;
    script.Answer(mrNo).AnswerInput("42");
    script.ShowMessage("plain");
    EXPECT_EQ(script.MessageDlg("ok only", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}), mrOk);
    EXPECT_EQ(script.MessageDlg("choose", TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                                TMsgDlgBtn::mbYes),
              mrNo);
    EXPECT_EQ(script.Unanswered, 0);
    // The queue is empty by now: the result is that of the default button, and the choice is
    // counted in Unanswered.
    EXPECT_EQ(script.MessageBox("again", "Título", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                                TMsgDlgBtn::mbNo),
              mrNo);
    EXPECT_EQ(script.Unanswered, 1);
    EXPECT_EQ(script.InputBox("Cap", "Valor:", "0"), "42");
    EXPECT_EQ(script.InputBox("Cap", "Valor:", "0"), "0");   // nothing scripted: cancelled
    EXPECT_EQ(script.Unanswered, 2);
    script.ShowException("falhou");
    // Texts keeps the order of the calls and holds the message or prompt, not the caption: an
    // input box leaves "Valor:", not "Cap".
    EXPECT_EQ(script.Texts(),
              (std::vector<std::string>{"plain", "ok only", "choose", "again", "Valor:", "Valor:", "falhou"}));
    // MessageDlg takes its caption from the dialog type, while MessageBox keeps the one it is
    // given.
    EXPECT_EQ(script.Records[1].Caption, "Informação");
    EXPECT_EQ(script.Records[3].Caption, "Título");
    EXPECT_EQ(script.Records[6].Kind, TDialogKind::dkException);

    {
        // The script answers for Dialogs() only while the scope lives; after the block none is
        // installed.
        TDialogScriptScope scope(script);
        EXPECT_EQ(&Dialogs(), &script);
    }
    EXPECT_EQ(InstalledDialogScript(), nullptr);
}

// The environment variable wins over the file, so it is unset before the file is tested and again
// at the end, or it would reach later tests in this process.
TEST(Settings, DatabasePasswordComesFromAProtectedFile) {
    TempRoot root;
    ::unsetenv("PDV_DB_PASSWORD");
    const std::string file = root.Path() + "/db-password";
    EXPECT_EQ(frontend::ReadProtectedPassword(file), "");   // no file: no password
    WriteFile(file, "s3nha\n");
    ::chmod(file.c_str(), 0644);
    // Mode 0644 lets group and others read the file, which is refused with an error, not treated
    // as a missing password; 0600 is accepted.
    EXPECT_THROW(frontend::ReadProtectedPassword(file), core::EFileError);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(frontend::ReadProtectedPassword(file), "s3nha");
    ::setenv("PDV_DB_PASSWORD", "da-variavel", 1);
    EXPECT_EQ(frontend::ReadProtectedPassword(file), "da-variavel");
    ::unsetenv("PDV_DB_PASSWORD");
}

// Without a pdv.ini the defaults apply, and the Windows path is mapped below the temporary root.
TEST(Settings, LoadedFromTheRootAndStandAloneDatabase) {
    TempRoot root;
    frontend::TPdvSettings d = frontend::TPdvSettings::Load();
    EXPECT_EQ(d.LocalDatabase, root.Map("C:\\KROV\\SP4.FDB"));
    EXPECT_FALSE(d.Embedded);
    EXPECT_EQ(d.StandAloneDatabase("10.0.0.2"), "10.0.0.2:" + d.LocalDatabase);

    WriteFile(root.Path() + "/pdv.ini",
              "[PDV]\nLocalDatabase=/dados/loja.fdb\nLocalPort=3051\nCriptText=abc\nPasswordFile=/x/senha\n");
    frontend::TPdvSettings s = frontend::TPdvSettings::Load();
    // A configured port goes between host and path as host/port:path; by default it is left out.
    EXPECT_EQ(s.StandAloneDatabase("10.0.0.2"), "10.0.0.2/3051:/dados/loja.fdb");
    EXPECT_EQ(s.CriptText, "abc");
    EXPECT_EQ(s.PasswordFile, "/x/senha");
    s.Embedded = true;
    // Embedded drops host and port and leaves the bare path.
    EXPECT_EQ(s.StandAloneDatabase("10.0.0.2"), "/dados/loja.fdb");
}

TEST(Settings, ReadAsWrittenWhateverMarksAnEditorLeftAtTheStart) {
    TempRoot root;
    // One and two UTF-8 byte order marks are tried. A mark left in place would stand before
    // "[PDV]" and hide the section; the \r of the line ends must not stay in the values either.
    for (const std::string& marks : {std::string("\xEF\xBB\xBF"), std::string("\xEF\xBB\xBF\xEF\xBB\xBF")}) {
        WriteFile(root.Path() + "/pdv.ini", marks + "[PDV]\r\nLocalDatabase=/dados/loja.fdb\r\nCriptText=abc\r\n");
        const frontend::TPdvSettings s = frontend::TPdvSettings::Load();
        EXPECT_EQ(s.LocalDatabase, "/dados/loja.fdb");
        EXPECT_EQ(s.CriptText, "abc");
    }
    // The password file too.
    ::unsetenv("PDV_DB_PASSWORD");
    const std::string file = root.Path() + "/db-password";
    WriteFile(file, "\xEF\xBB\xBF\xEF\xBB\xBFs3nha\r\n");
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(frontend::ReadProtectedPassword(file), "s3nha");
}

// The limit is 255 characters. In UTF-8 "ç" takes two bytes, so 255 of them are 510 bytes and must
// still load; a check on bytes would refuse them.
TEST(Settings, CriptTextTheColumnsCannotHoldIsRefusedNamingFileAndKey) {
    TempRoot root;
    const std::string file = root.Path() + "/pdv.ini";
    std::string cedillas;
    for (int i = 0; i < 255; ++i)
        cedillas += "ç";
    // Characters are counted, not bytes.
    WriteFile(file, "[PDV]\nCriptText=" + cedillas + "\n");
    EXPECT_EQ(frontend::TPdvSettings::Load().CriptText, cedillas);
    // One character too many (256) and plain ASCII well over the limit (300).
    for (const std::string& longer : {cedillas + "x", std::string(300, 'c')}) {
        WriteFile(file, "[PDV]\nCriptText=" + longer + "\n");
        try {
            frontend::TPdvSettings::Load();
            // Reached only if Load did not throw; without it an accepted value would pass
            // unnoticed.
            ADD_FAILURE() << "accepted " << longer.size() << " bytes";
        } catch (const core::EConvertError& e) {
            // The length reported is in characters too: 256 for the first text, though it has 511
            // bytes.
            EXPECT_EQ(std::string(e.what()),
                      "Configuração recusada em " + file + ", seção [PDV], chave CriptText: " +
                          std::to_string(core::Length(longer)) +
                          " caracteres, e as colunas CRIPT do banco de dados guardam no máximo 255.");
        }
    }
}
