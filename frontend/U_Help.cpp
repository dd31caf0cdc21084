/*
 * Shows fixed help topics in a window and passes requests for the help file to an external viewer
 * program. The window works through a THelpService, either the caller's or its own, which starts
 * the viewer and keeps a record of each request.
 */
#include "frontend/U_Help.h"

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "frontend/Settings.h"

extern char** environ;

namespace frontend {

TForm_Help* Form_Help = nullptr;

namespace {

bool SpawnViewer(const std::string& viewer, const std::string& file) {
    // The array must end with a null pointer. The casts only satisfy the parameter type of
    // posix_spawnp.
    std::vector<char*> argv{const_cast<char*>(viewer.c_str()), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, viewer.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // The viewer runs on its own; its end is collected apart.
    std::thread([pid] {
        // Waiting here keeps the ended viewer from staying a zombie without blocking the window.
        // The pid is captured by value because SpawnViewer returns first.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

} // namespace

THelpService THelpService::FromSettings() {
    THelpService s;
    const core::TIniFile ini(TPdvSettings::FileName());
    s.Viewer = core::Trim(ini.ReadString("PDV", "VisualizadorAjuda", ""));
    return s;
}

void THelpService::ShowContents(const std::string& file) {
    THelpRequest r{file, HelpContents, 0, false};
    // A Launch function that has been set replaces SpawnViewer; with no viewer name neither is
    // called.
    if (!Viewer.empty())
        r.Opened = (Launch ? Launch : SpawnViewer)(Viewer, file);
    if (!r.Opened)
        std::fprintf(stderr, "pdv: ajuda: %s (comando %d, dado %d)%s\n", file.c_str(), r.Command, r.Data,
                     Viewer.empty() ? " - nenhum visualizador configurado" : " - o visualizador não abriu");
    // Recorded whether or not a viewer opened; Opened tells which.
    Requests.push_back(r);
}

TForm_Help::TForm_Help(TCadastroServices services, THelpService* help)
    : TFormCadastro("TForm_Help", "Ajuda", std::move(services)), help_(help ? help : &ownHelp_) {
    // Settings are read only for the window's own service. A service passed in is used as it is
    // and must outlive the window.
    if (!help)
        ownHelp_ = THelpService::FromSettings();
    Topics = {
        {"ENTER", "Confirma o campo e passa para o próximo."},
        {"ESC", "Fecha a janela de ajuda."},
        {"Movimento", "Abertura do Dia, Suprimento e Sangria, pela impressora fiscal."},
        {"Impressora", "Adição de Alíquota e Horário de Verão."},
        {"Cadastros", "Transportadores, Nota Modelo 02 e CFOP: Inserir, Alterar, Salvar, Cancelar e Excluir."},
        {"Gerência", "Acesso Gerencial: usuário e senha do gerente."},
    };
    // Labels are copies made once, so later changes to Topics do not reach them.
    for (size_t i = 0; i < Topics.size(); ++i)
        TopicLabels.emplace_back("Label" + std::to_string(i + 1), Topics[i].first + ": " + Topics[i].second);
    Form_Help = this;
}

TForm_Help::~TForm_Help() {
    ClearGlobal();
}

void TForm_Help::ClearGlobal() {
    // A newer window may have taken over the global, which must then stay.
    if (Form_Help == this)
        Form_Help = nullptr;
}

void TForm_Help::FormKeyPress(char& key) {
    if (key != KeyEnter)
        return;
    // Zeroing the key marks it as handled.
    key = 0;
    Close();
}

void TForm_Help::FormKeyDown(int key) {
    if (key != KeyEscape)
        return;
    SpSair2Click();
    Close();
}

void TForm_Help::SpeedButton1Click() {
    Help().ShowContents(core::MapWindowsPath(HelpFile));
}

void TForm_Help::SpeedButton2Click() {
    Dialogs().Information("PDV - Frente de Caixa");
}

TMapiLibrary& MapiLibrary() {
    static TMapiLibrary library;
    return library;
}

} // namespace frontend
