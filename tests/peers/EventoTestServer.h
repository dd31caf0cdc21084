#pragma once
// The event reception routes of the loopback SOAP server (the state's and
// the national environment's). Each route checks the envelope strictly
// (RotaSoap), then the envEvento batch: the NF-e namespace, idLote, 1 to 20
// events, and each event's signature, verified on its own by the xmlsec1
// command-line tool against the test CA. It answers 128 with one retEvento
// per event: 135 (or 136 when scripted), 297 for a signature that does not
// verify, 574 for an issuer's event (correction letter, cancellation, EPEC,
// deadline request) whose author is not the issuer the key names, 573 for a
// repeated event, or a scripted rejection. Registered
// cancellations are remembered, also in the server's memory, so a later
// status query answers 101.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/SoapTestServer.h"

namespace peers {

// One event the route registered.
struct EventoRegistrado {
    std::string chNFe;
    std::string tpEvento;
    int nSeqEvento = 0;
    std::string nProt;
    std::string dhRegEvento;
    std::string Evento;   // the signed evento element as received
};

// What the route answers; shared with the test, which may change it between
// calls.
class TRoteiroEventos {
public:
    // CA the event signatures must chain to.
    std::string AcAssinatura;
    // Batch status; anything but 128 answers without retEvento.
    int cStatLote = 128;
    std::string xMotivoLote = "Lote de Evento Processado";
    // cOrgao of the reply (the state's code, or 91 for the national route).
    std::string cOrgao = "35";
    // Answer the events in the reverse order of the batch.
    bool OrdemInversa = false;
    // Scripted status by "tpEvento|chNFe|nSeqEvento": (cStat, xMotivo).
    std::map<std::string, std::pair<int, std::string>> Roteiro;

    // Thread-safe registry of what was accepted.
    std::vector<EventoRegistrado> Registrados() const;
    // The cancellation registered for a key, if any (nProt empty when none).
    EventoRegistrado Cancelamento(const std::string& chNFe) const;

    // Used by the route.
    void Registrar(const EventoRegistrado& e);
    bool JaRegistrado(const std::string& chave) const;
    int ProximoProtocolo();

private:
    mutable std::mutex FMutex;
    std::vector<EventoRegistrado> FRegistrados;
    int FProtocolo = 0;
};

void RotaEventos(TSoapTestServer& servidor, const std::string& caminho, const ExigenciasSoap& exigencias,
                 std::shared_ptr<TRoteiroEventos> roteiro);

} // namespace peers
