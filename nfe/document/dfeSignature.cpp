/*
 * Writes the XML-DSig Signature element from values set beforehand: the reference, digest,
 * signature and certificate are only placed in the layout, not computed or verified here. GerarXML
 * puts the result into Gerador.ArquivoFormatoXML and reports problems through the alerts of
 * Gerador, with ReferenciaURI supplying the link to the signed element.
 */
#include "nfe/document/dfeSignature.h"

#include "core/Text.h"

namespace nfe {

namespace {

// These identifiers must match the way the digest and signature were really made, because a
// verifier repeats the steps they name.
constexpr const char* kNamespaceDSig = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr const char* kRSASHA1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
constexpr const char* kEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
constexpr const char* kSHA1 = "http://www.w3.org/2000/09/xmldsig#sha1";

// True for an empty text as well, which ReferenciaURI relies on.
bool SoDigitos(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

TSignature::TSignature(const TSignature& outro) { Assign(outro); }

TSignature& TSignature::operator=(const TSignature& outro) {
    if (this != &outro) Assign(outro);
    return *this;
}

// Empties the values only; Gerador is reset by GerarXML itself.
void TSignature::Clear() {
    URI.clear();
    DigestValue.clear();
    SignatureValue.clear();
    X509Certificate.clear();
    Prefixo.clear();
}

void TSignature::Assign(const TSignature& Source) {
    URI = Source.URI;
    DigestValue = Source.DigestValue;
    SignatureValue = Source.SignatureValue;
    X509Certificate = Source.X509Certificate;
    Prefixo = Source.Prefixo;
}

// Examples: "#NFe35" is returned unchanged, "35" becomes "#NFe35", "ID35" becomes "#ID35", and an
// empty URI gives "#NFe".
std::string TSignature::ReferenciaURI() const {
    const std::string id = core::Trim(URI);
    if (!id.empty() && id[0] == '#') return id;
    // A bare key (or nothing) refers to an invoice.
    if (SoDigitos(id)) return "#NFe" + id;
    return "#" + id;
}

bool TSignature::GerarXML() {
    TGerador& g = Gerador;
    g.ArquivoFormatoXML.clear();
    // Each call describes the current values only: the alerts and the tag
    // path of earlier calls are not carried over.
    g.ListaDeAlertas.clear();
    g.TagNivel.clear();
    g.Opcoes.TagVaziaNoFormatoResumido = false;
    // Balances the indentation of the self-closing elements.
    g.IgnorarTagIdentacao = std::string("|Reference URI|SignatureMethod|Transform Algorithm=\"http://www.w3.org/TR/") +
                            "|/Transforms|/Reference|";

    // With the prefix "ds" the tags become "ds:Signature" and so on, and the namespace is declared
    // as "xmlns:ds"; without one it is the default namespace.
    const std::string p = Prefixo.empty() ? std::string() : Prefixo + ":";
    // The trailing slash closes the element at once, so these calls have no matching closing
    // wGrupo.
    auto algoritmo = [&](const char* elemento, const char* uri) {
        return p + elemento + " Algorithm=\"" + uri + "\"/";
    };

    g.wGrupo(p + "Signature xmlns" + (Prefixo.empty() ? "" : ":" + Prefixo) + "=\"" + kNamespaceDSig + "\"");
    g.wGrupo(p + "SignedInfo");
    g.wGrupo(algoritmo("CanonicalizationMethod", kC14N));
    g.wGrupo(algoritmo("SignatureMethod", kRSASHA1));
    g.wGrupo(p + "Reference URI=\"" + ReferenciaURI() + "\"");
    g.wGrupo(p + "Transforms");
    // Transforms apply in written order: the signature is first taken out of the element, then the
    // rest is canonicalised and digested.
    g.wGrupo(algoritmo("Transform", kEnveloped));
    g.wGrupo(algoritmo("Transform", kC14N));
    g.wGrupo("/" + p + "Transforms");
    g.wGrupo(algoritmo("DigestMethod", kSHA1));
    g.wCampo(TdfeTipoCampo::tcStr, "XS17", p + "DigestValue", 0, 999, 1, DigestValue, "Digest Value", false);
    g.wGrupo("/" + p + "Reference");
    // SignedInfo must be closed before SignatureValue, since the signature is computed over
    // SignedInfo.
    g.wGrupo("/" + p + "SignedInfo");
    g.wCampo(TdfeTipoCampo::tcStr, "XS18", p + "SignatureValue", 0, 999, 1, SignatureValue, "Signature Value",
             false);
    g.wGrupo(p + "KeyInfo");
    g.wGrupo(p + "X509Data");
    g.wCampo(TdfeTipoCampo::tcStr, "XS21", p + "X509Certificate", 0, 999, 1, X509Certificate, "X509 Certificate",
             false);
    g.wGrupo("/" + p + "X509Data");
    g.wGrupo("/" + p + "KeyInfo");
    g.wGrupo("/" + p + "Signature");

    return g.ListaDeAlertas.empty();
}

} // namespace nfe
