/*
 * Reads an infCanc group into plain fields; LerXml finds the group and LerCampos takes the fields
 * from it, so a caller with a reader already placed on one can use LerCampos directly.
 */
#include "nfe/services/dfeRetCancNFe.h"

#include <exception>

namespace nfe {

bool TRetCancNFe::LerCampos(TLeitor& L, bool ComChave) {
    versao = L.rAtributo("versao=").AsString();
    const std::string ambiente = L.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString();
    if (!ambiente.empty()) {
        bool ok = false;
        tpAmb = StrToTdfeTipoAmbiente(ok, ambiente);
        // An absent tpAmb keeps the earlier value, but an unknown one stops here, with only versao
        // updated.
        if (!ok) return false;
    }
    verAplic = L.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
    cStat = L.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
    xMotivo = L.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
    cUF = L.rCampo(TdfeTipoCampo::tcInt, "cUF").AsInteger();
    if (ComChave || cStat == 101 || cStat == 151 || cStat == 155) {
        chNFE = L.rCampo(TdfeTipoCampo::tcEsp, "chNFe").AsString();
        dhRecbto = L.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
        nProt = L.rCampo(TdfeTipoCampo::tcStr, "nProt").AsString();
    }
    return true;
}

bool TRetCancNFe::LerXml() {
    try {
        Leitor.Grupo = Leitor.Arquivo;
        if (Leitor.rExtrai(1, "infCanc").empty()) return false;
        return LerCampos(Leitor, false);
    } catch (const std::exception&) {
        // Fields read before the exception keep their new values.
        return false;
    }
}

} // namespace nfe
