// Loading the PKCS#12 certificate and reading its facts.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <memory>

#include "core/Files.h"
#include "core/Text.h"
#include "platform/dfessl/DFeSSL.h"
#include "platform/dfessl/DFeSSLInterno.h"

namespace platform {

namespace {

using dfessl_detail::ErrosOpenSSL;

// ICP-Brasil: the company's CNPJ in the subject alternative name.
constexpr const char* kOidCNPJ = "2.16.76.1.3.3";

// Lets unique_ptr release the PKCS12 structure, so every throw in CarregarCertificado after
// decoding frees it without extra code.
struct Pkcs12Del {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};

// Copies by stored length rather than up to a terminator, because ASN.1 strings may hold NUL
// bytes. The bytes are taken as they are, with no character set conversion; null gives an empty
// text.
std::string Asn1StringParaTexto(const ASN1_STRING* s) {
    if (!s) return {};
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<std::size_t>(ASN1_STRING_length(s)));
}

// Text of the otherName's value, whatever string type carries it.
std::string TextoDeAsn1Type(const ASN1_TYPE* v) {
    if (!v) return {};
    switch (v->type) {
    // These types all keep their bytes in the same union member, asn1_string, so one conversion
    // serves them. Any other type gives an empty text, which CNPJDoOtherName then skips as having
    // no 14 digits.
    case V_ASN1_OCTET_STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_T61STRING:
    case V_ASN1_VISIBLESTRING: return Asn1StringParaTexto(v->value.asn1_string);
    default: return {};
    }
}

// Walks the subject alternative names and returns the first entry that has the right OID and
// exactly 14 digits. An entry with another digit count does not end the search. Empty means that
// no CNPJ was found here, and CertCNPJ then tries the common name.
std::string CNPJDoOtherName(X509* cert) {
    // The 1 accepts only the dotted numeric form, so the text is never looked up as an object
    // name.
    std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> oid(OBJ_txt2obj(kOidCNPJ, 1), ASN1_OBJECT_free);
    if (!oid) return {};
    // The decoded list is a new object owned by this function, hence the GENERAL_NAMES_free below.
    // Null also covers a certificate without the extension.
    auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (!nomes) return {};
    std::string r;
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes) && r.empty(); ++i) {
        const GENERAL_NAME* gn = sk_GENERAL_NAME_value(nomes, i);
        // The type test must come first: d is a union, and otherName is valid only for
        // GEN_OTHERNAME.
        if (gn->type != GEN_OTHERNAME || OBJ_cmp(gn->d.otherName->type_id, oid.get()) != 0) continue;
        const std::string digitos = core::DigitsOnly(TextoDeAsn1Type(gn->d.otherName->value));
        if (digitos.size() == 14) r = digitos;
    }
    GENERAL_NAMES_free(nomes);
    return r;
}

// Reads the first common name of the subject, or gives empty if there is none. ASN1_STRING_to_UTF8
// converts from whatever string type is stored and allocates the buffer, which must go back
// through OPENSSL_free. A negative length means that nothing was allocated.
std::string CommonName(X509* cert) {
    X509_NAME* nome = X509_get_subject_name(cert);
    const int pos = X509_NAME_get_index_by_NID(nome, NID_commonName, -1);
    if (pos < 0) return {};
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nome, pos)));
    if (n < 0) return {};
    std::string r(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n));
    OPENSSL_free(utf8);
    return r;
}

// Takes the digits after the last colon, so "EMPRESA 2000:11222333000181" gives 11222333000181 and
// the digits of the name do not interfere. Without a colon the digits of the whole name are used.
// Anything other than 14 digits gives empty.
std::string CNPJDoCommonName(X509* cert) {
    const std::string cn = CommonName(cert);
    const auto doisPontos = cn.rfind(':');
    const std::string digitos = core::DigitsOnly(doisPontos == std::string::npos ? cn : cn.substr(doisPontos + 1));
    return digitos.size() == 14 ? digitos : std::string();
}

std::string NomeEmUmaLinha(X509_NAME* nome) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio) return {};
    // RFC 2253 form puts the most specific part first, separated by commas. Clearing ESC_MSB keeps
    // accented letters as UTF-8 instead of backslash hex escapes.
    X509_NAME_print_ex(bio.get(), nome, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* p = nullptr;
    // p points into the BIO's own buffer and has no terminator, so the text is copied by length
    // before the BIO is freed.
    const long n = BIO_get_mem_data(bio.get(), &p);
    return n > 0 ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

// CNPJ check digits (weights 5..2,9..2 then 6..2,9..2).
bool CNPJValido(const std::string& c) {
    // Fourteen equal digits are refused apart from the arithmetic, since all zeros would pass it:
    // sum 0 gives both check digits 0. The size test comes first because c[0] needs a non-empty
    // text.
    if (c.size() != 14 || c.find_first_not_of(c[0]) == std::string::npos) return false;
    auto digito = [&](int n) {
        // The first weight is 5 for n = 12 and 6 for n = 13. For 11222333000181 the first sum is
        // 102, remainder 3, digit 8; the second is 120, remainder 10, digit 1.
        int soma = 0, peso = n - 7;
        for (int i = 0; i < n; ++i) {
            soma += (c[i] - '0') * peso;
            peso = peso == 2 ? 9 : peso - 1;
        }
        const int r = soma % 11;
        return r < 2 ? 0 : 11 - r;
    };
    return digito(12) == c[12] - '0' && digito(13) == c[13] - '0';
}

} // namespace

// ---------------------------------------------------------------------------

void TDFeSSL::CarregarCertificado() {
    ConferirBibliotecaCripto();
    // Content in FDadosPFX wins over the file path when both are set. A serial number by itself
    // cannot load anything here and gets its own message.
    if (FDadosPFX.empty() && FArquivoPFX.empty()) {
        if (!FNumeroSerie.empty())
            throw EDFeSSLException(
                "Certificado pelo número de série (repositório de certificados do Windows) não é suportado "
                "nesta plataforma. Informe o arquivo PFX (ArquivoPFX) ou o seu conteúdo (DadosPFX).");
        throw EDFeSSLException("Certificado digital não informado.");
    }

    std::string bytes;
    if (!FDadosPFX.empty()) {
        bytes = FDadosPFX;
    } else {
        if (!core::FileExists(FArquivoPFX))
            throw EDFeSSLException("Arquivo do certificado digital não encontrado: " + FArquivoPFX);
        if (!core::TryReadFileBytes(FArquivoPFX, bytes))
            throw EDFeSSLException("Não foi possível ler o arquivo do certificado digital: " + FArquivoPFX);
    }

    // OpenSSL's error queue belongs to the thread and outlives calls, so older entries are dropped
    // before this load adds its own.
    ERR_clear_error();
    // The memory BIO reads bytes in place without copying. The buffer may therefore be wiped only
    // after d2i_PKCS12_bio has built its own structure.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())),
                                                  BIO_free);
    std::unique_ptr<PKCS12, Pkcs12Del> p12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!p12) {
        ERR_clear_error();
        throw EDFeSSLException("O certificado digital informado não é um arquivo PKCS#12 (PFX) válido.");
    }

    // The MAC tells a wrong password apart from other failures. An empty
    // password may have been stored as "no password" or as "".
    const char* senha = FSenha.c_str();
    if (PKCS12_mac_present(p12.get())) {
        if (PKCS12_verify_mac(p12.get(), senha, -1) != 1) {
            if (FSenha.empty() && PKCS12_verify_mac(p12.get(), nullptr, 0) == 1) {
                // The form that passed the MAC test is kept for PKCS12_parse, because null and ""
                // derive different keys.
                senha = nullptr;
            } else {
                ERR_clear_error();
                throw EDFeSSLException("Senha do certificado digital incorreta.");
            }
        }
    }

    // The new certificate is built aside and reaches FCertificado only after the last check, so a
    // failed load leaves the member as it was.
    auto novo = std::make_unique<Certificado>();
    if (PKCS12_parse(p12.get(), senha, &novo->Chave, &novo->Folha, &novo->Cadeia) != 1) {
        const std::string razao = ErrosOpenSSL();
        throw EDFeSSLException("Não foi possível abrir o certificado digital" +
                               (razao.empty() ? std::string(".") : ": " + razao));
    }
    // PKCS12_parse can succeed on a file that lacks a key or a certificate and then leaves that
    // pointer null.
    if (!novo->Chave || !novo->Folha)
        throw EDFeSSLException("O arquivo PFX não contém a chave privada e o certificado correspondente.");
    if (X509_check_private_key(novo->Folha, novo->Chave) != 1) {
        ERR_clear_error();
        throw EDFeSSLException("A chave privada do arquivo PFX não corresponde ao seu certificado.");
    }
    if (EVP_PKEY_get_base_id(novo->Chave) != EVP_PKEY_RSA)
        throw EDFeSSLException("O certificado digital deve ter uma chave RSA.");
    FCertificado = std::move(novo);
}

// Loads on first use and reuses the result afterwards. Throws when no certificate is configured,
// so the reference is always to a loaded one.
TDFeSSL::Certificado& TDFeSSL::Cert() {
    ConferirBibliotecaCripto();
    if (!FCertificado) CarregarCertificado();
    return *FCertificado;
}

// Null means only that no certificate was configured. One that is configured but cannot be loaded
// still throws, and so do the Cert... getters built on this.
TDFeSSL::Certificado* TDFeSSL::CertOpcional() {
    if (!FCertificado && !CertificadoInformado()) return nullptr;
    return &Cert();
}

std::string TDFeSSL::CertCNPJ() {
    Certificado* c = CertOpcional();
    if (!c) return {};
    std::string r = CNPJDoOtherName(c->Folha);
    if (r.empty()) r = CNPJDoCommonName(c->Folha);
    return r;
}

// X509_get0_notAfter lends a pointer owned by the certificate, so nothing is freed here. Without a
// certificate the result is a default TDateTime.
core::TDateTime TDFeSSL::CertDataVenc() {
    Certificado* c = CertOpcional();
    return c ? dfessl_detail::Asn1TimeParaLocal(X509_get0_notAfter(c->Folha)) : core::TDateTime();
}

core::TDateTime TDFeSSL::CertDataInicio() {
    Certificado* c = CertOpcional();
    return c ? dfessl_detail::Asn1TimeParaLocal(X509_get0_notBefore(c->Folha)) : core::TDateTime();
}

// Gives the serial in uppercase hexadecimal with two digits per byte, so 10 becomes "0A". Serials
// can exceed any native integer, hence the BIGNUM.
std::string TDFeSSL::CertNumeroSerie() {
    Certificado* c = CertOpcional();
    if (!c) return {};
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(c->Folha), nullptr);
    if (!bn) return {};
    char* hex = BN_bn2hex(bn);
    std::string r = hex ? hex : "";
    OPENSSL_free(hex);
    BN_free(bn);
    return r;
}

std::string TDFeSSL::CertSubjectName() {
    Certificado* c = CertOpcional();
    return c ? NomeEmUmaLinha(X509_get_subject_name(c->Folha)) : std::string();
}

std::string TDFeSSL::CertIssuerName() {
    Certificado* c = CertOpcional();
    return c ? NomeEmUmaLinha(X509_get_issuer_name(c->Folha)) : std::string();
}

std::string TDFeSSL::CertX509Base64() {
    Certificado* c = CertOpcional();
    return c ? dfessl_detail::X509ParaBase64(c->Folha) : std::string();
}

// Compares only the first 8 digits, the company root, so that branches share a certificate:
// 11222333000181 and 11222333000262 match. It returns without a verdict when either side lacks a
// 14-digit CNPJ, as with an 11-digit CPF, so the check digits are tested only when there is
// something to compare.
void TDFeSSL::ValidarCNPJCertificado(const std::string& CNPJDocumento) {
    const std::string doc = core::DigitsOnly(CNPJDocumento);
    if (doc.size() != 14) return;
    const std::string cert = CertCNPJ();
    if (cert.size() != 14) return;
    if (!CNPJValido(doc)) throw EDFeSSLException("Erro CNPJ Documento: CNPJ inválido.");
    if (doc.compare(0, 8, cert, 0, 8) != 0)
        throw EDFeSSLException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital (documento: " + doc +
                               ", certificado: " + cert + ")");
}

// Uses Cert, so a missing certificate throws instead of passing. Both limits are inclusive, and a
// zero date leaves its limit untested.
void TDFeSSL::VerificarValidadeCertificado() {
    Certificado& c = Cert();
    const core::TDateTime agora = core::Now();
    const core::TDateTime venc = dfessl_detail::Asn1TimeParaLocal(X509_get0_notAfter(c.Folha));
    const core::TDateTime inicio = dfessl_detail::Asn1TimeParaLocal(X509_get0_notBefore(c.Folha));
    if (!venc.IsZero() && agora > venc)
        throw EDFeSSLException("Data de Validade do Certificado já expirou: " + core::FormatDateTime("dd/mm/yyyy", venc));
    if (!inicio.IsZero() && agora < inicio)
        throw EDFeSSLException("O Certificado Digital ainda não é válido: início da validade em " +
                               core::FormatDateTime("dd/mm/yyyy hh:nn:ss", inicio));
}

} // namespace platform
