#include "platform/mail/FscMail.h"

#include <curl/curl.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cctype>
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

// Lines of a header: RFC 5322 asks for at most 78 characters, RFC 2047 for
// at most 76 on a line with encoded words.
constexpr std::size_t kLinhaCabecalho = 78;
constexpr std::size_t kLinhaCodificada = 76;

// Characters of the last line of a header text that started at column.
std::size_t ColunaFinal(const std::string& texto, std::size_t coluna) {
    const auto p = texto.rfind("\r\n");
    return p == std::string::npos ? coluna + texto.size() : texto.size() - p - 2;
}

// RFC 2047 encoded words, each line (including the column where the text
// starts) at most 76 characters, never splitting a UTF-8 character; the
// words go on continuation lines. The spaces of the text are inside the
// words, so the reader gets it back whole.
std::string PalavrasCodificadas(const std::string& texto, std::size_t coluna) {
    constexpr std::size_t kMoldura = 12;   // "=?UTF-8?B?" and "?="
    constexpr std::size_t kLivreContinuacao = kLinhaCodificada - 1 - kMoldura;
    std::size_t livre = kLinhaCodificada > coluna + kMoldura ? kLinhaCodificada - coluna - kMoldura : 0;
    // Without room for a whole character here, the words start on a
    // continuation line.
    bool novaLinha = livre < 8;
    if (novaLinha) livre = kLivreContinuacao;
    std::string r;
    std::size_t i = 0;
    do {
        std::size_t n = std::min<std::size_t>(livre / 4 * 3, texto.size() - i);
        while (i + n < texto.size() && (static_cast<unsigned char>(texto[i + n]) & 0xC0) == 0x80 && n > 1) --n;
        if (novaLinha) r += "\r\n ";
        r += "=?UTF-8?B?" + core::EncodeBase64(std::string_view(texto).substr(i, n)) + "?=";
        i += n;
        novaLinha = true;
        livre = kLivreContinuacao;
    } while (i < texto.size());
    return r;
}

// Plain text folded before its spaces so that lines, counting the column
// where the text starts, stay within 78 characters where a space allows.
// False when a run without spaces makes a line pass the limit given (the
// caller encodes the text instead).
bool DobrarNosEspacos(const std::string& texto, std::size_t coluna, std::size_t limite, std::string& saida) {
    saida.clear();
    std::size_t linha = coluna;
    std::size_t i = 0;
    while (i < texto.size()) {
        // One piece: the spaces before a word, and the word.
        std::size_t j = i;
        while (j < texto.size() && texto[j] == ' ') ++j;
        const bool soEspacos = j == texto.size();
        while (j < texto.size() && texto[j] != ' ') ++j;
        const std::size_t n = j - i;
        if (linha + n > kLinhaCabecalho && i > 0 && texto[i] == ' ' && !soEspacos) {
            saida += "\r\n";
            linha = 0;
        }
        saida.append(texto, i, n);
        linha += n;
        if (linha > limite) return false;
        i = j;
    }
    return true;
}

// A header's free text starting at the column: as it is when it is plain
// ASCII and folds at its spaces, else as encoded words.
std::string TextoDeCabecalho(const std::string& texto, std::size_t coluna) {
    const std::string t = SemQuebras(texto);
    std::string dobrado;
    if (SoAscii(t) && DobrarNosEspacos(t, coluna, kLinhaCabecalho, dobrado)) return dobrado;
    return PalavrasCodificadas(t, coluna);
}

bool EnderecoValido(const std::string& e) {
    const auto arroba = e.find('@');
    if (arroba == std::string::npos || arroba == 0 || arroba + 1 >= e.size() || e.find('@', arroba + 1) != std::string::npos)
        return false;
    for (unsigned char c : e)
        if (c <= ' ' || c >= 0x7F || std::strchr("<>,;:\"()[]\\", c)) return false;
    return true;
}

bool EhAtext(unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$%&'*+-/=?^_`{|}~", c);
}

// A display name that cannot go as one quoted string: its plain words (only
// characters allowed in an atom) as they are, every run of other words,
// spaces between them included, as encoded words; folded between the
// pieces. Readers disagree on the space between two encoded words, so the
// text is split into encoded words only where one cannot hold a run. A name
// with spaces at its ends or doubled is encoded whole.
std::string FraseCodificada(const std::string& nome, std::size_t coluna) {
    if (nome.empty() || nome.front() == ' ' || nome.back() == ' ' || nome.find("  ") != std::string::npos)
        return PalavrasCodificadas(nome, coluna);
    struct Pedaco {
        std::string texto;
        bool codificar;
    };
    std::vector<Pedaco> pedacos;
    std::size_t i = 0;
    while (i <= nome.size()) {
        const auto fim = std::min(nome.find(' ', i), nome.size());
        const std::string palavra = nome.substr(i, fim - i);
        bool simples = palavra.size() <= kLinhaCabecalho - 2;
        for (unsigned char c : palavra) simples = simples && EhAtext(c);
        if (!simples && !pedacos.empty() && pedacos.back().codificar)
            pedacos.back().texto += " " + palavra;
        else
            pedacos.push_back({palavra, !simples});
        i = fim + 1;
    }
    std::string r;
    std::size_t linha = coluna;
    for (const Pedaco& p : pedacos) {
        if (!r.empty()) {
            // Folds before the piece when it does not fit after a space.
            // An encoded piece needs room for its frame and two characters
            // of base64 groups here, else it would start a line of its own.
            const std::size_t largura =
                p.codificar ? 12 + std::min<std::size_t>((p.texto.size() + 2) / 3 * 4, 8) : p.texto.size();
            if (linha + 1 + largura > (p.codificar ? kLinhaCodificada : kLinhaCabecalho)) {
                r += "\r\n";
                linha = 0;
            }
            r += ' ';
            ++linha;
        }
        const std::string texto = p.codificar ? PalavrasCodificadas(p.texto, linha) : p.texto;
        r += texto;
        linha = ColunaFinal(texto, linha);
    }
    return r;
}

// "Name" <address> starting at the column: the name as a quoted string
// (folded at its spaces) when it is plain ASCII, else as a phrase with
// encoded words; the address goes to a line of its own when the name's last
// line is full.
std::string FormatarEndereco(const TMailEndereco& a, std::size_t coluna) {
    // The hard limit of a line, with room for the line end.
    constexpr std::size_t kLinhaMaxima = 996;
    const std::string nome = SemQuebras(a.Nome);
    if (nome.empty()) return "<" + a.Endereco + ">";
    std::string frase;
    std::string q = "\"";
    for (char c : nome) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    q += '"';
    if (!SoAscii(nome) || !DobrarNosEspacos(q, coluna, kLinhaMaxima, frase)) frase = FraseCodificada(nome, coluna);
    const std::string endereco = "<" + a.Endereco + ">";
    if (ColunaFinal(frase, coluna) + 1 + endereco.size() > kLinhaCabecalho) return frase + "\r\n " + endereco;
    return frase + " " + endereco;
}

// The addresses one a line after the first.
std::string ListaDeEnderecos(const std::vector<TMailEndereco>& lista, std::size_t coluna) {
    std::string r;
    for (const auto& a : lista) {
        if (!r.empty()) {
            r += ",\r\n ";
            coluna = 1;
        }
        r += FormatarEndereco(a, coluna);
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

// What the SMTP conversation showed, read from libcurl's trace of the
// commands sent and the replies received. The commands' text is never kept
// (AUTH carries the credentials).
struct Conversa {
    bool ComCredenciais = false;
    bool EnviouAuth = false;
    // MAIL went out without AUTH although credentials were given: the
    // server offered no way to use them.
    bool CredenciaisNaoUsadas = false;
    std::string RespostaParcial;   // lines of a multi-line reply so far
    int UltimoCodigo = 0;          // the last complete reply before QUIT
    std::string UltimoTexto;
    bool Saindo = false;           // QUIT sent: its reply says nothing
};

// The server's text as it may appear in a message: printable ASCII, at
// most 300 characters.
std::string TextoDoServidor(std::string_view s) {
    std::string r;
    for (unsigned char c : s) {
        if (r.size() >= 300) break;
        r += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
    }
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

void LerResposta(Conversa& c, std::string_view dados) {
    while (!dados.empty()) {
        auto fim = dados.find('\n');
        std::string_view linha = dados.substr(0, fim);
        dados = fim == std::string_view::npos ? std::string_view() : dados.substr(fim + 1);
        if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
        if (linha.size() < 3 || !std::isdigit(static_cast<unsigned char>(linha[0])) ||
            !std::isdigit(static_cast<unsigned char>(linha[1])) || !std::isdigit(static_cast<unsigned char>(linha[2])))
            continue;
        const std::string_view texto = linha.size() > 4 ? linha.substr(4) : std::string_view();
        if (!c.RespostaParcial.empty()) c.RespostaParcial += ' ';
        c.RespostaParcial += texto;
        // "250-..." continues the reply, "250 ..." (or "250") ends it.
        if (linha.size() > 3 && linha[3] == '-') continue;
        c.UltimoCodigo = (linha[0] - '0') * 100 + (linha[1] - '0') * 10 + (linha[2] - '0');
        c.UltimoTexto = TextoDoServidor(c.RespostaParcial);
        c.RespostaParcial.clear();
    }
}

int Rastrear(CURL*, curl_infotype tipo, char* dados, std::size_t n, void* usuario) {
    auto* c = static_cast<Conversa*>(usuario);
    const std::string_view d(dados, n);
    if (tipo == CURLINFO_HEADER_IN) {
        if (!c->Saindo) LerResposta(*c, d);
    } else if (tipo == CURLINFO_HEADER_OUT) {
        if (d.substr(0, 4) == "QUIT") c->Saindo = true;
        if (d.substr(0, 5) == "AUTH ") c->EnviouAuth = true;
        if (d.substr(0, 10) == "MAIL FROM:" && c->ComCredenciais && !c->EnviouAuth) c->CredenciaisNaoUsadas = true;
    }
    return 0;
}

struct Leitura {
    const std::string* Texto;
    const Conversa* Dialogo;
    std::size_t Pos = 0;
};

std::size_t LerTexto(char* buf, std::size_t tamanho, std::size_t n, void* usuario) {
    auto* l = static_cast<Leitura*>(usuario);
    // The message never leaves without the credentials it was given: the
    // transfer stops before its first byte, so the server discards it.
    if (l->Dialogo->CredenciaisNaoUsadas) return CURL_READFUNC_ABORT;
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
    h += "From: " + FormatarEndereco(m.De, 6) + "\r\n";
    if (!m.Para.empty()) h += "To: " + ListaDeEnderecos(m.Para, 4) + "\r\n";
    if (!m.CC.empty()) h += "Cc: " + ListaDeEnderecos(m.CC, 4) + "\r\n";
    if (!m.ReplyTo.empty()) h += "Reply-To: " + ListaDeEnderecos(m.ReplyTo, 10) + "\r\n";
    h += "Subject: " + TextoDeCabecalho(m.Subject, 9) + "\r\n";
    const auto arroba = m.De.Endereco.find('@');
    h += "Message-ID: <" + NovoBoundary().substr(6) + "@" +
         (arroba == std::string::npos ? std::string("localhost") : m.De.Endereco.substr(arroba + 1)) + ">\r\n";
    h += "MIME-Version: 1.0\r\n";

    // The body: plain text, or plain text and HTML as alternatives.
    const bool html = !m.AltBody.empty() && m.AltBody != m.Body && !m.Body.empty();
    std::string corpo;
    if (html) {
        const std::string alt = boundary + "_alt";
        corpo = "Content-Type: multipart/alternative;\r\n boundary=\"" + alt + "\"\r\n\r\n";
        corpo += "--" + alt + "\r\n" + ParteTexto("text/plain", m.AltBody);
        corpo += "--" + alt + "\r\n" + ParteTexto("text/html", m.Body);
        corpo += "--" + alt + "--\r\n";
    } else {
        corpo = ParteTexto("text/plain", m.Body.empty() ? m.AltBody : m.Body);
    }

    if (m.Anexos.empty()) return h + corpo;

    std::string r = h + "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n\r\n";
    r += "This is a multi-part message in MIME format.\r\n";
    r += "--" + boundary + "\r\n" + corpo;
    for (const auto& a : m.Anexos) {
        r += "--" + boundary + "\r\n";
        // Each name on a line of its own keeps the header lines short.
        r += "Content-Type: " + TipoPorExtensao(a.Nome) + ";\r\n " + ParametroNome("name", a.Nome) + "\r\n";
        r += "Content-Disposition: attachment;\r\n " + ParametroNome("filename", a.Nome) + "\r\n";
        r += "Content-Transfer-Encoding: base64\r\n\r\n";
        r += core::EncodeBase64(a.Dados, 76) + "\r\n";
    }
    r += "--" + boundary + "--\r\n";
    return r;
}

TFscMail::~TFscMail() {
    FNotificacoes.Notificar(this);
    WaitForThreads();
}

void TFscMail::FreeNotification(const void* AInteressado, TNotificacaoLiberacao ANotificar) {
    FNotificacoes.Registrar(AInteressado, std::move(ANotificar));
}

void TFscMail::RemoveFreeNotification(const void* AInteressado) { FNotificacoes.Remover(AInteressado); }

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
    m.PermitirAutenticacaoSemCriptografia = PermitirAutenticacaoSemCriptografia;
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
        try {
            EnviarMensagem(m);
        } catch (const std::exception& e) {
            if (OnMailException) OnMailException(e.what());
            throw;
        }
        if (OnMailSent) OnMailSent();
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
    const bool credenciais = !m.Username.empty();
    Conversa conversa;
    conversa.ComCredenciais = credenciais;
    Leitura leitura{&texto, &conversa};
    char erroCurl[CURL_ERROR_SIZE] = {};
    // Waits are bounded in whole seconds by libcurl.
    const long segundos = std::max(1L, (static_cast<long>(m.TimeOut) + 999) / 1000);

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, de.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, destinatarios.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, LerTexto);
    curl_easy_setopt(h, CURLOPT_READDATA, &leitura);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(texto.size()));
    // Idle time, not the whole transfer: the connection until the server is
    // ready, each reply, and the data while it moves less than a byte a
    // second.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m.TimeOut));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, segundos);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, segundos);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erroCurl);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, Rastrear);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &conversa);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    if (credenciais) {
        curl_easy_setopt(h, CURLOPT_USERNAME, m.Username.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m.Password.c_str());
    }
    // STARTTLS when asked for, and whenever credentials would otherwise go
    // over a plain link; without either, whenever the server offers it.
    const bool starttlsPorCredenciais = credenciais && !m.SetTLS && !m.PermitirAutenticacaoSemCriptografia;
    if (!m.SetSSL)
        curl_easy_setopt(h, CURLOPT_USE_SSL, m.SetTLS || starttlsPorCredenciais ? CURLUSESSL_ALL : CURLUSESSL_TRY);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, m.VerificarCertificadoServidor ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, m.VerificarCertificadoServidor ? 2L : 0L);
    if (!m.PathCABundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, m.PathCABundle.c_str());

    const CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) return;

    std::string motivo = DescricaoErro(rc);
    int codigoSMTP = 0;
    std::string respostaSMTP;
    if (rc == CURLE_ABORTED_BY_CALLBACK && conversa.CredenciaisNaoUsadas) {
        motivo = "o servidor de e-mail não oferece autenticação (AUTH); a mensagem não foi enviada sem as credenciais "
                 "informadas";
    } else if (rc == CURLE_USE_SSL_FAILED && starttlsPorCredenciais && !m.SetSSL) {
        motivo += "; usuário e senha não são enviados sem criptografia (PermitirAutenticacaoSemCriptografia)";
    } else if (conversa.UltimoCodigo >= 400 && conversa.UltimoCodigo < 600) {
        // The server's refusal ended the send.
        codigoSMTP = conversa.UltimoCodigo;
        respostaSMTP = conversa.UltimoTexto;
        const std::string resposta = std::to_string(codigoSMTP) + (respostaSMTP.empty() ? "" : " " + respostaSMTP);
        if (rc == CURLE_LOGIN_DENIED)
            motivo += ": " + resposta;
        else
            motivo = std::string(codigoSMTP < 500 ? "recusa temporária" : "recusa permanente") +
                     " do servidor de e-mail: " + resposta;
    }
    std::string msg = "Falha ao enviar o e-mail: " + motivo + " (" + m.Host + ":" + std::to_string(m.Port) +
                      "; código interno " + std::to_string(static_cast<int>(rc)) + ")";
    if (erroCurl[0]) msg += ": " + std::string(erroCurl);
    throw EMailException(msg, static_cast<int>(rc), codigoSMTP, respostaSMTP);
}

} // namespace platform
