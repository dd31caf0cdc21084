/*
 * Keeps one process-wide table of front-end windows and lets the main window open them by name.
 * Openers enter the table through RegisterFrontendWindow, and each TForm_Principal copies the
 * table when it is constructed, so a later registration reaches only main windows built
 * afterwards. OpenWindow looks the name up in that copy and turns a standard exception from the
 * opener into a message box.
 */
#include "frontend/U_Principal.h"

#include <exception>

namespace frontend {

std::string PrinterNotConfiguredMessage(const std::string& family) {
    return "Impressora fiscal não configurada (modelo \"" + family + "\").";
}

// The static table is built on the first call, so registration works even from another unit's
// static initialiser. It is returned by reference because RegisterFrontendWindow edits it in
// place.
std::vector<TWindowEntry>& FrontendWindows() {
    static std::vector<TWindowEntry> windows = {
        {"TForm_Aberturadodia", "Abertura do Dia", "Movimento", {}},
        {"TForm_Suprimento", "Suprimento", "Movimento", {}},
        {"TForm_Sangria", "Sangria", "Movimento", {}},
        {"TForm_Aliquota", "Alíquota", "Impressora", {}},
        {"TForm_HorarioVerao", "Horário de Verão", "Impressora", {}},
        {"TForm_Transportadores", "Transportadores", "Cadastros", {}},
        {"TForm_NotaD", "Nota Modelo 02", "Cadastros", {}},
        {"TForm_CFOPS", "CFOP", "Cadastros", {}},
        {"TForm_Usuariopdv", "Acesso Gerencial", "Gerência", {}},
        {"TForm_Help", "Ajuda", "Ajuda", {}},
        {"TForm_Mensagem", "Mensagem", "Ajuda", {}},
        {"TmsgTEF", "Mensagem TEF", "Ajuda", {}},
    };
    return windows;
}

bool RegisterFrontendWindow(const std::string& name, std::function<void(TForm_Principal&)> open) {
    for (auto& w : FrontendWindows())
        if (w.Name == name) {
            // Registering the same name again replaces the earlier opener.
            w.Open = std::move(open);
            return true;
        }
    return false;
}

TForm_Principal::TForm_Principal(platform::IDialogs* dialogs)
    : TFormBase("TForm_Principal", "PDV - Frente de Caixa"), Windows(FrontendWindows()), dialogs_(dialogs) {
    UserEdit.Enabled = false;
    StoreEdit.Enabled = false;
}

platform::IDialogs& TForm_Principal::Dialogs() const {
    return dialogs_ ? *dialogs_ : platform::Dialogs();
}

std::string TForm_Principal::StatusText() const {
    // A mode other than "ON" or "OFF" is shown as it stands.
    std::string mode = ConnectionMode == "ON" ? "ON LINE" : ConnectionMode == "OFF" ? "OFF LINE" : ConnectionMode;
    return "Usuário: " + UserEdit.Text + " | Modo: " + mode + " | Impressora: " + PrinterFamily;
}

bool TForm_Principal::OpenWindow(const std::string& name) {
    for (auto& w : Windows) {
        if (w.Name != name)
            continue;
        if (!w.Open)
            return false;
        try {
            w.Open(*this);
        } catch (const std::exception& e) {
            // An opener that throws still yields true: the result says that the window exists, not
            // that it opened.
            Dialogs().ShowMessage("Erro ao abrir " + w.Caption + ": " + e.what());
        }
        return true;
    }
    return false;
}

void TForm_Principal::MenuFiscal() {
    Dialogs().Information("Menu Fiscal não disponível nesta versão.");
}

} // namespace frontend
