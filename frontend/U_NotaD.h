#pragma once
// The model-02 invoice register TForm_NotaD (unit U_NotaD): paper
// invoices of model 02, a header in REGISTRO61 and its items in
// REGISTRO61R (the tables of Sintegra registers 61 and 61R).
//
// The window finds a header by its code, inserts and edits headers (a new
// one gets its code from SP_COD_61), and inserts and edits the chosen
// header's items: the item select is filtered by the header's code, and
// editing an item reads the items again and edits the item chosen, found
// by its key, only when it is still that item, its product at its number
// (or says that it no longer exists). A product code fills a new item, or an item
// whose product changes, from stock (price, rate, units); an item that
// keeps its product keeps its own. The item's value and ICMS base are
// quantity × price, its ICMS base × rate / 100, computed exactly from the
// decimal values and rounded once to the cent, half away from zero. Value
// and base follow whenever the quantity or the price changes (typed, or a
// new product's price) and after every product look-up, so that a saved
// item never holds a value of an older quantity or price, nor a stock
// percentage as its base; the ICMS is computed again on every save. A
// negative quantity, price or amount is refused with a message.
//
// Several tills may work on one invoice. A header or an item is saved or
// deleted only over the row as this window read it: when another till
// changed or deleted it meanwhile, or put a new item under its number,
// the save or delete is refused with a message and what was typed stays
// in the window (Alterar reads the row again; a refused delete shows the
// rows as they now are). An item is saved or deleted together with its
// header's totals in one transaction, and inside it the item's number and
// the totals (the sums of the header's items) come from the database,
// never from the items this window happens to hold; after the save the
// window shows the items and totals as the database has them. The item
// saves of one invoice follow one another: each locks the header first,
// and one that meets another till's save of the same invoice waits for
// it and is then done again over what that till committed, without a
// word; only when the other till holds the invoice past the wait is the
// cashier told, and nothing is written. The
// header's totals (value, ICMS base and ICMS, and the goods' value) are
// its items' sums once it has items: their boxes are then read-only, and
// saving the header writes the sums. A header without items keeps its
// totals (zero for a new one), and they can be typed while it has none,
// the goods' value following the total. A header not yet saved takes no
// items. An item being typed is never dropped without the user's yes,
// and the item buttons follow the item's state. Deleting asks first,
// "Não" being the default; a header goes only once its items are gone.
// The CFOP buttons open the CFOP picker for the item ("1") or the header
// ("2"). A failed save gives the database's reason on the line after
// "Erro ao salvar!".
#include <string>

#include "frontend/Cadastro.h"
#include "frontend/U_CFOPS.h"

namespace frontend {

class TForm_NotaD : public TFormCadastro, public TCfopTarget {
public:
    explicit TForm_NotaD(TCadastroServices services = {});
    ~TForm_NotaD() override;

    platform::TSQLDataSet SQLD_61{"SQLD_61"};
    platform::TDataSetProvider DTSP_61{"DTSP_61"};
    platform::TClientDataSet CDS_61{"CDS_61"};
    platform::TDataSource Dts_61{"Dts_61"};
    platform::TSQLDataSet SQLD_61R{"SQLD_61R"};
    platform::TDataSetProvider DTSP_61R{"DTSP_61R"};
    platform::TClientDataSet CDS_61R{"CDS_61R"};
    platform::TDataSource Dts_61R{"Dts_61R"};
    platform::TSQLDataSet SQLD_Filtro_Estoque{"SQLD_Filtro_Estoque"};
    platform::TDataSetProvider DTSP_Filtro_Estoque{"DTSP_Filtro_Estoque"};
    platform::TClientDataSet CDS_Filtro_Estoque{"CDS_Filtro_Estoque"};
    platform::TDataSource Dts_Filtro_Estoque{"Dts_Filtro_Estoque"};
    platform::TSQLStoredProc SPC_COD{"SPC_COD"};

    static const char* const HeaderSelect;
    static const char* const ItemSelect;     // with the filter by COD_61
    static const char* const HeaderSearch;
    static const char* const ProductLookup;

    // Search texts.
    TEdit E_Pesq{"E_Pesq"};
    TEdit Edit1{"Edit1"};
    // Header fields.
    TDBEdit DBE_COD{"DBE_COD", "COD_61"};
    TDBEdit DBEdit1{"DBEdit1", "DATA_EMISSAO"};
    TDBEdit DBEdit2{"DBEdit2", "MODELO"};
    TDBEdit DBEdit3{"DBEdit3", "SERIE"};
    TDBEdit DBEdit4{"DBEdit4", "SUB_SERIE"};
    TDBEdit DBEdit5{"DBEdit5", "NUM_INICIAL"};
    TDBEdit DBEdit6{"DBEdit6", "NUM_FINAL"};
    TDBEdit DBEdit26{"DBEdit26", "CPF_CNPJ"};
    TDBEdit DBEdit7{"DBEdit7", "VALOR_TOTAL"};
    TDBEdit DBEdit8{"DBEdit8", "BASE_ICMS"};
    TDBEdit DBEdit9{"DBEdit9", "VALOR_ICMS"};
    TDBEdit DBEdit10{"DBEdit10", "ISENTA"};
    TDBEdit DBEdit11{"DBEdit11", "OUTRAS"};
    TDBEdit DBEdit12{"DBEdit12", "ALIQUOTA"};
    TDBEdit DBEdit21{"DBEdit21", "CFOP"};
    // Item fields.
    TDBEdit DBEdit13{"DBEdit13", "CODPRODUTO"};
    TDBEdit DBEdit14{"DBEdit14", "QUANTIDADE"};
    TDBEdit DBEdit18{"DBEdit18", "VALOR_UNIT"};
    TDBEdit DBEdit15{"DBEdit15", "VALOR_BRUTO"};
    TDBEdit DBEdit16{"DBEdit16", "BASE_ICMS"};
    TDBEdit DBEdit17{"DBEdit17", "ALIQUOTA"};
    TDBEdit DBEdit22{"DBEdit22", "CFOP"};
    TDBEdit DBEdit27{"DBEdit27", "UNIDADES"};
    TDBEdit DBEdit23{"DBEdit23", "CST_ICMS"};
    TDBEdit DBEdit24{"DBEdit24", "VL_DESCONTO"};
    TDBEdit DBEdit25{"DBEdit25", "VALOR_ICMS"};
    TDBGrid DBGrid1{"DBGrid1"};   // headers
    TDBGrid DBGrid2{"DBGrid2"};   // items
    // The items' totals (the aggregates of CDS_61R).
    TLabel L_Totais{"L_Totais", ""};

    TSpeedButton SpInserir2{"SpInserir2", "Inserir Nota"};
    TSpeedButton SpAlterar2{"SpAlterar2", "Alterar Nota"};
    TSpeedButton SpSalvar2{"SpSalvar2", "Salvar Nota"};
    TSpeedButton SpCancelar2{"SpCancelar2", "Cancelar Nota"};
    TSpeedButton SpExcluir2{"SpExcluir2", "Excluir Nota"};
    TSpeedButton Spinserir{"Spinserir", "Inserir Item"};
    TSpeedButton SpAlterar{"SpAlterar", "Alterar Item"};
    TSpeedButton SpSalvar{"SpSalvar", "Salvar Item"};
    TSpeedButton SpCancelar{"SpCancelar", "Cancelar Item"};
    TSpeedButton SpExcluir{"SpExcluir", "Excluir Item"};
    TSpeedButton SpPesq1{"SpPesq1", "Produto"};
    TSpeedButton SpPesq2{"SpPesq2", "CFOP Item"};
    TSpeedButton SpPesq3{"SpPesq3", "CFOP Nota"};
    TSpeedButton SpeedButton1{"SpeedButton1", "Cliente"};
    TSpeedButton SpeedButton11{"SpeedButton11", "Sair"};
    TMenuItem N1{"N1", "Inserir Nota"};
    TMenuItem N2{"N2", "Salvar Nota"};
    TMenuItem N3{"N3", "Inserir Item"};
    TMenuItem N4{"N4", "Salvar Item"};
    TMenuItem MenuFiscal1{"MenuFiscal1", "Menu Fiscal"};
    // The tab to show, asked by inserts and edits: 1 the header, 2 the
    // items. The view shows it once and sets 0; otherwise the tab stays
    // where the user put it.
    int ActivePage = 1;

    void FormShow();
    void E_PesqKeyPress(char& key);
    // The search of Edit1 runs on every change of its text, with the text
    // as it now stands.
    void Edit1Change();
    void DBEdit13KeyPress(char& key);
    void DBEdit14KeyPress(char& key);
    void SpInserir2Click();
    void SpAlterar2Click();
    void SpSalvar2Click();
    void SpCancelar2Click();
    void SpinserirClick();
    void SpAlterarClick();
    void SpSalvarClick();
    void SpCancelarClick();
    // Deleting, after "Confirma para Exclusão": a header only once it has
    // no items (the database refuses it otherwise); an item together with
    // its header's new totals.
    void SpExcluir2Click();
    void SpExcluirClick();
    void SpPesq1Click();
    void SpPesq2Click();
    void SpPesq3Click();
    void SpeedButton1Click();
    void N1Click() { SpInserir2Click(); }
    void N2Click() { SpSalvar2Click(); }
    void N3Click() { SpinserirClick(); }
    void N4Click() { SpSalvarClick(); }
    void MenuFiscal1Click();
    void SpeedButton11Click() { Close(); }
    // Choosing a header in the grid shows its items.
    void SelectHeader(int recNo);
    void SelectItem(int recNo);

    // TCfopTarget
    bool ItemInEdit() const override;
    bool HeaderInEdit() const override;
    void SetItemCfop(const std::string& code) override;
    void SetHeaderCfop(const std::string& code) override;

protected:
    void ClearGlobal() override;

private:
    void Search(const std::string& text);
    void ReloadItems();
    void UpdateTotals();
    void HeaderButtons(bool editing);
    void ItemButtons(bool editing);
    // The buttons of the header and of the items, after their datasets'
    // states.
    void UpdateButtons();
    // Asks before an item being typed is dropped; true when there is none
    // or the user said yes (it is then cancelled).
    bool DropItemInEdit();
    // Inside the saving transaction: an aggregate of the header's items
    // (their number, the next free item number), and the header's totals
    // := the sums of its items, all from the database.
    int ItemAggregate(const char* aggregate, int cod61);
    void WriteHeaderTotals(int cod61);
    // First thing in an item's transaction: the header's row, locked, so
    // that the saves of one invoice's items follow one another and each
    // takes its number and totals after the last one committed. Another
    // till holding it raises platform::ELockConflict naming REGISTRO61.
    void LockHeader(int cod61);
    // The messages of a failed item save or delete: the item's, or the
    // totals' when the invoice's header was what another till held.
    static TRowMessages ItemFailureMessages(const std::exception& failure);
    // After a commit: the items and the current header as the database
    // holds them.
    void ShowSavedItems(int cod61, int ordem);
    // The current header, when it is cod61 and only browsed, as the
    // database holds it now; false when the database no longer has it.
    bool ShowStoredHeader(int cod61);
    bool ItemCheck(const TDBEdit& field, const std::string& message, bool refused);
    // While an item is being typed: its value and ICMS base := quantity ×
    // unit price (then its ICMS follows), and its ICMS := base × rate / 100.
    void ValueFollows();
    void IcmsFollows();

    // The product whose stock values the item being typed holds: the
    // item's own when it was opened, the one last looked up; null for a
    // new item.
    platform::TValue itemProduct_;
};

// An item's value: quantity × unit price, rounded to the cent half away
// from zero (0,5 × 2,01 = 1,005 → 1,01).
double ItemValue(double quantity, double unitPrice);
// An item's ICMS: base × rate / 100, rounded to the cent half away from
// zero (100,50 at 1 % = 1,005 → 1,01).
double IcmsValue(double base, double rate);

inline constexpr const char* InvalidQuantityMessage = "Quantidade ou preço inválido.";
inline constexpr const char* NegativeValueMessage = "Valor negativo não é aceito.";
inline constexpr const char* DiscardItemQuestion =
    "O item em digitação não foi salvo. Descartar o item?";
// Saves refused because another till changed or deleted the row since
// this window read it.
inline constexpr const char* ItemChangedMessage =
    "O item foi alterado por outro caixa desde que foi lido. Leia-o de novo antes de gravar.";
inline constexpr const char* ItemGoneMessage = "O item escolhido não existe mais.";
inline constexpr const char* HeaderChangedMessage =
    "A nota foi alterada por outro caixa desde que foi lida. Leia-a de novo antes de gravar.";
inline constexpr const char* HeaderGoneMessage = "A nota escolhida não existe mais.";
// Saves and deletes that met the row held by another till's transaction
// for longer than RowWaitSeconds; nothing was written.
inline constexpr const char* ItemInUseMessage =
    "O item está em uso por outro caixa. Nada foi gravado; tente de novo em instantes.";
inline constexpr const char* HeaderInUseMessage =
    "A nota está em uso por outro caixa. Nada foi gravado; tente de novo em instantes.";
// An item's save or delete whose invoice another till kept saving: the
// invoice's totals, which the item changes, could not be written.
inline constexpr const char* TotalsInUseMessage =
    "Outro caixa está gravando esta nota e os totais dela não puderam ser atualizados. O item não foi gravado; "
    "tente de novo em instantes.";
inline constexpr TRowMessages ItemMessages{ItemChangedMessage, ItemGoneMessage, ItemInUseMessage};
inline constexpr TRowMessages HeaderMessages{HeaderChangedMessage, HeaderGoneMessage, HeaderInUseMessage};

extern TForm_NotaD* Form_NotaD;

} // namespace frontend
