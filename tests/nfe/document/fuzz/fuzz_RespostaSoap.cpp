// libFuzzer target of what every client does first with a reply: the look
// before libxml2 reads it, the SOAP document and Body taken apart, and the
// check of a downloaded note. Ends in a value or an EFscDFeException (a
// refused reply), never in a crash, a hang or a memory error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nfe/document/FscDFeException.h"
#include "nfe/services/dfeXmlRecebido.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string resposta(reinterpret_cast<const char*>(dados), tamanho);
    nfe::ProblemaAntesDaLeitura(resposta);
    for (const char* documento : {"retConsStatServ", "retDistDFeInt", "ret"}) {
        try {
            nfe::ExtrairDocumentoSoap(resposta, documento);
        } catch (const nfe::EFscDFeException&) {
            // A reply refused before reading.
        }
    }
    try {
        bool falha = false;
        nfe::ConteudoCorpoSoap(resposta, falha);
    } catch (const nfe::EFscDFeException&) {
    }
    nfe::ProblemaNaNotaBaixada(resposta, "35240612345678000195550010000001231000001234");
    return 0;
}
