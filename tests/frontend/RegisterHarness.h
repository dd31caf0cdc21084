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
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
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

inline void OpenWith(platform::TSQLConnection& c, const FirebirdServer& fb, const std::string& path) {
    c.Params = {"DriverName=Interbase", "Database=" + fb.ConnectionString(path), "User_Name=sysdba",
                "RoleName=RoleName"};
    const std::string password = fb.Password;
    c.PasswordProvider = [password] { return password; };
    c.Open();
}

inline void OpenWith(frontend::TDM& dm, const FirebirdServer& fb, const std::string& path) {
    OpenWith(dm.SQLC, fb, path);
}

inline void Exec(frontend::TDM& dm, const std::string& sql) {
    platform::TSQLDataSet q("exec");
    q.SQLConnection = &dm.SQLC;
    q.SetCommandText(sql);
    q.ExecSQL();
}

// A database of this test process, made from the schema with statements
// of its own and removed at exit.
class ProcessDatabase {
public:
    ProcessDatabase(const FirebirdServer& fb, const std::string& name, const std::vector<std::string>& statements) {
        std::ostringstream file;
        file << fb.Dir << "/" << name << "-" << ::getpid() << "-"
             << std::chrono::steady_clock::now().time_since_epoch().count() % 1000000 << ".fdb";
        path_ = file.str();
        CreateDatabase(fb, fb.ConnectionString(path_));
        EnsureQtApplication();
        frontend::TDM dm;
        OpenWith(dm, fb, path_);
        for (const std::string& sql : statements)
            Exec(dm, sql);
        dm.SQLC.Close();
    }
    ~ProcessDatabase() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    ProcessDatabase(const ProcessDatabase&) = delete;
    ProcessDatabase& operator=(const ProcessDatabase&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The process's register database (made on first use).
struct RegisterDatabase {
    static const std::string& Path(const FirebirdServer& fb) {
        static const ProcessDatabase db(
            fb, "registers",
            {"CREATE TABLE TRANSP_USO (ID INTEGER NOT NULL PRIMARY KEY, TRANS_ID INTEGER NOT NULL "
             "REFERENCES TRANSPORTADORES (TRANS_ID))",
             "ALTER TABLE REGISTRO61R ADD CONSTRAINT FK_61R_CFOP FOREIGN KEY (CFOP) REFERENCES CFOP "
             "(CF_CODIGO_TRIB)"});
        return db.Path();
    }
};

// An older shop's register database (made on first use): the schema's,
// with the carriers', CFOPs' and model-02 invoices' texts in fixed-length
// CHAR columns, which the database pads with blanks; the CFOP's key too.
struct OlderShopDatabase {
    static const std::string& Path(const FirebirdServer& fb) {
        static const ProcessDatabase db(fb, "older-shop", Statements());
        return db.Path();
    }

private:
    static std::vector<std::string> Statements() {
        const char* const columns[][3] = {
            {"TRANSPORTADORES", "TRANS_NOME_RAZAO", "60"}, {"TRANSPORTADORES", "TRANS_CIDADE", "40"},
            {"TRANSPORTADORES", "TRANS_UF", "2"},          {"TRANSPORTADORES", "TRANS_CPF_CNPJ", "18"},
            {"TRANSPORTADORES", "TRANS_OBS", "255"},       {"CFOP", "CF_DESCRICAO", "250"},
            {"REGISTRO61", "SERIE", "3"},                  {"REGISTRO61", "NUM_INICIAL", "6"},
            {"REGISTRO61", "CFOP", "10"},                  {"REGISTRO61R", "CODPRODUTO", "14"},
            {"REGISTRO61R", "UNIDADES", "6"},              {"REGISTRO61R", "CFOP", "10"},
        };
        std::vector<std::string> out;
        for (const auto& c : columns)
            out.push_back(std::string("ALTER TABLE ") + c[0] + " ALTER COLUMN " + c[1] + " TYPE CHAR(" + c[2] + ")");
        out.push_back("ALTER TABLE CFOP DROP CONSTRAINT PK_CFOP");
        out.push_back("ALTER TABLE CFOP ALTER COLUMN CF_CODIGO_TRIB TYPE CHAR(10)");
        out.push_back("ALTER TABLE CFOP ADD CONSTRAINT PK_CFOP PRIMARY KEY (CF_CODIGO_TRIB)");
        return out;
    }
};

// Another till's transaction, on a thread of its own (a connection is
// used by the thread that opened it): it runs its statements and holds
// the rows they wrote until it ends. End commits or rolls it back at
// once; EndWhenWaitedFor does it, on its own thread, once a statement of
// another connection that holds the text waited (the windows' reads
// WITH LOCK) runs and has met a row that a running transaction holds
// (or after two minutes), so that the other till meets the end while
// waiting, however slowly it got to the row.
class OtherTill {
public:
    OtherTill(const FirebirdServer& fb, const std::string& path, std::vector<std::string> statements,
              std::string waited = "WITH LOCK")
        : waited_(std::move(waited)), thread_([this, fb, path, statements] { Run(fb, path, statements); }) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return held_ || done_; });
    }
    ~OtherTill() {
        End(false);
        thread_.join();
    }
    OtherTill(const OtherTill&) = delete;
    OtherTill& operator=(const OtherTill&) = delete;

    // Empty once the statements ran; else what failed.
    std::string Error() {
        std::lock_guard lock(m_);
        return error_;
    }
    void EndWhenWaitedFor(bool commit) { Order(commit ? Ending::commit : Ending::rollback, true); }
    // Ends now and waits for the end.
    void End(bool commit) {
        Order(commit ? Ending::commit : Ending::rollback, false);
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return done_; });
    }
    // Whether another connection was seen waiting before the end.
    bool WaitedFor() {
        std::lock_guard lock(m_);
        return waitedFor_;
    }

private:
    enum class Ending { none, commit, rollback };
    void Order(Ending ending, bool whenWaitedFor) {
        std::lock_guard lock(m_);
        if (ending_ == Ending::none) {
            ending_ = ending;
            whenWaitedFor_ = whenWaitedFor;
        }
        cv_.notify_all();
    }
    void Run(const FirebirdServer& fb, const std::string& path, const std::vector<std::string>& statements) {
        try {
            platform::TSQLConnection till("OtherTill"), watch("OtherTillWatch");
            OpenWith(till, fb, path);
            OpenWith(watch, fb, path);
            platform::TTransactionDesc td;
            till.StartTransaction(td);
            for (const std::string& sql : statements) {
                platform::TSQLDataSet q("held");
                q.SQLConnection = &till;
                q.SetCommandText(sql);
                q.ExecSQL();
            }
            Ending ending;
            bool whenWaitedFor;
            {
                std::unique_lock lock(m_);
                held_ = true;
                cv_.notify_all();
                cv_.wait(lock, [this] { return ending_ != Ending::none; });
                ending = ending_;
                whenWaitedFor = whenWaitedFor_;
            }
            const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (whenWaitedFor && std::chrono::steady_clock::now() < limit) {
                // Each look is a transaction of its own: the monitoring
                // tables show what runs now.
                platform::TSQLDataSet q("waiting");
                q.SQLConnection = &watch;
                // A running statement that waits on a held row has its
                // record waits counted.
                q.SetCommandText("SELECT COUNT(*) FROM MON$STATEMENTS S JOIN MON$RECORD_STATS R ON "
                                 "R.MON$STAT_ID = S.MON$STAT_ID WHERE S.MON$STATE = 1 AND "
                                 "S.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND S.MON$SQL_TEXT CONTAINING :WAITED "
                                 "AND R.MON$RECORD_WAITS > 0");
                q.ParamByName("WAITED").SetAsString(waited_);
                q.Open();
                const bool waiting = q.Fields(0).AsInteger() > 0;
                q.Close();
                if (waiting) {
                    std::lock_guard lock(m_);
                    waitedFor_ = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (ending == Ending::commit)
                till.Commit(td);
            else
                till.Rollback(td);
            till.Close();
            watch.Close();
        } catch (const std::exception& e) {
            std::lock_guard lock(m_);
            error_ = e.what();
        }
        std::lock_guard lock(m_);
        done_ = true;
        cv_.notify_all();
    }

    const std::string waited_;
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false;
    bool done_ = false;
    bool waitedFor_ = false;
    bool whenWaitedFor_ = false;
    Ending ending_ = Ending::none;
    std::string error_;
    std::thread thread_;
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
    void Connect(const FirebirdServer& fb, const std::string& path) { OpenWith(dm, fb, path); }

    frontend::TCadastroServices Services() {
        frontend::TCadastroServices s;
        s.Dialogs = &script;
        s.Dm = &dm;
        s.Printers = &printers;
        s.Main = &main;
        s.Sleep = [](int) {};
        s.RowWait = rowWait;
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

    // Seconds the windows' saves wait for rows another till holds (0: the
    // front end's own wait).
    int rowWait = 0;
    TempRoot root;
    platform::TDialogScript script;
    frontend::TDM dm;
    platform::TFiscalPrinters printers;
    frontend::TForm_Principal main{&script};
};

// A client dataset over a query on a test's connection, its rows keyed by
// ID.
struct KeyedRows {
    KeyedRows(RegisterHarness& h, const std::string& select) {
        q.SQLConnection = &h.dm.SQLC;
        q.SetCommandText(select);
        p.DataSet = &q;
        p.KeyFields = {"ID"};
        cds.Provider = &p;
    }
    platform::TSQLDataSet q{"q"};
    platform::TDataSetProvider p{"p"};
    platform::TClientDataSet cds{"cds"};
};

} // namespace pdvtest
