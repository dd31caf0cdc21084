// Items of the invoice reader: the det groups are cut out of the text one
// by one and each is read into a new item with its product, special product
// and tax groups.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeConversaoNFe.h"
#include "nfe/document/dfeNFeR.h"

namespace nfe {

namespace {

using TC = TdfeTipoCampo;

// Compared against in LerICMS to find out whether an amount of the transfer group was really
// filled in.
const core::Currency kZero;

// Every CR LF pair removed (a value written over two lines reads as one).
std::string SemQuebrasCRLF(std::string_view texto) {
    std::string r;
    // The result cannot be longer than the input, so one reservation is enough for the whole loop.
    r.reserve(texto.size());
    for (size_t i = 0; i < texto.size(); ++i) {
        // Both characters must be there: a lone CR or a lone LF is copied as it is, and the length
        // test keeps a CR at the very end from reading past the text. For example, "AB", CR, LF,
        // "CD" becomes "ABCD".
        if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') {
            // Steps over the CR; the loop's own increment then steps over the LF.
            ++i;
            continue;
        }
        r += texto[i];
    }
    return r;
}

} // namespace

// Works in two passes. The first collects the text of the det groups and checks their number; the
// second makes each text the reader's whole document in turn and fills one model item from it.
void TNFeR::LerItens() {
    // Items a document of the layout holds at most (nItem 1 to 990).
    static constexpr size_t kMaximoItens = 990;

    // The second pass overwrites Leitor.Arquivo with single items. The guard is there to put the
    // full text back on leaving the method, which matters because LerCobr and LerPag search
    // Leitor.Arquivo for their groups.
    TRestaurarArquivo guarda(Leitor, Leitor.Arquivo);

    // The items are found by the tag walk, whatever the order of their
    // attributes and the declarations their tags carry, each up to its end
    // tag. They are taken out first: a document with more items than the
    // layout allows is refused before any of them is read into the model.
    std::vector<std::string> itens;
    // Remembered here and reported at the end, so that the complete items found before the broken
    // one are still read.
    bool semFechamento = false;
    TLeitor::TPercurso percurso;
    while (true) {
        // The walk position is kept in percurso, so each call goes on after the group returned
        // before. An empty result means there are no more items.
        const std::string& item = Leitor.rExtraiProximo(1, "det", percurso);
        if (item.empty()) break;
        // The first piece of the item is its start tag. If that tag is not self-closing and yet
        // reaches the end of the item text, nothing follows it, not even an end tag.
        const TLeitor::TPeca abertura = TLeitor::PecaEm(item, 0);
        if (!abertura.Vazia && abertura.Fim >= item.size()) {
            // A start tag that never closes: the walk ends there.
            semFechamento = true;
            break;
        }
        // Tested before the item is stored, so 990 items pass and the 991st raises the exception.
        if (itens.size() == kMaximoItens)
            throw core::Exception("Documento com mais de " + std::to_string(kMaximoItens) +
                                  " itens (det): o leiaute permite no máximo " + std::to_string(kMaximoItens));
        itens.push_back(SemQuebrasCRLF(item));
    }

    // Done after the first pass, so a document refused for having too many items leaves the items
    // already in the model as they were.
    NFe.Det.Clear();
    for (const std::string& item : itens) {
        // With the item as the whole text, the level 1 extraction below can find just this det,
        // and the deeper levels stay inside it.
        Leitor.Arquivo = item;
        Leitor.rExtrai(1, "det");
        // The item number, quoted with either quote character.
        const std::string numero = Leitor.rAtributo("nItem", "det").AsString();
        int nItem = 0;
        // The attribute has to be a number, but its value is not kept. Items written with nItem 5
        // and 7 at the start of the document are stored as 1 and 2. The message quotes at most the
        // first 40 characters of the item.
        if (!core::TryStrToInt(numero, nItem))
            throw core::EConvertError("Número de item inválido: " + item.substr(0, std::min<size_t>(item.size(), 40)));

        TDetCollectionItem& det = NFe.Det.Add();
        // Items are numbered by their place in the document.
        det.Prod.nItem = NFe.Det.Count();
        // Names the item while its groups are read, for example "Item 3: " for the third one, and
        // is cleared afterwards so that later messages do not carry it.
        FContexto = "Item " + std::to_string(det.Prod.nItem) + ": ";
        LerItem(det);
        FContexto.clear();
    }
    if (semFechamento) Alertar("Itens não lidos: grupo <det> sem o fechamento </det>");
}

// Needs det to be the current group on entry. infAdProd is read first because LerProd and
// LerImposto both move the reader to groups of their own.
void TNFeR::LerItem(TDetCollectionItem& det) {
    det.infAdProd = Texto("infAdProd");
    LerProd(det.Prod);
    LerImposto(det);
}

// Reads the plain product fields first, then the repeated groups, then the vehicle and fuel
// groups. The repeated groups are cut from the local text of prod, so they do not depend on what
// the current group has become by then.
void TNFeR::LerProd(TProd& p) {
    const double V = FVersao;
    // Read whether present or not: an item without prod has empty values.
    const std::string prod = Leitor.rExtrai(2, "prod");
    p.cProd = Texto("cProd");
    p.cEAN = Texto("cEAN");
    p.xProd = Texto("xProd");
    p.NCM = Texto("NCM");
    p.CEST = Texto("CEST");
    // These three fields are read from layout 4.00 on; for earlier layouts they keep their initial
    // values.
    if (V >= 4) {
        LerCodigo("indEscala", p.indEscala, StrToTdfeIndEscala);
        LerIdentificador("CNPJFab", p.CNPJFab);
        p.cBenef = Texto("cBenef");
    }
    p.EXTIPI = Texto("EXTIPI");
    p.CFOP = Literal("CFOP");
    p.uCom = Texto("uCom");
    LerDecimal("qCom", p.qCom);
    LerDecimal("vUnCom", p.vUnCom);
    LerDecimal("vProd", p.vProd);
    p.cEANTrib = Texto("cEANTrib");
    p.uTrib = Texto("uTrib");
    LerDecimal("qTrib", p.qTrib);
    LerDecimal("vUnTrib", p.vUnTrib);
    LerDecimal("vFrete", p.vFrete);
    LerDecimal("vSeg", p.vSeg);
    LerDecimal("vDesc", p.vDesc);
    LerDecimal("vOutro", p.vOutro);
    {
        // Written 1 or 0; read as a number and converted from its text.
        const std::string bruto = Literal("indTot");
        // A missing or empty indTot is converted as if "0" had been written. The ok flag is not
        // looked at because the text is a constant.
        if (bruto.empty()) {
            bool ok = false;
            p.IndTot = StrToTdfeIndicadorTotal(ok, "0");
        } else {
            // NaN is the fallback for text that is not a number, so that such text fails the
            // isfinite test below instead of passing for a valid zero.
            const double v = TextoParaFloatPadrao(bruto, std::numeric_limits<double>::quiet_NaN());
            // Accepts whole numbers below one thousand million in size, for which the cast to long
            // long is exact. A value of 1.0 becomes the text "1" and goes through the normal code
            // conversion, while 1.5 differs from its floor and ends in the alert, leaving IndTot
            // unchanged.
            if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9)
                ConverterCodigo("indTot", std::to_string(static_cast<long long>(v)), p.IndTot,
                                StrToTdfeIndicadorTotal);
            else
                Alertar("Tag <indTot> com código desconhecido: " + bruto);
        }
    }
    p.xPed = Texto("xPed");
    p.nItemPed = Texto("nItemPed");
    p.nRECOPI = Texto("nRECOPI");
    p.nFCI = Texto("nFCI");

    p.NVE.Clear();
    for (const std::string& g : Ocorrencias(prod, "NVE")) {
        Leitor.Grupo = g;
        // The occurrence is the NVE element itself, so its value is read under the same tag name.
        p.NVE.Add().NVE = Texto("NVE");
    }

    p.DI.Clear();
    for (const std::string& g : Ocorrencias(prod, "DI")) {
        TDICollectionItem& di = p.DI.Add();
        // All fields of the declaration are read before the additions, because the inner loop
        // leaves Leitor.Grupo on the last adi group.
        Leitor.Grupo = g;
        di.nDi = Texto("nDI");
        LerData("dDI", di.dDi, TC::tcDat);
        di.xLocDesemb = Texto("xLocDesemb");
        di.UFDesemb = Texto("UFDesemb");
        LerData("dDesemb", di.dDesemb, TC::tcDat);
        LerCodigoInteiro("tpViaTransp", di.tpViaTransp, StrToTdfeTipoViaTransp);
        LerDecimal("vAFRMM", di.vAFRMM);
        LerCodigoInteiro("tpIntermedio", di.tpIntermedio, StrToTdfeTipoIntermedio);
        LerCNPJCPF(di.CNPJ);
        di.UFTerceiro = Texto("UFTerceiro");
        di.cExportador = Texto("cExportador");
        di.adi.Clear();
        // Searched in g, the current declaration, so that additions are not mixed between
        // declarations.
        for (const std::string& a : Ocorrencias(g, "adi")) {
            TAdiCollectionItem& adi = di.adi.Add();
            Leitor.Grupo = a;
            LerInteiro("nAdicao", adi.nAdicao);
            LerInteiro("nSeqAdic", adi.nSeqAdi);
            adi.cFabricante = Texto("cFabricante");
            LerDecimal("vDescDI", adi.vDescDI);
            adi.nDraw = Texto("nDraw");
        }
    }

    p.detExport.Clear();
    for (const std::string& g : Ocorrencias(prod, "detExport")) {
        TdetExportCollectionItem& e = p.detExport.Add();
        Leitor.Grupo = g;
        e.nDraw = Texto("nDraw");
        // nDraw belongs to detExport, the remaining fields to its exportInd group. Without an
        // exportInd the current group becomes empty, so nothing is picked up from elsewhere in
        // detExport.
        Leitor.Grupo = PrimeiraOcorrencia(g, "exportInd");
        e.nRE = Texto("nRE");
        e.chNFe = Texto("chNFe");
        LerDecimal("qExport", e.qExport);
    }

    // Read in every layout.
    p.rastro.Clear();
    for (const std::string& g : Ocorrencias(prod, "rastro")) {
        TrastroCollectionItem& r = p.rastro.Add();
        Leitor.Grupo = g;
        r.nLote = Texto("nLote");
        LerDecimal("qLote", r.qLote);
        LerData("dFab", r.dFab, TC::tcDat);
        LerData("dVal", r.dVal, TC::tcDat);
        r.cAgreg = Texto("cAgreg");
    }

    // The loops above left the current group on some repeated entry. Extracting at level 3 goes
    // back to the prod group taken at level 2 and makes veicProd current.
    if (!Leitor.rExtrai(3, "veicProd").empty()) {
        TveicProd& v = p.veicProd;
        LerCodigo("tpOp", v.tpOP, StrToTdfeTipoOperacao);
        v.chassi = Texto("chassi");
        v.cCor = Texto("cCor");
        v.xCor = Texto("xCor");
        v.pot = Texto("pot");
        v.Cilin = Texto("cilin");
        v.pesoL = Texto("pesoL");
        v.pesoB = Texto("pesoB");
        v.nSerie = Texto("nSerie");
        v.tpComb = Texto("tpComb");
        v.nMotor = Texto("nMotor");
        v.CMT = Texto("CMT");
        v.dist = Texto("dist");
        LerInteiro("anoMod", v.anoMod);
        LerInteiro("anoFab", v.anoFab);
        v.tpPint = Texto("tpPint");
        LerInteiro("tpVeic", v.tpVeic);
        LerInteiro("espVeic", v.espVeic);
        v.VIN = Texto("VIN");
        LerCodigo("condVeic", v.condVeic, StrToTdfeCondicaoVeiculo);
        v.cMod = Texto("cMod");
        v.cCorDENATRAN = Texto("cCorDENATRAN");
        LerInteiro("lota", v.lota);
        LerInteiro("tpRest", v.tpRest);
    }

    // Medicine and weapon groups are read as lists, whereas veicProd and comb are single groups of
    // the product.
    p.med.Clear();
    for (const std::string& g : Ocorrencias(prod, "med")) {
        TmedCollectionItem& m = p.med.Add();
        Leitor.Grupo = g;
        m.cProdANVISA = Texto("cProdANVISA");
        m.nLote = Texto("nLote");
        LerDecimal("qLote", m.qLote);
        LerData("dFab", m.dFab, TC::tcDat);
        LerData("dVal", m.dVal, TC::tcDat);
        LerDecimal("vPMC", m.vPMC);
    }

    p.arma.Clear();
    for (const std::string& g : Ocorrencias(prod, "arma")) {
        TarmaCollectionItem& a = p.arma.Add();
        Leitor.Grupo = g;
        LerCodigo("tpArma", a.tpArma, StrToTdfeTipoArma);
        a.nSerie = Texto("nSerie");
        a.nCano = Texto("nCano");
        a.descr = Texto("descr");
    }

    // The extraction in the condition also makes comb the current group, which LerCombustivel
    // relies on.
    if (!Leitor.rExtrai(3, "comb").empty()) LerCombustivel(p.comb);
}

// Expects comb to have been extracted at level 3 by the caller. The fields directly in comb come
// first; each level 4 extraction afterwards narrows the reader to one subgroup.
void TNFeR::LerCombustivel(TComb& c) {
    LerInteiro("cProdANP", c.cProdANP);
    LerDecimal("pMixGN", c.pMixGN);
    c.descANP = Texto("descANP");
    LerDecimal("pGLP", c.pGLP);
    LerDecimal("pGNn", c.pGNn);
    LerDecimal("pGNi", c.pGNi);
    LerDecimal("vPart", c.vPart);
    c.CODIF = Literal("CODIF");
    LerDecimal("qTemp", c.qTemp);
    // The first UFCons of the group is also the consumption state of the
    // ICMSCons group (replaced below when that group is present).
    c.UFcons = Texto("UFCons");
    // For example, with UFCons "SP" in comb and no ICMSCons group, both fields hold "SP". If an
    // ICMSCons with "RJ" follows, just the field of that group changes to "RJ".
    c.ICMSCons.UFcons = c.UFcons;

    if (!Leitor.rExtrai(4, "CIDE").empty()) {
        LerDecimal("qBCProd", c.CIDE.qBCProd);
        LerDecimal("vAliqProd", c.CIDE.vAliqProd);
        LerDecimal("vCIDE", c.CIDE.vCIDE);
    }
    if (!Leitor.rExtrai(4, "encerrante").empty()) {
        LerInteiro("nBico", c.encerrante.nBico);
        LerInteiro("nBomba", c.encerrante.nBomba);
        LerInteiro("nTanque", c.encerrante.nTanque);
        LerDecimal("vEncIni", c.encerrante.vEncIni);
        LerDecimal("vEncFin", c.encerrante.vEncFin);
    }
    // The tag is ICMSComb, but the values are stored in the ICMS member of the fuel data, not in
    // the item's own ICMS tax.
    if (!Leitor.rExtrai(4, "ICMSComb").empty()) {
        LerDecimal("vBCICMS", c.ICMS.vBCICMS);
        LerDecimal("vICMS", c.ICMS.vICMS);
        LerDecimal("vBCICMSST", c.ICMS.vBCICMSST);
        LerDecimal("vICMSST", c.ICMS.vICMSST);
    }
    if (!Leitor.rExtrai(4, "ICMSInter").empty()) {
        LerDecimal("vBCICMSSTDest", c.ICMSInter.vBCICMSSTDest);
        LerDecimal("vICMSSTDest", c.ICMSInter.vICMSSTDest);
    }
    if (!Leitor.rExtrai(4, "ICMSCons").empty()) {
        LerDecimal("vBCICMSSTCons", c.ICMSCons.vBCICMSSTCons);
        LerDecimal("vICMSSTCons", c.ICMSCons.vICMSSTCons);
        c.ICMSCons.UFcons = Texto("UFCons");
    }
}

// Takes each tax group at level 3 below imposto. The groups repeat tag names such as CST, vBC and
// vPIS, so every block must extract its own group before reading. The block for returned goods
// replaces level 2 and therefore has to stay last.
void TNFeR::LerImposto(TDetCollectionItem& det) {
    TImposto& imp = det.Imposto;
    // Read whether present or not.
    Leitor.rExtrai(2, "imposto");
    // Read straight after the extraction, while imposto itself is the current group.
    LerDecimal("vTotTrib", imp.vTotTrib);

    // LerICMS does no extraction of its own; it reads from the group made current by this
    // condition.
    if (!Leitor.rExtrai(3, "ICMS").empty()) LerICMS(imp.ICMS);

    if (!Leitor.rExtrai(3, "ICMSUFDest").empty()) {
        TICMSUFDest& u = imp.ICMSUFDest;
        LerDecimal("vBCUFDest", u.vBCUFDest);
        LerDecimal("vBCFCPUFDest", u.vBCFCPUFDest);
        LerDecimal("pFCPUFDest", u.pFCPUFDest);
        LerDecimal("pICMSUFDest", u.pICMSUFDest);
        LerDecimal("pICMSInter", u.pICMSInter);
        LerDecimal("pICMSInterPart", u.pICMSInterPart);
        LerDecimal("vFCPUFDest", u.vFCPUFDest);
        LerDecimal("vICMSUFDest", u.vICMSUFDest);
        LerDecimal("vICMSUFRemet", u.vICMSUFRemet);
    }

    // The fallback CST set in this block depends on NFe.Ide.tpNF, so the identification group has
    // to be in the model before the items are read.
    if (!Leitor.rExtrai(3, "IPI").empty()) {
        TIPI& ipi = imp.IPI;
        ipi.clEnq = Texto("clEnq");
        LerIdentificador("CNPJProd", ipi.CNPJProd);
        ipi.cSelo = Texto("cSelo");
        LerInteiro("qSelo", ipi.qSelo);
        // The fields outside the subgroups are read up to here, before IPITrib or IPINT becomes
        // the current group.
        ipi.cEnq = Texto("cEnq");
        // Without IPITrib or IPINT the item is taken as not taxed: CST 03
        // (entry) or 53 (exit) after the invoice's direction.
        if (NFe.Ide.tpNF == TdfeTipoNFe::tnEntrada)
            ipi.CST = TdfeCstIpi::ipi03;
        else
            ipi.CST = TdfeCstIpi::ipi53;
        // Extracted at level 3, so it is looked up from imposto again and not from IPI. The CST is
        // read just when the subgroup exists; an exempt or untaxed item without either subgroup
        // keeps the fallback set above.
        if (!Leitor.rExtrai(3, "IPITrib").empty()) {
            LerCodigo("CST", ipi.CST, StrToTdfeCstIpi);
            LerDecimal("vBC", ipi.vBC);
            LerDecimal("qUnid", ipi.qUnid);
            LerDecimal("vUnid", ipi.vUnid);
            LerDecimal("pIPI", ipi.pIPI);
            LerDecimal("vIPI", ipi.vIPI);
        }
        if (!Leitor.rExtrai(3, "IPINT").empty()) LerCodigo("CST", ipi.CST, StrToTdfeCstIpi);
    }

    if (!Leitor.rExtrai(3, "II").empty()) {
        LerDecimal("vBC", imp.II.vBc);
        LerDecimal("vDespAdu", imp.II.vDespAdu);
        LerDecimal("vII", imp.II.vII);
        LerDecimal("vIOF", imp.II.vIOF);
    }

    // The fields are read from the PIS group as a whole, whichever subgroup holds them. Those the
    // subgroup does not carry, such as qBCProd in a percentage-based one, are simply not found.
    if (!Leitor.rExtrai(3, "PIS").empty()) {
        LerCodigo("CST", imp.PIS.CST, StrToTdfeCstPis);
        LerDecimal("vBC", imp.PIS.vBC);
        LerDecimal("pPIS", imp.PIS.pPIS);
        LerDecimal("vPIS", imp.PIS.vPIS);
        LerDecimal("qBCProd", imp.PIS.qBCProd);
        LerDecimal("vAliqProd", imp.PIS.vAliqProd);
    }
    // The substitution tax is a group of its own beside PIS, with the same tag names for base,
    // rate and amount, so it goes into a separate member.
    if (!Leitor.rExtrai(3, "PISST").empty()) {
        LerDecimal("vBC", imp.PISST.vBc);
        LerDecimal("pPIS", imp.PISST.pPis);
        LerDecimal("qBCProd", imp.PISST.qBCProd);
        LerDecimal("vAliqProd", imp.PISST.vAliqProd);
        LerDecimal("vPIS", imp.PISST.vPIS);
    }

    if (!Leitor.rExtrai(3, "COFINS").empty()) {
        LerCodigo("CST", imp.COFINS.CST, StrToTdfeCstCofins);
        LerDecimal("vBC", imp.COFINS.vBC);
        LerDecimal("pCOFINS", imp.COFINS.pCOFINS);
        LerDecimal("qBCProd", imp.COFINS.qBCProd);
        LerDecimal("vAliqProd", imp.COFINS.vAliqProd);
        LerDecimal("vCOFINS", imp.COFINS.vCOFINS);
    }
    // Same arrangement as for PISST: the names repeat those of COFINS, and the extraction decides
    // which tax they belong to.
    if (!Leitor.rExtrai(3, "COFINSST").empty()) {
        LerDecimal("vBC", imp.COFINSST.vBC);
        LerDecimal("pCOFINS", imp.COFINSST.pCOFINS);
        LerDecimal("qBCProd", imp.COFINSST.qBCProd);
        LerDecimal("vAliqProd", imp.COFINSST.vAliqProd);
        LerDecimal("vCOFINS", imp.COFINSST.vCOFINS);
    }

    // Read in every layout.
    if (!Leitor.rExtrai(3, "ISSQN").empty()) {
        TISSQN& iss = imp.ISSQN;
        LerDecimal("vBC", iss.vBC);
        LerDecimal("vAliq", iss.vAliq);
        LerDecimal("vISSQN", iss.vISSQN);
        // Here the municipality code is read with LerInteiro, unlike in retTransp, where the
        // transport reader converts it itself and throws on failure.
        LerInteiro("cMunFG", iss.cMunFG);
        iss.cListServ = Texto("cListServ");
        LerCodigo("cSitTrib", iss.cSitTrib, StrToTdfeISSQNcSitTrib);
        LerDecimal("vDeducao", iss.vDeducao);
        LerDecimal("vOutro", iss.vOutro);
        LerDecimal("vDescIncond", iss.vDescIncond);
        LerDecimal("vDescCond", iss.vDescCond);
        LerDecimal("vISSRet", iss.vISSRet);
        LerCodigo("indISS", iss.indISS, StrToTdfeindISS);
        iss.cServico = Texto("cServico");
        LerInteiro("cMun", iss.cMun);
        LerInteiro("cPais", iss.cPais);
        iss.nProcesso = Texto("nProcesso");
        LerCodigo("indIncentivo", iss.indIncentivo, StrToTdfeindIncentivo);
    }

    // Replaces imposto as the level 2 group. The percentage is stored in the item itself, not in
    // its Imposto member.
    if (!Leitor.rExtrai(2, "impostoDevol").empty()) {
        LerDecimal("pDevol", det.pDevol);
        // Because level 2 is now impostoDevol, this IPI is the one for returned goods. Moving the
        // block above the IPI block would make the normal tax lookups search the wrong group.
        if (!Leitor.rExtrai(3, "IPI").empty()) LerDecimal("vIPIDevol", det.vIPIDevol);
    }
}

// Reads every field first and settles the final CST at the end, since that decision needs UFST and
// the retained and destination amounts. The caller must have made the ICMS group current.
void TNFeR::LerICMS(TICMS& icms) {
    // The fields are read from the ICMS group whatever sub-group holds them.
    LerCodigo("orig", icms.orig, StrToTdfeOrigemMercadoria);
    LerCodigo("CST", icms.CST, StrToTdfeCSTIcms);
    // CST and CSOSN are both tried, because the group carries one or the other depending on the
    // issuer's tax regime.
    LerCodigoInteiro("CSOSN", icms.CSOSN, StrToTdfeCSOSNIcms);
    LerCodigo("modBC", icms.modBC, StrToTdfeDeterminacaoBaseIcms);
    LerDecimal("pRedBC", icms.pRedBC);
    LerDecimal("vBC", icms.vBC);
    LerDecimal("pICMS", icms.pICMS);
    LerDecimal("vICMSOp", icms.vICMSOp);
    LerDecimal("pDif", icms.pDif);
    LerDecimal("vICMSDif", icms.vICMSDif);
    LerDecimal("vICMS", icms.vICMS);
    LerDecimal("vBCFCP", icms.vBCFCP);
    LerDecimal("pFCP", icms.pFCP);
    LerDecimal("vFCP", icms.vFCP);
    LerCodigo("modBCST", icms.modBCST, StrToTdfeDeterminacaoBaseIcmsST);
    LerDecimal("pMVAST", icms.pMVAST);
    LerDecimal("pRedBCST", icms.pRedBCST);
    LerDecimal("vBCST", icms.vBCST);
    LerDecimal("pICMSST", icms.pICMSST);
    LerDecimal("vICMSST", icms.vICMSST);
    LerDecimal("vBCFCPST", icms.vBCFCPST);
    LerDecimal("pFCPST", icms.pFCPST);
    LerDecimal("vFCPST", icms.vFCPST);
    icms.UFST = Texto("UFST");
    LerDecimal("pBCOp", icms.pBCOp);
    LerDecimal("vBCSTRet", icms.vBCSTRet);
    LerDecimal("vICMSSTRet", icms.vICMSSTRet);
    LerDecimal("vICMSDeson", icms.vICMSDeson);
    LerDecimal("vBCFCPSTRet", icms.vBCFCPSTRet);
    LerDecimal("pFCPSTRet", icms.pFCPSTRet);
    LerDecimal("vFCPSTRet", icms.vFCPSTRet);
    LerDecimal("pST", icms.pST);
    LerCodigo("motDesICMS", icms.motDesICMS, StrToTdfeMotivoDesoneracaoICMS);
    // The relief pair goes back as it was read, even with a relief of zero.
    icms.DesoneracaoLida = !Literal("vICMSDeson").empty() || !Literal("motDesICMS").empty();
    // So do the optional blocks of ICMS90 and ICMSSN900, by their first field.
    icms.BlocoProprioLido = !Literal("modBC").empty();
    // The raw text is tested instead of the converted field, since a converted value alone does
    // not tell a tag that was written from one that was absent.
    icms.BlocoSTLido = !Literal("modBCST").empty();
    LerDecimal("pCredSN", icms.pCredSN);
    LerDecimal("vCredICMSSN", icms.vCredICMSSN);
    LerDecimal("vBCSTDest", icms.vBCSTDest);
    LerDecimal("vICMSSTDest", icms.vICMSSTDest);

    // The sharing and transfer groups share their codes with plain ones:
    // the values they carry tell them apart.
    const bool comUFST = !icms.UFST.empty();
    // CST 10 with a UFST becomes cstPart10, and 90 with a UFST becomes cstPart90. CST 41 becomes
    // cstRep41 if at least one of the four amounts is above zero: vBCSTDest of 100.00 is enough,
    // while four zeros leave it as plain 41. Other codes stay as read.
    if (icms.CST == TdfeCSTIcms::cst10 && comUFST)
        icms.CST = TdfeCSTIcms::cstPart10;
    else if (icms.CST == TdfeCSTIcms::cst90 && comUFST)
        icms.CST = TdfeCSTIcms::cstPart90;
    else if (icms.CST == TdfeCSTIcms::cst41 && (icms.vBCSTRet > kZero || icms.vICMSSTRet > kZero ||
                                                icms.vBCSTDest > kZero || icms.vICMSSTDest > kZero))
        icms.CST = TdfeCSTIcms::cstRep41;
}

} // namespace nfe
