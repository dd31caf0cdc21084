#pragma once
// Signature template: the four values of an enveloped XML-DSig signature of a
// document (reference, digest, signature value, signer's certificate) and the
// Signature element written from them as a fixed template (Canonical XML 1.0,
// RSA-SHA1, SHA-1). The signing itself happens in the services layer; every
// later rewrite of the document puts the same signature back through here.
#include <string>

#include "nfe/document/dfeGerador.h"

namespace nfe {

class TSignature {
public:
    TSignature() = default;
    // Copies take the values and the prefix only; each object keeps its own field
    // writer and its options.
    TSignature(const TSignature& outro);
    TSignature& operator=(const TSignature& outro);

    // Its own field writer; the element is written into Gerador.ArquivoFormatoXML.
    TGerador Gerador;
    // The signed element's Id ("NFe3517...", "ID110111..."), or the reference
    // itself ("#NFe3517..."). A bare number (the 44 digits of an access key)
    // refers to an invoice: "#NFe" + number.
    std::string URI;
    std::string DigestValue;
    std::string SignatureValue;
    std::string X509Certificate;
    // Namespace prefix of a signature read written as <ns1:Signature
    // xmlns:ns1="...">: the element is written back the same way, since
    // SignedInfo's prefix is part of what was signed. Empty: no prefix.
    std::string Prefixo;

    void Clear();
    void Assign(const TSignature& Source);
    // The Reference URI written for the current URI.
    std::string ReferenciaURI() const;
    // Writes the Signature element into Gerador.ArquivoFormatoXML (replacing
    // what was there). True when this call raised no alert.
    bool GerarXML();
};

} // namespace nfe
