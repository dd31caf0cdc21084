#pragma once
// Reader of the authority's reply to an event batch (retEnvEvento) and, with
// the same routine, of a stored event: a signed evento, a processed event
// (procEventoNFe: evento and retEvento) or a single retEvento.
#include <cstdint>
#include <string>
#include <deque>

#include "nfe/document/dfeLeitor.h"
#include "nfe/document/dfeSignature.h"
#include "nfe/services/dfeEventoNFe.h"

namespace nfe {

class TRetInfEventoCollectionItem {
public:
    TRetInfEvento RetInfEvento;
};

class TRetInfEventoCollection {
public:
    TRetInfEventoCollectionItem& Add() { return FItens.emplace_back(); }
    TRetInfEventoCollectionItem& Items(size_t i) { return FItens.at(i); }
    const TRetInfEventoCollectionItem& Items(size_t i) const { return FItens.at(i); }
    size_t Count() const { return FItens.size(); }
    void Clear() { FItens.clear(); }

private:
    std::deque<TRetInfEventoCollectionItem> FItens;
};

class TRetEventoNFe {
public:
    TLeitor Leitor;
    int64_t idLote = 0;
    std::string versao;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    int cOrgao = 0;
    int cStat = 0;
    std::string xMotivo;
    // The event of the first evento element, if any, and its signature values.
    TInfEvento InfEvento;
    TSignature signature;
    // The reply items, in document order.
    TRetInfEventoCollection retEvento;
    // Free slot; the reader does not fill it.
    std::string XML;
    // Why the last LerXml gave false (empty when it gave true).
    std::string MsgErro;

    // Reads Leitor.Arquivo in two passes: the first evento element (event and
    // signature), then the retEnvEvento element, else the retEvento element
    // (header and reply items). True when a reply part was found and read.
    // An event-type code or an environment the tables do not know fails the
    // read, naming the tag and the value; nothing leaves as an exception.
    bool LerXml();

private:
    void LerEvento();
    bool LerResposta();
};

} // namespace nfe
