// Sintegra file writing: a month's declaration with 100,000 invoice items
// (1,000 invoices of 100 items over 1,000 products) written to a file.
// Reports the lines written per second (generation and write only) and the
// peak memory of a generation above the model, as a multiple of the file's
// size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/Memoria.h"
#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Files.h"
#include "core/Text.h"
#include "sintegra/Sintegra.h"

using namespace sintegra;

namespace {

core::Currency Valor(double v) { return core::Currency::FromDouble(v); }

std::string CodigoProduto(int p) {
    std::string codigo = "P";
    codigo += core::PadLeft(std::to_string(p), 5, U'0');
    return codigo;
}

ISintegra Declaracao(int notas, int itensPorNota, int produtos) {
    core::SetClock([] { return core::EncodeDateTime(2017, 3, 15, 10, 0, 0); });
    ISintegra s = GetSintegra();
    s->DataInicial = core::EncodeDate(2017, 2, 1);
    s->DataFinal = core::EncodeDate(2017, 2, 28);
    s->NatOperacao = TCodIdentificaOper::opeTotal;
    const IEmpresa& e = s->GetEmpresa();
    e->RazaoSocial = "MERCADO EXEMPLO LTDA";
    e->Municipio = "SAO PAULO";
    e->SetUF("SP");
    e->SetCNPJ("11222333000181");
    e->SetInscEstadual("110042490114");
    e->SetFone("1133334444");
    e->Endereco = "AVENIDA PAULISTA";
    e->Numero = 1000;
    e->Bairro = "BELA VISTA";
    e->CEP = "01310100";
    e->Responsavel = "JOSE DA SILVA";
    for (int p = 0; p < produtos; ++p) {
        IProduto prod = s->GetProduto()->New();
        prod->CodProduto = CodigoProduto(p);
        prod->Descricao = "PRODUTO " + std::to_string(p);
        prod->Unidade = "UN";
        prod->CodNCM = "22030000";
        prod->ValidadeInicial = core::EncodeDate(2017, 2, 1);
        prod->ValidadeFinal = core::EncodeDate(2017, 2, 28);
        prod->AliquotaICMS = Valor(18);
    }
    for (int n = 0; n < notas; ++n) {
        INF nf = s->GetNF()->New();
        nf->SetCNPJ("11444777000161");
        nf->SetInscEstadual("123456785016");
        nf->SetUF("SP");
        nf->Data = core::EncodeDate(2017, 2, 1 + n % 28);
        nf->Modelo = 1;
        nf->SetSerie("1");
        nf->Numero = n + 1;
        INFICMS icms = nf->GetNFICMS()->New();
        icms->CFOP = 5102;
        icms->Aliquota = Valor(18);
        icms->ValorTotal = Valor(10.0 * itensPorNota);
        icms->BaseICMS = Valor(10.0 * itensPorNota);
        icms->ValorICMS = Valor(1.8 * itensPorNota);
        for (int i = 0; i < itensPorNota; ++i) {
            INFItem item = nf->GetNFItem()->New();
            item->CFOP = 5102;
            item->CST = "000";
            item->NumItem = i + 1;
            item->CodProduto = CodigoProduto((n * itensPorNota + i) % produtos);
            item->Quantidade = 1;
            item->ValorProduto = Valor(10);
            item->BaseICMS = Valor(10);
            item->Aliquota = Valor(18);
        }
    }
    return s;
}

void BM_SintegraCemMilItens(benchmark::State& state) {
    ISintegra s = Declaracao(1000, 100, 1000);
    std::string arquivo = (std::filesystem::temp_directory_path() /
                           ("sintegra_bench_" + std::to_string(::getpid()) + ".txt")).string();
    // Only the generation and the write are timed; the file is read once
    // afterwards to count its lines.
    // Memory: the peak resident size during one generation over the size
    // before it (the model already built), against the file's size.
    s->GerarArquivo(arquivo);
    const double acima = bench_memoria::PicoAcima([&] { s->GerarArquivo(arquivo); });

    for (auto _ : state) benchmark::DoNotOptimize(s->GerarArquivo(arquivo));
    const double tamanho = static_cast<double>(std::filesystem::file_size(arquivo));
    const double linhas = tamanho / 128;   // 126 characters plus CR LF
    state.counters["arquivo_MB"] = tamanho / 1e6;
    state.counters["pico/arquivo"] = acima / tamanho;
    std::filesystem::remove(arquivo);
    state.counters["linhas"] = linhas;
    state.counters["linhas/s"] = benchmark::Counter(linhas * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SintegraCemMilItens)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
