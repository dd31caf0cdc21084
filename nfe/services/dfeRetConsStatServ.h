#pragma once
// retConsStatServ: the reply of the service status query.
#include <string>

#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeLeitor.h"

namespace nfe {

class TRetConsStatServ {
public:
    TLeitor Leitor;
    std::string versao;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    int cStat = 0;
    std::string xMotivo;
    int cUF = 0;
    core::TDateTime dhRecbto;
    // Average processing time, seconds, as the server sent it.
    int tMed = 0;
    core::TDateTime dhRetorno;
    std::string xObs;

    // Reads Leitor.Arquivo. True when retConsStatServ was found and read;
    // false when it is missing or a field cannot be read (nothing leaves as
    // an exception).
    bool LerXml();
};

} // namespace nfe
