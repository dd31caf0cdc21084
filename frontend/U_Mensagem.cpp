/*
 * Enter closes either message window, and each window publishes itself through a global pointer
 * from its constructor until its destruction.
 */
#include "frontend/U_Mensagem.h"

namespace frontend {

TForm_Mensagem* Form_Mensagem = nullptr;
TmsgTEF* msgTEF = nullptr;

void TFormMensagemBase::FormKeyPress(char& key) {
    if (key != KeyEnter)
        return;
    key = 0;
    Close();
}

void TFormMensagemBase::FormKeyDown(int key) {
    if (key == KeyEnter)
        Close();
}

TForm_Mensagem::TForm_Mensagem(TCadastroServices services)
    : TFormMensagemBase("TForm_Mensagem", "Mensagem", std::move(services)) {
    Form_Mensagem = this;
}

TForm_Mensagem::~TForm_Mensagem() {
    ClearGlobal();
}

void TForm_Mensagem::ClearGlobal() {
    // A window created later takes over the global, so an older one being destroyed must leave it
    // alone.
    if (Form_Mensagem == this)
        Form_Mensagem = nullptr;
}

TmsgTEF::TmsgTEF(TCadastroServices services) : TFormMensagemBase("TmsgTEF", "Mensagem TEF", std::move(services)) {
    msgTEF = this;
}

TmsgTEF::~TmsgTEF() {
    if (msgTEF == this)
        msgTEF = nullptr;
}

} // namespace frontend
