#pragma once
// Mail component: builds a message (recipients, subject, text and HTML
// bodies, attachments) and sends it by SMTP through libcurl, with implicit
// TLS (SetSSL) or STARTTLS (SetTLS). With UseThread on, Send returns at once
// and the message leaves on a worker thread; its outcome then arrives
// through OnMailException / OnMailSent (called on that thread). Without it
// the same handlers run on the caller's thread before Send returns or raises.
//
// Credentials (Username) never travel over a plain link: without SetSSL,
// STARTTLS becomes required when they are set, unless
// PermitirAutenticacaoSemCriptografia says otherwise. Credentials that the
// server gives no way to use (no AUTH offered) fail the send; the message is
// never sent without them.
//
// The password never appears in messages. Header values cannot carry line
// breaks (no header injection); long ones are folded, so no line of the
// message passes what SMTP servers accept.
#include <atomic>
#include <functional>
#include <memory>
#include <istream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "core/Notificacoes.h"

namespace platform {

class EMailException : public core::Exception {
public:
    explicit EMailException(const std::string& msg, int internalErrorCode = 0, int codigoSMTP = 0,
                            std::string respostaSMTP = "")
        : core::Exception(msg), FInternalErrorCode(internalErrorCode), FCodigoSMTP(codigoSMTP),
          FRespostaSMTP(std::move(respostaSMTP)) {}
    // libcurl's code of a failed send (0 for a refused message).
    int InternalErrorCode() const { return FInternalErrorCode; }
    // The server's refusal that ended the send: its code (4xx temporary,
    // 5xx permanent) and its text; 0 and "" when no refusal ended it.
    int CodigoSMTP() const { return FCodigoSMTP; }
    const std::string& RespostaSMTP() const { return FRespostaSMTP; }

private:
    int FInternalErrorCode;
    int FCodigoSMTP;
    std::string FRespostaSMTP;
};

struct TMailEndereco {
    std::string Endereco;
    std::string Nome;
};

struct TMailAnexo {
    std::string Nome;      // file name shown to the recipient
    std::string Dados;     // bytes (stream attachments)
    std::string Arquivo;   // file read at Send (file attachments)
};

// Everything one send needs, copied when Send is called so the component can
// be cleared and filled again while a worker thread sends.
struct TMensagemMail {
    std::string Host;
    int Port = 25;
    std::string Username, Password;
    bool SetSSL = false, SetTLS = false;
    bool PermitirAutenticacaoSemCriptografia = false;
    int TimeOut = 30000;
    std::string PathCABundle;
    bool VerificarCertificadoServidor = true;
    TMailEndereco De;
    std::vector<TMailEndereco> Para, CC, BCC, ReplyTo;
    std::string Subject, Body, AltBody;
    std::vector<TMailAnexo> Anexos;   // file attachments already read
};

class TFscMail {
public:
    TFscMail() = default;
    // Waits for the messages still being sent.
    virtual ~TFscMail();
    TFscMail(const TFscMail&) = delete;
    TFscMail& operator=(const TFscMail&) = delete;

    // ---- Server and sender.
    std::string Host;
    int Port = 25;
    std::string Username;
    std::string Password;
    bool SetSSL = false;   // smtps: TLS from the first byte
    bool SetTLS = false;   // STARTTLS required
    // Lets Username and Password go over a plain link when the server
    // offers no STARTTLS (without SetSSL or SetTLS). Off: they never do.
    bool PermitirAutenticacaoSemCriptografia = false;
    // ms; 0 or less means 30000. Bounds the connection (until the server is
    // ready for the message) and then every wait without progress: a reply
    // that does not come, or data that stops moving. A transfer that keeps
    // moving may take longer (large attachments on slow links).
    int TimeOut = 30000;
    std::string PathCABundle;   // empty: the system's CA bundle
    bool VerificarCertificadoServidor = true;
    std::string From;       // empty: Username
    std::string FromName;
    bool UseThread = false;

    // ---- The message.
    std::string Subject;
    std::string Body;      // HTML when AltBody is given and differs from it
    std::string AltBody;   // plain text

    // Empties recipients, subject, bodies and attachments (not the server).
    void Clear();
    void AddAddress(const std::string& Endereco, const std::string& Nome = "");
    void AddCC(const std::string& Endereco, const std::string& Nome = "");
    void AddBCC(const std::string& Endereco, const std::string& Nome = "");
    void AddReplyTo(const std::string& Endereco, const std::string& Nome = "");
    void ClearAttachments();
    // The stream is read now, to its end.
    void AddAttachment(std::istream& Stream, const std::string& Nome);
    // The file is read when the message is sent; Nome empty: the file's name.
    void AddAttachment(const std::string& Arquivo, const std::string& Nome = "");

    // Sends the message. Raises EMailException for a message that cannot be
    // built (no server, no recipient, a missing attachment, a bad address),
    // before any handler runs, and, without UseThread, for a failed send
    // (after OnMailException).
    void Send();
    // Waits until every message sent on a worker thread has left (or failed).
    void WaitForThreads();

    // Outcome of a send: on the worker thread with UseThread; without it on
    // the caller's thread, before Send returns (OnMailSent) or raises
    // (OnMailException, with the exception's message).
    std::function<void(const std::string& Erro)> OnMailException;
    std::function<void()> OnMailSent;

    // ---- Free notification. A component that keeps a link to this one asks
    // to be told when it goes away, so that it can clear the link, and
    // withdraws the request when it drops the link or goes away first. The
    // handlers run at the start of the destructor, on the destroying thread;
    // asking again with the same party replaces its handler.
    using TNotificacaoLiberacao = core::TNotificacoesLiberacao<TFscMail>::TNotificar;
    void FreeNotification(const void* AInteressado, TNotificacaoLiberacao ANotificar);
    void RemoveFreeNotification(const void* AInteressado);

protected:
    // Sends one message; raises EMailException. A test double can override
    // it to record messages (its destructor must call WaitForThreads).
    virtual void EnviarMensagem(const TMensagemMail& Mensagem);

private:
    TMensagemMail Montar() const;

    std::vector<TMailEndereco> FPara, FCC, FBCC, FReplyTo;
    std::vector<TMailAnexo> FAnexos;
    core::TNotificacoesLiberacao<TFscMail> FNotificacoes;
    struct Trabalho {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Terminou;
    };
    std::mutex FMutexThreads;
    std::vector<Trabalho> FThreads;
};

// The RFC 5322 text of the message as it is handed to the server (headers
// and MIME body, CR LF line ends); exposed for tests and logs of the
// message structure. Contains no password.
std::string MontarTextoMail(const TMensagemMail& Mensagem, const std::string& Boundary = "");

} // namespace platform
