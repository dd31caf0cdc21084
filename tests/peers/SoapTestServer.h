#pragma once
// HTTPS SOAP 1.2 test server standing in for the tax authorities' services.
// Listens on an ephemeral loopback port, requires a client certificate
// signed by the given CA, routes requests by path to scripted replies and
// logs every request it received. Only POST is served; an unknown path gets
// 404 with a SOAP fault.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace peers {

struct RespostaRoteirizada {
    int Status = 200;
    std::string Corpo;
    std::string ContentType = "application/soap+xml; charset=utf-8";
    int AtrasoMs = 0;   // wait this long before answering (cut short by Parar)
};

struct RequisicaoRecebida {
    std::string Caminho;
    std::string ContentType;
    std::string Corpo;
    std::string CertificadoCliente;   // the client certificate's subject, one line
};

class TSoapTestServer {
public:
    // certPem/keyPem: the server's certificate and key. acClientes: the CA
    // file client certificates must chain to; empty accepts clients without
    // a certificate.
    TSoapTestServer(const std::string& certPem, const std::string& keyPem, const std::string& acClientes);
    ~TSoapTestServer();
    TSoapTestServer(const TSoapTestServer&) = delete;
    TSoapTestServer& operator=(const TSoapTestServer&) = delete;

    // Every request to the path gets this reply.
    void Rota(const std::string& caminho, const RespostaRoteirizada& resposta);
    // Requests to the path get these replies in order; the last one repeats.
    void Roteiro(const std::string& caminho, const std::vector<RespostaRoteirizada>& respostas);

    int Porta() const { return FPorta; }
    // "https://127.0.0.1:<port>" + caminho
    std::string Url(const std::string& caminho) const;
    std::vector<RequisicaoRecebida> Requisicoes() const;
    void LimparRequisicoes();
    void Parar();

private:
    RespostaRoteirizada Proxima(const std::string& caminho, bool& achou);

    std::unique_ptr<httplib::SSLServer> FServidor;
    std::thread FThread;
    int FPorta = 0;
    mutable std::mutex FMutex;
    std::condition_variable FParou;
    bool FParando = false;
    std::map<std::string, std::vector<RespostaRoteirizada>> FRotas;
    std::vector<RequisicaoRecebida> FRequisicoes;
};

// A SOAP 1.2 envelope around the body text.
std::string EnvelopeSoap12(const std::string& corpo);

} // namespace peers
