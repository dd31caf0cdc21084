/*
 * Reads a number-range invalidation reply, alone or stored together with its request, whose Id is
 * picked up first.
 */
#include "nfe/services/dfeRetInutNFe.h"

#include <exception>

namespace nfe {

bool TRetInutNFe::LerXml() {
    try {
        Leitor.Grupo = Leitor.Arquivo;
        // The request is optional; without it Id keeps its earlier value.
        if (!Leitor.rExtrai(1, "inutNFe").empty()) Id = Leitor.rAtributo("Id=", "infInut").AsString();
        // A bare infInut is accepted when there is no retInutNFe. The second search runs only if
        // the first fails, so the reader stays on the group that was found.
        if (Leitor.rExtrai(1, "retInutNFe").empty() && Leitor.rExtrai(1, "infInut").empty()) return false;
        // No element is named because the group may be either of the two accepted above.
        versao = Leitor.rAtributo("versao=").AsString();
        const std::string ambiente = Leitor.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString();
        if (!ambiente.empty()) {
            bool ok = false;
            tpAmb = StrToTdfeTipoAmbiente(ok, ambiente);
            if (!ok) return false;
        }
        verAplic = Leitor.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        cStat = Leitor.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        xMotivo = Leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        cUF = Leitor.rCampo(TdfeTipoCampo::tcInt, "cUF").AsInteger();
        ano = Leitor.rCampo(TdfeTipoCampo::tcInt, "ano").AsInteger();
        CNPJ = Leitor.rCampo(TdfeTipoCampo::tcStr, "CNPJ").AsString();
        Modelo = Leitor.rCampo(TdfeTipoCampo::tcInt, "mod").AsInteger();
        Serie = Leitor.rCampo(TdfeTipoCampo::tcInt, "serie").AsInteger();
        nNFIni = Leitor.rCampo(TdfeTipoCampo::tcInt, "nNFIni").AsInteger();
        nNFFin = Leitor.rCampo(TdfeTipoCampo::tcInt, "nNFFin").AsInteger();
        dhRecbto = Leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
        nProt = Leitor.rCampo(TdfeTipoCampo::tcStr, "nProt").AsString();
        // Comes last because opening infInut moves the reader off the group that supplied the
        // fields above.
        if (!Leitor.rExtrai(1, "infInut").empty()) xJust = Leitor.rCampo(TdfeTipoCampo::tcStr, "xJust").AsString();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace nfe
