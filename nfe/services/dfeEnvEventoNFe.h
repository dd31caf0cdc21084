#pragma once
// envEvento: the request document of the event service, a batch of one or
// more events. It also reads one stored event (a processed event or a
// signed evento) back into a new item.
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

#include "nfe/document/dfeGerador.h"
#include "nfe/document/dfeSignature.h"
#include "nfe/services/dfeEventoNFe.h"

namespace nfe {

namespace envevento {
// Failures of the batch document (a type without a batch file name); a
// class distinct from the event model's nfe::EventoException.
class EventoException : public std::runtime_error {
public:
    explicit EventoException(const std::string& msg) : std::runtime_error(msg) {}
};
} // namespace envevento

class TInfEventoCollectionItem {
public:
    TInfEvento InfEvento;
    TSignature signature;
    TRetInfEvento RetInfEvento;
};

class TInfEventoCollection {
public:
    TInfEventoCollectionItem& Add() { return FItens.emplace_back(); }
    TInfEventoCollectionItem& Items(size_t i) { return FItens.at(i); }
    const TInfEventoCollectionItem& Items(size_t i) const { return FItens.at(i); }
    size_t Count() const { return FItens.size(); }
    void Clear() { FItens.clear(); }
    void Append(TInfEventoCollectionItem&& item) { FItens.push_back(std::move(item)); }

private:
    std::deque<TInfEventoCollectionItem> FItens;
};

class TEventoNFe {
public:
    TGerador Gerador;
    // Up to 15 digits.
    int64_t idLote = 0;
    TInfEventoCollection Evento;
    // Layout version of the versao attributes (the service version, "1.00").
    std::string Versao;
    // State code of the batch's author (the company that signs it): the
    // events for the national environment are dated in its legal time
    // (TInfEvento::UFDataHora); 0 leaves them to the key's state.
    int UFAutor = 0;

    // Writes envEvento into Gerador.ArquivoFormatoXML (its earlier output and
    // alerts cleared) and sets each event's id; true when no alert was
    // raised. Bad values become alerts; a type without a description or an
    // event without an organ code raises nfe::EventoException.
    bool GerarXML();
    // Batch file name of an event type; raises envevento::EventoException for
    // a type without one.
    std::string ObterNomeArquivo(TdfeTpEvento tpEvento) const;
    // Reads one stored event from a file or a text into a new item: the
    // first evento element gives the event and its signature, a retEnvEvento
    // (or retEvento) element its reply. True only when a reply part was read.
    // The item is appended only when its event could be taken over (an
    // event without an organ code raises nfe::EventoException and leaves the
    // list as it was).
    bool LerXML(const std::string& CaminhoArquivo);
    bool LerXMLFromString(const std::string& AXML);
};

} // namespace nfe
