#include "tests/peers/SoapTestServer.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <stdexcept>

namespace peers {

namespace {

std::string SujeitoDoCliente(const SSL* ssl) {
    if (!ssl) return {};
    X509* cert = SSL_get1_peer_certificate(ssl);
    if (!cert) return {};
    char buf[512] = {};
    X509_NAME_oneline(X509_get_subject_name(cert), buf, sizeof buf);
    X509_free(cert);
    return buf;
}

} // namespace

std::string EnvelopeSoap12(const std::string& corpo) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>" +
           corpo + "</soap12:Body></soap12:Envelope>";
}

TSoapTestServer::TSoapTestServer(const std::string& certPem, const std::string& keyPem,
                                 const std::string& acClientes) {
    FServidor = std::make_unique<httplib::SSLServer>(certPem.c_str(), keyPem.c_str(),
                                                     acClientes.empty() ? nullptr : acClientes.c_str());
    if (!FServidor->is_valid()) throw std::runtime_error("servidor SOAP de teste: certificado ou chave inválidos");
    FServidor->set_payload_max_length(16u * 1024u * 1024u);
    FServidor->set_keep_alive_max_count(1);
    FServidor->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> t(FMutex);
            FRequisicoes.push_back({req.path, req.get_header_value("Content-Type"), req.body, SujeitoDoCliente(req.ssl)});
        }
        bool achou = false;
        const RespostaRoteirizada r = Proxima(req.path, achou);
        if (!achou) {
            res.status = 404;
            res.set_content(EnvelopeSoap12("<soap12:Fault><soap12:Code><soap12:Value>soap12:Receiver</soap12:Value>"
                                           "</soap12:Code><soap12:Reason><soap12:Text xml:lang=\"pt\">Rota "
                                           "desconhecida</soap12:Text></soap12:Reason></soap12:Fault>"),
                            "application/soap+xml; charset=utf-8");
            return;
        }
        if (r.AtrasoMs > 0) {
            std::unique_lock<std::mutex> t(FMutex);
            FParou.wait_for(t, std::chrono::milliseconds(r.AtrasoMs), [this] { return FParando; });
        }
        res.status = r.Status;
        res.set_content(r.Corpo, r.ContentType.c_str());
    });
    FPorta = FServidor->bind_to_any_port("127.0.0.1");
    if (FPorta <= 0) throw std::runtime_error("servidor SOAP de teste: porta não obtida");
    FThread = std::thread([this] { FServidor->listen_after_bind(); });
    // stop() only reaches a server that is already accepting.
    for (int i = 0; i < 500 && !FServidor->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TSoapTestServer::~TSoapTestServer() { Parar(); }

void TSoapTestServer::Parar() {
    {
        std::lock_guard<std::mutex> t(FMutex);
        FParando = true;
    }
    FParou.notify_all();
    if (FServidor) FServidor->stop();
    if (FThread.joinable()) FThread.join();
}

void TSoapTestServer::Rota(const std::string& caminho, const RespostaRoteirizada& resposta) {
    Roteiro(caminho, {resposta});
}

void TSoapTestServer::Roteiro(const std::string& caminho, const std::vector<RespostaRoteirizada>& respostas) {
    std::lock_guard<std::mutex> t(FMutex);
    FRotas[caminho] = respostas;
}

RespostaRoteirizada TSoapTestServer::Proxima(const std::string& caminho, bool& achou) {
    std::lock_guard<std::mutex> t(FMutex);
    auto it = FRotas.find(caminho);
    achou = it != FRotas.end() && !it->second.empty();
    if (!achou) return {};
    RespostaRoteirizada r = it->second.front();
    if (it->second.size() > 1) it->second.erase(it->second.begin());
    return r;
}

std::string TSoapTestServer::Url(const std::string& caminho) const {
    return "https://127.0.0.1:" + std::to_string(FPorta) + caminho;
}

std::vector<RequisicaoRecebida> TSoapTestServer::Requisicoes() const {
    std::lock_guard<std::mutex> t(FMutex);
    return FRequisicoes;
}

void TSoapTestServer::LimparRequisicoes() {
    std::lock_guard<std::mutex> t(FMutex);
    FRequisicoes.clear();
}

} // namespace peers
