// Signing and schema validation of invoices, in documents per second on one
// core, beside the raw RSA-2048 signatures per second of the same machine
// (the floor under every signed document).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDV_BENCH=ON
//   cmake --build build-bench --target dfessl_bench && build-bench/bench/dfessl_bench
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/dfessl/DFeSSL.h"
#include "tests/peers/DocumentosTeste.h"

namespace {

const std::string kSchemaNFe = std::string(PDV_SCHEMAS_DIR) + "/PL_009_V4/nfe_v4.00.xsd";
const char* const kSenha = "bench";

// A self-signed RSA-2048 e-CNPJ-like certificate made in memory.
struct Credencial {
    // Owned here and freed by the destructor; BM_RSA2048_Assinatura only borrows it.
    EVP_PKEY* Chave = nullptr;
    std::string Pfx;
    Credencial() {
        platform::InicializarBibliotecasDFeSSL();
        Chave = EVP_RSA_gen(2048);
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from one hour ago to 365 days ahead, so the certificate is already in force when
        // it is first used.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
        X509_set_pubkey(cert, Chave);
        X509_NAME* nome = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("EMPRESA BENCH:11222333000181"), -1, -1, 0);
        // The issuer is a copy of the subject, so the CN has to be added before this. Signing
        // comes last because it covers the fields set above.
        X509_set_issuer_name(cert, nome);
        X509_sign(cert, Chave, EVP_sha256());
        // The zeros leave the ciphers and iteration counts to OpenSSL's defaults.
        PKCS12* p12 = PKCS12_create(kSenha, "bench", Chave, cert, nullptr, 0, 0, 0, 0, 0);
        unsigned char* der = nullptr;
        // With der null, OpenSSL allocates the output buffer itself, hence the OPENSSL_free once
        // Pfx holds its copy.
        const int n = i2d_PKCS12(p12, &der);
        if (n <= 0) throw std::runtime_error("PKCS#12 não criado");
        Pfx.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
        OPENSSL_free(der);
        PKCS12_free(p12);
        X509_free(cert);
    }
    ~Credencial() { EVP_PKEY_free(Chave); }
};

// Built on the first call and then shared, so the key is generated once and the raw signatures use
// the same key as the signed invoices.
const Credencial& Cred() {
    static Credencial c;
    return c;
}

// The PFX bytes and the password must be set before CarregarCertificado. Callers do this ahead of
// their loops, which keeps the certificate's loading out of the timings.
std::unique_ptr<platform::TDFeSSL> NovoSSL() {
    auto ssl = std::make_unique<platform::TDFeSSL>();
    ssl->SetDadosPFX(Cred().Pfx);
    ssl->SetSenha(kSenha);
    ssl->CarregarCertificado();
    return ssl;
}

// Call it after the loop, when state.iterations() is final. The size is that of the text passed
// in: the unsigned XML where signing is timed, the signed one for validation and verification.
void Rotulo(benchmark::State& state, const std::string& xml) {
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
    state.SetLabel(std::to_string(xml.size()) + " bytes");
}

// Raw private-key operation: one RSA-2048 PKCS#1 v1.5 signature of a SHA-1 digest.
void BM_RSA2048_Assinatura(benchmark::State& state) {
    // One context serves all iterations, so the loop times the signature and not the setup.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(Cred().Chave, nullptr);
    EVP_PKEY_sign_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    // Naming the digest makes OpenSSL treat the input as a finished SHA-1 hash and wrap it in a
    // DigestInfo, so the input must be exactly 20 bytes.
    EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1());
    const unsigned char digest[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    unsigned char sig[512];
    for (auto _ : state) {
        // In: the buffer's capacity; out: the signature's length, 256 bytes for a 2048-bit key. It
        // is therefore set again on each pass.
        size_t n = sizeof sig;
        if (EVP_PKEY_sign(ctx, sig, &n, digest, sizeof digest) != 1) state.SkipWithError("falha na assinatura RSA");
        benchmark::DoNotOptimize(sig);
    }
    EVP_PKEY_CTX_free(ctx);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RSA2048_Assinatura);

void BM_AssinarNFe(benchmark::State& state) {
    auto ssl = NovoSSL();
    const std::string xml = peers::NFeDeTeste(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ssl->Assinar(xml, "NFe", "infNFe"));
    Rotulo(state, xml);
}
// The RSA operation costs the same at any size, so the gap between 1, 20 and 100 items shows the
// work that grows with the XML.
BENCHMARK(BM_AssinarNFe)->ArgName("itens")->Arg(1)->Arg(20)->Arg(100);

void BM_ValidarNFe(benchmark::State& state) {
    auto ssl = NovoSSL();
    const std::string assinado = ssl->Assinar(peers::NFeDeTeste(static_cast<int>(state.range(0))), "NFe", "infNFe");
    std::string msg;
    // An error raised before the loop keeps the loop from running, so an invoice that fails the
    // schema gives its message instead of a rate.
    if (!ssl->Validar(assinado, kSchemaNFe, msg)) state.SkipWithError(msg.c_str());   // also compiles the schema once
    for (auto _ : state) benchmark::DoNotOptimize(ssl->Validar(assinado, kSchemaNFe, msg));
    Rotulo(state, assinado);
}
BENCHMARK(BM_ValidarNFe)->ArgName("itens")->Arg(1)->Arg(20)->Arg(100);

// What the invoice collection does per invoice: sign, then validate (the
// document read once).
void BM_AssinarEValidarNFe(benchmark::State& state) {
    auto ssl = NovoSSL();
    const std::string xml = peers::NFeDeTeste(static_cast<int>(state.range(0)));
    std::string msg;
    // Untimed first pass, so the schema is already compiled when timing starts. Its result is
    // dropped because the loop checks each call.
    ssl->Validar(ssl->Assinar(xml, "NFe", "infNFe"), kSchemaNFe, msg);
    std::string assinado;
    for (auto _ : state)
        if (!ssl->AssinarEValidar(xml, "NFe", "infNFe", kSchemaNFe, assinado, msg)) state.SkipWithError(msg.c_str());
    Rotulo(state, xml);
}
BENCHMARK(BM_AssinarEValidarNFe)->ArgName("itens")->Arg(1)->Arg(20)->Arg(100);

void BM_VerificarNFe(benchmark::State& state) {
    auto ssl = NovoSSL();
    // Signed during setup, so only the verification is timed.
    const std::string assinado = ssl->Assinar(peers::NFeDeTeste(static_cast<int>(state.range(0))), "NFe", "infNFe");
    std::string msg;
    for (auto _ : state) benchmark::DoNotOptimize(ssl->VerificarAssinatura(assinado, msg, "infNFe"));
    Rotulo(state, assinado);
}
BENCHMARK(BM_VerificarNFe)->ArgName("itens")->Arg(20);

} // namespace

BENCHMARK_MAIN();
