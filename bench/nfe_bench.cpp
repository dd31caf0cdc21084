// Invoices filled, written, signed and validated against the 4.00 schema,
// with 1 and with 50 items: invoices per second on one core. Hostile
// documents read back, at growing sizes.
#include <benchmark/benchmark.h>

#include "core/Exceptions.h"
#include "nfe/document/dfeNFeR.h"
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

} // namespace

BENCHMARK_MAIN();
