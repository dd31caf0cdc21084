#pragma once
// The carriers register TForm_Transportadores (unit U_Transportadores):
// browses, inserts, edits and deletes the rows of TRANSPORTADORES through
// the client dataset CDS_Transp, and checks a carrier's CPF or CNPJ for
// duplicates and validity on Enter in its field.
//
// Every write runs in transaction 1 and is rolled back, with the client
// dataset put back as it was, when the database refuses it. A save or a
// delete applies only to the carrier as this window read it: when another
// till changed or deleted it since, it is refused with a message and what
// was typed stays; Alterar reads the carrier again, and a refused delete
// shows it as it now is. After a save the window holds the carrier as the
// database gave it back (TFormCadastro). The duplicate
// check compares digits only ("529.982.247-25" is "52998224725") and
// leaves out the row being edited; like the validity check it only warns.
// Deleting asks with "Não" as the default answer; an empty list has
// nothing to delete and says so.
#include <string>

#include "frontend/Cadastro.h"

namespace frontend {

class TForm_Transportadores : public TFormCadastro {
public:
    explicit TForm_Transportadores(TCadastroServices services = {});
    ~TForm_Transportadores() override;

    platform::TSQLDataSet SQLD_Transp{"SQLD_Transp"};
    platform::TDataSetProvider DTSP_Transp{"DTSP_Transp"};
    platform::TClientDataSet CDS_Transp{"CDS_Transp"};
    platform::TDataSource Dts_Transp{"Dts_Transp"};
    platform::TSQLDataSet SQLD_Pesq{"SQLD_Pesq"};
    platform::TDataSetProvider DTSP_Pesq{"DTSP_Pesq"};
    platform::TClientDataSet CDS_Pesq{"CDS_Pesq"};
    platform::TDataSource Dts_Pesq{"Dts_Pesq"};

    static const std::string& SelectSQL();

    TDBEdit db_codigo{"db_codigo", "TRANS_ID"};
    TDBEdit db_nome{"db_nome", "TRANS_NOME_RAZAO"};
    TDBEdit DBEdit14{"DBEdit14", "TRANS_NOME_FANTAZIA"};
    TDBEdit DBEdit1{"DBEdit1", "TRANS_ENDERECO"};
    TDBEdit DBEdit6{"DBEdit6", "TRANS_NUMERO"};
    TDBEdit DBEdit15{"DBEdit15", "TRANS_BAIRRO"};
    TDBEdit DBEdit2{"DBEdit2", "TRANS_CIDADE"};
    TDBEdit DBComboBox1{"DBComboBox1", "TRANS_UF"};
    TDBEdit DBEdit3{"DBEdit3", "TRANS_CEP"};
    TDBEdit DBEdit16{"DBEdit16", "TRANS_TEL1"};
    TDBEdit DBEdit4{"DBEdit4", "TRANS_TEL2"};
    TDBEdit DBEdit5{"DBEdit5", "TRANS_CELULAR"};
    TDBEdit DBEdit7{"DBEdit7", "TRANS_FAX"};
    TDBEdit DBEdit12{"DBEdit12", "TRANS_IE_RG"};
    TDBEdit DBEdit10{"DBEdit10", "TRANS_CPF_CNPJ"};
    TDBEdit DBEdit18{"DBEdit18", "TRANS_CODIGO_TRS"};
    TDBEdit DBEdit11{"DBEdit11", "TRANS_DATA_CADASTRO"};
    TDBEdit DBEdit24{"DBEdit24", "TRANS_PLACA"};
    TDBEdit DBEdit13{"DBEdit13", "TRANS_PLACA_CAVALO"};
    TDBEdit DBEdit8{"DBEdit8", "TRANS_FRETE"};
    TDBEdit DBEdit9{"DBEdit9", "TRANS_EMAIL"};
    TDBEdit DBEdit21{"DBEdit21", "TRANS_SITE"};
    TDBEdit DBEdit22{"DBEdit22", "TRANS_TIPO_TRANSP"};
    TDBEdit DBEdit17{"DBEdit17", "TRANS_PRIM_TRANSP"};
    TDBEdit DBEdit19{"DBEdit19", "TRANS_INSCMUN"};
    TDBEdit DBEdit20{"DBEdit20", "TRANS_CAIXPOSTAL"};
    TDBEdit DBMemo1{"DBMemo1", "TRANS_OBS"};
    TDBGrid DBGrid1{"DBGrid1"};

    TSpeedButton SpFirst{"SpFirst", "Primeiro"};
    TSpeedButton SpPrior{"SpPrior", "Anterior"};
    TSpeedButton SpNest{"SpNest", "Próximo"};
    TSpeedButton SpLast{"SpLast", "Último"};
    TSpeedButton Spinserir{"Spinserir", "Inserir"};
    TSpeedButton Spalterar{"Spalterar", "Alterar"};
    TSpeedButton Spsalvar{"Spsalvar", "Salvar"};
    TSpeedButton SpSalvar2{"SpSalvar2", "Salvar"};
    TSpeedButton Spcancelar{"Spcancelar", "Cancelar"};
    TSpeedButton Spexcluir{"Spexcluir", "Excluir"};
    TSpeedButton SpeedButton11{"SpeedButton11", "Sair"};
    TSpeedButton SpeedButton2{"SpeedButton2", "Pesquisar"};
    TLabel Label1{"Label1", "Transportadoras cadastradas:"};
    TLabel L_Reg{"L_Reg", "0"};
    // The search panel's text: part of a name.
    TEdit Edit1{"Edit1"};
    TMenuItem MenuFiscal1{"MenuFiscal1", "Menu Fiscal"};

    void FormCreate();
    void FormShow();
    void SpFirstClick() { CDS_Transp.First(); }
    void SpPriorClick() { CDS_Transp.Prior(); }
    void SpNestClick() { CDS_Transp.Next(); }
    void SpLastClick() { CDS_Transp.Last(); }
    void SpinserirClick();
    void SpalterarClick();
    void SpsalvarClick();
    void SpSalvar2Click();
    void SpcancelarClick();
    void SpexcluirClick();
    void DBEdit10KeyPress(char& key);
    // The search panel: Enter in Edit1 or the button moves to the first
    // carrier whose name holds the text.
    void Edit1KeyPress(char& key);
    void SpeedButton2Click();
    void MenuFiscal1Click();
    void SpeedButton11Click() { Close(); }

    void Habilita();
    void Desabilita();

protected:
    void ClearGlobal() override;

private:
    void UpdateCount();
    void Save(int maxErrors, bool afterEdit);
};

extern TForm_Transportadores* Form_Transportadores;

} // namespace frontend
