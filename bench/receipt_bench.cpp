// Receipts translated per second: a consumer receipt of about sixty lines of
// tag markup with accents, alignment blocks, a barcode and a QR code, turned
// into Epson command bytes on the in-process port.
#include <benchmark/benchmark.h>

#include <string>

#include "receipt/FscPosPrinter.h"

namespace {

std::string Cupom() {
    std::string t = "</zera></ce></logo></ce><c><n>MERCADO DO BAIRRO LTDA</n>\n";
    t += "</ce><c>CNPJ: 12.345.678/0001-95 Rua das Acácias, 123 - São João\n";
    t += "</linha_simples>\n<ce>DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica</ce>\n";
    for (int i = 1; i <= 40; ++i)
        t += "</ae><c>" + std::to_string(i) + " 7891234567890 " + receipt::TFscPosPrinter::EscaparTags("PÃO FRANCÊS <kg>") +
             " 1,000 UN x 12,50 = 12,50\n";
    t += "</linha_simples>\n<e>TOTAL R$ 500,00</e>\n<ean13>7891234567890</ean13>\n";
    t += "<qrcode>https://www.sefaz.example/nfce/qrcode?p=35190112345678000195650010000012341000012345|2|1|1|ABCDEF</qrcode>\n";
    t += "</corte_total>";
    return t;
}

void BM_CupomEpson(benchmark::State& state) {
    receipt::TFscPosPrinter p;
    p.SetModelo(receipt::TFscPosPrinterModelo::ppEscPosEpson);
    size_t bytes = 0;
    p.Device().OnEnviar = [&](std::string_view s) { bytes += s.size(); };
    p.SetPorta("hook");
    p.Esperar = [](int) {};
    p.Ativar();
    const std::string cupom = Cupom();
    for (auto _ : state) {
        p.Imprimir(cupom);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CupomEpson);

} // namespace

BENCHMARK_MAIN();
