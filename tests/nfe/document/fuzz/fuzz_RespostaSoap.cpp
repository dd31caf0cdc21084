// libFuzzer target of what every client does first with a reply: the reply
// converted to UTF-8, the look before libxml2 reads it, the SOAP document
// and Body taken apart (with and without a limit of items), and the check
// of a downloaded note. Ends in a value or an EFscDFeException (a refused
// reply, a SOAP Fault), never in a crash, a hang or a memory error. A
// document taken out of the envelope is cut from the reply's own bytes, so
// it must be namespace-well-formed XML on its own: read by a parser context
// of its own with every error caught, an undeclared prefix included (which
// xmlReadMemory alone lets pass); a reply converted to UTF-8 is UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "core/Text.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace {

// Every error counts but a namespace name that is no valid URI: the reply
// declared it so, and the document carries the declaration as it came.
void ContarErro(void* erros, xmlErrorPtr e) {
    if (e == nullptr || (e->level >= XML_ERR_WARNING && e->code != XML_WAR_NS_URI &&
                         e->code != XML_WAR_NS_URI_RELATIVE))
        ++*static_cast<int*>(erros);
}

// Read by a context of its own: well-formed, every prefix declared (an
// undeclared one is an error), no other error or warning reported. The
// errors reach the counter through the structured handler: the context's
// own handler would be called with the context, not the counter.
bool BemFormadoComNamespaces(const std::string& doc) {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) std::abort();
    int erros = 0;
    ctxt->sax->serror = nullptr;
    ctxt->sax->warning = nullptr;
    ctxt->sax->error = nullptr;
    xmlSetStructuredErrorFunc(&erros, &ContarErro);
    xmlDocPtr lido = xmlCtxtReadMemory(ctxt, doc.data(), static_cast<int>(doc.size()), nullptr, "UTF-8",
                                       XML_PARSE_NONET | XML_PARSE_HUGE);
    const bool bom = lido != nullptr && ctxt->wellFormed && erros == 0;
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeDoc(lido);
    xmlFreeParserCtxt(ctxt);
    return bom;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string resposta(reinterpret_cast<const char*>(dados), tamanho);
    std::string convertida = resposta;
    if (!nfe::CodificacaoDoXml(resposta).empty() && nfe::ConverterXmlParaUTF8(convertida) &&
        !core::IsValidUtf8(convertida))
        std::abort();
    nfe::ProblemaAntesDaLeitura(resposta);
    const nfe::TItensDaResposta itens[] = {{}, {"docZip", 2}};
    for (const char* documento : {"retConsStatServ", "retDistDFeInt", "ret"}) {
        for (const nfe::TItensDaResposta& limite : itens) {
            try {
                const std::string doc = nfe::ExtrairDocumentoSoap(resposta, documento, limite);
                if (!doc.empty() && !BemFormadoComNamespaces(doc)) std::abort();
            } catch (const nfe::EFscDFeException&) {
                // A reply refused before reading, or a SOAP Fault.
            }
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
