#pragma once
// retEnviNFe: the reply of a batch submission. Asynchronous: the batch
// received (103) with its receipt (infRec: nRec, dhRecbto, tMed).
// Synchronous: the batch processed (104) with the protocol of its single
// invoice (protNFe), read by the same reader as the result query's.
#include <string>

#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/services/dfeRetConsReciNFe.h"

namespace nfe {

class TInfREC {
public:
    std::string nRec;
    core::TDateTime dhRecbto;
    int tMed = 0;
};

class TretEnvNFe {
public:
    TLeitor Leitor;
    std::string versao;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    int cStat = 0;
    std::string xMotivo;
    int cUF = 0;
    // dhRecbto of the reply itself (synchronous replies carry it outside
    // infRec).
    core::TDateTime dhRecbto;
    TInfREC infRec;
    // The protocols of a synchronous reply (one, as the authorities send
    // it), read as the batch result's are: one that cannot be read keeps
    // its Erro in its place.
    TProtNFeCollection ProtNFe;

    // Reads Leitor.Arquivo; false when retEnviNFe is missing or a field of
    // its own cannot be read (nothing is raised).
    bool LerXml();
};

} // namespace nfe
