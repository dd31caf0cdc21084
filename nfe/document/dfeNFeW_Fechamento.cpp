// Closing groups of the invoice: total (ICMSTot, ISSQNtot, retTrib), transp
// (carrier, retained ICMS, vehicles, trailers, volumes and seals), cobr
// (invoice and instalments), pag (payments and change), infAdic (texts,
// observations, referenced processes), exporta, compra and cana.
//
// The totals are copied as they stand in the model: the writer neither sums
// the items nor compares with them.
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeNFeW.h"

namespace nfe {

namespace {

using core::Currency;
using TC = TdfeTipoCampo;

// Zero and negative amounts both count as absent, so a group tested only through this function is
// not opened by a negative value.
bool Positivo(Currency c) { return c.Raw() > 0; }
// The margin absorbs binary rounding of the version number: a 3.1 held as 3.0999999999 still
// passes a limit of 3.1, while 3.0 does not.
bool Desde(double versao, double limite) { return versao >= limite - 1e-9; }
// A text made only of blanks counts as unfilled. This is wider than empty(), which a single space
// already defeats, so swapping the two changes which groups get written.
bool Preenchido(const std::string& texto) { return !core::Trim(texto).empty(); }

// Money fields share this shape: two decimals and 1 to 15 characters. Callers choose only
// ocorrencias, 1 where the field is required and 0 where it is optional.
void wValor(TGerador& g, std::string_view ID, std::string_view TAG, int ocorrencias, Currency valor,
            std::string_view Descricao) {
    g.wCampo(TC::tcDe2, ID, TAG, 1, 15, ocorrencias, valor, Descricao);
}

// Used for codes and registrations that fail a check. The field is still written with the refused
// value; the alert only makes the final result false.
const std::string kConteudoInvalido = "Conteúdo inválido";
// Several tags share this description, so in an alert it is the ID and the tag that tell which
// field is meant.
const std::string kDescValorICMS = "Valor do ICMS";
const std::string kDescVServ =
    "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço";


} // namespace

// ===========================================================================
// total

void TNFeW::GerarGrupoTotal() {
    // This group is opened without a condition. ICMSTot is always written inside it, while
    // ISSQNtot and retTrib decide for themselves and may add nothing.
    Gerador.wGrupo("total", "W01");
    GerarGrupoICMSTot();
    GerarGrupoISSQNtot();
    GerarGrupoRetTrib();
    Gerador.wGrupo("/total");
}

// The fields follow the sequence of the layout, which is why the version branches sit between
// common fields instead of being gathered at the end. Under 4.00, for example, vFCP must come
// after the 3.10 block and before vBCST, and vFCPST between vST and vProd. A new field has to go
// into its exact place, not next to the others of its version.
void TNFeW::GerarGrupoICMSTot() {
    const TICMSTot& t = NFe.Total.ICMSTot;
    const double versao = VersaoDF();
    const bool v310 = Desde(versao, 3.1);
    const bool v400 = Desde(versao, 4.0);

    Gerador.wGrupo("ICMSTot", "W02");
    wValor(Gerador, "W03", "vBC", 1, t.vBC, "Valor da BC do ICMS");
    wValor(Gerador, "W04", "vICMS", 1, t.vICMS, kDescValorICMS);
    // A 2.00 or 3.00 document goes straight from vICMS to vBCST; a 3.10 one adds these four but
    // not the FCP totals below, which need 4.00.
    if (v310) {
        wValor(Gerador, "W04a", "vICMSDeson", 1, t.vICMSDeson, "Valor do ICMS Desoneração");
        wValor(Gerador, "W04c", "vFCPUFDest", 1, t.vFCPUFDest, kDescValorICMS);
        wValor(Gerador, "W04e", "vICMSUFDest", 0, t.vICMSUFDest, kDescValorICMS);
        wValor(Gerador, "W04g", "vICMSUFRemet", 0, t.vICMSUFRemet, kDescValorICMS);
    }
    if (v400)
        wValor(Gerador, "W04h", "vFCP", 1, t.vFCP, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
    wValor(Gerador, "W05", "vBCST", 1, t.vBCST, "Valor da BC do ICMS ST");
    wValor(Gerador, "W06", "vST", 1, t.vST, "Valor TOTAL Icms substituição Tributária");
    if (v400) {
        wValor(Gerador, "W06a", "vFCPST", 1, t.vFCPST, "Valor do FCP retido por Substituição Tributária");
        wValor(Gerador, "W06b", "vFCPSTRet", 1, t.vFCPSTRet, "Valor do FCP retido por Substituição Tributária");
    }
    wValor(Gerador, "W07", "vProd", 1, t.vProd, "Valor Total Bruto dos Produtos ou Serviços");
    wValor(Gerador, "W08", "vFrete", 1, t.vFrete, "Valor Total do Frete");
    wValor(Gerador, "W09", "vSeg", 1, t.vSeg, "Valor Total do Seguro");
    wValor(Gerador, "W10", "vDesc", 1, t.vDesc, "Valor do desconto");
    wValor(Gerador, "W11", "vII", 1, t.vII, "Valor do Imposto de Importação");
    wValor(Gerador, "W12", "vIPI", 1, t.vIPI, "Valor do Imposto sobre Produtos Industrializados");
    // Returned IPI has its own total only from 4.00; an earlier layout goes from vIPI to vPIS.
    if (v400) wValor(Gerador, "W12a", "vIPIDevol", 1, t.vIPIDevol, "Valor do IPI Devolvido");
    wValor(Gerador, "W13", "vPIS", 1, t.vPIS, "Valor do PIS");
    wValor(Gerador, "W14", "vCOFINS", 1, t.vCOFINS, "Valor do COFINS");
    wValor(Gerador, "W15", "vOutro", 1, t.vOutro, "Outras Despesas Acessórias");
    wValor(Gerador, "W16", "vNF", 1, t.vNF, "Valor Total do DF-e");
    wValor(Gerador, "W16a", "vTotTrib", 0, t.vTotTrib, "Valor Aproximado Total de Tributos");
    Gerador.wGrupo("/ICMSTot");
}

void TNFeW::GerarGrupoISSQNtot() {
    const TISSQNtot& t = NFe.Total.ISSQNtot;
    // The version also decides which values may open the group. A 3.00 document holding only
    // vDeducao writes nothing, because that field is not written before 3.10 and the group would
    // come out empty.
    const bool v310 = Desde(VersaoDF(), 3.1);
    // Written when it holds anything the layout of the version carries.
    if (!(Positivo(t.vServ) || Positivo(t.vBC) || Positivo(t.vISS) || Positivo(t.vPIS) || Positivo(t.vCOFINS) ||
          (v310 && (t.dCompet.Value != 0 || Positivo(t.vDeducao) || Positivo(t.vOutro) || Positivo(t.vDescIncond) ||
                    Positivo(t.vDescCond) || Positivo(t.vISSRet)))))
        return;

    Gerador.wGrupo("ISSQNtot", "W17");
    wValor(Gerador, "W18", "vServ", 0, t.vServ, kDescVServ);
    wValor(Gerador, "W19", "vBC", 0, t.vBC, "Valor da BC do ICMS");
    wValor(Gerador, "W20", "vISS", 0, t.vISS, "Valor do Imposto sobre Serviço");
    wValor(Gerador, "W21", "vPIS", 0, t.vPIS, "Valor do PIS");
    wValor(Gerador, "W22", "vCOFINS", 0, t.vCOFINS, "Valor do COFINS");
    if (v310) {
        // Once the group is open in 3.10 or later the service date is required, unlike the amounts
        // around it. A document with only vServ filled therefore still asks for a date.
        Gerador.wCampo(TC::tcDat, "W22a", "dCompet", 10, 10, 1, t.dCompet, "Data da Prestação do Serviço");
        wValor(Gerador, "W22b", "vDeducao", 0, t.vDeducao, "Valor da Dedução");
        wValor(Gerador, "W22c", "vOutro", 0, t.vOutro, "Valor Outras Deduções");
        wValor(Gerador, "W22d", "vDescIncond", 0, t.vDescIncond, "Valor Desconto Incondicionado");
        wValor(Gerador, "W22e", "vDescCond", 0, t.vDescCond, "Valor Desconto Condicionado");
        wValor(Gerador, "W22f", "vISSRet", 0, t.vISSRet, "Valor Retenção ISS");
        // The "none" value is held back here, so it never reaches the conversion to a layout code.
        if (t.cRegTrib != TdfeRegTribISSQN::RTISSNenhum)
            Gerador.wCampo(TC::tcStr, "W22g", "cRegTrib", 1, 1, 0, TdfeRegTribISSQNToStr(t.cRegTrib),
                           "Código do Regime Especial de Tributação");
    }
    Gerador.wGrupo("/ISSQNtot");
}

void TNFeW::GerarGrupoRetTrib() {
    const TretTrib& r = NFe.Total.retTrib;
    // Any one of the seven amounts opens the group, and the same seven are then offered as
    // optional fields. Keep the test and the list in step: an amount missing from the test would
    // be dropped whenever it stands alone.
    if (!(Positivo(r.vRetPIS) || Positivo(r.vRetCOFINS) || Positivo(r.vRetCSLL) || Positivo(r.vBCIRRF) ||
          Positivo(r.vIRRF) || Positivo(r.vBCRetPrev) || Positivo(r.vRetPrev)))
        return;
    Gerador.wGrupo("retTrib", "W23");
    wValor(Gerador, "W24", "vRetPIS", 0, r.vRetPIS, "Valor Retido do PIS");
    wValor(Gerador, "W25", "vRetCOFINS", 0, r.vRetCOFINS, "Valor Retido do COFINS");
    wValor(Gerador, "W26", "vRetCSLL", 0, r.vRetCSLL, "Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO");
    wValor(Gerador, "W27", "vBCIRRF", 0, r.vBCIRRF, "Base de Cálculo do IRRF");
    wValor(Gerador, "W28", "vIRRF", 0, r.vIRRF, "Valor do Imposto de Renda Retido na Fonte");
    wValor(Gerador, "W29", "vBCRetPrev", 0, r.vBCRetPrev, "Base de Cálculo da Retenção da Previdência Social");
    wValor(Gerador, "W30", "vRetPrev", 0, r.vRetPrev, "Valor da Retenção da Previdência Social");
    Gerador.wGrupo("/retTrib");
}

// ===========================================================================
// cobr

namespace {
// Both cobr and fat ask this question, so they cannot disagree about whether an invoice exists. If
// each had its own test, cobr could be opened with nothing inside.
bool TemFatura(const TFat& fat) {
    return Preenchido(fat.nFat) || Positivo(fat.vOrig) || Positivo(fat.vDesc) || Positivo(fat.vLiq);
}
} // namespace

void TNFeW::GerarGrupoCobr() {
    const TCobr& cobr = NFe.Cobr;
    // Instalments alone are enough. With a blank invoice and two instalments, cobr is written
    // holding two dup groups and no fat.
    if (!TemFatura(cobr.Fat) && cobr.Dup.Count() == 0) return;
    Gerador.wGrupo("cobr", "Y01");
    GerarGrupoFat();
    GerarGrupoDup();
    Gerador.wGrupo("/cobr");
}

void TNFeW::GerarGrupoFat() {
    const TFat& fat = NFe.Cobr.Fat;
    // Repeats the caller's test because cobr may have been opened by the instalments only.
    if (!TemFatura(fat)) return;
    Gerador.wGrupo("fat", "Y02");
    Gerador.wCampo(TC::tcStr, "Y03", "nFat", 1, 60, 0, fat.nFat, "Número da fatura");
    wValor(Gerador, "Y04", "vOrig", 0, fat.vOrig, "Valor Original da Fatura");
    wValor(Gerador, "Y05", "vDesc", 0, fat.vDesc, "Valor do desconto");
    wValor(Gerador, "Y06", "vLiq", 0, fat.vLiq, "Valor Líquido da Fatura");
    Gerador.wGrupo("/fat");
}

void TNFeW::GerarGrupoDup() {
    const TDupCollection& dups = NFe.Cobr.Dup;
    for (int j = 0; j < dups.Count(); ++j) {
        const TDupCollectionItem& dup = dups.Items(j);
        Gerador.wGrupo("dup", "Y07");
        Gerador.wCampo(TC::tcStr, "Y08", "nDup", 1, 60, 0, dup.nDup, "Número da duplicata");
        Gerador.wCampo(TC::tcDat, "Y09", "dVenc", 10, 10, 0, dup.dVenc, "Data de vencimento");
        // The amount is the one required field of an instalment; its number and due date may be
        // missing without an alert.
        wValor(Gerador, "Y10", "vDup", 1, dup.vDup, "Valor da duplicata");
        Gerador.wGrupo("/dup");
    }
    // Nothing is cut off at the limit: 121 instalments give 121 dup groups and a single alert.
    if (dups.Count() > 120) AlertaOcorrencias("Y07", "dup", "Numero do item", 120);
}

// ===========================================================================
// pag

namespace {

// Works in three steps: settle whether the brand is written, settle whether there is anything to
// write, then leave early or write the group. For example, a PIX payment with a CNPJ writes no
// card in 3.10 but does in 4.00, and a credit card holding only cAut writes one from 4.00 only.
void GerarCartao(TGerador& g, const TpagCollectionItem& pag, bool desde400) {
    // Before 4.00 the group belongs to card payments; from 4.00 it also
    // carries PIX, boletos and the other electronic payments, so every
    // payment that holds one writes it.
    const bool cartao = pag.tPag == TdfeFormaPagamento::fpCartaoCredito ||
                        pag.tPag == TdfeFormaPagamento::fpCartaoDebito;
    // The brand goes with the card's CNPJ, unless the payment was read
    // from a 4.00 document: then it stands exactly where it stood.
    using TLeitura = TpagCollectionItem::TLeituraBandeira;
    // The whole test before the question mark is one condition. A payment read from 4.00 follows
    // what was read: brand present without a CNPJ is written, brand absent with a CNPJ is not. A
    // payment never read so, or any payment written before 4.00, gets the brand exactly when it
    // has a CNPJ.
    const bool bandeira = desde400 && pag.tBandLida != TLeitura::lbNaoLida ? pag.tBandLida == TLeitura::lbPresente
                                                                            : !pag.CNPJ.empty();
    // The brand needs counting only from 4.00, where it can stand without a CNPJ. Before that it
    // depends on the CNPJ, which the first term already covers.
    const bool temGrupo = !pag.CNPJ.empty() || pag.tpIntegra != TtpIntegra::tiNaoInformado ||
                          (desde400 && (!pag.cAut.empty() || bandeira));
    // Two refusals are joined here: a payment that is not by card before 4.00, and a payment of
    // any version with nothing to put in the group.
    if (!(cartao || desde400) || !temGrupo) return;
    g.wGrupo("card", "YA04");
    // The TXT form holds the card's fields in the payment's record.
    g.IDNivel = "YA01";
    // Required from 4.00; before it the layout has it optional, and an empty
    // tag would be refused, so an unset integration type is left out there.
    g.wCampo(TC::tcStr, "YA04a", "tpIntegra", 1, 1, desde400 ? 1 : 0, TtpIntegraToStr(pag.tpIntegra),
             "Tipo de Integração para pagamento");
    // A CNPJ that the check refuses is left out of the XML. The authorisation below tests only
    // that the CNPJ is not empty, so it is still written in that case.
    if (!pag.CNPJ.empty() && g.ConferirCNPJCPF("YA05", "CNPJ", "CNPJ(MF)", pag.CNPJ))
        g.wCampo(TC::tcStr, "YA05", "CNPJ", 14, 14, 0, pag.CNPJ, "CNPJ(MF)");
    if (bandeira)
        g.wCampo(TC::tcStr, "YA06", "tBand", 2, 2, 0, TdfeBandeiraCartaoToStr(pag.tBand),
                 "Bandeira da Operadora de Cartão");
    // From 4.00 the authorisation stands without the CNPJ and holds up to
    // 128 characters.
    if (!pag.CNPJ.empty() || desde400)
        g.wCampo(TC::tcStr, "YA07", "cAut", 1, desde400 ? 128 : 20, 0, pag.cAut, "Número da Autorização");
    g.wGrupo("/card");
}

// The part of a payment common to both layouts. Only the element around it differs, detPag from
// 4.00 and pag before, and the caller opens and closes that element.
void GerarFormaEValor(TGerador& g, const TpagCollectionItem& pag, bool desde400) {
    g.wCampo(TC::tcStr, "YA02", "tPag", 2, 2, 1, TdfeFormaPagamentoToStr(pag.tPag), "Forma de Pagamento");
    wValor(g, "YA03", "vPag", 1, pag.vPag, "Valor do Pagamento");
    GerarCartao(g, pag, desde400);
}

} // namespace

// The nesting changes with the version. Two payments give two pag groups in 3.10, but in 4.00 a
// single pag holding two detPag. Before 4.00 a document without payments writes nothing here and
// raises no alert; from 4.00 the empty pag is written and reported.
void TNFeW::GerarGrupoPag() {
    const TpagCollection& pags = NFe.pag;
    if (Desde(VersaoDF(), 4.0)) {
        Gerador.wGrupo("pag", "YA01");
        for (int j = 0; j < pags.Count(); ++j) {
            Gerador.wGrupo("detPag", "YA01a");
            GerarFormaEValor(Gerador, pags.Items(j), true);
            Gerador.wGrupo("/detPag");
        }
        // From 4.00 the payment group is required and holds at least one
        // payment; without any the document cannot be accepted.
        if (pags.Count() == 0)
            Gerador.wAlerta("YA01a", "detPag", "Grupo Detalhamento do Pagamento",
                            std::string(TGerador::MsgNenhumValor));
        // The change belongs to the payment list as a whole, not to one payment, so it comes once
        // after the last detPag. The older form has no place for it and leaves it out.
        wValor(Gerador, "YA09", "vTroco", 0, pags.vTroco, "Valor do Pagamento");
        Gerador.wGrupo("/pag");
    } else {
        for (int j = 0; j < pags.Count(); ++j) {
            Gerador.wGrupo("pag", "YA01");
            GerarFormaEValor(Gerador, pags.Items(j), false);
            Gerador.wGrupo("/pag");
        }
    }
    // Payments are counted, not pag elements, so the limit works alike in both forms: 101 payments
    // in 4.00 raise the alert although there is only one pag.
    if (pags.Count() > 100) AlertaOcorrencias("YA01", "pag", "", 100);
}

// ===========================================================================
// transp

void TNFeW::GerarGrupoTransp() {
    const TTransp& transp = NFe.Transp;
    // Written for every document, because modFrete is required even when there is no carrier,
    // vehicle or volume. The groups called below each test their own data.
    Gerador.wGrupo("transp", "X01");
    Gerador.wCampo(TC::tcStr, "X02", "modFrete", 1, 1, 1, TdfeModalidadeFreteToStr(transp.modFrete),
                   "Modalidade do Frete");
    GerarGrupoTransporta();
    GerarGrupoRetTransp();

    // The layout takes one of three: the road vehicle with its trailers, the
    // wagon or the ferry. Whatever the model holds is written, and more than
    // one of them is reported.
    const bool rodoviario = Preenchido(transp.veicTransp.placa) || Preenchido(transp.veicTransp.UF) ||
                            Preenchido(transp.veicTransp.RNTC) || transp.Reboque.Count() > 0;
    // A road vehicle and its trailers count as one means of transport. A plate with two trailers
    // gives 1 and passes; a plate together with a wagon gives 2 and is reported.
    const int meios = (rodoviario ? 1 : 0) + (Preenchido(transp.vagao) ? 1 : 0) + (Preenchido(transp.balsa) ? 1 : 0);
    if (meios > 1)
        Gerador.wAlerta("X25a", "vagao", "Identificação do vagão",
                        "Informe somente um destes: veículo com reboques, vagão ou balsa");

    // From here the calls keep the layout's sequence of vehicle, trailers, wagon, ferry and
    // volumes. The alert above does not stop any of them.
    GerarGrupoVeicTransp();
    GerarGrupoReboque();
    Gerador.wCampo(TC::tcStr, "X25a", "vagao", 1, 20, 0, transp.vagao, "Identificação do vagão");
    Gerador.wCampo(TC::tcStr, "X25b", "balsa", 1, 20, 0, transp.balsa, "Identificação da balsa");
    GerarGrupoVol();
    Gerador.wGrupo("/transp");
}

void TNFeW::GerarGrupoTransporta() {
    const TTransporta& t = NFe.Transp.Transporta;
    // Any one of the six fields is enough, so a carrier known only by name still gets the group.
    // All its fields are therefore optional.
    if (!(Preenchido(t.CNPJCPF) || Preenchido(t.xNome) || Preenchido(t.IE) || Preenchido(t.xEnder) ||
          Preenchido(t.xMun) || Preenchido(t.UF)))
        return;

    Gerador.wGrupo("transporta", "X03");
    // Both IDs are passed because the same text may hold a CNPJ or a CPF. The guard keeps a
    // carrier without either from being handed to that writer.
    if (Preenchido(t.CNPJCPF)) Gerador.wCampoCNPJCPF("X04", "X05", t.CNPJCPF, true, true);
    Gerador.wCampo(TC::tcStr, "X06", "xNome", 1, 60, 0, t.xNome, "Razão Social ou Nome");
    // "ISENTO" (exempt) in any letter case is written as the layout spells
    // it; reducing it to its digits would silently drop it.
    if (core::SameText(core::Trim(t.IE), "ISENTO")) {
        Gerador.wCampo(TC::tcStr, "X07", "IE", 2, 14, 0, "ISENTO", "Inscrição Estadual");
    } else {
        // Punctuation is dropped only from what is written: "12.345-6" goes out as "123456", while
        // the check below receives the registration as typed, together with the UF it is judged
        // by.
        Gerador.wCampo(TC::tcStr, "X07", "IE", 2, 14, 0, SomenteDigitos(t.IE), "Inscrição Estadual");
        if (Opcoes.ValidarInscricoes && !t.IE.empty() && !InscricaoEstadualValida(t.IE, t.UF))
            Gerador.wAlerta("X07", "IE", "Inscrição Estadual", kConteudoInvalido);
    }
    Gerador.wCampo(TC::tcStr, "X08", "xEnder", 1, 60, 0, t.xEnder, "Endereço Completo");
    Gerador.wCampo(TC::tcStr, "X09", "xMun", 1, 60, 0, t.xMun, "Nome do Município");
    // Without this guard a carrier lacking a UF, which is allowed, would go through the UF check.
    if (Preenchido(t.UF)) {
        Gerador.wCampo(TC::tcStr, "X10", "UF", 1, 2, 0, t.UF, "Sigla da UF");
        if (!SiglaUFValida(t.UF)) Gerador.wAlerta("X10", "UF", "Sigla da UF", kConteudoInvalido);
    }
    Gerador.wGrupo("/transporta");
}

void TNFeW::GerarGrupoRetTransp() {
    const TretTransp& r = NFe.Transp.retTransp;
    // One filled field opens the group, and then all six are required. With only the CFOP given,
    // the amounts go out from their zero values and the municipality code as "0", so partly filled
    // data shows up as alerts.
    if (!(Positivo(r.vServ) || Positivo(r.vBCRet) || Positivo(r.pICMSRet) || Positivo(r.vICMSRet) ||
          Preenchido(r.CFOP) || r.cMunFG > 0))
        return;
    Gerador.wGrupo("retTransp", "X11");
    wValor(Gerador, "X12", "vServ", 1, r.vServ, kDescVServ);
    wValor(Gerador, "X13", "vBCRet", 1, r.vBCRet, "BC da Retenção do ICMS");
    // Goes through wTaxa because the precision depends on the version: 12.0000 fills the 7
    // characters allowed from 3.10, and 12.00 the 5 allowed before it.
    wTaxa("X14", "pICMSRet", 1, r.pICMSRet, "Alíquota da Retenção");
    wValor(Gerador, "X15", "vICMSRet", 1, r.vICMSRet, "Valor do ICMS Retido");
    // Reduced to digits first, so that a code typed as "5.353" fits the exact length of 4.
    Gerador.wCampo(TC::tcEsp, "X16", "CFOP", 4, 4, 1, SomenteDigitos(r.CFOP), "CFOP");
    Gerador.wCampo(TC::tcStr, "X17", "cMunFG", 7, 7, 1, core::IntToStr(r.cMunFG), "Código do Município FG");
    if (!CodigoMunicipioValido(r.cMunFG))
        Gerador.wAlerta("X17", "cMunFG", "Código do Município FG", kConteudoInvalido);
    Gerador.wGrupo("/retTransp");
}

void TNFeW::GerarGrupoVeicTransp() {
    const TveicTransp& v = NFe.Transp.veicTransp;
    // A UF or an RNTC alone also opens the group, and the plate is then reported as missing.
    if (!(Preenchido(v.placa) || Preenchido(v.UF) || Preenchido(v.RNTC))) return;
    Gerador.wGrupo("veicTransp", "X18");
    Gerador.wCampo(TC::tcStr, "X19", "placa", 6, 7, 1, v.placa, "Placa do Veículo");
    // From 4.00 the UF of a vehicle is optional: without one none is written.
    const bool ufOpcional = Desde(VersaoDF(), 4.0);
    Gerador.wCampo(TC::tcStr, "X20", "UF", 2, 2, ufOpcional ? 0 : 1, v.UF, "Sigla da UF");
    // Only a truly empty UF escapes the check from 4.00 on. One made of blanks is not empty() and
    // is still checked, as is every UF before 4.00.
    if (!(ufOpcional && v.UF.empty()) && !SiglaUFValida(v.UF))
        Gerador.wAlerta("X20", "UF", "Sigla da UF", kConteudoInvalido);
    Gerador.wCampo(TC::tcStr, "X21", "RNTC", 1, 20, 0, v.RNTC, "Registro Nacional de Transportador de Carga (ANTT)");
    Gerador.wGrupo("/veicTransp");
}

void TNFeW::GerarGrupoReboque() {
    const TreboqueCollection& reboques = NFe.Transp.Reboque;
    // The limit is reported but not enforced: a sixth trailer is written like the others.
    if (reboques.Count() > 5) AlertaOcorrencias("X22", "reboque", "Reboque", 5);
    // From 4.00 the UF of a trailer is optional: without one none is written.
    const bool ufOpcional = Desde(VersaoDF(), 4.0);
    for (int j = 0; j < reboques.Count(); ++j) {
        const TreboqueCollectionItem& r = reboques.Items(j);
        Gerador.wGrupo("reboque", "X22");
        Gerador.wCampo(TC::tcStr, "X23", "placa", 6, 7, 1, r.placa, "Placa do Veículo");
        Gerador.wCampo(TC::tcStr, "X24", "UF", 2, 2, ufOpcional ? 0 : 1, r.UF, "Sigla da UF");
        // Same rule as for the towing vehicle, applied to each trailer, so two trailers with a bad
        // UF raise two alerts.
        if (!(ufOpcional && r.UF.empty()) && !SiglaUFValida(r.UF))
            Gerador.wAlerta("X24", "UF", "Sigla da UF", kConteudoInvalido);
        Gerador.wCampo(TC::tcStr, "X25", "RNTC", 1, 20, 0, r.RNTC,
                       "Registro Nacional de Transportador de Carga (ANTT)");
        Gerador.wGrupo("/reboque");
    }
}

void TNFeW::GerarGrupoVol() {
    const TVolCollection& vols = NFe.Transp.Vol;
    for (int j = 0; j < vols.Count(); ++j) {
        const TVolCollectionItem& v = vols.Items(j);
        Gerador.wGrupo("vol", "X26");
        // Each volume entry asks for its quantity, while its description, brand, numbering and
        // weights are optional. Weights carry three decimals, unlike the two of money.
        Gerador.wCampo(TC::tcInt, "X27", "qVol", 1, 15, 1, v.qVol, "Quantidade de volumes transportados");
        Gerador.wCampo(TC::tcStr, "X28", "esp", 1, 60, 0, v.esp, "Espécie dos volumes transportados");
        Gerador.wCampo(TC::tcStr, "X29", "marca", 1, 60, 0, v.marca, "Marca dos volumes transportados");
        Gerador.wCampo(TC::tcStr, "X30", "nVol", 1, 60, 0, v.nVol, "Numeração dos volumes transportados");
        Gerador.wCampo(TC::tcDe3, "X31", "pesoL", 1, 15, 0, v.pesoL, "Peso Líquido (em kg)");
        Gerador.wCampo(TC::tcDe3, "X32", "pesoB", 1, 15, 0, v.pesoB, "Peso Bruto (em kg)");
        // The seals close the volume, so this call must stay before the end tag. The index is
        // passed because the seals are looked up again through the volume list.
        GerarGrupoLacres(j);
        Gerador.wGrupo("/vol");
    }
}

void TNFeW::GerarGrupoLacres(int j) {
    const TLacresCollection& lacres = NFe.Transp.Vol.Items(j).Lacres;
    // Each seal gets a lacres element of its own: three seals give three elements with one nLacre
    // each, not one element with three.
    for (int k = 0; k < lacres.Count(); ++k) {
        Gerador.wGrupo("lacres", "X33");
        Gerador.wCampo(TC::tcStr, "X34", "nLacre", 1, 60, 1, lacres.Items(k).nLacre, "Número dos Lacres");
        Gerador.wGrupo("/lacres");
    }
}

// ===========================================================================
// infAdic

void TNFeW::GerarGrupoInfAdic() {
    const TInfAdic& inf = NFe.InfAdic;
    // Observations or referenced processes open the group even when both free texts are blank. The
    // three lists are then written in the order obsCont, obsFisco, procRef.
    if (!(Preenchido(inf.infAdFisco) || Preenchido(inf.infCpl) || inf.obsCont.Count() > 0 ||
          inf.obsFisco.Count() > 0 || inf.procRef.Count() > 0))
        return;
    Gerador.wGrupo("infAdic", "Z01");
    Gerador.wCampo(TC::tcStr, "Z02", "infAdFisco", 1, 2000, 0, inf.infAdFisco,
                   "Informações adicionais de interesse do Fisco");
    Gerador.wCampo(TC::tcStr, "Z03", "infCpl", 1, 5000, 0, inf.infCpl,
                   "Informações complementares de interesse do contribuinte");
    GerarGrupoObsCont();
    GerarGrupoObsFisco();
    GerarGrupoProcRef();
    Gerador.wGrupo("/infAdic");
}

namespace {

// One obsCont or obsFisco entry. The attribute holds the trimmed name with
// its entities encoded: the layout allows no blanks at the ends of the name.
void GerarObservacao(TGerador& g, const std::string& grupo, const std::string& idGrupo,
                     const std::string& idAlerta, const std::string& idTexto, const std::string& xCampo,
                     const std::string& xTexto) {
    // Trimmed before anything else, so the length and the emptiness tests judge the name that is
    // actually written. A name of blanks only is reported as missing.
    const std::string campo = core::Trim(xCampo);
    // The attribute's text has the same treatment as a field's (entities
    // encoded, so a quote, "&" or "<" cannot break the element).
    g.wGrupo(grupo + " xCampo=\"" + g.TratarTexto(campo, grupo + "/@xCampo") + "\"", idGrupo);
    // The limit is measured on the name before its entities are encoded, so an "&" counts as one
    // character. Exactly 20 passes and 21 is reported; in both cases the entry is written.
    if (core::Length(campo) > 20)
        g.wAlerta(idAlerta, "xCampo", "Identificação do Campo", std::string(TGerador::MsgTamanhoMaior));
    else if (campo.empty())
        g.wAlerta(idAlerta, "xCampo", "Identificação do Campo", std::string(TGerador::MsgNenhumValor));
    g.wCampo(TC::tcStr, idTexto, "xTexto", 1, 60, 1, xTexto, "Conteúdo do Campo");
    // The end tag takes the bare group name; the attribute belongs to the opening tag only.
    g.wGrupo("/" + grupo);
}

} // namespace

void TNFeW::GerarGrupoObsCont() {
    const TobsContCollection& obs = NFe.InfAdic.obsCont;
    // Reported once for the whole list, before the entries; the eleventh and later ones are still
    // written.
    if (obs.Count() > 10) AlertaOcorrencias("Z04", "obsCont", "Observações de interesse do contribuite", 10);
    for (int j = 0; j < obs.Count(); ++j)
        GerarObservacao(Gerador, "obsCont", "Z04", "ZO5", "Z06", obs.Items(j).xCampo, obs.Items(j).xTexto);
}

void TNFeW::GerarGrupoObsFisco() {
    const TobsFiscoCollection& obs = NFe.InfAdic.obsFisco;
    if (obs.Count() > 10) AlertaOcorrencias("Z07", "obsFisco", "Observações de interesse do fisco", 10);
    for (int j = 0; j < obs.Count(); ++j)
        GerarObservacao(Gerador, "obsFisco", "Z07", "ZO8", "Z09", obs.Items(j).xCampo, obs.Items(j).xTexto);
}

void TNFeW::GerarGrupoProcRef() {
    const TprocRefCollection& procs = NFe.InfAdic.procRef;
    // Unlike the observations, this list has no count check here. Both fields are required in
    // every entry.
    for (int j = 0; j < procs.Count(); ++j) {
        Gerador.wGrupo("procRef", "Z10");
        Gerador.wCampo(TC::tcStr, "Z11", "nProc", 1, 60, 1, procs.Items(j).nProc,
                       "Identificador do processo ou ato concessório");
        Gerador.wCampo(TC::tcStr, "Z12", "indProc", 1, 1, 1, TdfeIndicadorProcessoToStr(procs.Items(j).indProc),
                       "Indicador da origem do processo");
        Gerador.wGrupo("/procRef");
    }
}

// ===========================================================================
// exporta, compra

void TNFeW::GerarGrupoExporta() {
    const TExporta& e = NFe.exporta;
    const std::string descUF = "Sigla da UF onde ocorrerá o embarque dos produtos";
    const std::string descLocal = "Local onde ocorrerá o embarque dos produtos";
    // The version picks the pair of model fields as well as the tag names. A 4.00 document with
    // only UFembarq and xLocEmbarq filled writes no group, because that branch reads UFSaidaPais
    // and xLocExporta.
    if (Desde(VersaoDF(), 3.1)) {
        // The texts are joined and trimmed once, which is empty only when both are blank.
        // xLocDespacho is not part of the test, so alone it does not open the group.
        if (core::Trim(e.UFSaidaPais + e.xLocExporta).empty()) return;
        Gerador.wGrupo("exporta", "ZA01");
        Gerador.wCampo(TC::tcStr, "ZA02", "UFSaidaPais", 2, 2, 1, e.UFSaidaPais, descUF);
        if (!SiglaUFValida(e.UFSaidaPais)) Gerador.wAlerta("ZA02", "UFSaidaPais", descUF, kConteudoInvalido);
        Gerador.wCampo(TC::tcStr, "ZA03", "xLocExporta", 1, 60, 1, e.xLocExporta, descLocal);
        Gerador.wCampo(TC::tcStr, "ZA04", "xLocDespacho", 1, 60, 0, e.xLocDespacho, "Local de Despacho");
    } else {
        // If only one of the two is filled the group is opened all the same, and the other, being
        // required, is reported.
        if (core::Trim(e.UFembarq + e.xLocEmbarq).empty()) return;
        Gerador.wGrupo("exporta", "ZA01");
        Gerador.wCampo(TC::tcStr, "ZA02", "UFEmbarq", 2, 2, 1, e.UFembarq, descUF);
        if (!SiglaUFValida(e.UFembarq)) Gerador.wAlerta("ZA02", "UFEmbarq", descUF, kConteudoInvalido);
        Gerador.wCampo(TC::tcStr, "ZA03", "xLocEmbarq", 1, 60, 1, e.xLocEmbarq, descLocal);
    }
    Gerador.wGrupo("/exporta");
}

void TNFeW::GerarGrupoCompra() {
    const TCompra& c = NFe.compra;
    // At least one of the three texts holds something past this point, so each may be optional
    // without leaving the group empty.
    if (core::Trim(c.xNEmp + c.xPed + c.xCont).empty()) return;
    Gerador.wGrupo("compra", "ZB01");
    Gerador.wCampo(TC::tcStr, "ZB02", "xNEmp", 1, 22, 0, c.xNEmp, "Nota de Empenho");
    Gerador.wCampo(TC::tcStr, "ZB03", "xPed", 1, 60, 0, c.xPed, "Pedido");
    Gerador.wCampo(TC::tcStr, "ZB04", "xCont", 1, 60, 0, c.xCont, "Contrato");
    Gerador.wGrupo("/compra");
}

// ===========================================================================
// cana

void TNFeW::GerarGrupoCana() {
    const TCana& c = NFe.cana;
    // The monthly totals and amounts do not open the group by themselves; it takes a harvest, a
    // reference month, a day or a deduction.
    if (!(Preenchido(c.safra) || Preenchido(c.ref) || c.fordia.Count() > 0 || c.deduc.Count() > 0)) return;
    Gerador.wGrupo("cana", "ZC01");
    // The layout requires the harvest, the reference month and at least one
    // day of supply once the group is written: their absence is reported.
    Gerador.wCampo(TC::tcStr, "ZC02", "safra", 4, 9, 1, c.safra, "Identificação da safra");
    Gerador.wCampo(TC::tcStr, "ZC03", "ref", 4, 9, 1, c.ref, "Mês e ano de referência");
    GerarGrupoForDia();
    // The daily groups just written carry the ID ZC04. The level is put back so that the monthly
    // totals belong to the record of cana itself and not to the last day.
    Gerador.IDNivel = "ZC01";
    // Quantities carry ten decimals and up to 21 characters, whereas the amounts at the end of the
    // group are money with two.
    Gerador.wCampo(TC::tcDe10, "ZC07", "qTotMes", 1, 21, 1, c.qTotMes, "Quantidade Total do Mês");
    Gerador.wCampo(TC::tcDe10, "ZC08", "qTotAnt", 1, 21, 1, c.qTotAnt, "Quantidade Total Anterior");
    Gerador.wCampo(TC::tcDe10, "ZC09", "qTotGer", 1, 21, 1, c.qTotGer, "Quantidade Total Geral");
    GerarGrupoDeduc();
    // Needed a second time because the deductions, under ZC10, come between the quantities and the
    // closing amounts.
    Gerador.IDNivel = "ZC01";
    wValor(Gerador, "ZC13", "vFor", 1, c.vFor, "Valor dos Fornecimentos");
    wValor(Gerador, "ZC14", "vTotDed", 1, c.vTotDed, "Valor Total da Dedução");
    wValor(Gerador, "ZC15", "vLiqFor", 1, c.vLiqFor, "Valor Líquido dos Fornecimentos");
    Gerador.wGrupo("/cana");
}

void TNFeW::GerarGrupoForDia() {
    const TForDiaCollection& dias = NFe.cana.fordia;
    const std::string descricao = "Grupo de Fornecimento diário de cana";
    if (dias.Count() > 31) AlertaOcorrencias("ZC04", "forDia", descricao, 31);
    // With no days the group still goes on to its totals, and this alert is the only trace of the
    // missing element.
    if (dias.Count() == 0) Gerador.wAlerta("ZC04", "forDia", descricao, std::string(TGerador::MsgNenhumValor));
    for (int j = 0; j < dias.Count(); ++j) {
        // The day is an attribute, so it is made part of the opening tag's text. Being a number it
        // needs no encoding, unlike the names of the observations.
        Gerador.wGrupo("forDia dia=\"" + core::IntToStr(dias.Items(j).dia) + "\"", "ZC04");
        Gerador.wCampo(TC::tcDe10, "ZC06", "qtde", 11, 21, 1, dias.Items(j).qtde, "Quantidade");
        Gerador.wGrupo("/forDia");
    }
}

void TNFeW::GerarGrupoDeduc() {
    const TDeducCollection& deducoes = NFe.cana.deduc;
    // Deductions are optional, so an empty list passes silently here, unlike the list of days.
    if (deducoes.Count() > 10)
        AlertaOcorrencias("ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições", 10);
    for (int j = 0; j < deducoes.Count(); ++j) {
        Gerador.wGrupo("deduc", "ZC10");
        Gerador.wCampo(TC::tcStr, "ZC11", "xDed", 1, 60, 1, deducoes.Items(j).xDed, "Descrição da Dedução");
        wValor(Gerador, "ZC12", "vDed", 1, deducoes.Items(j).vDed, "Valor da Dedução");
        Gerador.wGrupo("/deduc");
    }
}

} // namespace nfe
