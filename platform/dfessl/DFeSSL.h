#pragma once
// Signing, validating and transport layer of the electronic documents.
//
// One TDFeSSL object per invoice component. It holds the digital
// certificate (a PKCS#12 file or its bytes), signs an element of an XML
// document with an enveloped XML-DSig signature, verifies such signatures,
// validates documents against XSD schema files and posts SOAP 1.2 requests
// over HTTPS with the client certificate.
//
// Built on OpenSSL 3 (with the legacy provider, so older PKCS#12 files with
// RC2/3DES open), xmlsec with its OpenSSL engine, libxml2 and libcurl. The
// library choices that only Windows could serve (CAPICOM, CryptoAPI, MSXML,
// WinINet, WinHTTP) are accepted as settings but raise EDFeSSLException on
// first use.
//
// The signature has exactly the form of the document layer's signature
// template: an unprefixed Signature element, Canonical XML 1.0, RSA-SHA1,
// SHA-1, the enveloped and C14N transforms, Reference URI = "#" + the Id of
// the signed element, one X509Certificate (the signer's own certificate),
// base64 without line breaks and no whitespace between the elements. So a
// signature read back and written again from its four values still verifies.
//
// Secrets (the certificate password, the PFX bytes, the proxy password)
// never appear in messages.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/DateTime.h"
#include "core/Exceptions.h"

namespace platform {

// Library choices the settings offer (the settings tree keeps its own SSLLib,
// which decides these three).
enum class TSSLLib { libNone, libOpenSSL, libCapicom, libCapicomQuarvoSoap, libWinCrypt, libCustom };
enum class TSSLCryptLib { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum class TSSLHttpLib { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum class TSSLXmlSignLib { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom };

// Lowest TLS version accepted on the HTTPS connection. Nothing below TLS 1.2
// is ever offered; sslAutomatico lets both sides agree on 1.2 or 1.3.
enum class TSSLType { sslAutomatico, sslTLSv1_2, sslTLSv1_3 };

// Failure of the layer. For a failed post it also carries the HTTP result
// code (0 when no HTTP reply came) and the transport's error code (0 when the
// transport worked and the server answered with an error status).
class EDFeSSLException : public core::Exception {
public:
    explicit EDFeSSLException(const std::string& msg, int httpResultCode = 0, int internalErrorCode = 0)
        : core::Exception(msg), FHTTPResultCode(httpResultCode), FInternalErrorCode(internalErrorCode) {}
    int HTTPResultCode() const { return FHTTPResultCode; }
    int InternalErrorCode() const { return FInternalErrorCode; }

private:
    int FHTTPResultCode;
    int FInternalErrorCode;
};

// Called with the XML before it is signed; a handler that changes the text
// makes that text the signed result, and the layer does not sign it itself.
using TDFeSSLAntesDeAssinar =
    std::function<void(std::string& ConteudoXML, const std::string& docElement, const std::string& infElement,
                       const std::string& SignatureNode, const std::string& SelectionNamespaces,
                       const std::string& IdSignature)>;

// Default cap on the size of a reply (bytes).
inline constexpr std::size_t kTamanhoMaximoRespostaPadrao = 32u * 1024u * 1024u;

class TDFeSSL {
public:
    TDFeSSL();
    ~TDFeSSL();
    TDFeSSL(const TDFeSSL&) = delete;
    TDFeSSL& operator=(const TDFeSSL&) = delete;

    // ---- Certificate settings. Changing any of them drops the loaded
    // certificate; it is loaded again on the next use.
    const std::string& ArquivoPFX() const { return FArquivoPFX; }
    void SetArquivoPFX(const std::string& valor);
    // The PKCS#12 bytes; when set they are used instead of ArquivoPFX.
    const std::string& DadosPFX() const { return FDadosPFX; }
    void SetDadosPFX(const std::string& valor);
    // Serial number of a certificate in the Windows certificate store: kept
    // as a setting, but loading by it raises (there is no such store here).
    const std::string& NumeroSerie() const { return FNumeroSerie; }
    void SetNumeroSerie(const std::string& valor);
    // The password is never returned by this layer.
    void SetSenha(const std::string& valor);

    // Loads the certificate now (it is otherwise loaded on first use).
    // Raises EDFeSSLException with a clear message: nothing configured, file
    // missing, not a PKCS#12 file, wrong password, no key, serial number only.
    void CarregarCertificado();
    void DescarregarCertificado();
    bool CertificadoCarregado() const;
    // True when ArquivoPFX, DadosPFX or NumeroSerie is set.
    bool CertificadoInformado() const;

    // ---- Facts of the loaded certificate (loaded on demand). With no
    // certificate configured at all the texts are empty and the dates 0; a
    // configured certificate that cannot be loaded raises.
    //
    // The company's CNPJ: the ICP-Brasil otherName 2.16.76.1.3.3 of the
    // subject alternative name, else the 14 digits after the last ":" of the
    // subject's common name (the whole common name when it has no ":");
    // empty when neither gives 14 digits.
    std::string CertCNPJ();
    // Expiry (notAfter) and start of validity (notBefore) as local times.
    core::TDateTime CertDataVenc();
    core::TDateTime CertDataInicio();
    // Serial number in upper-case hexadecimal.
    std::string CertNumeroSerie();
    // Subject and issuer as one line ("CN=...,O=...").
    std::string CertSubjectName();
    std::string CertIssuerName();
    // The certificate (DER) in base64 without line breaks, as the signature
    // embeds it.
    std::string CertX509Base64();

    // Compares a document's CNPJ with the certificate's. Acts only when both
    // hold 14 digits: an invalid document CNPJ raises "Erro CNPJ Documento: "
    // + the reason; a different company root (first 8 digits) raises "O CNPJ
    // do Documento é diferente do CNPJ do Certificado Digital (documento:
    // <14 digits>, certificado: <14 digits>)".
    void ValidarCNPJCertificado(const std::string& CNPJDocumento);

    // Raises "Data de Validade do Certificado já expirou: DD/MM/YYYY" after
    // the expiry, or a not-yet-valid message before the start of validity
    // (against core::Now()).
    void VerificarValidadeCertificado();

    // Assinar refuses an expired certificate when this is on.
    bool VerificarValidade = true;

    // ---- Signing.
    // Signs the first element named infElement whose parent is named
    // docElement (any parent when docElement is empty): the Signature element
    // is appended to that parent, after removing a signature the parent
    // already held. The result has an XML declaration only when the input
    // had one. SelectionNamespaces, SignatureNode and IdSignature are
    // accepted and ignored. Raises EDFeSSLException on failure.
    std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                        const std::string& infElement, const std::string& SignatureNode = "",
                        const std::string& SelectionNamespaces = "", const std::string& IdSignature = "");
    TDFeSSLAntesDeAssinar AntesDeAssinar;
    // Signs as Assinar does (the signed text goes to Assinado) and validates
    // the signed document against the XSD file as Validar does, reading the
    // document once: true when the schema accepts it, else false with
    // Validar's message in MsgErro. Signing failures raise as in Assinar.
    bool AssinarEValidar(const std::string& ConteudoXML, const std::string& docElement,
                         const std::string& infElement, const std::string& ArqSchema, std::string& Assinado,
                         std::string& MsgErro);

    // ---- Verification.
    // Verifies the signature of the element named infElement, so that a
    // reader that takes that element by its name reads what was signed:
    // there must be exactly one element of that name in the document (by
    // local name, whatever its namespace), a child of the document element
    // (or, in a wrapper keeping a document with its receipt such as nfeProc,
    // of a child of the document element), and its parent must hold exactly
    // one Signature, after it. With an empty infElement the signature is the
    // document element's own (in a wrapper, that of its first child holding
    // one) and the element is the earlier sibling its Reference names, under
    // the same rules. The signature must hold exactly one Reference, pointing
    // at the element's Id, which no other element may carry, and exactly one
    // X509Certificate, whose key must verify it. Comments are outside what
    // is signed. False with the reason in MsgErro otherwise.
    bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                             const std::string& infElement = "", const std::string& SignatureNode = "",
                             const std::string& SelectionNamespaces = "", const std::string& IdSignature = "");
    // Also check that the embedded certificate chains to the CA bundle
    // (PathCABundle, else the system's) and is within its validity.
    bool VerificarCadeiaAssinatura = false;

    // ---- Schema validation.
    // Validates the XML against the XSD file. Compiled schemas are cached
    // per file (process-wide) and recompiled when the file changes (another
    // file, size or modification time at the same path). False
    // with every error ("Linha N: ...") in MsgErro, also for an ill-formed
    // XML or a schema that cannot be read. Nothing is fetched from the
    // network.
    bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro);

    // ---- HTTPS transport.
    // Posts the envelope and returns the whole reply. An empty MimeType sends
    // "application/soap+xml; charset=utf-8"; a non-empty SoapAction is added
    // as the action parameter of a SOAP content type. Any failure raises
    // EDFeSSLException with a Portuguese message; HTTPResultCode and
    // InternalErrorCode then tell why (also readable on this object).
    std::string Enviar(const std::string& ConteudoXML, const std::string& URL, const std::string& SoapAction,
                       const std::string& MimeType = "");
    // HTTP status of the last post (0 when no reply came).
    int HTTPResultCode() const { return FHTTPResultCode; }
    // Transport error of the last post (libcurl's code; 0 when none).
    int InternalErrorCode() const { return FInternalErrorCode; }
    // Body of the last reply that came with an HTTP error status (empty
    // after any other post: a reply that came is what Enviar returns).
    const std::string& RespostaHTTP() const { return FRespostaHTTP; }

    // ---- Settings pushed by the component.
    std::string NameSpaceURI;
    std::string ProxyHost;
    std::string ProxyPort;
    std::string ProxyUser;
    std::string ProxyPass;
    // Milliseconds, for connecting and for the whole exchange; 0 or less
    // means the default of 5000.
    int TimeOut = 5000;
    TSSLType SSLType = TSSLType::sslAutomatico;
    // Send the client certificate on the HTTPS connection.
    bool UseCertificateHTTP = true;
    TSSLCryptLib SSLCryptLib = TSSLCryptLib::cryNone;
    TSSLHttpLib SSLHttpLib = TSSLHttpLib::httpNone;
    TSSLXmlSignLib SSLXmlSignLib = TSSLXmlSignLib::xsNone;
    // CA bundle (PEM file) that the server's certificate must chain to;
    // empty uses the system's bundle.
    std::string PathCABundle;
    // Verify the server's certificate and host name. Switching it off is an
    // explicit choice for tests and broken servers.
    bool VerificarCertificadoServidor = true;
    // Replies larger than this fail.
    std::size_t TamanhoMaximoResposta = kTamanhoMaximoRespostaPadrao;

    struct Certificado;   // the loaded key, certificate and chain

private:
    void InvalidarCertificado();
    Certificado& Cert();          // loads on demand, raises
    Certificado* CertOpcional();  // nullptr when nothing is configured
    void ConferirBibliotecaCripto() const;
    void ConferirBibliotecaXml() const;
    void ConferirBibliotecaHttp() const;
    // The checks Assinar makes before reading the document; raises.
    void PrepararAssinatura(const std::string& infElement);

    std::string FArquivoPFX;
    std::string FDadosPFX;
    std::string FNumeroSerie;
    std::string FSenha;
    std::unique_ptr<Certificado> FCertificado;

    int FHTTPResultCode = 0;
    int FInternalErrorCode = 0;
    std::string FRespostaHTTP;
};

// Initialises OpenSSL (default and legacy providers), libxml2, xmlsec and
// libcurl once per process; thread-safe. Every operation above calls it.
void InicializarBibliotecasDFeSSL();

// Digests and base64 used by the services (NFC-e QR code, downloads).
std::string SHA1(std::string_view dados);      // the 20 raw bytes
std::string SHA1Hex(std::string_view dados);   // 40 upper-case hexadecimal digits
std::string EncodeBase64(std::string_view dados);   // no line breaks
// Decodes base64, ignoring whitespace; raises EDFeSSLException on any other
// character or a wrong length.
std::string DecodeBase64(std::string_view texto);

} // namespace platform
