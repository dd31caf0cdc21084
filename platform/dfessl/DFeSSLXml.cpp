/*
 * Turns XML text into a libxml2 tree and back, and offers a single-pass scan that needs no tree.
 * LerXmlSeguro parses and refuses what the callers must not see, and SalvarXml writes a tree after
 * the original declaration, by its own writer when it can and by xmlsave otherwise. LerTextoPlano
 * accepts only text already spelled the way that writer spells it, and while checking it builds
 * the canonical form of the element to sign. The references EscaparTexto writes and the ones the
 * scan accepts must stay in step. No state is kept between calls.
 */
#include "platform/dfessl/DFeSSLXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace platform::dfessl_detail {

namespace {

// libxml2 ends its messages with a line feed, which would break the line the caller builds.
std::string SemQuebraFinal(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// The "<?xml ...?>" the text starts with (after a byte-order mark), or "".
std::string DeclaracaoDe(const std::string& xml) {
    // The mark is three bytes and is skipped, so the declaration returned never carries it.
    std::size_t inicio = xml.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (xml.compare(inicio, 5, "<?xml") != 0 || xml.size() <= inicio + 5) return {};
    const char c = xml[inicio + 5];
    // The character after the five letters tells a declaration from an instruction such as
    // "<?xml-stylesheet", which must not be taken for one.
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '?') return {};
    const auto fim = xml.find("?>", inicio);
    return fim == std::string::npos ? std::string() : xml.substr(inicio, fim + 2 - inicio);
}

// The text xmlsave writes for a node in a UTF-8 document saved as UTF-8,
// written straight: elements (empty ones as "<a/>"), their namespace
// declarations and attributes, and text. False for anything else (CDATA,
// comments, processing instructions, entity references, a quote in a
// namespace name), which is then left to xmlsave.
void EscaparTexto(const xmlChar* t, bool atributo, std::string& saida) {
    // Bytes of 0x80 and up fall to the default and are copied, so UTF-8 sequences pass whole. With
    // a"b<c as input, an attribute gives a&quot;b&lt;c and text gives a"b&lt;c.
    for (const xmlChar* p = t; *p; ++p) {
        const char* troca = nullptr;
        switch (*p) {
        case '<': troca = "&lt;"; break;
        case '>': troca = "&gt;"; break;
        case '&': troca = "&amp;"; break;
        // A bare carriage return would be read back as a line feed, so it is written as a
        // reference in text too.
        case '\r': troca = "&#13;"; break;
        case '"': troca = atributo ? "&quot;" : nullptr; break;
        // In an attribute a parser turns a bare line feed or tab into a space; the reference keeps
        // the character.
        case '\n': troca = atributo ? "&#10;" : nullptr; break;
        case '\t': troca = atributo ? "&#9;" : nullptr; break;
        default: break;
        }
        if (troca) saida += troca;
        else saida += static_cast<char>(*p);
    }
}

void NomeQualificado(xmlNsPtr ns, const xmlChar* nome, std::string& saida) {
    if (ns && ns->prefix) {
        saida += reinterpret_cast<const char*>(ns->prefix);
        saida += ':';
    }
    saida += reinterpret_cast<const char*>(nome);
}

// Writes the element and its descendants by recursion, appending as it goes. When it returns
// false, saida already holds part of the element, so the caller must drop it and start again.
bool SalvarElemento(xmlNodePtr el, bool asciiNosAtributos, std::string& saida) {
    saida += '<';
    NomeQualificado(el->ns, el->name, saida);
    for (xmlNsPtr ns = el->nsDef; ns; ns = ns->next) {
        if (!ns->href || xmlStrchr(ns->href, '"') || xmlStrEqual(ns->prefix, BAD_CAST "xml")) return false;
        saida += " xmlns";
        if (ns->prefix) {
            saida += ':';
            saida += reinterpret_cast<const char*>(ns->prefix);
        }
        saida += "=\"";
        saida += reinterpret_cast<const char*>(ns->href);
        saida += '"';
    }
    for (xmlAttrPtr a = el->properties; a; a = a->next) {
        saida += ' ';
        NomeQualificado(a->ns, a->name, saida);
        saida += "=\"";
        for (xmlNodePtr v = a->children; v; v = v->next) {
            // An attribute value is a list of child nodes; one that is not text, such as an entity
            // reference, sends the whole document to xmlsave.
            if (v->type != XML_TEXT_NODE || !v->content) return false;
            // With no encoding declared xmlsave writes the attribute's other
            // characters as references.
            if (asciiNosAtributos)
                for (const xmlChar* p = v->content; *p; ++p)
                    if (*p >= 0x80) return false;
            EscaparTexto(v->content, true, saida);
        }
        saida += '"';
    }
    // Only an element with no child node at all takes the short form; one holding an empty text
    // node gets both tags.
    if (!el->children) {
        saida += "/>";
        return true;
    }
    saida += '>';
    for (xmlNodePtr c = el->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            // A refusal deep in the tree travels up through every level, since a half-written
            // element is of no use.
            if (!SalvarElemento(c, asciiNosAtributos, saida)) return false;
        } else if (c->type == XML_TEXT_NODE && !xmlStrEqual(c->name, BAD_CAST "textnoenc")) {
            if (c->content) EscaparTexto(c->content, false, saida);
        } else {
            return false;
        }
    }
    saida += "</";
    NomeQualificado(el->ns, el->name, saida);
    saida += '>';
    return true;
}

// ---- Reading the plain text form.

bool InicioDeNome(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// Names are ASCII only and have no colon. A prefixed name such as "ds:X" or "xmlns:ds" therefore
// stops the scan, which is why it never has to deal with prefixes.
bool ParteDeNome(char c) { return InicioDeNome(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Length of the UTF-8 sequence at p when it is a character XML allows,
// outside the C1 controls; 0 otherwise.
std::size_t CaractereUtf8(const char* p, const char* fim) {
    // The caller must have p before fim: the first byte is read without a check, the others only
    // after continua has compared the length.
    const auto b = [p](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(p[i])); };
    const auto continua = [&](std::size_t n) {
        if (static_cast<std::size_t>(fim - p) < n) return false;
        for (std::size_t i = 1; i < n; ++i)
            if ((b(i) & 0xC0) != 0x80) return false;
        return true;
    };
    const unsigned c = b(0);
    // C3 A9 gives 0xE9 and is accepted with length 2; C2 85 gives 0x85, a C1 control, and is
    // refused. The leads C0 and C1 could only start overlong forms and match no branch.
    if (c >= 0xC2 && c <= 0xDF) return continua(2) && (((c & 0x1F) << 6) | (b(1) & 0x3F)) >= 0xA0 ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!continua(3)) return 0;
        const unsigned v = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        // Refuses overlong forms (below 0x800), surrogates, and U+FFFE and U+FFFF.
        return v < 0x800 || (v >= 0xD800 && v <= 0xDFFF) || v >= 0xFFFE ? 0 : 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!continua(4)) return 0;
        const unsigned v = ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
        // F4 90 80 80 gives 0x110000, past the last code point, though its lead byte is in range.
        return v < 0x10000 || v > 0x10FFFF ? 0 : 4;
    }
    return 0;
}

// The length is compared first, so the memory comparison stays inside the text.
bool Segue(const char* p, const char* fim, std::string_view s) {
    return static_cast<std::size_t>(fim - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// The references EscaparTexto writes in an attribute value, with what the
// canonical form writes for the same character ("" when the same).
struct Referencia {
    std::string_view Texto, Canonico;
};
// The canonical form keeps ">" bare in an attribute value but as "&gt;" in text, hence the two
// tables. Quote, line feed and tab have an entry only here because in text the writer leaves them
// bare.
constexpr Referencia kReferenciasAtributo[] = {{"&lt;", ""},    {"&gt;", ">"},      {"&amp;", ""},     {"&quot;", ""},
                                               {"&#10;", "&#xA;"}, {"&#9;", "&#x9;"}, {"&#13;", "&#xD;"}};
constexpr Referencia kReferenciasTexto[] = {{"&lt;", ""}, {"&gt;", ""}, {"&amp;", ""}, {"&#13;", "&#xD;"}};

// Each reference ends in ";" and none starts another, so the order of the table does not matter.
template <std::size_t N>
const Referencia* ReferenciaEm(const char* p, const char* fim, const Referencia (&tabela)[N]) {
    for (const Referencia& r : tabela)
        if (Segue(p, fim, r.Texto)) return &r;
    return nullptr;
}

// An attribute value as written in the text, in the canonical form.
void AtributoCanonico(std::string_view v, std::string& saida) {
    // Copies by runs: trecho marks the start of what is still to be copied, and only a reference
    // that changes cuts the run. For a&gt;b&amp;c it appends "a", then ">", then "b&amp;c" in one
    // piece.
    const char* p = v.data();
    const char* const fim = p + v.size();
    const char* trecho = p;
    while (p < fim) {
        if (*p != '&') {
            ++p;
            continue;
        }
        // The result is used without a null test: the value must have passed the attribute loop of
        // LerTextoPlano, which accepts references from this same table only.
        const Referencia* r = ReferenciaEm(p, fim, kReferenciasAtributo);
        if (r->Canonico.empty()) {
            p += r->Texto.size();
            continue;
        }
        saida.append(trecho, p);
        saida += r->Canonico;
        p += r->Texto.size();
        trecho = p;
    }
    saida.append(trecho, fim);
}

// Characters of text copied as they are: ASCII, not a control (but tab and
// line feed), not one of "<&>" nor DEL.
constexpr auto kTextoComum = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7F; ++c) t[static_cast<std::size_t>(c)] = c != '<' && c != '&' && c != '>';
    t['\t'] = t['\n'] = true;
    return t;
}();
bool TextoComum(char c) { return kTextoComum[static_cast<unsigned char>(c)]; }

// Also matches "iD", which the search for the element's id does not accept.
bool IdEmQualquerCaixa(std::string_view nome) {
    return nome.size() == 2 && (nome[0] == 'i' || nome[0] == 'I') && (nome[1] == 'd' || nome[1] == 'D');
}

// Both are views into the text being read, with references still unexpanded; they are good only
// while that text lives.
struct Atributo {
    std::string_view Nome, Valor;
};

} // namespace

// A name that does not parse gives a null URI and counts as not absolute. Canonicalization does
// not admit relative namespace names, so the scan leaves them out.
bool NamespaceAbsoluto(const char* uri) {
    xmlURIPtr u = xmlParseURI(uri);
    const bool absoluto = u && u->scheme;
    xmlFreeURI(u);
    return absoluto;
}

// Walks the text once, with a stack of open element names in place of a tree. False means only
// that the text is not in the plain form, not that it is bad XML; r may then hold partial results
// that must not be used.
bool LerTextoPlano(std::string_view xml, const std::string& docElement, const std::string& infElement,
                   TextoPlano& r) {
    r.FimDoPai = 0;
    r.ValorRepetido = false;
    r.Id.clear();
    r.Canonico.clear();
    if (xml.size() > static_cast<std::size_t>(INT_MAX)) return false;   // the tree path refuses it
    const char* const inicio = xml.data();
    const char* p = inicio;
    const char* const fim = inicio + xml.size();

    // The declaration, as the writers write it.
    bool codificacao = false;
    if (Segue(p, fim, "<?xml")) {
        p += 5;
        constexpr std::string_view versao = " version=\"1.0\"";
        // Single quotes, another version or a standalone part end the plain form here or at the
        // closing "?>".
        if (!Segue(p, fim, versao)) return false;
        p += versao.size();
        for (std::string_view enc : {" encoding=\"UTF-8\"", " encoding=\"utf-8\""})
            if (Segue(p, fim, enc)) {
                p += enc.size();
                codificacao = true;
                break;
            }
        if (!Segue(p, fim, "?>")) return false;
        p += 2;
    }
    // Even a line feed between the declaration and the document element is refused.
    if (p == fim || *p != '<') return false;

    std::string_view ns;                  // the default namespace, declared on the document element
    std::vector<std::string_view> pilha;   // the elements open
    pilha.reserve(32);
    std::vector<Atributo> atributos;
    atributos.reserve(8);
    std::vector<std::string_view> valores;   // those that could be of type ID
    std::size_t nivelAlvo = 0;   // size of the stack with the element open (0: not found yet)
    bool dentro = false;         // inside the element: its canonical form is being written
    bool raizFechada = false;
    const char* conteudo = nullptr;   // just after the last start tag that is not empty
    int ids = 0;
    std::string_view id;
    std::string& can = r.Canonico;
    can.reserve(xml.size());

    while (p < fim) {
        if (raizFechada) return false;   // anything after the document element
        if (*p == '<' && fim - p > 1 && p[1] == '/') {
            const char* q = p + 2;
            while (q < fim && ParteDeNome(*q)) ++q;
            // "<a></a>" is written "<a/>".
            if (q == fim || *q != '>' || pilha.empty() || std::string_view(p + 2, q - p - 2) != pilha.back() ||
                p == conteudo)
                return false;
            // The end tag of the target's parent is one level above the target. In <NFe><infNFe
            // Id="X1"><a>b</a></infNFe></NFe> the target has level 2, and </NFe> is met with one
            // name on the stack, so FimDoPai is 38. The first match is kept, as later elements may
            // close at the same level.
            if (nivelAlvo && pilha.size() + 1 == nivelAlvo && !r.FimDoPai)
                r.FimDoPai = static_cast<std::size_t>(p - inicio);
            // The target's own end tag is still copied; with the stack at nivelAlvo it then ends
            // the canonical form. This must come before the pop.
            if (dentro) {
                can.append(p, q + 1);
                dentro = pilha.size() != nivelAlvo;
            }
            pilha.pop_back();
            raizFechada = pilha.empty();
            p = q + 1;
            continue;
        }
        if (*p == '<') {
            // A start tag; "<!" and "<?" (comments, CDATA, DOCTYPE, processing
            // instructions) are not plain.
            const char* q = p + 1;
            if (q == fim || !InicioDeNome(*q)) return false;
            while (q < fim && ParteDeNome(*q)) ++q;
            const std::string_view nome(p + 1, static_cast<std::size_t>(q - p - 1));
            // A text that already holds a Signature element, at whatever depth, is left to the
            // tree.
            if (nome == "Signature") return false;
            atributos.clear();
            while (q < fim && *q == ' ') {
                const char* n0 = ++q;
                if (q == fim || !InicioDeNome(*q)) return false;
                while (q < fim && ParteDeNome(*q)) ++q;
                const std::string_view an(n0, static_cast<std::size_t>(q - n0));
                if (!Segue(q, fim, "=\"")) return false;
                q += 2;
                const char* v0 = q;
                while (q < fim && *q != '"') {
                    const auto ch = static_cast<unsigned char>(*q);
                    if (ch == '&') {
                        // Other spellings of a character, such as "&apos;" or "&#x41;", are
                        // refused because the writer would not reproduce them.
                        const Referencia* ref = ReferenciaEm(q, fim, kReferenciasAtributo);
                        if (!ref) return false;
                        q += ref->Texto.size();
                    } else if (ch >= 0x80) {
                        // Without a declared encoding the writer gives these characters as
                        // references in attributes, so bare ones would not come out the same.
                        const std::size_t n = codificacao ? CaractereUtf8(q, fim) : 0;
                        if (!n) return false;
                        q += n;
                    } else if (ch < 0x20 || ch == 0x7F || ch == '<' || ch == '>') {
                        // Bare tabs and line feeds fall here: a parser would change them to
                        // spaces.
                        return false;
                    } else {
                        ++q;
                    }
                }
                if (q == fim) return false;
                const std::string_view av(v0, static_cast<std::size_t>(q - v0));
                ++q;
                if (an == "xmlns") {
                    // One default namespace, first on the document element.
                    if (!pilha.empty() || !atributos.empty() || !ns.empty() || av.empty() ||
                        av.find_first_of("&'") != std::string_view::npos ||
                        !NamespaceAbsoluto(std::string(av).c_str()))
                        return false;
                    ns = av;
                    continue;
                }
                for (const Atributo& a : atributos)
                    if (a.Nome == an) return false;
                // One id attribute, in whatever case, is allowed in the whole document, and the
                // target needs one, so an id on another element also ends the scan.
                if (IdEmQualquerCaixa(an) && ++ids > 1) return false;
                atributos.push_back({an, av});
                // A value of type ID is a name: one starting with a digit,
                // "-" or "." is none. One with references or spaces around
                // may be one after the whitespace is collapsed.
                if (!av.empty() && !(av[0] >= '0' && av[0] <= '9') && av[0] != '-' && av[0] != '.') {
                    if (av.find('&') != std::string_view::npos || av.front() == ' ' || av.back() == ' ')
                        r.ValorRepetido = true;
                    else
                        valores.push_back(av);
                }
            }
            bool vazio = false;
            if (q < fim && *q == '>') {
                ++q;
            } else if (Segue(q, fim, "/>")) {
                vazio = true;
                q += 2;
            } else {
                return false;
            }
            // The element to sign, as the tree path finds it.
            const bool alvo = !nivelAlvo && nome == infElement && !pilha.empty() &&
                              (docElement.empty() || pilha.back() == docElement);
            // The document element has no parent whose end tag FimDoPai could record.
            if (!nivelAlvo && nome == infElement && pilha.empty() && docElement.empty()) return false;
            if (alvo) {
                for (const Atributo& a : atributos)
                    if (a.Nome == "Id" || a.Nome == "ID" || a.Nome == "id") {
                        id = a.Valor;
                        break;
                    }
                // The id is kept as raw text, so a reference in it would differ from the real
                // value.
                if (id.empty() || id.find('&') != std::string_view::npos) return false;
                // The stack holds only the ancestors at this point; the target's level counts
                // itself as well, even when it is empty and never pushed.
                nivelAlvo = pilha.size() + 1;
                dentro = true;
            }
            if (dentro) {
                can += '<';
                can += nome;
                // The declaration sits on the document element, outside the canonical form, so the
                // target has to repeat it. Its descendants inherit it and do not.
                if (alvo && !ns.empty()) {
                    can += " xmlns=\"";
                    can += ns;
                    can += '"';
                }
                // With no prefixes, canonical attribute order is plain byte order of the names.
                std::sort(atributos.begin(), atributos.end(),
                          [](const Atributo& a, const Atributo& b) { return a.Nome < b.Nome; });
                for (const Atributo& a : atributos) {
                    can += ' ';
                    can += a.Nome;
                    can += "=\"";
                    AtributoCanonico(a.Valor, can);
                    can += '"';
                }
                can += '>';
                // The canonical form has no short tags: "<b/>" becomes "<b></b>". When the empty
                // element is the target itself, the canonical form ends here.
                if (vazio) {
                    can += "</";
                    can += nome;
                    can += '>';
                    dentro = !alvo;
                }
            }
            if (!vazio) {
                pilha.push_back(nome);
                conteudo = q;
            }
            raizFechada = pilha.empty();
            p = q;
            continue;
        }
        if (pilha.empty()) return false;   // text outside the document element
        const char* trecho = p;
        while (p < fim && *p != '<') {
            // Plain ASCII characters in one go.
            while (p < fim && TextoComum(*p)) ++p;
            if (p == fim || *p == '<') break;
            const auto ch = static_cast<unsigned char>(*p);
            if (ch == '&') {
                const Referencia* ref = ReferenciaEm(p, fim, kReferenciasTexto);
                if (!ref) return false;
                // Only a reference spelled differently in the canonical form cuts the run:
                // "a&#13;b" becomes "a&#xD;b", while "&lt;" stays in the run and is copied with
                // it.
                if (dentro && !ref->Canonico.empty()) {
                    can.append(trecho, p);
                    can += ref->Canonico;
                    trecho = p + ref->Texto.size();
                }
                p += ref->Texto.size();
            } else if (ch >= 0x80) {
                // Text needs no declared encoding for these, unlike attributes: UTF-8 is the
                // default of XML and the writer leaves them bare in text.
                const std::size_t n = CaractereUtf8(p, fim);
                if (!n) return false;
                p += n;
            } else if ((ch < 0x20 && ch != '\t' && ch != '\n') || ch == 0x7F || ch == '>') {
                // A bare carriage return is refused because a parser would read it as a line feed,
                // and a bare ">" because the writer gives "&gt;".
                return false;
            } else {
                ++p;
            }
        }
        if (dentro) can.append(trecho, p);
    }
    // An element left open, a target never found or an id count other than one all mean the scan
    // gathered no usable result.
    if (!raizFechada || !nivelAlvo || ids != 1 || !r.FimDoPai) return false;
    // Sorting brings equal values together: "A", "B", "A" becomes "A", "A", "B", and one pass over
    // neighbours finds the repeat.
    std::sort(valores.begin(), valores.end());
    if (std::adjacent_find(valores.begin(), valores.end()) != valores.end()) r.ValorRepetido = true;
    r.Id = id;
    return true;
}

// Returns the tree, or null with the reason in erro. The tree outlives the parser context, which
// is freed on the way out whatever the result.
DocPtr LerXmlSeguro(const std::string& xml, std::string& erro) {
    erro.clear();
    // The parser takes the length as an int, so a larger text would be cut or turn negative in the
    // cast.
    if (xml.size() > static_cast<std::size_t>(INT_MAX)) {
        erro = "documento grande demais";
        return nullptr;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        erro = "falha ao preparar a leitura do XML";
        return nullptr;
    }
    DocPtr doc(xmlCtxtReadMemory(ctxt, xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT));
    if (!doc || !ctxt->wellFormed) {
        // The error belongs to the context, so its message is copied before the context is freed.
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        erro = e && e->message ? "linha " + std::to_string(e->line) + ": " + SemQuebraFinal(e->message)
                               : std::string("documento vazio ou mal formado");
        doc.reset();
    } else if (doc->intSubset || doc->extSubset) {
        // Refusing every DOCTYPE also refuses documents that define entities of their own.
        erro = "declaração DOCTYPE não é aceita";
        doc.reset();
    } else if (!xmlDocGetRootElement(doc.get())) {
        erro = "documento sem elemento raiz";
        doc.reset();
    }
    xmlFreeParserCtxt(ctxt);
    return doc;
}

// The declaration is taken from the original text, not rebuilt from the tree, so its spelling
// survives; a byte-order mark before it does not.
std::string SalvarXml(xmlDocPtr doc, const std::string& original) {
    const std::string declaracao = DeclaracaoDe(original);
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    // The direct writer handles only UTF-8 and a document whose sole top-level node is the root. A
    // comment beside the root, or another encoding, goes to xmlsave.
    if ((!doc->encoding || xmlStrcasecmp(doc->encoding, BAD_CAST "UTF-8") == 0) && raiz && doc->children == raiz &&
        !raiz->next) {
        std::string r = declaracao;
        r.reserve(original.size() + 4096);
        // On refusal the partly written string is dropped and xmlsave starts from the tree again.
        if (SalvarElemento(raiz, !doc->encoding, r)) return r;
    }
    const char* codificacao = doc->encoding ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8";
    xmlBufferPtr buf = xmlBufferCreate();
    // The declaration is suppressed because the original one is put in front; otherwise there
    // would be two.
    xmlSaveCtxtPtr s = xmlSaveToBuffer(buf, codificacao, XML_SAVE_NO_DECL);
    for (xmlNodePtr n = doc->children; n; n = n->next)
        if (n->type != XML_DTD_NODE) xmlSaveTree(s, n);
    // Closing flushes what is still pending into the buffer, so it has to come before the content
    // is read.
    xmlSaveClose(s);
    std::string r = declaracao;
    r.append(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<std::size_t>(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return r;
}

} // namespace platform::dfessl_detail
