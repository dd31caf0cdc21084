/*
 * Reads the reply to an invoice status query: header, authorisation protocol, older cancellation
 * data and registered events, in that order. The header's cStat steers the rest, since it decides
 * whether protNFe and infCanc are looked at, while events are read whatever the code. The parts
 * differ in how they fail: an unreadable protocol only sets ErroProtNFe, but an unreadable
 * cancellation or event makes LerXml return false.
 */
#include "nfe/services/dfeRetConsSitNFe.h"

#include <exception>

#include "nfe/services/dfeRetConsReciNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

namespace {

// The parts of a reply that carry a status of their own.
const std::string kItensDaConsulta = "protNFe retCancNFe procEventoNFe";

// An absent tpAmb counts as success and leaves the caller's value; only a code the conversion
// refuses gives false.
bool LerAmbiente(TLeitor& L, TdfeTipoAmbiente& tpAmb) {
    const std::string ambiente = L.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString();
    if (ambiente.empty()) return true;
    bool ok = false;
    tpAmb = StrToTdfeTipoAmbiente(ok, ambiente);
    return ok;
}

// For a reply code outside this list protNFe is not looked at, and both XMLprotNFe and ErroProtNFe
// stay empty even if the element is there.
bool CodigoComProtocolo(int c) {
    switch (c) {
        case 100: case 101: case 104: case 110: case 150: case 151: case 155: case 301: case 302: case 303:
            return true;
        default:
            return false;
    }
}

// One procEventoNFe group: the event, then its result entry.
bool LerProcEvento(const std::string& grupo, TProcEventoConsSitNFe& e) {
    // A separate reader, so opening evento and retEvento does not move the one that walks the
    // reply.
    TLeitor L;
    L.Arquivo = grupo;
    L.Grupo = grupo;
    e.XML = grupo;
    e.versao = L.rAtributo("versao=", "<procEventoNFe").AsString();
    // A missing evento is no failure; its fields keep their defaults and the result entry below
    // may still supply the key and type.
    if (!L.rExtrai(1, "evento").empty()) {
        e.Id = L.rAtributo("Id=", "infEvento").AsString();
        e.chNFe = L.rCampo(TdfeTipoCampo::tcEsp, "chNFe").AsString();
        e.tpEvento = L.rCampo(TdfeTipoCampo::tcStr, "tpEvento").AsString();
        e.nSeqEvento = L.rCampo(TdfeTipoCampo::tcInt, "nSeqEvento").AsInteger();
        e.dhEvento = L.rCampo(TdfeTipoCampo::tcDatHor, "dhEvento").AsDateTime();
    }
    // An event without its result entry is accepted, with cStat left at 0.
    if (L.rExtrai(1, "retEvento").empty()) return true;
    if (!LerAmbiente(L, e.tpAmb)) return false;
    e.verAplic = L.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
    e.cOrgao = L.rCampo(TdfeTipoCampo::tcInt, "cOrgao").AsInteger();
    e.cStat = L.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
    e.xMotivo = L.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
    // The result's own key and type when it gives them.
    const std::string chave = L.rCampo(TdfeTipoCampo::tcEsp, "chNFe").AsString();
    if (!chave.empty()) e.chNFe = chave;
    const std::string tipo = L.rCampo(TdfeTipoCampo::tcStr, "tpEvento").AsString();
    if (!tipo.empty()) e.tpEvento = tipo;
    e.xEvento = L.rCampo(TdfeTipoCampo::tcStr, "xEvento").AsString();
    e.dhRegEvento = L.rCampo(TdfeTipoCampo::tcDatHor, "dhRegEvento").AsDateTime();
    e.nProt = L.rCampo(TdfeTipoCampo::tcStr, "nProt").AsString();
    return true;
}

} // namespace

bool TRetConsSitNFe::LerXml() {
    try {
        Leitor.Grupo = Leitor.Arquivo;
        if (Leitor.rExtrai(1, "retConsSitNFe").empty()) return false;
        // The reply's own fields come first in the group (the schema's order).
        versao = Leitor.rAtributo("versao=", "retConsSitNFe").AsString();
        if (!LerAmbiente(Leitor, tpAmb)) return false;
        verAplic = Leitor.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        nRec = Leitor.rCampo(TdfeTipoCampo::tcStr, "nRec").AsString();
        // The reply's own status, never its protocol's or an event's in its
        // place.
        cStat = Leitor.rCampo(TdfeTipoCampo::tcInt, "cStat", kItensDaConsulta).AsInteger();
        xMotivo = Leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo", kItensDaConsulta).AsString();
        cUF = Leitor.rCampo(TdfeTipoCampo::tcInt, "cUF").AsInteger();
        dhRecbto = Leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
        chNfe = Leitor.rCampo(TdfeTipoCampo::tcEsp, "chNFe").AsString();

        XMLprotNFe.clear();
        ErroProtNFe.clear();
        if (CodigoComProtocolo(cStat)) {
            // Read as the batch replies read theirs: a protocol that cannot be
            // read gives nothing (no fields, no element to wrap the note in)
            // and its reason.
            const std::string prot = Leitor.rExtrai(1, "protNFe");
            // Filled apart and copied only after a full read, so a protocol that fails halfway
            // leaves none of its values in protNFe.
            TProtNFeCollectionItem p;
            if (!prot.empty() && !LerProtNFe(prot, p)) {
                ErroProtNFe = kProtocoloIlegivel;
            } else if (!prot.empty()) {
                XMLprotNFe = prot;
                protNFe.tpAmb = p.tpAmb;
                protNFe.verAplic = p.verAplic;
                protNFe.chNFe = p.chNFe;
                protNFe.dhRecbto = p.dhRecbto;
                protNFe.dhRecbtoFuso = p.dhRecbtoFuso;
                protNFe.nProt = p.nProt;
                protNFe.digVal = p.digVal;
                protNFe.cStat = p.cStat;
                protNFe.xMotivo = p.xMotivo;
            }
        }

        // Reset first, so a cancellation status from an earlier read does not outlive a reply
        // without infCanc.
        retCancNFe.cStat = 0;
        if (cStat == 101 || cStat == 151 || cStat == 155) {
            // A missing infCanc is accepted under these codes; one that is present but unreadable
            // fails the whole reply.
            if (!Leitor.rExtrai(1, "infCanc").empty() && !retCancNFe.LerCampos(Leitor, true)) return false;
        }

        procEventoNFe.clear();
        procEventoNFeNaoGuardados = 0;
        TLeitor::TPercurso percurso;
        for (;;) {
            const std::string& grupo = Leitor.rExtraiProximo(1, "procEventoNFe", percurso);
            if (grupo.empty()) break;
            // The walk goes on past the limit so that the count is complete: three groups beyond
            // it leave procEventoNFeNaoGuardados at 3.
            if (procEventoNFe.size() == kMaximoItensGuardados) {
                ++procEventoNFeNaoGuardados;
                continue;
            }
            TProcEventoConsSitNFe e;
            // Events read before the failing one stay in the vector, though the result is false.
            if (!LerProcEvento(grupo, e)) return false;
            procEventoNFe.push_back(std::move(e));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace nfe
