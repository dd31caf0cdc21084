/*
 * Starts the program: reads the options, prepares folders and first-start files, builds the data
 * modules and the login window, and runs the event loop. The order matters, since the root folder
 * decides where the mapped paths lead and must be set before files are touched. The data modules
 * are locals of RunPdv, published through the globals DM and DMC while the windows run.
 */
#include "frontend/Program.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "core/Files.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "frontend/CadastroView.h"
#include "frontend/FrontendPaths.h"
#include "frontend/U_Help.h"
#include "frontend/U_DM.h"
#include "frontend/U_DMC.h"
#include "frontend/U_OperacaoCaixaView.h"
#include "frontend/U_Usuario.h"
#include "frontend/U_UsuarioView.h"
#include "frontend/U_Usuariopdv.h"
#include "platform/net/Net.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/QtDialogs.h"

namespace frontend {

void CreateStartupFolders() {
    for (const char* folder : {paths::FolderBesk70, paths::FolderEcfFazenda, paths::FolderBesk70Ct,
                               paths::FolderDbConnect})
        core::ForceDirectories(core::MapWindowsPath(folder));
}

bool PrepareFirstStart(const TPdvSettings& settings) {
    // The login window writes PATH_EXE at every start; a CHAVE.Ini without
    // it was written ahead of the first start (scripts/run chooses the
    // printer family there).
    const std::string chave = core::MapWindowsPath(paths::ChaveIni);
    // Either file being in place ends the preparation: PATH_EXE marks a later start, and an
    // existing DB.ini is left as it stands.
    if (core::FileExists(chave) && core::TIniFile(chave).ValueExists("HABILITA", "PATH_EXE"))
        return false;
    const std::string dbIni = core::MapWindowsPath(paths::DbIni);
    if (core::FileExists(dbIni))
        return false;
    core::ForceDirectories(core::ExtractFilePath(dbIni));
    WriteConnectionSection(dbIni, settings.StandAloneDatabase(platform::GetLocalIPv4()));
    return true;
}

std::string ProgramFolder() {
    std::error_code ec;
    // The link leads to the executable itself, so the result does not depend on the directory the
    // program was started from; the current directory serves when the link cannot be read.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return core::IncludeTrailingPathDelimiter(std::filesystem::current_path().string());
    return core::IncludeTrailingPathDelimiter(exe.parent_path().string());
}

namespace {

void Usage() {
    std::puts(
        "uso: pdv [--root PASTA] [--gerente USUARIO]\n"
        "  --root PASTA       pasta que faz as vezes da unidade C: (padrão: $PDV_ROOT ou ~/.pdv)\n"
        "  --gerente USUARIO  concede ao usuário todos os direitos de acesso gerencial\n"
        "                     (BESK70/Acesso_Gerencial.xlm) e termina\n"
        "Configurações próprias desta instalação: <raiz>/pdv.ini, seção [PDV].");
}

} // namespace

int RunPdv(int argc, char** argv) {
    // A pass of its own, ahead of --gerente, so that the root applies wherever it stands on the
    // command line: in "--gerente ANA --root /x" the rights file is already looked for under /x.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage();
            return 0;
        }
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            core::SetRootFolder(argv[++i]);
            continue;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gerente") != 0)
            continue;
        // Exit code 2 tells a missing user name from a grant that failed, which gives 1. Both
        // paths end before QApplication is created, so granting rights needs no display.
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        try {
            GrantManager(argv[i + 1]);
            std::printf("Acesso gerencial concedido a %s em %s\n", argv[i + 1], RightsFilePath().c_str());
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pdv: %s\n", e.what());
            return 1;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("pdv");
    platform::SetApplicationTitle("PDV");
    if (!platform::LoadPortugueseTranslations())
        std::fprintf(stderr, "pdv: traduções do Qt em português não encontradas (pacote qt6-translations-l10n)\n");
    platform::PressFocusedButtonOnEnter();

    try {
        // Load comes first because PrepareFirstStart builds the stand-alone connection from these
        // settings, including the address override that Load applies.
        TPdvSettings settings = TPdvSettings::Load();
        CreateStartupFolders();
        PrepareFirstStart(settings);
        RegisterCashWindows();
        RegisterCadastroWindows();

        TDM dm;
        dm.SQLC.PasswordProvider = settings.PasswordSource;
        dm.DataModuleCreate();
        DM = &dm;
        TDMC dmc(dm);
        DMC = &dmc;

        TUsuarioServices services;
        // The login view does not exist yet when the services are set up. The lambda captures this
        // pointer by reference, so it sees the view once it has been built below.
        TForm_UsuarioView* viewPtr = nullptr;
        services.Terminate = [] { QCoreApplication::exit(0); };
        services.ShowMainWindow = [&viewPtr](TForm_Principal& main) { ShowMainWindowModal(main, viewPtr); };
        TForm_Usuario form(dm, dmc, settings, services);
        form.ProgramFolder = ProgramFolder();
        form.FormCreate();
        int rc = 0;
        // FormCreate may already have ended the program; then no view is built and the code goes
        // straight to the closing steps with exit code 0.
        if (!form.Terminated()) {
            TForm_UsuarioView view(form);
            viewPtr = &view;
            view.show();
            // Asked again after show, because QCoreApplication::exit does nothing before the event
            // loop runs: a termination asked while showing would be lost and exec would wait on.
            if (!form.Terminated())
                rc = app.exec();
            viewPtr = nullptr;
        }
        // The datasets are closed before the connection they use, and the globals are cleared
        // before dmc and dm go out of scope.
        dmc.CDS_Acesso.Close();
        dmc.SQLD_Acesso.Close();
        dm.SQLC.Close();
        DMC = nullptr;
        DM = nullptr;
        MapiLibrary().Free();
        return rc;
    } catch (const std::exception& e) {
        platform::Dialogs().ShowException(e.what());
        return 1;
    }
}

} // namespace frontend
