#include "nfe/services/dfeXmlRecebido.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Text.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"

namespace nfe {

namespace {

constexpr const char* kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kNamespaceAssinatura = "http://www.w3.org/2000/09/xmldsig#";

// Where the start tag that opens at t[p] ends, what it carries and whether
// libxml2 will take it as an open element.
struct MarcaDeAbertura {
    std::size_t Fim = 0;           // first character after the tag
    std::size_t Atributos = 0;     // quoted values: attributes and declarations
    std::size_t Namespaces = 0;    // of them, namespace declarations (or more)
    bool Aberta = false;           // ended by ">", not by "/>", "<" or the end
};

// Counts a value as a namespace declaration whenever "xmlns" comes between
// it and the previous value: never fewer than libxml2 sees. A "<" ends the
// tag wherever it stands, as it ends libxml2's reading of the tag.
MarcaDeAbertura LerAbertura(std::string_view t, std::size_t p) {
    MarcaDeAbertura m;
    bool xmlns = false;
    std::size_t i = p + 1;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '<') break;
        if (c == '>') {
            m.Aberta = t[i - 1] != '/';
            ++i;
            break;
        }
        if (c == '"' || c == '\'') {
            ++m.Atributos;
            if (xmlns) ++m.Namespaces;
            xmlns = false;
            const std::size_t fimValor = t.find_first_of(c == '"' ? "\"<" : "'<", i + 1);
            if (fimValor == std::string_view::npos) {
                i = t.size();
                break;
            }
            if (t[fimValor] == '<') {
                i = fimValor;
                break;
            }
            i = fimValor + 1;
            continue;
        }
        if (c == 'x' && t.substr(i, 5) == "xmlns") {
            xmlns = true;
            i += 5;
            continue;
        }
        ++i;
    }
    m.Fim = i;
    return m;
}

enum class TProblemaDoTexto { Nenhum, Doctype, Excesso, ExcessoNoTotal };

TProblemaDoTexto ClassificarAntesDaLeitura(std::string_view t) {
    // The elements still open that declare namespaces: (depth, count).
    std::vector<std::pair<std::size_t, std::size_t>> declaracoes;
    std::size_t profundidade = 0;
    std::size_t emVigor = 0;
    // Every element and attribute counted: the tree libxml2 would build
    // costs in proportion to them, not to the text's size.
    std::size_t elementos = 0;
    std::size_t atributos = 0;
    for (std::size_t p = 0; (p = t.find('<', p)) != std::string_view::npos;) {
        const std::string_view resto = t.substr(p);
        // Comments, character data and processing instructions end where
        // libxml2 ends them; their content is no markup.
        const std::pair<const char*, const char*> blocos[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
        bool bloco = false;
        for (const auto& [abre, fecha] : blocos) {
            if (!resto.starts_with(abre)) continue;
            const std::size_t fim = t.find(fecha, p + std::strlen(abre));
            if (fim == std::string_view::npos) return TProblemaDoTexto::Nenhum;
            p = fim + std::strlen(fecha);
            bloco = true;
            break;
        }
        if (bloco) continue;
        if (resto.starts_with("<!DOCTYPE")) return TProblemaDoTexto::Doctype;
        if (resto.starts_with("<!")) {
            p += 2;
            continue;
        }
        if (resto.starts_with("</")) {
            if (profundidade > 0) {
                if (!declaracoes.empty() && declaracoes.back().first == profundidade) {
                    emVigor -= declaracoes.back().second;
                    declaracoes.pop_back();
                }
                --profundidade;
            }
            p += 2;
            continue;
        }
        const MarcaDeAbertura m = LerAbertura(t, p);
        if (m.Atributos > kMaximoAtributosPorElemento || emVigor + m.Namespaces > kMaximoNamespacesEmVigor)
            return TProblemaDoTexto::Excesso;
        atributos += m.Atributos;
        if (++elementos > kMaximoElementosPorTexto || atributos > kMaximoAtributosPorTexto)
            return TProblemaDoTexto::ExcessoNoTotal;
        if (m.Aberta) {
            ++profundidade;
            if (m.Namespaces > 0) {
                declaracoes.emplace_back(profundidade, m.Namespaces);
                emVigor += m.Namespaces;
            }
        }
        p = m.Fim;
    }
    return TProblemaDoTexto::Nenhum;
}

std::string MensagemDoProblema(TProblemaDoTexto p) {
    switch (p) {
        case TProblemaDoTexto::Doctype: return "Resposta recusada: declaração DOCTYPE não é aceita.";
        case TProblemaDoTexto::Excesso:
            return "Resposta recusada antes da leitura: um elemento traz mais de " +
                   std::to_string(kMaximoAtributosPorElemento) +
                   " atributos ou declarações de namespace, o que nenhuma resposta real traz.";
        case TProblemaDoTexto::ExcessoNoTotal:
            return "Resposta recusada antes da leitura: o texto traz mais de " +
                   std::to_string(kMaximoElementosPorTexto) + " elementos ou mais de " +
                   std::to_string(kMaximoAtributosPorTexto) +
                   " atributos ao todo, o que nenhuma resposta real traz.";
        case TProblemaDoTexto::Nenhum: break;
    }
    return {};
}

struct DocDel {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDel>;

// Parsed without network, entity substitution or DTD; null for anything
// ill-formed or carrying a DOCTYPE. A text the look before reading refuses
// raises.
DocPtr LerXml(const std::string& texto) {
    if (texto.empty() || texto.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    // A DOCTYPE makes the text unreadable, as it would after parsing.
    switch (const TProblemaDoTexto p = ClassificarAntesDaLeitura(texto)) {
        case TProblemaDoTexto::Nenhum: break;
        case TProblemaDoTexto::Doctype: return nullptr;
        case TProblemaDoTexto::Excesso:
        case TProblemaDoTexto::ExcessoNoTotal: throw EFscDFeException(MensagemDoProblema(p));
    }
    DocPtr doc(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (doc && doc->intSubset) return nullptr;
    return doc;
}

bool Nome(const xmlNode* n, const char* local) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST local) == 0;
}

bool NoNamespaceSoap(const xmlNode* n) {
    return n->ns && n->ns->href &&
           (xmlStrcmp(n->ns->href, BAD_CAST kSoap11) == 0 || xmlStrcmp(n->ns->href, BAD_CAST kSoap12) == 0);
}

const xmlNode* Procurar(const xmlNode* n, const std::string& local) {
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (Nome(c, local.c_str())) return c;
        if (const xmlNode* r = Procurar(c, local)) return r;
    }
    return nullptr;
}

// The element as a document of its own (inherited namespaces declared on it).
std::string Serializar(const xmlNode* no) {
    DocPtr novo(xmlNewDoc(BAD_CAST "1.0"));
    xmlNode* copia = xmlDocCopyNode(const_cast<xmlNode*>(no), novo.get(), 1);
    if (!copia) return {};
    xmlDocSetRootElement(novo.get(), copia);
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buf(xmlBufferCreate(), &xmlBufferFree);
    // Grown by doubling: the default exact growth copies the text again at
    // every piece written.
    xmlBufferSetAllocationScheme(buf.get(), XML_BUFFER_ALLOC_DOUBLEIT);
    xmlNodeDump(buf.get(), novo.get(), copia, 0, 0);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf.get())), xmlBufferLength(buf.get()));
}

std::string DocumentoNoTexto(std::string texto, const std::string& documento) {
    // Trimmed in place: the text may be as large as the reply.
    auto branco = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!texto.empty() && branco(texto.back())) texto.pop_back();
    std::size_t inicio = 0;
    while (inicio < texto.size() && branco(texto[inicio])) ++inicio;
    texto.erase(0, inicio);
    DocPtr doc = LerXml(texto);
    if (!doc) return {};
    const xmlNode* raiz = xmlDocGetRootElement(doc.get());
    if (Nome(raiz, documento.c_str())) return Serializar(raiz);
    const xmlNode* achado = Procurar(raiz, documento);
    return achado ? Serializar(achado) : std::string();
}

// The Body of a SOAP envelope (1.1 or 1.2, any prefix); null otherwise.
const xmlNode* CorpoSoap(xmlDoc* doc) {
    const xmlNode* raiz = xmlDocGetRootElement(doc);
    if (!Nome(raiz, "Envelope") || !NoNamespaceSoap(raiz)) return nullptr;
    for (const xmlNode* c = raiz->children; c; c = c->next)
        if (Nome(c, "Body") && NoNamespaceSoap(c)) return c;
    return nullptr;
}

std::string Texto(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

} // namespace

std::string ProblemaAntesDaLeitura(std::string_view Texto) {
    return MensagemDoProblema(ClassificarAntesDaLeitura(Texto));
}

std::optional<std::string> ConteudoCorpoSoap(const std::string& Resposta, bool& Falha) {
    Falha = false;
    DocPtr doc = LerXml(Resposta);
    const xmlNode* corpo = doc ? CorpoSoap(doc.get()) : nullptr;
    if (!corpo) return std::nullopt;
    std::string r;
    for (const xmlNode* c = corpo->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (Nome(c, "Fault") && NoNamespaceSoap(c)) Falha = true;
        r += Serializar(c);
    }
    return r;
}

std::string ExtrairDocumentoSoap(const std::string& Resposta, const std::string& Documento) {
    DocPtr doc = LerXml(Resposta);
    if (!doc) return {};
    const xmlNode* corpo = CorpoSoap(doc.get());
    if (!corpo) return {};
    if (const xmlNode* achado = Procurar(corpo, Documento)) return Serializar(achado);
    // Some services send the document as escaped text inside the wrapper:
    // the envelope's tree is let go before the text's is built.
    std::string texto;
    {
        std::unique_ptr<xmlChar, decltype(xmlFree)> conteudo(xmlNodeGetContent(corpo), xmlFree);
        if (!conteudo) return {};
        texto = reinterpret_cast<const char*>(conteudo.get());
    }
    doc.reset();
    return DocumentoNoTexto(std::move(texto), Documento);
}

std::string ProblemaNaNotaBaixada(const std::string& Nota, const std::string& Chave) {
    if (const std::string problema = ProblemaAntesDaLeitura(Nota); !problema.empty()) return problema;
    if (Nota.empty() || Nota.size() > static_cast<std::size_t>(INT_MAX)) return "documento vazio ou grande demais";
    // Read as a stream: a note of many megabytes is never held as a tree.
    std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> leitor(
        xmlReaderForMemory(Nota.data(), static_cast<int>(Nota.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeTextReader);
    if (!leitor) return "documento ilegível";
    int notas = 0;
    int profundidadeNota = -1;
    int grupos = 0;
    std::string id;
    // The other places that name the key: the note's signature references
    // and the protocol's chNFe. The authority may sign its protocol (a
    // Signature inside protNFe over infProt's Id): that signature speaks
    // for the protocol, not for the note, and names no key.
    std::vector<std::string> referencias;
    std::vector<std::string> chavesDoProtocolo;
    int profundidadeProtocolo = -1;
    bool dentroDoProtNFe = false;
    bool raizProc = false;
    int r = 0;
    while ((r = xmlTextReaderRead(leitor.get())) == 1) {
        const int tipo = xmlTextReaderNodeType(leitor.get());
        if (tipo == XML_READER_TYPE_DOCUMENT_TYPE) return "declaração DOCTYPE não é aceita";
        if (tipo != XML_READER_TYPE_ELEMENT) continue;
        const int profundidade = xmlTextReaderDepth(leitor.get());
        const std::string nome = Texto(xmlTextReaderConstLocalName(leitor.get()));
        const std::string ns = Texto(xmlTextReaderConstNamespaceUri(leitor.get()));
        const bool daNFe = ns == kNamespaceNFe;
        if (profundidade == 0 && !(daNFe && (nome == "NFe" || nome == "nfeProc")))
            return "o documento não é uma NF-e (elemento " + nome + ")";
        if (profundidadeProtocolo >= 0 && profundidade <= profundidadeProtocolo) profundidadeProtocolo = -1;
        // Only the nfeProc's own protNFe, beside the note.
        if (profundidade == 0) raizProc = nome == "nfeProc";
        if (profundidade <= 1) dentroDoProtNFe = profundidade == 1 && raizProc && daNFe && nome == "protNFe";
        if (ns == kNamespaceAssinatura && nome == "Reference" && !dentroDoProtNFe) {
            std::unique_ptr<xmlChar, decltype(xmlFree)> uri(xmlTextReaderGetAttribute(leitor.get(), BAD_CAST "URI"),
                                                            xmlFree);
            referencias.push_back(Texto(uri.get()));
        }
        if (!daNFe) continue;
        if (nome == "infProt") {
            profundidadeProtocolo = profundidade;
        } else if (nome == "chNFe" && profundidadeProtocolo >= 0 && profundidade == profundidadeProtocolo + 1) {
            std::unique_ptr<xmlChar, decltype(xmlFree)> texto(xmlTextReaderReadString(leitor.get()), xmlFree);
            chavesDoProtocolo.push_back(core::Trim(Texto(texto.get())));
        }
        if (nome == "NFe") {
            // The note itself, or the first child of nfeProc.
            if (++notas > 1) return "o documento traz mais de uma NF-e";
            profundidadeNota = profundidade;
            if (profundidade > 1) return "a NF-e não está onde o documento a traria";
        } else if (nome == "infNFe") {
            if (++grupos > 1) return "o documento traz mais de um grupo infNFe";
            if (profundidadeNota < 0 || profundidade != profundidadeNota + 1)
                return "o grupo infNFe não está dentro da NF-e";
            std::unique_ptr<xmlChar, decltype(xmlFree)> valor(xmlTextReaderGetAttribute(leitor.get(), BAD_CAST "Id"),
                                                              xmlFree);
            id = Texto(valor.get());
        }
    }
    if (r != 0) return "documento mal formado";
    if (notas == 0 || grupos == 0) return "o documento não traz uma NF-e";
    const std::string chave = id.starts_with("NFe") ? id.substr(3) : id;
    // Every place that names the key names the same one.
    for (const std::string& uri : referencias)
        if (uri != "#" + id)
            return "a assinatura da nota refere-se a " + uri + ", não ao Id " + id + " da nota";
    for (const std::string& c : chavesDoProtocolo)
        if (c != chave) return "o protocolo da nota é o da chave " + c + ", não o da chave " + chave + " da nota";
    if (chave == Chave) return {};
    if (chave.size() == 44 && TodosDigitos(chave)) return "a nota recebida é a da chave " + chave + ", não a pedida";
    return "a nota recebida não traz a chave pedida";
}

std::string TextoVisivel(std::string_view Texto) {
    std::string r;
    r.reserve(Texto.size());
    for (std::size_t i = 0; i < Texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(Texto[i]);
        if (c < 0x20 || c == 0x7F) {
            r += TraduzirNaoImprimiveis(Texto.substr(i, 1));
            continue;
        }
        const auto proximo = [&](std::size_t k) {
            return i + k < Texto.size() ? static_cast<unsigned char>(Texto[i + k]) : 0;
        };
        unsigned codigo = 0;
        std::size_t bytes = 0;
        if (c == 0xC2 && proximo(1) >= 0x80 && proximo(1) <= 0x9F) {
            codigo = proximo(1);
            bytes = 2;
        } else if (c == 0xE2 && proximo(1) == 0x80 && (proximo(2) == 0xA8 || proximo(2) == 0xA9)) {
            codigo = 0x2000u + proximo(2) - 0x80u;
            bytes = 3;
        }
        if (bytes == 0) {
            r += static_cast<char>(c);
            continue;
        }
        char nome[16];
        std::snprintf(nome, sizeof nome, "[U+%04X]", codigo);
        r += nome;
        i += bytes - 1;
    }
    return r;
}

} // namespace nfe
