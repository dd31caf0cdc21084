#pragma once
// consReciNFe: the request of the batch result query (by receipt number).
#include <string>

#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeGerador.h"

namespace nfe {

class TConsReciNFe {
public:
    TGerador Gerador;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    // Receipt number, 15 digits.
    std::string nRec;
    // Layout version ("4.00").
    std::string Versao;

    // Writes the request into Gerador (its earlier output and alerts
    // cleared); true when no alert was raised. The request is sent either way.
    bool GerarXML();
    // The digits of nRec + "-ped-rec.xml".
    std::string ObterNomeArquivo() const;
};

} // namespace nfe
