/*
 * Plays the receiving side of SMTP on one background thread, one session at a time. Loop accepts a
 * connection and Atender runs its dialogue, reading lines through Conexao and filling one message
 * from MAIL, RCPT and DATA. Finished messages go into FMensagens under FMutex, and FChegou wakes a
 * caller blocked in AguardarMensagens. Parar sets a flag that Conexao checks while reading and
 * writes to a pipe that Loop polls, so both waits end before the join.
 */
#include "tests/peers/SmtpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <stdexcept>

namespace peers {

namespace {

// The decoder's count includes the padding, so each trailing '=' takes one byte off the result.
// Invalid or empty input yields an empty string, which later fails as credentials or as a PLAIN
// payload.
std::string DecodificarBase64(const std::string& s) {
    if (s.empty() || s.size() % 4 != 0) return {};
    std::string r(s.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                  reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    if (n < 0) return {};
    r.resize(static_cast<std::size_t>(n));
    if (s.size() >= 1 && s[s.size() - 1] == '=') r.pop_back();
    if (s.size() >= 2 && s[s.size() - 2] == '=') r.pop_back();
    return r;
}

std::string Maiusculas(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string EnderecoEntre(const std::string& linha) {
    const auto a = linha.find('<'), b = linha.find('>');
    return a != std::string::npos && b != std::string::npos && b > a ? linha.substr(a + 1, b - a - 1) : std::string();
}

// Reads one line (without CR LF) from the connection; false when the peer
// closed, the server is stopping or nothing came for 10 s.
class Conexao {
public:
    Conexao(int fd, const std::atomic<bool>& parando) : FFd(fd), FParando(parando) {}
    bool LerLinha(std::string& linha) {
        for (;;) {
            // Bytes past the first CR LF stay in FBuffer, so several commands arriving in one
            // packet are handed out by successive calls without touching the socket.
            const auto p = FBuffer.find("\r\n");
            if (p != std::string::npos) {
                linha = FBuffer.substr(0, p);
                FBuffer.erase(0, p + 2);
                return true;
            }
            // Bounds the memory that a peer can take by sending without a line end.
            if (FBuffer.size() > 64u * 1024u * 1024u) return false;
            // Waits in slices of 100 ms so that a stop is noticed within about one slice; 100
            // slices make the 10 s limit. The count starts again after each received chunk, so it
            // limits silence and not the length of a line.
            for (int espera = 0;; espera += 100) {
                if (FParando || espera >= 10000) return false;
                pollfd pfd{FFd, POLLIN, 0};
                if (poll(&pfd, 1, 100) > 0) break;
            }
            char buf[8192];
            const ssize_t n = recv(FFd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            FBuffer.append(buf, static_cast<std::size_t>(n));
        }
    }
    void Escrever(const std::string& s) {
        std::size_t enviado = 0;
        while (enviado < s.size()) {
            const ssize_t n = send(FFd, s.data() + enviado, s.size() - enviado, MSG_NOSIGNAL);
            if (n <= 0) return;
            enviado += static_cast<std::size_t>(n);
        }
    }

private:
    int FFd;
    // A reference to the server's flag, so a Conexao must not outlive the server.
    const std::atomic<bool>& FParando;
    std::string FBuffer;
};

} // namespace

TSmtpTestServer::TSmtpTestServer(bool exigirAutenticacao, std::string usuario, std::string senha)
    : FExigirAutenticacao(exigirAutenticacao), FUsuario(std::move(usuario)), FSenha(std::move(senha)) {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    if (FSocket < 0) throw std::runtime_error("servidor SMTP de teste: socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free one; getsockname then fills in the number that Porta
    // returns.
    a.sin_port = 0;
    socklen_t n = sizeof a;
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FSocket, 8) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &n) != 0 || pipe(FPipe) != 0) {
        close(FSocket);
        throw std::runtime_error("servidor SMTP de teste: porta não obtida");
    }
    FPorta = ntohs(a.sin_port);
    // Started last, because Loop uses the listening socket and the pipe as soon as it runs.
    FThread = std::thread([this] { Loop(); });
}

TSmtpTestServer::~TSmtpTestServer() { Parar(); }

void TSmtpTestServer::Parar() {
    // Only the first call goes on, so the descriptors are closed once even when the destructor
    // follows an explicit Parar.
    if (FParando.exchange(true)) return;
    if (FPipe[1] >= 0) {
        const char c = 'x';
        (void)!write(FPipe[1], &c, 1);
    }
    if (FThread.joinable()) FThread.join();
    close(FSocket);
    close(FPipe[0]);
    close(FPipe[1]);
}

void TSmtpTestServer::Loop() {
    while (!FParando) {
        pollfd pfd[2] = {{FSocket, POLLIN, 0}, {FPipe[0], POLLIN, 0}};
        if (poll(pfd, 2, -1) <= 0) continue;
        // The pipe is looked at before the socket, so a stop wins over a client waiting to be
        // accepted.
        if (pfd[1].revents) return;
        const int fd = accept(FSocket, nullptr, nullptr);
        if (fd < 0) continue;
        Atender(fd);
        close(fd);
    }
}

void TSmtpTestServer::Atender(int fd) {
    Conexao c(fd, FParando);
    c.Escrever("220 127.0.0.1 ESMTP servidor de teste\r\n");
    MensagemSmtp atual;
    bool autenticado = false;
    std::string usuario, senha;
    std::string linha;
    // Shared by both mechanisms once they have set usuario and senha. Without FExigirAutenticacao
    // any pair is accepted, and is later stored with the message.
    auto conferirAuth = [&]() {
        const bool ok = !FExigirAutenticacao || (usuario == FUsuario && senha == FSenha);
        if (ok) {
            autenticado = true;
            c.Escrever("235 2.7.0 Autenticado\r\n");
        } else {
            c.Escrever("535 5.7.8 Credenciais recusadas\r\n");
        }
    };
    while (c.LerLinha(linha)) {
        // Without a space find returns npos and the whole line becomes the command, as with "DATA"
        // or "QUIT".
        const std::string cmd = Maiusculas(linha.substr(0, linha.find(' ')));
        if (cmd == "EHLO") {
            c.Escrever("250-127.0.0.1\r\n250-AUTH PLAIN LOGIN\r\n250-8BITMIME\r\n250 SIZE 52428800\r\n");
        } else if (cmd == "HELO") {
            c.Escrever("250 127.0.0.1\r\n");
        } else if (cmd == "AUTH") {
            const std::string resto = linha.size() > 5 ? linha.substr(5) : std::string();
            const std::string mecanismo = Maiusculas(resto.substr(0, resto.find(' ')));
            std::string arg = resto.find(' ') == std::string::npos ? std::string() : resto.substr(resto.find(' ') + 1);
            if (mecanismo == "PLAIN") {
                // A client may send the payload on the AUTH line or wait for the 334 and send it
                // on the next one.
                if (arg.empty()) {
                    c.Escrever("334 \r\n");
                    if (!c.LerLinha(arg)) return;
                }
                const std::string d = DecodificarBase64(arg);
                // The payload is an identity, the user and the password, parted by NUL bytes; the
                // identity is ignored. With an empty identity, user "ana" and password "x", p1 is
                // 0 and p2 is 4. Without any NUL, p1 + 1 wraps to 0 and the second search fails as
                // well.
                const auto p1 = d.find('\0'), p2 = d.find('\0', p1 + 1);
                if (p1 == std::string::npos || p2 == std::string::npos) {
                    c.Escrever("501 5.5.2 AUTH PLAIN inválido\r\n");
                    continue;
                }
                usuario = d.substr(p1 + 1, p2 - p1 - 1);
                senha = d.substr(p2 + 1);
                conferirAuth();
            } else if (mecanismo == "LOGIN") {
                // A user name given on the AUTH line skips the first prompt; the password is
                // always prompted for.
                std::string u = arg, s;
                if (u.empty()) {
                    c.Escrever("334 VXNlcm5hbWU6\r\n");
                    if (!c.LerLinha(u)) return;
                }
                c.Escrever("334 UGFzc3dvcmQ6\r\n");
                if (!c.LerLinha(s)) return;
                usuario = DecodificarBase64(u);
                senha = DecodificarBase64(s);
                conferirAuth();
            } else {
                c.Escrever("504 5.5.4 Mecanismo não suportado\r\n");
            }
        } else if (cmd == "MAIL") {
            if (FExigirAutenticacao && !autenticado) {
                c.Escrever("530 5.7.0 Autenticação exigida\r\n");
                continue;
            }
            // Starting afresh keeps the recipients and text of the previous message out of this
            // one.
            atual = MensagemSmtp{};
            atual.De = EnderecoEntre(linha);
            c.Escrever("250 2.1.0 Ok\r\n");
        } else if (cmd == "RCPT") {
            atual.Para.push_back(EnderecoEntre(linha));
            c.Escrever("250 2.1.5 Ok\r\n");
        } else if (cmd == "DATA") {
            c.Escrever("354 Fim com <CRLF>.<CRLF>\r\n");
            std::string dados;
            for (;;) {
                if (!c.LerLinha(linha)) return;
                // The lone dot is tested before dots are undone, so a text line sent as ".."
                // arrives as "." and does not end the message.
                if (linha == ".") break;
                if (!linha.empty() && linha[0] == '.') linha.erase(0, 1);
                dados += linha + "\r\n";
            }
            atual.Dados = std::move(dados);
            // Without a successful AUTH both fields stay empty in the stored message.
            if (autenticado) {
                atual.Usuario = usuario;
                atual.Senha = senha;
            }
            {
                std::lock_guard<std::mutex> t(FMutex);
                FMensagens.push_back(atual);
            }
            // The message is stored before the 250 goes out, so a client that has its reply can
            // already find it in Mensagens.
            FChegou.notify_all();
            c.Escrever("250 2.0.0 Ok: recebida\r\n");
        } else if (cmd == "RSET") {
            atual = MensagemSmtp{};
            c.Escrever("250 2.0.0 Ok\r\n");
        } else if (cmd == "NOOP") {
            c.Escrever("250 2.0.0 Ok\r\n");
        } else if (cmd == "QUIT") {
            c.Escrever("221 2.0.0 Tchau\r\n");
            return;
        } else {
            c.Escrever("502 5.5.2 Comando não reconhecido\r\n");
        }
    }
}

std::vector<MensagemSmtp> TSmtpTestServer::Mensagens() const {
    std::lock_guard<std::mutex> t(FMutex);
    return FMensagens;
}

bool TSmtpTestServer::AguardarMensagens(std::size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> t(FMutex);
    // The predicate is checked before waiting, so messages that came earlier count, and again
    // after each wake-up. On time-out its last value is returned.
    return FChegou.wait_for(t, std::chrono::milliseconds(timeoutMs), [&] { return FMensagens.size() >= n; });
}

} // namespace peers
