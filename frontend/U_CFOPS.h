#pragma once
// The CFOP register and picker TForm_CFOPS (unit U_CFOPS): keeps the
// shop's fiscal operation codes (table CFOP) and, opened by another window
// with a mode in PARAM_CFOP, writes the chosen code into that window's
// item ("1") or header ("2") CFOP field and closes.
//
// The caller is reached through TCfopTarget, which the model-02 invoice
// register implements; it takes a code only while the row it belongs to
// is in insert or edit. A double click or a key in the grid (Esc aside,
// which closes the picker) confirms the current row the same way: in
// mode "1" into the item, in mode "2" into the header. Deleting asks with
// "Não" as the default answer; an empty list has nothing to delete. A save
// or a delete applies only to the code as this window read it: when
// another till changed or deleted it since, it is refused with a message
// and what was typed stays; Alterar reads the code again.
#include <string>

#include "frontend/Cadastro.h"

namespace frontend {

// A window that takes a chosen CFOP.
class TCfopTarget {
public:
    virtual ~TCfopTarget() = default;
    virtual bool ItemInEdit() const = 0;
    virtual bool HeaderInEdit() const = 0;
    virtual void SetItemCfop(const std::string& code) = 0;
    virtual void SetHeaderCfop(const std::string& code) = 0;
};

class TForm_CFOPS : public TFormCadastro {
public:
    explicit TForm_CFOPS(TCadastroServices services = {}, TCfopTarget* target = nullptr);
    ~TForm_CFOPS() override;

    platform::TSQLDataSet SQLD_CFOP{"SQLD_CFOP"};
    platform::TDataSetProvider DTSP_CFOP{"DTSP_CFOP"};
    platform::TClientDataSet CDS_CFOP{"CDS_CFOP"};
    platform::TDataSource Dts_CFOP{"Dts_CFOP"};

    std::string PARAM_CFOP;
    int VI_Gravar = 0;
    int Cod = 0;
    TCfopTarget* Target = nullptr;

    TDBGrid DBGrid1{"DBGrid1"};
    TDBEdit DBEdit1{"DBEdit1", "CF_CODIGO_TRIB"};
    TDBEdit dbedesc{"dbedesc", "CF_DESCRICAO"};
    // Search text: part of a code or a description.
    TEdit E_Pesq{"E_Pesq"};
    TSpeedButton SpFirst{"SpFirst", "Primeiro"};
    TSpeedButton SpPrior{"SpPrior", "Anterior"};
    TSpeedButton SpNest{"SpNest", "Próximo"};
    TSpeedButton SpLast{"SpLast", "Último"};
    TSpeedButton SpInserir{"SpInserir", "Inserir"};
    TSpeedButton SpAlterar{"SpAlterar", "Alterar"};
    TSpeedButton SpSalvar{"SpSalvar", "Salvar"};
    TSpeedButton SpCancelar{"SpCancelar", "Cancelar"};
    TSpeedButton SpExcluir{"SpExcluir", "Excluir"};
    TSpeedButton SpSair{"SpSair", "Sair"};

    void FormCreate();
    void SpFirstClick() { CDS_CFOP.First(); }
    void SpPriorClick() { CDS_CFOP.Prior(); }
    void SpNestClick() { CDS_CFOP.Next(); }
    void SpLastClick() { CDS_CFOP.Last(); }
    void SpInserirClick();
    void SpAlterarClick();
    void SpCancelarClick();
    void SpSalvarClick();
    void SpExcluirClick();
    void dbedescKeyPress(char& key);
    void DBEdit1KeyPress(char& key);
    void DBGrid1DblClick();
    void DBGrid1KeyPress(char& key);
    void E_PesqKeyPress(char& key);
    void SpSairClick() { Close(); }
    void SpeedButton6Click() { Close(); }

    void Habilita();
    void Desabilita();

protected:
    void ClearGlobal() override;

private:
    void Pick();
};

extern TForm_CFOPS* Form_CFOPS;

} // namespace frontend
