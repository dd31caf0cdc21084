#pragma once
// The main window: shown modally after a successful login, it offers the
// values the other front-end windows read (printer family, connection mode
// and status, CRIPT text, store and user), a status line, and a menu that
// opens each front-end window that exists. Closing it returns to the
// login window.
#include <functional>
#include <string>
#include <vector>

#include "frontend/Controls.h"
#include "platform/ui/Dialogs.h"

namespace frontend {

class TForm_Principal;

// A front-end window the main window's menu can open.
struct TWindowEntry {
    std::string Name;      // class name of the window ("TForm_Sangria")
    std::string Caption;   // menu text
    std::string Menu;      // menu it belongs to
    // Opens the window (modally, owned by the main window). Empty while
    // the window does not exist in this build.
    std::function<void(TForm_Principal&)> Open;
};

// The front end's windows in menu order. Units that build a window put
// their opener here (RegisterFrontendWindow) before the main window is
// created.
std::vector<TWindowEntry>& FrontendWindows();
// Sets the opener of the named window; false when the name is unknown.
bool RegisterFrontendWindow(const std::string& name, std::function<void(TForm_Principal&)> open);

// What a window that needs the fiscal printer says when the family is
// none of "1", "2" or "3" (MODELO_ECF "0" on a fresh installation).
std::string PrinterNotConfiguredMessage(const std::string& family);

class TForm_Principal : public TFormBase {
public:
    explicit TForm_Principal(platform::IDialogs* dialogs = nullptr);

    // Values the other windows read.
    std::string PrinterFamily;      // "1", "2" or "3" (MODELO_ECF)
    std::string ConnectionMode;     // "ON" / "OFF"
    std::string ConnectionStatus;   // "ON" / "OF"
    std::string CriptText;
    // The database the login connected to: the server's address ON LINE,
    // the local database file OFF LINE.
    std::string DatabaseName;
    TEdit UserEdit{"UserEdit"};
    TEdit StoreEdit{"StoreEdit"};
    // The last fiscal-printer result, 1 meaning success.
    int PrinterReturnCode = 0;

    TMenuItem Sair1{"Sair1", "Sair"};
    // The menu: a copy of the registered windows at creation.
    std::vector<TWindowEntry> Windows;

    // "Usuário: X | Modo: ON LINE | Impressora: 1".
    std::string StatusText() const;
    // Opens a window of the menu; a failure to open is shown in a message
    // box and the main window stays. False when the window does not exist.
    bool OpenWindow(const std::string& name);
    // The fiscal menu command the register windows call; not available in
    // this build, so it says so.
    void MenuFiscal();
    void Sair1Click() { Close(); }

private:
    platform::IDialogs& Dialogs() const;
    platform::IDialogs* dialogs_;
};

} // namespace frontend
