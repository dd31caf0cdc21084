// Tax groups of an invoice item: imposto with ICMS (normal regime by CST,
// Simples Nacional by CSOSN), IPI, II, ISSQN, PIS, PISST, COFINS, COFINSST,
// the interstate-sale group ICMSUFDest and the returned-goods tax
// impostoDevol.
//
// Every group decides by itself, from the model's values, the layout version
// and the model number, whether it is written and in which form. Where the
// layout nests an optional block inside another (the FCP values inside the
// own-operation block of ICMS90, say) or requires every member of a block
// once the block is present, the writer follows the layout's schema, so that
// a document written without alerts is accepted by it.
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/dfeNFeW.h"

namespace nfe {

namespace {

using core::Currency;
using TC = TdfeTipoCampo;

bool Positivo(Currency c) { return c.Raw() > 0; }
bool NaoZero(Currency c) { return c.Raw() != 0; }

// Version tests; the stored version is a double such as 3.1, compared with a
// little room so that 3.0999999 still counts as 3.10.
bool Desde(double versao, double limite) { return versao >= limite - 1e-9; }

void wValor(TNFeW& w, std::string_view ID, std::string_view TAG, int ocorrencias, Currency valor,
            std::string_view Descricao) {
    w.Gerador.wCampo(TC::tcDe2, ID, TAG, 1, 15, ocorrencias, valor, Descricao);
}

// ---- Field descriptions shared by several ICMS variants.
const std::string kDescOrig = "Origem da mercadoria";
const std::string kDescCST = "Código da situação tributária ";
const std::string kDescModBC = "Modalidade de determinação da BC do ICMS";
const std::string kDescPRedBC = "Percentual da Redução de BC";
const std::string kDescVBC = "Valor da BC do ICMS";
const std::string kDescPICMS = "Alíquota do imposto";
const std::string kDescVICMS = "Valor do ICMS";
const std::string kDescModBCST = "Modalidade de determinação da BC do ICMS ST";
const std::string kDescPMVAST = "Percentual da margem de valor Adicionado do ICMS ST";
const std::string kDescPRedBCST = "Percentual da Redução de BC do ICMS ST";
const std::string kDescVBCST = "Valor da BC do ICMS ST";
const std::string kDescPICMSST = "Alíquota do imposto do ICMS ST";
const std::string kDescVICMSST = "Valor do ICMS Substituição Tributaria";
const std::string kDescVBCFCP = "Valor da Base de Cálculo do FCP";
const std::string kDescPFCP = "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)";
const std::string kDescVFCP = "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)";
const std::string kDescVBCFCPST = "Valor da Base de Cálculo do FCP por Substituição Tributária";
const std::string kDescPFCPST = "Percentual do FCP retido por Substituição Tributária";
const std::string kDescVFCPST = "Valor do FCP retido por Substituição Tributária";
const std::string kDescVICMSDeson = "Valor do ICMS Desoneração";
const std::string kDescMotDesICMS = "Motivo da desoneração do ICMS";
const std::string kDescVBCSTRet = "Valor da BC do ICMS ST Retido";
const std::string kDescVICMSSTRet = "Valor do ICMS Substituição Tributaria Retido";
const std::string kDescPST = "Alíquota suportada pelo Consumidor Final";
const std::string kDescPFCPSTRet = "Percentual do FCP retido anteriormente por Substituição Tributária";
const std::string kDescPBCOp = "Percentual da BC operação própria";
const std::string kDescUFST = "UF para qual é devido o ICMS ST";
const std::string kDescPCredSN = "Alíquota aplicável de cálculo do crédito (Simples Nacional).";
const std::string kDescVCredICMSSN =
    "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 (Simples Nacional)";
const std::string kConteudoInvalido = "Conteúdo inválido";
const std::string kTagsConflito = " não podem ser informadas em conjunto com as TAG ";

// ---- Blocks shared by the ICMS variants. Each writes its rows in the
// layout's order; the caller decides whether the block is written.

void wModBC(TNFeW& w, const TICMS& icms, int ocorrencias = 1) {
    w.Gerador.wCampo(TC::tcStr, "N13", "modBC", 1, 1, ocorrencias, TdfeDeterminacaoBaseIcmsToStr(icms.modBC),
                     kDescModBC);
}

// modBCST to vICMSST. Every rate of the block keeps the decimals the layout
// allows (four from 3.10), in every group that holds the block: a signed
// rate is never rounded.
void wBlocoST(TNFeW& w, const TICMS& icms) {
    w.Gerador.wCampo(TC::tcStr, "N18", "modBCST", 1, 1, 1, TdfeDeterminacaoBaseIcmsSTToStr(icms.modBCST),
                     kDescModBCST);
    w.wTaxa("N19", "pMVAST", 0, icms.pMVAST, kDescPMVAST);
    w.wTaxa("N20", "pRedBCST", 0, icms.pRedBCST, kDescPRedBCST);
    wValor(w, "N21", "vBCST", 1, icms.vBCST, kDescVBCST);
    w.wTaxa("N22", "pICMSST", 1, icms.pICMSST, kDescPICMSST);
    wValor(w, "N23", "vICMSST", 1, icms.vICMSST, kDescVICMSST);
}

bool TemFCP(const TICMS& icms) { return Positivo(icms.vBCFCP) || Positivo(icms.pFCP) || Positivo(icms.vFCP); }
bool TemFCPST(const TICMS& icms) {
    return Positivo(icms.vBCFCPST) || Positivo(icms.pFCPST) || Positivo(icms.vFCPST);
}
bool TemFCPSTRet(const TICMS& icms) {
    return Positivo(icms.vBCFCPSTRet) || Positivo(icms.pFCPSTRet) || Positivo(icms.vFCPSTRet);
}

// vBCFCP, pFCP, vFCP: once the block is written the layout requires all
// three members.
void wBlocoFCP(TNFeW& w, const TICMS& icms, const std::string& idBase, const std::string& idPerc,
               const std::string& idValor) {
    wValor(w, idBase, "vBCFCP", 1, icms.vBCFCP, kDescVBCFCP);
    w.wTaxa(idPerc, "pFCP", 1, icms.pFCP, kDescPFCP);
    wValor(w, idValor, "vFCP", 1, icms.vFCP, kDescVFCP);
}

void wBlocoFCPST(TNFeW& w, const TICMS& icms) {
    wValor(w, "N23a", "vBCFCPST", 1, icms.vBCFCPST, kDescVBCFCPST);
    w.wTaxa("N23b", "pFCPST", 1, icms.pFCPST, kDescPFCPST);
    wValor(w, "N23d", "vFCPST", 1, icms.vFCPST, kDescVFCPST);
}

void wBlocoFCPSTRet(TNFeW& w, const TICMS& icms, const std::string& idBase) {
    wValor(w, idBase, "vBCFCPSTRet", 1, icms.vBCFCPSTRet, kDescVBCFCPST);
    w.wTaxa("N27b", "pFCPSTRet", 1, icms.pFCPSTRet, kDescPFCPSTRet);
    wValor(w, "N27d", "vFCPSTRet", 1, icms.vFCPSTRet, kDescVFCPST);
}

// Whether the relief pair is written: a relief above zero, or a pair the
// document read held (even with a relief of zero).
bool ComDesoneracao(const TICMS& icms) { return Positivo(icms.vICMSDeson) || icms.DesoneracaoLida; }

// Whether the own operation's block and the ST block of ICMS90 and
// ICMSSN900, optional there, are written: an amount in the block, or a block
// the document read held.
bool ComBlocoProprio(const TICMS& icms) {
    return Positivo(icms.vBC) || Positivo(icms.vICMS) || icms.BlocoProprioLido;
}
bool ComBlocoST(const TICMS& icms) { return Positivo(icms.vBCST) || Positivo(icms.vICMSST) || icms.BlocoSTLido; }

// vICMSDeson and motDesICMS (N27a/N28).
void wBlocoDesoneracao(TNFeW& w, const TICMS& icms, const std::string& idValor = "N27a",
                       const std::string& idMotivo = "N28") {
    wValor(w, idValor, "vICMSDeson", 1, icms.vICMSDeson, kDescVICMSDeson);
    w.Gerador.wCampo(TC::tcStr, idMotivo, "motDesICMS", 1, 2, 1,
                     TdfeMotivoDesoneracaoICMSToStr(icms.motDesICMS), kDescMotDesICMS);
}

// The retained ST of an item (ICMS60, ICMSSN500): from 4.00 the rate pST is
// part of the block and required in it.
void wBlocoRetido(TNFeW& w, const TICMS& icms, bool comPST) {
    wValor(w, "N26", "vBCSTRet", 1, icms.vBCSTRet, kDescVBCSTRet);
    if (comPST) w.wTaxa("N26.1", "pST", 1, icms.pST, kDescPST);
    wValor(w, "N27", "vICMSSTRet", 1, icms.vICMSSTRet, kDescVICMSSTRet);
}

// The transfer group (ICMSST): the retained ST and the destination's. From
// 4.00 its optional rate pST and retained FCP go with it when the item has
// them.
void wGrupoRepasse(TNFeW& w, const TICMS& icms, bool v400) {
    wValor(w, "N26", "vBCSTRet", 1, icms.vBCSTRet, "BC do ICMS ST retido");
    if (v400 && Positivo(icms.pST)) w.wTaxa("N26.1", "pST", 1, icms.pST, kDescPST);
    wValor(w, "N27", "vICMSSTRet", 1, icms.vICMSSTRet, kDescVICMSSTRet);
    if (v400 && TemFCPSTRet(icms)) wBlocoFCPSTRet(w, icms, "N27a");
    wValor(w, "N31", "vBCSTDest", 1, icms.vBCSTDest, "BC do ICMS ST da UF de destino");
    wValor(w, "N32", "vICMSSTDest", 1, icms.vICMSSTDest, "BC do ICMS ST da UF de destino");
}

void wBlocoPartilha(TNFeW& w, const TICMS& icms) {
    w.wTaxa("N25", "pBCOp", 1, icms.pBCOp, kDescPBCOp);
    // Before 3.10 the layout takes no zero percentage here.
    if (!Desde(w.NFe.infNFe.GetVersao(), 3.1) && icms.pBCOp.Raw() == 0)
        w.Gerador.wAlerta("N25", "pBCOp", kDescPBCOp, std::string(TGerador::MsgNenhumValor));
    w.Gerador.wCampo(TC::tcStr, "N24", "UFST", 2, 2, 1, icms.UFST, kDescUFST);
}

bool CSTTributadoIPI(TdfeCstIpi cst) {
    return cst == TdfeCstIpi::ipi00 || cst == TdfeCstIpi::ipi49 || cst == TdfeCstIpi::ipi50 ||
           cst == TdfeCstIpi::ipi99;
}

} // namespace

// ===========================================================================
// Rates

void TNFeW::wTaxa(std::string_view ID, std::string_view TAG, int ocorrencias, core::Currency valor,
                  std::string_view Descricao) {
    if (Usar_tcDe4)
        Gerador.wCampo(TC::tcDe4, ID, TAG, 1, 7, ocorrencias, valor, Descricao);
    else
        Gerador.wCampo(TC::tcDe2, ID, TAG, 1, 5, ocorrencias, valor, Descricao);
}

// ===========================================================================
// imposto

void TNFeW::GerarGrupoImposto(int i) {
    const TImposto& imposto = NFe.Det.Items(i).Imposto;
    const double versao = VersaoDF();

    Gerador.wGrupo("imposto", "M01");
    Gerador.wCampo(TC::tcDe2, "M02", "vTotTrib", 1, 15, 0, imposto.vTotTrib, "Valor Aproximado Total de Tributos");

    // A service item: a service tax situation (layout 2.00), or from 3.10 a
    // service-list item.
    const bool servico = imposto.ISSQN.cSitTrib != TdfeISSQNcSitTrib::ISSQNcSitTribVazio ||
                         (versao > 3.0 + 1e-9 && !imposto.ISSQN.cListServ.empty());
    if (servico) {
        if (Desde(versao, 3.0)) GerarGrupoIPI(i);
        GerarGrupoISSQN(i);
    } else {
        GerarGrupoICMS(i);
        GerarGrupoIPI(i);
        GerarGrupoII(i);
    }

    GerarGrupoPIS(i);
    GerarGrupoPISST(i);
    GerarGrupoCOFINS(i);
    GerarGrupoCOFINSST(i);

    // The interstate-sale group exists from layout 3.10.
    if (Positivo(imposto.ICMSUFDest.pICMSInterPart) && Desde(versao, 3.1)) GerarGrupoICMSUFDest(i);

    Gerador.wGrupo("/imposto");
}

// ===========================================================================
// ICMS

std::string TNFeW::SufixoGrupoICMS(TdfeCSTIcms CST) const {
    switch (CST) {
    case TdfeCSTIcms::cst00: return "00";
    case TdfeCSTIcms::cst10: return "10";
    case TdfeCSTIcms::cst20: return "20";
    case TdfeCSTIcms::cst30: return "30";
    case TdfeCSTIcms::cst40:
    case TdfeCSTIcms::cst41:
    case TdfeCSTIcms::cst50: return "40";
    case TdfeCSTIcms::cst51: return "51";
    case TdfeCSTIcms::cst60: return "60";
    case TdfeCSTIcms::cst70: return "70";
    case TdfeCSTIcms::cst80: return "80";
    case TdfeCSTIcms::cst81: return "81";
    case TdfeCSTIcms::cst90: return "90";
    case TdfeCSTIcms::cstPart10:
    case TdfeCSTIcms::cstPart90: return "Part";
    case TdfeCSTIcms::cstRep41: return "ST";
    case TdfeCSTIcms::cstRep60: return Desde(VersaoDF(), 4.0) ? "ST" : "60";
    case TdfeCSTIcms::cst45:
    case TdfeCSTIcms::cstVazio:
    case TdfeCSTIcms::cstICMSOutraUF:
    case TdfeCSTIcms::cstICMSSN: return "";
    }
    return "";
}

void TNFeW::GerarGrupoICMS(int i) {
    TICMS& icms = NFe.Det.Items(i).Imposto.ICMS;
    const double versao = VersaoDF();
    const bool v310 = Desde(versao, 3.1);
    const bool v400 = Desde(versao, 4.0);

    Gerador.wGrupo("ICMS", "N01");

    if (NFe.Emit.CRT == TdfeCRT::crtSimplesNacional) {
        // ---- Simples Nacional: the variant follows the CSOSN; the model is
        // never changed on this path.
        const std::string sufixo = TdfeCSOSNIcmsToSufixoGrupo(icms.CSOSN);
        Gerador.wGrupo("ICMSSN" + sufixo, "N" + TdfeCSOSNIcmsToSufixoId(icms.CSOSN));
        Gerador.wCampo(TC::tcStr, "N11", "orig", 1, 1, 1, TdfeOrigemMercadoriaToStr(icms.orig), kDescOrig);
        Gerador.wCampo(TC::tcStr, "N12a", "CSOSN", 3, 3, 1, TdfeCSOSNIcmsToStr(icms.CSOSN),
                       "Código de Situação da Operação – Simples Nacional");

        switch (icms.CSOSN) {
        case TdfeCSOSNIcms::csosn101:
            wTaxa("N29", "pCredSN", 1, icms.pCredSN, kDescPCredSN);
            wValor(*this, "N30", "vCredICMSSN", 1, icms.vCredICMSSN, kDescVCredICMSSN);
            break;
        case TdfeCSOSNIcms::csosn201:
            wBlocoST(*this, icms);
            if (v400 && TemFCPST(icms)) wBlocoFCPST(*this, icms);
            wTaxa("N29", "pCredSN", 1, icms.pCredSN, kDescPCredSN);
            wValor(*this, "N30", "vCredICMSSN", 1, icms.vCredICMSSN, kDescVCredICMSSN);
            break;
        case TdfeCSOSNIcms::csosn202:
        case TdfeCSOSNIcms::csosn203:
            wBlocoST(*this, icms);
            if (v400 && TemFCPST(icms)) wBlocoFCPST(*this, icms);
            break;
        case TdfeCSOSNIcms::csosn500:
            if (Positivo(icms.vBCSTRet) || Positivo(icms.vICMSSTRet)) wBlocoRetido(*this, icms, v400);
            if (v400 && TemFCPSTRet(icms)) wBlocoFCPSTRet(*this, icms, "N27a");
            break;
        case TdfeCSOSNIcms::csosn900: {
            if (ComBlocoProprio(icms)) {
                wModBC(*this, icms);
                wValor(*this, "N15", "vBC", 1, icms.vBC, kDescVBC);
                wTaxa("N14", "pRedBC", 0, icms.pRedBC, kDescPRedBC);
                wTaxa("N16", "pICMS", 1, icms.pICMS, kDescPICMS);
                wValor(*this, "N17", "vICMS", 1, icms.vICMS, kDescVICMS);
            }
            // The layout nests the FCPST values inside the ST block, so FCPST
            // values bring the ST block with them.
            const bool fcpst = v400 && TemFCPST(icms);
            if (ComBlocoST(icms) || fcpst) {
                wBlocoST(*this, icms);
                if (fcpst) wBlocoFCPST(*this, icms);
            }
            if (Positivo(icms.pCredSN)) {
                wTaxa("N29", "pCredSN", 1, icms.pCredSN, kDescPCredSN);
                wValor(*this, "N30", "vCredICMSSN", 1, icms.vCredICMSSN, kDescVCredICMSSN);
            }
            break;
        }
        case TdfeCSOSNIcms::csosnVazio:
            // "ICMSSN" with CSOSN "0" is no group of the layout.
            Gerador.wAlerta("N12a", "CSOSN", "Código de Situação da Operação – Simples Nacional",
                            kConteudoInvalido);
            break;
        default:
            break;   // 102, 103, 300, 400: orig and CSOSN only
        }

        Gerador.wGrupo("/ICMSSN" + sufixo);
        Gerador.wGrupo("/ICMS");
        return;
    }

    // ---- Normal regime. First the CST of the group actually written is
    // settled and stored back in the model.
    const bool temRetidoOuDestino = NaoZero(icms.vBCSTRet) || NaoZero(icms.vICMSSTRet) ||
                                    NaoZero(icms.vBCSTDest) || NaoZero(icms.vICMSSTDest);
    if (icms.CST == TdfeCSTIcms::cst41 && temRetidoOuDestino) icms.CST = TdfeCSTIcms::cstRep41;
    // From 4.00 a CST 60 item goes to the transfer group only when it carries
    // ST values of the destination state; with retained values alone it stays
    // in ICMS60.
    if (v400 && icms.CST == TdfeCSTIcms::cst60 && (NaoZero(icms.vBCSTDest) || NaoZero(icms.vICMSSTDest)))
        icms.CST = TdfeCSTIcms::cstRep60;
    const bool partilha = !icms.UFST.empty() || NaoZero(icms.pBCOp);
    if (icms.CST == TdfeCSTIcms::cst10 && partilha) icms.CST = TdfeCSTIcms::cstPart10;
    if (icms.CST == TdfeCSTIcms::cst90 && partilha) icms.CST = TdfeCSTIcms::cstPart90;

    const TdfeCSTIcms cst = icms.CST;
    const std::string sufixo = SufixoGrupoICMS(cst);
    Gerador.wGrupo("ICMS" + sufixo, "N" + TdfeCSTIcmsToSufixoId(cst));
    Gerador.wCampo(TC::tcStr, "N11", "orig", 1, 1, 1, TdfeOrigemMercadoriaToStr(icms.orig), kDescOrig);
    Gerador.wCampo(TC::tcStr, "N12", "CST", 2, 2, 1, TdfeCSTIcmsToStr(cst), kDescCST);

    switch (cst) {
    case TdfeCSTIcms::cst00:
        wModBC(*this, icms);
        wValor(*this, "N15", "vBC", 1, icms.vBC, kDescVBC);
        wTaxa("N16", "pICMS", 1, icms.pICMS, kDescPICMS);
        wValor(*this, "N17", "vICMS", 1, icms.vICMS, kDescVICMS);
        if (v400 && (Positivo(icms.pFCP) || Positivo(icms.vFCP))) {
            wTaxa("N17b", "pFCP", 1, icms.pFCP, kDescPFCP);
            wValor(*this, "N17c", "vFCP", 1, icms.vFCP, kDescVFCP);
        }
        break;

    case TdfeCSTIcms::cst10:
    case TdfeCSTIcms::cstPart10: {
        const bool part = cst == TdfeCSTIcms::cstPart10;
        wModBC(*this, icms);
        wValor(*this, "N15", "vBC", 1, icms.vBC, kDescVBC);
        if (partilha || part) wTaxa("N14", "pRedBC", 0, icms.pRedBC, kDescPRedBC);
        wTaxa("N16", "pICMS", 1, icms.pICMS, kDescPICMS);
        wValor(*this, "N17", "vICMS", 1, icms.vICMS, kDescVICMS);
        // ICMSPart has no FCP block of its own operation.
        if (v400 && !part && TemFCP(icms)) wBlocoFCP(*this, icms, "N23a", "N23b", "N23d");
        wBlocoST(*this, icms);
        if (v400 && TemFCPST(icms)) wBlocoFCPST(*this, icms);
        if (partilha || part) wBlocoPartilha(*this, icms);
        break;
    }

    case TdfeCSTIcms::cst20:
        wModBC(*this, icms);
        wTaxa("N14", "pRedBC", 1, icms.pRedBC, kDescPRedBC);
        wValor(*this, "N15", "vBC", 1, icms.vBC, kDescVBC);
        wTaxa("N16", "pICMS", 1, icms.pICMS, kDescPICMS);
        wValor(*this, "N17", "vICMS", 1, icms.vICMS, kDescVICMS);
        if (v400 && TemFCP(icms)) wBlocoFCP(*this, icms, "N17a", "N17b", "N17c");
        if (v310 && ComDesoneracao(icms)) wBlocoDesoneracao(*this, icms);
        break;

    case TdfeCSTIcms::cst30:
        wBlocoST(*this, icms);
        if (v400 && TemFCPST(icms)) wBlocoFCPST(*this, icms);
        if (v310 && ComDesoneracao(icms)) wBlocoDesoneracao(*this, icms);
        break;

    case TdfeCSTIcms::cst40:
    case TdfeCSTIcms::cst41:
    case TdfeCSTIcms::cst50:
        if (v310) {
            // From 3.10 the group holds only the relief pair.
            if (ComDesoneracao(icms)) wBlocoDesoneracao(*this, icms, "N13a", "N13b");
        } else {
            // Before 3.10 the pair is vICMS and motDesICMS.
            const bool par = Positivo(icms.vICMS) || icms.DesoneracaoLida;
            wValor(*this, "N17", "vICMS", par ? 1 : 0, icms.vICMS, kDescVICMS);
            if (par)
                Gerador.wCampo(TC::tcStr, "N28", "motDesICMS", 1, 1, 0,
                               TdfeMotivoDesoneracaoICMSToStr(icms.motDesICMS), kDescMotDesICMS);
        }
        break;

    case TdfeCSTIcms::cst51:
        wModBC(*this, icms, 0);
        wTaxa("N14", "pRedBC", 0, icms.pRedBC, kDescPRedBC);
        wValor(*this, "N15", "vBC", 0, icms.vBC, kDescVBC);
        wTaxa("N16", "pICMS", 0, icms.pICMS, kDescPICMS);
        // The deferral fields came with layout 3.00.
        if (Desde(versao, 3.0)) {
            wValor(*this, "N16a", "vICMSOp", 0, icms.vICMSOp, kDescVICMS);
            wTaxa("N16b", "pDif", 0, icms.pDif, kDescPICMS);
            wValor(*this, "N16c", "vICMSDif", 0, icms.vICMSDif, kDescVICMS);
        }
        wValor(*this, "N17", "vICMS", NaoZero(icms.pICMS) || NaoZero(icms.pDif) ? 1 : 0, icms.vICMS, kDescVICMS);
        if (v400 && TemFCP(icms)) wBlocoFCP(*this, icms, "N17a", "N17b", "N17c");
        break;

    case TdfeCSTIcms::cst60:
        if (Desde(versao, 2.0)) {
            if (Positivo(icms.vBCSTRet) || Positivo(icms.vICMSSTRet)) wBlocoRetido(*this, icms, v400);
            if (v400 && TemFCPSTRet(icms)) wBlocoFCPSTRet(*this, icms, "N23a");
        } else {
            wValor(*this, "N21", "vBCST", 1, icms.vBCST, kDescVBCST);
            wValor(*this, "N23", "vICMSST", 1, icms.vICMSST, kDescVICMSST);
        }
        break;

    case TdfeCSTIcms::cst70:
        wModBC(*this, icms);
        wTaxa("N14", "pRedBC", 1, icms.pRedBC, kDescPRedBC);
        wValor(*this, "N15", "vBC", 1, icms.vBC, kDescVBC);
        wTaxa("N16", "pICMS", 1, icms.pICMS, kDescPICMS);
        wValor(*this, "N17", "vICMS", 1, icms.vICMS, kDescVICMS);
        if (v400 && TemFCP(icms)) wBlocoFCP(*this, icms, "N23a", "N23b", "N23d");
        wBlocoST(*this, icms);
        if (v400 && TemFCPST(icms)) wBlocoFCPST(*this, icms);
        if (Desde(versao, 3.0) && ComDesoneracao(icms)) wBlocoDesoneracao(*this, icms);
        break;

    case TdfeCSTIcms::cst90: {
        // The layout nests FCP inside the own-operation block and FCPST inside
        // the ST block: their values bring the enclosing block with them.
        const bool fcp = v400 && TemFCP(icms);
        const bool fcpst = v400 && TemFCPST(icms);
        if (ComBlocoProprio(icms) || fcp) {
            wModBC(*this, icms);
            wValor(*this, "N15", "vBC", 1, icms.vBC, kDescVBC);
            wTaxa("N14", "pRedBC", 0, icms.pRedBC, kDescPRedBC);
            wTaxa("N16", "pICMS", 1, icms.pICMS, kDescPICMS);
            wValor(*this, "N17", "vICMS", 1, icms.vICMS, kDescVICMS);
            if (fcp) wBlocoFCP(*this, icms, "N17a", "N17b", "N17c");
        }
        if (ComBlocoST(icms) || fcpst) {
            wBlocoST(*this, icms);
            if (fcpst) wBlocoFCPST(*this, icms);
        }
        if (v310 && ComDesoneracao(icms)) wBlocoDesoneracao(*this, icms);
        if (partilha) wBlocoPartilha(*this, icms);
        break;
    }

    case TdfeCSTIcms::cstPart90:
        // ICMSPart requires the own operation and the ST values whatever
        // they hold.
        wModBC(*this, icms);
        wValor(*this, "N15", "vBC", 1, icms.vBC, kDescVBC);
        wTaxa("N14", "pRedBC", 0, icms.pRedBC, kDescPRedBC);
        wTaxa("N16", "pICMS", 1, icms.pICMS, kDescPICMS);
        wValor(*this, "N17", "vICMS", 1, icms.vICMS, kDescVICMS);
        wBlocoST(*this, icms);
        if (v400 && TemFCPST(icms)) wBlocoFCPST(*this, icms);
        wBlocoPartilha(*this, icms);
        break;

    case TdfeCSTIcms::cstRep41:
        wGrupoRepasse(*this, icms, v400);
        break;

    case TdfeCSTIcms::cstRep60:
        if (v400) {
            wGrupoRepasse(*this, icms, true);
        } else {
            // Before 4.00 the transfer group takes CST 41 only: the item is
            // written as ICMS60 with its retained values, and destination
            // values that this layout cannot carry are reported.
            if (Positivo(icms.vBCSTRet) || Positivo(icms.vICMSSTRet)) wBlocoRetido(*this, icms, false);
            if (NaoZero(icms.vBCSTDest) || NaoZero(icms.vICMSSTDest))
                Gerador.wAlerta("N10b", "ICMSST", "Grupo de repasse do ICMS ST",
                                "Repasse do ICMS ST com CST 60 não existe neste leiaute (somente a partir "
                                "da versão 4.00)");
        }
        break;

    case TdfeCSTIcms::cst80:
    case TdfeCSTIcms::cst81:
    case TdfeCSTIcms::cstICMSOutraUF:
    case TdfeCSTIcms::cstICMSSN:
        // No group of the layout takes these codes.
        Gerador.wAlerta("N12", "CST", kDescCST, kConteudoInvalido);
        break;

    case TdfeCSTIcms::cst45:
    case TdfeCSTIcms::cstVazio:
        break;   // the empty CST field has already raised its alert
    }

    Gerador.wGrupo("/ICMS" + sufixo);
    Gerador.wGrupo("/ICMS");
}

// ===========================================================================
// IPI and II

void TNFeW::GerarGrupoIPI(int i) {
    if (NFe.Ide.modelo != 55) return;
    TIPI& ipi = NFe.Det.Items(i).Imposto.IPI;
    const bool tributado = CSTTributadoIPI(ipi.CST);
    if (!Opcoes.GerarTagIPIparaNaoTributado && !tributado) return;
    // An IPI object that was never filled.
    if (ipi.cEnq.empty() && ipi.CST == TdfeCstIpi::ipi00 && ipi.vBC.Raw() == 0 && ipi.qUnid.Raw() == 0 &&
        ipi.vUnid.Raw() == 0 && ipi.pIPI.Raw() == 0 && ipi.vIPI.Raw() == 0)
        return;

    Gerador.wGrupo("IPI", "O01");
    // Layout 4.00 dropped the class of framing.
    if (!Desde(VersaoDF(), 4.0))
        Gerador.wCampo(TC::tcStr, "O02", "clEnq", 1, 5, 0, ipi.clEnq,
                       "Classe de enquadramento do IPI para Cigarros e Bebidas");
    if (Gerador.ConferirCNPJCPF("O03", "CNPJProd", "CNPJ do produtor da mercadoria, quando diferente do emitente",
                                ipi.CNPJProd))
        Gerador.wCampo(TC::tcStr, "O03", "CNPJProd", 14, 14, 0, ipi.CNPJProd,
                       "CNPJ do produtor da mercadoria, quando diferente do emitente");
    Gerador.wCampo(TC::tcStr, "O04", "cSelo", 1, 60, 0, ipi.cSelo, "Código do selo");
    Gerador.wCampo(TC::tcInt, "O05", "qSelo", 1, 12, 0, ipi.qSelo, "Quantidade de selo de controle");
    if (ipi.cEnq.empty()) ipi.cEnq = "999";
    Gerador.wCampo(TC::tcStr, "O06", "cEnq", 3, 3, 1, ipi.cEnq, "Código de Enquadramento Legal do IPI");

    const std::string descCST = kDescCST;
    if (tributado) {
        const bool porValor = Positivo(ipi.vBC + ipi.pIPI);
        const bool porUnidade = Positivo(ipi.qUnid + ipi.vUnid);
        if (porValor && porUnidade)
            Gerador.wAlerta("O07", "IPITrib", "IPI Tributável",
                            "As TAG <vBC> e <pIPI>" + kTagsConflito + "<qUnid> e <vUnid>");
        Gerador.wGrupo("IPITrib", "O07");
        Gerador.wCampo(TC::tcStr, "O09", "CST", 2, 2, 1, TdfeCstIpiToStr(ipi.CST), descCST);
        if (porUnidade) {
            Gerador.wCampo(TC::tcDe4, "O11", "qUnid", 1, 16, 1, ipi.qUnid,
                           "Quantidade total na unidade padrão para tributação (somente para os produtos "
                           "tributados por unidade)");
            Gerador.wCampo(TC::tcDe4, "O12", "vUnid", 1, 15, 1, ipi.vUnid, "Valor por Unidade Tributável");
        } else {
            wValor(*this, "O10", "vBC", 1, ipi.vBC, kDescVBC);
            wTaxa("O13", "pIPI", 1, ipi.pIPI, "Alíquota do IPI");
        }
        wValor(*this, "O14", "vIPI", 1, ipi.vIPI, "Valor do Imposto sobre Produtos Industrializados");
        Gerador.wGrupo("/IPITrib");
    } else {
        Gerador.wGrupo("IPINT", "O08");
        Gerador.wCampo(TC::tcStr, "O09", "CST", 2, 2, 1, TdfeCstIpiToStr(ipi.CST), descCST);
        Gerador.wGrupo("/IPINT");
    }
    Gerador.wGrupo("/IPI");
}

void TNFeW::GerarGrupoII(int i) {
    const TDetCollectionItem& det = NFe.Det.Items(i);
    const TII& ii = det.Imposto.II;
    // An import CFOP begins with 3 (blanks around the code do not count).
    const bool importacao = core::Copy(core::Trim(det.Prod.CFOP), 1, 1) == "3";
    if (!(Positivo(ii.vBc) || Positivo(ii.vDespAdu) || Positivo(ii.vII) || Positivo(ii.vIOF) || importacao))
        return;
    Gerador.wGrupo("II", "P01");
    wValor(*this, "P02", "vBC", 1, ii.vBc, kDescVBC);
    wValor(*this, "P03", "vDespAdu", 1, ii.vDespAdu, "Valor das despesas aduaneiras");
    wValor(*this, "P04", "vII", 1, ii.vII, "Valor do Imposto de Importação");
    wValor(*this, "P04", "vIOF", 1, ii.vIOF, "Valor do Imposto sobre operações Financeiras");
    Gerador.wGrupo("/II");
}

// ===========================================================================
// PIS and COFINS

namespace {

// The inner group of PIS and COFINS, by the position of the CST in the code
// list (the same for both): 01-02 rate, 03 quantity, 04-09 not taxed, 49 on
// other operations.
enum class TFormaContribuicao { Aliquota, Quantidade, NaoTributado, Outras };

static_assert(static_cast<int>(TdfeCstPis::pis03) == 2 && static_cast<int>(TdfeCstPis::pis09) == 8 &&
              static_cast<int>(TdfeCstPis::pis49) == 9);
static_assert(static_cast<int>(TdfeCstCofins::cof03) == 2 && static_cast<int>(TdfeCstCofins::cof09) == 8 &&
              static_cast<int>(TdfeCstCofins::cof49) == 9);

TFormaContribuicao FormaPorPosicao(int posicao) {
    if (posicao <= 1) return TFormaContribuicao::Aliquota;
    if (posicao == 2) return TFormaContribuicao::Quantidade;
    if (posicao <= 8) return TFormaContribuicao::NaoTributado;
    return TFormaContribuicao::Outras;
}

// Names and field IDs of PIS and COFINS.
struct TContribuicao {
    std::string Grupo;       // "PIS" or "COFINS"
    std::string Letra;       // "Q" or "S"
    std::string TagAliq;     // "pPIS" or "pCOFINS"
    std::string TagValor;    // "vPIS" or "vCOFINS"
    std::string IdQBCProd, IdVAliqProd, IdValor;
    std::string DescAliq;
    std::string DescValor;
    std::string DescAlertaOutr;
};

// Both contributions share their decisions; only names and IDs differ.
void GerarContribuicao(TNFeW& w, const TContribuicao& c, int posicaoCST, const std::string& textoCST,
                       Currency vBC, Currency aliq, Currency valor, Currency qBCProd, Currency vAliqProd) {
    const auto forma = FormaPorPosicao(posicaoCST);
    // A consumer invoice leaves out an empty taxed group; the not-taxed
    // codes (04 to 09) and 49 are always written.
    if (w.NFe.Ide.modelo == 65 && vBC.Raw() == 0 && aliq.Raw() == 0 && valor.Raw() == 0 && qBCProd.Raw() == 0 &&
        vAliqProd.Raw() == 0 && forma != TFormaContribuicao::NaoTributado && posicaoCST != 9)
        return;

    const std::string idCST = c.Letra + "06";
    const std::string idVBC = c.Letra + "07";
    const std::string idAliq = c.Letra + "08";

    auto cst = [&] { w.Gerador.wCampo(TC::tcStr, idCST, "CST", 2, 2, 1, textoCST, kDescCST); };
    auto porAliquota = [&] {
        wValor(w, idVBC, "vBC", 1, vBC, kDescVBC);
        w.wTaxa(idAliq, c.TagAliq, 1, aliq, c.DescAliq);
    };
    auto porQuantidade = [&] {
        w.Gerador.wCampo(TC::tcDe4, c.IdQBCProd, "qBCProd", 1, 16, 1, qBCProd, "BC da CIDE");
        w.Gerador.wCampo(TC::tcDe4, c.IdVAliqProd, "vAliqProd", 1, 15, 1, vAliqProd, "Valor da alíquota (em reais)");
    };
    auto valorFinal = [&] { wValor(w, c.IdValor, c.TagValor, 1, valor, c.DescValor); };

    w.Gerador.wGrupo(c.Grupo, c.Letra + "01");
    switch (forma) {
    case TFormaContribuicao::Aliquota:
        w.Gerador.wGrupo(c.Grupo + "Aliq", c.Letra + "02");
        cst();
        porAliquota();
        valorFinal();
        w.Gerador.wGrupo("/" + c.Grupo + "Aliq");
        break;
    case TFormaContribuicao::Quantidade:
        w.Gerador.wGrupo(c.Grupo + "Qtde", c.Letra + "03");
        cst();
        porQuantidade();
        valorFinal();
        w.Gerador.wGrupo("/" + c.Grupo + "Qtde");
        break;
    case TFormaContribuicao::NaoTributado:
        w.Gerador.wGrupo(c.Grupo + "NT", c.Letra + "04");
        cst();
        w.Gerador.wGrupo("/" + c.Grupo + "NT");
        break;
    case TFormaContribuicao::Outras: {
        const bool temAliquota = Positivo(vBC + aliq);
        const bool temQuantidade = Positivo(qBCProd + vAliqProd);
        if (temAliquota && temQuantidade)
            w.Gerador.wAlerta(c.Letra + "05", c.Grupo + "Outr", c.DescAlertaOutr,
                              "As TAG <vBC> e <" + c.TagAliq + ">" + kTagsConflito + "<qBCProd> e <vAliqProd>");
        w.Gerador.wGrupo(c.Grupo + "Outr", c.Letra + "05");
        cst();
        if (temQuantidade)
            porQuantidade();
        else
            porAliquota();
        valorFinal();
        w.Gerador.wGrupo("/" + c.Grupo + "Outr");
        break;
    }
    }
    w.Gerador.wGrupo("/" + c.Grupo);
}

// PISST and COFINSST: no CST; the rate form comes first here.
void GerarContribuicaoST(TNFeW& w, const std::string& grupo, const std::string& letra,
                                const std::string& tagAliq, const std::string& tagValor, const std::string& descAliq,
                                const std::string& descValor, const std::string& descAlerta, Currency vBC,
                                Currency aliq, Currency qBCProd, Currency vAliqProd, Currency valor) {
    if (!(Positivo(vBC) || Positivo(aliq) || Positivo(qBCProd) || Positivo(vAliqProd) || Positivo(valor))) return;
    const bool temAliquota = Positivo(vBC + aliq);
    const bool temQuantidade = Positivo(qBCProd + vAliqProd);
    if (temAliquota && temQuantidade)
        w.Gerador.wAlerta(letra + "01", grupo, descAlerta,
                          "As TAG <vBC> e <" + tagAliq + ">" + kTagsConflito + "<qBCProd> e <vAliqProd>");
    if (!temAliquota && !temQuantidade) return;

    w.Gerador.wGrupo(grupo, letra + "01");
    if (temAliquota) {
        wValor(w, letra + "02", "vBC", 1, vBC, kDescVBC);
        w.wTaxa(letra + "03", tagAliq, 1, aliq, descAliq);
    } else {
        w.Gerador.wCampo(TC::tcDe4, letra + "04", "qBCProd", 1, 16, 1, qBCProd, "BC da CIDE");
        w.Gerador.wCampo(TC::tcDe4, letra + "05", "vAliqProd", 1, 15, 1, vAliqProd, "Valor da alíquota (em reais)");
    }
    wValor(w, letra + "06", tagValor, 1, valor, descValor);
    w.Gerador.wGrupo("/" + grupo);
}

} // namespace

void TNFeW::GerarGrupoPIS(int i) {
    const TPIS& pis = NFe.Det.Items(i).Imposto.PIS;
    static const TContribuicao c{"PIS", "Q", "pPIS", "vPIS", "Q10", "Q11", "Q09",
                                 "Alíquota do PIS (em percentual)", "Valor do PIS", "Grupo PIS outras operações"};
    GerarContribuicao(*this, c, static_cast<int>(pis.CST), TdfeCstPisToStr(pis.CST), pis.vBC, pis.pPIS, pis.vPIS,
                      pis.qBCProd, pis.vAliqProd);
}

void TNFeW::GerarGrupoPISST(int i) {
    const TPISST& st = NFe.Det.Items(i).Imposto.PISST;
    GerarContribuicaoST(*this, "PISST", "R", "pPIS", "vPIS", "Alíquota do PIS (em percentual)", "Valor do PIS",
                        "Grupo PIS outras operações", st.vBc, st.pPis, st.qBCProd, st.vAliqProd, st.vPIS);
}

void TNFeW::GerarGrupoCOFINS(int i) {
    const TCOFINS& cofins = NFe.Det.Items(i).Imposto.COFINS;
    // The COFINSOutr alert carries the same description as the PIS one
    // (alert lines are compared by callers, so the text stays fixed).
    static const TContribuicao c{"COFINS", "S", "pCOFINS", "vCOFINS", "S09", "S10", "S11",
                                 "Alíquota da COFINS (em percentual)", "Valor do COFINS",
                                 "Grupo PIS outras operações"};
    GerarContribuicao(*this, c, static_cast<int>(cofins.CST), TdfeCstCofinsToStr(cofins.CST), cofins.vBC,
                      cofins.pCOFINS, cofins.vCOFINS, cofins.qBCProd, cofins.vAliqProd);
}

void TNFeW::GerarGrupoCOFINSST(int i) {
    const TCOFINSST& st = NFe.Det.Items(i).Imposto.COFINSST;
    GerarContribuicaoST(*this, "COFINSST", "T", "pCOFINS", "vCOFINS", "Alíquota da COFINS (em percentual)",
                        "Valor do COFINS", "Grupo de COFINS Substituição Tributária", st.vBC, st.pCOFINS, st.qBCProd,
                        st.vAliqProd, st.vCOFINS);
}

// ===========================================================================
// ISSQN

void TNFeW::GerarGrupoISSQN(int i) {
    const TISSQN& issqn = NFe.Det.Items(i).Imposto.ISSQN;
    const double versao = VersaoDF();
    const bool v310 = Desde(versao, 3.1);

    // GerarGrupoImposto calls this only for a service item, which takes the
    // place of ICMS and must therefore be written even when empty (its
    // required fields then raise their alerts).

    Gerador.wGrupo("ISSQN", "U01");
    wValor(*this, "U02", "vBC", 1, issqn.vBC, "Valor da Base de Cálculo do ISSQN");
    wTaxa("U03", "vAliq", 1, issqn.vAliq, "Alíquota");
    wValor(*this, "U04", "vISSQN", 1, issqn.vISSQN, "Valor do Imposto sobre Serviço de Qualquer Natureza");
    Gerador.wCampo(TC::tcInt, "U05", "cMunFG", 7, 7, 1, issqn.cMunFG, "Código do Município FG");
    if (!CodigoMunicipioValido(issqn.cMunFG))
        Gerador.wAlerta("U05", "cMunFG", "Código do Município FG", kConteudoInvalido);

    std::string item;
    if (v310) {
        Gerador.wCampo(TC::tcStr, "U06", "cListServ", 5, 5, 1, issqn.cListServ, "Lista Prestação de Serviços");
        item = core::Copy(issqn.cListServ, 1, 2) + core::Copy(issqn.cListServ, 4, 2);
    } else {
        Gerador.wCampo(TC::tcStr, "U06", "cListServ", 3, 4, 1, issqn.cListServ, "Lista Prestação de Serviços");
        item = issqn.cListServ;
    }
    if (Opcoes.ValidarListaServicos && !issqn.cListServ.empty() &&
        !ItemListaServicoValido(core::StrToIntDef(item, 0)))
        Gerador.wAlerta("U06", "cListServ", "Lista Prestação de Serviços", kConteudoInvalido);

    if (Desde(versao, 2.0) && !Desde(versao, 3.0))
        Gerador.wCampo(TC::tcStr, "U07", "cSitTrib", 1, 1, 1, TdfeISSQNcSitTribToStr(issqn.cSitTrib),
                       "Código de Tributação do ISSQN");

    if (v310) {
        wValor(*this, "U07", "vDeducao", 0, issqn.vDeducao, "Valor da Dedução");
        wValor(*this, "U08", "vOutro", 0, issqn.vOutro, "Valor Outras Deduções");
        wValor(*this, "U09", "vDescIncond", 0, issqn.vDescIncond, "Valor Desconto Incondicionado");
        wValor(*this, "U10", "vDescCond", 0, issqn.vDescCond, "Valor Desconto Condicionado");
        wValor(*this, "U12", "vISSRet", 0, issqn.vISSRet, "Valor Retenção ISS");
        Gerador.wCampo(TC::tcStr, "U13", "indISS", 1, 1, 1, TdfeindISSToStr(issqn.indISS),
                       "Indicador da Exigibilidade do ISS");
        Gerador.wCampo(TC::tcStr, "U14", "cServico", 1, 20, 0, issqn.cServico, "Código do Serviço");
        Gerador.wCampo(TC::tcInt, "U15", "cMun", 1, 7, 0, issqn.cMun, "Código do Município");
        Gerador.wCampo(TC::tcInt, "U16", "cPais", 1, 4, 0, issqn.cPais, "Código do País");
        Gerador.wCampo(TC::tcStr, "U17", "nProcesso", 1, 30, 0, issqn.nProcesso, "Número do Processo");
        Gerador.wCampo(TC::tcStr, "U18", "indIncentivo", 1, 1, 1, TdfeindIncentivoToStr(issqn.indIncentivo),
                       "Indicador de Incentivo Fiscal");
    }
    Gerador.wGrupo("/ISSQN");
}

// ===========================================================================
// ICMSUFDest and impostoDevol

void TNFeW::GerarGrupoICMSUFDest(int i) {
    const TICMSUFDest& uf = NFe.Det.Items(i).Imposto.ICMSUFDest;
    Gerador.wGrupo("ICMSUFDest", "NA01");
    wValor(*this, "NA03", "vBCUFDest", 1, uf.vBCUFDest, "Valor da BC do ICMS na UF do destinatário");
    if (Desde(VersaoDF(), 4.0))
        wValor(*this, "NA04", "vBCFCPUFDest", 0, uf.vBCFCPUFDest, "Valor da BC do ICMS na UF do destinatário");
    wTaxa("NA05", "pFCPUFDest", 1, uf.pFCPUFDest, "Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza");
    wTaxa("NA07", "pICMSUFDest", 1, uf.pICMSUFDest, "Alíquota interna da UF do destinatário");
    Gerador.wCampo(TC::tcDe2, "NA09", "pICMSInter", 1, 5, 1, uf.pICMSInter,
                   "Alíquota interestadual das UF envolvidas");
    wTaxa("NA11", "pICMSInterPart", 1, uf.pICMSInterPart, "Percentual provisório de partilha entre os Estados");
    wValor(*this, "NA13", "vFCPUFDest", 1, uf.vFCPUFDest, "Valor do ICMS realtivo ao Fundo de Combate à Pobreza");
    wValor(*this, "NA15", "vICMSUFDest", 1, uf.vICMSUFDest, "Valor do ICMS de partilha para a UF do destinatário");
    wValor(*this, "NA17", "vICMSUFRemet", 1, uf.vICMSUFRemet, "Valor do ICMS de partilha para a UF do remetente");
    Gerador.wGrupo("/ICMSUFDest");
}

void TNFeW::GerarGrupoImpostoDevol(int i) {
    const TDetCollectionItem& det = NFe.Det.Items(i);
    // The returned-goods group exists from layout 3.10.
    if (!Positivo(det.pDevol) || !Desde(VersaoDF(), 3.1)) return;
    Gerador.wGrupo("impostoDevol", "U50");
    Gerador.wCampo(TC::tcDe2, "U51", "pDevol", 1, 5, 1, det.pDevol, "Percentual da Mercadoria Devolvida");
    Gerador.wGrupo("IPI", "U60");
    // The TXT form holds it in the returned-goods record.
    Gerador.IDNivel = "U50";
    wValor(*this, "U61", "vIPIDevol", 1, det.vIPIDevol, "Valor do IPI Devolvido");
    Gerador.wGrupo("/IPI");
    Gerador.wGrupo("/impostoDevol");
}

} // namespace nfe
