#pragma once
// The opening of the fiscal day TForm_Aberturadodia: an opening cash-in
// through the fiscal printer.
#include "frontend/U_OperacaoCaixa.h"

namespace frontend {

class TForm_Aberturadodia : public TFormOperacaoCaixa {
public:
    explicit TForm_Aberturadodia(TOperacaoCaixaServices services = {});
    ~TForm_Aberturadodia() override;

    TSpeedButton SpSair{"SpSair", "Sair"};

    void SpSairClick() { Close(); }

protected:
    void ClearGlobal() override;
};

extern TForm_Aberturadodia* Form_Aberturadodia;

} // namespace frontend
