/*
 * Maintains the table of CFOP codes and lets another window pick one from it. Query, provider and
 * client dataset are chained in the constructor, and the grid and both edit boxes share that
 * client dataset. Insert and edit switch the buttons with Desabilita; save and cancel bring them
 * back with Habilita. Picking and searching work while the dataset is browsing, so a row being
 * edited is not left by them.
 */
#include "frontend/U_CFOPS.h"

namespace frontend {

TForm_CFOPS* Form_CFOPS = nullptr;

// Target may be null: Pick then does nothing and the window serves for maintenance alone.
TForm_CFOPS::TForm_CFOPS(TCadastroServices services, TCfopTarget* target)
    : TFormCadastro("TForm_CFOPS", "CFOP - Código Fiscal de Operações", std::move(services)), Target(target) {
    SQLD_CFOP.SQLConnection = &Dm().SQLC;
    SQLD_CFOP.SetCommandText("select CF_CODIGO_TRIB, CF_DESCRICAO from CFOP order by CF_CODIGO_TRIB");
    DTSP_CFOP.DataSet = &SQLD_CFOP;
    DTSP_CFOP.UpdateTableName = "CFOP";
    DTSP_CFOP.KeyFields = {"CF_CODIGO_TRIB"};
    CDS_CFOP.Provider = &DTSP_CFOP;
    CDS_CFOP.FieldDefs = {{"CF_CODIGO_TRIB", platform::TFieldType::ftString},
                          {"CF_DESCRICAO", platform::TFieldType::ftString}};
    Dts_CFOP.DataSet = &CDS_CFOP;
    DBGrid1.DataSet = &CDS_CFOP;
    DBGrid1.Columns = {{"CF_CODIGO_TRIB", "CFOP"}, {"CF_DESCRICAO", "Descrição"}};
    DataControls = {&DBEdit1, &dbedesc};
    for (TDBEdit* e : DataControls)
        e->DataSet = &CDS_CFOP;
    // Enter goes round between the two fields, from code to description and back.
    EnterChain = {{"DBEdit1", "dbedesc"}, {"dbedesc", "DBEdit1"}};
    Form_CFOPS = this;
}

TForm_CFOPS::~TForm_CFOPS() {
    ClearGlobal();
}

void TForm_CFOPS::ClearGlobal() {
    // If a newer window has since taken the global, the older one leaves it alone when it goes.
    if (Form_CFOPS == this)
        Form_CFOPS = nullptr;
}

void TForm_CFOPS::FormCreate() {
    SpCancelar.Enabled = false;
    SpSalvar.Enabled = false;
    SQLD_CFOP.Open();
    CDS_CFOP.Open();
}

void TForm_CFOPS::Habilita() {
    for (TSpeedButton* b : {&SpFirst, &SpPrior, &SpNest, &SpLast, &SpInserir, &SpAlterar, &SpExcluir})
        b->Enabled = true;
    SpCancelar.Enabled = false;
    SpSalvar.Enabled = false;
}

// The counterpart of Habilita: moving, inserting, altering and deleting are off while a row is
// open, leaving save and cancel as the ways out.
void TForm_CFOPS::Desabilita() {
    for (TSpeedButton* b : {&SpFirst, &SpPrior, &SpNest, &SpLast, &SpInserir, &SpAlterar, &SpExcluir})
        b->Enabled = false;
    SpCancelar.Enabled = true;
    SpSalvar.Enabled = true;
}

void TForm_CFOPS::SpInserirClick() {
    try {
        Desabilita();
        CDS_CFOP.Insert();
        SetFocus(DBEdit1);
    } catch (const std::exception&) {
        Information("Erro na inserção.");
    }
}

void TForm_CFOPS::SpAlterarClick() {
    try {
        // The code as the database holds it now.
        if (!EditAsStored(CDS_CFOP))
            return;
        Desabilita();
        SetFocus(DBEdit1);
    } catch (const std::exception&) {
        Information("Erro na Alteração.");
    }
}

void TForm_CFOPS::SpCancelarClick() {
    try {
        CDS_CFOP.Cancel();
        // Text still waiting in the edit boxes is dropped as well, otherwise it would outlive the
        // cancelled row.
        DiscardTyped();
        Habilita();
    } catch (const std::exception&) {
        Information("Erro na Cancelamento.");
    }
}

void TForm_CFOPS::SpSalvarClick() {
    try {
        CheckTyped();
        SaveInTransaction(CDS_CFOP, 0);
    } catch (const std::exception& e) {
        InformFailure("Erro na Gravação.", e);
        // After a failure the buttons stay as they are and the typed text is kept, so the user can
        // correct it and save again, or cancel.
        return;
    }
    DiscardTyped();
    Habilita();
}

void TForm_CFOPS::SpExcluirClick() {
    if (CDS_CFOP.State() != platform::TDataSetState::dsBrowse)
        return;
    if (CDS_CFOP.IsEmpty()) {
        Information(NothingToDelete);
        return;
    }
    Desabilita();
    // Desabilita has just enabled these two; turning them off leaves all nine buttons disabled
    // while the question is open. Both answers end in Habilita.
    SpSalvar.Enabled = false;
    SpCancelar.Enabled = false;
    if (!ConfirmDelete()) {
        Habilita();
        return;
    }
    try {
        DeleteInTransaction(CDS_CFOP, 0);
    } catch (const std::exception& e) {
        InformFailure("Erro na Exclusão.", e);
        // The deletion did not go through, so the grid is brought back to what is stored before
        // the buttons return.
        ShowStored(CDS_CFOP);
    }
    Habilita();
}

void TForm_CFOPS::dbedescKeyPress(char& key) {
    FieldKeyPress(dbedesc.Name, key);
}

void TForm_CFOPS::DBEdit1KeyPress(char& key) {
    FieldKeyPress(DBEdit1.Name, key);
}

void TForm_CFOPS::E_PesqKeyPress(char& key) {
    if (key != KeyEnter)
        return;
    key = 0;
    if (CDS_CFOP.State() != platform::TDataSetState::dsBrowse)
        return;
    // The code is searched first; the description is tried when no code contains the text, and the
    // message appears when neither does.
    if (!LocateContaining(CDS_CFOP, "CF_CODIGO_TRIB", E_Pesq.Text) &&
        !LocateContaining(CDS_CFOP, "CF_DESCRICAO", E_Pesq.Text))
        Information("Nenhum CFOP encontrado com: " + E_Pesq.Text);
}

void TForm_CFOPS::Pick() {
    if (!Target || CDS_CFOP.IsEmpty() || CDS_CFOP.State() != platform::TDataSetState::dsBrowse)
        return;
    const std::string code = CDS_CFOP.FieldByName("CF_CODIGO_TRIB").AsString();
    // PARAM_CFOP says who asked: "1" an item, "2" the header. The code is handed over, and the
    // window closed, while that part of the target is in edit; otherwise nothing happens and the
    // window stays open.
    if (PARAM_CFOP == "1" && Target->ItemInEdit()) {
        Target->SetItemCfop(code);
        Close();
    } else if (PARAM_CFOP == "2" && Target->HeaderInEdit()) {
        Target->SetHeaderCfop(code);
        Close();
    }
}

void TForm_CFOPS::DBGrid1DblClick() {
    Pick();
}

void TForm_CFOPS::DBGrid1KeyPress(char& key) {
    if (key == KeyEscape) {
        key = 0;
        Close();
        return;
    }
    // Keys other than Esc are swallowed and act like a double click on the row.
    key = 0;
    Pick();
}

} // namespace frontend
