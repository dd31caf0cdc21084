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
//                               as its client takes it in: the invoice
//                               component's client of the service calls the
//                               loopback test authority (run in a process of
//                               its own, which makes the reply), receives,
//                               converts, extracts, reads, reports and logs
//                               it. Status replies of 30 MB of empty
//                               elements (0), of elements of 250 attributes
//                               (1), of "x<!---->" (4), of "<?a?>" (5), all
//                               refused before parsing, and of empty CDATA
//                               sections (6); the most nodes a reply may
//                               carry, the rest of the 30 MB as text (2); a
//                               distribution of 50 documents of 600 KB (3);
//                               a 29 MB distribution of four documents that
//                               inflate to the 64 MiB quota and a 29 MB
//                               xMotivo (7); a download of ten notes of 990
//                               items written out in full, compact (8) and
//                               in the real note's indented shape (9), the
//                               largest real reply; 30 MB in ISO-8859-1,
//                               half its letters accented (10). Floods of
//                               empty items, one per reader of items: 1.7
//                               million <docZip>A</docZip> (11), 2.5 million
//                               <protNFe/> in a batch result (12), 1.8
//                               million <infCad/> in a register reply (13),
//                               1.8 million <procEventoNFe/> in a situation
//                               reply (14), 900 thousand <retNFe> in a
//                               download (15), 5 million <ret/> of the
//                               recipient query (16) and 2.7 million
//                               <dadosCsc/> (17). pico_MB: the peak above
//                               the memory in use before the call;
//                               processo_MB: the client process's whole
//                               peak; lida: 1 when the call succeeded;
//                               recusada: 1 when the reply was refused
//                               before it was read. Run each shape in a
//                               process of its own
//                               (--benchmark_filter=BM_PicoDeMemoria/N/):
//                               memory a shape before it freed stays with
//                               the process and hides the next one's peak.
//   BM_RemoverCodigosCSC/bytes  one security code of that size emptied.
//   BM_ApagarCodigosCSC/codigos codes of as many lengths removed from 8 MB.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDV_BENCH=ON -DPDV_TESTS=OFF
//   cmake --build build/bench --target respostas_bench && taskset -c 2 build/bench/bench/respostas_bench
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/GZip.h"
#include "bench/Memoria.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeConsulta.h"
#include "nfe/services/FscNFeConsultaCadastro.h"
#include "nfe/services/FscNFeRetRecepcao.h"
#include "nfe/services/FscNFeStatusServico.h"
#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeAdmCSCNFCe.h"
#include "nfe/services/dfeDistDFeInt.h"
#include "nfe/services/dfeDownloadNFe.h"
#include "nfe/services/dfeXmlRecebido.h"
#include "tests/nfe/services/RespostasComItens.h"
#include "tests/peers/DocumentosTeste.h"
#include "tests/peers/SoapTestServer.h"
#include "tests/peers/TestPki.h"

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

std::string Repetido(const std::string& peca, std::size_t tamanho = kTamanhoGrande) {
    std::string r;
    r.reserve(tamanho + peca.size());
    while (r.size() < tamanho) r += peca;
    return r;
}

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

// The client that takes each shape in: the service whose reply it is.
enum class TServico { Status, Distribuicao, Download, Recibo, Cadastro, Situacao, Destinadas, CSC };

struct TForma {
    TServico Servico;
    std::function<std::string()> Resposta;
};

std::string RetStatus(const std::string& miolo) {
    return Envelope("<retConsStatServ xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><cStat>107</cStat>"
                    "<xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF>" + miolo + "</retConsStatServ>");
}

std::string RetDist(const std::string& motivo, const std::string& docZips) {
    return Envelope("<retDistDFeInt xmlns=\"" + kNs + "\" versao=\"1.01\"><tpAmb>2</tpAmb><cStat>138</cStat><xMotivo>" +
                    motivo + "</xMotivo><ultNSU>000000000000050</ultNSU><maxNSU>000000000000050</maxNSU>"
                             "<loteDistDFeInt>" + docZips + "</loteDistDFeInt></retDistDFeInt>");
}

std::string RetDownload(const std::string& itens) {
    return Envelope("<retDownloadNFe xmlns=\"" + kNs + "\" versao=\"1.00\"><tpAmb>2</tpAmb><cStat>139</cStat>"
                    "<xMotivo>Pedido de Download processado</xMotivo>" + itens + "</retDownloadNFe>");
}

// A download of ten authorised notes of 990 items, each written out in full
// in the shape nota gives.
std::string DezNotas(std::string (*nota)(const std::string& chave, int itens)) {
    std::string corpo;
    for (int i = 1; i <= 10; ++i) {
        const std::string chave = nfe::teste::ChaveDoItem(i);
        corpo += "<retNFe><chNFe>" + chave + "</chNFe><cStat>140</cStat><xMotivo>Download disponibilizado"
                 "</xMotivo><procNFe>" + nota(chave, 990) + "</procNFe></retNFe>";
    }
    return RetDownload(corpo);
}

// The shapes, by number (see the top of the file).
std::vector<TForma> Formas() {
    using S = TServico;
    return {
        /* 0 */ {S::Status, [] { return RetStatus(Repetido("<a/>")); }},
        /* 1 */ {S::Status, [] { return RetStatus(Repetido("<x" + Atributos(250, "a") + "/>")); }},
        /* 2 */ {S::Status, [] {
            // Every element an element and a text node, every attribute a
            // node and its text: the most nodes a reply may carry, the rest
            // as text.
            std::string corpo;
            corpo.reserve(kTamanhoGrande + 1024);
            const std::size_t pecas = (nfe::kMaximoNosPorTexto - 100) / 4;
            for (std::size_t i = 0; i < pecas; ++i) corpo += "<a b=\"1\">x</a>";
            corpo += "<t>" + std::string(kTamanhoGrande - corpo.size(), 't') + "</t>";
            return RetStatus(corpo);
        }},
        /* 3 */ {S::Distribuicao, [] {
            // 50 documents of 600 KB that hardly compress.
            static const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::mt19937 rng(7);
            std::string corpo;
            for (int i = 0; i < 50; ++i) {
                std::string doc = "<resEvento xmlns=\"" + kNs + "\" versao=\"1.01\"><xEvento>";
                while (doc.size() < 600'000) doc += alfabeto[rng() % alfabeto.size()];
                doc += "</xEvento></resEvento>";
                corpo += "<docZip NSU=\"" + std::to_string(1000 + i) + "\" schema=\"resEvento_v1.01.xsd\">" +
                         GZipBase64(doc) + "</docZip>";
            }
            return RetDist("Documento(s) localizado(s)", corpo);
        }},
        /* 4 */ {S::Status, [] { return RetStatus(Repetido("x<!---->")); }},
        /* 5 */ {S::Status, [] { return RetStatus(Repetido("<?a?>")); }},
        /* 6 */ {S::Status, [] { return RetStatus(Repetido("<![CDATA[]]>")); }},
        /* 7 */ {S::Distribuicao, [] {
            // Four documents of 16 MiB that shrink to almost nothing: the
            // reply's whole inflation quota; the reason fills the rest.
            const std::string doc = "<resEvento xmlns=\"" + kNs + "\" versao=\"1.01\"><xEvento>" +
                                    std::string((16u << 20) - 200, 'e') + "</xEvento></resEvento>";
            const std::string zip = GZipBase64(doc);
            std::string corpo;
            for (int i = 0; i < 4; ++i)
                corpo += "<docZip NSU=\"" + std::to_string(1000 + i) + "\" schema=\"resEvento_v1.01.xsd\">" + zip +
                         "</docZip>";
            return RetDist(std::string(29'000'000, 'm'), corpo);
        }},
        /* 8 */ {S::Download, [] { return DezNotas(&nfe::teste::NotaCompleta); }},
        /* 9 */ {S::Download, [] { return DezNotas(&nfe::teste::NotaNaFormaReal); }},
        /* 10 */ {S::Status, [] {
            // Reasons of 200 letters, every other one accented: each takes
            // two bytes in UTF-8.
            std::string motivo;
            for (int i = 0; i < 100; ++i) motivo += "a\xE7";
            return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                   RetStatus("<x>" + Repetido("<protNFe><xMotivo>" + motivo + "</xMotivo></protNFe>") + "</x>");
        }},
        // Floods of empty items under the transport cap and every limit of
        // nodes, one per reader of items.
        /* 11 */ {S::Distribuicao, [] { return RetDist("ok", Repetido("<docZip>A</docZip>")); }},
        /* 12 */ {S::Recibo, [] {
            return Envelope("<retConsReciNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                            "<nRec>351000000000001</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo>"
                            "<cUF>35</cUF>" + Repetido("<protNFe/>", 25'000'000) + "</retConsReciNFe>");
        }},
        /* 13 */ {S::Cadastro, [] {
            return Envelope("<retConsCad xmlns=\"" + kNs + "\" versao=\"2.00\"><infCons><verAplic>SP</verAplic>"
                            "<cStat>111</cStat><xMotivo>Consulta cadastro com uma ocorrencia</xMotivo><UF>SP</UF>"
                            "<CNPJ>12345678000195</CNPJ><cUF>35</cUF>" + Repetido("<infCad/>", 16'000'000) +
                            "</infCons></retConsCad>");
        }},
        /* 14 */ {S::Situacao, [] {
            return Envelope("<retConsSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><cStat>100</cStat>"
                            "<xMotivo>Autorizado o uso da NF-e</xMotivo><cUF>35</cUF><chNFe>" +
                            std::string(peers::kChaveNFeTeste) + "</chNFe>" + Repetido("<procEventoNFe/>", 28'000'000) +
                            "</retConsSitNFe>");
        }},
        /* 15 */ {S::Download, [] {
            const std::string item = "<retNFe><cStat>1</cStat></retNFe>";
            return RetDownload(Repetido(item, 900'000 * item.size()));
        }},
        /* 16 */ {S::Destinadas, [] {
            return Envelope("<retConsNFeDest xmlns=\"" + kNs + "\" versao=\"1.01\"><tpAmb>2</tpAmb><cStat>138</cStat>"
                            "<xMotivo>ok</xMotivo><indCont>0</indCont><ultNSU>1</ultNSU>" + Repetido("<ret/>") +
                            "</retConsNFeDest>");
        }},
        /* 17 */ {S::CSC, [] {
            return Envelope("<retAdmCscNFCe xmlns=\"" + kNs + "\" versao=\"1.00\"><tpAmb>2</tpAmb><indOp>1</indOp>"
                            "<cStat>150</cStat><xMotivo>ok</xMotivo>" + Repetido("<dadosCsc/>") + "</retAdmCscNFCe>");
        }},
    };
}

// The loopback test authority serving one reply to every request, in a
// process of its own: the reply is made there, and what is measured here is
// the client alone.
class TAutoridadeAParte {
public:
    explicit TAutoridadeAParte(const std::function<std::string()>& resposta) {
        const peers::TestPki& pki = peers::TestPki::Obter();
        int canal[2];
        if (pipe(canal) != 0) throw std::runtime_error("pipe");
        FPid = fork();
        if (FPid < 0) throw std::runtime_error("fork");
        if (FPid == 0) {
            close(canal[0]);
            peers::TSoapTestServer servidor(pki.ServidorPem, pki.ServidorKey, pki.AcPem);
            std::string texto = resposta();
            const long long dados[2] = {servidor.Porta(), static_cast<long long>(texto.size())};
            servidor.Rota("/r", {200, std::move(texto)});
            if (write(canal[1], dados, sizeof dados) != sizeof dados) _exit(1);
            for (;;) pause();
        }
        close(canal[1]);
        long long dados[2] = {};
        const bool lida = read(canal[0], dados, sizeof dados) == sizeof dados;
        FPorta = static_cast<int>(dados[0]);
        FTamanho = static_cast<std::size_t>(dados[1]);
        close(canal[0]);
        if (!lida) throw std::runtime_error("a autoridade de teste não começou");
    }
    ~TAutoridadeAParte() {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    TAutoridadeAParte(const TAutoridadeAParte&) = delete;
    TAutoridadeAParte& operator=(const TAutoridadeAParte&) = delete;

    std::string Url() const { return "https://127.0.0.1:" + std::to_string(FPorta) + "/r"; }
    // The reply's size in bytes.
    std::size_t Tamanho() const { return FTamanho; }

private:
    pid_t FPid = -1;
    int FPorta = 0;
    std::size_t FTamanho = 0;
};

// An invoice component whose every service is the authority's one address,
// with the test PKI's client certificate and its CA as the only one trusted.
class TCliente {
public:
    explicit TCliente(const std::string& url) {
        char modelo[] = "/tmp/pdv-bench-XXXXXX";
        if (!mkdtemp(modelo)) throw std::runtime_error("mkdtemp");
        FPasta = modelo;
        const std::string w = "http://www.portalfiscal.inf.br/nfe/wsdl/";
        std::ofstream(FPasta + "/servicos.ini")
            << "[WSDL_NFe]\nNfeStatusServico_4.00=" << w << "NFeStatusServico4\n"
            << "[SoapAction_NFe]\nNfeStatusServico_4.00=" << w << "NFeStatusServico4/nfeStatusServicoNF\n"
            << "[NFe_SP_H]\nWSDL=WSDL_NFe\nSoapAction=SoapAction_NFe\nNfeStatusServico_4.00=" << url
            << "\nNfeConsultaProtocolo_4.00=" << url << "\nNfeRetAutorizacao_4.00=" << url
            << "\nNfeConsultaCadastro_4.00=" << url << "\n[NFe_AN_H]\nNfeConsultaDest_4.00=" << url
            << "\nNfeDownloadNF_4.00=" << url << "\nNFeDistribuicaoDFe_4.00=" << url
            << "\n[NFCe_AN_H]\nUsar=NFe_AN_H\n[NFCe_SP_H]\nAdministrarCSCNFCe_4.00=" << url << "\n";
        const peers::TestPki& pki = peers::TestPki::Obter();
        nfe::TConfiguracoesNFe& conf = Comp.Configuracoes();
        conf.Arquivos().SetIniServicos(FPasta + "/servicos.ini");
        conf.Arquivos().SetPathSalvar(FPasta + "/salvar");
        conf.Arquivos().SetPathSchemas(std::string(PDV_SCHEMAS_DIR) + "/PL_009_V4/");
        conf.Geral().SetVersaoDF(nfe::TdfeVersaoDF::ve400);
        conf.Geral().SetSalvar(false);
        conf.WebServices().SetUF("SP");
        conf.WebServices().SetAmbiente(nfe::TdfeTipoAmbiente::taHomologacao);
        conf.WebServices().SetPathCABundle(pki.AcPem);
        conf.WebServices().SetTimeOut(600'000);
        conf.Certificados().SetArquivoPFX(pki.ClientePfx);
        conf.Certificados().SetSenha(peers::TestPki::Senha);
        Comp.OnGerarLog = [](const std::string&, bool& tratado) { tratado = false; };
    }
    ~TCliente() { std::filesystem::remove_all(FPasta); }

    // One call of the service; Recusada when the reply was refused before
    // it was read.
    bool Chamar(TServico servico, bool& Recusada) {
        Recusada = false;
        try {
            nfe::TWebServices& ws = Comp.WebServices();
            switch (servico) {
                case TServico::Status: return ws.StatusServico().Executar();
                case TServico::Distribuicao: return Comp.DistribuicaoDFePorUltNSU(35, "12345678000195", "0");
                case TServico::Download: {
                    nfe::TDownloadNFe& d = Comp.DownloadNFe().Download();
                    d.CNPJ = "12345678000195";
                    d.Chaves.clear();
                    for (int i = 1; i <= 10; ++i) d.Chaves.push_back({nfe::teste::ChaveDoItem(i)});
                    return Comp.Download();
                }
                case TServico::Recibo:
                    ws.Recibo().SetRecibo("351000000000001");
                    return ws.Recibo().Executar();
                case TServico::Cadastro:
                    ws.ConsultaCadastro().SetCNPJ("12345678000195");
                    return ws.ConsultaCadastro().Executar();
                case TServico::Situacao:
                    ws.Consulta().SetNFeChave(peers::kChaveNFeTeste);
                    return ws.Consulta().Executar();
                case TServico::Destinadas:
                    return Comp.ConsultaNFeDest("12345678000195", nfe::TdfeIndicadorNFe::inTodas,
                                                nfe::TdfeIndicadorEmissor::ieTodos, "0");
                case TServico::CSC: return Comp.AdministrarCSC("12345678", nfe::TdfeIndOperacao::ioConsultaCSC, 0, "");
            }
        } catch (const std::exception& e) {
            Recusada = std::string(e.what()).find("Resposta recusada antes da leitura") != std::string::npos;
        }
        return false;
    }

    nfe::TFscNFe Comp;

private:
    std::string FPasta;
};

void BM_PicoDeMemoria(benchmark::State& state) {
    const TForma forma = Formas().at(static_cast<std::size_t>(state.range(0)));
    TAutoridadeAParte autoridade(forma.Resposta);
    TCliente cliente(autoridade.Url());
    bool lida = false;
    bool recusada = false;
    const double antes = bench_memoria::StatusKB("VmRSS") * 1024;
    const double acima = bench_memoria::PicoAcima([&] { lida = cliente.Chamar(forma.Servico, recusada); });
    for (auto _ : state) {
        bool r = false;
        benchmark::DoNotOptimize(cliente.Chamar(forma.Servico, r));
    }
    state.counters["MB_resposta"] = static_cast<double>(autoridade.Tamanho()) / 1e6;
    state.counters["pico_MB"] = acima / 1e6;
    state.counters["processo_MB"] = (antes + acima) / 1e6;
    state.counters["lida"] = lida ? 1 : 0;
    state.counters["recusada"] = recusada ? 1 : 0;
}
BENCHMARK(BM_PicoDeMemoria)->DenseRange(0, 17)->Iterations(2)->Unit(benchmark::kMillisecond);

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
