#pragma once
// The cash-out window TForm_Sangria: takes money out of the cash drawer
// during the day (sangria) through the fiscal printer.
#include "frontend/U_OperacaoCaixa.h"

namespace frontend {

class TForm_Sangria : public TFormOperacaoCaixa {
public:
    explicit TForm_Sangria(TOperacaoCaixaServices services = {});
    ~TForm_Sangria() override;

    TSpeedButton SpSair{"SpSair", "Sair"};
    TSpeedButton SpeedButton1{"SpeedButton1", "Fechar"};

    void SpSairClick() { Close(); }
    void SpeedButton1Click() { Close(); }

protected:
    void ClearGlobal() override;
};

// The window while it exists.
extern TForm_Sangria* Form_Sangria;

} // namespace frontend
