#pragma once
// retInutNFe: the reply of the number-range voiding. The reader also reads
// a processed voiding (ProcInutNFe: the signed request followed by the
// reply), taking the justification from the request part.
#include <string>

#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeLeitor.h"

namespace nfe {

class TRetInutNFe {
public:
    std::string versao;
    // Id of the request's infInut when the text holds one.
    std::string Id;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    TLeitor Leitor;
    int cStat = 0;
    std::string xMotivo;
    std::string xJust;
    int cUF = 0;
    int ano = 0;
    std::string CNPJ;
    int Modelo = 0;
    int Serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    core::TDateTime dhRecbto;
    std::string nProt;

    // Reads Leitor.Arquivo: retInutNFe, else the first infInut. False when
    // neither is there or a field cannot be read (nothing leaves as an
    // exception).
    bool LerXml();
};

} // namespace nfe
