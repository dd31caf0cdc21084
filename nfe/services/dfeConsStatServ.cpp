/*
 * Writes the service status query for one state and names its file by the clock, as the request
 * carries no key or receipt number.
 */
#include "nfe/services/dfeConsStatServ.h"

#include "core/DateTime.h"
#include "nfe/document/dfeProcNFe.h"

namespace nfe {

bool TConsStatServ::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo("consStatServ xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\" versao=\"" + Versao + "\"");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "FP03", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(tpAmb),
                   "Identificação do Ambiente");
    Gerador.wCampo(TdfeTipoCampo::tcInt, "FP04", "cUF", 2, 2, 1, cUF, "Código do UF (Unidade da Federação)");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "FP05", "xServ", 6, 6, 1, "STATUS", "Descrição do serviço");
    Gerador.wGrupo("/consStatServ");
    return Gerador.ListaDeAlertas.empty();
}

std::string TConsStatServ::ObterNomeArquivo() const {
    // Here mm is the month and nn the minutes, so names sort by time; calls within one second
    // share a name.
    return core::FormatDateTime("yyyymmddhhnnss", core::Now()) + "-ped-sta.xml";
}

} // namespace nfe
