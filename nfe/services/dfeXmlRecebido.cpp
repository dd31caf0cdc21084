#include "nfe/services/dfeXmlRecebido.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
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

constexpr std::string_view kDeclaracaoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Most of a SOAP Fault's reason kept for the message.
constexpr std::size_t kMaximoRazaoDaFalha = 1000;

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

// One element of a text as it is written there, cut out as a document of its
// own.
struct TTrecho {
    // From the "<" of its start tag to just past the ">" of its end tag.
    std::size_t Inicio = 0;
    std::size_t Fim = 0;
    // Just past its name in the start tag, where the declarations go.
    std::size_t DepoisDoNome = 0;
    // The namespaces it uses that only the text around it declares, as
    // written on a start tag.
    std::string Herdadas;
};

// One pass of libxml2's SAX2 parser over a text: well-formedness and
// namespaces are checked as a tree would check them, but no node is kept,
// so the memory a reply costs follows its size, not how many nodes it has.
// What it keeps is where the elements sought lie in the text and which of
// the namespaces around them they use.
class TLeituraSax {
public:
    enum class TModo {
        // The first element named Documento (local name) in the SOAP Body;
        // the Body's text is kept until it is found, in case the document
        // came escaped.
        DocumentoNoCorpo,
        // Every child element of the SOAP Body.
        FilhosDoCorpo,
        // The first element named Documento anywhere in the text.
        DocumentoNoTexto,
        // Only the prolog: the encoding the text is read in.
        Prologo,
    };

    TLeituraSax(std::string_view texto, TModo modo, std::string documento, const TItensDaResposta& itens = {})
        : FTexto(texto), FModo(modo), FDocumento(std::move(documento)), FItens(itens) {}

    // False when the text is ill-formed or has a DOCTYPE. A text in another
    // encoding than UTF-8 is read only up to its prolog: Codificacao then
    // names its encoding.
    bool Ler() {
        if (FTexto.empty() || FTexto.size() > static_cast<std::size_t>(INT_MAX)) return false;
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startDocument = &Inicio;
        sax.startElementNs = &Abertura;
        sax.endElementNs = &Fechamento;
        sax.characters = &Caracteres;
        sax.ignorableWhitespace = &Caracteres;
        sax.cdataBlock = &Caracteres;
        sax.internalSubset = &SubconjuntoInterno;
        sax.serror = &Erro;
        // The text is handed to the parser in pieces: a parser made over
        // memory copies it whole first.
        std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(
            xmlCreateIOParserCtxt(&sax, nullptr, &LerPedaco, nullptr, this, XML_CHAR_ENCODING_NONE),
            &xmlFreeParserCtxt);
        if (!ctxt) return false;
        xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        ctxt->_private = this;
        FCtxt = ctxt.get();
        xmlParseDocument(ctxt.get());
        FCtxt = nullptr;
        // An encoding the parser has no converter for is named all the same:
        // the text is not UTF-8, and no reading here can convert it.
        if (FCodificacao.empty() && ctxt->errNo == XML_ERR_UNSUPPORTED_ENCODING)
            FCodificacao = ctxt->input && ctxt->input->encoding
                               ? reinterpret_cast<const char*>(ctxt->input->encoding)
                               : "?";
        if (!FCodificacao.empty()) return true;
        return ctxt->wellFormed && !FDoctype;
    }

    const std::string& Codificacao() const { return FCodificacao; }
    bool EnvelopeSoap() const { return FCorpoVisto; }
    bool Falha() const { return FFalha; }
    // The reason a SOAP Fault in the Body gives (its Reason or faultstring),
    // at most kMaximoRazaoDaFalha bytes of it.
    const std::string& RazaoDaFalha() const { return FRazaoDaFalha; }
    // The document holds more items than the limit: the reading stopped
    // there.
    bool ItensDemais() const { return FItensDemais; }
    const std::vector<TTrecho>& Trechos() const { return FTrechos; }
    std::string& TextoDoCorpo() { return FTextoDoCorpo; }

    std::string Texto(const TTrecho& t) const {
        std::string r;
        r.reserve(t.Fim - t.Inicio + t.Herdadas.size());
        r.append(FTexto.substr(t.Inicio, t.DepoisDoNome - t.Inicio));
        r += t.Herdadas;
        r.append(FTexto.substr(t.DepoisDoNome, t.Fim - t.DepoisDoNome));
        return r;
    }

private:
    static TLeituraSax& De(void* ctx) {
        return *static_cast<TLeituraSax*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    }

    static int LerPedaco(void* contexto, char* destino, int tamanho) {
        TLeituraSax& l = *static_cast<TLeituraSax*>(contexto);
        const std::size_t n = std::min(static_cast<std::size_t>(tamanho), l.FTexto.size() - l.FLido);
        std::memcpy(destino, l.FTexto.data() + l.FLido, n);
        l.FLido += n;
        return static_cast<int>(n);
    }

    static void Erro(void*, xmlErrorPtr) {}

    static void SubconjuntoInterno(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        De(ctx).FDoctype = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
    }

    // The prolog is read: a text the parser converts is read again once
    // converted, where its bytes are the ones cut.
    static void Inicio(void* ctx) {
        const auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        const xmlCharEncodingHandler* conversor = ctxt->input && ctxt->input->buf ? ctxt->input->buf->encoder : nullptr;
        if (conversor) De(ctx).FCodificacao = conversor->name ? conversor->name : "?";
        if (conversor || De(ctx).FModo == TModo::Prologo) xmlStopParser(ctxt);
    }

    static bool Soap(const xmlChar* uri) {
        return uri && (xmlStrEqual(uri, BAD_CAST kSoap11) || xmlStrEqual(uri, BAD_CAST kSoap12));
    }

    // Where the parser stands in the text.
    std::size_t Posicao() const { return static_cast<std::size_t>(std::max(0L, xmlByteConsumed(FCtxt))); }

    // A namespace an element or attribute of the part being cut is in: when
    // the part does not declare its prefix itself, it is declared on it.
    void Usar(const xmlChar* prefixo, const xmlChar* uri) {
        if (!uri || xmlStrEqual(prefixo, BAD_CAST "xml")) return;
        for (auto d = FDeclaradosDentro.rbegin(); d != FDeclaradosDentro.rend(); ++d)
            if (xmlStrEqual(d->first, prefixo)) return;
        const std::string p = prefixo ? reinterpret_cast<const char*>(prefixo) : "";
        for (const std::string& h : FPrefixosHerdados)
            if (h == p) return;
        FPrefixosHerdados.push_back(p);
        // The parser hands a value over with each "&" it held written
        // "&#38;".
        FAtual.Herdadas += (p.empty() ? " xmlns" : " xmlns:" + p) + "=\"" +
                           CodificarEntidadesXML(SubstituirSeContem(reinterpret_cast<const char*>(uri), "&#38;", "&")) +
                           "\"";
    }

    static void Abertura(void* ctx, const xmlChar* local, const xmlChar* prefixo, const xmlChar* uri, int nNamespaces,
                         const xmlChar** namespaces, int nAtributos, int, const xmlChar** atributos) {
        TLeituraSax& l = De(ctx);
        const int profundidade = l.FProfundidade++;
        if (profundidade == 0) l.FRaizEnvelope = xmlStrEqual(local, BAD_CAST "Envelope") && Soap(uri);
        if (profundidade == 1 && l.FRaizEnvelope && !l.FCorpoVisto && xmlStrEqual(local, BAD_CAST "Body") && Soap(uri)) {
            l.FCorpoVisto = true;
            l.FDentroDoCorpo = true;
            return;
        }
        // A SOAP Fault in the Body is a failure, whatever it carries: no
        // document is taken from it, and its reason is kept.
        if (l.FDentroDoCorpo && profundidade == 2 && xmlStrEqual(local, BAD_CAST "Fault") && Soap(uri)) {
            l.FFalha = true;
            l.FProfundidadeFalha = profundidade;
        }
        if (l.FProfundidadeFalha >= 0 && l.FProfundidadeRazao < 0 && l.FRazaoDaFalha.empty() &&
            ((xmlStrEqual(local, BAD_CAST "Text") && Soap(uri)) || (xmlStrEqual(local, BAD_CAST "faultstring") && !uri)))
            l.FProfundidadeRazao = profundidade;
        if (l.FProfundidadeAtual < 0) {
            // A name whose prefix is not declared is not the local name
            // alone.
            const bool procurado = !(prefixo && !uri) && xmlStrEqual(local, BAD_CAST l.FDocumento.c_str());
            bool cortar = false;
            switch (l.FModo) {
                case TModo::DocumentoNoCorpo:
                    cortar = l.FDentroDoCorpo && l.FTrechos.empty() && procurado && l.FProfundidadeFalha < 0;
                    break;
                case TModo::FilhosDoCorpo:
                    cortar = l.FDentroDoCorpo && profundidade == 2;
                    break;
                case TModo::DocumentoNoTexto:
                    cortar = l.FTrechos.empty() && procurado;
                    break;
                case TModo::Prologo:
                    break;
            }
            if (!cortar) return;
            // The parser stands at the end of the start tag, which holds no
            // "<" of its own.
            l.FAtual = TTrecho{};
            l.FAtual.Inicio = l.FTexto.rfind('<', l.Posicao());
            l.FAtual.DepoisDoNome =
                l.FAtual.Inicio + 1 + xmlStrlen(local) + (prefixo ? xmlStrlen(prefixo) + 1 : 0);
            l.FProfundidadeAtual = profundidade;
            l.FDeclaradosDentro.clear();
            l.FPrefixosHerdados.clear();
            // The Body's text is no longer needed: the document is not
            // escaped.
            if (l.FModo == TModo::DocumentoNoCorpo) std::string().swap(l.FTextoDoCorpo);
        }
        // An item of the document: past the most the service sends, the
        // reading stops.
        if (profundidade > l.FProfundidadeAtual && l.FItens.Maximo != kSemLimiteDeItens &&
            xmlStrEqual(local, BAD_CAST l.FItens.Nome.c_str()) && ++l.FQuantosItens > l.FItens.Maximo) {
            l.FItensDemais = true;
            xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
            return;
        }
        for (int i = 0; i < nNamespaces; ++i) l.FDeclaradosDentro.emplace_back(namespaces[2 * i], profundidade);
        l.Usar(prefixo, uri);
        // Five pointers an attribute: local name, prefix, URI, value, end.
        for (int i = 0; i < nAtributos; ++i)
            if (atributos[5 * i + 1]) l.Usar(atributos[5 * i + 1], atributos[5 * i + 2]);
    }

    static void Fechamento(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        TLeituraSax& l = De(ctx);
        const int profundidade = --l.FProfundidade;
        if (profundidade == 1 && l.FDentroDoCorpo) l.FDentroDoCorpo = false;
        if (profundidade == l.FProfundidadeRazao) l.FProfundidadeRazao = -1;
        if (profundidade == l.FProfundidadeFalha) l.FProfundidadeFalha = -1;
        if (l.FProfundidadeAtual < 0) return;
        while (!l.FDeclaradosDentro.empty() && l.FDeclaradosDentro.back().second == profundidade)
            l.FDeclaradosDentro.pop_back();
        if (profundidade != l.FProfundidadeAtual) return;
        l.FAtual.Fim = l.Posicao();
        l.FTrechos.push_back(std::move(l.FAtual));
        l.FProfundidadeAtual = -1;
    }

    // The Body's text, as a tree would give it (its text and CDATA
    // sections at any depth), while no document was found in it.
    static void Caracteres(void* ctx, const xmlChar* texto, int tamanho) {
        TLeituraSax& l = De(ctx);
        if (l.FProfundidadeRazao >= 0 && l.FRazaoDaFalha.size() < kMaximoRazaoDaFalha) {
            // Cut past a whole character: the parser's text is UTF-8.
            std::size_t n = std::min<std::size_t>(tamanho, kMaximoRazaoDaFalha - l.FRazaoDaFalha.size());
            while (n < static_cast<std::size_t>(tamanho) && (texto[n] & 0xC0) == 0x80) ++n;
            l.FRazaoDaFalha.append(reinterpret_cast<const char*>(texto), n);
        }
        if (l.FModo == TModo::DocumentoNoCorpo && l.FDentroDoCorpo && l.FTrechos.empty() && l.FProfundidadeAtual < 0)
            l.FTextoDoCorpo.append(reinterpret_cast<const char*>(texto), static_cast<std::size_t>(tamanho));
    }

    std::string_view FTexto;
    TModo FModo;
    std::string FDocumento;
    TItensDaResposta FItens;
    std::size_t FQuantosItens = 0;
    bool FItensDemais = false;
    xmlParserCtxtPtr FCtxt = nullptr;
    std::size_t FLido = 0;
    std::string FCodificacao;
    bool FDoctype = false;
    int FProfundidade = 0;
    bool FRaizEnvelope = false;
    bool FCorpoVisto = false;
    bool FDentroDoCorpo = false;
    bool FFalha = false;
    // The depth of the Fault being read and of its reason (-1 outside
    // them), and the reason.
    int FProfundidadeFalha = -1;
    int FProfundidadeRazao = -1;
    std::string FRazaoDaFalha;
    // The part being cut: its depth (-1 when none), the declarations made
    // inside it (prefix, depth) and the prefixes it inherits.
    int FProfundidadeAtual = -1;
    TTrecho FAtual;
    std::vector<std::pair<const xmlChar*, int>> FDeclaradosDentro;
    std::vector<std::string> FPrefixosHerdados;
    std::vector<TTrecho> FTrechos;
    std::string FTextoDoCorpo;
};

// The text in UTF-8, its declaration (which names the encoding it had)
// dropped; empty when it cannot be converted.
std::string ParaUTF8(std::string_view texto, const std::string& codificacao) {
    xmlCharEncodingHandlerPtr conversor = xmlFindCharEncodingHandler(codificacao.c_str());
    if (!conversor) return {};
    // A UTF-8 byte-order mark before a declaration of another encoding is
    // passed over, as the parser passes it over.
    if (texto.starts_with("\xEF\xBB\xBF")) texto.remove_prefix(3);
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> entrada(xmlBufferCreate(), &xmlBufferFree);
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> saida(xmlBufferCreate(), &xmlBufferFree);
    std::string r;
    r.reserve(texto.size());
    bool falhou = !entrada || !saida;
    // In pieces: a sequence cut at a piece's end waits in the entrada for
    // the next one.
    constexpr std::size_t kPedaco = 64 * 1024;
    for (std::size_t p = 0; !falhou && p < texto.size(); p += kPedaco) {
        const std::string_view pedaco = texto.substr(p, kPedaco);
        falhou = xmlBufferAdd(entrada.get(), reinterpret_cast<const xmlChar*>(pedaco.data()),
                              static_cast<int>(pedaco.size())) != 0 ||
                 xmlCharEncInFunc(conversor, saida.get(), entrada.get()) < 0;
        r.append(reinterpret_cast<const char*>(xmlBufferContent(saida.get())),
                 static_cast<std::size_t>(xmlBufferLength(saida.get())));
        xmlBufferEmpty(saida.get());
    }
    falhou = falhou || xmlBufferLength(entrada.get()) != 0;
    xmlCharEncCloseFunc(conversor);
    // A converter may let through what UTF-8 has no place for (a UTF-16
    // surrogate without its pair): such a text is no text at all.
    if (falhou || !core::IsValidUtf8(r)) return {};
    if (r.starts_with("\xEF\xBB\xBF")) r.erase(0, 3);
    if (r.starts_with("<?xml") && r.size() > 5 && static_cast<unsigned char>(r[5]) <= ' ') {
        const std::size_t fim = r.find("?>");
        if (fim == std::string::npos) return {};
        r.erase(0, fim + 2);
    }
    return r;
}

std::string MensagemDeItensDemais(const TItensDaResposta& itens) {
    return "Resposta recusada antes da leitura: o documento traz mais de " + std::to_string(itens.Maximo) +
           " elementos " + itens.Nome + ", o máximo que o serviço envia.";
}

// The text read with the mode asked: nullopt when it is ill-formed or has a
// DOCTYPE. A text the look before reading refuses, or that holds more items
// than asked, raises; one in another encoding is read converted to UTF-8,
// into convertido (whose bytes the parts then are).
std::optional<TLeituraSax> Ler(std::string_view texto, TLeituraSax::TModo modo, const std::string& documento,
                               std::string& convertido, const TItensDaResposta& itens = {}) {
    for (int vez = 0; vez < 2; ++vez) {
        switch (const TProblemaDoTexto p = ClassificarAntesDaLeitura(texto)) {
            case TProblemaDoTexto::Nenhum: break;
            case TProblemaDoTexto::Doctype: return std::nullopt;
            case TProblemaDoTexto::Excesso:
            case TProblemaDoTexto::ExcessoNoTotal: throw ERespostaRecusada(MensagemDoProblema(p));
        }
        std::optional<TLeituraSax> leitura(std::in_place, texto, modo, documento, itens);
        const bool lida = leitura->Ler();
        if (leitura->ItensDemais()) throw ERespostaRecusada(MensagemDeItensDemais(itens));
        if (!lida) return std::nullopt;
        if (leitura->Codificacao().empty()) return leitura;
        if (vez > 0) return std::nullopt;
        convertido = ParaUTF8(texto, leitura->Codificacao());
        texto = convertido;
    }
    return std::nullopt;
}

std::string Texto(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

} // namespace

std::string ProblemaAntesDaLeitura(std::string_view Texto) {
    return MensagemDoProblema(ClassificarAntesDaLeitura(Texto));
}

std::optional<std::string> ConteudoCorpoSoap(const std::string& Resposta, bool& Falha) {
    Falha = false;
    std::string convertido;
    const std::optional<TLeituraSax> l = Ler(Resposta, TLeituraSax::TModo::FilhosDoCorpo, {}, convertido);
    if (!l || !l->EnvelopeSoap()) return std::nullopt;
    Falha = l->Falha();
    std::string r;
    for (const TTrecho& t : l->Trechos()) r += l->Texto(t);
    return r;
}

std::string ExtrairDocumentoSoap(const std::string& Resposta, const std::string& Documento,
                                 const TItensDaResposta& Itens) {
    std::string convertido;
    std::optional<TLeituraSax> l = Ler(Resposta, TLeituraSax::TModo::DocumentoNoCorpo, Documento, convertido, Itens);
    if (!l || !l->EnvelopeSoap()) return {};
    if (l->Falha())
        throw EFscDFeException("O serviço respondeu com uma falha SOAP (Fault)" +
                               (l->RazaoDaFalha().empty() ? std::string(".")
                                                          : ": " + TextoVisivel(core::Trim(l->RazaoDaFalha()))));
    if (!l->Trechos().empty()) return l->Texto(l->Trechos().front());
    // Some services send the document as escaped text inside the wrapper.
    // It is text already decoded: a declaration in it names the encoding
    // the reply had, not the one its characters have now.
    std::string texto = std::move(l->TextoDoCorpo());
    l.reset();
    std::string().swap(convertido);
    auto branco = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!texto.empty() && branco(texto.back())) texto.pop_back();
    std::size_t inicio = 0;
    while (inicio < texto.size() && branco(texto[inicio])) ++inicio;
    if (texto.compare(inicio, 5, "<?xml") == 0 && inicio + 5 < texto.size() && branco(texto[inicio + 5])) {
        const std::size_t fim = texto.find("?>", inicio);
        inicio = fim == std::string::npos ? texto.size() : fim + 2;
    }
    // Trimmed in place: the text may be as large as the reply.
    texto.erase(0, inicio);
    std::string naoUsado;
    const std::optional<TLeituraSax> interno =
        Ler(texto, TLeituraSax::TModo::DocumentoNoTexto, Documento, naoUsado, Itens);
    if (!interno || interno->Trechos().empty()) return {};
    return interno->Texto(interno->Trechos().front());
}

std::string CodificacaoDoXml(std::string_view Texto) {
    if (Texto.empty() || Texto.size() > static_cast<std::size_t>(INT_MAX)) return {};
    TLeituraSax l(Texto, TLeituraSax::TModo::Prologo, {});
    l.Ler();
    return l.Codificacao();
}

bool ConverterXmlParaUTF8(std::string& Texto) {
    const std::string codificacao = CodificacaoDoXml(Texto);
    if (codificacao.empty()) return true;
    std::string convertido = ParaUTF8(Texto, codificacao);
    if (convertido.empty()) return false;
    Texto.clear();
    Texto.shrink_to_fit();
    Texto.reserve(kDeclaracaoUTF8.size() + convertido.size());
    Texto.append(kDeclaracaoUTF8).append(convertido);
    return true;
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

std::string AvisoDeItensNaoGuardados(std::string_view Item, std::size_t Quantos) {
    if (Quantos == 0) return {};
    return "A resposta traz mais de " + std::to_string(kMaximoItensGuardados) + " elementos " + std::string(Item) +
           ": os " + std::to_string(Quantos) + " seguintes não foram lidos.";
}

std::string TextoVisivel(std::string_view Texto) {
    // An outsized text (a reason of many megabytes) shows its start and how
    // much was left out; the cut never splits a character.
    std::size_t deixados = 0;
    if (Texto.size() > kMaximoTextoVisivel) {
        std::size_t corte = kMaximoTextoVisivel;
        while (corte > 0 && (static_cast<unsigned char>(Texto[corte]) & 0xC0) == 0x80) --corte;
        deixados = Texto.size() - corte;
        Texto = Texto.substr(0, corte);
    }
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
    if (deixados > 0) r += "[... mais " + std::to_string(deixados) + " bytes]";
    return r;
}

} // namespace nfe
