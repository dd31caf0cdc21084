#pragma once
// Pieces shared by the source files of the signing and transport layer.
// Not for use outside platform/dfessl.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <mutex>
#include <string>

#include "platform/dfessl/DFeSSL.h"

namespace platform {

// The loaded certificate: the private key, the certificate that matches it
// and the rest of the chain the PKCS#12 file carried.
struct TDFeSSL::Certificado {
    EVP_PKEY* Chave = nullptr;
    X509* Folha = nullptr;
    STACK_OF(X509)* Cadeia = nullptr;
    // The key's signing context (RSA PKCS#1 v1.5 with SHA-1), prepared on
    // the first signature: setting one up costs more than the digest of a
    // small document. Used under its lock.
    EVP_PKEY_CTX* CtxAssinatura = nullptr;
    EVP_MD* Sha1 = nullptr;
    // The certificate as every signature embeds it, written on the first.
    std::string FolhaBase64;
    std::mutex TravaAssinatura;

    Certificado() = default;
    Certificado(const Certificado&) = delete;
    Certificado& operator=(const Certificado&) = delete;
    ~Certificado();
};

namespace dfessl_detail {

// Takes and clears OpenSSL's error queue of this thread; the reasons joined
// by "; " (empty when the queue was empty).
std::string ErrosOpenSSL();

// DER of a certificate in base64 without line breaks.
std::string X509ParaBase64(X509* cert);

// A URL with any "user:password@" part removed, for messages.
std::string UrlSemCredenciais(const std::string& url);

// An ASN.1 time as a local TDateTime (0 when it cannot be read).
core::TDateTime Asn1TimeParaLocal(const ASN1_TIME* t);

// Whether Assinar and AssinarEValidar sign a plain text straight from the
// text (see LerTextoPlano in DFeSSLXml.h). On by default; off, every text
// goes through the tree, so the two paths can be compared.
void UsarCaminhoDoTexto(bool usar);

} // namespace dfessl_detail
} // namespace platform
