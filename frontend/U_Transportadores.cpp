/*
 * Runs the carriers window as a small state machine over CDS_Transp. Habilita sets the buttons for
 * browsing and Desabilita sets them for an insert or an edit; Save, cancelling and deleting lead
 * back to browsing. Reads go from SQLD_Transp through DTSP_Transp to the client dataset, which the
 * grid and the edit controls share. A second chain of the same shape, ending in CDS_Pesq, serves
 * the duplicate check on the document number. FormCreate and FormShow set up the buttons and open
 * the data before the click handlers are of use.
 */
#include "frontend/U_Transportadores.h"

#include "core/Text.h"
#include "frontend/U_Funcoes.h"

namespace frontend {

// Points to the most recently constructed window, or is null once that window has cleared it.
TForm_Transportadores* Form_Transportadores = nullptr;

namespace {

const char* const kColumns[] = {
    "TRANS_ID",           "TRANS_NOME_RAZAO", "TRANS_NOME_FANTAZIA", "TRANS_CODIGO_TRS", "TRANS_ENDERECO",
    "TRANS_NUMERO",       "TRANS_BAIRRO",     "TRANS_CIDADE",        "TRANS_UF",         "TRANS_CEP",
    "TRANS_TEL1",         "TRANS_TEL2",       "TRANS_CELULAR",       "TRANS_FAX",        "TRANS_IE_RG",
    "TRANS_CPF_CNPJ",     "TRANS_DATA_CADASTRO", "TRANS_OBS",        "TRANS_PLACA",      "TRANS_PLACA_CAVALO",
    "TRANS_FRETE",        "TRANS_EMAIL",      "TRANS_SITE",          "TRANS_TIPO_TRANSP", "TRANS_PRIM_TRANSP",
    "TRANS_INSCMUN",      "TRANS_CAIXPOSTAL",
};

const std::vector<std::string> kUFs = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA",
                                       "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR", "RJ", "RN",
                                       "RO", "RR", "RS", "SC", "SE", "SP", "TO"};

} // namespace

// Joins kColumns once, on the first call, and returns the same string afterwards. The separator is
// added only when cols already has text, giving "TRANS_ID, TRANS_NOME_RAZAO, ...". TRANS_ID as
// second sort key fixes the order of carriers with equal names.
const std::string& TForm_Transportadores::SelectSQL() {
    static const std::string sql = [] {
        std::string cols;
        for (const char* c : kColumns)
            cols += (cols.empty() ? "" : ", ") + std::string(c);
        return "select " + cols + " from TRANSPORTADORES order by TRANS_NOME_RAZAO, TRANS_ID";
    }();
    return sql;
}

TForm_Transportadores::TForm_Transportadores(TCadastroServices services)
    : TFormCadastro("TForm_Transportadores", "Cadastro de Transportadores", std::move(services)) {
    // Each link names the one before it: connection, query, provider, client dataset, data source.
    // The search chain below is wired the same way but gets its command text only when a document
    // is checked.
    SQLD_Transp.SQLConnection = &Dm().SQLC;
    SQLD_Transp.SetCommandText(SelectSQL());
    DTSP_Transp.DataSet = &SQLD_Transp;
    DTSP_Transp.UpdateTableName = "TRANSPORTADORES";
    DTSP_Transp.KeyFields = {"TRANS_ID"};
    DTSP_Transp.KeyGenerator = "GEN_TRANSPORTADORES";
    CDS_Transp.Provider = &DTSP_Transp;
    Dts_Transp.DataSet = &CDS_Transp;
    SQLD_Pesq.SQLConnection = &Dm().SQLC;
    DTSP_Pesq.DataSet = &SQLD_Pesq;
    CDS_Pesq.Provider = &DTSP_Pesq;
    Dts_Pesq.DataSet = &CDS_Pesq;
    DBGrid1.DataSet = &CDS_Transp;
    DBGrid1.Columns = {{"TRANS_ID", "Código"},         {"TRANS_NOME_RAZAO", "Razão social"},
                       {"TRANS_CPF_CNPJ", "CPF/CNPJ"}, {"TRANS_CIDADE", "Cidade"},
                       {"TRANS_UF", "UF"},             {"TRANS_TEL1", "Telefone"}};
    DBComboBox1.Items = kUFs;
    db_codigo.ReadOnly = true;
    DBEdit8.DisplayFormat = "#,##0.00";
    DataControls = {&db_codigo, &db_nome,  &DBEdit14, &DBEdit1,  &DBEdit6,  &DBEdit15, &DBEdit2,
                    &DBComboBox1, &DBEdit3, &DBEdit16, &DBEdit4, &DBEdit5,  &DBEdit7,  &DBEdit12,
                    &DBEdit10, &DBEdit18, &DBEdit11, &DBEdit24, &DBEdit13, &DBEdit8,  &DBEdit9,
                    &DBEdit21, &DBEdit22, &DBEdit17, &DBEdit19, &DBEdit20, &DBMemo1};
    // Binding goes through DataControls, so a new edit control must be added to that list or it
    // gets no dataset here.
    for (TDBEdit* e : DataControls)
        e->DataSet = &CDS_Transp;
    // Each pair leads from a control to the one Enter moves to. The main run goes from db_nome to
    // DBMemo1, which has no successor. The last three pairs lead controls outside that run back
    // into it: DBEdit19 goes to DBEdit20, then DBEdit21, and DBEdit17 goes to DBEdit5.
    EnterChain = {{"db_nome", "DBEdit14"},  {"DBEdit14", "DBEdit1"},   {"DBEdit1", "DBEdit6"},
                  {"DBEdit6", "DBEdit15"},  {"DBEdit15", "DBEdit2"},   {"DBEdit2", "DBComboBox1"},
                  {"DBComboBox1", "DBEdit3"}, {"DBEdit3", "DBEdit16"}, {"DBEdit16", "DBEdit4"},
                  {"DBEdit4", "DBEdit5"},   {"DBEdit5", "DBEdit7"},    {"DBEdit7", "DBEdit12"},
                  {"DBEdit12", "DBEdit10"}, {"DBEdit10", "DBEdit18"},  {"DBEdit18", "DBEdit11"},
                  {"DBEdit11", "DBEdit24"}, {"DBEdit24", "DBEdit13"},  {"DBEdit13", "DBEdit8"},
                  {"DBEdit8", "DBEdit9"},   {"DBEdit9", "DBEdit21"},   {"DBEdit21", "DBEdit22"},
                  {"DBEdit22", "DBMemo1"},  {"DBEdit17", "DBEdit5"},   {"DBEdit20", "DBEdit21"},
                  {"DBEdit19", "DBEdit20"}};
    Form_Transportadores = this;
}

TForm_Transportadores::~TForm_Transportadores() {
    ClearGlobal();
}

void TForm_Transportadores::ClearGlobal() {
    // The comparison keeps an older window, when destroyed, from clearing the pointer a newer one
    // has taken over.
    if (Form_Transportadores == this)
        Form_Transportadores = nullptr;
}

void TForm_Transportadores::FormCreate() {
    // Two save buttons take turns: Spsalvar serves inserts and SpSalvar2 serves edits, so the edit
    // one starts hidden.
    SpSalvar2.Visible = false;
    Spsalvar.Enabled = false;
    Spcancelar.Enabled = false;
}

void TForm_Transportadores::FormShow() {
    SQLD_Transp.Open();
    CDS_Transp.Open();
    UpdateCount();
}

void TForm_Transportadores::UpdateCount() {
    L_Reg.Caption = std::to_string(CDS_Transp.RecordCount());
}

// Changes only Enabled. Which save button is visible is left to the callers, which restore it
// after an edit.
void TForm_Transportadores::Habilita() {
    for (TSpeedButton* b : {&SpFirst, &SpPrior, &SpNest, &SpLast, &Spinserir, &Spalterar, &Spexcluir})
        b->Enabled = true;
    Spcancelar.Enabled = false;
    Spsalvar.Enabled = false;
    SpSalvar2.Enabled = false;
}

void TForm_Transportadores::Desabilita() {
    for (TSpeedButton* b : {&SpFirst, &SpPrior, &SpNest, &SpLast, &Spinserir, &Spalterar, &Spexcluir})
        b->Enabled = false;
    Spcancelar.Enabled = true;
    Spsalvar.Enabled = true;
    SpSalvar2.Enabled = true;
}

void TForm_Transportadores::SpinserirClick() {
    if (!Confirm("Confirma para Cadastrar nova Transportadora"))
        return;
    try {
        Desabilita();
        CDS_Transp.Insert();
        SetFocus(db_nome);
    } catch (const std::exception&) {
        Information("Erro na inserção.");
    }
}

void TForm_Transportadores::SpalterarClick() {
    try {
        // The carrier as the database holds it now.
        if (!EditAsStored(CDS_Transp)) {
            // No edit has begun, so the buttons stay in their browsing state.
            UpdateCount();
            return;
        }
        Desabilita();
        // Swapping the buttons is what sends the coming save to SpSalvar2Click, and so to Save
        // with afterEdit true.
        Spsalvar.Visible = false;
        SpSalvar2.Visible = true;
        SetFocus(db_nome);
    } catch (const std::exception&) {
        Information("Erro na Alteração.");
    }
}

// Shared by both save buttons. Typed text is checked before the transaction starts. On failure the
// method returns early, leaving the text and the editing buttons in place, so the user can correct
// and save again or cancel.
void TForm_Transportadores::Save(int maxErrors, bool afterEdit) {
    try {
        CheckTyped();
        SaveInTransaction(CDS_Transp, maxErrors);
    } catch (const std::exception& e) {
        InformFailure("Erro na Gravação.", e);
        return;
    }
    // Reached only after a successful save; doing it earlier would lose the user's text on a
    // refusal.
    DiscardTyped();
    if (afterEdit) {
        SpSalvar2.Visible = false;
        Spsalvar.Visible = true;
    }
    Habilita();
    UpdateCount();
}

void TForm_Transportadores::SpsalvarClick() {
    Save(0, false);
}

void TForm_Transportadores::SpSalvar2Click() {
    Save(-1, true);
}

void TForm_Transportadores::SpcancelarClick() {
    try {
        CDS_Transp.Cancel();
        DiscardTyped();
        // Cancelling may follow an insert or an edit, so the insert arrangement of the save
        // buttons is restored in either case.
        SpSalvar2.Visible = false;
        Spsalvar.Visible = true;
        Habilita();
    } catch (const std::exception&) {
        Information("Erro na Cancelamento.");
    }
}

void TForm_Transportadores::SpexcluirClick() {
    // Deleting is ignored while an insert or an edit is in progress.
    if (CDS_Transp.State() != platform::TDataSetState::dsBrowse)
        return;
    if (CDS_Transp.IsEmpty()) {
        Information(NothingToDelete);
        return;
    }
    // Desabilita switches the save and cancel buttons on, so the next three lines switch them off
    // again. All ten buttons it handles are then disabled while the question is open.
    Desabilita();
    Spsalvar.Enabled = false;
    Spcancelar.Enabled = false;
    SpSalvar2.Enabled = false;
    if (!ConfirmDelete()) {
        Habilita();
        return;
    }
    try {
        DeleteInTransaction(CDS_Transp, 0);
    } catch (const std::exception& e) {
        InformFailure("Erro na Exclusão.", e);
        ShowStored(CDS_Transp);
    }
    // The window stays usable whatever happened: the row is either gone
    // from the table and the grid, or back in both.
    Habilita();
    UpdateCount();
}

void TForm_Transportadores::DBEdit10KeyPress(char& key) {
    if (key != KeyEnter)
        return;
    key = 0;
    // Focus moves on first, to DBEdit18 by EnterChain; a failed check below brings it back to
    // DBEdit10.
    FocusedControl = NextControl(DBEdit10.Name);
    const std::string text = DBEdit10.Text();
    const std::string digits = DigitsOnly(text);

    // Both datasets are closed before the command changes, so that the result of an earlier check
    // is not reused.
    CDS_Pesq.Close();
    SQLD_Pesq.Close();
    SQLD_Pesq.SetCommandText("select * from PESQ_TRANSP_CPF_CNPJ(:DOC, :IGNORAR)");
    SQLD_Pesq.ParamByName("DOC").SetAsString(digits);
    // The row being edited is not its own duplicate.
    const bool editing = CDS_Transp.State() == platform::TDataSetState::dsEdit;
    const platform::TField* id = CDS_Transp.FindField("TRANS_ID");
    // Editing the carrier with TRANS_ID 7 passes 7 as IGNORAR. An insert, or a null key, passes
    // null instead.
    if (editing && id && !id->IsNull())
        SQLD_Pesq.ParamByName("IGNORAR").SetAsInteger(id->AsLargeInt());
    else
        SQLD_Pesq.ParamByName("IGNORAR").Clear();
    SQLD_Pesq.Open();
    CDS_Pesq.Open();
    // Text without digits is never reported as a duplicate and goes on to the validity check. The
    // answer is taken before CDS_Pesq is closed.
    const bool duplicate = !digits.empty() && !CDS_Pesq.IsEmpty();
    CDS_Pesq.Close();
    if (duplicate) {
        Information("Transportador ja cadastrado! ");
        SetFocus(DBEdit10);
        return;
    }
    // Reached only when no duplicate was found, so one Enter shows at most one of the two
    // messages.
    if (!IsValidCPFOrCNPJ(text)) {
        Dialogs().MessageBox("Este não é um número de CPF ou CNPJ válido.", "Erro!", platform::TMsgDlgType::mtError,
                             {platform::TMsgDlgBtn::mbOK}, platform::TMsgDlgBtn::mbOK);
        SetFocus(DBEdit10);
    }
}

void TForm_Transportadores::Edit1KeyPress(char& key) {
    if (key != KeyEnter)
        return;
    key = 0;
    SpeedButton2Click();
}

void TForm_Transportadores::SpeedButton2Click() {
    // The search moves the current row, so it is ignored during an insert or an edit.
    if (CDS_Transp.State() != platform::TDataSetState::dsBrowse)
        return;
    if (!LocateContaining(CDS_Transp, "TRANS_NOME_RAZAO", Edit1.Text))
        Information("Nenhuma transportadora encontrada com: " + Edit1.Text);
}

void TForm_Transportadores::MenuFiscal1Click() {
    if (Main())
        Main()->MenuFiscal();
}

} // namespace frontend
