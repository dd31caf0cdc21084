#include "platform/dfessl/DFeSSLXml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <climits>

namespace platform::dfessl_detail {

namespace {

std::string SemQuebraFinal(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// The "<?xml ...?>" the text starts with (after a byte-order mark), or "".
std::string DeclaracaoDe(const std::string& xml) {
    std::size_t inicio = xml.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (xml.compare(inicio, 5, "<?xml") != 0 || xml.size() <= inicio + 5) return {};
    const char c = xml[inicio + 5];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '?') return {};
    const auto fim = xml.find("?>", inicio);
    return fim == std::string::npos ? std::string() : xml.substr(inicio, fim + 2 - inicio);
}

} // namespace

DocPtr LerXmlSeguro(const std::string& xml, std::string& erro) {
    erro.clear();
    if (xml.size() > static_cast<std::size_t>(INT_MAX)) {
        erro = "documento grande demais";
        return nullptr;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        erro = "falha ao preparar a leitura do XML";
        return nullptr;
    }
    DocPtr doc(xmlCtxtReadMemory(ctxt, xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT));
    if (!doc || !ctxt->wellFormed) {
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        erro = e && e->message ? "linha " + std::to_string(e->line) + ": " + SemQuebraFinal(e->message)
                               : std::string("documento vazio ou mal formado");
        doc.reset();
    } else if (doc->intSubset || doc->extSubset) {
        erro = "declaração DOCTYPE não é aceita";
        doc.reset();
    } else if (!xmlDocGetRootElement(doc.get())) {
        erro = "documento sem elemento raiz";
        doc.reset();
    }
    xmlFreeParserCtxt(ctxt);
    return doc;
}

std::string SalvarXml(xmlDocPtr doc, const std::string& original) {
    const std::string declaracao = DeclaracaoDe(original);
    const char* codificacao = doc->encoding ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8";
    xmlBufferPtr buf = xmlBufferCreate();
    xmlSaveCtxtPtr s = xmlSaveToBuffer(buf, codificacao, XML_SAVE_NO_DECL);
    for (xmlNodePtr n = doc->children; n; n = n->next)
        if (n->type != XML_DTD_NODE) xmlSaveTree(s, n);
    xmlSaveClose(s);
    std::string r = declaracao;
    r.append(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<std::size_t>(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return r;
}

} // namespace platform::dfessl_detail
