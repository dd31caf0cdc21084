#pragma once
// Reading and writing XML text for the signing and validating code.
// Not for use outside platform/dfessl.
#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform::dfessl_detail {

struct DocDel {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDel>;

// Parses the text with no network access and no entity substitution. A
// document with a DOCTYPE is refused (these documents never carry one, and
// it is the road to entity expansion attacks). Null with the reason
// ("linha N: ...") in erro on failure.
DocPtr LerXmlSeguro(const std::string& xml, std::string& erro);

// Writes the document back without adding whitespace. The declaration of
// the original text is kept as it was; none is written when the original
// had none.
std::string SalvarXml(xmlDocPtr doc, const std::string& original);

// Whether the schema of the XSD file accepts the document; false also when
// the schema cannot be read. Reports nothing.
bool ArvoreConfereComSchema(xmlDocPtr doc, const std::string& arqSchema);

// The same for a text, read as a stream with the schema's checks plugged
// in: no tree is built. With `plano`, for a text in the plain form of
// LerTextoPlano (it checked the characters; default namespace declarations
// may follow on other elements, as in a signature), the text is scanned
// here and its events handed straight to the checks; any other text goes
// through the parser. Also false when the text is not well formed. Reports
// nothing. Unlike the tree, the stream does not check that values of type
// ID are unique (see TextoPlano::ValorRepetido).
bool TextoConfereComSchema(const std::string& xml, const std::string& arqSchema, bool plano = false);

// Whether a namespace name is an absolute URI (has a scheme): the canonical
// form is only defined for those.
bool NamespaceAbsoluto(const char* uri);

// What the one reading of a plain text (see LerTextoPlano) gives for signing
// it.
struct TextoPlano {
    // Where the end tag of the signed element's parent starts: the
    // signature goes there.
    std::size_t FimDoPai = 0;
    // The element's Id (needs no escaping anywhere).
    std::string Id;
    // The element's inclusive canonical form (1.0, without comments).
    std::string Canonico;
    // Two attributes may hold the same value of type ID: reading the text
    // as a stream does not check that, only the tree does.
    bool ValorRepetido = false;
};

// Reads a text in the plain form SalvarXml writes, as this system's
// writers produce it, and finds the element to sign as the tree path finds
// it: the first element named infElement whose parent is named docElement
// (any parent when empty). Plain: UTF-8; an optional "<?xml version="1.0"?>"
// declaration (with encoding="UTF-8" or "utf-8" only) followed at once by
// the document element; then only elements and text; names without
// prefixes; one space before each attribute, double quotes, no space
// before ">" or "/>"; empty elements written "<a/>"; at most one namespace
// declaration, a default one with an absolute name, first on the document
// element; text and attribute values written as SalvarXml writes them
// (the only references: &lt; &gt; &amp; &#13; in text, and those plus
// &quot; &#10; &#9; in attributes; no raw ">" or carriage return; in
// attributes no raw tab or line feed, and only ASCII when no encoding is
// declared); no control characters or invalid UTF-8; nothing after the
// document element; no Signature element; at most one attribute named Id in
// any letter case in the whole document, on the element found, plain and
// not empty; the element is not the document element. For such a text the
// signed text is the text with the signature inserted at FimDoPai, byte for
// byte what the tree path writes. False for anything else (also for what is
// not well formed), which is left to the tree path and its messages.
bool LerTextoPlano(std::string_view xml, const std::string& docElement, const std::string& infElement,
                   TextoPlano& r);

} // namespace platform::dfessl_detail
