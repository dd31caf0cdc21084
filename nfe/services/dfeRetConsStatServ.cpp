/*
 * Reads the service status reply in one pass, from the root element straight through its fields.
 */
#include "nfe/services/dfeRetConsStatServ.h"

#include <exception>

namespace nfe {

// Fields are assigned as they are read, so after a false result some may already hold values of
// the new reply; use them only when it returns true.
bool TRetConsStatServ::LerXml() {
    try {
        Leitor.Grupo = Leitor.Arquivo;
        if (Leitor.rExtrai(1, "retConsStatServ").empty()) return false;
        versao = Leitor.rAtributo("versao=", "retConsStatServ").AsString();
        bool ok = false;
        const std::string ambiente = Leitor.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString();
        // An absent tpAmb is accepted and keeps the value the object already had.
        if (!ambiente.empty()) {
            // A code the table does not know is no reply we can read.
            tpAmb = StrToTdfeTipoAmbiente(ok, ambiente);
            if (!ok) return false;
        }
        verAplic = Leitor.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        cStat = Leitor.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        xMotivo = Leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        cUF = Leitor.rCampo(TdfeTipoCampo::tcInt, "cUF").AsInteger();
        dhRecbto = Leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
        tMed = Leitor.rCampo(TdfeTipoCampo::tcInt, "tMed").AsInteger();
        dhRetorno = Leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhRetorno").AsDateTime();
        xObs = Leitor.rCampo(TdfeTipoCampo::tcStr, "xObs").AsString();
        return true;
    } catch (const std::exception&) {
        // Exceptions from reading or converting a field end here as a plain false, with no reason
        // kept.
        return false;
    }
}

} // namespace nfe
