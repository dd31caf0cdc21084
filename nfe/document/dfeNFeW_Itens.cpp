// Item groups of the invoice writer: det, prod with its import, export,
// traceability and NVE groups, and the special product groups (vehicle,
// medicine, weapon and fuel).
//
// A few groups came with later layouts and have no place in the older ones:
// NVE, CEST, detExport, nRECOPI, the addition's nDraw, the fuel's pMixGN and
// encerrante are written from layout 3.10 on (the 2.00 layout does not know
// them), rastro from 4.00.
#include <set>

#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeConversaoNFe.h"
#include "nfe/document/dfeNFeW.h"

namespace nfe {

namespace {

using TC = TdfeTipoCampo;

// Both texts are plain char pointers, so a call that builds a longer message has to turn one
// operand into a std::string first, as GerarGrupoDet does when it appends the item number.
constexpr const char* kMsgConteudoInvalido = "Conteúdo inválido";
constexpr const char* kMsgNenhumValor = "Nenhum valor informado";
// The zero that amounts are compared with when the code decides if a group or field exists. The
// tests with > treat a negative amount like an absent one; only the qTemp test uses !=.
const core::Currency kZero;

// One of the 27 states (not "EX").
bool UFBrasileira(const std::string& uf) { return SiglaUFValida(uf) && SiglaUFParaCodigo(uf) != 0; }

// A bar code as the layout takes it: none, a GTIN of 8, 12, 13 or 14 digits
// or, from 4.00, the text "SEM GTIN".
bool CodigoDeBarrasAceito(const std::string& codigo, double versao) {
    // Blanks around the code are ignored for the check only; the callers still write the field
    // from the original value.
    const std::string c = core::Trim(codigo);
    if (c.empty() || (versao >= 4 && c == "SEM GTIN")) return true;
    const size_t n = c.size();
    // Length and digits decide, no check digit is computed. "12345678" passes with 8 digits and
    // "1234567890" fails with 10. "SEM GTIN" also has 8 characters but is no number, so below 4.00
    // it fails here.
    return TodosDigitos(c) && (n == 8 || n == 12 || n == 13 || n == 14);
}

} // namespace

// ===========================================================================
// det

void TNFeW::GerarGrupoDet() {
    // Writes one det group per item, in collection order. Each pass writes prod, then the taxes,
    // then the returned tax and last the free text, which is the order the layout fixes for the
    // children of det, so the calls must not be swapped.
    const TDetCollection& itens = NFe.Det;
    // The layout numbers the items 1 to 990, each number once.
    std::set<int> numeros;
    // The index i is handed to the group methods, which look the item up again in NFe.Det. It is a
    // position from 0 and must not be confused with nItem, the number that goes into the document.
    for (int i = 0; i < itens.Count(); ++i) {
        const int nItem = itens[i].Prod.nItem;
        // The attribute is part of the opening name only; the group is closed further down with
        // the bare "/det".
        Gerador.wGrupo("det nItem=\"" + std::to_string(nItem) + "\"", "H01");
        Gerador.gtCampo("nItem", std::to_string(nItem));
        // The order of the tests matters: insert runs only for a number inside the range, and its
        // second member is false when the number was already there. Items numbered 1, 2, 2 give
        // one alert, on the third; an item numbered 0 gives an alert and never enters the set.
        if (nItem < 1 || nItem > 990 || !numeros.insert(nItem).second)
            Gerador.wAlerta("H02", "nItem", "Numero do item", kMsgConteudoInvalido + std::string(" [") +
                                                                  std::to_string(nItem) + "]");
        GerarGrupoProd(i);
        GerarGrupoImposto(i);
        if (itens[i].pDevol > kZero) GerarGrupoImpostoDevol(i);
        // The groups written above have their own levels, so the level is set back to the item
        // before a field that belongs directly to det.
        Gerador.IDNivel = "H01";
        Gerador.wCampo(TC::tcStr, "V01", "infAdProd", 1, 500, 0, itens[i].infAdProd,
                       "Informações adicionais do Produto");
        Gerador.wGrupo("/det");
    }
    // With no items the loop writes nothing, so this alert is the only trace of the missing group.
    if (itens.Count() == 0)
        Gerador.wAlerta("H01", "det", "Detalhamento de Produtos e Serviços", kMsgNenhumValor);
    // The count is checked apart from the numbers. With 991 items numbered 1 to 991, the last one
    // is reported in the loop for its number and the excess is reported once more here. The extra
    // items are still written.
    if (itens.Count() > 990) AlertaOcorrencias("H02", "nItem", "Numero do item", 990);
}

// ===========================================================================
// prod

void TNFeW::GerarGrupoProd(int i) {
    // Writes the product of item i from top to bottom in layout order. The version decides which
    // fields appear, how many decimals the prices have and which fields are required; in these
    // tests 3.1 stands for layout 3.10. The sub-groups are called at the exact place where their
    // tags belong.
    const double V = VersaoDF();
    const TProd& p = NFe.Det[i].Prod;

    Gerador.wGrupo("prod", "I01");
    Gerador.wCampo(TC::tcStr, "I02", "cProd", 1, 60, 1, p.cProd, "Código do produto ou serviço");
    Gerador.wCampo(TC::tcStr, "I03", "cEAN", 0, 14, 1, p.cEAN, "Código de Barra do Item");
    if (!CodigoDeBarrasAceito(p.cEAN, V))
        Gerador.wAlerta("I03", "cEAN", "Código de Barra do Item", kMsgConteudoInvalido);
    // In the test environment, model 65 must carry a fixed text as the description of its first
    // item. The item number decides, not the position in the list, so an item numbered 1 is
    // replaced even when it is stored third.
    if (p.nItem == 1 && NFe.Ide.tpAmb == TdfeTipoAmbiente::taHomologacao && NFe.Ide.modelo == 65) {
        static const std::string kProdutoHomologacao = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
        // The change is registered with both the old and the new text, since the document will
        // differ from the data. The data itself stays as it was: p is a const reference and only
        // the written value is replaced.
        Gerador.RegistrarAjuste("xProd", p.xProd, kProdutoHomologacao, MotivoHomologacao);
        Gerador.wCampo(TC::tcStr, "I04", "xProd", 1, 120, 1, kProdutoHomologacao, "Descrição do Produto ou Serviço");
    } else
        Gerador.wCampo(TC::tcStr, "I04", "xProd", 1, 120, 1, p.xProd, "Descrição do Produto ou Serviço");
    // The size range 2 to 8 would also let codes of 3 to 7 characters through, so the check that
    // follows narrows it: "1234" fits the range but is reported. An empty NCM is left out of that
    // check and rests on the required flag, which applies from layout 2.00.
    Gerador.wCampo(TC::tcStr, "I05", "NCM", 2, 8, V >= 2 ? 1 : 0, p.NCM, "Código NCM");
    // The chapter (2 digits) or the whole code (8 digits).
    if (!p.NCM.empty() && !(TodosDigitos(p.NCM) && (p.NCM.size() == 2 || p.NCM.size() == 8)))
        Gerador.wAlerta("I05", "NCM", "Código NCM", kMsgConteudoInvalido);
    // Called without a condition because the method returns by itself below 3.10. NVE has to stand
    // between NCM and CEST.
    GerarGrupoNVE(i);

    // From 4.00 the scale indicator and the manufacturer's CNPJ depend on the CEST and are dropped
    // with it, while cBenef is written on its own. Layout 3.10 knows just the CEST, under another
    // field id, and older layouts get none of these fields.
    if (V >= 4) {
        if (!p.CEST.empty()) {
            // The value may come with punctuation: "12.345.67" is written as "1234567", which
            // meets the fixed size of 7. The field can be marked as required because the branch is
            // entered only when a CEST was given.
            Gerador.wCampo(TC::tcStr, "I05c", "CEST", 7, 7, 1, SomenteDigitos(p.CEST),
                           "Código Identificador da Substitução Tributária");
            Gerador.wCampo(TC::tcStr, "I05d", "indEscala", 1, 1, 0, TdfeIndEscalaToStr(p.indEscala),
                           "Indicador de Escala de Produção");
            // The result of the check decides whether the tag is written at all, so a CNPJ that
            // ConferirCNPJCPF turns down does not reach the document.
            if (Gerador.ConferirCNPJCPF("I05e", "CNPJFab", "CNPJ(MF)", p.CNPJFab))
                Gerador.wCampo(TC::tcStr, "I05e", "CNPJFab", 14, 14, 0, p.CNPJFab, "CNPJ(MF)");
        }
        // Eight characters or ten ("SEM CBENEF").
        Gerador.wCampo(TC::tcStr, "I05f", "cBenef", 8, 10, 0, p.cBenef,
                       "Código de Benefício Fiscal na UF aplicado ao item");
    } else if (V >= 3.1) {
        Gerador.wCampo(TC::tcStr, "I05w", "CEST", 7, 7, 0, SomenteDigitos(p.CEST),
                       "Código Identificador da Substitução Tributária");
    }

    Gerador.wCampo(TC::tcStr, "I06", "EXTIPI", 2, 3, 0, p.EXTIPI, "EX_TIPI");
    // Reduced to digits first, so "5.102" becomes "5102" and fits the fixed size of 4.
    Gerador.wCampo(TC::tcEsp, "I08", "CFOP", 4, 4, 1, SomenteDigitos(p.CFOP), "CFOP");
    Gerador.wCampo(TC::tcStr, "I09", "uCom", 1, 6, 1, p.uCom, "Unidade Comercial");
    Gerador.wCampo(TC::tcDe4, "I10", "qCom", 0, 15, 1, p.qCom, "Quantidade Comercial");
    // Unit prices have ten decimals from layout 2.00 and four before it. vUnTrib below follows the
    // same rule, so the two must be changed together.
    Gerador.wCampo(V >= 2 ? TC::tcDe10 : TC::tcDe4, "I10a", "vUnCom", 0, 21, 1, p.vUnCom,
                   "Valor Unitário de Comercialização");
    Gerador.wCampo(TC::tcDe2, "I11", "vProd", 0, 15, 1, p.vProd, "Valor Total Bruto dos Produtos ou Serviços");
    Gerador.wCampo(TC::tcStr, "I12", "cEANTrib", 0, 14, 1, p.cEANTrib, "Código de Barra do Item Tributação");
    if (!CodigoDeBarrasAceito(p.cEANTrib, V))
        Gerador.wAlerta("I12", "cEANTrib", "Código de Barra do Item Tributação", kMsgConteudoInvalido);
    Gerador.wCampo(TC::tcStr, "I13", "uTrib", 1, 6, 1, p.uTrib, "Unidade Tributável");
    Gerador.wCampo(TC::tcDe4, "I14", "qTrib", 0, 15, 1, p.qTrib, "Quantidade Tributável");
    Gerador.wCampo(V >= 2 ? TC::tcDe10 : TC::tcDe4, "I14a", "vUnTrib", 0, 21, 1, p.vUnTrib,
                   "Valor unitário de Tributação");
    Gerador.wCampo(TC::tcDe2, "I15", "vFrete", 0, 15, 0, p.vFrete, "Valor Total do Frete");
    Gerador.wCampo(TC::tcDe2, "I16", "vSeg", 0, 15, 0, p.vSeg, "Valor Total do Seguro");
    Gerador.wCampo(TC::tcDe2, "I17", "vDesc", 0, 15, 0, p.vDesc, "Valor do desconto");
    Gerador.wCampo(TC::tcDe2, "I17a", "vOutro", 0, 15, 0, p.vOutro, "Outras Despesas Acessórias");
    if (V >= 2)
        Gerador.wCampo(TC::tcStr, "I17b", "indTot", 1, 1, 1, TdfeIndicadorTotalToStr(p.IndTot),
                       "Indicador de soma no total da NFe");

    // Both calls write nothing for an item without import or export data. They may open groups of
    // their own, which is why the level is set back to I01 before the order fields are written.
    GerarGrupoDI(i);
    GerarGrupoDetExport(i);
    Gerador.IDNivel = "I01";

    Gerador.wCampo(TC::tcStr, "I30", "xPed", 1, 15, 0, p.xPed, "Pedido");
    // The item of the purchase order has 1 to 6 digits.
    Gerador.wCampo(TC::tcStr, "I31", "nItemPed", 1, 6, 0, SomenteDigitos(p.nItemPed),
                   "Item do Pedido de Compra da DI – adição");
    Gerador.wCampo(TC::tcStr, "I70", "nFCI", 36, 36, 0, p.nFCI, "Número de Controle da FCI");
    if (V >= 4) GerarGrupoRastro(i);

    // The four calls need no condition here: each method writes nothing when its own data is
    // missing. Whether more than one of them had data is judged further down, after all have run.
    GerarGrupoVeicProd(i);
    GerarGrupoMed(i);
    GerarGrupoArma(i);
    GerarGrupoComb(i);

    // The version is part of the flag, so a RECOPI number filled in for an older layout, where it
    // is not written, does not count as a special product group either. A value of blanks counts
    // as none.
    const bool comRECOPI = V >= 3.1 && !core::Trim(p.nRECOPI).empty();
    Gerador.IDNivel = "I01";
    if (V >= 3.1) {
        Gerador.wCampo(TC::tcStr, "L109", "nRECOPI", 20, 20, 0, p.nRECOPI, "Número do RECOPI");
        if (comRECOPI && !ValidarNumeroRECOPI(p.nRECOPI))
            Gerador.wAlerta("L109", "nRECOPI", "Número do RECOPI", kMsgConteudoInvalido);
    }

    // The layout takes at most one of the special product groups per item.
    const int especificos = (core::Trim(p.veicProd.chassi).empty() ? 0 : 1) + (p.med.Count() > 0 ? 1 : 0) +
                            (p.arma.Count() > 0 ? 1 : 0) + (p.comb.cProdANP > 0 ? 1 : 0) + (comRECOPI ? 1 : 0);
    if (especificos > 1)
        Gerador.wAlerta("I01", "prod", "Grupo específico do produto",
                        "Somente um dos grupos veicProd, med, arma, comb ou nRECOPI pode ser informado");

    Gerador.wGrupo("/prod");
}

// Writes one NVE tag per entry, with no group around them. Each entry is validated, blank ones
// included.
void TNFeW::GerarGrupoNVE(int i) {
    if (VersaoDF() < 3.1) return;
    const TNVECollection& lista = NFe.Det[i].Prod.NVE;
    for (int j = 0; j < lista.Count(); ++j) {
        const std::string& nve = lista[j].NVE;
        Gerador.wCampo(TC::tcStr, "I05a", "NVE", 6, 6, 0, nve, "Nomenclatura de Valor Aduaneiro e Estatística");
        if (!ValidarNVE(nve))
            Gerador.wAlerta("I05a", "NVE", "Nomenclatura de Valor Aduaneiro e Estatística", kMsgConteudoInvalido);
    }
    // The limit is reported, not enforced: with nine entries all nine tags are written and one
    // alert follows. The other lists in this part of the writer work the same way.
    if (lista.Count() > 8) AlertaOcorrencias("I05a", "NVE", "Numero do item", 8);
}

// Writes the import declarations of item i. Each one encloses its additions, so GerarGrupoAdi is
// called before the group is closed and receives both indexes to find its list.
void TNFeW::GerarGrupoDI(int i) {
    const double V = VersaoDF();
    const TDICollection& lista = NFe.Det[i].Prod.DI;
    for (int j = 0; j < lista.Count(); ++j) {
        const TDICollectionItem& di = lista[j];
        Gerador.wGrupo("DI", "I18");
        Gerador.wCampo(TC::tcStr, "I19", "nDI", 1, 12, 1, di.nDi, "Numero do Documento de Importação DI/DSI/DA");
        // The field may hold either kind of number, so the alert is raised only when both
        // validators refuse it.
        if (!ValidarNumeroDSI(di.nDi) && !ValidarNumeroDI(di.nDi))
            Gerador.wAlerta("I19", "nDI", "Numero do Documento de Importação DI/DSI/DA", kMsgConteudoInvalido);
        Gerador.wCampo(TC::tcDat, "I20", "dDI", 10, 10, 1, di.dDi, "Data de registro da DI/DSI/DA");
        Gerador.wCampo(TC::tcStr, "I21", "xLocDesemb", 1, 60, 1, di.xLocDesemb, "Local de Desembaraço");
        Gerador.wCampo(TC::tcStr, "I22", "UFDesemb", 2, 2, 1, di.UFDesemb,
                       "Sigla da UF onde ocorreu o Desembaraço Aduaneiro");
        if (!UFBrasileira(di.UFDesemb))
            Gerador.wAlerta("I22", "UFDesemb", "Sigla da UF onde ocorreu o Desembaraço Aduaneiro",
                            kMsgConteudoInvalido);
        Gerador.wCampo(TC::tcDat, "I23", "dDesemb", 10, 10, 1, di.dDesemb, "Data do Desembaraço Aduaneiro");
        // The transport, intermediation and third-party fields belong to layouts from 3.00 on and
        // stand between the clearance date and the exporter code. An older layout goes straight
        // from one to the other.
        if (V >= 3) {
            Gerador.wCampo(TC::tcStr, "I23a", "tpViaTransp", 2, 2, 1, TdfeTipoViaTranspToStr(di.tpViaTransp),
                           "Via de Transporte Internacional");
            // The freight surcharge is required for sea transport only. For other means of
            // transport the field stays optional.
            Gerador.wCampo(TC::tcDe2, "I23b", "vAFRMM", 0, 15,
                           di.tpViaTransp == TdfeTipoViaTransp::tvMaritima ? 1 : 0, di.vAFRMM, "Valor da AFRMM");
            Gerador.wCampo(TC::tcStr, "I23c", "tpIntermedio", 1, 1, 1, TdfeTipoIntermedioToStr(di.tpIntermedio),
                           "Forma de Importação");
            // The third party is a company or a person: a CPF stays a CPF.
            if (!core::Trim(di.CNPJ).empty()) Gerador.wCampoCNPJCPF("I23d", "I23d1", di.CNPJ, false, false);
            // Optional, so the state is checked only when one was given; UFDesemb above is
            // required and is checked every time.
            Gerador.wCampo(TC::tcStr, "I23e", "UFTerceiro", 2, 2, 0, di.UFTerceiro, "Sigla da UF");
            if (!di.UFTerceiro.empty() && !UFBrasileira(di.UFTerceiro))
                Gerador.wAlerta("I23e", "UFTerceiro", "Sigla da UF", kMsgConteudoInvalido);
        }
        Gerador.wCampo(TC::tcStr, "I24", "cExportador", 1, 60, 1, di.cExportador, "Código do exportador");
        GerarGrupoAdi(i, j);
        Gerador.wGrupo("/DI");
    }
    if (lista.Count() > 100) AlertaOcorrencias("I18", "DI", "Numero do item", 100);
}

// Writes the additions of declaration j of item i; k runs over the additions. It must be called
// while the DI group is open.
void TNFeW::GerarGrupoAdi(int i, int j) {
    const TAdiCollection& lista = NFe.Det[i].Prod.DI[j].adi;
    for (int k = 0; k < lista.Count(); ++k) {
        const TAdiCollectionItem& adi = lista[k];
        Gerador.wGrupo("adi", "I25");
        // Optional from 4.00: an addition without a number writes none.
        Gerador.wCampo(TC::tcInt, "I26", "nAdicao", 1, 3, VersaoDF() >= 4 ? 0 : 1, adi.nAdicao, "Numero da Adição");
        Gerador.wCampo(TC::tcInt, "I27", "nSeqAdic", 1, 3, 1, adi.nSeqAdi,
                       "Numero seqüencial do item dentro da adição");
        Gerador.wCampo(TC::tcStr, "I28", "cFabricante", 1, 60, 1, adi.cFabricante, "Fabricante");
        Gerador.wCampo(TC::tcDe2, "I29", "vDescDI", 0, 15, 0, adi.vDescDI, "Valor do desconto do item da DI – adição");
        if (VersaoDF() >= 3.1) {
            Gerador.wCampo(TC::tcStr, "I29a", "nDraw", 9, 11, 0, adi.nDraw, "Número do Drawback");
            // The field is optional, so a blank drawback number is no error and is kept away from
            // the validator. The same pairing is used for the export group.
            if (!core::Trim(adi.nDraw).empty() && !ValidarNumeroDrawback(adi.nDraw))
                Gerador.wAlerta("I29a", "nDraw", "Número do Drawback", kMsgConteudoInvalido);
        }
        Gerador.wGrupo("/adi");
    }
    // Every import declaration holds at least one addition.
    if (lista.Count() == 0) Gerador.wAlerta("I25", "adi", "Adições", kMsgNenhumValor);
    if (lista.Count() > 100) AlertaOcorrencias("I25", "adi", "Numero do item", 100);
}

// Writes the export details of item i. An entry may hold a drawback number, the indirect export
// group, or both.
void TNFeW::GerarGrupoDetExport(int i) {
    if (VersaoDF() < 3.1) return;
    const TdetExportCollection& lista = NFe.Det[i].Prod.detExport;
    for (int j = 0; j < lista.Count(); ++j) {
        const TdetExportCollectionItem& e = lista[j];
        Gerador.wGrupo("detExport", "I50");
        Gerador.wCampo(TC::tcStr, "I51", "nDraw", 9, 11, 0, e.nDraw, "Número do Drawback");
        if (!core::Trim(e.nDraw).empty() && !ValidarNumeroDrawback(e.nDraw))
            Gerador.wAlerta("I51", "nDraw", "Número do Drawback", kMsgConteudoInvalido);
        // Either value is enough to open the group, but inside it both are required. An entry with
        // a registration number and no access key therefore gets its group, and the missing key
        // shows up as a problem instead of the whole group being left out silently.
        if (!e.nRE.empty() || !e.chNFe.empty()) {
            Gerador.wGrupo("exportInd", "I52");
            Gerador.wCampo(TC::tcStr, "I53", "nRE", 12, 12, 1, e.nRE, "Número do Registro de Exportação");
            if (!ValidarNumeroRE(e.nRE))
                Gerador.wAlerta("I53", "nRE", "Número do Registro de Exportação", kMsgConteudoInvalido);
            Gerador.wCampo(TC::tcEsp, "I54", "chNFe", 44, 44, 1, SomenteDigitos(e.chNFe),
                           "Chave de acesso das NF-e referenciadas");
            if (!ValidarChaveAcesso(e.chNFe))
                Gerador.wAlerta("I54", "chNFe", "Chave de acesso das NF-e referenciadas", kMsgConteudoInvalido);
            Gerador.wCampo(TC::tcDe4, "I55", "qExport", 0, 15, 1, e.qExport, "Qtde Exportada");
            Gerador.wGrupo("/exportInd");
        }
        Gerador.wGrupo("/detExport");
    }
    if (lista.Count() > 500) AlertaOcorrencias("I50", "detExport", "Numero do item", 500);
}

// Writes the batches of the item. They are kept in a list of their own, separate from the batch
// fields of the medicine entries, which the writer uses below 4.00 only.
void TNFeW::GerarGrupoRastro(int i) {
    // GerarGrupoProd tests the version as well; with the guard here the group stays out of older
    // layouts whoever calls the method.
    if (VersaoDF() < 4) return;
    const TrastroCollection& lista = NFe.Det[i].Prod.rastro;
    for (int j = 0; j < lista.Count(); ++j) {
        const TrastroCollectionItem& r = lista[j];
        Gerador.wGrupo("rastro", "I80");
        Gerador.wCampo(TC::tcStr, "I81", "nLote", 1, 20, 1, r.nLote, "Número do Lote do medicamento");
        Gerador.wCampo(TC::tcDe3, "I82", "qLote", 0, 11, 1, r.qLote, "Quantidade de produto no Lote do medicamento");
        Gerador.wCampo(TC::tcDat, "I83", "dFab", 10, 10, 1, r.dFab, "Data de fabricação");
        Gerador.wCampo(TC::tcDat, "I84", "dVal", 10, 10, 1, r.dVal, "Data de validade");
        // The aggregation code is the only optional field of the group.
        Gerador.wCampo(TC::tcStr, "I85", "cAgreg", 1, 20, 0, r.cAgreg, "Código de Agregação");
        Gerador.wGrupo("/rastro");
    }
    if (lista.Count() > 500) AlertaOcorrencias("I80", "rastro", "Numero do item", 500);
}

// ===========================================================================
// Special product groups.

void TNFeW::GerarGrupoVeicProd(int i) {
    const double V = VersaoDF();
    const TveicProd& v = NFe.Det[i].Prod.veicProd;
    // The chassis alone decides if the item is a vehicle. Without it the other vehicle fields are
    // ignored, even when filled, and no alert is raised.
    if (core::Trim(v.chassi).empty()) return;

    // Every field of the group is required by the layout: the minimum sizes
    // below make an empty one a reported problem instead of an empty tag.
    Gerador.wGrupo("veicProd", "J01");
    Gerador.wCampo(TC::tcStr, "J02", "tpOp", 1, 1, 1, TdfeTipoOperacaoToStr(v.tpOP), "Tipo da operação");
    Gerador.wCampo(TC::tcStr, "J03", "chassi", 17, 17, 1, v.chassi, "Número do chassi");
    Gerador.wCampo(TC::tcStr, "J04", "cCor", 4, 4, 1, v.cCor, "Cor do Veículo");
    Gerador.wCampo(TC::tcStr, "J05", "xCor", 1, 40, 1, v.xCor, "Descrição da Cor");
    Gerador.wCampo(TC::tcStr, "J06", "pot", 1, 4, 1, v.pot, "Potência Motor");
    // The tag was renamed in layout 2.00 while the value, the id and the size stayed the same. The
    // towing capacity below has the same kind of switch, from CMKG to CMT.
    Gerador.wCampo(TC::tcStr, "J07", V >= 2 ? "cilin" : "CM3", 4, 4, 1, v.Cilin, "Cilindradas");
    Gerador.wCampo(TC::tcStr, "J08", "pesoL", 1, 9, 1, v.pesoL, "Peso Líquido (em kg)");
    Gerador.wCampo(TC::tcStr, "J09", "pesoB", 1, 9, 1, v.pesoB, "Peso Bruto (em kg)");
    Gerador.wCampo(TC::tcStr, "J10", "nSerie", 1, 9, 1, v.nSerie, "Número de série");
    Gerador.wCampo(TC::tcStr, "J11", "tpComb", 2, 2, 1, v.tpComb, "Tipo de combustível");
    Gerador.wCampo(TC::tcStr, "J12", "nMotor", 1, 21, 1, v.nMotor, "Número de Motor");
    Gerador.wCampo(TC::tcStr, "J13", V >= 2 ? "CMT" : "CMKG", 9, 9, 1, v.CMT, "Capacidade Máxima de Tração");
    Gerador.wCampo(TC::tcStr, "J14", "dist", 1, 4, 1, v.dist, "Distância entre os eixos");
    Gerador.wCampo(TC::tcInt, "J16", "anoMod", 4, 4, 1, v.anoMod, "Ano do Modelo de Fabricação");
    Gerador.wCampo(TC::tcInt, "J17", "anoFab", 4, 4, 1, v.anoFab, "Ano de Fabricação");
    Gerador.wCampo(TC::tcStr, "J18", "tpPint", 1, 1, 1, v.tpPint, "Tipo de Pintura");
    Gerador.wCampo(TC::tcInt, "J19", "tpVeic", 1, 2, 1, v.tpVeic, "Tipo de Veículo");
    Gerador.wCampo(TC::tcInt, "J20", "espVeic", 1, 1, 1, v.espVeic, "Espécie de veículo");
    Gerador.wCampo(TC::tcStr, "J21", "VIN", 1, 1, 1, v.VIN, "Condição do VIN");
    Gerador.wCampo(TC::tcStr, "J22", "condVeic", 1, 1, 1, TdfeCondicaoVeiculoToStr(v.condVeic),
                   "Condições do Veículo");
    Gerador.wCampo(TC::tcStr, "J23", "cMod", 1, 6, 1, v.cMod, "Modelo do Veículo");
    // These three fields joined the end of the group in layout 2.00 and are required from then on.
    if (V >= 2) {
        Gerador.wCampo(TC::tcStr, "J24", "cCorDENATRAN", 1, 2, 1, v.cCorDENATRAN, "Código da Cor DENATRAN");
        Gerador.wCampo(TC::tcInt, "J25", "lota", 1, 3, 1, v.lota, "Indicador de lotação");
        Gerador.wCampo(TC::tcInt, "J26", "tpRest", 1, 1, 1, v.tpRest, "Restrição");
    }
    Gerador.wGrupo("/veicProd");
}

// Writes one med group per medicine. The version picks one of two sets of fields, and the maximum
// consumer price closes the group in both.
void TNFeW::GerarGrupoMed(int i) {
    const double V = VersaoDF();
    const TmedCollection& lista = NFe.Det[i].Prod.med;
    for (int j = 0; j < lista.Count(); ++j) {
        const TmedCollectionItem& m = lista[j];
        Gerador.wGrupo("med", "K01");
        // From 4.00 the medicine is identified by its ANVISA code, and batch data left in this
        // entry is not written; it has to be supplied in the rastro list. Before 4.00 the batch is
        // described here and the ANVISA code is ignored.
        if (V >= 4) {
            Gerador.wCampo(TC::tcStr, "K01a", "cProdANVISA", 13, 13, 1, m.cProdANVISA, "Código de Produto da ANVISA");
        } else {
            Gerador.wCampo(TC::tcStr, "K02", "nLote", 1, 20, 1, m.nLote, "Número do Lote do medicamento");
            Gerador.wCampo(TC::tcDe3, "K03", "qLote", 0, 11, 1, m.qLote,
                           "Quantidade de produto no Lote do medicamento");
            Gerador.wCampo(TC::tcDat, "K04", "dFab", 10, 10, 1, m.dFab, "Data de fabricação");
            Gerador.wCampo(TC::tcDat, "K05", "dVal", 10, 10, 1, m.dVal, "Data de validade");
        }
        Gerador.wCampo(TC::tcDe2, "K06", "vPMC", 0, 15, 1, m.vPMC, "Preço Máximo ao Consumidor");
        Gerador.wGrupo("/med");
    }
    // From 4.00 an item carries one medicine; its batches go to rastro.
    if (V >= 4 && lista.Count() > 1)
        AlertaOcorrencias("K01", "med", "Numero do item", 1);
    else if (lista.Count() > 500)
        AlertaOcorrencias("K01", "med", "Numero do item", 500);
}

// Writes one group per weapon, the same in all layouts, so no version is read here. All four
// fields are required.
void TNFeW::GerarGrupoArma(int i) {
    const TarmaCollection& lista = NFe.Det[i].Prod.arma;
    for (int j = 0; j < lista.Count(); ++j) {
        const TarmaCollectionItem& a = lista[j];
        Gerador.wGrupo("arma", "L01");
        Gerador.wCampo(TC::tcStr, "L02", "tpArma", 1, 1, 1, TdfeTipoArmaToStr(a.tpArma),
                       "Indicador do tipo de arma de fogo");
        Gerador.wCampo(TC::tcStr, "L03", "nSerie", 1, 15, 1, a.nSerie, "Número de série");
        Gerador.wCampo(TC::tcStr, "L04", "nCano", 1, 15, 1, a.nCano, "Numero de série do cano");
        Gerador.wCampo(TC::tcStr, "L05", "descr", 1, 256, 1, a.descr, "Descrição completa");
        Gerador.wGrupo("/arma");
    }
    if (lista.Count() > 500) AlertaOcorrencias("L01", "arma", "Numero do item", 500);
}

void TNFeW::GerarGrupoComb(int i) {
    const double V = VersaoDF();
    const TComb& c = NFe.Det[i].Prod.comb;
    // The ANP product code decides if the item is a fuel. With 0 or less the whole group is
    // skipped, whatever else is filled, including the CIDE and pump data that hang below it.
    if (c.cProdANP <= 0) return;

    Gerador.wGrupo("comb", "L01");
    Gerador.wCampo(TC::tcInt, "L102", "cProdANP", 9, 9, 1, c.cProdANP, "Código do produto ANP");
    // Bounded on both sides: 3.10 has this single gas percentage, and from 4.00 the fields of the
    // next block take its place.
    if (V >= 3.1 && V < 4)
        Gerador.wCampo(TC::tcDe4, "L102a", "pMixGN", 0, 6, 0, c.pMixGN, "Percentual de Gás Natural");
    if (V >= 4) {
        Gerador.wCampo(TC::tcStr, "LA03", "descANP", 2, 95, 1, c.descANP, "Descrição do produto conforme ANP");
        // Percentages up to 100 with four decimals ("100.0000").
        Gerador.wCampo(TC::tcDe4, "LA03a", "pGLP", 1, 7, 0, c.pGLP,
                       "Percentual do GLP derivado do petróleo no produto GLP");
        Gerador.wCampo(TC::tcDe4, "LA03b", "pGNn", 1, 7, 0, c.pGNn,
                       "Percentual de Gás Natural Nacional – GLGNn para o produto GLP");
        Gerador.wCampo(TC::tcDe4, "LA03c", "pGNi", 1, 7, 0, c.pGNi,
                       "Percentual de Gás Natural Importado – GLGNi para o produto GLP");
        Gerador.wCampo(TC::tcDe2, "LA03d", "vPart", 1, 15, 0, c.vPart, "Valor de partida");
    }
    // The field is optional in the layout, but the test has already shown that there is a value,
    // so it can be written as required.
    if (!core::Trim(c.CODIF).empty())
        Gerador.wCampo(TC::tcEsp, "L103", "CODIF", 0, 21, 1, c.CODIF, "Código de autorização / registro do CODIF");
    if (c.qTemp != kZero)
        Gerador.wCampo(TC::tcDe4, "L104", "qTemp", 1, 16, 1, c.qTemp,
                       "Quantidade de combustível faturada à temperatura ambiente.");

    // True when one or more of the eight ICMS amounts is positive. The consumption state in
    // ICMSCons is not looked at, so that state alone does not select the old form.
    const bool icmsAntigo = c.ICMS.vBCICMS > kZero || c.ICMS.vICMS > kZero || c.ICMS.vBCICMSST > kZero ||
                            c.ICMS.vICMSST > kZero || c.ICMSInter.vBCICMSSTDest > kZero ||
                            c.ICMSInter.vICMSSTDest > kZero || c.ICMSCons.vBCICMSSTCons > kZero ||
                            c.ICMSCons.vICMSSTCons > kZero;
    // Only layouts before 2.00 with ICMS amounts take this form, where the consumption state is
    // written inside ICMSCons. All other cases, including an old layout without amounts, write the
    // state directly in comb and place it before CIDE. The two states come from different fields,
    // ICMSCons.UFcons and comb.UFcons.
    if (V < 2 && icmsAntigo) {
        GerarGrupoCIDE(i);
        GerarGrupoICMSComb(i);
        GerarGrupoICMSInter(i);
        GerarGrupoICMSCons(i);
    } else {
        Gerador.wCampo(TC::tcStr, "L120", "UFCons", 2, 2, 1, c.UFcons, "Sigla da UF de consumo");
        if (!SiglaUFValida(c.UFcons)) Gerador.wAlerta("L120", "UFcons", "Sigla da UF de consumo", kMsgConteudoInvalido);
        GerarGrupoCIDE(i);
        // The nozzle number marks the presence of pump readings. Both conditions are tested here
        // because the method called has no guard of its own.
        if (c.encerrante.nBico > 0 && V >= 3.1) GerarGrupoEncerrante(i);
    }
    Gerador.wGrupo("/comb");
}

void TNFeW::GerarGrupoCIDE(int i) {
    const TCIDE& cide = NFe.Det[i].Prod.comb.CIDE;
    // One positive value is enough to write the group, and then all three fields go out as
    // required. With vCIDE 10 and the other two at zero, those two are still written or reported.
    if (!(cide.qBCProd > kZero || cide.vAliqProd > kZero || cide.vCIDE > kZero)) return;
    Gerador.wGrupo("CIDE", "L105");
    Gerador.wCampo(TC::tcDe4, "L106", "qBCProd", 1, 16, 1, cide.qBCProd, "BC da CIDE");
    Gerador.wCampo(TC::tcDe4, "L107", "vAliqProd", 1, 15, 1, cide.vAliqProd, "Valor da alíquota (em reais)");
    Gerador.wCampo(TC::tcDe2, "L108", "vCIDE", 1, 15, 1, cide.vCIDE, "Valor da CIDE");
    Gerador.wGrupo("/CIDE");
}

// Opens its group at once, so the caller must have made sure that the item has pump readings and
// that the layout knows the group. The pump number is the only optional field; nozzle, tank and
// both readings are required.
void TNFeW::GerarGrupoEncerrante(int i) {
    const Tencerrante& e = NFe.Det[i].Prod.comb.encerrante;
    Gerador.wGrupo("encerrante", "LA11");
    Gerador.wCampo(TC::tcInt, "LA12", "nBico", 1, 3, 1, e.nBico, "Número de identificação do bico");
    Gerador.wCampo(TC::tcInt, "LA13", "nBomba", 1, 3, 0, e.nBomba, "Número de identificação da bomba");
    Gerador.wCampo(TC::tcInt, "LA14", "nTanque", 1, 3, 1, e.nTanque, "Número de identificação do tanque");
    Gerador.wCampo(TC::tcDe3, "LA15", "vEncIni", 1, 15, 1, e.vEncIni, "Valor do Encerrante no início do abastecimento");
    Gerador.wCampo(TC::tcDe3, "LA16", "vEncFin", 1, 15, 1, e.vEncFin, "Valor do Encerrante no final do abastecimento");
    Gerador.wGrupo("/encerrante");
}

// Has no guard of its own: once the old form is chosen the group is written, even if only the
// interstate or consumption amounts led there and these four are zero.
void TNFeW::GerarGrupoICMSComb(int i) {
    const TICMSComb& icms = NFe.Det[i].Prod.comb.ICMS;
    Gerador.wGrupo("ICMSComb", "L109");
    Gerador.wCampo(TC::tcDe2, "L110", "vBCICMS", 1, 15, 1, icms.vBCICMS, "BC do ICMS");
    Gerador.wCampo(TC::tcDe2, "L111", "vICMS", 1, 15, 1, icms.vICMS, "Valor do ICMS");
    Gerador.wCampo(TC::tcDe2, "L112", "vBCICMSST", 1, 15, 1, icms.vBCICMSST, "BC do ICMS ST retido");
    Gerador.wCampo(TC::tcDe2, "L113", "vICMSST", 1, 15, 1, icms.vICMSST, "Valor do ICMS Substituição Tributaria");
    Gerador.wGrupo("/ICMSComb");
}

// Writes the amounts for the destination state only when one of the two is positive; then both are
// required.
void TNFeW::GerarGrupoICMSInter(int i) {
    const TICMSInter& inter = NFe.Det[i].Prod.comb.ICMSInter;
    if (!(inter.vBCICMSSTDest > kZero || inter.vICMSSTDest > kZero)) return;
    Gerador.wGrupo("ICMSInter", "L114");
    Gerador.wCampo(TC::tcDe2, "L115", "vBCICMSSTDest", 1, 15, 1, inter.vBCICMSSTDest, "BC do ICMS ST da UF de destino");
    Gerador.wCampo(TC::tcDe2, "L116", "vICMSSTDest", 1, 15, 1, inter.vICMSSTDest,
                   "Valor do ICMS Substituição Tributaria da UF de Destino");
    Gerador.wGrupo("/ICMSInter");
}

void TNFeW::GerarGrupoICMSCons(int i) {
    const TICMSCons& cons = NFe.Det[i].Prod.comb.ICMSCons;
    // Besides the amounts, a filled consumption state is enough to open this group. The state is
    // required inside it, so amounts without a state are reported as a problem.
    if (!(cons.vBCICMSSTCons > kZero || cons.vICMSSTCons > kZero || !core::Trim(cons.UFcons).empty())) return;
    Gerador.wGrupo("ICMSCons", "L117");
    Gerador.wCampo(TC::tcDe2, "L118", "vBCICMSSTCons", 1, 15, 1, cons.vBCICMSSTCons, "Valor do ICMS ST da UF de consumo");
    Gerador.wCampo(TC::tcDe2, "L119", "vICMSSTCons", 1, 15, 1, cons.vICMSSTCons,
                   "Valor do ICMS Substituição Tributaria da UF de Consumo");
    Gerador.wCampo(TC::tcStr, "L120", "UFCons", 2, 2, 1, cons.UFcons, "Sigla da UF de consumo");
    if (!SiglaUFValida(cons.UFcons)) Gerador.wAlerta("L120", "UFcons", "Sigla da UF de consumo", kMsgConteudoInvalido);
    Gerador.wGrupo("/ICMSCons");
}

} // namespace nfe
