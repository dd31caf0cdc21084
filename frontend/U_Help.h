#pragma once
// The help window TForm_Help (unit U_Help): fixed help text about the
// keys of the point of sale, and a button that opens the help file at its
// contents page.
//
// There is no help engine for the old help files on this platform: the
// request goes to a viewer program named in pdv.ini ([PDV]
// VisualizadorAjuda, run with the mapped help file as its only argument,
// no shell in between), and when none is set, or it cannot be started,
// the request is written to the error stream. Enter closes the window,
// Esc too.
#include <functional>
#include <string>
#include <vector>

#include "frontend/Cadastro.h"

namespace frontend {

inline constexpr const char* HelpFile = "C:\\BESK70\\Ajuda.hlp";
inline constexpr int HelpContents = 3;   // the help system's contents-page command

// One request to the help system.
struct THelpRequest {
    std::string File;      // mapped path
    int Command = 0;
    int Data = 0;
    bool Opened = false;   // a viewer was started
};

// The help system: a viewer program, or the log.
class THelpService {
public:
    // The viewer of pdv.ini.
    static THelpService FromSettings();

    std::string Viewer;
    // Starts the viewer with the file; false when it could not be started.
    // Default: posix_spawnp, without a shell.
    std::function<bool(const std::string& viewer, const std::string& file)> Launch;
    std::vector<THelpRequest> Requests;

    void ShowContents(const std::string& file);
};

class TForm_Help : public TFormCadastro {
public:
    explicit TForm_Help(TCadastroServices services = {}, THelpService* help = nullptr);
    ~TForm_Help() override;

    TSpeedButton SpSair{"SpSair", "Sair"};
    TSpeedButton SpSair2{"SpSair2", "Fechar"};
    TSpeedButton SpeedButton1{"SpeedButton1", "Abrir arquivo de ajuda"};
    TSpeedButton SpeedButton2{"SpeedButton2", "Sobre"};
    // The help text, as topic and explanation.
    std::vector<std::pair<std::string, std::string>> Topics;
    // The topics as the window's labels.
    std::vector<TLabel> TopicLabels;

    void FormKeyPress(char& key);
    void Memo1KeyPress(char& key) { FormKeyPress(key); }
    void Memo2KeyPress(char& key) { FormKeyPress(key); }
    void Memo3KeyPress(char& key) { FormKeyPress(key); }
    void Memo4KeyPress(char& key) { FormKeyPress(key); }
    // Esc (27): clicks SpSair2, then closes the window.
    void FormKeyDown(int key);
    void SpSairClick() { Close(); }
    void SpSair2Click() { Close(); }
    void SpeedButton1Click();
    void SpeedButton2Click();

    THelpService& Help() { return *help_; }

protected:
    void ClearGlobal() override;

private:
    THelpService ownHelp_;
    THelpService* help_;
};

extern TForm_Help* Form_Help;

// The system mail library's handle, kept by the front end and freed at
// program end. No mail library is loaded on this platform: loading does
// nothing, and freeing clears the name.
struct TMapiLibrary {
    std::string LibraryName = "MAPI32.DLL";
    bool Loaded = false;
    bool Load() { return Loaded = false; }
    void Free() {
        Loaded = false;
        LibraryName.clear();
    }
};
TMapiLibrary& MapiLibrary();

} // namespace frontend
