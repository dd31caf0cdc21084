// The services' reply readers at growing item counts (2k, 8k and 32k
// items). These machines are shared and noisy, so each case reads its
// reply and the 2k-item reply of the same reader in turn, on the same
// thread, and prints:
//
//   BM_Ler<Leitor>/itens   x_2k: CPU time of this reply over the 2k-item
//                          reply (a reader linear in its items gives
//                          about 4 at 8k and 16 at 32k); us_item:
//                          microseconds per item; MB/s of reply text.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDV_BENCH=ON -DPDV_TESTS=OFF
//   cmake --build build/bench --target servicos_bench && taskset -c 2 build/bench/bench/servicos_bench
#include <benchmark/benchmark.h>
#include <time.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "nfe/services/dfeAdmCSCNFCe.h"
#include "nfe/services/dfeConsCad.h"
#include "nfe/services/dfeDistDFeInt.h"
#include "nfe/services/dfeDownloadNFe.h"
#include "nfe/services/dfeRetConsReciNFe.h"
#include "nfe/services/dfeRetConsSitNFe.h"
#include "nfe/services/dfeRetEnvEventoNFe.h"
#include "platform/dfessl/DFeSSL.h"

namespace {

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

double TempoCPU() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string GZipBase64(const std::string& dados) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string saida(deflateBound(&zs, static_cast<uLong>(dados.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    zs.avail_in = static_cast<uInt>(dados.size());
    zs.next_out = reinterpret_cast<Bytef*>(saida.data());
    zs.avail_out = static_cast<uInt>(saida.size());
    deflate(&zs, Z_FINISH);
    saida.resize(zs.total_out);
    deflateEnd(&zs);
    return platform::EncodeBase64(saida);
}

// A 44-digit key per item.
std::string Chave(int i) {
    std::string n = std::to_string(i);
    return "3524061234567800019555001" + std::string(19 - n.size(), '0') + n;
}

std::string Num(int i) { return std::to_string(100000000 + i); }

struct Leitor {
    std::string (*resposta)(const std::string& itens);
    std::function<std::string(int)> item;
    std::function<size_t(const std::string&)> ler;
};

const std::map<std::string, Leitor>& Leitores() {
    static const std::string resNFe = GZipBase64(
        "<resNFe xmlns=\"" + kNs + "\" versao=\"1.01\"><chNFe>" + Chave(1) +
        "</chNFe><CNPJ>12345678000195</CNPJ><xNome>Fornecedor Ltda</xNome><IE>111222333444</IE>"
        "<dhEmi>2024-06-10T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>150.25</vNF><digVal>ZGlnZXN0bw==</digVal>"
        "<dhRecbto>2024-06-10T10:00:05-03:00</dhRecbto><nProt>135240000000001</nProt><cSitNFe>1</cSitNFe></resNFe>");
    static const std::map<std::string, Leitor> leitores = {
        {"DocZip",
         {[](const std::string& itens) {
              return "<retDistDFeInt xmlns=\"" + kNs + "\" versao=\"1.01\"><tpAmb>1</tpAmb><verAplic>AN_1.7.0</verAplic>"
                     "<cStat>138</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
                     "<dhResp>2024-06-12T10:00:00-03:00</dhResp><ultNSU>000000000000050</ultNSU>"
                     "<maxNSU>000000000000050</maxNSU><loteDistDFeInt>" + itens + "</loteDistDFeInt></retDistDFeInt>";
          },
          [](int i) { return "<docZip NSU=\"" + Num(i) + "\" schema=\"resNFe_v1.01.xsd\">" + resNFe + "</docZip>"; },
          [](const std::string& x) {
              nfe::TRetDistDFeInt r;
              r.Leitor.Arquivo = x;
              r.LerXml();
              return r.docZip.size();
          }}},
        {"RetEvento",
         {[](const std::string& itens) {
              return "<retEnvEvento versao=\"1.00\" xmlns=\"" + kNs + "\"><idLote>1</idLote><tpAmb>2</tpAmb>"
                     "<verAplic>SP_1</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote processado</xMotivo>" +
                     itens + "</retEnvEvento>";
          },
          [](int i) {
              return "<retEvento versao=\"1.00\"><infEvento Id=\"ID" + Num(i) + "\"><tpAmb>2</tpAmb>"
                     "<verAplic>SP-NFe-1</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e "
                     "vinculado a NF-e</xMotivo><chNFe>" + Chave(i) + "</chNFe><tpEvento>110110</tpEvento>"
                     "<xEvento>Carta de Correcao registrada</xEvento><nSeqEvento>1</nSeqEvento>"
                     "<dhRegEvento>2024-06-11T09:00:02-03:00</dhRegEvento><nProt>" + Num(i) +
                     "</nProt></infEvento></retEvento>";
          },
          [](const std::string& x) {
              nfe::TRetEventoNFe r;
              r.Leitor.Arquivo = x;
              r.LerXml();
              return r.retEvento.Count();
          }}},
        {"ProtNFe",
         {[](const std::string& itens) {
              return "<retConsReciNFe versao=\"4.00\" xmlns=\"" + kNs + "\"><tpAmb>2</tpAmb><verAplic>SP_1</verAplic>"
                     "<nRec>351000000000001</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
                     "<dhRecbto>2024-06-11T09:00:02-03:00</dhRecbto>" + itens + "</retConsReciNFe>";
          },
          [](int i) {
              return "<protNFe versao=\"4.00\"><infProt Id=\"ID" + Num(i) + "\"><tpAmb>2</tpAmb><verAplic>SP-1</verAplic>"
                     "<chNFe>" + Chave(i) + "</chNFe><dhRecbto>2024-06-11T09:00:02-03:00</dhRecbto><nProt>" + Num(i) +
                     "</nProt><digVal>ZGlnZXN0byBkYSBub3Rh</digVal><cStat>100</cStat>"
                     "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
          },
          [](const std::string& x) {
              nfe::TRetConsReciNFe r;
              r.Leitor.Arquivo = x;
              r.LerXML();
              return static_cast<size_t>(r.ProtNFe.Count());
          }}},
        {"ProcEventoNFe",
         {[](const std::string& itens) {
              return "<retConsSitNFe versao=\"4.00\" xmlns=\"" + kNs + "\"><tpAmb>2</tpAmb><verAplic>SP_1</verAplic>"
                     "<cStat>100</cStat><xMotivo>Autorizado</xMotivo><cUF>35</cUF><chNFe>" + Chave(1) + "</chNFe>" +
                     itens + "</retConsSitNFe>";
          },
          [](int i) {
              return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110110" + Chave(1) +
                     "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>12345678000195</CNPJ><chNFe>" + Chave(1) +
                     "</chNFe><dhEvento>2024-06-11T09:00:00-03:00</dhEvento><tpEvento>110110</tpEvento>"
                     "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                     "<descEvento>Carta de Correcao</descEvento><xCorrecao>Texto</xCorrecao></detEvento></infEvento>"
                     "</evento><retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP-1</verAplic>"
                     "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado</xMotivo><chNFe>" + Chave(1) +
                     "</chNFe><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento>"
                     "<dhRegEvento>2024-06-11T09:00:02-03:00</dhRegEvento><nProt>" + Num(i) +
                     "</nProt></infEvento></retEvento></procEventoNFe>";
          },
          [](const std::string& x) {
              nfe::TRetConsSitNFe r;
              r.Leitor.Arquivo = x;
              r.LerXml();
              return r.procEventoNFe.size();
          }}},
        {"InfCad",
         {[](const std::string& itens) {
              return "<retConsCad versao=\"2.00\" xmlns=\"" + kNs + "\"><infCons><verAplic>SP_1</verAplic>"
                     "<cStat>111</cStat><xMotivo>Consulta cadastro com uma ocorrencia</xMotivo><UF>SP</UF>"
                     "<CNPJ>12345678000195</CNPJ><dhCons>2024-06-12T10:00:00-03:00</dhCons><cUF>35</cUF>" +
                     itens + "</infCons></retConsCad>";
          },
          [](int i) {
              return "<infCad><IE>" + Num(i) + "</IE><CNPJ>12345678000195</CNPJ><UF>SP</UF><cSit>1</cSit>"
                     "<indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe><xNome>Empresa Exemplo Ltda</xNome>"
                     "<xRegApur>NORMAL</xRegApur><CNAE>4711302</CNAE><dIniAtiv>2001-01-01</dIniAtiv>"
                     "<ender><xLgr>Rua Exemplo</xLgr><nro>100</nro><xBairro>Centro</xBairro><cMun>3550308</cMun>"
                     "<xMun>Sao Paulo</xMun><CEP>01001000</CEP></ender></infCad>";
          },
          [](const std::string& x) {
              nfe::TRetConsCad r;
              r.Leitor.Arquivo = x;
              r.LerXML();
              return r.InfCad.size();
          }}},
        {"RetNFe",
         {[](const std::string& itens) {
              return "<retDownloadNFe versao=\"1.00\" xmlns=\"" + kNs + "\"><tpAmb>1</tpAmb><verAplic>AN_1</verAplic>"
                     "<cStat>139</cStat><xMotivo>Pedido de Download processado</xMotivo>"
                     "<dhResp>2024-06-12T10:00:00-03:00</dhResp>" + itens + "</retDownloadNFe>";
          },
          [](int i) {
              return "<retNFe><chNFe>" + Chave(i) + "</chNFe><cStat>632</cStat>"
                     "<xMotivo>Solicitacao fora de prazo, a NF-e nao esta mais disponivel para download</xMotivo>"
                     "</retNFe>";
          },
          [](const std::string& x) {
              nfe::TRetDownloadNFe r;
              r.Leitor.Arquivo = x;
              r.LerXml();
              return r.retNFe.size();
          }}},
        {"DadosCsc",
         {[](const std::string& itens) {
              return "<retAdmCscNFCe versao=\"1.00\" xmlns=\"" + kNs + "\"><tpAmb>2</tpAmb><indOp>1</indOp>"
                     "<cStat>150</cStat><xMotivo>Consulta realizada</xMotivo>" + itens + "</retAdmCscNFCe>";
          },
          [](int i) {
              return "<dadosCsc><idCsc>" + std::to_string(i % 999999) +
                     "</idCsc><codigoCsc>0123456789ABCDEF</codigoCsc></dadosCsc>";
          },
          [](const std::string& x) {
              nfe::TRetAdmCSCNFCe r;
              r.Leitor.Arquivo = x;
              r.LerXml();
              return r.dadosCsc.size();
          }}},
    };
    return leitores;
}

std::string Resposta(const Leitor& l, int itens) {
    std::string corpo;
    for (int i = 0; i < itens; ++i) corpo += l.item(i);
    return l.resposta(corpo);
}

constexpr int kReferencia = 2048;

void BM_Ler(benchmark::State& state, const std::string& nome) {
    const Leitor& l = Leitores().at(nome);
    const int itens = static_cast<int>(state.range(0));
    const std::string referencia = Resposta(l, kReferencia);
    const std::string resposta = Resposta(l, itens);
    double tempo = 0, tempoReferencia = 0;
    for (auto _ : state) {
        double t0 = TempoCPU();
        if (l.ler(referencia) != static_cast<size_t>(kReferencia)) state.SkipWithError("itens perdidos (2k)");
        double t1 = TempoCPU();
        if (l.ler(resposta) != static_cast<size_t>(itens)) state.SkipWithError("itens perdidos");
        double t2 = TempoCPU();
        tempoReferencia += t1 - t0;
        tempo += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["x_2k"] = tempo / tempoReferencia;
    state.counters["us_item"] = tempo / n / itens * 1e6;
    state.counters["MB/s"] = static_cast<double>(resposta.size()) * n / tempo / 1e6;
}

void Registrar() {
    for (const auto& [nome, leitor] : Leitores())
        benchmark::RegisterBenchmark(("BM_Ler" + nome).c_str(), BM_Ler, nome)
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
