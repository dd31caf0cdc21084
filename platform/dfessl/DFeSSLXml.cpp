#include "platform/dfessl/DFeSSLXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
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

// The text xmlsave writes for a node in a UTF-8 document saved as UTF-8,
// written straight: elements (empty ones as "<a/>"), their namespace
// declarations and attributes, and text. False for anything else (CDATA,
// comments, processing instructions, entity references, a quote in a
// namespace name), which is then left to xmlsave.
void EscaparTexto(const xmlChar* t, bool atributo, std::string& saida) {
    for (const xmlChar* p = t; *p; ++p) {
        const char* troca = nullptr;
        switch (*p) {
        case '<': troca = "&lt;"; break;
        case '>': troca = "&gt;"; break;
        case '&': troca = "&amp;"; break;
        case '\r': troca = "&#13;"; break;
        case '"': troca = atributo ? "&quot;" : nullptr; break;
        case '\n': troca = atributo ? "&#10;" : nullptr; break;
        case '\t': troca = atributo ? "&#9;" : nullptr; break;
        default: break;
        }
        if (troca) saida += troca;
        else saida += static_cast<char>(*p);
    }
}

void NomeQualificado(xmlNsPtr ns, const xmlChar* nome, std::string& saida) {
    if (ns && ns->prefix) {
        saida += reinterpret_cast<const char*>(ns->prefix);
        saida += ':';
    }
    saida += reinterpret_cast<const char*>(nome);
}

bool SalvarElemento(xmlNodePtr el, bool asciiNosAtributos, std::string& saida) {
    saida += '<';
    NomeQualificado(el->ns, el->name, saida);
    for (xmlNsPtr ns = el->nsDef; ns; ns = ns->next) {
        if (!ns->href || xmlStrchr(ns->href, '"') || xmlStrEqual(ns->prefix, BAD_CAST "xml")) return false;
        saida += " xmlns";
        if (ns->prefix) {
            saida += ':';
            saida += reinterpret_cast<const char*>(ns->prefix);
        }
        saida += "=\"";
        saida += reinterpret_cast<const char*>(ns->href);
        saida += '"';
    }
    for (xmlAttrPtr a = el->properties; a; a = a->next) {
        saida += ' ';
        NomeQualificado(a->ns, a->name, saida);
        saida += "=\"";
        for (xmlNodePtr v = a->children; v; v = v->next) {
            if (v->type != XML_TEXT_NODE || !v->content) return false;
            // With no encoding declared xmlsave writes the attribute's other
            // characters as references.
            if (asciiNosAtributos)
                for (const xmlChar* p = v->content; *p; ++p)
                    if (*p >= 0x80) return false;
            EscaparTexto(v->content, true, saida);
        }
        saida += '"';
    }
    if (!el->children) {
        saida += "/>";
        return true;
    }
    saida += '>';
    for (xmlNodePtr c = el->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            if (!SalvarElemento(c, asciiNosAtributos, saida)) return false;
        } else if (c->type == XML_TEXT_NODE && !xmlStrEqual(c->name, BAD_CAST "textnoenc")) {
            if (c->content) EscaparTexto(c->content, false, saida);
        } else {
            return false;
        }
    }
    saida += "</";
    NomeQualificado(el->ns, el->name, saida);
    saida += '>';
    return true;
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
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if ((!doc->encoding || xmlStrcasecmp(doc->encoding, BAD_CAST "UTF-8") == 0) && raiz && doc->children == raiz &&
        !raiz->next) {
        std::string r = declaracao;
        r.reserve(original.size() + 4096);
        if (SalvarElemento(raiz, !doc->encoding, r)) return r;
    }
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
