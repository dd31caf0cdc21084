// Replies of the services taken apart before their readers see them, at
// growing sizes: the bytes per second stay flat (linear time), whatever a
// server puts in the reply; and the peak memory of a reply as large as the
// transport takes (30 MB, under its 32 MiB cap), in the shapes that cost
// most.
//
//   BM_ExtrairDocumentoSoap/tipo/bytes  the SOAP document of a reply: plain
//                               items (0, read); one element flooded with
//                               attributes (1); elements of 256 attributes
//                               each (2); prefixed names under 256 namespace
//                               declarations in scope (3). 1 to 3 are
//                               refused before parsing once they pass the
//                               limits of attributes, at once.
//   BM_PicoDeMemoria/forma      one reply as large as the transport takes,
//                               as its client takes it in: out of its
//                               envelope and read. 30 MB of empty elements
//                               (0), of elements of 250 attributes (1), of
//                               "x<!---->" (4), of "<?a?>" (5) and of empty
//                               CDATA sections (6), all refused before
//                               parsing; the most nodes a reply may carry,
//                               the rest of the 30 MB as text (2); a
//                               distribution of 50 documents of 600 KB (3);
//                               a 29 MB distribution of four documents that
//                               inflate to the 64 MiB quota and a 29 MB
//                               xMotivo (7); a download of ten notes of 990
//                               items written out in full, compact (8) and
//                               in the real note's indented shape (9), the
//                               largest real reply; 30 MB in ISO-8859-1,
//                               half its letters accented, converted to
//                               UTF-8 before it is read (10). pico_MB: the
//                               peak above the memory in use before (the
//                               reply itself); processo_MB: the process's
//                               whole peak; recusada: 1 when refused (or
//                               no document came out). Run
//                               each shape in a process of its own
//                               (--benchmark_filter=BM_PicoDeMemoria/N/):
//                               memory a shape before it freed stays with
//                               the process and hides the next one's peak.
//   BM_RemoverCodigosCSC/bytes  one security code of that size emptied.
//   BM_ApagarCodigosCSC/codigos codes of as many lengths removed from 8 MB.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDV_BENCH=ON -DPDV_TESTS=OFF
//   cmake --build build/bench --target respostas_bench && taskset -c 2 build/bench/bench/respostas_bench
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/GZip.h"
#include "bench/Memoria.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/services/dfeAdmCSCNFCe.h"
#include "nfe/services/dfeDistDFeInt.h"
#include "nfe/services/dfeXmlRecebido.h"
#include "tests/nfe/services/RespostasComItens.h"

namespace {

std::string Atributos(int n, const std::string& prefixo) {
    std::string r;
    for (int i = 0; i < n; ++i) r += " " + prefixo + std::to_string(i) + "=\"1\"";
    return r;
}

std::string Resposta(int tipo, std::size_t tamanho) {
    std::string corpo;
    if (tipo == 0) {
        // Protocols with a long reason: four elements in 480 bytes.
        const std::string item = "<protNFe versao=\"4.00\"><infProt><cStat>100</cStat><xMotivo>" +
                                 std::string(400, 'm') + "</xMotivo></infProt></protNFe>";
        while (corpo.size() < tamanho) corpo += item;
    }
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

std::string Envelope(const std::string& corpo) {
    return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>" + corpo +
           "</soap:Body></soap:Envelope>";
}

using bench_gzip::GZipBase64;

constexpr std::size_t kTamanhoGrande = 30'000'000;

std::string Repetido(const std::string& peca) {
    std::string r;
    r.reserve(kTamanhoGrande + peca.size());
    while (r.size() < kTamanhoGrande) r += peca;
    return r;
}

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

std::string RespostaGrande(int forma) {
    switch (forma) {
        case 0: return Envelope("<ret>" + Repetido("<a/>") + "</ret>");
        case 1: return Envelope("<ret>" + Repetido("<x" + Atributos(250, "a") + "/>") + "</ret>");
        case 4: return Envelope("<ret>" + Repetido("x<!---->") + "</ret>");
        case 5: return Envelope("<ret>" + Repetido("<?a?>") + "</ret>");
        case 6: return Envelope("<ret>" + Repetido("<![CDATA[]]>") + "</ret>");
        default: break;
    }
    std::string corpo;
    corpo.reserve(kTamanhoGrande + 1024);
    if (forma == 2) {
        // Every element an element and a text node, every attribute a node
        // and its text: the most nodes a reply may carry, the rest as text.
        const std::size_t pecas = (nfe::kMaximoNosPorTexto - 100) / 4;
        for (std::size_t i = 0; i < pecas; ++i) corpo += "<a b=\"1\">x</a>";
        corpo += "<t>" + std::string(kTamanhoGrande - corpo.size(), 't') + "</t>";
        return Envelope("<ret>" + corpo + "</ret>");
    }
    if (forma == 8 || forma == 9) {
        // Ten authorised notes of 990 items, each written out in full:
        // compact (8), or in the real note's indented shape (9).
        for (int i = 1; i <= 10; ++i) {
            const std::string chave = nfe::teste::ChaveDoItem(i);
            corpo += "<retNFe><chNFe>" + chave + "</chNFe><cStat>140</cStat><xMotivo>Download "
                     "disponibilizado</xMotivo><procNFe>" +
                     (forma == 8 ? nfe::teste::NotaCompleta(chave, 990) : nfe::teste::NotaNaFormaReal(chave, 990)) +
                     "</procNFe></retNFe>";
        }
        return Envelope("<retDownloadNFe xmlns=\"" + kNs + "\" versao=\"1.00\"><tpAmb>1</tpAmb><cStat>139</cStat>"
                        "<xMotivo>Pedido de Download processado</xMotivo>" + corpo + "</retDownloadNFe>");
    }
    if (forma == 10) {
        // Reasons of 200 letters, every other one accented: each takes two
        // bytes in UTF-8.
        std::string motivo;
        for (int i = 0; i < 100; ++i) motivo += "a\xE7";
        const std::string item = "<protNFe><xMotivo>" + motivo + "</xMotivo></protNFe>";
        return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Envelope("<ret>" + Repetido(item) + "</ret>");
    }
    std::string motivo = "Documento(s) localizado(s)";
    if (forma == 7) {
        // Four documents of 16 MiB that shrink to almost nothing: the
        // reply's whole inflation quota; the reason fills the rest.
        const std::string doc = "<resEvento xmlns=\"" + kNs + "\" versao=\"1.01\"><xEvento>" +
                                std::string((16u << 20) - 200, 'e') + "</xEvento></resEvento>";
        const std::string zip = GZipBase64(doc);
        for (int i = 0; i < 4; ++i)
            corpo += "<docZip NSU=\"" + std::to_string(1000 + i) + "\" schema=\"resEvento_v1.01.xsd\">" + zip +
                     "</docZip>";
        motivo = std::string(29'000'000, 'm');
    } else {
        // A distribution of 50 documents of 600 KB that hardly compress.
        static const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::mt19937 rng(7);
        for (int i = 0; i < 50; ++i) {
            std::string doc = "<resEvento xmlns=\"" + kNs + "\" versao=\"1.01\"><xEvento>";
            while (doc.size() < 600'000) doc += alfabeto[rng() % alfabeto.size()];
            doc += "</xEvento></resEvento>";
            corpo += "<docZip NSU=\"" + std::to_string(1000 + i) + "\" schema=\"resEvento_v1.01.xsd\">" +
                     GZipBase64(doc) + "</docZip>";
        }
    }
    return Envelope("<retDistDFeInt xmlns=\"" + kNs + "\" versao=\"1.01\"><cStat>138</cStat><xMotivo>" + motivo +
                    "</xMotivo><loteDistDFeInt>" + corpo + "</loteDistDFeInt></retDistDFeInt>");
}

// What a client does with the reply: the document out of the envelope, and
// read by its reader. False when it is refused before parsing.
bool Ler(const std::string& resposta, int forma) {
    try {
        const bool distribuicao = forma == 3 || forma == 7;
        const bool download = forma == 8 || forma == 9;
        const std::string documento = nfe::ExtrairDocumentoSoap(
            resposta, distribuicao ? "retDistDFeInt" : download ? "retDownloadNFe" : "ret");
        if (distribuicao) {
            nfe::TRetDistDFeInt r;
            r.Leitor.Arquivo = documento;
            r.LerXml();
            benchmark::DoNotOptimize(r.docZip.size());
        }
        if (download) {
            nfe::TRetDownloadNFe r;
            r.Leitor.Arquivo = documento;
            r.LerXml();
            for (const nfe::TRetNFeCollectionItem& n : r.retNFe)
                if (!n.Erro.empty() || n.procNFe.empty()) return false;
        }
        benchmark::DoNotOptimize(documento.size());
        return !documento.empty();
    } catch (const nfe::EFscDFeException&) {
        return false;
    }
}

void BM_PicoDeMemoria(benchmark::State& state) {
    const int forma = static_cast<int>(state.range(0));
    const std::string resposta = RespostaGrande(forma);
    bool lida = false;
    const double antes = bench_memoria::StatusKB("VmRSS") * 1024;
    const double acima = bench_memoria::PicoAcima([&] { lida = Ler(resposta, forma); });
    for (auto _ : state) benchmark::DoNotOptimize(Ler(resposta, forma));
    state.counters["MB_resposta"] = static_cast<double>(resposta.size()) / 1e6;
    state.counters["pico_MB"] = acima / 1e6;
    state.counters["processo_MB"] = (antes + acima) / 1e6;
    state.counters["recusada"] = lida ? 0 : 1;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(resposta.size()));
}
BENCHMARK(BM_PicoDeMemoria)->DenseRange(0, 10)->Iterations(2)->Unit(benchmark::kMillisecond);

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
