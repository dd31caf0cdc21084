// The invoice document model: every group with its initial values, deep
// copies, and collections that own their items.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "nfe/document/dfeNFe.h"

using namespace nfe;

namespace {

// ---------------------------------------------------------------------------
// One walk over every field of a document, shared by the filler, the dumper
// and the initial-value check, so that a field missed by the model's copy
// shows up in every test that walks it. Works on TNFe and const TNFe.
//
// The visitor is called as v(name, field) for plain values,
// v.Colecao(name, collection, visitItem) for collections and
// v.Versao(name, infNFe) for the layout version.

#define CAMPO(obj, prefixo, campo) v(prefixo + "." #campo, (obj).campo)

// G is deduced as a const type when the document is const, so one body serves visitors that write
// and visitors that only read. The prefix p becomes the start of each name: "Dest.EnderDest" and
// the field CEP give "Dest.EnderDest.CEP". Both addresses of the document pass through here, and
// only that prefix keeps their names apart.
template <class G, class V>
void VisitarEndereco(G& e, V& v, const std::string& p) {
    CAMPO(e, p, xLgr);
    CAMPO(e, p, nro);
    CAMPO(e, p, xCpl);
    CAMPO(e, p, xBairro);
    CAMPO(e, p, cMun);
    CAMPO(e, p, xMun);
    CAMPO(e, p, UF);
    CAMPO(e, p, CEP);
    CAMPO(e, p, cPais);
    CAMPO(e, p, xPais);
    CAMPO(e, p, fone);
}

// Serves Retirada and Entrega, which carry the document number next to the address fields. They
// cannot go through VisitarEndereco, because that walk also names CEP, cPais, xPais and fone and
// leaves CNPJCPF out.
template <class G, class V>
void VisitarLocal(G& l, V& v, const std::string& p) {
    CAMPO(l, p, CNPJCPF);
    CAMPO(l, p, xLgr);
    CAMPO(l, p, nro);
    CAMPO(l, p, xCpl);
    CAMPO(l, p, xBairro);
    CAMPO(l, p, cMun);
    CAMPO(l, p, xMun);
    CAMPO(l, p, UF);
}

// The fields are visited in a fixed order, and NFref is walked in the middle of it. A dump
// therefore lists the referenced documents between cMunFG and tpImp, which is fine as long as both
// sides of a comparison use the same walk.
template <class G, class V>
void VisitarIde(G& g, V& v, const std::string& p) {
    CAMPO(g, p, cUF);
    CAMPO(g, p, cNF);
    CAMPO(g, p, natOp);
    CAMPO(g, p, indPag);
    CAMPO(g, p, modelo);
    CAMPO(g, p, serie);
    CAMPO(g, p, nNF);
    CAMPO(g, p, dEmi);
    CAMPO(g, p, dSaiEnt);
    CAMPO(g, p, hSaiEnt);
    CAMPO(g, p, tpNF);
    CAMPO(g, p, idDest);
    CAMPO(g, p, cMunFG);
    const std::string r = p + ".NFref";
    // The lambda takes auto& because the visitor may hand it a const or a mutable item. It
    // captures r and v by reference, which is sound since the visitors call it before Colecao
    // returns and keep no copy of it. Every alternative kind of reference is walked for every
    // item, whichever one a real invoice would use.
    v.Colecao(r, g.NFref, [&](auto& it) {
        CAMPO(it, r, refNFe);
        CAMPO(it, r, refCTe);
        CAMPO(it.RefNF, r + ".RefNF", cUF);
        CAMPO(it.RefNF, r + ".RefNF", AAMM);
        CAMPO(it.RefNF, r + ".RefNF", CNPJ);
        CAMPO(it.RefNF, r + ".RefNF", modelo);
        CAMPO(it.RefNF, r + ".RefNF", serie);
        CAMPO(it.RefNF, r + ".RefNF", nNF);
        CAMPO(it.RefNFP, r + ".RefNFP", cUF);
        CAMPO(it.RefNFP, r + ".RefNFP", AAMM);
        CAMPO(it.RefNFP, r + ".RefNFP", CNPJCPF);
        CAMPO(it.RefNFP, r + ".RefNFP", IE);
        CAMPO(it.RefNFP, r + ".RefNFP", modelo);
        CAMPO(it.RefNFP, r + ".RefNFP", serie);
        CAMPO(it.RefNFP, r + ".RefNFP", nNF);
        CAMPO(it.RefECF, r + ".RefECF", modelo);
        CAMPO(it.RefECF, r + ".RefECF", nECF);
        CAMPO(it.RefECF, r + ".RefECF", nCOO);
    });
    CAMPO(g, p, tpImp);
    CAMPO(g, p, tpEmis);
    CAMPO(g, p, cDV);
    CAMPO(g, p, tpAmb);
    CAMPO(g, p, finNFe);
    CAMPO(g, p, indFinal);
    CAMPO(g, p, indPres);
    CAMPO(g, p, procEmi);
    CAMPO(g, p, verProc);
    CAMPO(g, p, dhCont);
    CAMPO(g, p, xJust);
}

// Walks one product, including its nested collections and the single groups veicProd and comb. It
// is called once per Det item with the same prefix, so names carry no item index and items are
// told apart only by their position in the walk.
template <class G, class V>
void VisitarProd(G& g, V& v, const std::string& p) {
    CAMPO(g, p, cProd);
    CAMPO(g, p, nItem);
    CAMPO(g, p, cEAN);
    CAMPO(g, p, xProd);
    CAMPO(g, p, NCM);
    // Here the collection and the field of its item share one name, so the field is reported as
    // "Det.Prod.NVE.NVE" while the collection itself is "Det.Prod.NVE".
    v.Colecao(p + ".NVE", g.NVE, [&](auto& it) { CAMPO(it, p + ".NVE", NVE); });
    CAMPO(g, p, EXTIPI);
    CAMPO(g, p, CFOP);
    CAMPO(g, p, uCom);
    CAMPO(g, p, qCom);
    CAMPO(g, p, vUnCom);
    CAMPO(g, p, vProd);
    CAMPO(g, p, cEANTrib);
    CAMPO(g, p, uTrib);
    CAMPO(g, p, qTrib);
    CAMPO(g, p, vUnTrib);
    CAMPO(g, p, vFrete);
    CAMPO(g, p, vSeg);
    CAMPO(g, p, vDesc);
    CAMPO(g, p, vOutro);
    CAMPO(g, p, IndTot);
    const std::string di = p + ".DI";
    v.Colecao(di, g.DI, [&](auto& it) {
        CAMPO(it, di, nDi);
        CAMPO(it, di, dDi);
        CAMPO(it, di, xLocDesemb);
        CAMPO(it, di, UFDesemb);
        CAMPO(it, di, dDesemb);
        CAMPO(it, di, tpViaTransp);
        CAMPO(it, di, vAFRMM);
        CAMPO(it, di, tpIntermedio);
        CAMPO(it, di, CNPJ);
        CAMPO(it, di, UFTerceiro);
        CAMPO(it, di, cExportador);
        const std::string adi = di + ".adi";
        // A collection inside a collection item: it is walked once for each DI. With two items
        // added per collection, a filled document holds 2 Det x 2 DI x 2 adi = 8 of these items,
        // so a copy that stops at the first level loses values that the dump shows.
        v.Colecao(adi, it.adi, [&](auto& a) {
            CAMPO(a, adi, nAdicao);
            CAMPO(a, adi, nSeqAdi);
            CAMPO(a, adi, cFabricante);
            CAMPO(a, adi, vDescDI);
            CAMPO(a, adi, nDraw);
        });
    });
    CAMPO(g, p, xPed);
    CAMPO(g, p, nItemPed);
    const std::string ex = p + ".detExport";
    v.Colecao(ex, g.detExport, [&](auto& it) {
        CAMPO(it, ex, nDraw);
        CAMPO(it, ex, nRE);
        CAMPO(it, ex, chNFe);
        CAMPO(it, ex, qExport);
    });
    const std::string ra = p + ".rastro";
    v.Colecao(ra, g.rastro, [&](auto& it) {
        CAMPO(it, ra, nLote);
        CAMPO(it, ra, qLote);
        CAMPO(it, ra, dFab);
        CAMPO(it, ra, dVal);
        CAMPO(it, ra, cAgreg);
    });
    const std::string ve = p + ".veicProd";
    CAMPO(g.veicProd, ve, tpOP);
    CAMPO(g.veicProd, ve, chassi);
    CAMPO(g.veicProd, ve, cCor);
    CAMPO(g.veicProd, ve, xCor);
    CAMPO(g.veicProd, ve, pot);
    CAMPO(g.veicProd, ve, Cilin);
    CAMPO(g.veicProd, ve, pesoL);
    CAMPO(g.veicProd, ve, pesoB);
    CAMPO(g.veicProd, ve, nSerie);
    CAMPO(g.veicProd, ve, tpComb);
    CAMPO(g.veicProd, ve, nMotor);
    CAMPO(g.veicProd, ve, CMT);
    CAMPO(g.veicProd, ve, dist);
    CAMPO(g.veicProd, ve, anoMod);
    CAMPO(g.veicProd, ve, anoFab);
    CAMPO(g.veicProd, ve, tpPint);
    CAMPO(g.veicProd, ve, tpVeic);
    CAMPO(g.veicProd, ve, espVeic);
    CAMPO(g.veicProd, ve, VIN);
    CAMPO(g.veicProd, ve, condVeic);
    CAMPO(g.veicProd, ve, cMod);
    CAMPO(g.veicProd, ve, cCorDENATRAN);
    CAMPO(g.veicProd, ve, lota);
    CAMPO(g.veicProd, ve, tpRest);
    const std::string me = p + ".med";
    v.Colecao(me, g.med, [&](auto& it) {
        CAMPO(it, me, cProdANVISA);
        CAMPO(it, me, nLote);
        CAMPO(it, me, qLote);
        CAMPO(it, me, dFab);
        CAMPO(it, me, dVal);
        CAMPO(it, me, vPMC);
    });
    const std::string ar = p + ".arma";
    v.Colecao(ar, g.arma, [&](auto& it) {
        CAMPO(it, ar, tpArma);
        CAMPO(it, ar, nSerie);
        CAMPO(it, ar, nCano);
        CAMPO(it, ar, descr);
    });
    const std::string co = p + ".comb";
    CAMPO(g.comb, co, cProdANP);
    CAMPO(g.comb, co, pMixGN);
    CAMPO(g.comb, co, descANP);
    CAMPO(g.comb, co, pGLP);
    CAMPO(g.comb, co, pGNn);
    CAMPO(g.comb, co, pGNi);
    CAMPO(g.comb, co, vPart);
    CAMPO(g.comb, co, CODIF);
    CAMPO(g.comb, co, qTemp);
    CAMPO(g.comb, co, UFcons);
    CAMPO(g.comb.CIDE, co + ".CIDE", qBCProd);
    CAMPO(g.comb.CIDE, co + ".CIDE", vAliqProd);
    CAMPO(g.comb.CIDE, co + ".CIDE", vCIDE);
    CAMPO(g.comb.ICMS, co + ".ICMS", vBCICMS);
    CAMPO(g.comb.ICMS, co + ".ICMS", vICMS);
    CAMPO(g.comb.ICMS, co + ".ICMS", vBCICMSST);
    CAMPO(g.comb.ICMS, co + ".ICMS", vICMSST);
    CAMPO(g.comb.ICMSInter, co + ".ICMSInter", vBCICMSSTDest);
    CAMPO(g.comb.ICMSInter, co + ".ICMSInter", vICMSSTDest);
    CAMPO(g.comb.ICMSCons, co + ".ICMSCons", vBCICMSSTCons);
    CAMPO(g.comb.ICMSCons, co + ".ICMSCons", vICMSSTCons);
    // UFcons exists twice, directly in comb and again in ICMSCons. The longer prefix keeps them
    // apart as "Det.Prod.comb.UFcons" and "Det.Prod.comb.ICMSCons.UFcons", so a copy that mixes
    // them up points to the right group.
    CAMPO(g.comb.ICMSCons, co + ".ICMSCons", UFcons);
    CAMPO(g.comb.encerrante, co + ".encerrante", nBico);
    CAMPO(g.comb.encerrante, co + ".encerrante", nBomba);
    CAMPO(g.comb.encerrante, co + ".encerrante", nTanque);
    CAMPO(g.comb.encerrante, co + ".encerrante", vEncIni);
    CAMPO(g.comb.encerrante, co + ".encerrante", vEncFin);
    CAMPO(g, p, nRECOPI);
    CAMPO(g, p, nFCI);
    CAMPO(g, p, CEST);
    CAMPO(g, p, indEscala);
    CAMPO(g, p, CNPJFab);
    CAMPO(g, p, cBenef);
}

// Walks the taxes of one item. Each tax group gets its own prefix because the same field names,
// such as CST, vBC and vAliqProd, return in several groups and would otherwise be
// indistinguishable in a dump or a failure message.
template <class G, class V>
void VisitarImposto(G& g, V& v, const std::string& p) {
    CAMPO(g, p, vTotTrib);
    const std::string ic = p + ".ICMS";
    CAMPO(g.ICMS, ic, orig);
    CAMPO(g.ICMS, ic, CST);
    CAMPO(g.ICMS, ic, CSOSN);
    CAMPO(g.ICMS, ic, modBC);
    CAMPO(g.ICMS, ic, pRedBC);
    CAMPO(g.ICMS, ic, vBC);
    CAMPO(g.ICMS, ic, pICMS);
    CAMPO(g.ICMS, ic, vICMS);
    CAMPO(g.ICMS, ic, modBCST);
    CAMPO(g.ICMS, ic, pMVAST);
    CAMPO(g.ICMS, ic, pRedBCST);
    CAMPO(g.ICMS, ic, vBCST);
    CAMPO(g.ICMS, ic, pICMSST);
    CAMPO(g.ICMS, ic, vICMSST);
    CAMPO(g.ICMS, ic, UFST);
    CAMPO(g.ICMS, ic, pBCOp);
    CAMPO(g.ICMS, ic, vBCSTRet);
    CAMPO(g.ICMS, ic, vICMSSTRet);
    CAMPO(g.ICMS, ic, motDesICMS);
    CAMPO(g.ICMS, ic, pCredSN);
    CAMPO(g.ICMS, ic, vCredICMSSN);
    CAMPO(g.ICMS, ic, vBCSTDest);
    CAMPO(g.ICMS, ic, vICMSSTDest);
    CAMPO(g.ICMS, ic, vICMSDeson);
    CAMPO(g.ICMS, ic, vICMSOp);
    CAMPO(g.ICMS, ic, pDif);
    CAMPO(g.ICMS, ic, vICMSDif);
    CAMPO(g.ICMS, ic, vBCFCP);
    CAMPO(g.ICMS, ic, pFCP);
    CAMPO(g.ICMS, ic, vFCP);
    CAMPO(g.ICMS, ic, vBCFCPST);
    CAMPO(g.ICMS, ic, pFCPST);
    CAMPO(g.ICMS, ic, vFCPST);
    CAMPO(g.ICMS, ic, vBCFCPSTRet);
    CAMPO(g.ICMS, ic, pFCPSTRet);
    CAMPO(g.ICMS, ic, vFCPSTRet);
    CAMPO(g.ICMS, ic, pST);
    const std::string ip = p + ".IPI";
    CAMPO(g.IPI, ip, clEnq);
    CAMPO(g.IPI, ip, CNPJProd);
    CAMPO(g.IPI, ip, cSelo);
    CAMPO(g.IPI, ip, qSelo);
    CAMPO(g.IPI, ip, cEnq);
    CAMPO(g.IPI, ip, CST);
    CAMPO(g.IPI, ip, vBC);
    CAMPO(g.IPI, ip, qUnid);
    CAMPO(g.IPI, ip, vUnid);
    CAMPO(g.IPI, ip, pIPI);
    CAMPO(g.IPI, ip, vIPI);
    // The spelling of the base value differs between groups: II and PISST have vBc, the others
    // here have vBC. The macro turns the member name itself into text, so the reported name
    // follows that spelling exactly, and any lookup by name must do the same.
    CAMPO(g.II, p + ".II", vBc);
    CAMPO(g.II, p + ".II", vDespAdu);
    CAMPO(g.II, p + ".II", vII);
    CAMPO(g.II, p + ".II", vIOF);
    CAMPO(g.PIS, p + ".PIS", CST);
    CAMPO(g.PIS, p + ".PIS", vBC);
    CAMPO(g.PIS, p + ".PIS", pPIS);
    CAMPO(g.PIS, p + ".PIS", vPIS);
    CAMPO(g.PIS, p + ".PIS", qBCProd);
    CAMPO(g.PIS, p + ".PIS", vAliqProd);
    CAMPO(g.PISST, p + ".PISST", vBc);
    CAMPO(g.PISST, p + ".PISST", pPis);
    CAMPO(g.PISST, p + ".PISST", qBCProd);
    CAMPO(g.PISST, p + ".PISST", vAliqProd);
    CAMPO(g.PISST, p + ".PISST", vPIS);
    CAMPO(g.COFINS, p + ".COFINS", CST);
    CAMPO(g.COFINS, p + ".COFINS", vBC);
    CAMPO(g.COFINS, p + ".COFINS", pCOFINS);
    CAMPO(g.COFINS, p + ".COFINS", vCOFINS);
    CAMPO(g.COFINS, p + ".COFINS", vBCProd);
    CAMPO(g.COFINS, p + ".COFINS", vAliqProd);
    CAMPO(g.COFINS, p + ".COFINS", qBCProd);
    CAMPO(g.COFINSST, p + ".COFINSST", vBC);
    CAMPO(g.COFINSST, p + ".COFINSST", pCOFINS);
    CAMPO(g.COFINSST, p + ".COFINSST", qBCProd);
    CAMPO(g.COFINSST, p + ".COFINSST", vAliqProd);
    CAMPO(g.COFINSST, p + ".COFINSST", vCOFINS);
    const std::string is = p + ".ISSQN";
    CAMPO(g.ISSQN, is, vBC);
    CAMPO(g.ISSQN, is, vAliq);
    CAMPO(g.ISSQN, is, vISSQN);
    CAMPO(g.ISSQN, is, cMunFG);
    CAMPO(g.ISSQN, is, cListServ);
    CAMPO(g.ISSQN, is, cSitTrib);
    CAMPO(g.ISSQN, is, vDeducao);
    CAMPO(g.ISSQN, is, vOutro);
    CAMPO(g.ISSQN, is, vDescIncond);
    CAMPO(g.ISSQN, is, vDescCond);
    CAMPO(g.ISSQN, is, indISSRet);
    CAMPO(g.ISSQN, is, vISSRet);
    CAMPO(g.ISSQN, is, indISS);
    CAMPO(g.ISSQN, is, cServico);
    CAMPO(g.ISSQN, is, cMun);
    CAMPO(g.ISSQN, is, cPais);
    CAMPO(g.ISSQN, is, nProcesso);
    CAMPO(g.ISSQN, is, indIncentivo);
    const std::string uf = p + ".ICMSUFDest";
    CAMPO(g.ICMSUFDest, uf, vBCUFDest);
    CAMPO(g.ICMSUFDest, uf, vBCFCPUFDest);
    CAMPO(g.ICMSUFDest, uf, pFCPUFDest);
    CAMPO(g.ICMSUFDest, uf, pICMSUFDest);
    CAMPO(g.ICMSUFDest, uf, pICMSInter);
    CAMPO(g.ICMSUFDest, uf, pICMSInterPart);
    CAMPO(g.ICMSUFDest, uf, vFCPUFDest);
    CAMPO(g.ICMSUFDest, uf, vICMSUFDest);
    CAMPO(g.ICMSUFDest, uf, vICMSUFRemet);
}

// Walks three plain groups without collections. ICMSTot and ISSQNtot share names such as vPIS,
// vCOFINS and vOutro, so the group is part of the name: "Total.ICMSTot.vPIS" against
// "Total.ISSQNtot.vPIS".
template <class G, class V>
void VisitarTotal(G& g, V& v, const std::string& p) {
    const std::string t = p + ".ICMSTot";
    CAMPO(g.ICMSTot, t, vBC);
    CAMPO(g.ICMSTot, t, vICMS);
    CAMPO(g.ICMSTot, t, vICMSDeson);
    CAMPO(g.ICMSTot, t, vFCPUFDest);
    CAMPO(g.ICMSTot, t, vICMSUFDest);
    CAMPO(g.ICMSTot, t, vICMSUFRemet);
    CAMPO(g.ICMSTot, t, vFCP);
    CAMPO(g.ICMSTot, t, vBCST);
    CAMPO(g.ICMSTot, t, vST);
    CAMPO(g.ICMSTot, t, vFCPST);
    CAMPO(g.ICMSTot, t, vFCPSTRet);
    CAMPO(g.ICMSTot, t, vProd);
    CAMPO(g.ICMSTot, t, vFrete);
    CAMPO(g.ICMSTot, t, vSeg);
    CAMPO(g.ICMSTot, t, vDesc);
    CAMPO(g.ICMSTot, t, vII);
    CAMPO(g.ICMSTot, t, vIPI);
    CAMPO(g.ICMSTot, t, vIPIDevol);
    CAMPO(g.ICMSTot, t, vPIS);
    CAMPO(g.ICMSTot, t, vCOFINS);
    CAMPO(g.ICMSTot, t, vOutro);
    CAMPO(g.ICMSTot, t, vNF);
    CAMPO(g.ICMSTot, t, vTotTrib);
    const std::string s = p + ".ISSQNtot";
    CAMPO(g.ISSQNtot, s, vServ);
    CAMPO(g.ISSQNtot, s, vBC);
    CAMPO(g.ISSQNtot, s, vISS);
    CAMPO(g.ISSQNtot, s, vPIS);
    CAMPO(g.ISSQNtot, s, vCOFINS);
    CAMPO(g.ISSQNtot, s, dCompet);
    CAMPO(g.ISSQNtot, s, vDeducao);
    CAMPO(g.ISSQNtot, s, vOutro);
    CAMPO(g.ISSQNtot, s, vDescIncond);
    CAMPO(g.ISSQNtot, s, vDescCond);
    CAMPO(g.ISSQNtot, s, vISSRet);
    CAMPO(g.ISSQNtot, s, cRegTrib);
    const std::string r = p + ".retTrib";
    CAMPO(g.retTrib, r, vRetPIS);
    CAMPO(g.retTrib, r, vRetCOFINS);
    CAMPO(g.retTrib, r, vRetCSLL);
    CAMPO(g.retTrib, r, vBCIRRF);
    CAMPO(g.retTrib, r, vIRRF);
    CAMPO(g.retTrib, r, vBCRetPrev);
    CAMPO(g.retTrib, r, vRetPrev);
}

// Mixes single groups with two collections, Vol and Reboque. The vehicle in veicTransp and each
// Reboque item have the same three fields but are visited separately, since one is a group and the
// other a list.
template <class G, class V>
void VisitarTransp(G& g, V& v, const std::string& p) {
    CAMPO(g, p, modFrete);
    const std::string t = p + ".Transporta";
    CAMPO(g.Transporta, t, CNPJCPF);
    CAMPO(g.Transporta, t, xNome);
    CAMPO(g.Transporta, t, IE);
    CAMPO(g.Transporta, t, xEnder);
    CAMPO(g.Transporta, t, xMun);
    CAMPO(g.Transporta, t, UF);
    const std::string r = p + ".retTransp";
    CAMPO(g.retTransp, r, vServ);
    CAMPO(g.retTransp, r, vBCRet);
    CAMPO(g.retTransp, r, pICMSRet);
    CAMPO(g.retTransp, r, vICMSRet);
    CAMPO(g.retTransp, r, CFOP);
    CAMPO(g.retTransp, r, cMunFG);
    CAMPO(g.veicTransp, p + ".veicTransp", placa);
    CAMPO(g.veicTransp, p + ".veicTransp", UF);
    CAMPO(g.veicTransp, p + ".veicTransp", RNTC);
    const std::string vo = p + ".Vol";
    v.Colecao(vo, g.Vol, [&](auto& it) {
        CAMPO(it, vo, qVol);
        CAMPO(it, vo, esp);
        CAMPO(it, vo, marca);
        CAMPO(it, vo, nVol);
        CAMPO(it, vo, pesoL);
        CAMPO(it, vo, pesoB);
        // Seals belong to a volume, not to the transport group, so they are walked inside each Vol
        // item. Two volumes with two seals each give four nLacre lines, with a Count line before
        // each pair.
        v.Colecao(vo + ".Lacres", it.Lacres, [&](auto& l) { CAMPO(l, vo + ".Lacres", nLacre); });
    });
    const std::string re = p + ".Reboque";
    v.Colecao(re, g.Reboque, [&](auto& it) {
        CAMPO(it, re, placa);
        CAMPO(it, re, UF);
        CAMPO(it, re, RNTC);
    });
    CAMPO(g, p, vagao);
    CAMPO(g, p, balsa);
}

// The root of the walk, and the place that decides what the tests can see: a field that is not
// named here or in a helper is neither filled, dumped nor checked, and nothing fails to compile. A
// new model field therefore has to be added by hand. The order of the lines is the order of the
// dump; no test relies on a particular position.
template <class N, class V>
void VisitarNFe(N& nfe, V& v) {
    // The version goes through a call of its own because it is reached by SetVersao, GetVersao and
    // GetVersaoStr, and not as a plain field that a visitor could take by reference.
    v.Versao("infNFe.Versao", nfe.infNFe);
    // The explicit std::string is required: the macro appends a string literal to the prefix, and
    // two character pointers cannot be added. Calls to the Visitar functions can pass a bare
    // literal because their parameter converts it.
    CAMPO(nfe.infNFe, std::string("infNFe"), ID);
    VisitarIde(nfe.Ide, v, "Ide");

    const std::string em = "Emit";
    CAMPO(nfe.Emit, em, CNPJCPF);
    CAMPO(nfe.Emit, em, xNome);
    CAMPO(nfe.Emit, em, xFant);
    VisitarEndereco(nfe.Emit.EnderEmit, v, "Emit.EnderEmit");
    CAMPO(nfe.Emit, em, IE);
    CAMPO(nfe.Emit, em, IEST);
    CAMPO(nfe.Emit, em, IM);
    CAMPO(nfe.Emit, em, CNAE);
    CAMPO(nfe.Emit, em, CRT);

    const std::string av = "Avulsa";
    CAMPO(nfe.Avulsa, av, CNPJ);
    CAMPO(nfe.Avulsa, av, xOrgao);
    CAMPO(nfe.Avulsa, av, matr);
    CAMPO(nfe.Avulsa, av, xAgente);
    CAMPO(nfe.Avulsa, av, fone);
    CAMPO(nfe.Avulsa, av, UF);
    CAMPO(nfe.Avulsa, av, nDAR);
    CAMPO(nfe.Avulsa, av, dEmi);
    CAMPO(nfe.Avulsa, av, vDAR);
    CAMPO(nfe.Avulsa, av, repEmi);
    CAMPO(nfe.Avulsa, av, dPag);

    const std::string de = "Dest";
    CAMPO(nfe.Dest, de, CNPJCPF);
    CAMPO(nfe.Dest, de, idEstrangeiro);
    CAMPO(nfe.Dest, de, xNome);
    VisitarEndereco(nfe.Dest.EnderDest, v, "Dest.EnderDest");
    CAMPO(nfe.Dest, de, indIEDest);
    CAMPO(nfe.Dest, de, IE);
    CAMPO(nfe.Dest, de, ISUF);
    CAMPO(nfe.Dest, de, IM);
    CAMPO(nfe.Dest, de, Email);

    VisitarLocal(nfe.Retirada, v, "Retirada");
    VisitarLocal(nfe.Entrega, v, "Entrega");
    v.Colecao("autXML", nfe.autXML, [&](auto& it) { CAMPO(it, std::string("autXML"), CNPJCPF); });

    v.Colecao("Det", nfe.Det, [&](auto& it) {
        VisitarProd(it.Prod, v, "Det.Prod");
        VisitarImposto(it.Imposto, v, "Det.Imposto");
        CAMPO(it, std::string("Det"), pDevol);
        CAMPO(it, std::string("Det"), vIPIDevol);
        CAMPO(it, std::string("Det"), infAdProd);
    });

    VisitarTotal(nfe.Total, v, "Total");
    VisitarTransp(nfe.Transp, v, "Transp");

    const std::string cb = "Cobr";
    CAMPO(nfe.Cobr.Fat, cb + ".Fat", nFat);
    CAMPO(nfe.Cobr.Fat, cb + ".Fat", vOrig);
    CAMPO(nfe.Cobr.Fat, cb + ".Fat", vDesc);
    CAMPO(nfe.Cobr.Fat, cb + ".Fat", vLiq);
    v.Colecao("Cobr.Dup", nfe.Cobr.Dup, [&](auto& it) {
        CAMPO(it, cb + ".Dup", nDup);
        CAMPO(it, cb + ".Dup", dVenc);
        CAMPO(it, cb + ".Dup", vDup);
    });

    const std::string pg = "pag";
    v.Colecao(pg, nfe.pag, [&](auto& it) {
        CAMPO(it, pg, tPag);
        CAMPO(it, pg, vPag);
        CAMPO(it, pg, tpIntegra);
        CAMPO(it, pg, CNPJ);
        CAMPO(it, pg, tBand);
        CAMPO(it, pg, tBandLida);
        CAMPO(it, pg, cAut);
    });
    // vTroco is a member of the collection object itself, not of its items. Colecao hands out only
    // items, so without this line a copy that drops the change amount would go unnoticed.
    CAMPO(nfe.pag, pg, vTroco);

    const std::string ia = "InfAdic";
    CAMPO(nfe.InfAdic, ia, infAdFisco);
    CAMPO(nfe.InfAdic, ia, infCpl);
    v.Colecao(ia + ".obsCont", nfe.InfAdic.obsCont, [&](auto& it) {
        CAMPO(it, ia + ".obsCont", xCampo);
        CAMPO(it, ia + ".obsCont", xTexto);
    });
    v.Colecao(ia + ".obsFisco", nfe.InfAdic.obsFisco, [&](auto& it) {
        CAMPO(it, ia + ".obsFisco", xCampo);
        CAMPO(it, ia + ".obsFisco", xTexto);
    });
    v.Colecao(ia + ".procRef", nfe.InfAdic.procRef, [&](auto& it) {
        CAMPO(it, ia + ".procRef", nProc);
        CAMPO(it, ia + ".procRef", indProc);
    });

    const std::string ex = "exporta";
    CAMPO(nfe.exporta, ex, UFembarq);
    CAMPO(nfe.exporta, ex, xLocEmbarq);
    CAMPO(nfe.exporta, ex, UFSaidaPais);
    CAMPO(nfe.exporta, ex, xLocExporta);
    CAMPO(nfe.exporta, ex, xLocDespacho);

    const std::string cp = "compra";
    CAMPO(nfe.compra, cp, xNEmp);
    CAMPO(nfe.compra, cp, xPed);
    CAMPO(nfe.compra, cp, xCont);

    const std::string ca = "cana";
    CAMPO(nfe.cana, ca, safra);
    CAMPO(nfe.cana, ca, ref);
    v.Colecao(ca + ".fordia", nfe.cana.fordia, [&](auto& it) {
        CAMPO(it, ca + ".fordia", dia);
        CAMPO(it, ca + ".fordia", qtde);
    });
    CAMPO(nfe.cana, ca, qTotMes);
    CAMPO(nfe.cana, ca, qTotAnt);
    CAMPO(nfe.cana, ca, qTotGer);
    v.Colecao(ca + ".deduc", nfe.cana.deduc, [&](auto& it) {
        CAMPO(it, ca + ".deduc", xDed);
        CAMPO(it, ca + ".deduc", vDed);
    });
    CAMPO(nfe.cana, ca, vFor);
    CAMPO(nfe.cana, ca, vTotDed);
    CAMPO(nfe.cana, ca, vLiqFor);

    CAMPO(nfe.infNFeSupl, std::string("infNFeSupl"), qrCode);
    CAMPO(nfe.infNFeSupl, std::string("infNFeSupl"), urlChave);

    const std::string si = "signature";
    CAMPO(nfe.signature, si, URI);
    CAMPO(nfe.signature, si, DigestValue);
    CAMPO(nfe.signature, si, SignatureValue);
    CAMPO(nfe.signature, si, X509Certificate);

    const std::string pr = "procNFe";
    CAMPO(nfe.procNFe, pr, PathNFe);
    CAMPO(nfe.procNFe, pr, PathRetConsReciNFe);
    CAMPO(nfe.procNFe, pr, PathRetConsSitNFe);
    CAMPO(nfe.procNFe, pr, tpAmb);
    CAMPO(nfe.procNFe, pr, verAplic);
    CAMPO(nfe.procNFe, pr, chNFe);
    CAMPO(nfe.procNFe, pr, dhRecbto);
    CAMPO(nfe.procNFe, pr, nProt);
    CAMPO(nfe.procNFe, pr, digVal);
    CAMPO(nfe.procNFe, pr, cStat);
    CAMPO(nfe.procNFe, pr, xMotivo);
    // Unlike the version of infNFe, this one is visited as an ordinary field, with no getter or
    // setter between.
    CAMPO(nfe.procNFe, pr, Versao);
    CAMPO(nfe.procNFe, pr, XML_NFe);
    CAMPO(nfe.procNFe, pr, XML_prot);
}

#undef CAMPO

// Fills every field with a value of its own, derived from a seed, and every
// collection with two items.
class Preencher {
public:
    // The seed decides three things: the number range of the plain values, which enumeration value
    // is used, and the layout version. Equal seeds give equal documents; different seeds make the
    // difference between two documents visible.
    explicit Preencher(int semente) : FSemente(semente) {}

    // These overloads take non-const references, so each accepts only its exact type. A field of a
    // type that has no overload, such as bool, stops the build instead of being converted and
    // silently left unfilled.
    void operator()(const std::string&, std::string& c) { c = "s" + std::to_string(Proximo()); }
    void operator()(const std::string&, int& c) { c = Proximo(); }
    // Past 32 bits, so that a copy that narrows shows.
    void operator()(const std::string&, int64_t& c) { c = Proximo() + (int64_t{1} << 40); }
    // The added half makes a copy through an integer visible, and it is exactly representable in
    // binary, so no rounding blurs the comparison.
    void operator()(const std::string&, double& c) { c = Proximo() + 0.5; }
    // The LL keeps the product out of int: with seed 3 the first value would be 300001 * 10000 =
    // 3000010000, past the int limit of 2147483647. The added 1234 leaves non-zero low digits in
    // the raw value, so losing them in a copy shows.
    void operator()(const std::string&, core::Currency& c) { c = core::Currency::FromRaw(Proximo() * 10000LL + 1234); }
    // The quarter gives the value a fractional part, so a copy that keeps only the whole number is
    // noticed.
    void operator()(const std::string&, core::TDateTime& c) { c = core::TDateTime(Proximo() + 0.25); }
    template <class E>
        requires std::is_enum_v<E>
    void operator()(const std::string&, E& c) {
        // Every enumeration has at least two values; odd seeds take the
        // second, even seeds the first.
        c = static_cast<E>(FSemente % 2);
    }
    // Items are appended, never replaced. On an empty collection this gives two items; on one that
    // already holds two it gives four, and the visitor reaches only the two new ones, leaving the
    // earlier items untouched. Nested collections are filled through visitarItem.
    template <class C, class F>
    void Colecao(const std::string&, C& colecao, F&& visitarItem) {
        for (int i = 0; i < 2; ++i)
            visitarItem(colecao.Add());
    }
    // Odd seeds give 3.1 and even seeds 4.0. Neither equals 2, the version read from a new
    // document, so a copy that forgets the version cannot pass by chance.
    void Versao(const std::string&, TInfNFe& inf) { inf.SetVersao(FSemente % 2 ? 3.1 : 4.0); }

private:
    // Each call yields a new number: seed 1 gives 100001, 100002 and so on, seed 2 starts at
    // 200001. The ranges of two seeds stay apart while fewer than 100000 values are drawn.
    // Enumerations and the version do not use this counter.
    int Proximo() { return FSemente * 100000 + ++FContador; }
    int FSemente;
    int FContador = 0;
};

// Every field as "name=value" lines, collections with their counts.
class Despejar {
public:
    // Grows by one line per visited value, in walk order. Names repeat for the items of a
    // collection, so two texts are comparable only as a whole and not line by line through a name
    // lookup.
    std::string Texto;

    // The quotes make an empty text show as "" and make leading or trailing spaces visible.
    void operator()(const std::string& n, const std::string& c) { Linha(n, '"' + c + '"'); }
    void operator()(const std::string& n, const int& c) { Linha(n, std::to_string(c)); }
    void operator()(const std::string& n, const int64_t& c) { Linha(n, std::to_string(c)); }
    // Doubles go through Exato and not std::to_string, which prints only six decimals and would
    // make close but different values look equal.
    void operator()(const std::string& n, const double& c) { Linha(n, Exato(c)); }
    void operator()(const std::string& n, const core::Currency& c) { Linha(n, c.ToString()); }
    void operator()(const std::string& n, const core::TDateTime& c) { Linha(n, "D" + Exato(c.Value)); }
    template <class E>
        requires std::is_enum_v<E>
    void operator()(const std::string& n, const E& c) {
        // The # marks an enumeration, so its value 0 is written #0 and cannot be taken for the
        // integer 0. VerificarInicial uses the same mark, and its exceptions have to carry it.
        Linha(n, "#" + std::to_string(static_cast<int>(c)));
    }
    template <class C, class F>
    void Colecao(const std::string& n, const C& colecao, F&& visitarItem) {
        // The count is written before the items, so an empty collection still leaves a line, and a
        // missing or surplus item shows even when the remaining values agree.
        Linha(n + ".Count", std::to_string(colecao.Count()));
        for (int i = 0; i < colecao.Count(); ++i)
            visitarItem(colecao.Items(i));
    }
    // Writes the attribute text, so seed 1 gives infNFe.Versao=versao="3.10". A version that was
    // never set and one set to 2 both give "2.00" and thus dump alike.
    void Versao(const std::string& n, const TInfNFe& inf) { Linha(n, inf.GetVersaoStr()); }

    // Counts written lines, which includes one per collection for its count and one for the
    // version, not just plain fields.
    int Campos() const { return FCampos; }

private:
    // Seventeen significant digits are enough to tell any two different doubles apart; 0.1 comes
    // out as 0.10000000000000001. The longest result of this format, with sign and exponent, is
    // about 24 characters, well inside the buffer.
    static std::string Exato(double d) {
        char b[64];
        std::snprintf(b, sizeof b, "%.17g", d);
        return b;
    }
    void Linha(const std::string& n, const std::string& v) {
        Texto += n + "=" + v + "\n";
        ++FCampos;
    }
    int FCampos = 0;
};

// Turns a document into text so that two documents can be compared with one string comparison, and
// a failure prints the differing names and values. The const parameter also proves that the walk
// and the item access work on a const document.
std::string Dump(const TNFe& nfe) {
    Despejar d;
    VisitarNFe(nfe, d);
    return d.Texto;
}

// Checks that every field holds its initial value; a collection must be
// empty, and then gets one new item whose fields are checked the same way.
class VerificarInicial {
public:
    // Fields whose initial value is not empty, zero or the first value.
    std::map<std::string, std::string> Excecoes;
    // Counts comparisons so that a test can tell that the walk really visited the document; a walk
    // that visits nothing would otherwise pass.
    int Verificados = 0;

    // The parameters are mutable although plain fields are only read, because Colecao has to add
    // items and the whole walk therefore runs on a mutable document.
    void operator()(const std::string& n, std::string& c) { Conferir(n, '"' + c + '"', "\"\""); }
    void operator()(const std::string& n, int& c) { Conferir(n, std::to_string(c), "0"); }
    void operator()(const std::string& n, int64_t& c) { Conferir(n, std::to_string(c), "0"); }
    // Both sides are formatted by std::to_string, so zero is compared as 0.000000. An exception
    // for a double or date field must be written in that same six-decimal form.
    void operator()(const std::string& n, double& c) { Conferir(n, std::to_string(c), std::to_string(0.0)); }
    void operator()(const std::string& n, core::Currency& c) { Conferir(n, c.ToString(), core::Currency().ToString()); }
    void operator()(const std::string& n, core::TDateTime& c) { Conferir(n, std::to_string(c.Value), std::to_string(0.0)); }
    template <class E>
        requires std::is_enum_v<E>
    void operator()(const std::string& n, E& c) {
        // The initial value is expected to be the enumerator whose number is 0, whatever its name.
        // The test spells out the names of some of these separately.
        Conferir(n, "#" + std::to_string(static_cast<int>(c)), "#0");
    }
    template <class C, class F>
    void Colecao(const std::string& n, C& colecao, F&& visitarItem) {
        // A non-fatal check, so one collection that starts filled does not hide the results for
        // the rest of the walk. The item added below stays in the document, and nested collections
        // get one as well; the caller reads Items(0) afterwards because of this.
        EXPECT_EQ(colecao.Count(), 0) << n;
        ++Verificados;
        visitarItem(colecao.Add());
    }
    void Versao(const std::string& n, TInfNFe& inf) {
        // Reads a version that nobody has set: it must come back as 2, and its attribute text with
        // two decimals.
        EXPECT_EQ(inf.GetVersao(), 2.0) << n;
        EXPECT_EQ(inf.GetVersaoStr(), "versao=\"2.00\"") << n;
        ++Verificados;
    }

private:
    // Compares formatted texts, not values, so an exception is written the way the overload
    // formats it: 1058 for a number, "BRASIL" with its quotes for a text, # and the number for an
    // enumeration. find is used so that looking up a name adds no entry to the map. The name is
    // printed on failure, since the line number is the same for every field.
    void Conferir(const std::string& n, const std::string& valor, const std::string& padrao) {
        auto it = Excecoes.find(n);
        EXPECT_EQ(valor, it == Excecoes.end() ? padrao : it->second) << n;
        ++Verificados;
    }
};

// ---------------------------------------------------------------------------

TEST(NFeModel, NewDocumentHoldsEveryGroupAtItsInitialValues) {
    TNFe nfe;
    VerificarInicial v;
    // The keys are the names produced by the walk and must match them exactly. The country is
    // expected only for addresses inside a document; an address created alone starts without one,
    // as the next test shows. The value for CRT is taken from the enumerator so that it follows
    // the enumeration.
    v.Excecoes = {
        {"Emit.EnderEmit.cPais", "1058"},
        {"Emit.EnderEmit.xPais", "\"BRASIL\""},
        {"Dest.EnderDest.cPais", "1058"},
        {"Dest.EnderDest.xPais", "\"BRASIL\""},
        {"Emit.CRT", "#" + std::to_string(static_cast<int>(TdfeCRT::crtRegimeNormal))},
    };
    VisitarNFe(nfe, v);
    // A lower bound and not an exact count, so adding a field does not break the test while a walk
    // that stops early does.
    EXPECT_GT(v.Verificados, 400);

    // The named first values, spelled out.
    EXPECT_EQ(nfe.Emit.CRT, TdfeCRT::crtRegimeNormal);
    // The walk has shown only that these hold the number 0. These lines tie that number to a named
    // enumerator, so reordering an enumeration is noticed even though the stored number stays the
    // same.
    EXPECT_EQ(nfe.Ide.tpAmb, TdfeTipoAmbiente::taProducao);
    EXPECT_EQ(nfe.Ide.tpNF, TdfeTipoNFe::tnEntrada);
    EXPECT_EQ(nfe.Transp.modFrete, TdfeModalidadeFrete::mfContaEmitente);
    const TICMS& icms = nfe.Det.Items(0).Imposto.ICMS; // added by the check above
    EXPECT_EQ(icms.CST, TdfeCSTIcms::cst00);
    EXPECT_EQ(icms.CSOSN, TdfeCSOSNIcms::csosnVazio);
    EXPECT_EQ(icms.orig, TdfeOrigemMercadoria::oeNacional);
    // This item, too, was added by the walk; without it the index 0 would be outside the
    // collection.
    const TpagCollectionItem& pag = nfe.pag.Items(0);
    EXPECT_EQ(pag.tPag, TdfeFormaPagamento::fpDinheiro);
    EXPECT_EQ(pag.tpIntegra, TtpIntegra::tiNaoInformado);
    EXPECT_EQ(pag.tBand, TdfeBandeiraCartao::bcVisa);
}

TEST(NFeModel, AddressCreatedAloneHasNoCountry) {
    // The addresses are built directly, without an owning Emit or Dest. Together with the
    // exceptions above this pins down that the country is set when the address is part of a
    // document, not by the address type itself.
    TenderEmit emit;
    TenderDest dest;
    EXPECT_EQ(emit.cPais, 0);
    EXPECT_EQ(emit.xPais, "");
    EXPECT_EQ(dest.cPais, 0);
    EXPECT_EQ(dest.xPais, "");
}

TEST(NFeModel, LayoutVersionAndItsAttributeText) {
    // guardado is the version passed to SetVersao, lido the one GetVersao must return, texto the
    // full attribute text.
    struct Caso {
        double guardado;
        double lido;
        std::string texto;
    };
    // Zero and a negative number read back as 2. The row with 1.1 shows that 2 is a substitute for
    // such values and not a lower limit, since 1.1 comes back unchanged. The text has two decimals
    // in every case, so 3.1 becomes 3.10.
    for (const Caso& c : std::vector<Caso>{
             {0, 2, "versao=\"2.00\""},
             {-1, 2, "versao=\"2.00\""},
             {2, 2, "versao=\"2.00\""},
             {3, 3, "versao=\"3.00\""},
             {3.1, 3.1, "versao=\"3.10\""},
             {4, 4, "versao=\"4.00\""},
             {1.1, 1.1, "versao=\"1.10\""},
         }) {
        // A new document per case, so no result depends on the version stored by the case before
        // it.
        TNFe nfe;
        nfe.infNFe.SetVersao(c.guardado);
        EXPECT_EQ(nfe.infNFe.GetVersao(), c.lido) << c.guardado;
        EXPECT_EQ(nfe.infNFe.GetVersaoStr(), c.texto) << c.guardado;
    }
}

TEST(NFeModel, WholeInvoiceIsHeldAndCopiedWithEveryGroup) {
    TNFe origem;
    // The odd seed matters: it gives enumerations their second value. An even seed would write the
    // value 0, where those other than Emit.CRT already start, and an enumeration lost in the copy
    // would not show.
    Preencher preencher(1);
    VisitarNFe(origem, preencher);
    const std::string esperado = Dump(origem);

    // The filler gave every field a value of its own; nothing was lost or
    // overwritten by another field.
    Despejar contagem;
    VisitarNFe(origem, contagem);
    EXPECT_GT(contagem.Campos(), 400);
    // Looks for a field at the far end of the nesting, inside a collection item, a fuel group and
    // its sub-group. It confirms that the expected text is not merely long but reaches that deep.
    EXPECT_NE(esperado.find("Det.Prod.comb.encerrante.vEncFin="), std::string::npos);

    // The three ways to copy, by Assign, by construction and by assignment, are checked against
    // the same text, since each could miss a field on its own.
    TNFe porAssign;
    porAssign.Assign(origem);
    EXPECT_EQ(Dump(porAssign), esperado);

    TNFe porConstrucao(origem);
    EXPECT_EQ(Dump(porConstrucao), esperado);

    TNFe porAtribuicao;
    // The target starts with one item. If the assignment appended to it, Det would hold three
    // items instead of two, and the count line in the dump would differ.
    porAtribuicao.Det.Add().Prod.cProd = "será substituído";
    porAtribuicao = origem;
    EXPECT_EQ(Dump(porAtribuicao), esperado);

    // A second copy over a filled document replaces everything.
    TNFe outra;
    // Seed 2 makes the target differ from the source in every respect: other numbers, the first
    // enumeration values and version 4.0 instead of 3.1. Anything that Assign leaves behind
    // therefore shows.
    Preencher preencher2(2);
    VisitarNFe(outra, preencher2);
    outra.Assign(origem);
    EXPECT_EQ(Dump(outra), esperado);
}

TEST(NFeModel, CopySharesNothingWithItsSource) {
    TNFe origem;
    Preencher preencher(1);
    VisitarNFe(origem, preencher);
    const std::string antes = Dump(origem);

    TNFe copia;
    copia.Assign(origem);
    // Changing every field and growing every collection of the copy...
    Preencher outros(2);
    // Filling the copy again overwrites its plain groups and adds two items to each of its
    // top-level collections. If a group or a collection were shared, the new values or the higher
    // counts would appear in the source.
    VisitarNFe(copia, outros);
    // Makes sure that the second filling really changed the copy; otherwise the unchanged source
    // would prove nothing.
    EXPECT_NE(Dump(copia), antes);
    // ...leaves the source as it was,
    EXPECT_EQ(Dump(origem), antes);

    // and the other way round.
    TNFe copia2(origem);
    const std::string antes2 = Dump(copia2);
    Preencher maisOutros(3);
    VisitarNFe(origem, maisOutros);
    // The filler only appends and does not touch existing items. Clearing is what removes the very
    // items the copy was made from, so a copy that still referred to them could not give the same
    // dump.
    origem.Det.Clear();
    origem.pag.Clear();
    EXPECT_EQ(Dump(copia2), antes2);
}

TEST(NFeModel, UnsetVersionIsCopiedAsTwo) {
    TNFe origem;
    TNFe copia;
    // The target gets version 4 first. If Assign skipped an unset source version, that 4 would
    // survive and the test would fail.
    copia.infNFe.SetVersao(4);
    copia.Assign(origem);
    EXPECT_EQ(copia.infNFe.GetVersao(), 2.0);
    EXPECT_EQ(copia.infNFe.GetVersaoStr(), "versao=\"2.00\"");
}

TEST(NFeModel, SignatureAndProtocolCopyTheirValuesButKeepTheirOwnWriters) {
    TNFe origem;
    origem.signature.URI = "35171111222333000181550010000001231123456780";
    // Changes options of the writers held by the source. They are set away from what a new
    // document has, so that a copy that carried them over would be recognisable.
    origem.signature.Gerador.Opcoes.IdentarXML = true;
    origem.procNFe.nProt = "135170000000001";
    origem.procNFe.Gerador.Opcoes.FormatoAlerta = "origem";

    TNFe copia;
    copia.Assign(origem);
    EXPECT_EQ(copia.signature.URI, origem.signature.URI);
    EXPECT_EQ(copia.procNFe.nProt, origem.procNFe.nProt);
    // The values above arrived, but the options of the copy's own writers must not follow the
    // source. A maintainer who makes Assign copy whole objects here would break this.
    EXPECT_FALSE(copia.signature.Gerador.Opcoes.IdentarXML);
    EXPECT_NE(copia.procNFe.Gerador.Opcoes.FormatoAlerta, "origem");
}

TEST(NFeModel, ReferencesReturnedByAddStayValidAsCollectionsGrow) {
    TNFe nfe;
    // The references are taken before any growth, at several levels: an item, a batch inside it, a
    // payment, a volume and a seal inside the volume.
    TDetCollectionItem& primeiro = nfe.Det.Add();
    TrastroCollectionItem& lote = primeiro.Prod.rastro.Add();
    TpagCollectionItem& pagamento = nfe.pag.Add();
    TVolCollectionItem& volume = nfe.Transp.Vol.Add();
    TLacresCollectionItem& lacre = volume.Lacres.Add();
    // With 300 further items per collection, one that stored its items by value in a growing array
    // would have to move them, leaving these references dangling. The nested collections rastro
    // and Lacres grow too, as they have the same promise to keep.
    for (int i = 0; i < 300; ++i) {
        nfe.Det.Add().Prod.cProd = std::to_string(i);
        primeiro.Prod.rastro.Add();
        nfe.pag.Add();
        nfe.Transp.Vol.Add().Lacres.Add();
        volume.Lacres.Add();
    }
    // Writes through the old references; the checks below read the same values back by index,
    // which works only if both lead to the same object.
    primeiro.Prod.cProd = "X";
    lote.nLote = "L1";
    pagamento.vPag = core::Currency::FromInt(10);
    lacre.nLacre = "S1";

    ASSERT_EQ(nfe.Det.Count(), 301);
    EXPECT_EQ(&nfe.Det.Items(0), &primeiro);
    EXPECT_EQ(nfe.Det.GetItem(0).Prod.cProd, "X");
    EXPECT_EQ(nfe.Det.Items(0).Prod.rastro.Items(0).nLote, "L1");
    // The first item was added before the loop, so the item at index i + 1 carries the text of i.
    // The last one, at index 300, therefore holds 299.
    EXPECT_EQ(nfe.Det.Items(300).Prod.cProd, "299");
    EXPECT_EQ(nfe.pag.GetItem(0).vPag, core::Currency::FromInt(10));
    EXPECT_EQ(nfe.Transp.Vol.Items(0).Lacres.Items(0).nLacre, "S1");
    EXPECT_EQ(nfe.Transp.Vol.Items(0).Lacres.Count(), 301);

    // Deleting an item frees only that one; the others stay where they are.
    TDetCollectionItem& terceiro = nfe.Det.Items(2);
    // Removing index 1 moves the third item down from index 2 to 1, but its address stays the
    // same. Only the position changes, so the reference held to it remains usable.
    nfe.Det.Delete(1);
    EXPECT_EQ(&nfe.Det.Items(1), &terceiro);
    EXPECT_EQ(&nfe.Det.Items(0), &primeiro);
}

TEST(NFeModel, NewItemsCreateTheirOwnSubGroups) {
    TNFe nfe;
    TDetCollectionItem& item = nfe.Det.Add();
    // Each sub-collection must be usable right after Add, with no separate creation step, and
    // start empty.
    EXPECT_EQ(item.Prod.DI.Count(), 0);
    EXPECT_EQ(item.Prod.NVE.Count(), 0);
    EXPECT_EQ(item.Prod.detExport.Count(), 0);
    EXPECT_EQ(item.Prod.rastro.Count(), 0);
    EXPECT_EQ(item.Prod.med.Count(), 0);
    EXPECT_EQ(item.Prod.arma.Count(), 0);
    EXPECT_EQ(nfe.Transp.Vol.Add().Lacres.Count(), 0);
    EXPECT_EQ(item.Prod.DI.Add().adi.Count(), 0);
    // Two items never share a sub-group.
    TDetCollectionItem& outro = nfe.Det.Add();
    // Changes one collection and one plain value in the first item. The second item was added
    // before the change, so a shared sub-group would show the new values there.
    item.Prod.rastro.Add().nLote = "A";
    item.Imposto.ICMS.vFCP = core::Currency::FromInt(1);
    EXPECT_EQ(outro.Prod.rastro.Count(), 0);
    EXPECT_EQ(outro.Imposto.ICMS.vFCP, core::Currency());
}

TEST(NFeModel, ItemsOutsideTheCollectionRaiseListError) {
    TNFe nfe;
    // With exactly one item, index 1 is the first one past the end and -1 the last one before the
    // start, so both edges of the valid range are tested.
    nfe.Det.Add();
    nfe.pag.Add();
    EXPECT_THROW(nfe.Det.Items(1), core::EListError);
    EXPECT_THROW(nfe.Det.GetItem(-1), core::EListError);
    EXPECT_THROW(nfe.pag.GetItem(1), core::EListError);
    // On an empty collection even index 0 is outside. Items and GetItem have to raise the same
    // error rather than return an empty item or create one.
    EXPECT_THROW(nfe.Ide.NFref.GetItem(0), core::EListError);
    EXPECT_THROW(nfe.autXML.GetItem(0), core::EListError);
    EXPECT_THROW(nfe.Transp.Vol.Items(0), core::EListError);
    // The counterpart to the checks above: a valid index passes, so the errors come from the range
    // and not from the accessor itself.
    EXPECT_NO_THROW(nfe.Det.GetItem(0));
}

TEST(NFeModel, WritingACollectionCopiesItsItemsIntoTheOwnedOne) {
    TNFe nfe;
    // Keeps the address of the collection to show below that assignment fills the existing object
    // and does not put another one in its place.
    TDetCollection* const det = &nfe.Det;
    nfe.Det.Add().Prod.cProd = "velho";

    TDetCollection itens;
    itens.Add().Prod.cProd = "A";
    itens.Add().Prod.cProd = "B";
    // The old item has to disappear: a count of 2 means replaced, 3 would mean appended. The items
    // are copied, so their addresses differ from those in itens, and a later change there does not
    // reach the document.
    nfe.Det = itens;
    EXPECT_EQ(&nfe.Det, det);
    ASSERT_EQ(nfe.Det.Count(), 2);
    EXPECT_EQ(nfe.Det.Items(0).Prod.cProd, "A");
    EXPECT_NE(&nfe.Det.Items(0), &itens.Items(0));
    // The given collection stays the caller's, with its items.
    itens.Items(0).Prod.cProd = "mudou";
    ASSERT_EQ(itens.Count(), 2);
    EXPECT_EQ(nfe.Det.Items(0).Prod.cProd, "A");

    TNFrefCollection refs;
    refs.Add().refNFe = "K1";
    // Assign and the assignment operator are two ways to the same result; this collection uses the
    // first, autXML below the second.
    nfe.Ide.NFref.Assign(refs);
    EXPECT_EQ(nfe.Ide.NFref.Items(0).refNFe, "K1");

    TautXMLCollection aut;
    aut.Add().CNPJCPF = "11222333000181";
    nfe.autXML = aut;
    EXPECT_EQ(nfe.autXML.Items(0).CNPJCPF, "11222333000181");
}

TEST(NFeModel, PaymentCollectionCopiesItsChangeToo) {
    TpagCollection pagamentos;
    // The change amount sits on the collection itself, next to its items. A copy that only goes
    // through the items would leave it at zero.
    pagamentos.vTroco = core::Currency::FromRaw(25000);
    pagamentos.Add().tPag = TdfeFormaPagamento::fpCartaoCredito;

    TNFe nfe;
    EXPECT_EQ(nfe.pag.vTroco, core::Currency());
    nfe.pag = pagamentos;
    EXPECT_EQ(nfe.pag.vTroco, core::Currency::FromRaw(25000));
    ASSERT_EQ(nfe.pag.Count(), 1);
    EXPECT_EQ(nfe.pag.Items(0).tPag, TdfeFormaPagamento::fpCartaoCredito);

    TNFe outra;
    // Copies a copy, this time by Assign, so the amount has to survive both routes one after the
    // other.
    outra.pag.Assign(nfe.pag);
    EXPECT_EQ(outra.pag.vTroco, core::Currency::FromRaw(25000));
    EXPECT_EQ(outra.pag.Count(), 1);
}

TEST(NFeModel, FuelDescriptionOfANewVehicle) {
    // The code is read as a whole number, so "1" gives the text for 01, and "02" with its leading
    // zero works as well. The result always shows two digits for known codes 1 to 18. Outside that
    // range, 0 included, or for text that is no whole number, the input comes back unchanged.
    const std::vector<std::pair<std::string, std::string>> casos{
        {"1", "01 - ALCOOL"},
        {"02", "02 - GASOLINA"},
        {"3", "03 - DIESEL"},
        {"4", "04 - GASOGENIO"},
        {"5", "05 - GAS METANO"},
        {"6", "06 - ELETRICO/FONTE INTERNA"},
        {"7", "07 - ELETRICO/FONTE EXTERNA"},
        {"8", "08 - GASOL/GAS NATURAL COMBUSTIVEL"},
        {"9", "09 - ALCOOL/GAS NATURAL COMBUSTIVEL"},
        {"10", "10 - DIESEL/GAS NATURAL COMBUSTIVEL"},
        {"11", "11 - VIDE/CAMPO/OBSERVACAO"},
        {"12", "12 - ALCOOL/GAS NATURAL VEICULAR"},
        {"13", "13 - GASOLINA/GAS NATURAL VEICULAR"},
        {"14", "14 - DIESEL/GAS NATURAL VEICULAR"},
        {"15", "15 - GAS NATURAL VEICULAR"},
        {"16", "16 - ALCOOL/GASOLINA"},
        {"17", "17 - GASOLINA/ALCOOL/GAS NATURAL"},
        {"18", "18 - GASOLINA/ELETRICO"},
        // Unknown codes and texts that are not whole numbers stay as given.
        {"99", "99"},
        {"0", "0"},
        {"X", "X"},
        {"", ""},
        {"2.5", "2.5"},
    };
    // One object serves all cases, so the description must depend on the current tpComb alone and
    // not on an earlier code.
    TveicProd veiculo;
    for (const auto& [codigo, descricao] : casos) {
        veiculo.tpComb = codigo;
        // The code is printed in quotes on failure, since one of the cases is an empty text and
        // would otherwise leave nothing to see.
        EXPECT_EQ(veiculo.GetCombDescricao(), descricao) << '"' << codigo << '"';
    }
}

} // namespace
