// libFuzzer target of what every client does first with a reply: the look
// before libxml2 reads it, the SOAP document and Body taken apart, and the
// check of a downloaded note. Ends in a value or an EFscDFeException (a
// refused reply), never in a crash, a hang or a memory error. A document
// taken out of the envelope is cut from the reply's own bytes, so it must be
// well-formed XML on its own (every prefix it uses declared).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <libxml/parser.h>

#include "nfe/document/FscDFeException.h"
#include "nfe/services/dfeXmlRecebido.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string resposta(reinterpret_cast<const char*>(dados), tamanho);
    nfe::ProblemaAntesDaLeitura(resposta);
    for (const char* documento : {"retConsStatServ", "retDistDFeInt", "ret"}) {
        try {
            const std::string doc = nfe::ExtrairDocumentoSoap(resposta, documento);
            if (!doc.empty()) {
                xmlDocPtr lido = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, "UTF-8",
                                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
                if (lido == nullptr) std::abort();
                xmlFreeDoc(lido);
            }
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
