// Groups of the invoice reader after the items: totals, transport, billing,
// payment, additional information, export, purchase and sugar cane.
#include <algorithm>
#include <string_view>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "nfe/document/dfeNFeR.h"

namespace nfe {

namespace {
using TC = TdfeTipoCampo;

// A group that carries nothing: no text in it (tags, comments and blanks
// aside). Such a group is read as absent.
bool GrupoVazio(std::string_view grupo) {
    // The enclosing tags are left out first, so that the loop sees just what lies between them.
    // For example, a group holding <vServ></vServ> is empty, while one holding <vServ>0</vServ> is
    // not, since the zero is text.
    const std::string_view conteudo = TLeitor::Conteudo(grupo);
    using TPeca = TLeitor::TPeca;
    for (size_t p = 0; p < conteudo.size();) {
        const TPeca peca = TLeitor::PecaEm(conteudo, p);
        // The markers <![CDATA[ and ]]> take 9 + 3 = 12 characters, so a longer piece has
        // something between them. Blanks inside a CDATA section count as content, unlike blanks in
        // plain text, which are trimmed below.
        if (peca.Tipo == TPeca::TTipo::CDATA && peca.Fim - peca.Inicio > 12) return false;
        if (peca.Tipo == TPeca::TTipo::Texto &&
            !core::TrimView(conteudo.substr(peca.Inicio, peca.Fim - peca.Inicio)).empty())
            return false;
        // Moves at least one character forward even if a piece comes back with no length, so the
        // loop ends on any input.
        p = std::max(peca.Fim, p + 1);
    }
    return true;
}
} // namespace

// Narrows the reader step by step: total is taken at level 1, then each subgroup at level 2, and
// the field readers work on the group extracted last. A subgroup that is absent leaves its part of
// the model untouched.
void TNFeR::LerTotal() {
    if (Leitor.rExtrai(1, "total").empty()) return;
    TTotal& t = NFe.Total;

    if (!Leitor.rExtrai(2, "ICMSTot").empty()) {
        TICMSTot& i = t.ICMSTot;
        LerDecimal("vBC", i.vBC);
        LerDecimal("vICMS", i.vICMS);
        LerDecimal("vICMSDeson", i.vICMSDeson);
        LerDecimal("vFCPUFDest", i.vFCPUFDest);
        LerDecimal("vICMSUFDest", i.vICMSUFDest);
        LerDecimal("vICMSUFRemet", i.vICMSUFRemet);
        LerDecimal("vFCP", i.vFCP);
        LerDecimal("vBCST", i.vBCST);
        LerDecimal("vST", i.vST);
        LerDecimal("vFCPST", i.vFCPST);
        LerDecimal("vFCPSTRet", i.vFCPSTRet);
        LerDecimal("vProd", i.vProd);
        LerDecimal("vFrete", i.vFrete);
        LerDecimal("vSeg", i.vSeg);
        LerDecimal("vDesc", i.vDesc);
        LerDecimal("vII", i.vII);
        LerDecimal("vIPI", i.vIPI);
        LerDecimal("vIPIDevol", i.vIPIDevol);
        LerDecimal("vPIS", i.vPIS);
        LerDecimal("vCOFINS", i.vCOFINS);
        LerDecimal("vOutro", i.vOutro);
        LerDecimal("vNF", i.vNF);
        LerDecimal("vTotTrib", i.vTotTrib);
    }

    // Tag names such as vBC, vPIS and vCOFINS also occur in ICMSTot. Extracting ISSQNtot first is
    // what makes the same names yield the service totals here.
    if (!Leitor.rExtrai(2, "ISSQNtot").empty()) {
        TISSQNtot& i = t.ISSQNtot;
        LerDecimal("vServ", i.vServ);
        LerDecimal("vBC", i.vBC);
        LerDecimal("vISS", i.vISS);
        LerDecimal("vPIS", i.vPIS);
        LerDecimal("vCOFINS", i.vCOFINS);
        // These fields are read from layout 3.00 on; for a lower FVersao they keep the values they
        // had.
        if (FVersao >= 3) {
            LerData("dCompet", i.dCompet, TC::tcDat);
            LerDecimal("vDeducao", i.vDeducao);
            LerDecimal("vOutro", i.vOutro);
            LerDecimal("vDescIncond", i.vDescIncond);
            LerDecimal("vDescCond", i.vDescCond);
            LerDecimal("vISSRet", i.vISSRet);
            LerCodigo("cRegTrib", i.cRegTrib, StrToTdfeRegTribISSQN);
        }
    }

    if (!Leitor.rExtrai(2, "retTrib").empty()) {
        TretTrib& r = t.retTrib;
        LerDecimal("vRetPIS", r.vRetPIS);
        LerDecimal("vRetCOFINS", r.vRetCOFINS);
        LerDecimal("vRetCSLL", r.vRetCSLL);
        LerDecimal("vBCIRRF", r.vBCIRRF);
        LerDecimal("vIRRF", r.vIRRF);
        LerDecimal("vBCRetPrev", r.vBCRetPrev);
        LerDecimal("vRetPrev", r.vRetPrev);
    }
}

void TNFeR::LerTransp() {
    // Kept in a local string because reboque and vol are cut from it further down, after other
    // extractions have changed the reader's current group.
    const std::string transp = Leitor.rExtrai(1, "transp");
    if (transp.empty()) return;
    TTransp& t = NFe.Transp;
    // The fields that sit directly in transp are read before any level 2 extraction narrows the
    // current group to a subgroup.
    LerCodigo("modFrete", t.modFrete, StrToTdfeModalidadeFrete);
    t.vagao = Texto("vagao");
    t.balsa = Texto("balsa");

    if (!Leitor.rExtrai(2, "transporta").empty()) {
        LerCNPJCPF(t.Transporta.CNPJCPF);
        t.Transporta.xNome = Texto("xNome");
        t.Transporta.IE = Texto("IE");
        t.Transporta.xEnder = Texto("xEnder");
        t.Transporta.xMun = Texto("xMun");
        t.Transporta.UF = Texto("UF");
    }

    // A retTransp made of empty tags is skipped as a whole. Without the GrupoVazio test it would
    // go on to the cMunFG conversion below, which throws when the text is not a number.
    if (const std::string& grupo = Leitor.rExtrai(2, "retTransp"); !grupo.empty() && !GrupoVazio(grupo)) {
        TretTransp& r = t.retTransp;
        LerDecimal("vServ", r.vServ);
        LerDecimal("vBCRet", r.vBCRet);
        LerDecimal("pICMSRet", r.pICMSRet);
        LerDecimal("vICMSRet", r.vICMSRet);
        r.CFOP = Literal("CFOP");
        const std::string municipio = Texto("cMunFG");
        // Once the group carries any content, the municipality code has to convert. A failure
        // stops the reading with the offending text in the message instead of leaving a silent
        // default in the model.
        if (!core::TryStrToInt(municipio, r.cMunFG))
            throw core::EConvertError("Tag <cMunFG> do grupo retTransp com valor inválido: " + municipio);
    }

    if (!Leitor.rExtrai(2, "veicTransp").empty()) {
        t.veicTransp.placa = Texto("placa");
        t.veicTransp.UF = Texto("UF");
        t.veicTransp.RNTC = Texto("RNTC");
    }

    // Emptied before filling, so reading into a model that already holds trailers replaces them
    // instead of appending.
    t.Reboque.Clear();
    for (const std::string& g : Ocorrencias(transp, "reboque")) {
        TreboqueCollectionItem& r = t.Reboque.Add();
        // The field readers take their values from Leitor.Grupo, so it must point at this
        // occurrence before the first read; otherwise the item would receive the values of the
        // group read before.
        Leitor.Grupo = g;
        r.placa = Texto("placa");
        r.UF = Texto("UF");
        r.RNTC = Texto("RNTC");
    }

    t.Vol.Clear();
    for (const std::string& g : Ocorrencias(transp, "vol")) {
        TVolCollectionItem& v = t.Vol.Add();
        Leitor.Grupo = g;
        // The volume's own fields have to be read before the seals, because the inner loop moves
        // Leitor.Grupo to each lacres group and does not put it back.
        LerInteiro("qVol", v.qVol);
        v.esp = Texto("esp");
        v.marca = Texto("marca");
        v.nVol = Texto("nVol");
        LerDecimal("pesoL", v.pesoL);
        LerDecimal("pesoB", v.pesoB);
        v.Lacres.Clear();
        // Searched in g, the current volume, and not in transp, so each seal ends up under the
        // volume that contains it.
        for (const std::string& l : Ocorrencias(g, "lacres")) {
            Leitor.Grupo = l;
            v.Lacres.Add().nLacre = Texto("nLacre");
        }
    }
}

void TNFeR::LerCobr() {
    // The cobr group acts as a gate: without it neither the invoice data nor the instalments are
    // read.
    if (Leitor.rExtrai(1, "cobr").empty()) return;
    TCobr& c = NFe.Cobr;
    // fat and dup are looked for in the whole document.
    if (!Leitor.rExtrai(1, "fat").empty()) {
        c.Fat.nFat = Texto("nFat");
        LerDecimal("vOrig", c.Fat.vOrig);
        LerDecimal("vDesc", c.Fat.vDesc);
        LerDecimal("vLiq", c.Fat.vLiq);
    }
    c.Dup.Clear();
    // One item is added per dup group, in document order. The search runs over Leitor.Arquivo, so
    // that text must hold the full document and not a single item when this method is called.
    for (const std::string& g : Ocorrencias(Leitor.Arquivo, "dup")) {
        TDupCollectionItem& d = c.Dup.Add();
        Leitor.Grupo = g;
        d.nDup = Texto("nDup");
        LerData("dVenc", d.dVenc, TC::tcDat);
        LerDecimal("vDup", d.vDup);
    }
}

void TNFeR::LerPag() {
    // The payment group came with the 3.00 layouts; from 4.00 its entries
    // are the detPag groups inside one pag.
    if (FVersao < 3) return;
    TpagCollection& pag = NFe.pag;
    pag.Clear();
    // Picks which tag makes an entry. In layout 3.10 two payments are two pag groups; in 4.00 they
    // are two detPag groups inside one pag. Both cases give two items in the collection.
    const bool v4 = FVersao >= 4;
    // The change amount belongs to pag itself and not to an entry, so it is read while pag is the
    // current group, before the loop replaces it.
    if (v4 && !Leitor.rExtrai(1, "pag").empty()) LerDecimal("vTroco", pag.vTroco);

    for (const std::string& g : Ocorrencias(Leitor.Arquivo, v4 ? "detPag" : "pag")) {
        TpagCollectionItem& p = pag.Add();
        Leitor.Grupo = g;
        LerCodigo("tPag", p.tPag, StrToTdfeFormaPagamento);
        LerDecimal("vPag", p.vPag);
        // Cut from this entry's text, so the card data of another payment cannot be picked up.
        const std::string card = PrimeiraOcorrencia(g, "card");
        if (card.empty()) continue;
        // From here on the readers see the card group alone, which is why tPag and vPag are read
        // above.
        Leitor.Grupo = card;
        LerCodigo("tpIntegra", p.tpIntegra, StrToTtpIntegra);
        LerIdentificador("CNPJ", p.CNPJ);
        LerCodigo("tBand", p.tBand, StrToTdfeBandeiraCartao);
        // Records whether the tag was found in the card group, a distinction that the converted
        // value in tBand does not carry by itself.
        p.tBandLida = PrimeiraOcorrencia(card, "tBand").empty() ? TpagCollectionItem::TLeituraBandeira::lbAusente
                                                                : TpagCollectionItem::TLeituraBandeira::lbPresente;
        p.cAut = Texto("cAut");
    }
}

void TNFeR::LerInfAdic() {
    // Kept in a local string because three lists are cut from it in turn while Leitor.Grupo
    // changes with every entry.
    const std::string infAdic = Leitor.rExtrai(1, "infAdic");
    if (infAdic.empty()) return;
    TInfAdic& i = NFe.InfAdic;
    i.infAdFisco = Texto("infAdFisco");
    i.infCpl = Texto("infCpl");

    i.obsCont.Clear();
    for (const std::string& g : Ocorrencias(infAdic, "obsCont")) {
        TobsContCollectionItem& o = i.obsCont.Add();
        Leitor.Grupo = g;
        // The field name is an attribute of the obsCont tag, while its text is a child element,
        // hence the two different ways of reading.
        o.xCampo = Leitor.rAtributo("xCampo").AsString();
        o.xTexto = Texto("xTexto");
    }
    i.obsFisco.Clear();
    for (const std::string& g : Ocorrencias(infAdic, "obsFisco")) {
        TobsFiscoCollectionItem& o = i.obsFisco.Add();
        Leitor.Grupo = g;
        o.xCampo = Leitor.rAtributo("xCampo").AsString();
        o.xTexto = Texto("xTexto");
    }
    i.procRef.Clear();
    for (const std::string& g : Ocorrencias(infAdic, "procRef")) {
        TprocRefCollectionItem& p = i.procRef.Add();
        Leitor.Grupo = g;
        p.nProc = Texto("nProc");
        LerCodigo("indProc", p.indProc, StrToTdfeIndicadorProcesso);
    }
}

void TNFeR::LerExporta() {
    // The tags of both layouts are read; those of the other layout are
    // simply absent.
    if (Leitor.rExtrai(1, "exporta").empty()) return;
    TExporta& e = NFe.exporta;
    e.UFembarq = Texto("UFEmbarq");
    e.xLocEmbarq = Texto("xLocEmbarq");
    e.UFSaidaPais = Texto("UFSaidaPais");
    e.xLocExporta = Texto("xLocExporta");
    e.xLocDespacho = Texto("xLocDespacho");
}

void TNFeR::LerCompra() {
    if (Leitor.rExtrai(1, "compra").empty()) return;
    NFe.compra.xNEmp = Texto("xNEmp");
    NFe.compra.xPed = Texto("xPed");
    NFe.compra.xCont = Texto("xCont");
}

void TNFeR::LerCana() {
    // The local string serves both lists below. The totals are read first, while cana is still the
    // current group.
    const std::string cana = Leitor.rExtrai(1, "cana");
    if (cana.empty()) return;
    TCana& c = NFe.cana;
    c.safra = Texto("safra");
    c.ref = Texto("ref");
    LerDecimal("qTotMes", c.qTotMes);
    LerDecimal("qTotAnt", c.qTotAnt);
    LerDecimal("qTotGer", c.qTotGer);
    LerDecimal("vFor", c.vFor);
    LerDecimal("vTotDed", c.vTotDed);
    LerDecimal("vLiqFor", c.vLiqFor);

    c.fordia.Clear();
    for (const std::string& g : Ocorrencias(cana, "forDia")) {
        Leitor.Grupo = g;
        const std::string dia = Leitor.rAtributo("dia").AsString();
        // A forDia with neither a day nor content adds no entry. One that has a day but no
        // quantity is kept, and one with content but no day goes on to the conversion below.
        if (dia.empty() && GrupoVazio(g)) continue;
        TForDiaCollectionItem& f = c.fordia.Add();
        // The day identifies the supply entry, so text that does not convert ends the reading with
        // an exception rather than storing a quantity under a wrong day.
        if (!core::TryStrToInt(dia, f.dia))
            throw core::EConvertError("Atributo dia do grupo forDia com valor inválido: " + dia);
        LerDecimal("qtde", f.qtde);
    }
    c.deduc.Clear();
    for (const std::string& g : Ocorrencias(cana, "deduc")) {
        TDeducCollectionItem& d = c.deduc.Add();
        Leitor.Grupo = g;
        d.xDed = Texto("xDed");
        LerDecimal("vDed", d.vDed);
    }
}

} // namespace nfe
