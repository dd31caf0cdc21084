#pragma once
// Reading and writing XML text for the signing and validating code.
// Not for use outside platform/dfessl.
#include <libxml/tree.h>

#include <memory>
#include <string>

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

} // namespace platform::dfessl_detail
