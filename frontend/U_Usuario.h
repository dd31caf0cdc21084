#pragma once
// The login window TForm_Usuario: at creation it fixes the date and time
// formats, repairs and reads the start-up INI files, reads the fiscal
// printer library settings, creates the working folders and checks that
// the connection file exists. The cashier chooses on-line or stand-alone
// mode, types a user and a numeric password and logs in: the window
// rewrites the connection section of DB.ini, connects TDM's SQLC, checks
// the user through TDMC's access datasets and shows the main window
// modally. Closing the login window ends the application.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/IniFile.h"
#include "frontend/Controls.h"
#include "frontend/Settings.h"
#include "frontend/U_DM.h"
#include "frontend/U_DMC.h"
#include "frontend/U_Principal.h"
#include "platform/ecf/Ecf.h"
#include "platform/ui/Dialogs.h"

namespace frontend {

// The eleven printer-library settings of Daruma32.Ini, [SISTEMA].
struct TDarumaSettings {
    std::string Porta, Path, Status, StatusFuncao, Retorno, Log, NomeLog, XAutomatica, ZAutomatica,
        AbrirDiaFiscal, IgnorarPoucoPapel;
};

// Process-wide state of the login unit; it lives until the application
// ends, when its texts are cleared.
struct TUsuarioUnitState {
    std::string ModeloECF;   // the printer family text (MODELO_ECF)
    bool Load = false;       // LOAD of CHAVE.Ini
    std::string IpServer;    // IP_SERVER of DB_SERVER.ini
    TDarumaSettings Daruma;
    bool OnLineMode = true;
    bool StartupDone = false;
    void ClearTexts();
};
TUsuarioUnitState& UsuarioState();

// What the login window needs from outside; empty members take the
// defaults shown.
struct TUsuarioServices {
    platform::IDialogs* Dialogs = nullptr;              // platform::Dialogs()
    std::function<void(int milliseconds)> Sleep;        // really waits
    std::function<std::string()> GetLocalIP;            // platform::GetLocalIPv4
    std::function<void(TForm_Principal&)> ShowMainWindow;   // shows it modally
    std::function<void()> Terminate;                    // ends the application
    std::function<void()> ShowTaskBar;                  // nothing on this platform
    platform::TFiscalPrinters* Printers = nullptr;      // platform::FiscalPrinters()
};

// The access code of a typed password (S) with P (the password again, or
// empty after an empty-entry message). Raises core::EConvertError when a
// candidate is computed and P is not a signed 32-bit decimal number; the
// login then refuses the password as a wrong one.
std::string PasswordToAccessCode(std::string_view senha, std::string_view p);

// Rewrites section "KROV2" of the connection file with its fourteen keys
// in their order; Database is the given value and Password stays empty.
void WriteConnectionSection(const std::string& dbIniFile, const std::string& database);

enum class TLoginPath { lpImage, lpEnter };

class TForm_Usuario : public TFormBase {
public:
    TForm_Usuario(TDM& dm, TDMC& dmc, const TPdvSettings& settings, TUsuarioServices services = {});
    ~TForm_Usuario() override;

    // Typed user name and password of the last attempt.
    std::string Usuario;
    std::string Senha;
    // The INI file of the step that is running (each step makes its own).
    std::unique_ptr<core::TIniFile> ArqIni;

    TEdit Edit1{"Edit1"};   // user name
    TEdit Edit2{"Edit2"};   // password
    TImage Image1{"Image1"};
    TPanel Panel1{"Panel1"};
    TSpeedButton SpON{"SpON", "ON LINE"};
    TSpeedButton SpOFF{"SpOFF", "OFF LINE"};
    TSpeedButton SpSair{"SpSair", "Sair"};
    TMenuItem N1{"N1", "On-line"};
    TMenuItem N2{"N2", "Stand-alone"};
    TMenuItem N3{"N3", "Sair"};
    TMenuItem Sair1{"Sair1", "Sair"};

    // The program's folder, written to PATH_EXE (a trailing separator is
    // added when missing).
    std::string ProgramFolder;

    void FormCreate();
    void FormShow();
    void FormClose();
    void SpONClick();
    void SpOFFClick();
    void N1Click() { SpONClick(); }
    void N2Click() { SpOFFClick(); }
    void N3Click() { SpSairClick(); }
    void SpSairClick() { Close(); }
    void Sair1Click() { Close(); }
    void Edit1KeyPress(char& key);
    void Edit2KeyPress(char& key);
    void Image1Click() { Login(TLoginPath::lpImage); }
    void Parametro_Daruma();
    std::string GetLocalIP();

    // True once the application was told to end.
    bool Terminated() const { return terminated_; }
    // The main window while it is shown (nullptr otherwise).
    TForm_Principal* MainWindow() const { return main_.get(); }

private:
    void Login(TLoginPath path);
    void Terminate();
    void Sleep(int ms);
    platform::IDialogs& Dialogs() const;
    void StartupIniSteps();
    void CreateFolders();

    TDM& dm_;
    TDMC& dmc_;
    const TPdvSettings& settings_;
    TUsuarioServices services_;
    std::unique_ptr<TForm_Principal> main_;
    bool terminated_ = false;
};

} // namespace frontend
