#include "platform/mail/FscMail.h"

#include <curl/curl.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>

#include "core/Bytes.h"
#include "core/Files.h"

namespace platform {

namespace {

constexpr int kTimeOutPadrao = 30000;

void InicializarCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool SoAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80 || c < 0x20) return false;
    return true;
}

std::string SemQuebras(std::string s) {
    for (auto& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// RFC 2047 encoded words of at most 45 bytes each (never splitting a UTF-8
// character), folded onto continuation lines.
std::string PalavrasCodificadas(const std::string& texto) {
    std::string r;
    std::size_t i = 0;
    while (i < texto.size()) {
        std::size_t n = std::min<std::size_t>(45, texto.size() - i);
        while (i + n < texto.size() && (static_cast<unsigned char>(texto[i + n]) & 0xC0) == 0x80 && n > 1) --n;
        if (!r.empty()) r += "\r\n ";
        r += "=?UTF-8?B?" + core::EncodeBase64(std::string_view(texto).substr(i, n)) + "?=";
        i += n;
    }
    return r;
}

std::string TextoDeCabecalho(const std::string& texto) {
    const std::string t = SemQuebras(texto);
    return SoAscii(t) ? t : PalavrasCodificadas(t);
}

bool EnderecoValido(const std::string& e) {
    const auto arroba = e.find('@');
    if (arroba == std::string::npos || arroba == 0 || arroba + 1 >= e.size() || e.find('@', arroba + 1) != std::string::npos)
        return false;
    for (unsigned char c : e)
        if (c <= ' ' || c >= 0x7F || std::strchr("<>,;:\"()[]\\", c)) return false;
    return true;
}

std::string FormatarEndereco(const TMailEndereco& a) {
    const std::string nome = SemQuebras(a.Nome);
    if (nome.empty()) return "<" + a.Endereco + ">";
    if (!SoAscii(nome)) return PalavrasCodificadas(nome) + " <" + a.Endereco + ">";
    std::string q = "\"";
    for (char c : nome) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\" <" + a.Endereco + ">";
}

std::string ListaDeEnderecos(const std::vector<TMailEndereco>& lista) {
    std::string r;
    for (const auto& a : lista) {
        if (!r.empty()) r += ",\r\n ";
        r += FormatarEndereco(a);
    }
    return r;
}

std::string TipoPorExtensao(const std::string& nome) {
    const auto p = nome.rfind('.');
    std::string ext = p == std::string::npos ? std::string() : nome.substr(p + 1);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "xml") return "application/xml";
    if (ext == "pdf") return "application/pdf";
    if (ext == "txt") return "text/plain; charset=UTF-8";
    if (ext == "html" || ext == "htm") return "text/html; charset=UTF-8";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "zip") return "application/zip";
    return "application/octet-stream";
}

// filename="..." for plain names, RFC 2231 filename*= for the others.
std::string ParametroNome(const std::string& atributo, const std::string& nome) {
    if (SoAscii(nome) && nome.find_first_of("\"\\") == std::string::npos) return atributo + "=\"" + nome + "\"";
    static const char* const kHex = "0123456789ABCDEF";
    std::string r = atributo + "*=UTF-8''";
    for (unsigned char c : SemQuebras(nome)) {
        if (std::isalnum(c) || std::strchr("-._~", c))
            r += static_cast<char>(c);
        else {
            r += '%';
            r += kHex[c >> 4];
            r += kHex[c & 15];
        }
    }
    return r;
}

std::string NovoBoundary() {
    unsigned char b[12];
    if (RAND_bytes(b, sizeof b) != 1) std::memset(b, 0x5A, sizeof b);
    return "=_pdv_" + core::BytesToHex(std::string_view(reinterpret_cast<const char*>(b), sizeof b), false);
}

std::string DataRfc5322() {
    const std::time_t agora = std::time(nullptr);
    std::tm local{};
    localtime_r(&agora, &local);
    static const char* const kDias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMeses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const long fuso = local.tm_gmtoff / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDias[local.tm_wday], local.tm_mday,
                  kMeses[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  fuso < 0 ? '-' : '+', std::labs(fuso) / 60, std::labs(fuso) % 60);
    return buf;
}

std::string ParteTexto(const std::string& tipo, const std::string& texto) {
    return "Content-Type: " + tipo + "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           core::EncodeBase64(texto, 76) + "\r\n";
}

std::string DescricaoErro(CURLcode c) {
    switch (c) {
    case CURLE_LOGIN_DENIED: return "usuário ou senha recusados pelo servidor de e-mail";
    case CURLE_USE_SSL_FAILED: return "o servidor de e-mail não oferece conexão segura (STARTTLS)";
    case CURLE_COULDNT_CONNECT: return "não foi possível conectar ao servidor de e-mail";
    case CURLE_COULDNT_RESOLVE_HOST: return "servidor de e-mail não encontrado";
    case CURLE_OPERATION_TIMEDOUT: return "tempo limite esgotado";
    case CURLE_PEER_FAILED_VERIFICATION: return "certificado do servidor de e-mail não confiável";
    case CURLE_SSL_CONNECT_ERROR: return "falha na negociação segura (TLS)";
    case CURLE_SSL_CACERT_BADFILE: return "arquivo de autoridades certificadoras inválido";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return "o servidor de e-mail recusou a mensagem ou encerrou a conexão";
    default: return "falha de comunicação";
    }
}

struct Leitura {
    const std::string* Texto;
    std::size_t Pos = 0;
};

std::size_t LerTexto(char* buf, std::size_t tamanho, std::size_t n, void* usuario) {
    auto* l = static_cast<Leitura*>(usuario);
    const std::size_t resta = l->Texto->size() - l->Pos;
    const std::size_t k = std::min(resta, tamanho * n);
    std::memcpy(buf, l->Texto->data() + l->Pos, k);
    l->Pos += k;
    return k;
}

} // namespace

// ---------------------------------------------------------------------------

std::string MontarTextoMail(const TMensagemMail& m, const std::string& boundaryDado) {
    const std::string boundary = boundaryDado.empty() ? NovoBoundary() : boundaryDado;
    std::string h;
    h += "Date: " + DataRfc5322() + "\r\n";
    h += "From: " + FormatarEndereco(m.De) + "\r\n";
    if (!m.Para.empty()) h += "To: " + ListaDeEnderecos(m.Para) + "\r\n";
    if (!m.CC.empty()) h += "Cc: " + ListaDeEnderecos(m.CC) + "\r\n";
    if (!m.ReplyTo.empty()) h += "Reply-To: " + ListaDeEnderecos(m.ReplyTo) + "\r\n";
    h += "Subject: " + TextoDeCabecalho(m.Subject) + "\r\n";
    const auto arroba = m.De.Endereco.find('@');
    h += "Message-ID: <" + NovoBoundary().substr(6) + "@" +
         (arroba == std::string::npos ? std::string("localhost") : m.De.Endereco.substr(arroba + 1)) + ">\r\n";
    h += "MIME-Version: 1.0\r\n";

    // The body: plain text, or plain text and HTML as alternatives.
    const bool html = !m.AltBody.empty() && m.AltBody != m.Body && !m.Body.empty();
    std::string corpo;
    if (html) {
        const std::string alt = boundary + "_alt";
        corpo = "Content-Type: multipart/alternative; boundary=\"" + alt + "\"\r\n\r\n";
        corpo += "--" + alt + "\r\n" + ParteTexto("text/plain", m.AltBody);
        corpo += "--" + alt + "\r\n" + ParteTexto("text/html", m.Body);
        corpo += "--" + alt + "--\r\n";
    } else {
        corpo = ParteTexto("text/plain", m.Body.empty() ? m.AltBody : m.Body);
    }

    if (m.Anexos.empty()) return h + corpo;

    std::string r = h + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    r += "This is a multi-part message in MIME format.\r\n";
    r += "--" + boundary + "\r\n" + corpo;
    for (const auto& a : m.Anexos) {
        r += "--" + boundary + "\r\n";
        r += "Content-Type: " + TipoPorExtensao(a.Nome) + "; " + ParametroNome("name", a.Nome) + "\r\n";
        r += "Content-Disposition: attachment; " + ParametroNome("filename", a.Nome) + "\r\n";
        r += "Content-Transfer-Encoding: base64\r\n\r\n";
        r += core::EncodeBase64(a.Dados, 76) + "\r\n";
    }
    r += "--" + boundary + "--\r\n";
    return r;
}

TFscMail::~TFscMail() {
    // The list is taken out first: a handler may withdraw its request.
    auto notificacoes = std::move(FNotificacoes);
    FNotificacoes.clear();
    for (auto& n : notificacoes)
        if (n.second) n.second(this);
    WaitForThreads();
}

void TFscMail::FreeNotification(const void* AInteressado, TNotificacaoLiberacao ANotificar) {
    for (auto& n : FNotificacoes)
        if (n.first == AInteressado) {
            n.second = std::move(ANotificar);
            return;
        }
    FNotificacoes.emplace_back(AInteressado, std::move(ANotificar));
}

void TFscMail::RemoveFreeNotification(const void* AInteressado) {
    for (auto it = FNotificacoes.begin(); it != FNotificacoes.end(); ++it)
        if (it->first == AInteressado) {
            FNotificacoes.erase(it);
            return;
        }
}

void TFscMail::Clear() {
    FPara.clear();
    FCC.clear();
    FBCC.clear();
    FReplyTo.clear();
    Subject.clear();
    Body.clear();
    AltBody.clear();
    ClearAttachments();
}

void TFscMail::AddAddress(const std::string& Endereco, const std::string& Nome) { FPara.push_back({Endereco, Nome}); }
void TFscMail::AddCC(const std::string& Endereco, const std::string& Nome) { FCC.push_back({Endereco, Nome}); }
void TFscMail::AddBCC(const std::string& Endereco, const std::string& Nome) { FBCC.push_back({Endereco, Nome}); }
void TFscMail::AddReplyTo(const std::string& Endereco, const std::string& Nome) {
    FReplyTo.push_back({Endereco, Nome});
}

void TFscMail::ClearAttachments() { FAnexos.clear(); }

void TFscMail::AddAttachment(std::istream& Stream, const std::string& Nome) {
    std::string dados((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    FAnexos.push_back({Nome, std::move(dados), {}});
}

void TFscMail::AddAttachment(const std::string& Arquivo, const std::string& Nome) {
    FAnexos.push_back({Nome.empty() ? core::ExtractFileName(Arquivo) : Nome, {}, Arquivo});
}

TMensagemMail TFscMail::Montar() const {
    TMensagemMail m;
    m.Host = Host;
    m.Port = Port;
    m.Username = Username;
    m.Password = Password;
    m.SetSSL = SetSSL;
    m.SetTLS = SetTLS;
    m.TimeOut = TimeOut > 0 ? TimeOut : kTimeOutPadrao;
    m.PathCABundle = PathCABundle;
    m.VerificarCertificadoServidor = VerificarCertificadoServidor;
    m.De = {From.empty() ? Username : From, FromName};
    m.Para = FPara;
    m.CC = FCC;
    m.BCC = FBCC;
    m.ReplyTo = FReplyTo;
    m.Subject = Subject;
    m.Body = Body;
    m.AltBody = AltBody;

    if (m.Host.empty()) throw EMailException("Servidor de e-mail (Host) não informado.");
    if (m.Host.find_first_of("/@?#[]\\ \t\r\n") != std::string::npos)
        throw EMailException("Servidor de e-mail (Host) inválido: " + SemQuebras(m.Host));
    if (m.Port <= 0 || m.Port > 65535) throw EMailException("Porta do servidor de e-mail inválida: " + std::to_string(m.Port));
    if (m.De.Endereco.empty()) throw EMailException("Remetente do e-mail (From) não informado.");
    if (m.Para.empty() && m.CC.empty() && m.BCC.empty()) throw EMailException("Nenhum destinatário do e-mail informado.");
    for (const auto* lista : {&m.Para, &m.CC, &m.BCC, &m.ReplyTo})
        for (const auto& a : *lista)
            if (!EnderecoValido(a.Endereco)) throw EMailException("Endereço de e-mail inválido: " + SemQuebras(a.Endereco));
    if (!EnderecoValido(m.De.Endereco)) throw EMailException("Endereço de e-mail inválido: " + SemQuebras(m.De.Endereco));

    for (const auto& a : FAnexos) {
        TMailAnexo copia = a;
        if (!a.Arquivo.empty()) {
            if (!core::FileExists(a.Arquivo) || !core::TryReadFileBytes(a.Arquivo, copia.Dados))
                throw EMailException("Anexo não encontrado: " + a.Arquivo);
            copia.Arquivo.clear();
        }
        m.Anexos.push_back(std::move(copia));
    }
    return m;
}

void TFscMail::Send() {
    TMensagemMail m = Montar();
    if (!UseThread) {
        EnviarMensagem(m);
        return;
    }
    std::lock_guard<std::mutex> trava(FMutexThreads);
    // Threads that already finished are joined here, so they do not pile up.
    for (auto it = FThreads.begin(); it != FThreads.end();) {
        if (*it->Terminou) {
            it->Thread.join();
            it = FThreads.erase(it);
        } else {
            ++it;
        }
    }
    auto terminou = std::make_shared<std::atomic<bool>>(false);
    std::thread t([this, terminou, m = std::move(m)] {
        try {
            EnviarMensagem(m);
            if (OnMailSent) OnMailSent();
        } catch (const std::exception& e) {
            if (OnMailException) OnMailException(e.what());
        }
        *terminou = true;
    });
    FThreads.push_back({std::move(t), std::move(terminou)});
}

void TFscMail::WaitForThreads() {
    std::vector<Trabalho> threads;
    {
        std::lock_guard<std::mutex> trava(FMutexThreads);
        threads.swap(FThreads);
    }
    for (auto& t : threads)
        if (t.Thread.joinable()) t.Thread.join();
}

void TFscMail::EnviarMensagem(const TMensagemMail& m) {
    InicializarCurl();
    const std::string texto = MontarTextoMail(m);

    struct CurlDel {
        void operator()(CURL* c) const { curl_easy_cleanup(c); }
    };
    struct ListaDel {
        void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    };
    std::unique_ptr<CURL, CurlDel> curl(curl_easy_init());
    if (!curl) throw EMailException("Falha ao preparar o envio do e-mail.");
    CURL* h = curl.get();

    std::unique_ptr<curl_slist, ListaDel> destinatarios;
    for (const auto* lista : {&m.Para, &m.CC, &m.BCC})
        for (const auto& a : *lista) {
            curl_slist* nova = curl_slist_append(destinatarios.get(), ("<" + a.Endereco + ">").c_str());
            if (!nova) throw EMailException("Falha ao preparar o envio do e-mail.");
            destinatarios.release();
            destinatarios.reset(nova);
        }

    const std::string host = m.Host.find(':') != std::string::npos ? "[" + m.Host + "]" : m.Host;
    const std::string url = std::string(m.SetSSL ? "smtps://" : "smtp://") + host + ":" + std::to_string(m.Port);
    const std::string de = "<" + m.De.Endereco + ">";
    Leitura leitura{&texto};
    char erroCurl[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, de.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, destinatarios.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, LerTexto);
    curl_easy_setopt(h, CURLOPT_READDATA, &leitura);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(texto.size()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(m.TimeOut));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m.TimeOut));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erroCurl);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    if (!m.Username.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, m.Username.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m.Password.c_str());
    }
    // STARTTLS when asked for; otherwise whenever the server offers it.
    if (!m.SetSSL) curl_easy_setopt(h, CURLOPT_USE_SSL, m.SetTLS ? CURLUSESSL_ALL : CURLUSESSL_TRY);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, m.VerificarCertificadoServidor ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, m.VerificarCertificadoServidor ? 2L : 0L);
    if (!m.PathCABundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, m.PathCABundle.c_str());

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        std::string msg = "Falha ao enviar o e-mail: " + DescricaoErro(rc) + " (" + m.Host + ":" + std::to_string(m.Port) +
                          "; código interno " + std::to_string(static_cast<int>(rc)) + ")";
        if (erroCurl[0]) msg += ": " + std::string(erroCurl);
        throw EMailException(msg, static_cast<int>(rc));
    }
}

} // namespace platform
