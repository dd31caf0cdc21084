/*
 * Sets up the cash-in window, offering cash and cheque as payment entries, and registers it in a
 * global pointer.
 */
#include "frontend/BEMA_Suprimento.h"

namespace frontend {

TForm_Suprimento* Form_Suprimento = nullptr;

TForm_Suprimento::TForm_Suprimento(TOperacaoCaixaServices services)
    : TFormOperacaoCaixa(TOperacaoCaixa::ocSuprimento, "TForm_Suprimento", "Suprimento", services) {
    CB_Pagamento.Items = {"Dinheiro", "Cheque"};
    Form_Suprimento = this;
}

TForm_Suprimento::~TForm_Suprimento() {
    ClearGlobal();
}

void TForm_Suprimento::ClearGlobal() {
    // Clears the pointer only while it names this window.
    if (Form_Suprimento == this)
        Form_Suprimento = nullptr;
}

} // namespace frontend
