// Invoices filled, written, signed and validated against the 4.00 schema,
// with 1 and with 50 items: invoices per second on one core.
#include <benchmark/benchmark.h>

#include "tests/nfe/document/NFeTestBuilder.h"

using namespace nfe_teste;

namespace {

void Preparar(TNFe& nfe, int itens) {
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    for (int i = 1; i < itens; ++i) {
        TDetCollectionItem& det = nfe.Det.Add();
        det = nfe.Det.Items(0);
        det.Prod.nItem = i + 1;
    }
}

void BM_NFeEscreverAssinarValidar(benchmark::State& state) {
    FixarFusoHorario();
    const int itens = static_cast<int>(state.range(0));
    TAssinador assinador;
    const std::string schema = SchemaDoLayout(4.0);
    for (auto _ : state) {
        TNFe nfe;
        Preparar(nfe, itens);
        TNFeW w(nfe);
        w.GerarXml();
        std::string assinado = assinador->Assinar(w.Gerador.ArquivoFormatoXML, "NFe", "infNFe");
        std::string erros;
        if (!assinador->Validar(assinado, schema, erros)) {
            state.SkipWithError(erros.c_str());
            break;
        }
        benchmark::DoNotOptimize(assinado.data());
    }
    state.counters["notas/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NFeEscreverAssinarValidar)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_NFeSomenteEscrever(benchmark::State& state) {
    FixarFusoHorario();
    const int itens = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TNFe nfe;
        Preparar(nfe, itens);
        TNFeW w(nfe);
        w.GerarXml();
        benchmark::DoNotOptimize(w.Gerador.ArquivoFormatoXML.data());
    }
    state.counters["notas/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NFeSomenteEscrever)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
