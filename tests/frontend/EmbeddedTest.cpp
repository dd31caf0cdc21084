// Stand-alone login on Firebird's embedded engine, the way scripts/run
// starts the program: a database made from frontend/db in a local file and
// no server at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "LoginHarness.h"
#include "core/IniFile.h"

using namespace pdvtest;

TEST(Embedded, StandAloneLoginOnALocalFileWithoutServer) {
    LoginHarness h;
    // The engine keeps its lock files until the process ends, after the
    // test's root is gone: they live in a folder of their own.
    const std::string lock = (std::filesystem::temp_directory_path() / "pdv-frontend-tests-firebird-lock").string();
    std::filesystem::create_directories(lock);
    ::setenv("FIREBIRD_LOCK", lock.c_str(), 1);
    const std::string file = h.root.Map("C:\\KROV\\SP4.FDB");
    const std::string cmd = std::string("ISC_USER=SYSDBA '") + PDV_SOURCE_DIR + "/frontend/db/create-database' '" +
                            file + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "the embedded engine could not create " << file;

    h.settings.Embedded = true;
    h.settings.LocalDatabase = file;
    h.Start();
    h.form->N2Click();
    h.form->Edit1.Text = "CAIXA";
    h.form->Edit2.Text = "1234";
    h.form->Image1Click();
    ASSERT_EQ(h.mains.size(), 1u) << (h.script.Records.empty() ? "" : h.script.Records[0].Text);
    EXPECT_EQ(h.mains[0].Mode, "OFF");
    EXPECT_EQ(h.mains[0].Store, "001");
    EXPECT_EQ(core::TIniFile(h.root.Map("C:\\KROV\\DB_Connect\\DB.ini")).ReadString("KROV2", "Database", ""), file);
    h.dmc.CDS_Acesso.Close();
    h.dm.SQLC.Close();
}
