// Enveloped XML-DSig signing and verification.
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/dfessl/DFeSSL.h"
#include "platform/dfessl/DFeSSLInterno.h"
#include "platform/dfessl/DFeSSLXml.h"

namespace platform {

namespace {

using dfessl_detail::DocPtr;
using dfessl_detail::LerXmlSeguro;

const xmlChar* const kNsDSig = BAD_CAST "http://www.w3.org/2000/09/xmldsig#";
const xmlChar* const kC14N = BAD_CAST "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
const xmlChar* const kRsaSha1 = BAD_CAST "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
const xmlChar* const kEnveloped = BAD_CAST "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
const xmlChar* const kSha1 = BAD_CAST "http://www.w3.org/2000/09/xmldsig#sha1";

struct DSigCtxDel {
    void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
};
using DSigCtxPtr = std::unique_ptr<xmlSecDSigCtx, DSigCtxDel>;

std::string Texto(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

bool NomeLocal(xmlNodePtr n, const char* nome) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST nome);
}

bool ElementoDSig(xmlNodePtr n, const char* nome) {
    return NomeLocal(n, nome) && n->ns && xmlStrEqual(n->ns->href, kNsDSig);
}

// The identifying attribute of an element: "Id", also written "ID" or "id".
xmlAttrPtr AtributoId(xmlNodePtr el) {
    for (xmlAttrPtr a = el->properties; a; a = a->next) {
        if (a->ns) continue;
        if (xmlStrEqual(a->name, BAD_CAST "Id") || xmlStrEqual(a->name, BAD_CAST "ID") ||
            xmlStrEqual(a->name, BAD_CAST "id"))
            return a;
    }
    return nullptr;
}

std::string ValorAtributo(xmlAttrPtr a) {
    xmlChar* v = xmlNodeListGetString(a->doc, a->children, 1);
    std::string r = Texto(v);
    xmlFree(v);
    return r;
}

std::string Propriedade(xmlNodePtr n, const char* nome) {
    xmlChar* v = xmlGetProp(n, BAD_CAST nome);
    std::string r = Texto(v);
    xmlFree(v);
    return r;
}

std::string ConteudoNo(xmlNodePtr n) {
    xmlChar* v = xmlNodeGetContent(n);
    std::string r = Texto(v);
    xmlFree(v);
    return r;
}

// Elements of the tree in document order.
template <class F>
void Percorrer(xmlNodePtr n, F&& f) {
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (!f(n)) return;
        Percorrer(n->children, f);
    }
}

// The first element named infElement whose parent is named docElement (any
// parent when docElement is empty).
xmlNodePtr AcharElemento(xmlDocPtr doc, const std::string& infElement, const std::string& docElement) {
    xmlNodePtr achado = nullptr;
    Percorrer(xmlDocGetRootElement(doc), [&](xmlNodePtr n) {
        if (achado) return false;
        if (NomeLocal(n, infElement.c_str()) &&
            (docElement.empty() || (n->parent && NomeLocal(n->parent, docElement.c_str()))))
            achado = n;
        return achado == nullptr;
    });
    return achado;
}

int ContarIds(xmlDocPtr doc, const std::string& valor) {
    int n = 0;
    Percorrer(xmlDocGetRootElement(doc), [&](xmlNodePtr el) {
        for (xmlAttrPtr a = el->properties; a; a = a->next)
            if (!a->ns && xmlStrcasecmp(a->name, BAD_CAST "id") == 0 && ValorAtributo(a) == valor) ++n;
        return true;
    });
    return n;
}

std::vector<xmlNodePtr> FilhosDSig(xmlNodePtr pai, const char* nome) {
    std::vector<xmlNodePtr> r;
    if (!pai) return r;
    for (xmlNodePtr n = pai->children; n; n = n->next)
        if (ElementoDSig(n, nome)) r.push_back(n);
    return r;
}

xmlNodePtr FilhoDSig(xmlNodePtr pai, const char* nome) {
    auto v = FilhosDSig(pai, nome);
    return v.empty() ? nullptr : v.front();
}

// Every element whose local name is nome, in document order.
std::vector<xmlNodePtr> ElementosComNome(xmlDocPtr doc, const std::string& nome) {
    std::vector<xmlNodePtr> r;
    Percorrer(xmlDocGetRootElement(doc), [&](xmlNodePtr n) {
        if (NomeLocal(n, nome.c_str())) r.push_back(n);
        return true;
    });
    return r;
}

// The element that holds a document's signed element and its signature:
// the document element itself, or, in a wrapper that keeps a document with
// its receipt (nfeProc), a child of the document element.
bool ElementoDoDocumento(xmlNodePtr raiz, xmlNodePtr n) {
    return n && n->type == XML_ELEMENT_NODE && (n == raiz || (n->parent && n->parent == raiz));
}

// The signed element and its signature, found so that whoever reads the
// document by name reads what was signed: exactly one element of that name
// in the whole document, a child of the document element, followed among its
// siblings by the one Signature of that element. With no name, the signature
// is the document element's own (the first wrapped document's in a
// wrapper), and the element is the sibling its Reference names. Empty
// message when found.
std::string AcharAssinado(xmlDocPtr doc, std::string infElement, xmlNodePtr& alvo, xmlNodePtr& sig) {
    alvo = nullptr;
    sig = nullptr;
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (infElement.empty()) {
        xmlNodePtr dono = nullptr;
        if (FilhoDSig(raiz, "Signature")) {
            dono = raiz;
        } else {
            for (xmlNodePtr n = raiz ? raiz->children : nullptr; n && !dono; n = n->next)
                if (n->type == XML_ELEMENT_NODE && FilhoDSig(n, "Signature")) dono = n;
        }
        if (!dono) return "Assinatura não encontrada.";
        const auto assinaturas = FilhosDSig(dono, "Signature");
        if (assinaturas.size() != 1)
            return "Mais de uma assinatura (Signature) em <" + Texto(dono->name) + ">.";
        sig = assinaturas.front();
        const std::string uri = Propriedade(FilhoDSig(FilhoDSig(sig, "SignedInfo"), "Reference"), "URI");
        if (uri.size() < 2 || uri[0] != '#') return "Referência da assinatura inválida: \"" + uri + "\".";
        for (xmlNodePtr n = dono->children; n && n != sig; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            xmlAttrPtr a = AtributoId(n);
            if (a && ValorAtributo(a) == uri.substr(1)) alvo = n;
        }
        if (!alvo) return "A referência da assinatura (\"" + uri + "\") não aponta para um elemento assinado.";
        infElement = Texto(alvo->name);
    }

    const auto candidatos = ElementosComNome(doc, infElement);
    if (candidatos.empty()) return "Elemento <" + infElement + "> não encontrado.";
    if (candidatos.size() > 1)
        return "Mais de um elemento <" + infElement + "> no documento: só um pode ser o assinado.";
    if (alvo && alvo != candidatos.front()) return "Elemento <" + infElement + "> assinado em outro lugar.";
    alvo = candidatos.front();
    xmlNodePtr pai = alvo->parent;
    if (!ElementoDoDocumento(raiz, pai))
        return "O elemento <" + infElement + "> não está no elemento do documento.";
    const auto assinaturas = FilhosDSig(pai, "Signature");
    if (assinaturas.empty()) return "Assinatura não encontrada.";
    if (assinaturas.size() > 1) return "Mais de uma assinatura (Signature) em <" + Texto(pai->name) + ">.";
    if (sig && sig != assinaturas.front()) return "Assinatura de outro elemento.";
    sig = assinaturas.front();
    bool depois = false;
    for (xmlNodePtr n = alvo->next; n && !depois; n = n->next) depois = n == sig;
    if (!depois) return "A assinatura (Signature) deve vir depois do elemento <" + infElement + ">.";
    return {};
}

xmlNodePtr Elemento(xmlNodePtr pai, xmlNsPtr ns, const char* nome, const xmlChar* algoritmo = nullptr) {
    xmlNodePtr n = xmlNewChild(pai, ns, BAD_CAST nome, nullptr);
    if (algoritmo) xmlNewProp(n, BAD_CAST "Algorithm", algoritmo);
    return n;
}

// The Signature element of the template, without the certificate (added
// after signing) and with empty digest and signature values.
xmlNodePtr MontarSignature(xmlDocPtr doc, const std::string& referencia) {
    xmlNodePtr sig = xmlNewDocNode(doc, nullptr, BAD_CAST "Signature", nullptr);
    xmlNsPtr ns = xmlNewNs(sig, kNsDSig, nullptr);
    xmlSetNs(sig, ns);
    xmlNodePtr si = Elemento(sig, ns, "SignedInfo");
    Elemento(si, ns, "CanonicalizationMethod", kC14N);
    Elemento(si, ns, "SignatureMethod", kRsaSha1);
    xmlNodePtr ref = Elemento(si, ns, "Reference");
    xmlNewProp(ref, BAD_CAST "URI", BAD_CAST referencia.c_str());
    xmlNodePtr tr = Elemento(ref, ns, "Transforms");
    Elemento(tr, ns, "Transform", kEnveloped);
    Elemento(tr, ns, "Transform", kC14N);
    Elemento(ref, ns, "DigestMethod", kSha1);
    Elemento(ref, ns, "DigestValue");
    Elemento(sig, ns, "SignatureValue");
    return sig;
}

xmlSecKeyPtr ChaveXmlSec(EVP_PKEY* chave) {
    xmlSecKeyPtr key = xmlSecKeyCreate();
    if (!key) return nullptr;
    EVP_PKEY_up_ref(chave);
    xmlSecKeyDataPtr dados = xmlSecOpenSSLEvpKeyAdopt(chave);
    if (!dados) {
        EVP_PKEY_free(chave);
        xmlSecKeyDestroy(key);
        return nullptr;
    }
    if (xmlSecKeySetValue(key, dados) < 0) {
        xmlSecKeyDataDestroy(dados);
        xmlSecKeyDestroy(key);
        return nullptr;
    }
    return key;
}

// The inclusive canonical form (1.0, without comments) of the subtree of
// `raiz` less the subtree of `excluida`, as a same-document reference with
// the enveloped-signature transform selects it.
struct Subarvore {
    xmlNodePtr Raiz;
    xmlNodePtr Excluida;
};

int NaSubarvore(void* dados, xmlNodePtr no, xmlNodePtr pai) {
    const auto* s = static_cast<const Subarvore*>(dados);
    // A namespace node has no parent link of its own: its element is `pai`.
    xmlNodePtr n = no->type == XML_NAMESPACE_DECL ? pai : no;
    if (no->type == XML_COMMENT_NODE) return 0;
    for (; n; n = n->parent) {
        if (n == s->Excluida) return 0;
        if (n == s->Raiz) return 1;
    }
    return 0;
}

// Inclusive canonical form (1.0, without comments) of an element, written
// straight from the tree when the element is plain: no namespace other than
// one default namespace declared on it or an ancestor, no prefixed names or
// namespaced attributes, no xml: attributes around it, and only elements,
// text, CDATA and comments inside (comments are left out, as the canonical
// form without comments does). Gives the same bytes as the general
// canonicaliser for such elements; false (saida undefined) for anything
// else, which is then left to the general one.
void TextoCanonico(const xmlChar* t, bool atributo, std::string& saida) {
    for (const xmlChar* p = t; *p; ++p) {
        switch (*p) {
        case '&': saida += "&amp;"; break;
        case '<': saida += "&lt;"; break;
        case '>':
            if (atributo) saida += '>';
            else saida += "&gt;";
            break;
        case '"':
            if (atributo) saida += "&quot;";
            else saida += '"';
            break;
        case '\t':
            if (atributo) saida += "&#x9;";
            else saida += '\t';
            break;
        case '\n':
            if (atributo) saida += "&#xA;";
            else saida += '\n';
            break;
        case '\r': saida += "&#xD;"; break;
        default: {
            const xmlChar* q = p;
            while (q[1] && q[1] != '&' && q[1] != '<' && q[1] != '>' && q[1] != '"' && q[1] != '\t' &&
                   q[1] != '\n' && q[1] != '\r')
                ++q;
            saida.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p + 1));
            p = q;
        }
        }
    }
}

bool ElementoCanonicoSimples(xmlNodePtr el, xmlNsPtr ns, std::string& saida, xmlNsPtr declarar = nullptr) {
    if (el->ns != ns || (el->nsDef && !declarar)) return false;
    saida += '<';
    saida += reinterpret_cast<const char*>(el->name);
    if (declarar) {
        saida += " xmlns=\"";
        saida += reinterpret_cast<const char*>(declarar->href);
        saida += '"';
    }
    // Attributes in the order of their names (none has a namespace).
    xmlAttrPtr atributos[16];
    std::size_t n = 0;
    for (xmlAttrPtr a = el->properties; a; a = a->next) {
        if (a->ns || n == std::size(atributos)) return false;
        for (xmlNodePtr v = a->children; v; v = v->next)
            if (v->type != XML_TEXT_NODE || !v->content) return false;
        atributos[n++] = a;
    }
    std::sort(atributos, atributos + n,
              [](xmlAttrPtr x, xmlAttrPtr y) { return xmlStrcmp(x->name, y->name) < 0; });
    for (std::size_t i = 0; i < n; ++i) {
        saida += ' ';
        saida += reinterpret_cast<const char*>(atributos[i]->name);
        saida += "=\"";
        for (xmlNodePtr v = atributos[i]->children; v; v = v->next) TextoCanonico(v->content, true, saida);
        saida += '"';
    }
    saida += '>';
    for (xmlNodePtr c = el->children; c; c = c->next) {
        switch (c->type) {
        case XML_ELEMENT_NODE:
            if (!ElementoCanonicoSimples(c, ns, saida)) return false;
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (c->content) TextoCanonico(c->content, false, saida);
            break;
        case XML_COMMENT_NODE: break;
        default: return false;
        }
    }
    saida += "</";
    saida += reinterpret_cast<const char*>(el->name);
    saida += '>';
    return true;
}

bool FormaCanonicaSimples(xmlNodePtr raiz, std::string& saida) {
    // The namespace in scope: the nearest default declaration.
    xmlNsPtr padrao = nullptr;
    for (xmlNodePtr n = raiz; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
            if (ns->prefix || !ns->href || !*ns->href) return false;
        for (xmlAttrPtr a = n->properties; a; a = a->next)
            if (a->ns) return false;
        if (!padrao && n->nsDef) padrao = n->nsDef;
    }
    if (raiz->ns != padrao || (padrao && std::strpbrk(reinterpret_cast<const char*>(padrao->href), "\"'&<>\t\n\r")))
        return false;
    // A relative namespace name has no canonical form: the general
    // canonicaliser refuses it.
    if (padrao && !dfessl_detail::NamespaceAbsoluto(reinterpret_cast<const char*>(padrao->href))) return false;
    saida.clear();
    // The declaration in scope is written on the element itself; the
    // elements inside inherit it and declare nothing.
    return ElementoCanonicoSimples(raiz, padrao, saida, padrao);
}

bool FormaCanonica(xmlDocPtr doc, xmlNodePtr raiz, xmlNodePtr excluida, std::string& saida) {
    bool excluidaDentro = false;
    for (xmlNodePtr n = excluida; n && !excluidaDentro; n = n->parent) excluidaDentro = n == raiz;
    if (!excluidaDentro && FormaCanonicaSimples(raiz, saida)) return true;
    saida.clear();
    xmlOutputBufferPtr buf = xmlOutputBufferCreateIO(
        [](void* contexto, const char* bytes, int n) {
            static_cast<std::string*>(contexto)->append(bytes, static_cast<std::size_t>(n));
            return n;
        },
        nullptr, &saida, nullptr);
    if (!buf) return false;
    Subarvore sub{raiz, excluida};
    const int r = xmlC14NExecute(doc, NaSubarvore, &sub, XML_C14N_1_0, nullptr, 0, buf);
    return xmlOutputBufferClose(buf) >= 0 && r >= 0;
}

// The template's SignedInfo with its digest, for a reference that needs no
// escaping: in the canonical form (namespace declared, empty elements with
// end tags), or as SalvarXml writes it inside the Signature.
std::string TextoSignedInfo(const std::string& referencia, const std::string& digest, bool canonico) {
    const auto algoritmo = [canonico](const char* nome, const xmlChar* uri) {
        return std::string("<") + nome + " Algorithm=\"" + reinterpret_cast<const char*>(uri) +
               (canonico ? std::string("\"></") + nome + ">" : std::string("\"/>"));
    };
    return (canonico ? "<SignedInfo xmlns=\"" + std::string(reinterpret_cast<const char*>(kNsDSig)) + "\">"
                     : std::string("<SignedInfo>")) +
           algoritmo("CanonicalizationMethod", kC14N) + algoritmo("SignatureMethod", kRsaSha1) + "<Reference URI=\"" +
           referencia + "\"><Transforms>" + algoritmo("Transform", kEnveloped) + algoritmo("Transform", kC14N) +
           "</Transforms>" + algoritmo("DigestMethod", kSha1) + "<DigestValue>" + digest +
           "</DigestValue></Reference></SignedInfo>";
}

// The canonical form of the template's SignedInfo, written out when nothing
// around the Signature can enter it: no ancestor declares a prefixed
// namespace (the default one is the Signature's own) or carries an xml:
// attribute, and the reference needs no escaping. False otherwise (the
// canonicaliser then reads the tree). Saves a walk of the whole document.
bool SignedInfoCanonico(xmlNodePtr sig, const std::string& referencia, std::string& saida) {
    for (xmlNodePtr n = sig->parent; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
            if (ns->prefix) return false;
        for (xmlAttrPtr a = n->properties; a; a = a->next)
            if (a->ns && a->ns->prefix && xmlStrEqual(a->ns->prefix, BAD_CAST "xml")) return false;
    }
    if (referencia.find_first_of("&<\"\t\n\r") != std::string::npos) return false;
    xmlNodePtr digestValue = nullptr;
    for (xmlNodePtr n = sig->children; n && !digestValue; n = n->next)
        if (ElementoDSig(n, "SignedInfo"))
            for (xmlNodePtr r = n->children; r; r = r->next)
                if (ElementoDSig(r, "Reference")) digestValue = FilhoDSig(r, "DigestValue");
    if (!digestValue) return false;
    saida = TextoSignedInfo(referencia, ConteudoNo(digestValue), true);
    return true;
}

// The certificate as every signature embeds it, written on the first.
std::string FolhaBase64(TDFeSSL::Certificado& cert) {
    std::lock_guard<std::mutex> trava(cert.TravaAssinatura);
    if (cert.FolhaBase64.empty()) cert.FolhaBase64 = dfessl_detail::X509ParaBase64(cert.Folha);
    return cert.FolhaBase64;
}

EDFeSSLException FalhaAoAssinar(const std::string& infElement) {
    const std::string razao = dfessl_detail::ErrosOpenSSL();
    return EDFeSSLException("Erro ao assinar o elemento <" + infElement + ">" +
                            (razao.empty() ? std::string(".") : ": " + razao));
}

// RSA PKCS#1 v1.5 signature of the SHA-1 digest of the bytes, with the
// certificate's prepared signing context.
bool AssinarRsaSha1(TDFeSSL::Certificado& cert, std::string_view bytes, std::string& assinatura) {
    std::lock_guard<std::mutex> trava(cert.TravaAssinatura);
    if (!cert.Sha1 && !(cert.Sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr))) return false;
    if (!cert.CtxAssinatura) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(cert.Chave, nullptr);
        if (!ctx || EVP_PKEY_sign_init(ctx) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1 ||
            EVP_PKEY_CTX_set_signature_md(ctx, cert.Sha1) != 1) {
            EVP_PKEY_CTX_free(ctx);
            return false;
        }
        cert.CtxAssinatura = ctx;
    }
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanhoResumo = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), resumo, &tamanhoResumo, cert.Sha1, nullptr) != 1) return false;
    std::size_t n = 0;
    if (EVP_PKEY_sign(cert.CtxAssinatura, nullptr, &n, resumo, tamanhoResumo) != 1) return false;
    assinatura.resize(n);
    if (EVP_PKEY_sign(cert.CtxAssinatura, reinterpret_cast<unsigned char*>(assinatura.data()), &n, resumo,
                      tamanhoResumo) != 1)
        return false;
    assinatura.resize(n);
    return true;
}

X509* CertificadoDeBase64(const std::string& b64) {
    std::string der;
    try {
        der = DecodeBase64(b64);
    } catch (const EDFeSSLException&) {
        return nullptr;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* c = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    ERR_clear_error();
    return c;
}

} // namespace

// ---------------------------------------------------------------------------

namespace {

// Signs the document's element (see Assinar) with the loaded key and
// returns the signed tree.
DocPtr AssinarDocumento(TDFeSSL::Certificado& cert, const std::string& ConteudoXML, const std::string& docElement,
                        const std::string& infElement) {
    std::string erro;
    DocPtr doc = LerXmlSeguro(ConteudoXML, erro);
    if (!doc) throw EDFeSSLException("Erro ao assinar: XML inválido: " + erro);

    xmlNodePtr alvo = AcharElemento(doc.get(), infElement, docElement);
    if (!alvo)
        throw EDFeSSLException("Erro ao assinar: elemento <" + infElement + "> não encontrado" +
                               (docElement.empty() ? std::string() : " dentro de <" + docElement + ">") + ".");
    xmlAttrPtr atrId = AtributoId(alvo);
    const std::string id = atrId ? ValorAtributo(atrId) : std::string();
    if (id.empty()) throw EDFeSSLException("Erro ao assinar: elemento <" + infElement + "> sem o atributo Id.");
    if (ContarIds(doc.get(), id) > 1)
        throw EDFeSSLException("Erro ao assinar: mais de um elemento com o Id \"" + id + "\".");
    if (!xmlAddID(nullptr, doc.get(), BAD_CAST id.c_str(), atrId))
        throw EDFeSSLException("Erro ao assinar: Id \"" + id + "\" inválido.");

    // A signature the parent already carries is replaced.
    xmlNodePtr pai = alvo->parent;
    for (xmlNodePtr antiga : FilhosDSig(pai, "Signature")) {
        xmlUnlinkNode(antiga);
        xmlFreeNode(antiga);
    }
    xmlNodePtr sig = MontarSignature(doc.get(), "#" + id);
    xmlAddChild(pai, sig);

    // The template's transforms applied directly: the enveloped signature
    // lies outside the element, so the reference's digest is the SHA-1 of
    // the element's inclusive canonical form without comments; SignedInfo is
    // then canonicalised the same way and signed with RSA-SHA1.
    xmlNodePtr signedInfo = FilhoDSig(sig, "SignedInfo");
    xmlNodePtr digestValue = FilhoDSig(FilhoDSig(signedInfo, "Reference"), "DigestValue");
    const auto falhaAoAssinar = [&infElement]() { return FalhaAoAssinar(infElement); };
    std::string canonico;
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanhoResumo = 0;
    if (!FormaCanonica(doc.get(), alvo, sig, canonico) ||
        EVP_Digest(canonico.data(), canonico.size(), resumo, &tamanhoResumo, EVP_sha1(), nullptr) != 1)
        throw falhaAoAssinar();
    xmlNodeSetContent(digestValue, BAD_CAST EncodeBase64(std::string_view(reinterpret_cast<const char*>(resumo),
                                                                          tamanhoResumo))
                                       .c_str());
    std::string assinatura;
    if (!SignedInfoCanonico(sig, "#" + id, canonico) && !FormaCanonica(doc.get(), signedInfo, nullptr, canonico))
        throw falhaAoAssinar();
    if (!AssinarRsaSha1(cert, canonico, assinatura)) throw falhaAoAssinar();
    xmlNodeSetContent(FilhoDSig(sig, "SignatureValue"), BAD_CAST EncodeBase64(assinatura).c_str());

    xmlNsPtr ns = sig->ns;
    xmlNodePtr keyInfo = Elemento(sig, ns, "KeyInfo");
    xmlNodePtr x509Data = Elemento(keyInfo, ns, "X509Data");
    xmlNewTextChild(x509Data, ns, BAD_CAST "X509Certificate", BAD_CAST FolhaBase64(cert).c_str());

    return doc;
}

std::atomic<bool> gCaminhoDoTexto{true};

// Signs a plain text (see LerTextoPlano) without building a tree: the same
// digest, SignedInfo and signature as AssinarDocumento, and the Signature
// element as SalvarXml writes it, inserted as the parent's last child. False
// (nothing done) for a text that is not plain. soPelaArvore: whether only
// the tree can tell whether the schema accepts it (see
// TextoPlano::ValorRepetido).
bool AssinarTextoPlano(TDFeSSL::Certificado& cert, const std::string& ConteudoXML, const std::string& docElement,
                       const std::string& infElement, std::string& assinado, bool* soPelaArvore = nullptr) {
    if (!gCaminhoDoTexto.load(std::memory_order_relaxed)) return false;
    dfessl_detail::TextoPlano plano;
    if (!dfessl_detail::LerTextoPlano(ConteudoXML, docElement, infElement, plano)) return false;
    if (soPelaArvore) *soPelaArvore = plano.ValorRepetido;
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanhoResumo = 0;
    if (EVP_Digest(plano.Canonico.data(), plano.Canonico.size(), resumo, &tamanhoResumo, EVP_sha1(), nullptr) != 1)
        throw FalhaAoAssinar(infElement);
    const std::string digest =
        EncodeBase64(std::string_view(reinterpret_cast<const char*>(resumo), tamanhoResumo));
    const std::string referencia = "#" + plano.Id;
    std::string valor;
    if (!AssinarRsaSha1(cert, TextoSignedInfo(referencia, digest, true), valor)) throw FalhaAoAssinar(infElement);
    const std::string certificado = FolhaBase64(cert);
    std::string signature;
    signature.reserve(certificado.size() + 1024);
    signature.append("<Signature xmlns=\"")
        .append(reinterpret_cast<const char*>(kNsDSig))
        .append("\">")
        .append(TextoSignedInfo(referencia, digest, false))
        .append("<SignatureValue>")
        .append(EncodeBase64(valor))
        .append("</SignatureValue><KeyInfo><X509Data><X509Certificate>")
        .append(certificado)
        .append("</X509Certificate></X509Data></KeyInfo></Signature>");
    assinado.clear();
    assinado.reserve(ConteudoXML.size() + signature.size());
    assinado.append(ConteudoXML, 0, plano.FimDoPai).append(signature).append(ConteudoXML, plano.FimDoPai);
    return true;
}

} // namespace

void dfessl_detail::UsarCaminhoDoTexto(bool usar) { gCaminhoDoTexto.store(usar); }

void TDFeSSL::PrepararAssinatura(const std::string& infElement) {
    ConferirBibliotecaXml();
    Cert();
    if (VerificarValidade) VerificarValidadeCertificado();
    if (infElement.empty()) throw EDFeSSLException("Erro ao assinar: elemento a assinar não informado.");
}

std::string TDFeSSL::Assinar(const std::string& ConteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& SignatureNode,
                             const std::string& SelectionNamespaces, const std::string& IdSignature) {
    if (AntesDeAssinar) {
        std::string copia = ConteudoXML;
        AntesDeAssinar(copia, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature);
        if (copia != ConteudoXML) return copia;
    }
    PrepararAssinatura(infElement);
    std::string assinado;
    if (AssinarTextoPlano(Cert(), ConteudoXML, docElement, infElement, assinado)) return assinado;
    DocPtr doc = AssinarDocumento(Cert(), ConteudoXML, docElement, infElement);
    return dfessl_detail::SalvarXml(doc.get(), ConteudoXML);
}

bool TDFeSSL::AssinarEValidar(const std::string& ConteudoXML, const std::string& docElement,
                              const std::string& infElement, const std::string& ArqSchema, std::string& Assinado,
                              std::string& MsgErro) {
    if (AntesDeAssinar) {
        Assinado = Assinar(ConteudoXML, docElement, infElement);
        return Validar(Assinado, ArqSchema, MsgErro);
    }
    PrepararAssinatura(infElement);
    bool soPelaArvore = false;
    if (AssinarTextoPlano(Cert(), ConteudoXML, docElement, infElement, Assinado, &soPelaArvore)) {
        MsgErro.clear();
        // Read as a stream against the schema; a refusal is reported as
        // Validar reports it, line numbers included.
        if (!soPelaArvore && dfessl_detail::TextoConfereComSchema(Assinado, ArqSchema, true)) return true;
        return Validar(Assinado, ArqSchema, MsgErro);
    }
    DocPtr doc = AssinarDocumento(Cert(), ConteudoXML, docElement, infElement);
    Assinado = dfessl_detail::SalvarXml(doc.get(), ConteudoXML);
    MsgErro.clear();
    // The signed tree is the document the text holds: when the schema
    // accepts it there is nothing to read again. A refusal is reported as
    // Validar reports it on the text, line numbers included.
    if (dfessl_detail::ArvoreConfereComSchema(doc.get(), ArqSchema)) return true;
    return Validar(Assinado, ArqSchema, MsgErro);
}

// ---------------------------------------------------------------------------

bool TDFeSSL::VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                                  const std::string& infElement, const std::string&, const std::string&,
                                  const std::string&) {
    MsgErro.clear();
    try {
        ConferirBibliotecaXml();
    } catch (const EDFeSSLException& e) {
        MsgErro = e.what();
        return false;
    }
    auto falha = [&](const std::string& m) {
        MsgErro = m;
        return false;
    };

    std::string erro;
    DocPtr doc = LerXmlSeguro(ConteudoXML, erro);
    if (!doc) return falha("XML inválido: " + erro);

    // The element to check and its signature.
    xmlNodePtr alvo = nullptr;
    xmlNodePtr sig = nullptr;
    const std::string problema = AcharAssinado(doc.get(), infElement, alvo, sig);
    if (!problema.empty()) return falha(problema);

    xmlNodePtr signedInfo = FilhoDSig(sig, "SignedInfo");
    auto referencias = FilhosDSig(signedInfo, "Reference");
    if (referencias.size() != 1) return falha("A assinatura deve ter exatamente uma referência (Reference).");
    const std::string uri = Propriedade(referencias[0], "URI");
    {
        xmlAttrPtr atrId = AtributoId(alvo);
        const std::string id = atrId ? ValorAtributo(atrId) : std::string();
        const std::string nome = Texto(alvo->name);
        if (id.empty()) return falha("Elemento <" + nome + "> sem o atributo Id.");
        if (uri != "#" + id)
            return falha("A referência da assinatura (\"" + uri + "\") não aponta para o elemento <" + nome +
                         "> (Id \"" + id + "\").");
    }
    xmlAttrPtr atrId = AtributoId(alvo);
    const std::string id = ValorAtributo(atrId);
    if (ContarIds(doc.get(), id) != 1) return falha("Mais de um elemento com o Id \"" + id + "\".");
    if (!xmlAddID(nullptr, doc.get(), BAD_CAST id.c_str(), atrId)) return falha("Id \"" + id + "\" inválido.");

    // The key comes from the one embedded certificate: the signer's. More
    // certificates would let a reader show one that did not sign.
    std::vector<xmlNodePtr> certNos;
    for (xmlNodePtr kd : FilhosDSig(FilhoDSig(sig, "KeyInfo"), "X509Data"))
        for (xmlNodePtr c : FilhosDSig(kd, "X509Certificate")) certNos.push_back(c);
    if (certNos.empty()) return falha("Certificado (X509Certificate) não encontrado na assinatura.");
    if (certNos.size() > 1)
        return falha("A assinatura deve ter exatamente um certificado (X509Certificate): o do signatário.");

    xmlNodePtr certNo = certNos.front();
    std::unique_ptr<X509, decltype(&X509_free)> x509(CertificadoDeBase64(ConteudoNo(certNo)), X509_free);
    if (!x509) return falha("Certificado da assinatura inválido.");
    EVP_PKEY* pub = X509_get0_pubkey(x509.get());
    if (!pub) return falha("Certificado da assinatura sem chave pública.");
    DSigCtxPtr ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) return falha("Falha ao preparar a verificação da assinatura.");
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    // Only the transforms that signatures of these documents use: no
    // XPath, XSLT or external references.
    for (xmlSecTransformId t : {xmlSecTransformInclC14NId, xmlSecTransformInclC14NWithCommentsId,
                                xmlSecTransformExclC14NId, xmlSecTransformExclC14NWithCommentsId,
                                xmlSecTransformEnvelopedId, xmlSecTransformSha1Id, xmlSecTransformSha256Id})
        xmlSecDSigCtxEnableReferenceTransform(ctx.get(), t);
    for (xmlSecTransformId t : {xmlSecTransformInclC14NId, xmlSecTransformInclC14NWithCommentsId,
                                xmlSecTransformExclC14NId, xmlSecTransformExclC14NWithCommentsId,
                                xmlSecTransformRsaSha1Id, xmlSecTransformRsaSha256Id})
        xmlSecDSigCtxEnableSignatureTransform(ctx.get(), t);
    ctx->signKey = ChaveXmlSec(pub);
    if (!ctx->signKey) return falha("Chave pública da assinatura não aceita.");

    if (xmlSecDSigCtxVerify(ctx.get(), sig) < 0) {
        ERR_clear_error();
        return falha("Assinatura com estrutura ou algoritmos não aceitos.");
    }
    ERR_clear_error();
    if (ctx->status != xmlSecDSigStatusSucceeded) {
        auto* ref = static_cast<xmlSecDSigReferenceCtxPtr>(xmlSecPtrListGetItem(&ctx->signedInfoReferences, 0));
        if (ref && ref->status != xmlSecDSigStatusSucceeded)
            return falha("O valor do resumo (DigestValue) não confere: o elemento <" + Texto(alvo->name) +
                         "> foi alterado depois de assinado.");
        return falha("O valor da assinatura (SignatureValue) não confere.");
    }

    if (VerificarCadeiaAssinatura) {
        std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
        const bool carregou = PathCABundle.empty() ? X509_STORE_set_default_paths(store.get()) == 1
                                                   : X509_STORE_load_file(store.get(), PathCABundle.c_str()) == 1;
        if (!carregou) {
            ERR_clear_error();
            return falha("Não foi possível ler as autoridades certificadoras: " + PathCABundle);
        }
        std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> vctx(X509_STORE_CTX_new(),
                                                                             X509_STORE_CTX_free);
        X509_STORE_CTX_init(vctx.get(), store.get(), x509.get(), nullptr);
        const bool ok = X509_verify_cert(vctx.get()) == 1;
        const int codigo = X509_STORE_CTX_get_error(vctx.get());
        ERR_clear_error();
        if (!ok)
            return falha(std::string("Certificado da assinatura não confiável: ") +
                         X509_verify_cert_error_string(codigo));
    }
    return true;
}

} // namespace platform
