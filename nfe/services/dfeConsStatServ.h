#pragma once
// consStatServ: the request of the service status query.
#include <string>

#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeGerador.h"

namespace nfe {

class TConsStatServ {
public:
    TGerador Gerador;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    int cUF = 0;
    // Layout version ("4.00").
    std::string Versao;

    // Writes the request into Gerador (its earlier output and alerts
    // cleared); true when no alert was raised.
    bool GerarXML();
    // The current date and time as "yyyymmddhhnnss" + "-ped-sta.xml".
    std::string ObterNomeArquivo() const;
};

} // namespace nfe
