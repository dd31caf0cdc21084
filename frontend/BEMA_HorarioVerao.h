#pragma once
// The daylight-saving window TForm_HorarioVerao: switches the fiscal
// printer's clock into or out of daylight-saving time.
//
// The printer's command is a switch, so the window shows the state the
// printer reports: on showing, and after each switch in the message, so a
// second press is seen to switch back. The outcome is judged by the
// switch's own result; a family other than "1", "2" or "3" is told, not
// ignored.
#include <string>

#include "frontend/Cadastro.h"

namespace frontend {

class TForm_HorarioVerao : public TFormCadastro {
public:
    explicit TForm_HorarioVerao(TCadastroServices services = {});
    ~TForm_HorarioVerao() override;

    TSpeedButton SpConfirma{"SpConfirma", "Mudar Horário"};
    TSpeedButton SpeedButton4{"SpeedButton4", "Sair"};
    TMenuItem N1{"N1", "Mudar Horário"};
    TMenuItem N2{"N2", "Sair"};
    TLabel Memo1{"Memo1",
                 "Este comando muda o relógio da impressora fiscal para o horário de verão, ou o traz de volta "
                 "ao horário normal."};
    TLabel Memo2{"Memo2", "Use-o somente no início e no fim do horário de verão, fora de um cupom aberto."};
    // The printer's state as last read ("Horário de verão: ativado").
    TLabel LEstado{"LEstado", ""};

    void FormShow();
    void SpConfirmaClick();
    void N1Click() { SpConfirmaClick(); }
    void N2Click() { Close(); }
    void SpeedButton4Click() { Close(); }
    void SpeedButton1Click() { Close(); }

    int& PrinterReturnCode();

protected:
    void ClearGlobal() override;

private:
    // Reads the printer's state into LEstado; "" when it cannot be read.
    std::string ReadState(platform::IFiscalPrinterLibrary& lib);
    std::string Family() const;
    int ownReturnCode_ = 0;
};

extern TForm_HorarioVerao* Form_HorarioVerao;

} // namespace frontend
