/*
 * Drives a login window without screens, waits or a real main window. The constructor binds
 * callbacks that read or record the harness's own fields, so a test can change localIp or password
 * later and inspect sleeps, mains and terminations afterwards. Settings that the first start uses
 * must be changed before Start, and the server address is written after it.
 */
#pragma once
// A login window with scripted services on a fresh root.
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "frontend/Program.h"
#include "frontend/Settings.h"
#include "frontend/U_DM.h"
#include "frontend/U_DMC.h"
#include "frontend/U_Usuario.h"
#include "platform/ui/Dialogs.h"

namespace pdvtest {

// Filled by position in ShowMainWindow, so the field order must match the initializer there.
struct MainSeen {
    std::string Mode, Status, User, Store, Family, Cript;
};

class LoginHarness {
public:
    LoginHarness() {
        EnsureQtApplication();
        // This state is shared by the whole process; resetting it keeps one test's login out of
        // the next.
        frontend::UsuarioState() = frontend::TUsuarioUnitState{};
        settings.LocalDatabase = root.Map("C:\\KROV\\SP4.FDB");
        settings.CriptText = "CRIPT-TESTE";
        settings.PasswordSource = [this] { return password; };
        services.Dialogs = &script;
        services.Sleep = [this](int ms) { sleeps.push_back(ms); };
        services.GetLocalIP = [this] { return localIp; };
        services.Terminate = [this] { ++terminations; };
        services.ShowMainWindow = [this](frontend::TForm_Principal& m) {
            mains.push_back({m.ConnectionMode, m.ConnectionStatus, m.UserEdit.Text, m.StoreEdit.Text,
                             m.PrinterFamily, m.CriptText});
            // Sampled during the call, since the connection may have changed by the time the test
            // looks.
            connectedDuringMain = dm.SQLC.Connected();
        };
        form = std::make_unique<frontend::TForm_Usuario>(dm, dmc, settings, services);
        form->ProgramFolder = "/opt/pdv";
    }

    // A first start as the program makes it, then the login window's
    // creation and showing.
    void Start() {
        frontend::CreateStartupFolders();
        frontend::PrepareFirstStart(settings);
        dm.DataModuleCreate();
        form->FormCreate();
        form->FormShow();
    }

    void SetServerAddress(const std::string& address) {
        WriteFile(root.Map("C:\\KROV\\DB_Connect\\DB_SERVER.ini"), "[SERVIDOR]\nIP_SERVER=" + address + "\n");
    }

    std::string DbIniText() const { return ReadFile(root.Map("C:\\KROV\\DB_Connect\\DB.ini")); }

    TempRoot root;
    platform::TDialogScript script;
    frontend::TDM dm;
    frontend::TDMC dmc{dm};
    frontend::TPdvSettings settings;
    frontend::TUsuarioServices services;
    std::string localIp = "127.0.0.1";
    std::string password;
    std::vector<int> sleeps;
    int terminations = 0;
    std::vector<MainSeen> mains;
    bool connectedDuringMain = false;
    // Declared last, so it is destroyed before the modules, settings and services it was built
    // with.
    std::unique_ptr<frontend::TForm_Usuario> form;
};

} // namespace pdvtest
