// XSD validation with compiled schemas cached per file.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <ctime>
#include <string_view>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Files.h"
#include "platform/dfessl/DFeSSL.h"
#include "platform/dfessl/DFeSSLXml.h"

namespace platform {

namespace {

// At most this many errors are listed; a broken document would otherwise
// give thousands of lines.
constexpr std::size_t kMaxErros = 50;

// Which file a path named when its schema was compiled: a file replaced
// (renamed over, rewritten or touched) at the same path differs in one of
// these.
struct IdentidadeArquivo {
    dev_t Dispositivo = 0;
    ino_t Inode = 0;
    off_t Tamanho = 0;
    timespec Modificacao{};
    timespec Mudanca{};
    bool operator==(const IdentidadeArquivo& o) const {
        return Dispositivo == o.Dispositivo && Inode == o.Inode && Tamanho == o.Tamanho &&
               Modificacao.tv_sec == o.Modificacao.tv_sec && Modificacao.tv_nsec == o.Modificacao.tv_nsec &&
               Mudanca.tv_sec == o.Mudanca.tv_sec && Mudanca.tv_nsec == o.Mudanca.tv_nsec;
    }
};

struct SchemaCompilado {
    xmlSchemaPtr Schema = nullptr;
    // Of the file named (its includes are not watched).
    IdentidadeArquivo Arquivo;
    std::string Conteudo;
    ~SchemaCompilado() {
        if (Schema) xmlSchemaFree(Schema);
    }
};

struct Erros {
    std::vector<std::string> Linhas;
    std::size_t Omitidos = 0;
};

// "{http://www.portalfiscal.inf.br/nfe}cStat" reads as "cStat"; other
// braces ("the set {'1', '2'}") stay.
std::string SemNamespaces(std::string s) {
    std::size_t p = 0;
    while ((p = s.find('{', p)) != std::string::npos) {
        const auto f = s.find('}', p);
        if (f == std::string::npos) break;
        const std::string dentro = s.substr(p + 1, f - p - 1);
        if (dentro.find(':') != std::string::npos && dentro.find_first_of(" '\",") == std::string::npos)
            s.erase(p, f - p + 1);
        else
            ++p;
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// "/NFe/infNFe/det/prod" for the element the error is about.
std::string Caminho(const xmlError* e) {
    auto* no = static_cast<xmlNodePtr>(e->node);
    if (!no || e->domain != XML_FROM_SCHEMASV) return {};
    if (no->type == XML_ATTRIBUTE_NODE) no = no->parent;
    std::vector<const char*> nomes;
    for (; no && no->type == XML_ELEMENT_NODE; no = no->parent) nomes.push_back(reinterpret_cast<const char*>(no->name));
    std::string r;
    for (auto it = nomes.rbegin(); it != nomes.rend(); ++it) {
        r += '/';
        r += *it;
    }
    return r;
}

void ColetarErro(void* ctx, xmlErrorPtr e) {
    auto* erros = static_cast<Erros*>(ctx);
    if (!e || e->level == XML_ERR_WARNING) return;
    if (erros->Linhas.size() >= kMaxErros) {
        ++erros->Omitidos;
        return;
    }
    std::string linha;
    if (e->line > 0) linha.append("Linha ").append(std::to_string(e->line));
    const std::string caminho = Caminho(e);
    if (!caminho.empty()) {
        if (!linha.empty()) linha += ' ';
        linha.append("(").append(caminho).append(")");
    }
    if (!linha.empty()) linha += ": ";
    if (e->file && erros->Linhas.empty() && e->domain == XML_FROM_SCHEMASP) linha.append(e->file).append(": ");
    linha += SemNamespaces(e->message ? e->message : "erro sem descrição");
    erros->Linhas.push_back(linha);
}

std::string Juntar(const Erros& erros) {
    std::string r;
    for (const auto& l : erros.Linhas) {
        if (!r.empty()) r += "\n";
        r += l;
    }
    if (erros.Omitidos) r += "\n... e mais " + std::to_string(erros.Omitidos) + " erro(s)";
    return r;
}

std::mutex gMutexCache;
std::map<std::string, std::shared_ptr<SchemaCompilado>> gCache;

// The compiled schema of the file, compiled on first use and again when the
// file changed. Null with the reason in erro when it cannot be compiled.
std::shared_ptr<SchemaCompilado> SchemaDe(const std::string& arquivo, std::string& erro) {
    // One stat per call for a file that has not changed lately: it is read
    // again only when the path names another file, the file changed, or its
    // last change is so recent that a rewrite within the same clock tick
    // could leave the same times (its text is compared then).
    struct stat st {};
    if (stat(arquivo.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        erro = "Arquivo de schema não encontrado: " + arquivo;
        return nullptr;
    }
    const IdentidadeArquivo identidade{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    const bool recente = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec) >= std::time(nullptr) - 2;
    {
        std::lock_guard<std::mutex> trava(gMutexCache);
        auto it = gCache.find(arquivo);
        if (it != gCache.end() && it->second->Arquivo == identidade && !recente) return it->second;
    }
    std::string conteudo;
    if (!core::TryReadFileBytes(arquivo, conteudo)) {
        erro = "Arquivo de schema não encontrado: " + arquivo;
        return nullptr;
    }
    std::lock_guard<std::mutex> trava(gMutexCache);
    auto it = gCache.find(arquivo);
    if (it != gCache.end() && it->second->Arquivo == identidade && it->second->Conteudo == conteudo)
        return it->second;

    Erros erros;
    xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewParserCtxt(arquivo.c_str());
    if (!pctxt) {
        erro = "Não foi possível ler o schema " + arquivo;
        return nullptr;
    }
    xmlSchemaSetParserStructuredErrors(pctxt, ColetarErro, &erros);
    auto novo = std::make_shared<SchemaCompilado>();
    novo->Schema = xmlSchemaParse(pctxt);
    xmlSchemaFreeParserCtxt(pctxt);
    if (!novo->Schema) {
        erro = "Schema inválido (" + arquivo + ")" + (erros.Linhas.empty() ? std::string() : ":\n" + Juntar(erros));
        return nullptr;
    }
    novo->Arquivo = identidade;
    novo->Conteudo = std::move(conteudo);
    gCache[arquivo] = novo;
    return novo;
}

} // namespace

bool dfessl_detail::ArvoreConfereComSchema(xmlDocPtr doc, const std::string& arqSchema) {
    std::string erro;
    auto schema = SchemaDe(arqSchema, erro);
    if (!schema) return false;
    xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema->Schema);
    if (!vctxt) return false;
    Erros erros;   // collected and dropped: nothing goes to stderr
    xmlSchemaSetValidStructuredErrors(vctxt, ColetarErro, &erros);
    const int r = xmlSchemaValidateDoc(vctxt, doc);
    xmlSchemaFreeValidCtxt(vctxt);
    return r == 0;
}

// The events a SAX2 parser gives for a text in the plain form of
// LerTextoPlano (default namespace declarations allowed on any element, as
// a signature carries one), handed straight to the schema's checks: for
// such a text reading it is a single scan, with no parser behind. Its
// characters are taken as LerTextoPlano checked them (UTF-8, no control
// characters). The text is copied to `copia` and cut there in place (names
// ended by a NUL, references replaced by their characters). False as soon
// as the text leaves that form; the checks have then seen part of it only.
class EventosDoTextoPlano {
public:
    EventosDoTextoPlano(xmlSAXHandlerPtr sax, void* dados) : FSax(sax), FDados(dados) {}

    bool Entregar(const std::string& xml, std::string& copia) {
        copia.assign(xml);
        char* p = copia.data();
        char* const fim = p + copia.size();
        for (std::string_view d : {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>"})
            if (copia.compare(0, d.size(), d) == 0) {
                p += d.size();
                break;
            }
        if (p == fim || *p != '<') return false;
        FAbertos.clear();
        bool fechou = false;
        while (p < fim) {
            if (fechou) return false;
            if (*p == '<' && p + 1 < fim && p[1] == '/') {
                char* nome = p + 2;
                char* q = nome;
                while (q < fim && ParteDeNome(*q)) ++q;
                if (q == fim || *q != '>' || FAbertos.empty()) return false;
                *q = '\0';
                Aberto& topo = FAbertos.back();
                if (std::strcmp(topo.Nome, nome) != 0) return false;
                FSax->endElementNs(FDados, BAD_CAST topo.Nome, nullptr, BAD_CAST topo.Namespace);
                FAbertos.pop_back();
                fechou = FAbertos.empty();
                p = q + 1;
            } else if (*p == '<') {
                if (!(p = Abertura(p, fim))) return false;
                fechou = FAbertos.empty();
            } else {
                if (FAbertos.empty()) return false;
                // Nothing to rewrite before the first reference.
                char* q = p;
                while (q < fim && !kParadaNoTexto[static_cast<unsigned char>(*q)]) ++q;
                char* saida = q;
                while (q < fim && *q != '<') {
                    if (*q == '&') {
                        const char c = Referencia(q, fim, false);
                        if (!c) return false;
                        *saida++ = c;
                    } else if (*q == '>' || *q == '\r' || *q == '\0') {
                        return false;
                    } else {
                        *saida++ = *q++;
                    }
                }
                FSax->characters(FDados, BAD_CAST p, static_cast<int>(saida - p));
                p = q;
            }
        }
        return fechou;
    }

private:
    struct Aberto {
        const char* Nome;
        const char* Namespace;
    };

    // Where a run of text that needs no rewriting stops.
    static constexpr std::array<bool, 256> kParadaNoTexto = [] {
        std::array<bool, 256> t{};
        for (char c : {'<', '&', '>', '\r', '\0'}) t[static_cast<unsigned char>(c)] = true;
        return t;
    }();

    static bool InicioDeNome(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool ParteDeNome(char c) { return InicioDeNome(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    // The character of the reference at q (q moved past it), 0 for one
    // outside the plain form. In attribute values the parser hands "&" on
    // as "&#38;", which the schema's checks turn back: the caller writes
    // that for '&' there.
    static char Referencia(char*& q, char* fim, bool atributo) {
        const auto segue = [&](std::string_view r) {
            return static_cast<std::size_t>(fim - q) >= r.size() && std::memcmp(q, r.data(), r.size()) == 0;
        };
        static constexpr struct {
            std::string_view Texto;
            char Caractere;
            bool SoAtributo;
        } kReferencias[] = {{"&lt;", '<', false},  {"&gt;", '>', false},   {"&amp;", '&', false},
                            {"&#13;", '\r', false}, {"&quot;", '"', true}, {"&#10;", '\n', true},
                            {"&#9;", '\t', true}};
        for (const auto& r : kReferencias)
            if ((atributo || !r.SoAtributo) && segue(r.Texto)) {
                q += r.Texto.size();
                return r.Caractere;
            }
        return 0;
    }

    // A start tag at p: its events; where the text goes on, or null.
    char* Abertura(char* p, char* fim) {
        char* nome = p + 1;
        char* q = nome;
        if (q == fim || !InicioDeNome(*q)) return nullptr;
        while (q < fim && ParteDeNome(*q)) ++q;
        const char* ns = FAbertos.empty() ? nullptr : FAbertos.back().Namespace;
        const xmlChar* declaracao[2] = {nullptr, nullptr};
        int declaracoes = 0;
        FAtributos.clear();
        char* fimDoNome = q;
        while (q < fim && *q == ' ') {
            char* an = ++q;
            if (q == fim || !InicioDeNome(*q)) return nullptr;
            while (q < fim && ParteDeNome(*q)) ++q;
            if (fim - q < 2 || q[0] != '=' || q[1] != '"') return nullptr;
            *q = '\0';
            q += 2;
            char* valor = q;
            char* saida = q;
            while (q < fim && *q != '"') {
                if (*q == '&') {
                    const char c = Referencia(q, fim, true);
                    if (!c) return nullptr;
                    if (c == '&') {
                        std::memcpy(saida, "&#38;", 5);
                        saida += 5;
                    } else {
                        *saida++ = c;
                    }
                } else if (*q == '<' || *q == '>' || *q == '\t' || *q == '\n' || *q == '\r' || *q == '\0') {
                    return nullptr;
                } else {
                    *saida++ = *q++;
                }
            }
            if (q == fim) return nullptr;
            if (std::strcmp(an, "xmlns") == 0) {
                if (declaracoes || saida == valor || saida != q) return nullptr;
                *q = '\0';
                declaracao[1] = BAD_CAST valor;
                declaracoes = 1;
                ns = valor;
            } else {
                // Name, prefix, namespace (none), value and its end.
                FAtributos.insert(FAtributos.end(), {BAD_CAST an, nullptr, nullptr, BAD_CAST valor, BAD_CAST saida});
            }
            ++q;
        }
        bool vazio = false;
        if (q < fim && *q == '>') {
        } else if (fim - q >= 2 && q[0] == '/' && q[1] == '>') {
            vazio = true;
            ++q;
        } else {
            return nullptr;
        }
        *fimDoNome = '\0';
        const int atributos = static_cast<int>(FAtributos.size() / 5);
        FSax->startElementNs(FDados, BAD_CAST nome, nullptr, BAD_CAST ns, declaracoes, declaracao, atributos, 0,
                             FAtributos.data());
        if (vazio)
            FSax->endElementNs(FDados, BAD_CAST nome, nullptr, BAD_CAST ns);
        else
            FAbertos.push_back({nome, ns});
        return q + 1;
    }

    xmlSAXHandlerPtr FSax;
    void* FDados;
    std::vector<Aberto> FAbertos;
    std::vector<const xmlChar*> FAtributos;
};

// The contexts of stream validation, kept by each thread between calls:
// setting them up costs about as much as validating a small document.
// Renewed now and then, so that what their name dictionaries keep stays
// bounded.
class ValidacaoEmFluxo {
public:
    ~ValidacaoEmFluxo() { Liberar(); }

    bool Validar(const std::shared_ptr<SchemaCompilado>& schema, const std::string& xml, bool plano) {
        if (FSchema != schema || ++FUsos > kUsos) Liberar();
        if (!FValidacao) {
            FValidacao = xmlSchemaNewValidCtxt(schema->Schema);
            if (!FValidacao) return false;
            FSchema = schema;
            // Collected and dropped: nothing goes to stderr.
            xmlSchemaSetValidStructuredErrors(FValidacao, ColetarErro, &FErros);
        }
        FErros = Erros{};
        if (plano) {
            // A plain text: its events straight to the checks.
            xmlSAXHandlerPtr sax = nullptr;
            void* dados = nullptr;
            xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(FValidacao, &sax, &dados);
            if (!plug) return false;
            const bool lido = EventosDoTextoPlano(sax, dados).Entregar(xml, FCopia);
            const bool valido = lido && xmlSchemaIsValid(FValidacao) == 1;
            xmlSchemaSAXUnplug(plug);
            if (lido) return valido;
            FErros = Erros{};
        }
        if (!FLeitor && !(FLeitor = xmlNewParserCtxt())) return false;
        // Read as LerXmlSeguro reads (no network, no DTD, no entities, no
        // messages), with no handler of its own: the schema's checks are
        // the only listener and nothing is built.
        xmlCtxtReset(FLeitor);
        xmlCtxtUseOptions(FLeitor, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        *FLeitor->sax = xmlSAXHandler{};
        FLeitor->sax->initialized = XML_SAX2_MAGIC;
        xmlParserInputBufferPtr buf =
            xmlParserInputBufferCreateStatic(xml.data(), static_cast<int>(xml.size()), XML_CHAR_ENCODING_NONE);
        if (!buf) return false;
        xmlParserInputPtr entrada = xmlNewIOInputStream(FLeitor, buf, XML_CHAR_ENCODING_NONE);
        if (!entrada) {
            xmlFreeParserInputBuffer(buf);
            return false;
        }
        inputPush(FLeitor, entrada);
        xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(FValidacao, &FLeitor->sax, &FLeitor->userData);
        if (!plug) return false;
        const int r = xmlParseDocument(FLeitor);
        const bool valido = r == 0 && FLeitor->wellFormed && xmlSchemaIsValid(FValidacao) == 1;
        xmlSchemaSAXUnplug(plug);
        return valido;
    }

private:
    static constexpr int kUsos = 256;

    void Liberar() {
        if (FLeitor) xmlFreeParserCtxt(FLeitor);
        if (FValidacao) xmlSchemaFreeValidCtxt(FValidacao);
        FLeitor = nullptr;
        FValidacao = nullptr;
        FSchema.reset();
        FUsos = 0;
    }

    std::shared_ptr<SchemaCompilado> FSchema;
    xmlSchemaValidCtxtPtr FValidacao = nullptr;
    xmlParserCtxtPtr FLeitor = nullptr;
    Erros FErros;
    std::string FCopia;
    int FUsos = 0;
};

bool dfessl_detail::TextoConfereComSchema(const std::string& xml, const std::string& arqSchema, bool plano) {
    if (xml.size() > static_cast<std::size_t>(INT_MAX)) return false;
    std::string erro;
    auto schema = SchemaDe(arqSchema, erro);
    if (!schema) return false;
    thread_local ValidacaoEmFluxo validacao;
    return validacao.Validar(schema, xml, plano);
}

bool TDFeSSL::Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro) {
    MsgErro.clear();
    try {
        ConferirBibliotecaXml();
    } catch (const EDFeSSLException& e) {
        MsgErro = e.what();
        return false;
    }
    std::string erro;
    auto schema = SchemaDe(ArqSchema, erro);
    if (!schema) {
        MsgErro = erro;
        return false;
    }
    dfessl_detail::DocPtr doc = dfessl_detail::LerXmlSeguro(ConteudoXML, erro);
    if (!doc) {
        MsgErro = "XML mal formado: " + erro;
        return false;
    }
    // A compiled schema is only read while validating: each call has its own
    // validation context, so threads can share it.
    xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema->Schema);
    if (!vctxt) {
        MsgErro = "Falha ao preparar a validação.";
        return false;
    }
    Erros erros;
    xmlSchemaSetValidStructuredErrors(vctxt, ColetarErro, &erros);
    const int r = xmlSchemaValidateDoc(vctxt, doc.get());
    xmlSchemaFreeValidCtxt(vctxt);
    if (r == 0) return true;
    MsgErro = erros.Linhas.empty() ? "Documento não confere com o schema " + ArqSchema : Juntar(erros);
    return false;
}

} // namespace platform
