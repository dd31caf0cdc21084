/*
 * Builds the cash-out form and points the Form_Sangria global at the newest instance; destruction
 * clears the global only while it still refers to that object.
 */
#include "frontend/ufrmopfiscal.h"

namespace frontend {

TForm_Sangria* Form_Sangria = nullptr;

TForm_Sangria::TForm_Sangria(TOperacaoCaixaServices services)
    : TFormOperacaoCaixa(TOperacaoCaixa::ocSangria, "TForm_Sangria", "Sangria", services) {
    CB_Pagamento.Items = {"Dinheiro", "Cheque", "Cartão", "Vale"};
    Form_Sangria = this;
}

TForm_Sangria::~TForm_Sangria() {
    ClearGlobal();
}

void TForm_Sangria::ClearGlobal() {
    if (Form_Sangria == this)
        Form_Sangria = nullptr;
}

} // namespace frontend
