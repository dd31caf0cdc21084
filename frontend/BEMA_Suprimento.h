#pragma once
// The cash-in window TForm_Suprimento: puts money into the cash drawer
// during the day (suprimento) through the fiscal printer.
#include "frontend/U_OperacaoCaixa.h"

namespace frontend {

class TForm_Suprimento : public TFormOperacaoCaixa {
public:
    explicit TForm_Suprimento(TOperacaoCaixaServices services = {});
    ~TForm_Suprimento() override;

    TSpeedButton SpeedButton1{"SpeedButton1", "Fechar"};
    TSpeedButton SpeedButton4{"SpeedButton4", "Sair"};

    void SpeedButton1Click() { Close(); }
    void SpeedButton4Click() { Close(); }

protected:
    void ClearGlobal() override;
};

extern TForm_Suprimento* Form_Suprimento;

} // namespace frontend
