#pragma once
// A small SMTP listener for the mail tests: plain TCP on an ephemeral
// loopback port, one session at a time, EHLO/HELO, AUTH PLAIN and LOGIN,
// MAIL, RCPT, DATA, RSET, NOOP and QUIT. Keeps every message it received.
// It offers no STARTTLS.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peers {

struct MensagemSmtp {
    std::string De;                  // MAIL FROM address
    std::vector<std::string> Para;   // RCPT TO addresses
    std::string Dados;               // the message as sent after DATA (dots undone)
    std::string Usuario, Senha;      // from AUTH, when the client authenticated
};

class TSmtpTestServer {
public:
    // With exigirAutenticacao, MAIL is refused before a successful AUTH and
    // AUTH accepts only usuario/senha.
    explicit TSmtpTestServer(bool exigirAutenticacao = false, std::string usuario = "", std::string senha = "");
    ~TSmtpTestServer();
    TSmtpTestServer(const TSmtpTestServer&) = delete;
    TSmtpTestServer& operator=(const TSmtpTestServer&) = delete;

    int Porta() const { return FPorta; }
    std::vector<MensagemSmtp> Mensagens() const;
    // Waits until at least n messages arrived; false on time-out.
    bool AguardarMensagens(std::size_t n, int timeoutMs) const;
    void Parar();

private:
    void Atender(int fd);
    void Loop();

    bool FExigirAutenticacao;
    std::string FUsuario, FSenha;
    int FSocket = -1;
    int FPipe[2] = {-1, -1};
    int FPorta = 0;
    std::thread FThread;
    std::atomic<bool> FParando{false};
    mutable std::mutex FMutex;
    mutable std::condition_variable FChegou;
    std::vector<MensagemSmtp> FMensagens;
};

} // namespace peers
