/*
 * Writes the status query of one invoice from its access key and names the file after that key;
 * the result is true while Gerador holds no alert.
 */
#include "nfe/services/dfeConsSitNFe.h"

#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeProcNFe.h"

namespace nfe {

bool TConsSitNFe::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo("consSitNFe xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\" versao=\"" + Versao + "\"");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "EP03", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(tpAmb),
                   "Identificação do Ambiente");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "EP04", "xServ", 9, 9, 1, "CONSULTAR", "Descrição do serviço");
    Gerador.wCampo(TdfeTipoCampo::tcEsp, "EP05", "chNFe", 44, 44, 1, chNFe, "Chave da NFe");
    Gerador.wGrupo("/consSitNFe");
    return Gerador.ListaDeAlertas.empty();
}

// The name takes the key's digits only, so a key typed in spaced groups still gives one unbroken
// name.
std::string TConsSitNFe::ObterNomeArquivo() const { return SomenteDigitos(chNFe) + "-ped-sit.xml"; }

} // namespace nfe
