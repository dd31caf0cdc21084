#pragma once
// A small HTTP CONNECT proxy for the transport tests: plain TCP on an
// ephemeral loopback port, tunnels only to 127.0.0.1, optionally requires
// Basic authentication, and logs what it was asked for.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peers {

struct PedidoProxy {
    std::string Destino;   // "127.0.0.1:port" of the CONNECT line
    std::string Usuario;   // from Proxy-Authorization (empty when none)
    std::string Senha;
    int Resposta = 0;      // status the proxy answered
};

class TProxyTestServer {
public:
    // With a user name, CONNECT without the right credentials gets 407.
    explicit TProxyTestServer(std::string usuario = "", std::string senha = "");
    ~TProxyTestServer();
    TProxyTestServer(const TProxyTestServer&) = delete;
    TProxyTestServer& operator=(const TProxyTestServer&) = delete;

    int Porta() const { return FPorta; }
    std::vector<PedidoProxy> Pedidos() const;
    void Parar();

private:
    void Loop();
    void Atender(int fd);

    std::string FUsuario, FSenha;
    int FSocket = -1;
    int FPipe[2] = {-1, -1};
    int FPorta = 0;
    std::thread FThread;
    std::atomic<bool> FParando{false};
    mutable std::mutex FMutex;
    std::vector<PedidoProxy> FPedidos;
};

} // namespace peers
