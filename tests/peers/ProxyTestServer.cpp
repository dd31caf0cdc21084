/*
 * Accepts CONNECT requests on one background thread, one client after another. Loop waits for a
 * connection and hands it to Atender, which parses the head, picks a status, logs the request and,
 * on 200, relays bytes until a side closes, ten idle seconds pass or the server stops. The log is
 * shared with the caller's thread under FMutex. Parar, also run by the destructor, wakes the
 * thread through a pipe and joins it.
 */
#include "tests/peers/ProxyTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace peers {

namespace {

// EVP_DecodeBlock counts padding as data, so one byte is dropped for each trailing '='. "YTo="
// decodes to 3 bytes and is cut to the 2 of "a:". A length not divisible by 4 gives an empty
// string.
std::string DecodificarBase64(const std::string& s) {
    if (s.empty() || s.size() % 4 != 0) return {};
    std::string r(s.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                  reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    if (n < 0) return {};
    r.resize(static_cast<std::size_t>(n));
    if (s.back() == '=') r.pop_back();
    if (s[s.size() - 2] == '=') r.pop_back();
    return r;
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that would end the process.
void EnviarTudo(int fd, const std::string& s) {
    std::size_t enviado = 0;
    while (enviado < s.size()) {
        const ssize_t n = send(fd, s.data() + enviado, s.size() - enviado, MSG_NOSIGNAL);
        if (n <= 0) return;
        enviado += static_cast<std::size_t>(n);
    }
}

} // namespace

TProxyTestServer::TProxyTestServer(std::string usuario, std::string senha)
    : FUsuario(std::move(usuario)), FSenha(std::move(senha)) {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port stays 0, so the kernel picks a free port and getsockname reads it back.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FSocket, 8) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &n) != 0 || pipe(FPipe) != 0)
        throw std::runtime_error("proxy de teste: porta não obtida");
    FPorta = ntohs(a.sin_port);
    FThread = std::thread([this] { Loop(); });
}

TProxyTestServer::~TProxyTestServer() { Parar(); }

void TProxyTestServer::Parar() {
    // The exchange lets only the first call through, so the destructor after an explicit Parar
    // does not close the descriptors twice.
    if (FParando.exchange(true)) return;
    const char c = 'x';
    (void)!write(FPipe[1], &c, 1);
    // The byte is not read back, so the pipe stays readable for both the tunnel and Loop. Joining
    // comes before closing because the thread still polls these descriptors.
    if (FThread.joinable()) FThread.join();
    close(FSocket);
    close(FPipe[0]);
    close(FPipe[1]);
}

std::vector<PedidoProxy> TProxyTestServer::Pedidos() const {
    std::lock_guard<std::mutex> t(FMutex);
    return FPedidos;
}

void TProxyTestServer::Loop() {
    while (!FParando) {
        pollfd pfd[2] = {{FSocket, POLLIN, 0}, {FPipe[0], POLLIN, 0}};
        if (poll(pfd, 2, -1) <= 0) continue;
        if (pfd[1].revents) return;
        const int fd = accept(FSocket, nullptr, nullptr);
        if (fd < 0) continue;
        Atender(fd);
        close(fd);
    }
}

void TProxyTestServer::Atender(int fd) {
    // The request head, up to the blank line.
    std::string cabecalho;
    char buf[16384];
    while (cabecalho.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0 || cabecalho.size() > 65536) return;
        cabecalho.append(buf, static_cast<std::size_t>(n));
    }
    PedidoProxy pedido;
    const auto fimLinha = cabecalho.find("\r\n");
    const std::string primeira = cabecalho.substr(0, fimLinha);
    if (primeira.rfind("CONNECT ", 0) == 0) pedido.Destino = primeira.substr(8, primeira.find(' ', 8) - 8);
    // The lower-case copy only locates the header. The credentials are cut from the original at
    // the same offset, since base64 is case-sensitive.
    std::string minusculo = cabecalho;
    for (auto& c : minusculo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto auth = minusculo.find("\r\nproxy-authorization: basic ");
    if (auth != std::string::npos) {
        const auto ini = auth + 29;
        const std::string credenciais = DecodificarBase64(cabecalho.substr(ini, cabecalho.find("\r\n", ini) - ini));
        // Splits at the first colon, so a password may contain colons: "ana:x:y" gives "ana" and
        // "x:y".
        const auto dp = credenciais.find(':');
        pedido.Usuario = credenciais.substr(0, dp);
        if (dp != std::string::npos) pedido.Senha = credenciais.substr(dp + 1);
    }

    // Logs before sending, so a client that has read the reply already finds its request in
    // Pedidos.
    auto responder = [&](int status, const std::string& texto) {
        pedido.Resposta = status;
        {
            std::lock_guard<std::mutex> t(FMutex);
            FPedidos.push_back(pedido);
        }
        EnviarTudo(fd, "HTTP/1.1 " + std::to_string(status) + " " + texto + "\r\n" +
                           (status == 407 ? "Proxy-Authenticate: Basic realm=\"teste\"\r\n" : "") +
                           (status == 200 ? "" : "Content-Length: 0\r\nConnection: close\r\n") + "\r\n");
    };
    const auto dp = pedido.Destino.rfind(':');
    if (pedido.Destino.empty() || dp == std::string::npos || pedido.Destino.substr(0, dp) != "127.0.0.1")
        return responder(403, "Forbidden");
    if (!FUsuario.empty() && (pedido.Usuario != FUsuario || pedido.Senha != FSenha))
        return responder(407, "Proxy Authentication Required");

    const int destino = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(pedido.Destino.substr(dp + 1))));
    if (destino < 0 || connect(destino, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (destino >= 0) close(destino);
        return responder(502, "Bad Gateway");
    }
    responder(200, "Connection established");
    // Whatever came after the head goes through first, then both ways.
    const std::string resto = cabecalho.substr(cabecalho.find("\r\n\r\n") + 4);
    if (!resto.empty()) EnviarTudo(destino, resto);
    for (;;) {
        pollfd p[3] = {{fd, POLLIN, 0}, {destino, POLLIN, 0}, {FPipe[0], POLLIN, 0}};
        if (poll(p, 3, 10000) <= 0 || p[2].revents) break;
        bool fim = false;
        for (int i = 0; i < 2 && !fim; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
            if (n <= 0) {
                fim = true;
                break;
            }
            EnviarTudo(i == 0 ? destino : fd, std::string(buf, static_cast<std::size_t>(n)));
        }
        if (fim) break;
    }
    close(destino);
}

} // namespace peers
