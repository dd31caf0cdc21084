// libFuzzer target of the event reply reader and of the reader of a stored
// event: any bytes end in true or false (the stored-event reader may also
// refuse an event without organ code with nfe::EventoException), never in a
// crash, a hang or a memory error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nfe/services/dfeEnvEventoNFe.h"
#include "nfe/services/dfeRetEnvEventoNFe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
    nfe::TRetEventoNFe resposta;
    resposta.Leitor.Arquivo = texto;
    resposta.LerXml();
    nfe::TEventoNFe evento;
    try {
        evento.LerXMLFromString(texto);
    } catch (const nfe::EventoException&) {
        // An event without organ code is refused by the model.
    }
    return 0;
}
