#pragma once
// consSitNFe: the request of the invoice status query.
#include <string>

#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeGerador.h"

namespace nfe {

class TConsSitNFe {
public:
    TGerador Gerador;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    // The 44-digit access key.
    std::string chNFe;
    std::string Versao;

    // Writes the request into Gerador (earlier output and alerts cleared);
    // true when no alert was raised.
    bool GerarXML();
    // The digits of chNFe + "-ped-sit.xml".
    std::string ObterNomeArquivo() const;
};

} // namespace nfe
