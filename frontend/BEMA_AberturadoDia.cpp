/*
 * Sets up the day's opening window, with cash as the one payment entry, and registers it in a
 * global pointer.
 */
#include "frontend/BEMA_AberturadoDia.h"

namespace frontend {

TForm_Aberturadodia* Form_Aberturadodia = nullptr;

TForm_Aberturadodia::TForm_Aberturadodia(TOperacaoCaixaServices services)
    : TFormOperacaoCaixa(TOperacaoCaixa::ocAbertura, "TForm_Aberturadodia", "Abertura do Dia", services) {
    CB_Pagamento.Items = {"Dinheiro"};
    Form_Aberturadodia = this;
}

TForm_Aberturadodia::~TForm_Aberturadodia() {
    ClearGlobal();
}

void TForm_Aberturadodia::ClearGlobal() {
    // A newer window may hold the pointer by now.
    if (Form_Aberturadodia == this)
        Form_Aberturadodia = nullptr;
}

} // namespace frontend
