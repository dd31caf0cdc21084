/*
 * Stands in for the tax authority's SOAP services over HTTPS. One POST handler records each
 * request and answers it either from a strict route, which validates the request and calls a
 * handler, or from a scripted list of replies; a strict route wins when a path has both. The
 * status, protocol query, voiding and generic document routes are all strict routes built through
 * RotaSoap. Handlers run on the HTTP library's threads, so routes and the request log are guarded
 * by FMutex, while TMemoriaSefaz locks its own state.
 */
#include "tests/peers/SoapTestServer.h"

#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/common/Processo.h"

namespace peers {

namespace {

// SSL_get1_peer_certificate returns a counted reference, hence the X509_free. The result is empty
// without TLS or without a client certificate, and a long subject is cut to fit the buffer.
std::string SujeitoDoCliente(const SSL* ssl) {
    if (!ssl) return {};
    X509* cert = SSL_get1_peer_certificate(ssl);
    if (!cert) return {};
    char buf[512] = {};
    X509_NAME_oneline(X509_get_subject_name(cert), buf, sizeof buf);
    X509_free(cert);
    return buf;
}

// CNPJ of the client certificate (see CNPJDoCertificado).
std::string CNPJDoCliente(const SSL* ssl) {
    if (!ssl) return {};
    // The unique_ptr releases the reference; CNPJDoCertificado only reads the certificate and does
    // not take it over.
    std::unique_ptr<X509, decltype(&X509_free)> cert(SSL_get1_peer_certificate(ssl), &X509_free);
    return cert ? CNPJDoCertificado(cert.get()) : std::string();
}

std::string Minusculas(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips spaces and tabs only; line ends stay. A string of nothing but blanks gives an empty one.
std::string Aparado(const std::string& s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Deleter for unique_ptr, so that each early return below frees the parsed tree.
struct DocDel {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kNFe = "http://www.portalfiscal.inf.br/nfe";

bool Elemento(const xmlNode* n) { return n && n->type == XML_ELEMENT_NODE; }
std::string NomeLocal(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }
std::string Namespace(const xmlNode* n) {
    return n->ns && n->ns->href ? reinterpret_cast<const char*>(n->ns->href) : std::string();
}

// Element children only; any text other than blanks between them is a failure.
bool Filhos(const xmlNode* pai, std::vector<const xmlNode*>& filhos) {
    // Appends to filhos without clearing it, so callers pass an empty vector. Comments are
    // skipped; processing instructions and entity references count as failures, as does CDATA with
    // visible text.
    for (const xmlNode* c = pai->children; c; c = c->next) {
        if (Elemento(c)) {
            filhos.push_back(c);
        } else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            const std::string t = reinterpret_cast<const char*>(c->content ? c->content : BAD_CAST "");
            if (t.find_first_not_of(" \t\r\n") != std::string::npos) return false;
        } else if (c->type != XML_COMMENT_NODE) {
            return false;
        }
    }
    return true;
}

std::string Serializar(xmlDoc* doc, const xmlNode* no) {
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buf(xmlBufferCreate(), &xmlBufferFree);
    // Level 0 and format 0 keep libxml2 from adding indentation, so the text between elements
    // comes out as it was parsed. The const_cast is there because the C function takes a non-const
    // node.
    xmlNodeDump(buf.get(), doc, const_cast<xmlNode*>(no), 0, 0);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf.get())), xmlBufferLength(buf.get()));
}

// Returns the text of the first child element with this local name, whatever its namespace. A
// missing child gives a character that XML 1.0 forbids, so it cannot be mistaken for real content,
// differs from an empty element, and fails both the comparisons and the digit checks of the
// callers.
std::string TextoFilho(const xmlNode* pai, const char* nome) {
    for (const xmlNode* c = pai->children; c; c = c->next)
        if (Elemento(c) && NomeLocal(c) == nome) {
            std::unique_ptr<xmlChar, decltype(xmlFree)> t(xmlNodeGetContent(c), xmlFree);
            return t ? reinterpret_cast<const char*>(t.get()) : std::string();
        }
    return "\x01";   // missing
}

std::string Fault(const std::string& motivo) {
    std::string texto;
    // Escapes character by character, so the ampersand of an entity just written is not escaped
    // again. Reasons may quote parts of the request, which would otherwise break the reply.
    for (char c : motivo) {
        if (c == '&') texto += "&amp;";
        else if (c == '<') texto += "&lt;";
        else if (c == '>') texto += "&gt;";
        else texto += c;
    }
    return EnvelopeSoap12("<soap12:Fault><soap12:Code><soap12:Value>soap12:Sender</soap12:Value></soap12:Code>"
                          "<soap12:Reason><soap12:Text xml:lang=\"pt\">" + texto +
                          "</soap12:Text></soap12:Reason></soap12:Fault>");
}

// The checks of the status request; "" when it is acceptable.
std::string ConferirConsStatServ(const std::string& documento, std::string& tpAmb, std::string& cUF) {
    // tpAmb and cUF are outputs: the caller repeats them in its reply. They are filled before
    // their own checks, so they hold usable values only when the result is empty. XML_PARSE_NONET
    // keeps the parser off the network.
    std::unique_ptr<xmlDoc, DocDel> doc(xmlReadMemory(documento.data(), static_cast<int>(documento.size()), nullptr,
                                                      nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    const xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!raiz || NomeLocal(raiz) != "consStatServ") return "documento não é consStatServ";
    if (Namespace(raiz) != kNFe) return "consStatServ fora do namespace da NF-e";
    if (!xmlHasProp(const_cast<xmlNode*>(raiz), BAD_CAST "versao")) return "consStatServ sem versao";
    tpAmb = TextoFilho(raiz, "tpAmb");
    cUF = TextoFilho(raiz, "cUF");
    const std::string xServ = TextoFilho(raiz, "xServ");
    if (tpAmb != "1" && tpAmb != "2") return "tpAmb inválido";
    // The values accepted for cUF, compared as text: "35" passes while "34" and "035" do not.
    static const char* const kUFs[] = {"11", "12", "13", "14", "15", "16", "17", "21", "22", "23", "24", "25", "26", "27",
                                       "28", "29", "31", "32", "33", "35", "41", "42", "43", "50", "51", "52", "53"};
    if (std::find(std::begin(kUFs), std::end(kUFs), cUF) == std::end(kUFs)) return "cUF inválido";
    if (xServ != "STATUS") return "xServ deve ser STATUS";
    return {};
}

bool SoDigitos(const std::string& s) {
    // The lambda takes unsigned char because isdigit is undefined for negative values, which bytes
    // of accented letters can be. An empty string is not a number, and neither is the missing mark
    // of TextoFilho.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Pads on the left and never cuts: "7" at width 3 becomes "007", while "1234" stays as it is.
std::string Zeros(const std::string& numero, size_t largura) {
    return numero.size() >= largura ? numero : std::string(largura - numero.size(), '0') + numero;
}

std::string AgoraIso() {
    // Moves the clock back three hours and formats it as UTC, so the text matches its fixed -03:00
    // offset whatever time zone the machine uses. 12:00 UTC is written as 09:00:00-03:00.
    const std::time_t t = std::time(nullptr) - 3 * 3600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S-03:00", &tm);
    return buf;
}

// A reply document inside the SOAP 1.2 envelope of the service.
std::string RespostaSoap(const std::string& wsdl, const std::string& documento) {
    // The document goes in as raw markup, so it must be well formed and carry no XML declaration
    // of its own.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + std::string(kSoap12) +
           "\"><soap:Body><nfeResultMsg xmlns=\"" + wsdl + "\">" + documento +
           "</nfeResultMsg></soap:Body></soap:Envelope>";
}

const xmlNode* FilhoElemento(const xmlNode* pai, const char* nome) {
    // Accepts a null parent and then returns null, so a caller can look up a child before it has
    // checked that parsing gave a root.
    for (const xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
        if (Elemento(c) && NomeLocal(c) == nome) return c;
    return nullptr;
}

// The XML-DSig signature of the element with that Id attribute, checked by
// the xmlsec1 tool against the clients' CA; "" when it verifies.
std::string VerificarAssinaturaXmlsec1(const std::string& documento, const std::string& elemento,
                                       const std::string& ac) {
    // A machine without the tool gets a failure, so a signature that nobody checked does not count
    // as valid.
    if (!pdvtest::TemPrograma("xmlsec1")) return "xmlsec1 não instalado no servidor de teste";
    // The process id and the counter together keep the file names apart when several requests, or
    // several test processes, verify at the same time.
    static std::atomic<int> contador{0};
    const std::filesystem::path arq = std::filesystem::temp_directory_path() /
                                      ("soap-teste-" + std::to_string(getpid()) + "-" + std::to_string(++contador) + ".xml");
    {
        // The inner block closes the stream, which flushes the file before xmlsec1 opens it.
        // Binary mode writes the signed bytes unchanged.
        std::ofstream f(arq, std::ios::binary);
        f << documento;
    }
    // There is no DTD to declare Id as an identifier, so the option names the attribute and the
    // element that bears it; without it the signature's reference could not be resolved. The ac
    // file is the trust anchor for the signer's certificate.
    const int r = pdvtest::Rodar({"xmlsec1", "--verify", "--trusted-pem", ac, "--id-attr:Id",
                                  std::string(kNFe) + ":" + elemento, arq.string()});
    // With the error_code overload a failed removal does not throw and so cannot hide the result
    // of the check.
    std::error_code ec;
    std::filesystem::remove(arq, ec);
    return r == 0 ? std::string() : "assinatura de " + elemento + " não confere (xmlsec1)";
}

} // namespace

// Looks first for the number in the subject alternative names and falls back to the common name. A
// null certificate, or one with neither form, gives an empty string.
std::string CNPJDoCertificado(const X509* certificado) {
    X509* cert = const_cast<X509*>(certificado);
    if (!cert) return {};
    std::string cnpj;
    auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; nomes && i < sk_GENERAL_NAME_num(nomes) && cnpj.empty(); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, i);
        if (g->type != GEN_OTHERNAME) continue;
        char oid[64] = {};
        // The last argument asks for the dotted number instead of a name, so the comparison does
        // not depend on which names OpenSSL knows.
        OBJ_obj2txt(oid, sizeof oid, g->d.otherName->type_id, 1);
        const ASN1_TYPE* v = g->d.otherName->value;
        // Only a PrintableString is taken. Another string type leaves cnpj empty and lets the
        // common name decide.
        if (std::string(oid) == "2.16.76.1.3.3" && v && v->type == V_ASN1_PRINTABLESTRING)
            cnpj.assign(reinterpret_cast<const char*>(v->value.printablestring->data), v->value.printablestring->length);
    }
    // X509_get_ext_d2i returns a decoded copy that belongs to the caller. The result is null
    // without the extension, which this call accepts.
    GENERAL_NAMES_free(nomes);
    if (!cnpj.empty()) return cnpj;
    char cn[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn);
    const std::string s = cn;
    // Takes what follows the last colon: "LOJA:FILIAL:123" gives "123". Without a common name cn
    // stays empty, no colon is found and the result is empty.
    const auto p = s.rfind(':');
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

std::string ConferirRequisicaoSoap(const std::string& contentType, const std::string& corpo,
                                   const ExigenciasSoap& exigencias, RequisicaoRecebida& req) {
    // Content type: application/soap+xml; charset=utf-8; action="..."
    std::vector<std::string> partes;
    // Splits at the semicolons and pushes before testing for the end, so partes has at least one
    // entry and partes[0] exists even for an empty header.
    for (size_t ini = 0;;) {
        const size_t fim = contentType.find(';', ini);
        partes.push_back(Aparado(contentType.substr(ini, fim == std::string::npos ? std::string::npos : fim - ini)));
        if (fim == std::string::npos) break;
        ini = fim + 1;
    }
    if (Minusculas(partes[0]) != "application/soap+xml") return "tipo de conteúdo não é application/soap+xml";
    bool charset = false, acao = false;
    for (size_t i = 1; i < partes.size(); ++i) {
        const auto igual = partes[i].find('=');
        // Parameter names are compared without regard to case, and blanks around the equals sign
        // are tolerated. A parameter with no equals sign gets an empty value.
        const std::string nome = Minusculas(Aparado(partes[i].substr(0, igual)));
        std::string valor = igual == std::string::npos ? std::string() : Aparado(partes[i].substr(igual + 1));
        // Removes one pair of quotes. The size test keeps a lone quote, which is both front and
        // back, from being taken for a pair.
        if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') valor = valor.substr(1, valor.size() - 2);
        if (nome == "charset") {
            if (Minusculas(valor) != "utf-8") return "charset não é utf-8";
            charset = true;
        } else if (nome == "action") {
            req.Acao = valor;
            acao = true;
        }
    }
    if (!charset) return "charset ausente";
    // The action is compared exactly, case included. acao only picks the message, telling a wrong
    // action from none at all.
    if (req.Acao != exigencias.Acao)
        return acao ? "ação SOAP inesperada: " + req.Acao : "ação SOAP ausente";

    std::unique_ptr<xmlDoc, DocDel> doc(xmlReadMemory(corpo.data(), static_cast<int>(corpo.size()), nullptr, nullptr,
                                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        return std::string("envelope mal formado: ") + (e && e->message ? Aparado(e->message) : "");
    }
    // A document type declaration is refused outright, even when it declares nothing.
    if (doc->intSubset) return "envelope com DTD";
    // encoding is null when the declaration names none, and XML then defaults to UTF-8, so only an
    // explicit other encoding is refused.
    if (doc->encoding && Minusculas(reinterpret_cast<const char*>(doc->encoding)) != "utf-8")
        return "declaração com codificação diferente de UTF-8";
    const xmlNode* env = xmlDocGetRootElement(doc.get());
    if (!env || NomeLocal(env) != "Envelope" || Namespace(env) != kSoap12) return "raiz não é soap12:Envelope";
    std::vector<const xmlNode*> filhos;
    if (!Filhos(env, filhos)) return "texto solto no Envelope";
    const xmlNode* cabecalho = nullptr;
    const xmlNode* body = nullptr;
    // Header may come once and only before Body, and Body may come once. A second Header, a Header
    // after Body or a second Body reaches the last branch.
    for (const xmlNode* f : filhos) {
        if (Namespace(f) != kSoap12) return "elemento fora do namespace SOAP 1.2 no Envelope: " + NomeLocal(f);
        if (NomeLocal(f) == "Header" && !cabecalho && !body) cabecalho = f;
        else if (NomeLocal(f) == "Body" && !body) body = f;
        else return "elemento inesperado no Envelope: " + NomeLocal(f);
    }
    if (!body) return "Body ausente";
    // The header is either required in exactly one shape, a single nfeCabecMsg holding cUF and
    // then versaoDados, or not allowed at all. The size tests come before the indexing, so h[0]
    // and campos[1] exist when read.
    if (exigencias.ComCabecalho) {
        std::vector<const xmlNode*> h;
        if (!cabecalho || !Filhos(cabecalho, h) || h.size() != 1 || NomeLocal(h[0]) != "nfeCabecMsg" ||
            Namespace(h[0]) != exigencias.NamespaceServico)
            return "cabeçalho nfeCabecMsg ausente ou fora do namespace do serviço";
        std::vector<const xmlNode*> campos;
        if (!Filhos(h[0], campos) || campos.size() != 2 || NomeLocal(campos[0]) != "cUF" ||
            NomeLocal(campos[1]) != "versaoDados")
            return "nfeCabecMsg deve conter cUF e versaoDados";
        // Kept as text, because the tree it comes from is freed when this function returns.
        req.Cabecalho = Serializar(doc.get(), h[0]);
    } else if (cabecalho) {
        return "Header não permitido nesta versão";
    }
    std::vector<const xmlNode*> corpoFilhos;
    // Filhos skips comments and blanks, so indentation around the single element does no harm.
    // From here corpoFilhos[0] exists.
    if (!Filhos(body, corpoFilhos) || corpoFilhos.size() != 1) return "Body deve conter um único elemento";
    const xmlNode* dados = corpoFilhos[0];
    if (NomeLocal(dados) != exigencias.ElementoCorpo) return "elemento do Body inesperado: " + NomeLocal(dados);
    if (Namespace(dados) != exigencias.NamespaceServico) return "namespace do " + exigencias.ElementoCorpo + " inesperado: " + Namespace(dados);
    std::vector<const xmlNode*> documentos;
    if (!Filhos(dados, documentos) || documentos.size() != 1)
        return exigencias.ElementoCorpo + " deve conter um único documento";
    // The document as a whole of its own, with the namespaces it uses.
    std::unique_ptr<xmlDoc, DocDel> novo(xmlNewDoc(BAD_CAST "1.0"));
    // A deep copy into a second document leaves the request's tree untouched. Once set as root,
    // the copy belongs to novo and is freed with it, so Serializar must run before the function
    // ends.
    xmlNode* copia = xmlDocCopyNode(const_cast<xmlNode*>(documentos[0]), novo.get(), 1);
    xmlDocSetRootElement(novo.get(), copia);
    req.Documento = Serializar(novo.get(), copia);
    // Checked last, so a request with the wrong certificate still has its document recorded.
    // req.CNPJCliente must be filled in before the call, and an empty requirement turns the check
    // off.
    if (!exigencias.CNPJCliente.empty() && req.CNPJCliente != exigencias.CNPJCliente)
        return "certificado do cliente de outro CNPJ: " + req.CNPJCliente;
    return {};
}

std::string RespostaStatusServicoSoap(const RespostaStatusServico& r, const std::string& tpAmb,
                                      const std::string& cUF) {
    // tpAmb and cUF are repeated from the request, and the rest comes from r. Texts are inserted
    // as they stand, so markup characters in xMotivo or xObs must already be escaped.
    std::string doc = "<retConsStatServ xmlns=\"" + std::string(kNFe) + "\" versao=\"" + r.versao + "\"><tpAmb>" +
                      tpAmb + "</tpAmb><verAplic>SEFAZ-TESTE_1.0</verAplic><cStat>" + std::to_string(r.cStat) +
                      "</cStat><xMotivo>" + r.xMotivo + "</xMotivo><cUF>" + cUF + "</cUF><dhRecbto>" + r.dhRecbto +
                      "</dhRecbto>";
    if (r.ComTMed) doc += "<tMed>" + std::to_string(r.tMed) + "</tMed>";
    if (!r.dhRetorno.empty()) doc += "<dhRetorno>" + r.dhRetorno + "</dhRetorno>";
    if (!r.xObs.empty()) doc += "<xObs>" + r.xObs + "</xObs>";
    doc += "</retConsStatServ>";
    // Turns the finished document into character data, so the client finds text inside
    // nfeResultMsg and has to parse it a second time. This runs after the optional fields are
    // added, so they are escaped too.
    if (r.ComoTextoEscapado) {
        std::string esc;
        for (char c : doc) {
            if (c == '&') esc += "&amp;";
            else if (c == '<') esc += "&lt;";
            else if (c == '>') esc += "&gt;";
            else esc += c;
        }
        doc = esc;
    }
    // The prefix changes only the names of the envelope; the namespace it is bound to stays SOAP
    // 1.2, so a client that resolves namespaces reads each variant alike.
    const std::string& p = r.PrefixoEnvelope;
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":Envelope xmlns:" + p + "=\"" + kSoap12 + "\"><" + p +
           ":Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">" + doc +
           "</nfeResultMsg></" + p + ":Body></" + p + ":Envelope>";
}

// corpo goes in as markup. Fault escapes its reason before calling this.
std::string EnvelopeSoap12(const std::string& corpo) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>" +
           corpo + "</soap12:Body></soap12:Envelope>";
}

std::string EnvelopeSoap(const std::string& prefixo, const std::string& namespaceSoap, const std::string& corpo) {
    // The caller chooses both prefix and namespace, so envelopes of another SOAP version can be
    // built as well.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + prefixo + ":Envelope xmlns:" + prefixo + "=\"" +
           namespaceSoap + "\"><" + prefixo + ":Body>" + corpo + "</" + prefixo + ":Body></" + prefixo +
           ":Envelope>";
}

std::string GZipBase64DoSistema(const std::string& dados) {
    // A writable array, because mkstemp replaces the six X characters with the name it picked.
    char modelo[] = "/tmp/pdv-gzip-XXXXXX";
    const int fd = mkstemp(modelo);
    if (fd < 0) throw std::runtime_error("mkstemp falhou");
    const std::string arquivo = modelo;
    // A short write counts as a failure, since compressing part of the data would give a valid but
    // wrong result.
    const bool escrito = write(fd, dados.data(), dados.size()) == static_cast<ssize_t>(dados.size());
    close(fd);
    std::string saida;
    // Stays -1 unless the pipeline ran to its end, so a failed write and a failed popen both reach
    // the throw below.
    int rc = -1;
    if (escrito) {
        // The name is ours (mkstemp): nothing from outside reaches the shell.
        FILE* p = popen(("gzip -c -n " + arquivo + " | base64 -w0").c_str(), "r");
        if (p) {
            char buf[65536];
            std::size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
            rc = pclose(p);
        }
    }
    // Removed before the check that may throw, so that a failure leaves no file behind.
    unlink(arquivo.c_str());
    if (rc != 0 || saida.empty()) throw std::runtime_error("gzip | base64 falhou");
    return saida;
}

TSoapTestServer::TSoapTestServer(const std::string& certPem, const std::string& keyPem,
                                 const std::string& acClientes)
    : FAcClientes(acClientes) {
    // A null CA path makes the server ask for no client certificate; with a path, httplib verifies
    // clients against it during the handshake.
    FServidor = std::make_unique<httplib::SSLServer>(certPem.c_str(), keyPem.c_str(),
                                                     acClientes.empty() ? nullptr : acClientes.c_str());
    if (!FServidor->is_valid()) throw std::runtime_error("servidor SOAP de teste: certificado ou chave inválidos");
    FServidor->set_payload_max_length(16u * 1024u * 1024u);
    // One request per connection, so each request makes a connection of its own and no idle client
    // holds up a stop.
    FServidor->set_keep_alive_max_count(1);
    // A single pattern catches each POST path and the route is looked up per request, so routes
    // can be added or replaced while the server is running.
    FServidor->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        RequisicaoRecebida recebida{req.path, req.get_header_value("Content-Type"), req.body,
                                    SujeitoDoCliente(req.ssl), CNPJDoCliente(req.ssl), {}, {}, {}, {}};
        // The route is copied under the lock and used after it is released. The handler may then
        // take its time, or call members that lock FMutex, without blocking other requests or
        // deadlocking.
        std::optional<RotaEstrita> estrita;
        {
            std::lock_guard<std::mutex> t(FMutex);
            auto it = FRotasEstritas.find(req.path);
            if (it != FRotasEstritas.end()) estrita = it->second;
        }
        if (estrita) {
            // recebida is both the source of the first two arguments and the output. That works
            // because the check writes only Acao, Cabecalho and Documento, leaving the strings it
            // is reading alone.
            recebida.Falha = ConferirRequisicaoSoap(recebida.ContentType, recebida.Corpo, estrita->Exigencias, recebida);
            RespostaRoteirizada r;
            // The handler sees only requests that passed the check. If it refuses one itself, that
            // shows in its reply, not in Falha.
            if (recebida.Falha.empty()) r = estrita->Tratador(recebida);
            if (!recebida.Falha.empty()) r = {500, Fault(recebida.Falha)};
            {
                std::lock_guard<std::mutex> t(FMutex);
                // Recorded before the delay and the reply, so a client that has its answer, or
                // gave up waiting for it, finds the request in Requisicoes.
                FRequisicoes.push_back(recebida);
            }
            if (r.AtrasoMs > 0) {
                std::unique_lock<std::mutex> t(FMutex);
                // A wait on FParou instead of a sleep, so Parar can cut a long delay short.
                // wait_for releases FMutex meanwhile, and other requests go on.
                FParou.wait_for(t, std::chrono::milliseconds(r.AtrasoMs), [this] { return FParando; });
            }
            res.status = r.Status;
            res.set_content(r.Corpo, r.ContentType.c_str());
            return;
        }
        {
            std::lock_guard<std::mutex> t(FMutex);
            // Recorded before the route is looked up, so requests to unknown paths are listed too.
            FRequisicoes.push_back(recebida);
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
    // Binding happens before the thread starts, so Porta and Url are right as soon as the
    // constructor returns and a failure is thrown to the caller.
    FPorta = FServidor->bind_to_any_port("127.0.0.1");
    if (FPorta <= 0) throw std::runtime_error("servidor SOAP de teste: porta não obtida");
    // listen_after_bind blocks until stop is called, hence the thread. The wait that follows lasts
    // at most 500 times 2 ms, about one second.
    FThread = std::thread([this] { FServidor->listen_after_bind(); });
    // stop() only reaches a server that is already accepting.
    for (int i = 0; i < 500 && !FServidor->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TSoapTestServer::~TSoapTestServer() { Parar(); }

void TSoapTestServer::Parar() {
    {
        std::lock_guard<std::mutex> t(FMutex);
        // Set under the mutex, so a handler that has just tested the flag cannot miss the
        // notification that follows.
        FParando = true;
    }
    // Delayed replies are woken before the join, which would otherwise last as long as the longest
    // delay. A second Parar finds no joinable thread and does no harm.
    FParou.notify_all();
    if (FServidor) FServidor->stop();
    if (FThread.joinable()) FThread.join();
}

void TSoapTestServer::Rota(const std::string& caminho, const RespostaRoteirizada& resposta) {
    // A script of one reply, which Proxima does not use up, so the path gives the same answer each
    // time.
    Roteiro(caminho, {resposta});
}

void TSoapTestServer::Roteiro(const std::string& caminho, const std::vector<RespostaRoteirizada>& respostas) {
    std::lock_guard<std::mutex> t(FMutex);
    // Replaces the whole script, including what was left of an earlier one. An empty list makes
    // the path answer 404.
    FRotas[caminho] = respostas;
}

void TSoapTestServer::RotaSoap(const std::string& caminho, const ExigenciasSoap& exigencias, TratadorSoap tratador) {
    std::lock_guard<std::mutex> t(FMutex);
    // Registering a path again replaces its requirements and its handler together; requests
    // already being served go on with the copy they took.
    FRotasEstritas[caminho] = {exigencias, std::move(tratador)};
}

void TSoapTestServer::RotaStatusServico(const std::string& caminho, const ExigenciasSoap& exigencias,
                                        const RespostaStatusServico& resposta) {
    // resposta is captured by value, so the caller's object may be gone when a request arrives.
    RotaSoap(caminho, exigencias, [resposta](const RequisicaoRecebida& req) {
        std::string tpAmb, cUF;
        const std::string falha = ConferirConsStatServ(req.Documento, tpAmb, cUF);
        if (!falha.empty()) return RespostaRoteirizada{500, Fault(falha)};
        return RespostaRoteirizada{200, RespostaStatusServicoSoap(resposta, tpAmb, cUF)};
    });
}

void TSoapTestServer::RotaDocumento(const std::string& caminho, const ExigenciasSoap& exigencias,
                                    const std::string& documentoPedido,
                                    std::function<std::string(const RequisicaoRecebida&)> documentoResposta,
                                    const std::string& prefixoEnvelope) {
    // Everything is captured by value because the handler outlives this call.
    RotaSoap(caminho, exigencias, [=](const RequisicaoRecebida& req) {
        const std::string abertura = "<" + documentoPedido;
        const std::size_t p = req.Documento.find(abertura);
        // Accepts the wanted element either as the root of the document, at position 0, or
        // anywhere inside a root that begins with nfeDadosMsg. The test works on text, so the
        // element must be written without a prefix.
        const bool naRaiz = p == 0 || (req.Documento.rfind("<nfeDadosMsg", 0) == 0 && p != std::string::npos);
        // req.Documento was written by libxml2, which puts double quotes around the namespace, so
        // a client that used single quotes still matches.
        if (!naRaiz || req.Documento.find("xmlns=\"http://www.portalfiscal.inf.br/nfe\"") == std::string::npos)
            return RespostaRoteirizada{500, Fault("documento " + documentoPedido + " esperado")};
        const std::string corpo = "<nfeResultMsg xmlns=\"" + exigencias.NamespaceServico + "\">" +
                                  documentoResposta(req) + "</nfeResultMsg>";
        return RespostaRoteirizada{200, EnvelopeSoap(prefixoEnvelope, "http://www.w3.org/2003/05/soap-envelope", corpo)};
    });
}

RespostaRoteirizada TSoapTestServer::Proxima(const std::string& caminho, bool& achou) {
    std::lock_guard<std::mutex> t(FMutex);
    auto it = FRotas.find(caminho);
    achou = it != FRotas.end() && !it->second.empty();
    if (!achou) return {};
    // Copied before the erase, which would destroy the original. With the script A, B the calls
    // return A, B, B and so on, because the last reply is kept.
    RespostaRoteirizada r = it->second.front();
    if (it->second.size() > 1) it->second.erase(it->second.begin());
    return r;
}

std::string TSoapTestServer::Url(const std::string& caminho) const {
    // caminho must bring its own leading slash, as none is added.
    return "https://127.0.0.1:" + std::to_string(FPorta) + caminho;
}

std::vector<RequisicaoRecebida> TSoapTestServer::Requisicoes() const {
    std::lock_guard<std::mutex> t(FMutex);
    // Returns a copy made under the lock, so the caller can go through it while new requests are
    // being added.
    return FRequisicoes;
}

void TSoapTestServer::LimparRequisicoes() {
    std::lock_guard<std::mutex> t(FMutex);
    FRequisicoes.clear();
}

// ---------------------------------------------------------------------------
// The authority's memory, the status query and the voiding.

void TMemoriaSefaz::Autorizar(const std::string& chave, const std::string& protNFe) {
    std::lock_guard<std::mutex> t(FMutex);
    // A second call for the same key replaces the protocol stored before.
    FAutorizadas[chave] = protNFe;
}

void TMemoriaSefaz::Cancelar(const std::string& chave, const std::string& procEventoNFe) {
    std::lock_guard<std::mutex> t(FMutex);
    // Does not require the key to be authorised; the query route reports a cancellation only when
    // both entries exist.
    FCanceladas[chave] = procEventoNFe;
}

std::string TMemoriaSefaz::ProtNFe(const std::string& chave) const {
    std::lock_guard<std::mutex> t(FMutex);
    auto it = FAutorizadas.find(chave);
    // An empty string means unknown, so storing an empty protocol looks the same as never having
    // authorised the key.
    return it == FAutorizadas.end() ? std::string() : it->second;
}

std::string TMemoriaSefaz::ProcEventoCancelamento(const std::string& chave) const {
    std::lock_guard<std::mutex> t(FMutex);
    auto it = FCanceladas.find(chave);
    return it == FCanceladas.end() ? std::string() : it->second;
}

bool TMemoriaSefaz::Inutilizar(const std::string& id) {
    std::lock_guard<std::mutex> t(FMutex);
    // Search and insertion share one lock, so of two equal requests arriving together exactly one
    // gets true. Ids are compared whole: the same series with other limits is a different entry.
    if (std::find(FInutilizadas.begin(), FInutilizadas.end(), id) != FInutilizadas.end()) return false;
    FInutilizadas.push_back(id);
    return true;
}

std::string ProtNFeDeTeste(const std::string& chave, const std::string& digVal, const std::string& nProt, int cStat,
                           const std::string& xMotivo) {
    // Declares no namespace, so it takes that of the element it is placed in. The fixed date makes
    // equal arguments give equal text.
    return "<protNFe versao=\"4.00\"><infProt Id=\"ID" + nProt + "\"><tpAmb>2</tpAmb><verAplic>SEFAZ-TESTE_1.0"
           "</verAplic><chNFe>" + chave + "</chNFe><dhRecbto>2024-06-10T10:30:00-03:00</dhRecbto><nProt>" + nProt +
           "</nProt><digVal>" + digVal + "</digVal><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo +
           "</xMotivo></infProt></protNFe>";
}

std::string ProcEventoCancelamentoDeTeste(const std::string& chave, const std::string& nProtCancelamento,
                                          const std::string& nProtAutorizacao) {
    // Event type, key and two-digit sequence: 8 + 44 + 2 = 54 characters for a full key.
    const std::string id = "ID110111" + chave + "01";
    // The CNPJ is read from the key, whose first 6 digits are the state, year and month and whose
    // next 14 are the issuer's number. A key shorter than 6 characters makes substr throw.
    return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"" + id +
           "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>" + chave.substr(6, 14) + "</CNPJ><chNFe>" + chave +
           "</chNFe><dhEvento>2024-06-10T11:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1"
           "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
           "<nProt>" + nProtAutorizacao + "</nProt><xJust>Cancelamento por erro de digitacao do valor</xJust>"
           "</detEvento></infEvento></evento><retEvento versao=\"1.00\"><infEvento Id=\"ID" + nProtCancelamento +
           "\"><tpAmb>2</tpAmb><verAplic>SEFAZ-TESTE_1.0</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>"
           "Evento registrado e vinculado a NF-e</xMotivo><chNFe>" + chave + "</chNFe><tpEvento>110111</tpEvento>"
           "<xEvento>Cancelamento registrado</xEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>"
           "2024-06-10T11:00:05-03:00</dhRegEvento><nProt>" + nProtCancelamento +
           "</nProt></infEvento></retEvento></procEventoNFe>";
}

void TSoapTestServer::RotaConsultaProtocolo(const std::string& caminho, const ExigenciasSoap& exigencias) {
    const std::string wsdl = exigencias.NamespaceServico;
    // Captures this, so FMemoria is read on each request and documents authorised or cancelled
    // after the route was set up are seen. The server must therefore outlive its handlers, which
    // the join in Parar ensures.
    RotaSoap(caminho, exigencias, [this, wsdl](const RequisicaoRecebida& req) {
        std::unique_ptr<xmlDoc, DocDel> doc(xmlReadMemory(req.Documento.data(), static_cast<int>(req.Documento.size()),
                                                          nullptr, nullptr,
                                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        const xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        std::string falha;
        if (!raiz || NomeLocal(raiz) != "consSitNFe" || Namespace(raiz) != kNFe) falha = "documento não é consSitNFe";
        else if (!xmlHasProp(const_cast<xmlNode*>(raiz), BAD_CAST "versao")) falha = "consSitNFe sem versao";
        const std::string tpAmb = raiz ? TextoFilho(raiz, "tpAmb") : "";
        const std::string chave = raiz ? TextoFilho(raiz, "chNFe") : "";
        // Each test runs only while falha is empty. That reports the first problem found and keeps
        // TextoFilho below from being called on a null root.
        if (falha.empty() && tpAmb != "1" && tpAmb != "2") falha = "tpAmb inválido";
        if (falha.empty() && TextoFilho(raiz, "xServ") != "CONSULTAR") falha = "xServ deve ser CONSULTAR";
        if (falha.empty() && (chave.size() != 44 || !SoDigitos(chave))) falha = "chNFe deve ter 44 dígitos";
        if (!falha.empty()) return RespostaRoteirizada{500, Fault(falha)};
        const std::string prot = FMemoria.ProtNFe(chave);
        const std::string cancelamento = FMemoria.ProcEventoCancelamento(chave);
        // The default stands for an unknown key. A cancellation stored without an authorisation
        // also stays at 217, because both branches below need prot.
        int cStat = 217;
        std::string xMotivo = "Rejeicao: NF-e nao consta na base de dados da SEFAZ";
        if (!prot.empty() && !cancelamento.empty()) {
            cStat = 101;
            xMotivo = "Cancelamento de NF-e homologado";
        } else if (!prot.empty()) {
            cStat = 100;
            xMotivo = "Autorizado o uso da NF-e";
        }
        // The state code is the first two digits of the key, so a key that begins with 3524
        // answers with cUF 35.
        std::string ret = "<retConsSitNFe xmlns=\"" + std::string(kNFe) + "\" versao=\"4.00\"><tpAmb>" + tpAmb +
                          "</tpAmb><verAplic>SEFAZ-TESTE_1.0</verAplic><cStat>" + std::to_string(cStat) +
                          "</cStat><xMotivo>" + xMotivo + "</xMotivo><cUF>" + chave.substr(0, 2) + "</cUF><dhRecbto>" +
                          AgoraIso() + "</dhRecbto><chNFe>" + chave + "</chNFe>";
        // An authorised or cancelled document carries its protocol; the cancellation event follows
        // it only with 101.
        if (cStat != 217) ret += prot;
        if (cStat == 101) ret += cancelamento;
        ret += "</retConsSitNFe>";
        return RespostaRoteirizada{200, RespostaSoap(wsdl, ret)};
    });
}

void TSoapTestServer::RotaInutilizacao(const std::string& caminho, const ExigenciasSoap& exigencias) {
    const std::string wsdl = exigencias.NamespaceServico;
    RotaSoap(caminho, exigencias, [this, wsdl](const RequisicaoRecebida& req) {
        std::unique_ptr<xmlDoc, DocDel> doc(xmlReadMemory(req.Documento.data(), static_cast<int>(req.Documento.size()),
                                                          nullptr, nullptr,
                                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        const xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        // Looked up before raiz is known to be valid, which FilhoElemento allows. The test that
        // follows covers both pointers.
        const xmlNode* inf = FilhoElemento(raiz, "infInut");
        if (!raiz || NomeLocal(raiz) != "inutNFe" || Namespace(raiz) != kNFe || !inf)
            return RespostaRoteirizada{500, Fault("documento não é inutNFe com infInut")};
        // xmlGetProp returns an allocated copy, released through xmlFree. A missing attribute
        // becomes an empty id, which cannot match the one built from the fields.
        std::unique_ptr<xmlChar, decltype(xmlFree)> idAttr(xmlGetProp(inf, BAD_CAST "Id"), xmlFree);
        const std::string id = idAttr ? reinterpret_cast<const char*>(idAttr.get()) : "";
        // Missing fields come back as the mark of TextoFilho and are caught by the tests below, so
        // no separate check for presence is needed.
        const std::string tpAmb = TextoFilho(inf, "tpAmb"), cUF = TextoFilho(inf, "cUF"), ano = TextoFilho(inf, "ano"),
                          cnpj = TextoFilho(inf, "CNPJ"), mod = TextoFilho(inf, "mod"), serie = TextoFilho(inf, "serie"),
                          ini = TextoFilho(inf, "nNFIni"), fin = TextoFilho(inf, "nNFFin"),
                          xJust = TextoFilho(inf, "xJust");
        std::string falha;
        // The order matters: the digit test comes before stoll, which throws on text without
        // digits. The Id is rebuilt with padded fields, so series 1 and numbers 1 to 10 must end
        // it in 001, 000000001 and 000000010.
        if (TextoFilho(inf, "xServ") != "INUTILIZAR") falha = "xServ deve ser INUTILIZAR";
        else if (tpAmb != "1" && tpAmb != "2") falha = "tpAmb inválido";
        else if (!SoDigitos(cUF) || !SoDigitos(ano) || !SoDigitos(cnpj) || !SoDigitos(mod) || !SoDigitos(serie) ||
                 !SoDigitos(ini) || !SoDigitos(fin))
            falha = "campos numéricos inválidos";
        else if (cnpj.size() != 14 || ano.size() != 2) falha = "CNPJ ou ano com tamanho errado";
        else if (id != "ID" + cUF + ano + cnpj + Zeros(mod, 2) + Zeros(serie, 3) + Zeros(ini, 9) + Zeros(fin, 9))
            falha = "Id de infInut não corresponde aos campos: " + id;
        else if (std::stoll(fin) < std::stoll(ini)) falha = "nNFFin menor que nNFIni";
        else if (xJust.size() < 15) falha = "xJust com menos de 15 caracteres";
        // Comes last because it starts a process, and only for a request whose fields already
        // agree. FAcClientes, the client CA given to the constructor, is also what the signature
        // is checked against.
        if (falha.empty()) falha = VerificarAssinaturaXmlsec1(req.Documento, "infInut", FAcClientes);
        if (!falha.empty()) return RespostaRoteirizada{500, Fault(falha)};
        // Stored only after all checks passed, so a refused request does not use up the range.
        const bool nova = FMemoria.Inutilizar(id);
        // A repeated range is an answer of the service and not a SOAP fault: it goes out with HTTP
        // status 200 and cStat 563.
        const std::string cStat = nova ? "102" : "563";
        const std::string xMotivo = nova ? "Inutilizacao de numero homologado"
                                         : "Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa de inutilizacao";
        std::string ret = "<retInutNFe xmlns=\"" + std::string(kNFe) + "\" versao=\"4.00\"><infInut><tpAmb>" + tpAmb +
                          "</tpAmb><verAplic>SEFAZ-TESTE_1.0</verAplic><cStat>" + cStat + "</cStat><xMotivo>" +
                          xMotivo + "</xMotivo><cUF>" + cUF + "</cUF>";
        // Only a new voiding gets the full data and a protocol number. That number is 135 plus the
        // hash of the Id, reduced to at most 12 digits and padded with zeros, so it has 15 digits.
        if (nova)
            ret += "<ano>" + ano + "</ano><CNPJ>" + cnpj + "</CNPJ><mod>" + mod + "</mod><serie>" + serie +
                   "</serie><nNFIni>" + ini + "</nNFIni><nNFFin>" + fin + "</nNFFin><dhRecbto>" + AgoraIso() +
                   "</dhRecbto><nProt>135" + Zeros(std::to_string(std::hash<std::string>{}(id) % 1000000000000ULL), 12) +
                   "</nProt>";
        else
            ret += "<dhRecbto>" + AgoraIso() + "</dhRecbto>";
        ret += "</infInut></retInutNFe>";
        return RespostaRoteirizada{200, RespostaSoap(wsdl, ret)};
    });
}

} // namespace peers
