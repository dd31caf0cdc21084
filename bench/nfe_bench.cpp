// The invoice chain: an invoice filled, written, signed and validated
// against the 4.00 schema, on one core. These machines are shared and noisy,
// so every benchmark measures its reference in the same run, interleaved
// with the case itself, and prints the ratio:
//
//   BM_NFeCadeia/modelo/itens   x_RSA: the chain's rate as a fraction of the
//                               raw RSA-2048 signature rate of the
//                               certificate's key (1-item NFC-e: >= 0.85);
//                               x_1item: its time over the 1-item chain of
//                               the same model; us_item: the extra
//                               microseconds per item beyond the first
//                               (linear growth: about the same for 50, 200
//                               and 990 items); pico_MB: the process's
//                               peak resident memory during one chain.
//   BM_NFeAssinarEValidar/...   signing and validating alone: x_RSA as
//                               above; us_alem_RSA: microseconds beyond
//                               the raw signature.
//   BM_NFeTXT/itens             TXT/XML: writing with the TXT form over
//                               writing the XML alone (<= 2).
//   BM_NFeSomenteEscrever/...   the writer alone, invoices per second.
//   BM_NFeLerHostil/tipo/bytes  hostile documents read back at growing
//                               sizes: bytes per second stay flat.
//   BM_NFeLer/itens             a written invoice read back, invoices per
//                               second; conferencia: the share of the
//                               reading spent finding what the model does
//                               not keep (the model generated again on a
//                               copy and compared element by element).
//   BM_NFeLerNomesLongos/bytes  an invoice with extension elements of long
//                               nested names over many empty elements read
//                               back at growing sizes; x_curtos: time over
//                               a document of the same size with names of
//                               one letter, read interleaved (the same at
//                               every size).
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDV_BENCH=ON -DPDV_TESTS=OFF
//   cmake --build build/bench --target nfe_bench && taskset -c 2 build/bench/bench/nfe_bench
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/Memoria.h"
#include "core/Exceptions.h"
#include "core/Files.h"
#include "nfe/document/dfeNFeNaoGuardados.h"
#include "nfe/document/dfeNFeR.h"
#include "tests/nfe/document/NFeTestBuilder.h"

using namespace nfe_teste;

namespace {

// CPU time of this thread, in seconds.
double TempoCPU() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The private key of the certificate the chain signs with.
struct ChaveDoCertificado {
    EVP_PKEY* Chave = nullptr;
    ChaveDoCertificado() {
        const std::string pfx =
            core::ReadFileBytes(CaminhoCertificado("novo_cert_cnpj_06157250000116_senha_minhasenha.pfx"));
        const unsigned char* p = reinterpret_cast<const unsigned char*>(pfx.data());
        PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(pfx.size()));
        X509* cert = nullptr;
        if (!p12 || PKCS12_parse(p12, "minhasenha", &Chave, &cert, nullptr) != 1 || !Chave)
            throw std::runtime_error("certificado de teste não lido");
        X509_free(cert);
        PKCS12_free(p12);
    }
    ~ChaveDoCertificado() { EVP_PKEY_free(Chave); }
};

// One raw RSA PKCS#1 v1.5 signature of a SHA-1 digest: the floor under
// every signed document.
class AssinaturaRSA {
public:
    AssinaturaRSA() {
        static ChaveDoCertificado chave;
        FCtx = EVP_PKEY_CTX_new(chave.Chave, nullptr);
        EVP_PKEY_sign_init(FCtx);
        EVP_PKEY_CTX_set_rsa_padding(FCtx, RSA_PKCS1_PADDING);
        EVP_PKEY_CTX_set_signature_md(FCtx, EVP_sha1());
    }
    ~AssinaturaRSA() { EVP_PKEY_CTX_free(FCtx); }
    void Assinar() {
        static const unsigned char digest[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
        unsigned char sig[512];
        size_t n = sizeof sig;
        if (EVP_PKEY_sign(FCtx, sig, &n, digest, sizeof digest) != 1) throw std::runtime_error("falha na assinatura RSA");
        benchmark::DoNotOptimize(sig);
    }

private:
    EVP_PKEY_CTX* FCtx = nullptr;
};

void Preparar(TNFe& nfe, int modelo, int itens, double versao = 4.0) {
    Preencher(nfe, {modelo, versao, TdfeCRT::crtRegimeNormal});
    for (int i = 1; i < itens; ++i) {
        TDetCollectionItem& det = nfe.Det.Add();
        det = nfe.Det.Items(0);
        det.Prod.nItem = i + 1;
    }
}

std::string Escrever(int modelo, int itens, bool txt = false, double versao = 4.0) {
    TNFe nfe;
    Preparar(nfe, modelo, itens, versao);
    TNFeW w(nfe);
    w.Opcoes.GerarTXTSimultaneamente = txt;
    w.GerarXml();
    return txt ? w.Gerador.ArquivoFormatoTXT : w.Gerador.ArquivoFormatoXML;
}

// Fill, write, sign, validate.
bool Cadeia(TAssinador& assinador, const std::string& schema, int modelo, int itens, std::string& erros) {
    std::string assinado;
    return assinador->AssinarEValidar(Escrever(modelo, itens), "NFe", "infNFe", schema, assinado, erros);
}

void BM_RSA2048_Assinatura(benchmark::State& state) {
    AssinaturaRSA rsa;
    for (auto _ : state) rsa.Assinar();
    state.counters["assinaturas/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RSA2048_Assinatura);

// What the chain's benchmarks share: the case's model and item count, the
// signer, the raw RSA reference and the 4.00 schema.
struct CasoDaCadeia {
    explicit CasoDaCadeia(const benchmark::State& state)
        : modelo(static_cast<int>(state.range(0))), itens(static_cast<int>(state.range(1))) {
        FixarFusoHorario();
    }
    const int modelo;
    const int itens;
    TAssinador assinador;
    AssinaturaRSA rsa;
    const std::string schema = SchemaDoLayout(4.0);
};

void BM_NFeCadeia(benchmark::State& state) {
    CasoDaCadeia caso(state);
    auto& [modelo, itens, assinador, rsa, schema] = caso;
    std::string erros;
    if (!Cadeia(assinador, schema, modelo, itens, erros)) {   // also compiles the schema once
        state.SkipWithError(erros.c_str());
        return;
    }
    // The whole process's peak memory while one chain runs, the model
    // included.
    const double pico = bench_memoria::StatusKB("VmRSS") * 1024 +
                        bench_memoria::PicoAcima([&] { Cadeia(assinador, schema, modelo, itens, erros); });
    double tCadeia = 0, tUmItem = 0, tRSA = 0;
    for (auto _ : state) {
        const double t0 = TempoCPU();
        if (!Cadeia(assinador, schema, modelo, itens, erros)) {
            state.SkipWithError(erros.c_str());
            break;
        }
        const double t1 = TempoCPU();
        state.PauseTiming();
        // The references, interleaved so that both see the same machine.
        const double t2 = TempoCPU();
        rsa.Assinar();
        const double t3 = TempoCPU();
        if (itens > 1) Cadeia(assinador, schema, modelo, 1, erros);
        const double t4 = TempoCPU();
        state.ResumeTiming();
        tCadeia += t1 - t0;
        tRSA += t3 - t2;
        tUmItem += itens > 1 ? t4 - t3 : t1 - t0;
    }
    state.counters["notas/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_RSA"] = tRSA / tCadeia;
    state.counters["pico_MB"] = pico / 1e6;
    state.counters["x_1item"] = tCadeia / tUmItem;
    if (itens > 1) state.counters["us_item"] = (tCadeia - tUmItem) / static_cast<double>(state.iterations()) /
                                               (itens - 1) * 1e6;
}
BENCHMARK(BM_NFeCadeia)
    ->ArgNames({"modelo", "itens"})
    ->Args({65, 1})
    ->Args({55, 1})
    ->Args({55, 50})
    ->Args({55, 200})
    ->Args({55, 990})
    ->Unit(benchmark::kMillisecond);

// Signing and validating alone, the invoice written beforehand, with the raw
// RSA signature interleaved: us_alem_RSA is what the pair costs beyond the
// signature itself (the part of the chain's budget the signing layer
// spends).
void BM_NFeAssinarEValidar(benchmark::State& state) {
    CasoDaCadeia caso(state);
    auto& [modelo, itens, assinador, rsa, schema] = caso;
    const std::string xml = Escrever(modelo, itens);
    std::string assinado, erros;
    if (!assinador->AssinarEValidar(xml, "NFe", "infNFe", schema, assinado, erros)) {
        state.SkipWithError(erros.c_str());
        return;
    }
    double tPar = 0, tRSA = 0;
    for (auto _ : state) {
        const double t0 = TempoCPU();
        assinador->AssinarEValidar(xml, "NFe", "infNFe", schema, assinado, erros);
        const double t1 = TempoCPU();
        state.PauseTiming();
        const double t2 = TempoCPU();
        rsa.Assinar();
        const double t3 = TempoCPU();
        state.ResumeTiming();
        tPar += t1 - t0;
        tRSA += t3 - t2;
    }
    state.counters["x_RSA"] = tRSA / tPar;
    state.counters["us_alem_RSA"] = (tPar - tRSA) / static_cast<double>(state.iterations()) * 1e6;
}
BENCHMARK(BM_NFeAssinarEValidar)->ArgNames({"modelo", "itens"})->Args({65, 1})->Unit(benchmark::kMillisecond);

// The TXT form against the XML alone, interleaved. The TXT layouts are those
// of 2.00 and 3.10: the invoices are written in 3.10.
void BM_NFeTXT(benchmark::State& state) {
    FixarFusoHorario();
    const int itens = static_cast<int>(state.range(0));
    double tTXT = 0, tXML = 0;
    for (auto _ : state) {
        const double t0 = TempoCPU();
        benchmark::DoNotOptimize(Escrever(55, itens, true, 3.1));
        const double t1 = TempoCPU();
        state.PauseTiming();
        const double t2 = TempoCPU();
        benchmark::DoNotOptimize(Escrever(55, itens, false, 3.1));
        const double t3 = TempoCPU();
        state.ResumeTiming();
        tTXT += t1 - t0;
        tXML += t3 - t2;
    }
    state.counters["TXT/XML"] = tTXT / tXML;
}
BENCHMARK(BM_NFeTXT)->ArgName("itens")->Arg(1)->Arg(990)->Unit(benchmark::kMillisecond);

void BM_NFeSomenteEscrever(benchmark::State& state) {
    FixarFusoHorario();
    const int itens = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(Escrever(55, itens));
    state.counters["notas/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NFeSomenteEscrever)->ArgName("itens")->Arg(1)->Arg(50)->Arg(990)->Unit(benchmark::kMillisecond);

void BM_NFeLer(benchmark::State& state) {
    FixarFusoHorario();
    const std::string xml = Escrever(55, static_cast<int>(state.range(0)));
    double tLer = 0, tConferir = 0;
    for (auto _ : state) {
        TNFe nfe;
        nfe::TNFeR leitor(nfe);
        leitor.Leitor.Arquivo = xml;
        const double t0 = TempoCPU();
        leitor.LerXml();
        const double t1 = TempoCPU();
        state.PauseTiming();
        const double t2 = TempoCPU();
        benchmark::DoNotOptimize(nfe::ElementosQueOModeloNaoGuarda(nfe, xml));
        const double t3 = TempoCPU();
        state.ResumeTiming();
        tLer += t1 - t0;
        tConferir += t3 - t2;
    }
    state.counters["notas/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["conferencia"] = tConferir / tLer;
}
BENCHMARK(BM_NFeLer)->ArgName("itens")->Arg(1)->Arg(50)->Arg(990)->Unit(benchmark::kMillisecond);

// Hostile documents read back, by kind and size in bytes: a name made of
// "&" (0), repeated groups closed by "</NFref:" (1), empty items past the
// layout's limit (2). The bytes per second stay flat as the size grows.
std::string DocumentoHostil(int tipo, size_t tamanho) {
    const std::string inicio = "<NFe><infNFe versao=\"4.00\" Id=\"NFe35171106157250000116550010000001231123456780\">";
    std::string corpo;
    if (tipo == 0) corpo = "<emit><xNome>" + std::string(tamanho, '&') + "</xNome></emit>";
    if (tipo == 1) {
        corpo = "<ide>";
        while (corpo.size() < tamanho) corpo += "<NFref><refNFe>1</refNFe></NFref:x>";
        corpo += "</ide>";
    }
    if (tipo == 2) {
        while (corpo.size() < tamanho) corpo += "<det nItem=\"1\"></det>";
        corpo += "<total></total>";
    }
    return inicio + corpo + "</infNFe></NFe>";
}

void BM_NFeLerHostil(benchmark::State& state) {
    const std::string xml = DocumentoHostil(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
    for (auto _ : state) {
        TNFe nfe;
        nfe::TNFeR leitor(nfe);
        leitor.Leitor.Arquivo = xml;
        try {
            leitor.LerXml();
        } catch (const core::Exception&) {
            // The items past the limit are refused.
        }
        benchmark::DoNotOptimize(nfe.Ide.NFref.Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_NFeLerHostil)
    ->ArgsProduct({{0, 1, 2}, {256 << 10, 512 << 10, 1 << 20, 2000 << 10}})
    ->Unit(benchmark::kMillisecond);

// A written invoice whose extension elements (of a namespace of their own)
// nest five names over empty elements, read back (the comparison with its
// generation included) at growing sizes: the names take some 60% of the
// bytes and the empty elements the rest, so both the names' length and the
// elements' count grow with the size. Each element's name is kept as a view
// of the text and a path is spelled out only for what is named (a copy of
// the path per element would cost the count times the names' length, the
// square of the size). x_curtos: the time over that of a document of the
// same size whose five names are one letter each (so nearly all of it is
// empty elements), read interleaved: the same at every size.
std::string DocumentoDeNomesLongos(size_t tamanho, bool longos = true) {
    const std::string nota = Escrever(55, 1);
    std::string abre, fecha;
    for (char letra = 'a'; letra < 'f'; ++letra) {
        const std::string nome = "x:" + std::string(longos ? tamanho * 6 / 100 : 1, letra);
        abre += "<" + nome + (letra == 'a' ? " xmlns:x=\"urn:extensao\">" : ">");
        fecha = "</" + nome + ">" + fecha;
    }
    std::string vazios;
    while (nota.size() + abre.size() + fecha.size() + vazios.size() < tamanho) vazios += "<x:e/>";
    std::string r = nota;
    r.insert(r.find("</infNFe>"), abre + vazios + fecha);
    return r;
}

void BM_NFeLerNomesLongos(benchmark::State& state) {
    FixarFusoHorario();
    const std::string xml = DocumentoDeNomesLongos(static_cast<size_t>(state.range(0)));
    const std::string referencia = DocumentoDeNomesLongos(static_cast<size_t>(state.range(0)), false);
    auto ler = [](const std::string& texto) {
        TNFe nfe;
        nfe::TNFeR leitor(nfe);
        leitor.Leitor.Arquivo = texto;
        leitor.LerXml();
        benchmark::DoNotOptimize(nfe.infNFe.NaoGuardados.size());
    };
    double tCaso = 0, tReferencia = 0;
    for (auto _ : state) {
        const double t0 = TempoCPU();
        ler(xml);
        const double t1 = TempoCPU();
        state.PauseTiming();
        const double t2 = TempoCPU();
        ler(referencia);
        const double t3 = TempoCPU();
        state.ResumeTiming();
        tCaso += t1 - t0;
        tReferencia += t3 - t2;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
    state.counters["x_curtos"] = tCaso / tReferencia;
}
BENCHMARK(BM_NFeLerNomesLongos)
    ->Arg(256 << 10)
    ->Arg(512 << 10)
    ->Arg(1 << 20)
    ->Arg(2000 << 10)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
