/*
 * Writes the query for a batch's result from its receipt number and names the file after the same
 * number; the alerts in Gerador decide the result.
 */
#include "nfe/services/dfeConsReciNFe.h"

#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeProcNFe.h"

namespace nfe {

bool TConsReciNFe::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo("consReciNFe xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\" versao=\"" + Versao + "\"");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "BP03", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(tpAmb),
                   "Identificação do Ambiente");
    Gerador.wCampo(TdfeTipoCampo::tcEsp, "BP04", "nRec", 15, 15, 1, nRec, "Numero do recibo");
    Gerador.wGrupo("/consReciNFe");
    return Gerador.ListaDeAlertas.empty();
}

// Punctuation is dropped from the name: "35-12" gives "3512-ped-rec.xml".
std::string TConsReciNFe::ObterNomeArquivo() const { return SomenteDigitos(nRec) + "-ped-rec.xml"; }

} // namespace nfe
