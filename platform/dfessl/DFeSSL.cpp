// Settings, library initialisation, library choices and the digest and
// base64 helpers of the signing and transport layer.
#include "platform/dfessl/DFeSSL.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmlsec.h>

#include <mutex>

#include "core/Bytes.h"
#include "platform/dfessl/DFeSSLInterno.h"

namespace platform {

namespace {

// Written only inside the call_once of InicializarBibliotecasDFeSSL and read after it, so it needs
// no lock of its own. Empty means that no recorded step failed.
std::string gErroInicializacao;

// xmlsec reports every failure through this callback; its default prints to
// stderr. Failures are reported to callers through the layer's own messages,
// so the detail is dropped here.
void SilenciarErroXmlSec(const char*, int, const char*, const char*, const char*, int, const char*) {}

// The bytes are overwritten before clear(), which only sets the length to zero and would leave the
// secret readable in the buffer. OPENSSL_cleanse is used because a compiler may drop a plain
// memset whose result is never read.
void SobrescreverSegredo(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

} // namespace

void InicializarBibliotecasDFeSSL() {
    static std::once_flag once;
    // Concurrent first callers wait here until the block has finished, so none of them sees a
    // half-initialised library. Failures are recorded rather than thrown, which lets call_once
    // count the run as done and never repeat it.
    std::call_once(once, [] {
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
        // Loading a provider by hand stops the default one from loading by
        // itself, so both are loaded. The legacy one opens PKCS#12 files
        // protected with RC2-40 or 3DES (older Windows exports).
        if (!OSSL_PROVIDER_load(nullptr, "default"))
            gErroInicializacao = "provedor \"default\" do OpenSSL não carregado";
        OSSL_PROVIDER_load(nullptr, "legacy");   // absent: such files fail with their own message
        // A failed load of the legacy provider leaves entries in OpenSSL's error queue. They are
        // cleared so that ErrosOpenSSL does not report them later as the cause of an unrelated
        // failure.
        ERR_clear_error();

        // libxml2 has to be ready before xmlSecInit, since xmlsec is built on it.
        xmlInitParser();
        // Documents and schemas never reach the network.
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);

        // The steps depend on each other in this order, so the first failure skips the rest of the
        // chain and its message is the one kept.
        if (xmlSecInit() < 0) {
            gErroInicializacao = "xmlsec não inicializado";
        } else if (xmlSecCheckVersion() != 1) {
            gErroInicializacao = "versão da biblioteca xmlsec incompatível";
        } else if (xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0) {
            gErroInicializacao = "motor OpenSSL do xmlsec não inicializado";
        }
        xmlSecErrorsSetCallback(SilenciarErroXmlSec);
        // Base64 in one line: the signature template has no line breaks.
        xmlSecBase64SetDefaultLineSize(0);

        // curl_global_init stands on the left of the && so that it runs even after an earlier
        // failure; the right side keeps the first message from being replaced.
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK && gErroInicializacao.empty())
            gErroInicializacao = "libcurl não inicializada";
    });
    // This test is outside the call_once, so after a failed initialisation every later call raises
    // again, and no TDFeSSL can be constructed.
    if (!gErroInicializacao.empty())
        throw EDFeSSLException("Falha ao inicializar as bibliotecas de criptografia: " + gErroInicializacao);
}

// ---------------------------------------------------------------------------
// Object and settings

TDFeSSL::TDFeSSL() { InicializarBibliotecasDFeSSL(); }

TDFeSSL::~TDFeSSL() {
    SobrescreverSegredo(FSenha);
    SobrescreverSegredo(FDadosPFX);
    SobrescreverSegredo(ProxyPass);
}

// Destroys the loaded key, certificate and chain, so a reference or pointer obtained earlier from
// Cert() or CertOpcional() must not be used after this.
void TDFeSSL::InvalidarCertificado() { FCertificado.reset(); }

void TDFeSSL::SetArquivoPFX(const std::string& valor) {
    // Setting the same path again keeps the loaded certificate. If the file's contents were
    // replaced under that path, DescarregarCertificado is what forces a new load.
    if (valor == FArquivoPFX) return;
    FArquivoPFX = valor;
    InvalidarCertificado();
}

void TDFeSSL::SetDadosPFX(const std::string& valor) {
    if (valor == FDadosPFX) return;
    // Wiped before the assignment, because assigning a longer value may move the string to a new
    // buffer and release the old one with the secret still in it. The equality test above also
    // covers a caller passing this object's own DadosPFX(), which would otherwise be erased before
    // being copied.
    SobrescreverSegredo(FDadosPFX);
    FDadosPFX = valor;
    InvalidarCertificado();
}

void TDFeSSL::SetNumeroSerie(const std::string& valor) {
    if (valor == FNumeroSerie) return;
    FNumeroSerie = valor;
    InvalidarCertificado();
}

void TDFeSSL::SetSenha(const std::string& valor) {
    if (valor == FSenha) return;
    SobrescreverSegredo(FSenha);
    FSenha = valor;
    InvalidarCertificado();
}

void TDFeSSL::DescarregarCertificado() { InvalidarCertificado(); }

bool TDFeSSL::CertificadoCarregado() const { return FCertificado != nullptr; }

// Looks at the settings only: true does not mean that the certificate can be loaded.
bool TDFeSSL::CertificadoInformado() const {
    return !FArquivoPFX.empty() || !FDadosPFX.empty() || !FNumeroSerie.empty();
}

// ---------------------------------------------------------------------------
// Library choices: only the OpenSSL family is available here.

namespace {

[[noreturn]] void BibliotecaIndisponivel(const std::string& nome, const std::string& tipo) {
    throw EDFeSSLException("A biblioteca " + nome + " (" + tipo +
                           ") não está disponível nesta plataforma. Configure SSLLib como libOpenSSL "
                           "(OpenSSL, xmlsec e HTTP sobre OpenSSL).");
}

} // namespace

// The unavailable choices need no break because BibliotecaIndisponivel never returns. The "none"
// value passes like OpenSSL, so an object with untouched settings works; the XML and HTTP checks
// below follow the same pattern.
void TDFeSSL::ConferirBibliotecaCripto() const {
    switch (SSLCryptLib) {
    case TSSLCryptLib::cryCapicom: BibliotecaIndisponivel("CAPICOM", "criptografia");
    case TSSLCryptLib::cryWinCrypt: BibliotecaIndisponivel("Windows CryptoAPI", "criptografia");
    case TSSLCryptLib::cryNone:
    case TSSLCryptLib::cryOpenSSL: break;
    }
}

void TDFeSSL::ConferirBibliotecaXml() const {
    switch (SSLXmlSignLib) {
    case TSSLXmlSignLib::xsMsXml: BibliotecaIndisponivel("MSXML", "assinatura XML");
    case TSSLXmlSignLib::xsMsXmlCapicom: BibliotecaIndisponivel("MSXML com CAPICOM", "assinatura XML");
    case TSSLXmlSignLib::xsNone:
    case TSSLXmlSignLib::xsXmlSec: break;
    }
}

void TDFeSSL::ConferirBibliotecaHttp() const {
    switch (SSLHttpLib) {
    case TSSLHttpLib::httpWinINet: BibliotecaIndisponivel("WinINet", "HTTP");
    case TSSLHttpLib::httpWinHttp: BibliotecaIndisponivel("WinHTTP", "HTTP");
    case TSSLHttpLib::httpNone:
    case TSSLHttpLib::httpOpenSSL:
    case TSSLHttpLib::httpIndy: break;   // an HTTP client over OpenSSL: served by ours
    }
}

// ---------------------------------------------------------------------------
// Helpers shared by the other files

TDFeSSL::Certificado::~Certificado() {
    // The OpenSSL free functions accept null, so a partly filled object can be destroyed too.
    EVP_PKEY_CTX_free(CtxAssinatura);
    EVP_MD_free(Sha1);
    EVP_PKEY_free(Chave);
    X509_free(Folha);
    // Frees the stack and each certificate in it. Folha is released separately above, so if the
    // leaf is also placed in Cadeia, the stack needs its own reference to it or it would be freed
    // twice.
    if (Cadeia) sk_X509_pop_free(Cadeia, X509_free);
}

namespace dfessl_detail {

std::string ErrosOpenSSL() {
    std::string r;
    unsigned long e;
    // Each call removes the oldest entry, so the queue of this thread is empty afterwards and a
    // second call returns an empty text.
    while ((e = ERR_get_error()) != 0) {
        const char* razao = ERR_reason_error_string(e);
        std::string t = razao ? razao : ("erro " + std::to_string(ERR_GET_REASON(e)));
        // Skips a reason whose text already occurs anywhere in the result, since one failure often
        // queues the same reason at several levels.
        if (r.find(t) != std::string::npos) continue;
        if (!r.empty()) r += "; ";
        r += t;
    }
    return r;
}

std::string X509ParaBase64(X509* cert) {
    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer itself, which is why it must be released with
    // OPENSSL_free.
    int n = i2d_X509(cert, &der);
    if (n <= 0) return {};
    std::string r = EncodeBase64(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n)));
    OPENSSL_free(der);
    return r;
}

std::string UrlSemCredenciais(const std::string& url) {
    const auto esquema = url.find("://");
    const std::size_t inicio = esquema == std::string::npos ? 0 : esquema + 3;
    const auto fimAutoridade = url.find_first_of("/?#", inicio);
    const auto arroba = url.rfind('@', fimAutoridade == std::string::npos ? std::string::npos : fimAutoridade);
    if (arroba == std::string::npos || arroba < inicio) return url;
    return url.substr(0, inicio) + url.substr(arroba + 1);
}

core::TDateTime Asn1TimeParaLocal(const ASN1_TIME* t) {
    struct tm utc {};
    if (!t || ASN1_TIME_to_tm(t, &utc) != 1) return {};
    // timegm reads the fields as UTC, where mktime would take them as local time and shift the
    // result. In a zone three hours behind UTC, 02:00 becomes 23:00 of the previous day.
    const time_t segundos = timegm(&utc);
    struct tm local {};
    if (!localtime_r(&segundos, &local)) return {};
    core::TDateTime r;
    // struct tm counts years from 1900 and months from 0, so 125 and 0 stand for January 2025.
    if (!core::TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                 local.tm_sec, 0, r))
        return {};
    return r;
}

} // namespace dfessl_detail

// ---------------------------------------------------------------------------
// Digests and base64

std::string SHA1(std::string_view dados) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(dados.data(), dados.size(), md, &n, EVP_sha1(), nullptr) != 1)
        throw EDFeSSLException("Falha ao calcular o SHA-1: " + dfessl_detail::ErrosOpenSSL());
    // Built with an explicit length because the digest is raw bytes and may contain zeros.
    return std::string(reinterpret_cast<const char*>(md), n);
}

std::string SHA1Hex(std::string_view dados) { return core::BytesToHex(SHA1(dados)); }

std::string EncodeBase64(std::string_view dados) { return core::EncodeBase64(dados); }

std::string DecodeBase64(std::string_view texto) {
    auto valor = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string limpo;
    limpo.reserve(texto.size());
    for (char c : texto)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') limpo += c;
    // Checked after whitespace is removed, so line breaks do not count. It also keeps limpo[i + k]
    // in range below; an empty text passes and decodes to an empty result.
    if (limpo.size() % 4 != 0) throw EDFeSSLException("Texto base64 inválido: tamanho incorreto");
    std::string r;
    r.reserve(limpo.size() / 4 * 3);
    for (std::size_t i = 0; i < limpo.size(); i += 4) {
        int v[4];
        int preenchimento = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = limpo[i + k];
            // Padding is accepted only as the third or fourth character of the last group;
            // elsewhere "=" falls through to the test below and raises.
            if (c == '=' && i + 4 == limpo.size() && k >= 2) {
                v[k] = 0;
                ++preenchimento;
                continue;
            }
            // Once padding has begun, only more padding may follow: "QQ==" is accepted, "QQ=A" is
            // not.
            if (preenchimento > 0 || (v[k] = valor(c)) < 0)
                throw EDFeSSLException("Texto base64 inválido: caractere não permitido");
        }
        // Joins four 6-bit values into 24 bits. "QUI=" gives 16, 20, 8 and 0, so n is 0x414200;
        // with one padding character only the first two bytes, "AB", are written.
        const unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        r += static_cast<char>((n >> 16) & 0xFF);
        if (preenchimento < 2) r += static_cast<char>((n >> 8) & 0xFF);
        if (preenchimento < 1) r += static_cast<char>(n & 0xFF);
    }
    return r;
}

} // namespace platform
