// Replies of the services taken apart before their readers see them, at
// growing sizes: the bytes per second stay flat (linear time), whatever a
// server puts in the reply.
//
//   BM_ExtrairDocumentoSoap/tipo/bytes  the SOAP document of a reply: plain
//                               items (0); one element flooded with
//                               attributes (1: refused before parsing, at
//                               once); elements at the limit of 256
//                               attributes each (2); prefixed names under
//                               256 namespace declarations in scope (3).
//   BM_RemoverCodigosCSC/bytes  one security code of that size emptied.
//   BM_ApagarCodigosCSC/codigos codes of as many lengths removed from 8 MB.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDV_BENCH=ON -DPDV_TESTS=OFF
//   cmake --build build/bench --target respostas_bench && taskset -c 2 build/bench/bench/respostas_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nfe/document/FscDFeException.h"
#include "nfe/services/dfeAdmCSCNFCe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace {

std::string Atributos(int n, const std::string& prefixo) {
    std::string r;
    for (int i = 0; i < n; ++i) r += " " + prefixo + std::to_string(i) + "=\"1\"";
    return r;
}

std::string Resposta(int tipo, std::size_t tamanho) {
    std::string corpo;
    if (tipo == 0)
        while (corpo.size() < tamanho) corpo += "<protNFe versao=\"4.00\"><infProt><cStat>100</cStat></infProt></protNFe>";
    if (tipo == 1) corpo = "<x" + Atributos(static_cast<int>(tamanho / 10), "a") + "/>";
    if (tipo == 2) {
        const std::string item = "<x" + Atributos(256, "a") + "/>";
        while (corpo.size() < tamanho) corpo += item;
    }
    std::string abertura;
    std::string fechamento;
    if (tipo == 3) {
        // 248 declarations in scope (the envelope has one), the outermost
        // looked up by every name below.
        for (int i = 0; i < 8; ++i) {
            abertura += "<e" + Atributos(31, "xmlns:p" + std::to_string(i) + "_") + ">";
            fechamento += "</e>";
        }
        std::string item = "<p0_0:x";
        for (int i = 0; i < 31; ++i) item += " p0_" + std::to_string(i) + ":a=\"1\"";
        item += "/>";
        while (corpo.size() < tamanho) corpo += item;
    }
    return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><ret>" + abertura +
           corpo + fechamento + "</ret></soap:Body></soap:Envelope>";
}

void BM_ExtrairDocumentoSoap(benchmark::State& state) {
    const std::string resposta = Resposta(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(nfe::ExtrairDocumentoSoap(resposta, "ret").size());
        } catch (const nfe::EFscDFeException&) {
            // The flood is refused.
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(resposta.size()));
}
BENCHMARK(BM_ExtrairDocumentoSoap)
    ->ArgsProduct({{0, 1, 2, 3}, {1 << 20, 4 << 20, 16 << 20}})
    ->Unit(benchmark::kMillisecond);

void BM_RemoverCodigosCSC(benchmark::State& state) {
    const std::string texto = "<retAdmCscNFCe><dadosCsc><idCsc>1</idCsc><codigoCsc>" +
                              std::string(static_cast<std::size_t>(state.range(0)), 'Q') +
                              "</codigoCsc></dadosCsc></retAdmCscNFCe>";
    for (auto _ : state) benchmark::DoNotOptimize(nfe::RemoverCodigosCSC(texto).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texto.size()));
}
BENCHMARK(BM_RemoverCodigosCSC)->Arg(50'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_ApagarCodigosCSC(benchmark::State& state) {
    std::vector<std::string> codigos;
    for (int i = 1; i <= state.range(0); ++i) codigos.push_back(std::string(static_cast<std::size_t>(i), 'A') + "B");
    std::string texto;
    while (texto.size() < (8u << 20)) texto += "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAC";
    for (auto _ : state) benchmark::DoNotOptimize(nfe::ApagarCodigosCSC(texto, codigos).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texto.size()));
}
BENCHMARK(BM_ApagarCodigosCSC)->Arg(1)->Arg(8)->Arg(63)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
