#pragma once
// infCanc: the cancellation reply of the layouts before events, as a status
// query reply may still carry it.
#include <string>

#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeLeitor.h"

namespace nfe {

class TRetCancNFe {
public:
    TLeitor Leitor;
    std::string versao;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    int cStat = 0;
    std::string xMotivo;
    int cUF = 0;
    std::string chNFE;
    core::TDateTime dhRecbto;
    std::string nProt;

    // Reads the first infCanc of Leitor.Arquivo; the key, date and protocol
    // only for a homologated cancellation (101, 151, 155). False when there
    // is no infCanc or a field cannot be read.
    bool LerXml();
    // The fields of the current group of the reader (an infCanc).
    bool LerCampos(TLeitor& L, bool ComChave);
};

} // namespace nfe
