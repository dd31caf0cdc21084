#pragma once
// What the register, set-up and manager-access windows work against in
// the tests: a fresh root with the printer simulators, a fixed clock
// (17/05/2024 14:05:09), a main window with the values the windows read,
// scripted dialogs, a data module, and a database of this test process
// made from the schema with a few constraints more, so that the database
// refuses what a test needs refused:
//   - TRANSP_USO refers to carriers: a carrier in use cannot be deleted;
//   - REGISTRO61R.CFOP refers to CFOP: an item with an unknown CFOP cannot
//     be saved, and a CFOP in use cannot be deleted.
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "core/DateTime.h"
#include "frontend/Cadastro.h"
#include "frontend/U_DM.h"
#include "frontend/U_Principal.h"
#include "platform/db/Db.h"
#include "platform/ecf/Ecf.h"
#include "platform/ecf/EcfSimulator.h"
#include "platform/ui/Dialogs.h"

namespace pdvtest {

using Rows = std::vector<std::vector<std::string>>;

inline void OpenWith(frontend::TDM& dm, const FirebirdServer& fb, const std::string& path) {
    dm.SQLC.Params = {"DriverName=Interbase", "Database=" + fb.ConnectionString(path), "User_Name=sysdba",
                      "RoleName=RoleName"};
    const std::string password = fb.Password;
    dm.SQLC.PasswordProvider = [password] { return password; };
    dm.SQLC.Open();
}

inline void Exec(frontend::TDM& dm, const std::string& sql) {
    platform::TSQLDataSet q("exec");
    q.SQLConnection = &dm.SQLC;
    q.SetCommandText(sql);
    q.ExecSQL();
}

// The process's register database (made on first use, removed at exit).
class RegisterDatabase {
public:
    static const std::string& Path(const FirebirdServer& fb) {
        static RegisterDatabase db(fb);
        return db.path_;
    }
    ~RegisterDatabase() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }

private:
    explicit RegisterDatabase(const FirebirdServer& fb) {
        std::ostringstream name;
        name << fb.Dir << "/registers-" << ::getpid() << "-"
             << std::chrono::steady_clock::now().time_since_epoch().count() % 1000000 << ".fdb";
        path_ = name.str();
        CreateDatabase(fb, fb.ConnectionString(path_));
        EnsureQtApplication();
        frontend::TDM dm;
        OpenWith(dm, fb, path_);
        Exec(dm, "CREATE TABLE TRANSP_USO (ID INTEGER NOT NULL PRIMARY KEY, TRANS_ID INTEGER NOT NULL "
                 "REFERENCES TRANSPORTADORES (TRANS_ID))");
        Exec(dm, "ALTER TABLE REGISTRO61R ADD CONSTRAINT FK_61R_CFOP FOREIGN KEY (CFOP) REFERENCES CFOP "
                 "(CF_CODIGO_TRIB)");
        dm.SQLC.Close();
    }
    std::string path_;
};

// The messages shown, each cut to its first line: a failed save or delete
// gives the database's reason on the lines after its text.
inline std::vector<std::string> FirstLines(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& t : texts)
        out.push_back(t.substr(0, t.find('\n')));
    return out;
}

// What follows the first line of the last message ("" when nothing does).
inline std::string LastReason(const std::vector<std::string>& texts) {
    if (texts.empty() || texts.back().find('\n') == std::string::npos)
        return {};
    return texts.back().substr(texts.back().find('\n') + 1);
}

class RegisterHarness {
public:
    explicit RegisterHarness(std::string family = "1") : printers(root.Path() + "/ecf") {
        EnsureQtApplication();
        core::SetClock([] { return core::EncodeDateTime(2024, 5, 17, 14, 5, 9); });
        main.PrinterFamily = std::move(family);
        main.ConnectionMode = "ON";
        main.ConnectionStatus = "ON";
        main.UserEdit.Text = "CAIXA";
        main.StoreEdit.Text = "001";
    }
    ~RegisterHarness() {
        dm.SQLC.Close();
        core::SetClock({});
    }
    RegisterHarness(const RegisterHarness&) = delete;
    RegisterHarness& operator=(const RegisterHarness&) = delete;

    void Connect(const FirebirdServer& fb) { OpenWith(dm, fb, RegisterDatabase::Path(fb)); }

    frontend::TCadastroServices Services() {
        frontend::TCadastroServices s;
        s.Dialogs = &script;
        s.Dm = &dm;
        s.Printers = &printers;
        s.Main = &main;
        s.Sleep = [](int) {};
        return s;
    }

    platform::TEcfSimulator& Sim(const std::string& family) { return *printers.Simulator(family); }

    Rows Query(const std::string& sql, const std::vector<std::string>& args = {}) {
        platform::TSQLDataSet q("q");
        q.SQLConnection = &dm.SQLC;
        q.SetCommandText(sql);
        for (size_t i = 0; i < args.size(); ++i)
            q.Params[static_cast<int>(i)].SetAsString(args[i]);
        q.Open();
        Rows out;
        for (; !q.Eof(); q.Next()) {
            std::vector<std::string> row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row.push_back(q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString());
            out.push_back(row);
        }
        q.Close();
        return out;
    }
    // The first column of the first row; "<none>" when there is no row.
    std::string Scalar(const std::string& sql, const std::vector<std::string>& args = {}) {
        const Rows r = Query(sql, args);
        return r.empty() || r[0].empty() ? std::string("<none>") : r[0][0];
    }
    void Exec(const std::string& sql) { pdvtest::Exec(dm, sql); }

    TempRoot root;
    platform::TDialogScript script;
    frontend::TDM dm;
    platform::TFiscalPrinters printers;
    frontend::TForm_Principal main{&script};
};

} // namespace pdvtest
