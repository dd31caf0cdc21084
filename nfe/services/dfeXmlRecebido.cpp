#include "nfe/services/dfeXmlRecebido.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Text.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"

namespace nfe {

namespace {

constexpr const char* kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kNamespaceAssinatura = "http://www.w3.org/2000/09/xmldsig#";

using TPeca = TLeitor::TPeca;

enum class TProblemaDoTexto { Nenhum, Doctype, Excesso, ExcessoNoTotal };

TProblemaDoTexto ClassificarAntesDaLeitura(std::string_view t) {
    // The elements still open that declare namespaces: (depth, count).
    std::vector<std::pair<std::size_t, std::size_t>> declaracoes;
    std::size_t profundidade = 0;
    std::size_t emVigor = 0;
    // Every node the parser would make is counted: the tree costs in
    // proportion to them, not to the text's size.
    std::size_t nos = 0;
    for (std::size_t p = 0; p < t.size();) {
        const TPeca peca = TLeitor::PecaEm(t, p);
        p = std::max(peca.Fim, p + 1);
        switch (peca.Tipo) {
            case TPeca::TTipo::Declaracao:
                if (t.substr(peca.Inicio).starts_with("<!DOCTYPE")) return TProblemaDoTexto::Doctype;
                continue;
            case TPeca::TTipo::Fechamento:
                if (profundidade > 0) {
                    if (!declaracoes.empty() && declaracoes.back().first == profundidade) {
                        emVigor -= declaracoes.back().second;
                        declaracoes.pop_back();
                    }
                    --profundidade;
                }
                continue;
            case TPeca::TTipo::Abertura: {
                std::size_t atributos = 0;
                std::size_t namespaces = 0;
                bool excesso = false;
                TLeitor::Atributos(t, peca, [&](std::string_view nome, std::string_view) {
                    ++atributos;
                    if (nome == "xmlns" || nome.starts_with("xmlns:")) ++namespaces;
                    excesso = atributos > kMaximoAtributosPorElemento || emVigor + namespaces > kMaximoNamespacesEmVigor;
                    return excesso;
                });
                if (excesso) return TProblemaDoTexto::Excesso;
                // The element, and each attribute with the text node it holds.
                nos += 1 + 2 * atributos;
                if (peca.Acabada && !peca.Vazia) {
                    ++profundidade;
                    if (namespaces > 0) {
                        declaracoes.emplace_back(profundidade, namespaces);
                        emVigor += namespaces;
                    }
                }
                break;
            }
            default:
                // Text, comments, processing instructions and CDATA
                // sections: one node each (a comment or section that never
                // ends makes the text ill-formed, and the parser stops).
                if (!peca.Acabada) return TProblemaDoTexto::Nenhum;
                ++nos;
                break;
        }
        if (nos > kMaximoNosPorTexto) return TProblemaDoTexto::ExcessoNoTotal;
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
            return "Resposta recusada antes da leitura: o texto traz mais de " + std::to_string(kMaximoNosPorTexto) +
                   " nós (elementos, atributos, textos, comentários, instruções e seções CDATA), o que nenhuma "
                   "resposta real traz.";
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
        case TProblemaDoTexto::ExcessoNoTotal: throw ERespostaRecusada(MensagemDoProblema(p));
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

// The element as a document of its own: the namespaces it inherits are
// declared on it, in place (the tree is not copied: a second tree would
// double the memory a large reply costs).
std::string Serializar(const xmlNode* no) {
    xmlNode* elemento = const_cast<xmlNode*>(no);
    // Only the inherited namespaces the element or its descendants use are
    // declared, as a copy would: a signed part keeps its canonical form.
    std::vector<const xmlNs*> usados;
    auto usar = [&](const xmlNs* ns) {
        if (ns && std::find(usados.begin(), usados.end(), ns) == usados.end()) usados.push_back(ns);
    };
    for (xmlNode* n = elemento; n;) {
        if (n->type == XML_ELEMENT_NODE) {
            usar(n->ns);
            for (const xmlAttr* a = n->properties; a; a = a->next) usar(a->ns);
        }
        if (n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            continue;
        }
        while (n != elemento && !n->next) n = n->parent;
        n = n == elemento ? nullptr : n->next;
    }
    for (const xmlNs* ns : usados) {
        // Declared on an ancestor: it must come along; one declared on the
        // element or below it is written there already.
        bool dentro = false;
        for (const xmlNode* p = elemento->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent)
            for (const xmlNs* d = p->nsDef; d; d = d->next)
                if (d == ns) dentro = true;
        if (!dentro) continue;
        bool proprio = false;
        for (const xmlNs* d = elemento->nsDef; d && !proprio; d = d->next) proprio = xmlStrEqual(d->prefix, ns->prefix);
        if (!proprio) xmlNewNs(elemento, ns->href, ns->prefix);
    }
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buf(xmlBufferCreate(), &xmlBufferFree);
    // Grown by doubling: the default exact growth copies the text again at
    // every piece written.
    xmlBufferSetAllocationScheme(buf.get(), XML_BUFFER_ALLOC_DOUBLEIT);
    xmlNodeDump(buf.get(), elemento->doc, elemento, 0, 0);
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
