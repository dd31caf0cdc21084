#pragma once
// Helpers of the tests that walk the bundled XSD schemas with libxml2 and
// check the README against what they find.
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "core/Files.h"

namespace nfe_teste {

// The value of an attribute of a schema node ("" when absent).
inline std::string Atributo(xmlNode* n, const char* nome) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(nome));
    std::string r = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return r;
}

// An element node of the given local name ("element", "sequence" ...).
inline bool EhXs(xmlNode* n, const char* nome) {
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(nome)) == 0;
}

// The element children of a node.
inline std::vector<xmlNode*> Filhos(xmlNode* n) {
    std::vector<xmlNode*> r;
    for (xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) r.push_back(c);
    return r;
}

// A type name without its namespace prefix.
inline std::string SemPrefixo(const std::string& nome) {
    const size_t p = nome.find(':');
    return p == std::string::npos ? nome : nome.substr(p + 1);
}

// A section of the README ("## titulo" up to the next "## "), without
// backquotes and with every run of blanks as one blank; empty when absent.
inline std::string SecaoDoLeiame(const std::string& titulo) {
    const std::string leiame = core::ReadFileBytes(std::string(PDV_SOURCE_DIR) + "/README.md");
    const size_t inicio = leiame.find("## " + titulo);
    if (inicio == std::string::npos) return {};
    const std::string secao = leiame.substr(inicio, leiame.find("\n## ", inicio + 3) - inicio);
    std::string r;
    for (char c : secao) {
        if (c == '`') continue;
        const bool branco = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (branco && !r.empty() && r.back() == ' ') continue;
        r += branco ? ' ' : c;
    }
    return r;
}

} // namespace nfe_teste
