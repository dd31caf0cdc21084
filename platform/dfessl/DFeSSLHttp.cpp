// HTTPS SOAP 1.2 post with the client certificate (libcurl over OpenSSL).
#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cctype>
#include <memory>

#include "platform/dfessl/DFeSSL.h"
#include "platform/dfessl/DFeSSLInterno.h"

namespace platform {

namespace {

// Milliseconds, used when TimeOut is zero or negative.
constexpr int kTimeOutPadrao = 5000;

// State shared between Enviar and the write callback. Excedeu records that the size limit stopped
// the transfer, which the libcurl code alone does not tell.
struct Recepcao {
    CURL* Curl = nullptr;
    std::string Corpo;
    std::size_t Limite = 0;
    bool Excedeu = false;
};

// libcurl calls this once for each piece of the body, and any return other than the piece's size
// aborts the transfer. With a limit of 100 and 90 bytes held, a piece of 10 fits, while one of 20
// is refused whole.
std::size_t ReceberCorpo(char* dados, std::size_t tamanho, std::size_t n, void* usuario) {
    auto* r = static_cast<Recepcao*>(usuario);
    const std::size_t total = tamanho * n;
    if (r->Corpo.size() + total > r->Limite) {
        r->Excedeu = true;
        return 0;   // makes libcurl stop with CURLE_WRITE_ERROR
    }
    // The size the server announced, within the limit, is taken at once: a
    // large reply is not copied over and over as it grows.
    if (r->Corpo.empty()) {
        // Stays -1 when the server announces no length, as in a chunked reply; the body then grows
        // by append. The sign is tested before the cast, since a negative value would turn into a
        // huge size.
        curl_off_t anunciado = -1;
        if (curl_easy_getinfo(r->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anunciado) == CURLE_OK && anunciado > 0 &&
            static_cast<std::size_t>(anunciado) <= r->Limite)
            r->Corpo.reserve(static_cast<std::size_t>(anunciado));
    }
    r->Corpo.append(dados, total);
    return total;
}

// Puts the loaded key, its certificate and the rest of the chain into the
// TLS context libcurl is about to use.
CURLcode PrepararContextoTLS(CURL*, void* sslctx, void* usuario) {
    // Runs inside curl_easy_perform while the TLS context is being set up. usuario is the pointer
    // given as CURLOPT_SSL_CTX_DATA, so key and certificate come from memory and need no files.
    auto* cert = static_cast<const TDFeSSL::Certificado*>(usuario);
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    // The certificate goes in first so that OpenSSL can check the key against it. The context
    // takes its own references, and ownership stays with the Certificado.
    if (SSL_CTX_use_certificate(ctx, cert->Folha) != 1 || SSL_CTX_use_PrivateKey(ctx, cert->Chave) != 1)
        return CURLE_SSL_CERTPROBLEM;
    // Cadeia is null when the PFX brings no further certificates.
    for (int i = 0; cert->Cadeia && i < sk_X509_num(cert->Cadeia); ++i) {
        X509* c = sk_X509_value(cert->Cadeia, i);
        // The leaf is already set, so a copy of it in the chain is skipped to avoid sending it
        // twice. The add1 form raises the reference count, leaving the stack's own reference
        // intact.
        if (X509_cmp(c, cert->Folha) != 0) SSL_CTX_add1_chain_cert(ctx, c);
    }
    return CURLE_OK;
}

std::string DescricaoErroTransporte(CURLcode c, std::size_t limite) {
    switch (c) {
    case CURLE_OPERATION_TIMEDOUT: return "Tempo limite de comunicação esgotado";
    case CURLE_COULDNT_CONNECT: return "Não foi possível conectar ao servidor";
    case CURLE_COULDNT_RESOLVE_HOST: return "Endereço do servidor não encontrado";
    case CURLE_COULDNT_RESOLVE_PROXY: return "Endereço do proxy não encontrado";
    case CURLE_PEER_FAILED_VERIFICATION: return "Certificado do servidor não confiável ou não confere com o endereço";
    case CURLE_SSL_CONNECT_ERROR: return "Falha na negociação segura (TLS) com o servidor";
    case CURLE_SSL_CACERT_BADFILE: return "Arquivo de autoridades certificadoras inválido";
    case CURLE_SSL_CERTPROBLEM: return "Certificado digital do cliente não aceito";
    case CURLE_SEND_ERROR: return "Falha ao enviar dados ao servidor";
    case CURLE_RECV_ERROR: return "Falha ao receber dados do servidor (conexão recusada ou encerrada)";
    case CURLE_GOT_NOTHING: return "O servidor encerrou a conexão sem responder";
    // The limit can be hit in two ways: ReceberCorpo refuses a piece, or libcurl sees a length
    // above CURLOPT_MAXFILESIZE_LARGE. Both read the same to the user.
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
        return "Resposta do servidor maior que o limite de " + std::to_string(limite) + " bytes";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return "Endereço do serviço inválido";
    case CURLE_PROXY: return "Falha no proxy";
    case CURLE_LOGIN_DENIED: return "Acesso negado";
    default: return "Falha de comunicação";
    }
}

// These two deleters let Enviar throw at any point without leaking the handle or the header list.
struct CurlDel {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListaDel {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool ComecaCom(const std::string& s, const char* prefixo) {
    const std::size_t n = std::char_traits<char>::length(prefixo);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefixo[i]) return false;
    return true;
}

// A CR or LF inside a header value would end that line and begin another header.
bool TemQuebraDeLinha(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

} // namespace

// Returns the body only for a 2xx status; every other outcome throws EDFeSSLException. The result
// fields are cleared first, so a failure before the transfer leaves both codes at 0 and no reply
// from an earlier call.
std::string TDFeSSL::Enviar(const std::string& ConteudoXML, const std::string& URL, const std::string& SoapAction,
                            const std::string& MimeType) {
    FHTTPResultCode = 0;
    FInternalErrorCode = 0;
    FRespostaHTTP.clear();
    ConferirBibliotecaHttp();

    // Error messages quote this form instead of URL itself.
    const std::string urlMsg = dfessl_detail::UrlSemCredenciais(URL);
    if (!ComecaCom(URL, "https://"))
        throw EDFeSSLException("Endereço do serviço deve usar HTTPS: " + urlMsg);
    if (TemQuebraDeLinha(SoapAction) || TemQuebraDeLinha(MimeType))
        throw EDFeSSLException("SoapAction ou tipo de conteúdo inválido (quebra de linha).");

    // The certificate is loaded before any connection, so a bad file or password is reported as
    // such and not as a TLS failure. It must stay loaded until curl_easy_perform returns.
    Certificado* cert = nullptr;
    if (UseCertificateHTTP) {
        ConferirBibliotecaCripto();
        cert = &Cert();
    }

    std::unique_ptr<CURL, CurlDel> curl(curl_easy_init());
    if (!curl) throw EDFeSSLException("Falha ao preparar a comunicação HTTPS.");
    CURL* h = curl.get();

    // With the default type and action "urn:x" the header becomes application/soap+xml;
    // charset=utf-8; action="urn:x". For a type without soap+xml, or one that already has an
    // action, SoapAction is not sent.
    std::string tipo = MimeType.empty() ? std::string("application/soap+xml; charset=utf-8") : MimeType;
    // SOAP 1.2 carries the action as a parameter of the content type.
    if (!SoapAction.empty() && tipo.find("soap+xml") != std::string::npos && tipo.find("action=") == std::string::npos)
        tipo += "; action=\"" + SoapAction + "\"";
    std::unique_ptr<curl_slist, ListaDel> cabecalhos;
    auto adicionar = [&](const std::string& linha) {
        // On failure the old list is untouched and still owned by cabecalhos, so the throw frees
        // it.
        curl_slist* nova = curl_slist_append(cabecalhos.get(), linha.c_str());
        if (!nova) throw EDFeSSLException("Falha ao preparar a comunicação HTTPS.");
        // Append normally returns the same head pointer. Without the release, reset would free the
        // very list it is about to hold.
        cabecalhos.release();
        cabecalhos.reset(nova);
    };
    adicionar("Content-Type: " + tipo);
    // A header name with nothing after the colon tells libcurl to leave out the one it would add
    // itself.
    adicionar("Expect:");   // no 100-continue round trip

    Recepcao recepcao;
    recepcao.Curl = h;
    recepcao.Limite = TamanhoMaximoResposta;
    char erroCurl[CURL_ERROR_SIZE] = {};
    const long timeout = TimeOut > 0 ? TimeOut : kTimeOutPadrao;

    curl_easy_setopt(h, CURLOPT_URL, URL.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A redirect is not followed, so a 3xx status ends up in the error branch for non-2xx replies.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so ConteudoXML must live until the transfer
    // ends. The explicit size on the next line makes it send all bytes instead of stopping at a
    // NUL.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, ConteudoXML.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ConteudoXML.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabecalhos.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ReceberCorpo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &recepcao);
    // Stops a reply whose announced length is too large before its body is received. ReceberCorpo
    // counts the bytes that arrive, which covers replies with no announced length.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(TamanhoMaximoResposta));
    // This limit spans the whole transfer, connecting included, so a slow but steady large reply
    // must also fit within it.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erroCurl);
    // The TLSv1_2 value is a minimum, so 1.3 may still be negotiated. Every SSLType other than
    // sslTLSv1_3 gets that minimum.
    curl_easy_setopt(h, CURLOPT_SSLVERSION,
                     SSLType == TSSLType::sslTLSv1_3 ? CURL_SSLVERSION_TLSv1_3 : CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, VerificarCertificadoServidor ? 1L : 0L);
    // 2 is the value that makes libcurl match the server's certificate against the host name.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, VerificarCertificadoServidor ? 2L : 0L);
    // When empty, libcurl's default set of authorities stays in use.
    if (!PathCABundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, PathCABundle.c_str());
    if (cert) {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, PrepararContextoTLS);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, cert);
    }
    if (!ProxyHost.empty()) {
        std::string proxy = ProxyHost;
        if (!ProxyPort.empty()) proxy += ":" + ProxyPort;
        // libcurl copies string options, so the local proxy text may go out of scope before the
        // transfer.
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
        // The proxy only relays a CONNECT tunnel, so the TLS session and the client certificate go
        // through to the server itself.
        curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!ProxyUser.empty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, ProxyUser.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, ProxyPass.c_str());
        }
    } else {
        // Ignore proxy variables of the environment: the settings decide.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    }

    const CURLcode rc = curl_easy_perform(h);
    // Both codes are read even after a failure, and stay 0 when no response of that kind arrived.
    long http = 0, httpProxy = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &http);
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &httpProxy);
    FHTTPResultCode = static_cast<int>(http);
    FInternalErrorCode = static_cast<int>(rc);

    if (rc != CURLE_OK || recepcao.Excedeu) {
        // An exceeded limit must not be reported with internal code 0, which means success.
        if (FInternalErrorCode == 0) FInternalErrorCode = static_cast<int>(CURLE_WRITE_ERROR);
        std::string msg = DescricaoErroTransporte(recepcao.Excedeu ? CURLE_WRITE_ERROR : rc, TamanhoMaximoResposta);
        // The proxy refused the tunnel: its status is the HTTP code to report.
        if (FHTTPResultCode == 0 && httpProxy >= 300) {
            // Happens only when the server itself gave no status. A 407 from the proxy thus
            // becomes the reported HTTP code, with a message about the user or password.
            FHTTPResultCode = static_cast<int>(httpProxy);
            msg = httpProxy == 407 ? "O proxy recusou o usuário ou a senha" : "O proxy recusou a conexão";
        }
        msg += " (" + urlMsg + "; código interno " + std::to_string(FInternalErrorCode);
        if (FHTTPResultCode) msg += ", HTTP " + std::to_string(FHTTPResultCode);
        msg += ")";
        // libcurl's own text is added only if it wrote one. After an exceeded limit it would
        // describe a write failure and blur the message about the size.
        if (erroCurl[0] && !recepcao.Excedeu) msg += ": " + dfessl_detail::UrlSemCredenciais(erroCurl);
        throw EDFeSSLException(msg, FHTTPResultCode, FInternalErrorCode);
    }
    if (FHTTPResultCode < 200 || FHTTPResultCode > 299) {
        // The body is kept for the caller because SOAP faults usually arrive with an error status
        // such as 500.
        FRespostaHTTP = std::move(recepcao.Corpo);
        throw EDFeSSLException("O servidor respondeu com o código HTTP " + std::to_string(FHTTPResultCode) + " (" +
                                   urlMsg + ")",
                               FHTTPResultCode, FInternalErrorCode);
    }
    // The reply is handed over, never kept here as well: a reply of tens of
    // megabytes is held once.
    return std::move(recepcao.Corpo);
}

} // namespace platform
