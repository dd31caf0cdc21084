// The services' reply readers at growing item counts (2k, 8k and 32k
// items), on the replies the tests build. These machines are shared and
// noisy, so each case reads its reply and the 2k-item reply of the same
// reader in turn, on the same thread, and prints:
//
//   BM_Ler/<item>/itens    x_2k: CPU time of this reply over the 2k-item
//                          reply (a reader linear in its items gives
//                          about 4 at 8k and 16 at 32k); us_item:
//                          microseconds per item; MB/s of reply text.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDV_BENCH=ON -DPDV_TESTS=OFF
//   cmake --build build/bench --target servicos_bench && taskset -c 2 build/bench/bench/servicos_bench
#include <benchmark/benchmark.h>
#include <time.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/GZip.h"
#include "platform/dfessl/DFeSSL.h"
#include "tests/nfe/services/RespostasComItens.h"

namespace {

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

double TempoCPU() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using bench_gzip::GZipBase64;

// Every reader of the tests' table, its docZip items carrying one zipped
// event summary.
const std::vector<nfe::teste::TRespostaComItens>& Leitores() {
    static const std::vector<nfe::teste::TRespostaComItens> leitores = nfe::teste::RespostasComItens(GZipBase64(
        "<resEvento xmlns=\"" + kNs + "\" versao=\"1.01\"><cOrgao>91</cOrgao><CNPJ>98765432000110</CNPJ>"
        "<chNFe>35240698765432000110550010000004561000004567</chNFe><dhEvento>2024-06-11T09:00:00-03:00</dhEvento>"
        "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento>"
        "<dhRecbto>2024-06-11T09:00:02-03:00</dhRecbto><nProt>891240000000001</nProt></resEvento>"));
    return leitores;
}

std::string Resposta(const nfe::teste::TRespostaComItens& l, int itens) {
    std::string corpo;
    for (int i = 0; i < itens; ++i) corpo += l.item(i);
    return l.resposta(corpo);
}

constexpr int kReferencia = 2048;

void BM_Ler(benchmark::State& state, const nfe::teste::TRespostaComItens& l) {
    const int itens = static_cast<int>(state.range(0));
    const std::string referencia = Resposta(l, kReferencia);
    const std::string resposta = Resposta(l, itens);
    double tempo = 0, tempoReferencia = 0;
    for (auto _ : state) {
        double t0 = TempoCPU();
        if (l.ler(referencia).size() != static_cast<size_t>(kReferencia)) state.SkipWithError("itens perdidos (2k)");
        double t1 = TempoCPU();
        if (l.ler(resposta).size() != static_cast<size_t>(itens)) state.SkipWithError("itens perdidos");
        double t2 = TempoCPU();
        tempoReferencia += t1 - t0;
        tempo += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["x_2k"] = tempo / tempoReferencia;
    state.counters["us_item"] = tempo / n / itens * 1e6;
    state.counters["MB/s"] = static_cast<double>(resposta.size()) * n / tempo / 1e6;
}

// "recibo (protNFe)" gives "protNFe".
std::string NomeCurto(const std::string& nome) {
    const size_t a = nome.find('('), b = nome.find(')');
    return a == std::string::npos || b == std::string::npos ? nome : nome.substr(a + 1, b - a - 1);
}

void Registrar() {
    for (const nfe::teste::TRespostaComItens& leitor : Leitores())
        benchmark::RegisterBenchmark(("BM_Ler/" + NomeCurto(leitor.nome)).c_str(), BM_Ler, leitor)
            ->Arg(2048)
            ->Arg(8192)
            ->Arg(32768)
            ->MinTime(3)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    Registrar();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
