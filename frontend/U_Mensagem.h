#pragma once
// The message windows: TForm_Mensagem (unit U_Mensagem), a general
// message, and TmsgTEF (unit U_MensagemTEF), a message shown during a card
// payment exchange. The window that opens one fills its four message
// labels; Enter closes it, Esc does not.
#include <string>

#include "frontend/Cadastro.h"

namespace frontend {

// What both message windows share.
class TFormMensagemBase : public TFormCadastro {
public:
    TLabel LMSG{"LMSG", ""};
    TLabel LMSG1{"LMSG1", ""};
    TLabel LMSG2{"LMSG2", ""};
    TLabel LMSG3{"LMSG3", ""};

    // Enter: the key is consumed and the window closes.
    void FormKeyPress(char& key);
    // Enter (key code 13): the window closes.
    void FormKeyDown(int key);

protected:
    using TFormCadastro::TFormCadastro;
};

class TForm_Mensagem : public TFormMensagemBase {
public:
    explicit TForm_Mensagem(TCadastroServices services = {});
    ~TForm_Mensagem() override;
    TLabel Label2{"Label2", "Mensagem"};
    TLabel Label6{"Label6", "Pressione ENTER para continuar"};
    // The view brings the window to the front and gives it the focus.
    void FormShow() {}

protected:
    void ClearGlobal() override;
};

// The card-payment message stays created between exchanges: it has no
// close handler, so closing hides it and its global keeps it.
class TmsgTEF : public TFormMensagemBase {
public:
    explicit TmsgTEF(TCadastroServices services = {});
    ~TmsgTEF() override;
    TLabel Label1{"Label1", "TEF - Transferência Eletrônica de Fundos"};
    TLabel Label6{"Label6", "Pressione ENTER para continuar"};
    void FormShow() {}

protected:
    void ClearGlobal() override {}
};

extern TForm_Mensagem* Form_Mensagem;
extern TmsgTEF* msgTEF;

} // namespace frontend
