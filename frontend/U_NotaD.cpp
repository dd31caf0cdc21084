/*
 * Edits invoices in two client datasets, the headers in CDS_61 and the current header's items in
 * CDS_61R, each with its own edit state and buttons. Moving to another header goes through
 * ReloadItems, which also settles whether the header's totals are typed or summed. Within an item,
 * quantity and price drive value and base, and base and rate drive the ICMS. Saving or deleting an
 * item locks the header row, writes the item and rewrites the header's sums in one transaction,
 * after which the window reads back what the database holds.
 */
#include "frontend/U_NotaD.h"

#include <initializer_list>
#include <vector>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "frontend/Decimal.h"

namespace frontend {

TForm_NotaD* Form_NotaD = nullptr;

const char* const TForm_NotaD::HeaderSelect =
    "select COD_61, DATA_EMISSAO, MODELO, SERIE, SUB_SERIE, NUM_INICIAL,NUM_FINAL,VALOR_TOTAL,BASE_ICMS,VALOR_ICMS, "
    "ISENTA,OUTRAS,ALIQUOTA,DATA_ARQUIVO, VALOR_PIS, VALO_COFINS, CODIGO_CONTABIL, CPF_CNPJ, CFOP, VL_RED_BC, "
    "VL_DESCONTO, CST_ICMS,VALOR_MERC from REGISTRO61";
const char* const TForm_NotaD::ItemSelect =
    "select DATA_EMISSAO,CODPRODUTO,QUANTIDADE,VALOR_UNIT, VALOR_BRUTO, BASE_ICMS,VALOR_ICMS,ALIQUOTA,DATA_ARQUIVO,"
    "COD_61,R_COD_61, CFOP, VL_RED_BC, VL_DESCONTO, CST_ICMS, VALOR_PIS, VALO_COFINS,ORDEM,UNIDADES  from REGISTRO61R "
    "where COD_61 = :COD_61 order by ORDEM";
// Rows found this way are edited and saved like those of HeaderSelect, so the procedure has to
// return COD_61, the key by which DTSP_61 updates REGISTRO61.
const char* const TForm_NotaD::HeaderSearch = "Select * From PESQ_REGISTRO61_COD(:param)";
const char* const TForm_NotaD::ProductLookup = "select * from  PROC_PESQ_ESTOQUE_GERAL(:param)";

namespace {

// Inserting counts as editing here; code that must tell the two apart looks at State() itself.
bool InEdit(const platform::TDataSet& ds) {
    return ds.State() == platform::TDataSetState::dsEdit || ds.State() == platform::TDataSetState::dsInsert;
}

// Decimals of the item columns (NUMERIC(15,3) and NUMERIC(15,2)).
constexpr int QuantityScale = 3;
constexpr int PriceScale = 3;
constexpr int MoneyScale = 2;
constexpr int RateScale = 2;

// How the window shows numbers: money with its cents, rates with two
// decimals, quantities with the decimals they have.
constexpr const char* MoneyFormat = "#,##0.00";
constexpr const char* PriceFormat = "#,##0.00#";
constexpr const char* QuantityFormat = "#,##0.###";
constexpr const char* RateFormat = "0.00";

// The header's totals: its items' sums once it has items.
constexpr const char* HeaderTotals[] = {"VALOR_TOTAL", "BASE_ICMS", "VALOR_ICMS", "VALOR_MERC"};

// The first of the fields whose number is below zero; nullptr when none.
// A text its field could not take is refused on its own when saving.
const TDBEdit* Negative(std::initializer_list<const TDBEdit*> fields) {
    // The order of the list matters: the first negative box is the one the caller names or gives
    // the focus. Zero is accepted, and so are empty fields.
    for (const TDBEdit* e : fields) {
        const platform::TField* f = e->Field();
        if (f && !e->Invalid() && !f->IsNull() && f->AsFloat() < 0)
            return e;
    }
    return nullptr;
}

} // namespace

double ItemValue(double quantity, double unitPrice) {
    // Both factors are first brought to their column's decimals, so the product is exact and is
    // rounded just once: 1.255 at 3.99 makes 5.00745, stored as 5.01.
    return (TDecimal::Of(quantity, QuantityScale) * TDecimal::Of(unitPrice, PriceScale)).Rounded(MoneyScale).ToDouble();
}

double IcmsValue(double base, double rate) {
    // The rate is a percentage, and the shift by two places divides by 100 before the rounding: a
    // base of 100.50 at 18.00 makes 1809, then 18.09.
    return (TDecimal::Of(base, MoneyScale) * TDecimal::Of(rate, RateScale)).Shifted(2).Rounded(MoneyScale).ToDouble();
}

TForm_NotaD::TForm_NotaD(TCadastroServices services)
    : TFormCadastro("TForm_NotaD", "Nota Fiscal Modelo 02", std::move(services)) {
    // Both tables use the same chain: an SQL dataset reads the rows, a provider hands them over
    // and writes changes back, and a client dataset holds them for editing. All of it shares the
    // data module's connection, so that the saves and the extra queries run in the same
    // transaction.
    platform::TSQLConnection& conn = Dm().SQLC;
    SQLD_61.SQLConnection = &conn;
    SQLD_61.SetCommandText(HeaderSelect);
    DTSP_61.DataSet = &SQLD_61;
    DTSP_61.UpdateTableName = "REGISTRO61";
    DTSP_61.KeyFields = {"COD_61"};
    CDS_61.Provider = &DTSP_61;
    Dts_61.DataSet = &CDS_61;
    SQLD_61R.SQLConnection = &conn;
    SQLD_61R.SetCommandText(ItemSelect);
    DTSP_61R.DataSet = &SQLD_61R;
    DTSP_61R.UpdateTableName = "REGISTRO61R";
    // ORDEM alone does not identify an item, because its numbering starts again at 1 in each
    // invoice.
    DTSP_61R.KeyFields = {"COD_61", "ORDEM"};
    CDS_61R.Provider = &DTSP_61R;
    Dts_61R.DataSet = &CDS_61R;
    SQLD_Filtro_Estoque.SQLConnection = &conn;
    DTSP_Filtro_Estoque.DataSet = &SQLD_Filtro_Estoque;
    CDS_Filtro_Estoque.Provider = &DTSP_Filtro_Estoque;
    Dts_Filtro_Estoque.DataSet = &CDS_Filtro_Estoque;
    SPC_COD.SQLConnection = &conn;
    SPC_COD.SetStoredProcName("SP_COD_61");

    DBGrid1.DataSet = &CDS_61;
    DBGrid1.Columns = {{"COD_61", "Código"},        {"DATA_EMISSAO", "Emissão"}, {"SERIE", "Série"},
                       {"NUM_INICIAL", "Nº inicial"}, {"NUM_FINAL", "Nº final"},  {"CFOP", "CFOP"},
                       {"VALOR_TOTAL", "Total"},      {"VALOR_ICMS", "ICMS"}};
    DBGrid2.DataSet = &CDS_61R;
    DBGrid2.Columns = {{"ORDEM", "Item"},         {"CODPRODUTO", "Produto"},   {"QUANTIDADE", "Qtde"},
                       {"VALOR_UNIT", "Unitário"}, {"VALOR_BRUTO", "Valor"},   {"BASE_ICMS", "Base ICMS"},
                       {"ALIQUOTA", "Alíq."},      {"VALOR_ICMS", "ICMS"},     {"CFOP", "CFOP"}};
    const std::vector<TDBEdit*> header = {&DBE_COD, &DBEdit1,  &DBEdit2,  &DBEdit3,  &DBEdit4,
                                          &DBEdit5, &DBEdit6,  &DBEdit26, &DBEdit7,  &DBEdit8,
                                          &DBEdit9, &DBEdit10, &DBEdit11, &DBEdit12, &DBEdit21};
    const std::vector<TDBEdit*> items = {&DBEdit13, &DBEdit14, &DBEdit18, &DBEdit15, &DBEdit16, &DBEdit17,
                                         &DBEdit22, &DBEdit27, &DBEdit23, &DBEdit24, &DBEdit25};
    // The dataset given to each box is what separates header texts from item texts when
    // CheckTyped, CommitTyped or DiscardTyped is called for one dataset.
    for (TDBEdit* e : header) {
        e->DataSet = &CDS_61;
        DataControls.push_back(e);
    }
    for (TDBEdit* e : items) {
        e->DataSet = &CDS_61R;
        DataControls.push_back(e);
    }
    // The totals' boxes follow the items (UpdateTotals).
    for (TDBEdit* e : {&DBE_COD, &DBEdit25})
        e->ReadOnly = true;
    // Typed while the invoice has no items, the total is also the goods'
    // value, as the items' sums make it.
    DBEdit7.OnChange = [this] {
        // The raw value is copied, not a number, so a total that is null makes VALOR_MERC null as
        // well.
        if (InEdit(CDS_61))
            CDS_61.FieldByName("VALOR_MERC").SetValue(CDS_61.FieldByName("VALOR_TOTAL").Value());
    };
    // Quantity and price run the whole calculation; base and rate run only its last step, so a
    // base typed by hand survives a change of rate. The value box, DBEdit15, has no handler: a
    // value typed there stays until the quantity or the price moves again.
    DBEdit14.OnChange = [this] { ValueFollows(); };
    DBEdit18.OnChange = [this] { ValueFollows(); };
    DBEdit16.OnChange = [this] { IcmsFollows(); };
    DBEdit17.OnChange = [this] { IcmsFollows(); };
    for (TDBEdit* e : {&DBEdit7, &DBEdit8, &DBEdit9, &DBEdit10, &DBEdit11, &DBEdit15, &DBEdit16, &DBEdit24, &DBEdit25})
        e->DisplayFormat = MoneyFormat;
    DBEdit12.DisplayFormat = RateFormat;
    DBEdit17.DisplayFormat = RateFormat;
    DBEdit14.DisplayFormat = QuantityFormat;
    DBEdit18.DisplayFormat = PriceFormat;
    DBGrid1.Formats = {{"VALOR_TOTAL", MoneyFormat}, {"VALOR_ICMS", MoneyFormat}};
    DBGrid2.Formats = {{"QUANTIDADE", QuantityFormat}, {"VALOR_UNIT", PriceFormat}, {"VALOR_BRUTO", MoneyFormat},
                       {"BASE_ICMS", MoneyFormat},     {"ALIQUOTA", RateFormat},    {"VALOR_ICMS", MoneyFormat}};
    // Each pair names a box and the one Enter leads to, which NextControl looks up. The header's
    // path goes from DBEdit26 straight to DBEdit10, passing over the three totals, and the header
    // and item paths are not joined.
    EnterChain = {{"DBEdit1", "DBEdit2"},   {"DBEdit2", "DBEdit3"},   {"DBEdit3", "DBEdit4"},
                  {"DBEdit4", "DBEdit5"},   {"DBEdit5", "DBEdit6"},   {"DBEdit6", "DBEdit26"},
                  {"DBEdit26", "DBEdit10"}, {"DBEdit10", "DBEdit11"}, {"DBEdit11", "DBEdit12"},
                  {"DBEdit12", "DBEdit21"}, {"DBEdit13", "DBEdit14"}, {"DBEdit14", "DBEdit18"},
                  {"DBEdit18", "DBEdit15"}, {"DBEdit15", "DBEdit16"}, {"DBEdit16", "DBEdit17"},
                  {"DBEdit17", "DBEdit22"}, {"DBEdit22", "DBEdit27"}, {"DBEdit27", "DBEdit23"},
                  {"DBEdit23", "DBEdit24"}, {"DBEdit24", "DBEdit25"}};
    Form_NotaD = this;
}

TForm_NotaD::~TForm_NotaD() {
    ClearGlobal();
}

void TForm_NotaD::ClearGlobal() {
    // If another window of this type has registered itself since, the global is its own and stays.
    if (Form_NotaD == this)
        Form_NotaD = nullptr;
}

void TForm_NotaD::HeaderButtons(bool editing) {
    SpInserir2.Enabled = !editing;
    SpAlterar2.Enabled = !editing;
    SpCancelar2.Enabled = editing;
    SpSalvar2.Enabled = editing;
    SpExcluir2.Enabled = !editing;
}

void TForm_NotaD::ItemButtons(bool editing) {
    Spinserir.Enabled = !editing;
    SpAlterar.Enabled = !editing;
    SpSalvar.Enabled = editing;
    SpCancelar.Enabled = editing;
    SpExcluir.Enabled = !editing;
}

// The buttons are worked out afresh from the dataset states instead of being tracked, so a handler
// can call this after a success, a refusal or a failure alike.
void TForm_NotaD::UpdateButtons() {
    HeaderButtons(InEdit(CDS_61));
    ItemButtons(InEdit(CDS_61R));
}

// True means that no item edit is open any more, either because there was none or because the user
// gave it up. On false nothing has changed, and the caller has to stop.
bool TForm_NotaD::DropItemInEdit() {
    if (!InEdit(CDS_61R))
        return true;
    if (!Confirm(DiscardItemQuestion, platform::TMsgDlgBtn::mbNo))
        return false;
    // Cancel drops the record's changes, but text still in the boxes has not reached the record
    // and has to be dropped separately.
    CDS_61R.Cancel();
    DiscardTyped(&CDS_61R);
    return true;
}

void TForm_NotaD::FormShow() {
    ActivePage = 1;
    SetFocus(E_Pesq);
    // The headers open before ReloadItems runs, since it takes the key of the current header.
    SQLD_61.Open();
    CDS_61.Open();
    ReloadItems();
    UpdateButtons();
}

void TForm_NotaD::ReloadItems() {
    // Closing the dataset ends an item edit in progress, so a caller that wants to keep one tests
    // InEdit(CDS_61R) before coming here.
    CDS_61R.Close();
    SQLD_61R.Close();
    SQLD_61R.SetCommandText(ItemSelect);
    const platform::TField* cod = CDS_61.Active() ? CDS_61.FindField("COD_61") : nullptr;
    // With no header, or one being inserted that has no key yet, the parameter goes as null. A
    // comparison with null matches no row, so the item list opens empty instead of staying closed.
    if (cod && !cod->IsNull())
        SQLD_61R.ParamByName("COD_61").SetAsInteger(cod->AsLargeInt());
    else
        SQLD_61R.ParamByName("COD_61").Clear();
    CDS_61R.Open();
    // Run after the open, because the number of items decides whether the totals can be typed.
    UpdateTotals();
}

void TForm_NotaD::UpdateTotals() {
    // The header's totals are its items' sums once it has items; until
    // then they are typed.
    const bool hasItems = CDS_61R.Active() && !CDS_61R.IsEmpty();
    for (TDBEdit* e : {&DBEdit7, &DBEdit8, &DBEdit9}) {
        e->ReadOnly = hasItems;
        // Text typed into a total before the items appeared would otherwise keep hiding the sum
        // held by the field.
        if (hasItems)
            e->Discard();
    }
    if (!CDS_61R.Active()) {
        L_Totais.Caption.clear();
        return;
    }
    // The sums are taken over the rows in the window, not queried, and are shown with a decimal
    // comma: 1234.5 becomes 1.234,50.
    L_Totais.Caption = "Base ICMS: " + core::FormatFloat("#,##0.00", CDS_61R.Sum("BASE_ICMS"), ',', '.') +
                       "   ICMS: " + core::FormatFloat("#,##0.00", CDS_61R.Sum("VALOR_ICMS"), ',', '.') +
                       "   Total: " + core::FormatFloat("#,##0.00", CDS_61R.Sum("VALOR_BRUTO"), ',', '.');
}

void TForm_NotaD::Search(const std::string& text) {
    // The search closes both datasets, which would lose whatever is being typed, so it does
    // nothing during an edit of either.
    if (InEdit(CDS_61) || InEdit(CDS_61R))
        return;
    CDS_61.Close();
    SQLD_61.Close();
    if (core::Trim(text).empty()) {
        SQLD_61.SetCommandText(HeaderSelect);
    } else {
        SQLD_61.SetCommandText(HeaderSearch);
        SQLD_61.ParamByName("param").SetAsString(text);
    }
    SQLD_61.Open();
    CDS_61.Open();
    // The client dataset keeps the rows found; the saves go to REGISTRO61.
    SQLD_61.Close();
    SQLD_61.SetCommandText(HeaderSelect);
    // The current header is now the first one found, or none, and the items have to match it.
    ReloadItems();
}

void TForm_NotaD::E_PesqKeyPress(char& key) {
    if (key != KeyEnter)
        return;
    key = 0;
    Search(E_Pesq.Text);
    // A blank text lists the whole table, so an empty result then means an empty table and not a
    // failed search.
    if (CDS_61.IsEmpty() && !core::Trim(E_Pesq.Text).empty())
        Information("Nenhuma nota encontrada com o código: " + E_Pesq.Text);
}

void TForm_NotaD::Edit1Change() {
    // Runs at each change of the text and stays silent when nothing matches, as a code half typed
    // often will; only the Enter handler reports that.
    Search(Edit1.Text);
}

void TForm_NotaD::SelectHeader(int recNo) {
    // Moving to another header would put an item being typed under the wrong invoice, so either
    // edit holds the current row.
    if (InEdit(CDS_61) || InEdit(CDS_61R))
        return;
    CDS_61.SetRecNo(recNo);
    ReloadItems();
}

void TForm_NotaD::SelectItem(int recNo) {
    // Only an item edit blocks this move: going from item to item does not touch the header, even
    // one being edited.
    if (InEdit(CDS_61R))
        return;
    CDS_61R.SetRecNo(recNo);
}

void TForm_NotaD::DBEdit13KeyPress(char& key) {
    if (key != KeyEnter)
        return;
    key = 0;
    // The focus goes ahead first, and the cases where the code must be typed again bring it back
    // to DBEdit13.
    FocusedControl = NextControl(DBEdit13.Name);
    const std::string code = core::Trim(DBEdit13.Text());
    if (code.empty()) {
        Information("Entre com o codigo do Produto");
        SetFocus(DBEdit13);
        return;
    }
    if (!InEdit(CDS_61R)) {
        Dialogs().ShowMessage("Precione Inserir ou Alterar para adicionar um produto!!");
        return;
    }
    CDS_Filtro_Estoque.Close();
    SQLD_Filtro_Estoque.Close();
    SQLD_Filtro_Estoque.SetCommandText(ProductLookup);
    SQLD_Filtro_Estoque.ParamByName("param").SetAsString(code);
    SQLD_Filtro_Estoque.Open();
    CDS_Filtro_Estoque.Open();
    if (CDS_Filtro_Estoque.IsEmpty()) {
        CDS_Filtro_Estoque.Close();
        Information("Nenhum registro encontrado com nome de: " + code);
        SetFocus(DBEdit13);
        return;
    }
    // The item's own price, rate and units stay while its product does
    // (an item being altered, Enter on its way through the fields); a new
    // product brings its stock values. The stock's P_BASEICMS is a
    // percentage, never a base: the base follows the value.
    const platform::TValue found = CDS_Filtro_Estoque.FieldByName("CODBARRAS").Value();
    // A new item starts with a null itemProduct_, so its first lookup never counts as the same
    // product. For an item saved at 9.90 whose stock price is now 10.50, Enter on the unchanged
    // code keeps 9.90, while another product's code brings that product's price.
    const bool sameProduct = !itemProduct_.IsNull() && found == itemProduct_;
    itemProduct_ = found;
    const std::pair<const char*, TDBEdit*> copies[] = {
        {"CODBARRAS", &DBEdit13}, {"PRECO", &DBEdit18}, {"ICMS", &DBEdit17}, {"UNIDADES", &DBEdit27}};
    for (const auto& [from, box] : copies) {
        const platform::TField& src = CDS_Filtro_Estoque.FieldByName(from);
        platform::TField& to = *box->Field();
        // A null in the stock row leaves the item's field as it was. For the same product only an
        // empty field with nothing being typed is filled, except the code itself, which is written
        // again each time.
        if (src.IsNull() || (sameProduct && box != &DBEdit13 && (box->Typing() || !to.IsNull())))
            continue;
        to.SetValue(src.Value());
        box->Discard();
    }
    CDS_Filtro_Estoque.Close();
    DBEdit13.Discard();
    // Quantity and price may still be text in their boxes; ValueFollows reads the fields, so they
    // are committed first.
    DBEdit14.Commit();
    DBEdit18.Commit();
    ValueFollows();
    SetFocus(DBEdit14);
}

void TForm_NotaD::ValueFollows() {
    if (!InEdit(CDS_61R))
        return;
    // Two units at 10.00 with a rate of 18 give a value of 20.00, the same base, and then an ICMS
    // of 3.60.
    const double value =
        ItemValue(CDS_61R.FieldByName("QUANTIDADE").AsFloat(), CDS_61R.FieldByName("VALOR_UNIT").AsFloat());
    CDS_61R.FieldByName("VALOR_BRUTO").SetAsFloat(value);
    CDS_61R.FieldByName("BASE_ICMS").SetAsFloat(value);
    // Value and base have just been replaced, so texts being typed in their boxes are dropped;
    // left there, they could later overwrite the new figures.
    DBEdit15.Discard();
    DBEdit16.Discard();
    // Comes last because it reads the base written above.
    IcmsFollows();
}

void TForm_NotaD::IcmsFollows() {
    if (!InEdit(CDS_61R))
        return;
    // The ICMS box is read-only, so its figure comes from here. SpSalvarClick runs this once more
    // before posting, so the stored ICMS agrees with the stored base and rate.
    CDS_61R.FieldByName("VALOR_ICMS")
        .SetAsFloat(IcmsValue(CDS_61R.FieldByName("BASE_ICMS").AsFloat(), CDS_61R.FieldByName("ALIQUOTA").AsFloat()));
}

void TForm_NotaD::DBEdit14KeyPress(char& key) {
    if (key != KeyEnter)
        return;
    key = 0;
    FocusedControl = NextControl(DBEdit14.Name);
    if (!InEdit(CDS_61R))
        return;
    try {
        DBEdit14.Commit();
        DBEdit18.Commit();
        // Thrown on purpose: an invalid text, a number below zero and a failing Commit then share
        // one message, and all return the focus to the quantity.
        if (DBEdit14.Invalid() || DBEdit18.Invalid() || Negative({&DBEdit14, &DBEdit18}))
            throw core::EConvertError("quantidade ou preço");
        ValueFollows();
    } catch (const std::exception&) {
        Information(InvalidQuantityMessage);
        SetFocus(DBEdit14);
    }
}

// ---------------------------------------------------------------- header

void TForm_NotaD::SpInserir2Click() {
    // A header already being edited is left alone. An open item has to be given up first, since
    // the new header has no key and the reload below empties the item list.
    if (InEdit(CDS_61) || !DropItemInEdit()) {
        UpdateButtons();
        return;
    }
    try {
        CDS_61.Insert();
        CDS_61.FieldByName("DATA_EMISSAO").SetAsDateTime(core::Date());
        CDS_61.FieldByName("SERIE").SetAsString("U");
        CDS_61.FieldByName("MODELO").SetAsString("02");
        // Starts the totals at zero, so an invoice saved without items or typed totals holds
        // numbers and not nulls.
        for (const char* total : HeaderTotals)
            CDS_61.FieldByName(total).SetAsFloat(0);
        ActivePage = 1;
        SetFocus(DBEdit1);
        // COD_61 is still null here, so this shows an empty item list and opens the totals for
        // typing.
        ReloadItems();
    } catch (const std::exception&) {
        Information("Erro na inserção.");
    }
    UpdateButtons();
}

void TForm_NotaD::SpAlterar2Click() {
    try {
        // The header chosen, as the database holds it now, and its items:
        // whether its totals are typed depends on them.
        if (!EditAsStored(CDS_61, HeaderGoneMessage)) {
            // The header was not opened for editing, so the items are read again for the row that
            // is current now.
            ReloadItems();
            UpdateButtons();
            return;
        }
        if (!InEdit(CDS_61R))
            ReloadItems();
        ActivePage = 1;
        SetFocus(DBEdit1);
    } catch (const std::exception&) {
        Information("Erro na Alteração.");
    }
    UpdateButtons();
}

void TForm_NotaD::SpSalvar2Click() {
    if (!InEdit(CDS_61)) {
        UpdateButtons();
        return;
    }
    // Kept now because the state is no longer dsInsert once the record has been posted, and the
    // last step of the save still needs to know.
    const bool inserting = CDS_61.State() == platform::TDataSetState::dsInsert;
    try {
        CheckTyped(&CDS_61);
        if (const TDBEdit* negative = Negative({&DBEdit7, &DBEdit8, &DBEdit9, &DBEdit10, &DBEdit11, &DBEdit12})) {
            Information(NegativeValueMessage);
            SetFocus(*negative);
            UpdateButtons();
            return;
        }
        // Totals the window shows as its items' sums are neither written
        // nor compared with the database's: the sums are written after
        // the save. Totals typed for an invoice without items are the
        // header's own.
        struct TotalsAsSums {
            explicit TotalsAsSums(platform::TDataSetProvider& provider, bool sums) : p(provider) {
                if (sums)
                    p.ReadOnlyFields.assign(std::begin(HeaderTotals), std::end(HeaderTotals));
            }
            // Clears the list however the block is left, by return or by exception. If it stayed
            // set, a later save of an invoice without items would silently leave out its typed
            // totals.
            ~TotalsAsSums() { p.ReadOnlyFields.clear(); }
            platform::TDataSetProvider& p;
        } totals(DTSP_61, !CDS_61R.IsEmpty());
        SaveInTransaction(
            CDS_61, -1,
            [&] {
                if (inserting) {
                    // The key is drawn only when saving, so an insert that is cancelled uses none
                    // up.
                    SPC_COD.ExecProc();
                    CDS_61.FieldByName("COD_61").SetAsInteger(SPC_COD.ParamByName("ATUAL").AsInteger());
                }
            },
            [&] {
                // An invoice without items keeps its totals.
                const int cod61 = CDS_61.FieldByName("COD_61").AsInteger();
                // The count comes from the database and not from the window, because another till
                // may have added the first item since. A header just inserted cannot have items
                // yet.
                if (!inserting && ItemAggregate("count(*)", cod61) > 0)
                    WriteHeaderTotals(cod61);
            });
    } catch (const std::exception& e) {
        InformFailure("Erro ao salvar!", e, HeaderMessages);
        UpdateButtons();
        return;
    }
    // Reached only after a successful save; when it fails, the texts stay in their boxes for
    // another try.
    DiscardTyped(&CDS_61);
    // The header as the database holds it (with the totals of items
    // another till saved meanwhile), and its items; an item being typed
    // stays, now under the saved header.
    try {
        ShowStoredHeader(CDS_61.FieldByName("COD_61").AsInteger());
        if (!InEdit(CDS_61R))
            ReloadItems();
    } catch (const std::exception&) {
        // Saved; the window shows the rows at the next reload.
    }
    UpdateButtons();
}

void TForm_NotaD::SpCancelar2Click() {
    // An item typed for a header being inserted has no header once that
    // is cancelled.
    if (CDS_61.State() == platform::TDataSetState::dsInsert && !DropItemInEdit()) {
        UpdateButtons();
        return;
    }
    // Cancelling a change to an existing header keeps an item being edited, which still belongs to
    // that header, so the items are reloaded only when none is open.
    CDS_61.Cancel();
    DiscardTyped(&CDS_61);
    if (!InEdit(CDS_61R))
        ReloadItems();
    UpdateButtons();
}

// ---------------------------------------------------------------- items

void TForm_NotaD::SpinserirClick() {
    if (InEdit(CDS_61R)) {
        UpdateButtons();
        return;
    }
    try {
        // An item can be started under a header that is not saved yet; SpSalvarClick is what
        // refuses it until the header has a key.
        CDS_61R.Insert();
        itemProduct_ = platform::TValue();
        ActivePage = 2;
        SetFocus(DBEdit13);
    } catch (const std::exception&) {
        Information("Erro na inserção.");
    }
    UpdateButtons();
}

void TForm_NotaD::SpAlterarClick() {
    if (InEdit(CDS_61R)) {
        UpdateButtons();
        return;
    }
    try {
        // The item chosen in the grid, found again by its key among the
        // items as the database holds them now, opens only when it is
        // still that item, its product at its number: another till may
        // have deleted it, or given its number to a new item. Changed by
        // another till, it opens as it now is.
        const bool chosen = CDS_61R.Active() && !CDS_61R.IsEmpty();
        // Both values are copied before ReloadItems, which closes the dataset and with it the
        // current row.
        const platform::TValue ordem = chosen ? CDS_61R.FieldByName("ORDEM").Value() : platform::TValue();
        const platform::TValue product = chosen ? CDS_61R.FieldByName("CODPRODUTO").Value() : platform::TValue();
        ReloadItems();
        // The number alone is not enough: when item 3 of three is deleted and another is added,
        // the new one gets number 3 again, and only the product tells them apart.
        if (chosen && (!CDS_61R.Locate("ORDEM", ordem) || CDS_61R.FieldByName("CODPRODUTO").Value() != product)) {
            Information(ItemGoneMessage);
            UpdateButtons();
            return;
        }
        CDS_61R.Edit();
        // Remembered so that Enter on the unchanged code keeps the item's own price, rate and
        // units.
        itemProduct_ = CDS_61R.FieldByName("CODPRODUTO").Value();
        ActivePage = 2;
        SetFocus(DBEdit13);
    } catch (const std::exception&) {
        Information("Erro na Alteração.");
    }
    UpdateButtons();
}

int TForm_NotaD::ItemAggregate(const char* aggregate, int cod61) {
    platform::TSQLDataSet q("SQLD_Itens");
    q.SQLConnection = &Dm().SQLC;
    // The aggregate becomes part of the SQL text, since an expression cannot be passed as a
    // parameter; callers give fixed literals. The result is read as an integer, which suits counts
    // and item numbers but not sums of money.
    q.SetCommandText(std::string("select ") + aggregate + " from REGISTRO61R where COD_61 = :COD_61");
    q.ParamByName("COD_61").SetAsInteger(cod61);
    q.Open();
    const int value = q.Fields(0).AsInteger();
    q.Close();
    return value;
}

void TForm_NotaD::WriteHeaderTotals(int cod61) {
    platform::TSQLDataSet q("SQLD_Totais");
    q.SQLConnection = &Dm().SQLC;
    // Sums over no rows are null in SQL, so coalesce makes the totals 0 once the last item is
    // gone. Total and goods' value both come from VALOR_BRUTO.
    q.SetCommandText(
        "update REGISTRO61 set "
        "BASE_ICMS = (select coalesce(sum(BASE_ICMS), 0) from REGISTRO61R where COD_61 = :COD_61), "
        "VALOR_ICMS = (select coalesce(sum(VALOR_ICMS), 0) from REGISTRO61R where COD_61 = :COD_61), "
        "VALOR_TOTAL = (select coalesce(sum(VALOR_BRUTO), 0) from REGISTRO61R where COD_61 = :COD_61), "
        "VALOR_MERC = (select coalesce(sum(VALOR_BRUTO), 0) from REGISTRO61R where COD_61 = :COD_61) "
        "where COD_61 = :COD_61");
    q.ParamByName("COD_61").SetAsInteger(cod61);
    // When no header row was updated, the exception makes the surrounding transaction fail, so an
    // item is not left without its invoice.
    if (q.ExecSQL() != 1)
        throw platform::EDatabaseError("Nota " + std::to_string(cod61) + " não encontrada em REGISTRO61");
}

void TForm_NotaD::LockHeader(int cod61) {
    platform::TSQLDataSet q("SQLD_Nota");
    q.SQLConnection = &Dm().SQLC;
    // The lock lasts until the transaction ends, so this has to run inside one. It makes tills
    // that save items of the same invoice take turns; otherwise two could read the same highest
    // ORDEM or write sums that miss each other's item.
    q.SetCommandText("select COD_61 from REGISTRO61 where COD_61 = :COD_61 with lock");
    q.ParamByName("COD_61").SetAsInteger(cod61);
    try {
        q.Open();
    } catch (const platform::ELockConflict& e) {
        // Thrown again with the table's name, by which ItemFailureMessages tells a held header
        // from a held item.
        throw platform::ELockConflict(e.what(), e.Reason(), "REGISTRO61");
    }
    const bool found = !q.Eof();
    q.Close();
    // Locking a row that does not exist is no error to the database, just an empty result, so a
    // deleted invoice has to be detected here.
    if (!found)
        throw platform::EDatabaseError("Nota " + std::to_string(cod61) + " não encontrada em REGISTRO61");
}

TRowMessages TForm_NotaD::ItemFailureMessages(const std::exception& failure) {
    const auto* held = dynamic_cast<const platform::ELockConflict*>(&failure);
    // Only the lock message changes: a conflict on REGISTRO61 means another till holds the
    // invoice, not the item. The other failures keep the usual item texts.
    if (held && core::SameText(held->Table, "REGISTRO61"))
        return {ItemChangedMessage, ItemGoneMessage, TotalsInUseMessage};
    return ItemMessages;
}

void TForm_NotaD::ShowSavedItems(int cod61, int ordem) {
    ReloadItems();
    // Item numbers start at 1, so callers pass 0 when there is no item to return to, as after a
    // deletion.
    if (ordem > 0)
        CDS_61R.Locate("ORDEM", platform::TValue(int64_t{ordem}));
    // The transaction rewrote the header's totals directly in the table, and the copy in CDS_61
    // does not have them until it is refreshed.
    ShowStoredHeader(cod61);
}

bool TForm_NotaD::ShowStoredHeader(int cod61) {
    const platform::TField* code = CDS_61.Active() ? CDS_61.FindField("COD_61") : nullptr;
    // Nothing is refreshed while the header is being edited, as that would replace what was typed,
    // nor when another header is current. Both cases return true, so false comes only from
    // RefreshRecord.
    if (CDS_61.State() != platform::TDataSetState::dsBrowse || !code || code->IsNull() ||
        code->AsLargeInt() != cod61)
        return true;
    return CDS_61.RefreshRecord();
}

bool TForm_NotaD::ItemCheck(const TDBEdit& field, const std::string& message, bool refused) {
    // Returning true for a passed check lets the caller chain the calls with ||: the first refusal
    // shows its message and the later checks are not made.
    if (!refused)
        return true;
    Information(message);
    SetFocus(field);
    return false;
}

void TForm_NotaD::SpSalvarClick() {
    if (!InEdit(CDS_61R)) {
        UpdateButtons();
        return;
    }
    // The texts still being typed go into the item first: a quantity or
    // a price typed last moves the value before it is checked and saved.
    try {
        CommitTyped(&CDS_61R);
    } catch (const std::exception& e) {
        InformFailure("Erro ao salvar!", e);
        UpdateButtons();
        return;
    }
    // The rate is compared as text, trimmed and in upper case, so "ii" is refused like "II".
    const std::string rate = core::UpperCase(core::Trim(DBEdit17.Text()));
    // Two groups, because each has its own message: quantity and price here, the remaining amounts
    // and the rate below.
    const TDBEdit* negativeAmount = Negative({&DBEdit14, &DBEdit18});
    const TDBEdit* negativeValue = Negative({&DBEdit15, &DBEdit16, &DBEdit17, &DBEdit24});
    // Empty boxes are reported before negative numbers. Where nothing is negative, the box named
    // after the colon is only a filler that ItemCheck does not use.
    if (!ItemCheck(DBEdit14, "Entre com o codigo!", core::Trim(DBEdit14.Text()).empty()) ||
        !ItemCheck(DBEdit15, "Entre com o Valor!", core::Trim(DBEdit15.Text()).empty()) ||
        !ItemCheck(DBEdit16, "Entre com a BASE ICMS!", core::Trim(DBEdit16.Text()).empty()) ||
        !ItemCheck(DBEdit17, "Entre com a Aliquota!", rate.empty() || rate == "II" || rate == "NN" || rate == "FF") ||
        !ItemCheck(negativeAmount ? *negativeAmount : DBEdit14, InvalidQuantityMessage, negativeAmount) ||
        !ItemCheck(negativeValue ? *negativeValue : DBEdit15, NegativeValueMessage, negativeValue))
        return;
    // An item belongs to a saved invoice.
    const platform::TField* headerCode = CDS_61.Active() ? CDS_61.FindField("COD_61") : nullptr;
    if (CDS_61.State() == platform::TDataSetState::dsInsert || !headerCode || headerCode->IsNull()) {
        Information("Salve a nota antes de gravar os itens.");
        return;
    }
    const int cod61 = headerCode->AsInteger();
    // Taken after the typed texts went in: a refused save brings the item
    // back with them.
    const auto itemsBefore = CDS_61R.SavePoint();
    // Read before Post, which ends the edit state that tells a changed item from a new one.
    const bool editing = CDS_61R.State() == platform::TDataSetState::dsEdit;
    int ordem = 0;
    // An item another till changed or deleted since it was read is not
    // written over: the save is refused and the item stays as typed.
    try {
        // A text its field cannot take refuses the save.
        CheckTyped(&CDS_61R);
        InTransaction(
            [&] {
                // Taken before the number and the totals are worked out, so that both rest on
                // items no other till is saving at the same moment.
                LockHeader(cod61);
                IcmsFollows();
                CDS_61R.FieldByName("COD_61").SetAsInteger(cod61);
                CDS_61R.FieldByName("R_COD_61").SetAsInteger(cod61);
                // The first item gets 1, and an invoice holding 1, 2 and 5 gives 6: gaps are not
                // filled. An item being altered keeps its number.
                if (!editing)
                    CDS_61R.FieldByName("ORDEM").SetAsInteger(ItemAggregate("coalesce(max(ORDEM), 0) + 1", cod61));
                ordem = CDS_61R.FieldByName("ORDEM").AsInteger();
                CDS_61R.Post();
                // Post changes only the client dataset; this sends the change to the database. It
                // has to come before WriteHeaderTotals, which sums the rows in the table.
                ApplyAsRead(CDS_61R, -1);
                WriteHeaderTotals(cod61);
            },
            [&] { CDS_61R.RollbackTo(itemsBefore); });
    } catch (const std::exception& e) {
        // Also covers a failure of CheckTyped, which happens before InTransaction and its undo
        // step. The item is back in edit, as it was typed.
        CDS_61R.RollbackTo(itemsBefore);
        InformFailure("Erro ao salvar!", e, ItemFailureMessages(e));
        UpdateButtons();
        return;
    }
    DiscardTyped(&CDS_61R);
    try {
        ShowSavedItems(cod61, ordem);
    } catch (const std::exception&) {
        // Saved; the window shows the rows at the next reload.
    }
    UpdateButtons();
}

void TForm_NotaD::SpCancelarClick() {
    CDS_61R.Cancel();
    // No reload is needed, since nothing was sent to the database; only the texts left in the
    // boxes have to go.
    DiscardTyped(&CDS_61R);
    UpdateButtons();
}

void TForm_NotaD::SpExcluir2Click() {
    if (InEdit(CDS_61) || InEdit(CDS_61R))
        return;
    if (CDS_61.IsEmpty()) {
        Information(NothingToDelete);
        return;
    }
    if (!ConfirmDelete())
        return;
    try {
        DeleteInTransaction(CDS_61, 0);
    } catch (const std::exception& e) {
        InformFailure("Erro na Exclusão.", e, HeaderMessages);
        ShowStored(CDS_61);
    }
    // After a deletion another header is current, and after a failure the row may have been read
    // again, so the items are reloaded in both cases.
    ReloadItems();
    UpdateButtons();
}

void TForm_NotaD::SpExcluirClick() {
    // A header being edited blocks the deletion as well, because deleting an item rewrites that
    // header's totals.
    if (InEdit(CDS_61) || InEdit(CDS_61R))
        return;
    if (CDS_61R.IsEmpty()) {
        Information(NothingToDelete);
        return;
    }
    if (!ConfirmDelete())
        return;
    // Read before the deletion, after which the current row is another item or none at all.
    const int cod61 = CDS_61R.FieldByName("COD_61").AsInteger();
    const auto itemsBefore = CDS_61R.SavePoint();
    try {
        // Only the item as it was read: never another till's item that
        // took its number since.
        InTransaction(
            [&] {
                LockHeader(cod61);
                CDS_61R.Delete();
                ApplyAsRead(CDS_61R, 0);
                // Deleting the last item writes zeros here, and the reload that follows makes the
                // totals typeable again.
                WriteHeaderTotals(cod61);
            },
            [&] { CDS_61R.RollbackTo(itemsBefore); });
    } catch (const std::exception& e) {
        CDS_61R.RollbackTo(itemsBefore);
        InformFailure("Erro na Exclusão.", e, ItemFailureMessages(e));
        // Refused over another till's change: the items as they are now.
        if (dynamic_cast<const platform::EUpdateConflict*>(&e)) {
            // A failure of this reload is swallowed, since the user has already been told why the
            // deletion was refused.
            try {
                ShowSavedItems(cod61, 0);
            } catch (const std::exception&) {
            }
        }
        UpdateButtons();
        return;
    }
    try {
        // The deletion is committed by now, so an error while reading the rows again must not be
        // reported as a failed deletion.
        ShowSavedItems(cod61, 0);
    } catch (const std::exception&) {
    }
    UpdateButtons();
}

// ---------------------------------------------------------------- pickers

void TForm_NotaD::SpPesq1Click() {
    if (!InEdit(CDS_61R)) {
        Dialogs().ShowMessage("Precione Inserir ou Alterar para adicionar um produto!!");
        return;
    }
    try {
        std::string code = DBEdit13.Text();
        if (!Dialogs().InputQuery("Pesquisa Estoque", "Código ou código de barras do produto:", code))
            return;
        DBEdit13.SetText(code);
        // The handler takes the key by reference and sets it to zero, so it needs a variable.
        // Going through it gives a picked code the same lookup and price rules as a typed one.
        char enter = KeyEnter;
        DBEdit13KeyPress(enter);
    } catch (const std::exception&) {
        Dialogs().ShowMessage("Erro ao tentar exibir Pesquisa Estoque!!");
    }
}

void TForm_NotaD::SpPesq2Click() {
    if (!InEdit(CDS_61R)) {
        Dialogs().ShowMessage("Precione Inserir ou Alterar Item da Nota!!");
        return;
    }
    // Only one CFOP window may be open at a time.
    if (Form_CFOPS)
        return;
    try {
        TForm_CFOPS picker(services_, this);
        // Set before FormCreate runs. Items pass "1" and the header passes "2" in SpPesq3Click.
        picker.PARAM_CFOP = "1";
        picker.FormCreate();
        ShowModal(picker);
    } catch (const std::exception&) {
        Dialogs().ShowMessage("Erro ao tentar exibir o formulário CFOPS!!");
    }
}

void TForm_NotaD::SpPesq3Click() {
    if (!InEdit(CDS_61)) {
        Dialogs().ShowMessage("Precione Inserir ou Alterar  Nota!!");
        return;
    }
    if (Form_CFOPS)
        return;
    try {
        TForm_CFOPS picker(services_, this);
        picker.PARAM_CFOP = "2";
        picker.FormCreate();
        ShowModal(picker);
    } catch (const std::exception&) {
        Dialogs().ShowMessage("Erro ao tentar exibir o formulário CFOPS!!");
    }
}

void TForm_NotaD::SpeedButton1Click() {
    if (!InEdit(CDS_61)) {
        Dialogs().ShowMessage("Precione Inserir ou Alterar !!");
        return;
    }
    try {
        std::string doc = DBEdit26.Text();
        if (!Dialogs().InputQuery("Pesquisa Clientes", "CPF ou CNPJ do cliente:", doc))
            return;
        // The text goes into the box as if typed, without a lookup, and is checked with the other
        // header texts when saving.
        DBEdit26.SetText(doc);
        SetFocus(DBEdit26);
    } catch (const std::exception&) {
        Dialogs().ShowMessage("Erro ao tentar exibir Pesquisa Clientes!!");
    }
}

void TForm_NotaD::MenuFiscal1Click() {
    if (Main())
        Main()->MenuFiscal();
}

// ---------------------------------------------------------------- CFOP target

bool TForm_NotaD::ItemInEdit() const {
    return InEdit(CDS_61R);
}

bool TForm_NotaD::HeaderInEdit() const {
    return InEdit(CDS_61);
}

void TForm_NotaD::SetItemCfop(const std::string& code) {
    // Written to the box and not to the field, so a picked code goes the same way as a typed one
    // and can still be corrected or cancelled.
    DBEdit22.SetText(code);
    SetFocus(DBEdit22);
}

void TForm_NotaD::SetHeaderCfop(const std::string& code) {
    DBEdit21.SetText(code);
    SetFocus(DBEdit21);
}

} // namespace frontend
