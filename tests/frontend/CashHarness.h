#pragma once
// What the cash windows work against in the tests: a fresh root with the
// printer simulators in it, a fixed clock (17/05/2024 14:05:09), a main
// window holding the values the windows read, scripted dialogs, and a data
// module that a Firebird test connects to the test server.
#include <QCryptographicHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "core/DateTime.h"
#include "core/Text.h"
#include "frontend/BEMA_AberturadoDia.h"
#include "frontend/BEMA_Suprimento.h"
#include "frontend/U_DM.h"
#include "frontend/U_Principal.h"
#include "frontend/ufrmopfiscal.h"
#include "platform/db/Db.h"
#include "platform/ecf/Ecf.h"
#include "platform/ecf/EcfSimulator.h"
#include "platform/ui/Dialogs.h"

namespace pdvtest {

using Rows = std::vector<std::vector<std::string>>;

class CashHarness {
public:
    explicit CashHarness(std::string family) : printers(root.Path() + "/ecf") {
        EnsureQtApplication();
        core::SetClock([] { return core::EncodeDateTime(2024, 5, 17, 14, 5, 9); });
        main.PrinterFamily = family;
        main.ConnectionMode = "ON";
        main.ConnectionStatus = "ON";
        main.CriptText = "CRIPT-TESTE";
        main.UserEdit.Text = "CAIXA";
        main.StoreEdit.Text = "001";
        // A serial of this test alone, so that its rows can be told apart
        // in the shared database.
        static std::atomic<int> counter{0};
        serial = "E" + family + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
        serial = core::Copy(serial, 1, 20);
        if (platform::TEcfSimulator* s = printers.Simulator(family)) {
            s->SetIdentification(serial, family == "3" ? "MF3AD" : "M", "MODELO " + family, "7", "0042", "0007");
            platform::TEcfSimState st = s->State();
            st.COO = 123;
            st.GNF = 45;
            s->SetState(st);
        }
    }
    ~CashHarness() {
        dm.SQLC.Close();
        core::SetClock({});
    }
    CashHarness(const CashHarness&) = delete;
    CashHarness& operator=(const CashHarness&) = delete;

    void Connect(const FirebirdServer& fb, const std::string& databasePath) {
        dm.SQLC.Params = {"DriverName=Interbase", "Database=" + fb.ConnectionString(databasePath),
                          "User_Name=sysdba", "Password=", "RoleName=RoleName"};
        const std::string password = fb.Password;
        dm.SQLC.PasswordProvider = [password] { return password; };
        dm.SQLC.Open();
        // As an ON LINE login into that database names it.
        main.DatabaseName = fb.ConnectionString(databasePath);
    }

    frontend::TOperacaoCaixaServices Services() { return {&script, &dm, &printers, &main}; }

    // A window created and shown, as the main window's menu does.
    template <class TForm>
    std::unique_ptr<TForm> Open() {
        auto form = std::make_unique<TForm>(Services());
        form->FormCreate();
        form->FormShow();
        return form;
    }

    platform::TEcfSimulator& Sim() { return *printers.Simulator(main.PrinterFamily); }

    // The serial as the rows store it: the printer's 20-character buffer.
    std::string PaddedSerial() const { return core::PadRight(serial, 20); }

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

    // The rows of this test's printer in each table.
    size_t MovementCount() {
        return Query("select PEDIDO from MOVIMENTO_CAIXA where NUMERO_SERIE = :S", {serial}).size();
    }
    size_t PafCount(const std::string& table) {
        return Query("select ID from " + table + " where NUMEROFABRICACAO = :S", {PaddedSerial()}).size();
    }

    TempRoot root;
    platform::TDialogScript script;
    frontend::TDM dm;
    platform::TFiscalPrinters printers;
    frontend::TForm_Principal main{&script};
    std::string serial;
};

// One cash operation as a test types it, with the texts it shows.
struct Operation {
    frontend::TOperacaoCaixa kind;
    const char* value;       // as typed
    const char* payment;
    const char* storedValue; // as the NUMERIC columns give it back
    const char* confirm;
    const char* success;
};

inline const Operation kOpening{frontend::TOperacaoCaixa::ocAbertura, "150", "Dinheiro", "150",
                                "Confirma a Abertura do Dia!", "Abertura com Suprimento realizado com Sucesso!"};
inline const Operation kCashIn{frontend::TOperacaoCaixa::ocSuprimento, "25,5", "Cheque", "25,5",
                               "Confirma o Suprimento!", "Suprimento realizado com Sucesso!"};
inline const Operation kCashOut{frontend::TOperacaoCaixa::ocSangria, "40", "Dinheiro", "40", "Confirma a Sangria!",
                                "Sangria realizada com Sucesso!"};

inline std::unique_ptr<frontend::TFormOperacaoCaixa> OpenKind(CashHarness& h, frontend::TOperacaoCaixa kind) {
    switch (kind) {
    case frontend::TOperacaoCaixa::ocSangria: return h.Open<frontend::TForm_Sangria>();
    case frontend::TOperacaoCaixa::ocSuprimento: return h.Open<frontend::TForm_Suprimento>();
    default: return h.Open<frontend::TForm_Aberturadodia>();
    }
}

// Shows the window, types the value and the payment kind, and confirms
// (answering Yes).
inline std::unique_ptr<frontend::TFormOperacaoCaixa> Confirm(CashHarness& h, const Operation& op) {
    auto f = OpenKind(h, op.kind);
    h.Sim().ClearCalls();
    h.script.Clear();
    h.script.Answer(platform::mrYes);
    f->txtValor.Text = op.value;
    f->CB_Pagamento.Text = op.payment;
    f->SpConfirmaClick();
    return f;
}

// A database of its own, made from the schema, where the statements given
// (checks, triggers) make a write or a commit fail the way a database
// refuses it.
class FaultDatabase {
public:
    FaultDatabase(const FirebirdServer& fb, const std::vector<std::string>& ddl) : fb_(fb) {
        std::ostringstream name;
        name << fb.Dir << "/cash-faults-" << ::getpid() << "-"
             << std::chrono::steady_clock::now().time_since_epoch().count() << ".fdb";
        path = name.str();
        CreateDatabase(fb, fb.ConnectionString(path));
        Execute(ddl);
    }
    ~FaultDatabase() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    FaultDatabase(const FaultDatabase&) = delete;
    FaultDatabase& operator=(const FaultDatabase&) = delete;

    // Runs statements on a connection of their own, each committed.
    void Execute(const std::vector<std::string>& statements) const {
        EnsureQtApplication();
        frontend::TDM dm;
        dm.SQLC.Params = {"DriverName=Interbase", "Database=" + fb_.ConnectionString(path), "User_Name=sysdba"};
        const std::string password = fb_.Password;
        dm.SQLC.PasswordProvider = [password] { return password; };
        dm.SQLC.Open();
        for (const std::string& sql : statements) {
            platform::TSQLDataSet q("ddl");
            q.SQLConnection = &dm.SQLC;
            q.SetCommandText(sql);
            q.ExecSQL();
        }
        dm.SQLC.Close();
    }

    std::string path;

private:
    FirebirdServer fb_;
};

// The PAF rows' digest computed apart from the program's own helper: MD5
// of the first N bytes of the text's UTF-16LE form, N its length.
inline std::string HalfUtf16Md5(const std::string& text) {
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QByteArray bytes(reinterpret_cast<const char*>(q.utf16()), q.size() * 2);
    return QCryptographicHash::hash(bytes.left(q.size()), QCryptographicHash::Md5).toHex().toUpper().toStdString();
}

} // namespace pdvtest
