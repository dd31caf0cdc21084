/*
 * Reads and edits XML as plain text, without a parser, and adds the encoding, byte, gzip and file
 * helpers that go with it. Tag lookups search an upper-cased copy and cut the original at the same
 * byte positions; entity decoding walks the text once from ampersand to ampersand. Code page
 * conversions pass through UTF-8 as the middle form. The functions keep no state between calls
 * except the gzip inflater, whose zlib stream is set up on first use and reset for later ones.
 * File appends take a lock, while replacements go through an atomic write.
 */
#include "nfe/document/FscFuncoesGeraisXml.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include "core/Bytes.h"
#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscDFeException.h"

namespace nfe {

namespace {

// The colon is left out on purpose: the prefix scan in FindOpening stops there to split "NS2:"
// from the name. Bytes from 0x80 up count as name characters, so a multi-byte UTF-8 letter does
// not end a name half-way.
bool IsNameChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '-' || c == '.' || u >= 0x80;
}

// Where an element name found at byte p of the upper-cased text ends: the
// name matches exactly when the next byte is '>', '/' or a blank.
bool NameEndsAt(std::string_view u, size_t p) {
    if (p >= u.size()) return false;
    char c = u[p];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Result of FindOpening. An lt of npos means no tag was found, and the other fields then hold
// nothing useful. The offsets refer to the upper-cased copy but fit the original too; the prefix
// is in upper case and keeps its colon, so FindClosing can put it straight into its search text.
struct TagMatch {
    size_t lt = std::string_view::npos;   // '<' of the opening tag
    size_t gt = 0;                        // '>' of the opening tag
    std::string prefix;                   // "NS2:" or ""
    bool selfClosing = false;
};

// Finds an opening tag <[prefix:]TAG in the upper-cased text. withPrefix
// looks only for namespaced elements; exact requires the whole name.
TagMatch FindOpening(std::string_view u, std::string_view tagU, bool withPrefix, bool exact) {
    // Goes from one '<' to the next until a name fits. Closing tags, comments and declarations
    // drop out by themselves, because the '/', '!' or '?' after their '<' is neither a name
    // character nor the start of a normal tag name.
    TagMatch m;
    size_t from = 0;
    while (true) {
        size_t lt = u.find('<', from);
        if (lt == std::string_view::npos) return m;
        from = lt + 1;
        size_t p = lt + 1;
        std::string prefix;
        if (withPrefix) {
            size_t q = p;
            while (q < u.size() && IsNameChar(u[q])) ++q;
            // Skips an empty prefix, a name that runs to the end of the text, and an element
            // without a colon. For "<NS2:INFNFE>" the scan stops at the colon, the prefix becomes
            // "NS2:" and p moves on to "INFNFE".
            if (q == p || q >= u.size() || u[q] != ':') continue;
            prefix.assign(u.substr(p, q - p + 1));
            p = q + 1;
        }
        if (u.substr(p, tagU.size()) != tagU) continue;
        size_t nameEnd = p + tagU.size();
        if (exact && !NameEndsAt(u, nameEnd)) continue;
        if (!exact) {
            // Keep going to the end of the longer name.
            while (nameEnd < u.size() && IsNameChar(u[nameEnd])) ++nameEnd;
        }
        size_t gt = u.find('>', nameEnd);
        // Gives up instead of trying the next '<': with no '>' from here to the end, a later
        // opening tag could not be closed either.
        if (gt == std::string_view::npos) return m;
        m.lt = lt;
        m.gt = gt;
        m.prefix = prefix;
        m.selfClosing = gt > lt && u[gt - 1] == '/';
        return m;
    }
}

// Closing tag </[prefix]TAG after the opening one; the position of its '<'.
size_t FindClosing(std::string_view u, std::string_view tagU, const TagMatch& m, bool exact) {
    // Requires the same prefix as the opening tag, so "<NS2:DEST>" is not ended by a plain
    // "</DEST>". In the inexact mode the text after the tag is not tested, which lets "INFNFE"
    // pair "<INFNFESUPL>" with "</INFNFESUPL>".
    std::string needle = "</" + m.prefix + std::string(tagU);
    size_t from = m.gt + 1;
    while (true) {
        size_t p = u.find(needle, from);
        if (p == std::string_view::npos) return p;
        size_t nameEnd = p + needle.size();
        if (exact) {
            if (NameEndsAt(u, nameEnd)) return p;
        } else {
            return p;
        }
        from = p + 1;
    }
}

bool HexValue(char c, int& v) {
    if (c >= '0' && c <= '9') { v = c - '0'; return true; }
    if (c >= 'A' && c <= 'F') { v = c - 'A' + 10; return true; }
    if (c >= 'a' && c <= 'f') { v = c - 'a' + 10; return true; }
    return false;
}

// The character range of XML 1.0: tab, LF and CR are the sole control characters, and surrogates,
// U+FFFE and U+FFFF are out. A numeric reference to anything else is not decoded and stays in the
// text as written.
bool IsXmlChar(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

struct NamedEntity {
    std::string_view name;
    std::string_view text;
};

constexpr NamedEntity kXmlEntities[] = {
    {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"},
};

// Names are compared with case, since "aacute" and "Aacute" stand for different letters. These are
// HTML names that XML does not predefine, so they are tried only when the caller asks for accents.
constexpr NamedEntity kAccentEntities[] = {
    {"aacute", "á"}, {"Aacute", "Á"}, {"acirc", "â"}, {"Acirc", "Â"}, {"atilde", "ã"},
    {"Atilde", "Ã"}, {"agrave", "à"}, {"Agrave", "À"}, {"eacute", "é"}, {"Eacute", "É"},
    {"ecirc", "ê"},  {"Ecirc", "Ê"},  {"iacute", "í"}, {"Iacute", "Í"}, {"oacute", "ó"},
    {"Oacute", "Ó"}, {"otilde", "õ"}, {"Otilde", "Õ"}, {"ocirc", "ô"},  {"Ocirc", "Ô"},
    {"uacute", "ú"}, {"Uacute", "Ú"}, {"uuml", "ü"},   {"Uuml", "Ü"},   {"ccedil", "ç"},
    {"Ccedil", "Ç"},
};

// Characters a reference can hold between "&" and ";".
bool IsReferenceChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#';
}

// Builds the code point digit by digit: "#x41" gives 4 * 16 + 1 = 65, the letter A. The output is
// written just before success, so a refused reference leaves the caller's string as it was.
bool DecodeNumeric(std::string_view name, std::string& out) {
    // name is "#123" or "#x1F".
    if (name.size() < 2) return false;
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    uint32_t cp = 0;
    for (char c : digits) {
        int v = 0;
        if (hex) {
            if (!HexValue(c, v)) return false;
        } else {
            if (c < '0' || c > '9') return false;
            v = c - '0';
        }
        cp = cp * (hex ? 16u : 10u) + static_cast<uint32_t>(v);
        // Testing inside the loop keeps a long digit run from wrapping the 32-bit value: cp is at
        // most 0x10FFFF before each step, and that times 16 plus 15 still fits.
        if (cp > 0x10FFFF) return false;
    }
    if (!IsXmlChar(cp)) return false;
    out = core::FromCodePoint(static_cast<char32_t>(cp));
    return true;
}

// One pass over the text: decoded text is never looked at again.
std::string DecodificarEntidades(std::string_view s, bool comAcentos) {
    // Copies the text between references and jumps past each decoded one, so "&amp;lt;" becomes
    // "&lt;" and not "<": the "lt;" left over has no ampersand in front of it any more.
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    std::string decoded;
    while (i < s.size()) {
        size_t amp = s.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, amp - i));
        if (const size_t fim = DecodificarReferencia(s, amp, comAcentos, decoded); fim != std::string_view::npos) {
            out += decoded;
            i = fim;
        } else {
            // Not a reference we know: the ampersand stays as text.
            out.push_back('&');
            i = amp + 1;
        }
    }
    return out;
}

} // namespace

// Decodes the one reference whose '&' is at amp and returns the position just after its ';', or
// npos when it is malformed or unknown, with the output string untouched. For "a&lt;b" and amp 1
// the run stops at 4, the name is "lt" and the result is 5.
size_t DecodificarReferencia(std::string_view texto, size_t amp, bool comAcentos, std::string& decodificado) {
    // A reference is a run of letters, digits and "#" closed by ";". The run
    // stops at the first other character, so a walk that calls this at each
    // "&" looks at every byte once whatever the text (a run of "&" or "&#"
    // never searches ahead for a ";").
    size_t fim = amp + 1;
    while (fim < texto.size() && IsReferenceChar(texto[fim])) ++fim;
    if (fim >= texto.size() || texto[fim] != ';') return std::string_view::npos;
    const std::string_view name = texto.substr(amp + 1, fim - amp - 1);
    if (!name.empty() && name[0] == '#') return DecodeNumeric(name, decodificado) ? fim + 1 : std::string_view::npos;
    for (const auto& e : kXmlEntities)
        if (name == e.name) {
            decodificado = e.text;
            return fim + 1;
        }
    if (comAcentos)
        for (const auto& e : kAccentEntities)
            if (name == e.name) {
                decodificado = e.text;
                return fim + 1;
            }
    return std::string_view::npos;
}

// ---------------------------------------------------------------------------
// XML text

std::string LerConteudoTag(std::string_view xml, std::string_view tag, bool elementoCompleto) {
    // Tries up to four passes: exact name, exact name with prefix, longer name, longer name with
    // prefix. The exact passes must come first, or asking for "infNFe" could return an earlier
    // "infNFeSupl". A pass that finds an opening tag without its closing tag falls through to the
    // next one.
    if (tag.empty() || xml.empty()) return {};
    // ASCII upper-casing keeps every byte in place, so positions found in the
    // copy cut the original text.
    std::string u = core::UpperCase(xml);
    std::string tagU = core::UpperCase(tag);
    // Exact names first, then (as older callers expect) a longer name that
    // begins with the tag; each time without, then with a namespace prefix.
    for (bool exact : {true, false}) {
        for (bool withPrefix : {false, true}) {
            TagMatch m = FindOpening(u, tagU, withPrefix, exact);
            if (m.lt == std::string::npos) continue;
            if (m.selfClosing) {
                // A self-closing element has no content, so the search ends here with an empty
                // string. The caller cannot tell this from a missing tag unless it asks for the
                // whole element.
                return elementoCompleto ? std::string(xml.substr(m.lt, m.gt - m.lt + 1)) : std::string();
            }
            size_t close = FindClosing(u, tagU, m, exact);
            if (close == std::string::npos) continue;
            if (!elementoCompleto) return std::string(xml.substr(m.gt + 1, close - m.gt - 1));
            size_t closeGt = u.find('>', close);
            // The closing tag has lost its '>', so the element runs to the end of the text; size
            // minus one makes the length below come out right.
            if (closeGt == std::string::npos) closeGt = u.size() - 1;
            return std::string(xml.substr(m.lt, closeGt - m.lt + 1));
        }
    }
    return {};
}

std::string LerConteudoPrimeiraTag(const std::vector<std::string>& tags, std::string_view xml,
                                   bool elementoCompleto) {
    // The order of the list is the priority. A tag that is present but empty or blank counts as
    // missing, and the next name is tried; the value returned is trimmed.
    for (const auto& t : tags) {
        std::string r = core::Trim(LerConteudoTag(xml, t, elementoCompleto));
        if (!r.empty()) return r;
    }
    return {};
}

// Matches the literal "<tag>", so an element with attributes or a namespace prefix is not found
// here; LerConteudoTag handles those. When the closing tag is missing, everything after the
// opening one is returned.
std::string LerTagSimples(std::string_view xml, std::string_view tag, bool ignorarCaixa) {
    std::string abre = "<" + std::string(tag) + ">";
    std::string fecha = "</" + std::string(tag) + ">";
    std::string busca;
    std::string_view onde = xml;
    if (ignorarCaixa) {
        busca = core::UpperCase(xml);
        // The search runs on the upper-cased copy while the result is cut from xml, so the content
        // keeps its original case. busca is declared outside the block because this view must not
        // outlive it.
        onde = busca;
        abre = core::UpperCase(abre);
        fecha = core::UpperCase(fecha);
    }
    size_t ini = onde.find(abre);
    if (ini == std::string_view::npos) return {};
    ini += abre.size();
    size_t fim = onde.find(fecha, ini);
    if (fim == std::string_view::npos) return std::string(xml.substr(ini));
    return std::string(xml.substr(ini, fim - ini));
}

std::string ConverterEntidadesXML(std::string_view bytes, bool decodificar, bool utf8) {
    // Decodes the bytes to UTF-8 before touching entities, because the accent entities are
    // replaced by UTF-8 letters and would otherwise be mixed with ANSI bytes.
    std::string texto = DecodificarTexto(bytes, utf8);
    if (decodificar) return DecodificarEntidades(texto, true);
    return CodificarEntidadesXML(texto);
}

// Escapes every ampersand, also one that already begins a reference: "&lt;" turns into "&amp;lt;".
// Text must therefore pass through here once. The apostrophe's numeric form is read back by
// DecodeNumeric as code point 39.
std::string CodificarEntidadesXML(std::string_view s) {
    if (s.find_first_of("&<>\"'") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string SubstituirSeContem(std::string_view texto, std::string_view busca, std::string_view substituto) {
    if (busca.empty() || texto.find(busca) == std::string_view::npos) return std::string(texto);
    return core::StringReplaceAll(texto, busca, substituto);
}

bool TemDeclaracaoUTF8(std::string_view texto) {
    // Looks at the first 50 characters, enough for the usual 38-character declaration, so the same
    // words deeper in the document do not count. Blanks are removed before comparing, which
    // accepts spaces around the equals sign.
    std::string inicio = core::LowerCase(core::Copy(texto, 1, 50));
    std::string compacto;
    for (char c : inicio)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compacto.push_back(c);
    return compacto.find("encoding=\"utf-8\"") != std::string::npos ||
           compacto.find("encoding='utf-8'") != std::string::npos;
}

std::string ConverterParaXMLUTF8(std::string_view xml) {
    // Text already declared as UTF-8 comes back untouched, so calling this twice does not add a
    // second declaration.
    if (TemDeclaracaoUTF8(xml)) return std::string(xml);
    std::string texto = TextoParaUTF8(xml);
    // A byte-order mark would end up after the new declaration.
    if (texto.compare(0, 3, "\xEF\xBB\xBF") == 0) texto.erase(0, 3);
    // A declaration of another encoding at the start is replaced: the text is
    // UTF-8 now, and a second declaration would make the XML ill-formed.
    size_t p = 0;
    while (p < texto.size() && (texto[p] == ' ' || texto[p] == '\t' || texto[p] == '\r' || texto[p] == '\n'))
        ++p;
    if (texto.compare(p, 5, "<?xml") == 0) {
        size_t fim = texto.find("?>", p);
        // Erases from position 0 rather than p: blanks in front of the old declaration go too.
        // Without an old declaration, leading blanks stay and end up after the new one.
        if (fim != std::string::npos) texto.erase(0, fim + 2);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + texto;
}

std::string ConverterDeXMLUTF8(std::string_view xml) {
    if (!TemDeclaracaoUTF8(xml)) return std::string(xml);
    // The declaration is not taken as proof of the encoding: bytes that are not valid UTF-8 are
    // read as ANSI. The declaration is then dropped, since it describes the bytes and no longer
    // the decoded text.
    return RemoverDeclaracaoXML(DecodificarUTF8OuAnsi(xml));
}

std::string ObterDeclaracaoXML(std::string_view texto) {
    size_t ini = texto.find("<?");
    if (ini == std::string_view::npos) return {};
    // Starts two bytes on, so that in "<?>" the question mark of the opening is not taken again as
    // part of the end.
    size_t fim = texto.find("?>", ini + 2);
    if (fim == std::string_view::npos) return {};
    return std::string(texto.substr(ini, fim + 2 - ini));
}

std::string RemoverDeclaracaoXML(std::string_view texto) {
    std::string decl = ObterDeclaracaoXML(texto);
    std::string r(texto);
    // The declaration found is the one at the first "<?", so searching for its text finds that
    // same place; the erase cannot hit a later copy.
    if (!decl.empty()) r.erase(r.find(decl), decl.size());
    return r;
}

// Start and result are 1-based character positions, and a position of 0 with an empty tag means
// none was found. In "1 < 2 <b>x" the first '<' is given up for the one before "b>", so the tag is
// "<b>" and the position 7. The tag comes back in lower case.
void AcharProximaTag(std::string_view texto, int inicio, std::string& tag, int& posicao) {
    tag.clear();
    posicao = 0;
    size_t b = core::ByteOffset(texto, std::max(inicio, 1));
    size_t lt = texto.find('<', b);
    if (lt == std::string_view::npos) return;
    size_t gt = texto.find('>', lt + 1);
    if (gt == std::string_view::npos) return;
    // Another '<' before the '>' starts the tag over.
    size_t last = texto.rfind('<', gt);
    if (last != std::string_view::npos && last > lt) lt = last;
    tag = core::LowerCase(texto.substr(lt, gt - lt + 1));
    posicao = core::Length(texto.substr(0, lt)) + 1;
}

std::string RemoverTags(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    size_t i = 0;
    while (i < texto.size()) {
        size_t lt = texto.find('<', i);
        size_t gt = lt == std::string_view::npos ? lt : texto.find('>', lt + 1);
        // Covers both a text without '<' and a '<' that is not closed: the rest is kept as text.
        if (gt == std::string_view::npos) {
            r.append(texto.substr(i));
            break;
        }
        size_t last = texto.rfind('<', gt);
        // Only the last '<' before the '>' opens the tag, so "a < b <i>c" gives "a < b c".
        if (last != std::string_view::npos && last > lt) lt = last;
        r.append(texto.substr(i, lt - i));
        i = gt + 1;
    }
    return r;
}

std::string RemoverTexto(std::string_view remover, std::string_view texto) {
    if (remover.empty()) return std::string(texto);
    return core::StringReplaceAll(texto, remover, "");
}

// Overlapping hits count because the search resumes one character after the start of the last hit,
// not after its end: "aa" occurs twice in "aaa".
int ContarOcorrencias(std::string_view texto, std::string_view busca) {
    if (busca.empty()) return 0;
    int n = 0;
    size_t p = texto.find(busca);
    while (p != std::string_view::npos) {
        ++n;
        // One character further (a UTF-8 character may be several bytes).
        size_t next = p + 1;
        while (next < texto.size() && (static_cast<unsigned char>(texto[next]) & 0xC0) == 0x80) ++next;
        p = texto.find(busca, next);
    }
    return n;
}

// A 1-based byte position, unlike the character positions of AcharProximaTag. The empty search
// text is handled first because rfind would report it as found at the end.
int UltimaPosicao(std::string_view busca, std::string_view bytes) {
    if (busca.empty()) return 0;
    size_t p = bytes.rfind(busca);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string AcharSeparador(std::string_view texto, std::string_view candidatos) {
    // The order of the candidates decides, not their place in the text: for "a;b|c" and candidates
    // "|;" the answer is "|". Without a hit the answer is a blank, even if the text has none.
    for (char32_t c : core::ToCodePoints(candidatos)) {
        std::string s = core::FromCodePoint(c);
        if (texto.find(s) != std::string_view::npos) return s;
    }
    return " ";
}

// Appends to the list without clearing it and returns how many parts this call added. Empty parts
// are kept: "a;;b" gives three, and a delimiter at the end adds an empty last one. An empty text
// adds none.
int DividirTexto(std::string_view texto, char delimitador, std::vector<std::string>& lista) {
    if (texto.empty()) return 0;
    int n = 0;
    size_t ini = 0;
    while (true) {
        size_t p = texto.find(delimitador, ini);
        lista.emplace_back(texto.substr(ini, p == std::string_view::npos ? std::string_view::npos : p - ini));
        ++n;
        if (p == std::string_view::npos) break;
        ini = p + 1;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Encodings and code pages

namespace {

// Page 0 means Windows-1252 here, so the result does not depend on the machine's own default page.
int PaginaEfetiva(int cp) { return cp == 0 ? 1252 : cp; }

} // namespace

std::string TextoParaUTF8(std::string_view texto) {
    // Validity decides for the text as a whole: a single invalid byte sequence makes all of it
    // count as ANSI. Plain ASCII passes the test and is the same in both encodings.
    if (core::IsValidUtf8(texto)) return std::string(texto);
    return core::AnsiToUtf8(texto);
}

std::string DecodificarUTF8OuAnsi(std::string_view bytes) {
    if (core::IsValidUtf8(bytes)) return std::string(bytes);
    return core::AnsiToUtf8(bytes);
}

std::string AnsiParaTexto(std::string_view bytes) { return core::AnsiToUtf8(bytes); }

std::string DecodificarTexto(std::string_view bytes, bool utf8) {
    return utf8 ? DecodificarUTF8OuAnsi(bytes) : AnsiParaTexto(bytes);
}

std::string TextoParaPaginaDeCodigo(std::string_view texto, int paginaDeCodigo) {
    return core::Utf8ToCodePage(TextoParaUTF8(texto), PaginaEfetiva(paginaDeCodigo));
}

std::string PaginaDeCodigoParaTexto(std::string_view bytes, int paginaDeCodigo) {
    int cp = PaginaEfetiva(paginaDeCodigo);
    // 65001 is UTF-8; it takes the tolerant path, so bytes that are not valid UTF-8 are read as
    // ANSI.
    if (cp == 65001) return DecodificarUTF8OuAnsi(bytes);
    return core::CodePageToUtf8(bytes, cp);
}

// The destination page comes before the source page, which is easy to swap in a call. The inner
// call decodes from the source, the outer one encodes to the destination.
std::string ConverterPaginaDeCodigo(std::string_view bytes, int paginaDestino, int paginaOrigem) {
    return TextoParaPaginaDeCodigo(PaginaDeCodigoParaTexto(bytes, paginaOrigem), paginaDestino);
}

// ---------------------------------------------------------------------------
// Bytes

std::string CodigoParaCaractere(int codigo) { return std::string(1, static_cast<char>(codigo & 0xFF)); }

bool TestarBit(int64_t valor, int bit) {
    // Covers bits 0 to 31 although the value has 64; any other index gives false, which also
    // avoids an undefined shift. The value 5 has bits 0 and 2 set.
    if (bit < 0 || bit > 31) return false;
    return ((static_cast<uint64_t>(valor) >> bit) & 1u) != 0;
}

// Lowest byte first: 258 in 4 bytes gives 02 01 00 00. A small n drops the high bytes.
std::string InteiroParaBytes(int64_t valor, int n) {
    std::string r;
    if (n <= 0) return r;
    uint64_t v = static_cast<uint64_t>(valor);
    for (int i = 0; i < n; ++i) {
        // Past the eighth byte the shift would reach 64 bits, which is undefined, so zeros are
        // written instead, for negative values too.
        r.push_back(static_cast<char>(i < 8 ? (v >> (8 * i)) & 0xFF : 0));
    }
    return r;
}

std::string BytesParaHex(std::string_view bytes) { return core::BytesToHex(bytes); }

std::string HexParaBytes(std::string_view hex) {
    std::string t = core::Trim(hex);
    std::string r;
    r.reserve(t.size() / 2);
    // Works in pairs and keeps the output aligned: an invalid pair becomes one blank, so "4AZZ42"
    // gives "J B". An odd last digit is ignored.
    for (size_t i = 0; i + 1 < t.size(); i += 2) {
        int hi = 0, lo = 0;
        if (HexValue(t[i], hi) && HexValue(t[i + 1], lo))
            r.push_back(static_cast<char>(hi * 16 + lo));
        else
            r.push_back(' ');
    }
    return r;
}

// XORs the data with the repeated key. Applying the same key again restores data that holds no
// zero bytes: 0x41 with key byte 0x42 gives 0x03, and 0x03 with 0x42 gives 0x41.
std::string EmbaralharComChave(std::string_view dados, std::string_view chave) {
    if (chave.empty()) throw core::Exception("A chave de embaralhamento não pode ser vazia");
    std::string r(dados);
    for (size_t i = 0; i < r.size(); ++i) {
        char k = chave[i % chave.size()];
        // A byte equal to its key byte would turn into zero, so it stays as it is; the second pass
        // meets the same equality and leaves it alone again.
        if (r[i] != k) r[i] = static_cast<char>(r[i] ^ k);
    }
    return r;
}

std::string DescompactarGZip(std::string_view dados, std::size_t limite) {
    std::size_t descompactados = 0;
    return TDescompactadorGZip().Descompactar(dados, limite, descompactados);
}

// Holds the zlib stream behind a pointer: zlib's internal state refers back to its z_stream, which
// must therefore keep its address. The flag makes the destructor call inflateEnd only after a
// successful inflateInit2.
struct TDescompactadorGZip::TEstado {
    z_stream zs{};
    bool iniciado = false;
    ~TEstado() {
        if (iniciado) inflateEnd(&zs);
    }
};

TDescompactadorGZip::TDescompactadorGZip() : FEstado(std::make_unique<TEstado>()) {}

// Defined here because the unique_ptr needs the complete TEstado to delete it.
TDescompactadorGZip::~TDescompactadorGZip() = default;

std::string TDescompactadorGZip::Descompactar(std::string_view dados, std::size_t limite,
                                              std::size_t& Descompactados) {
    // Counts the bytes inflated, also when the call ends in an exception, including a block
    // refused for passing the limit. The caller can thus see how much work a failed stream cost.
    Descompactados = 0;
    if (dados.empty()) throw EFscDFeException("Erro ao descompactar GZip: dados vazios");
    z_stream& zs = FEstado->zs;
    // The state (and its window) made once serves every stream after it.
    const int inicio = FEstado->iniciado ? inflateReset(&zs) : inflateInit2(&zs, 16 + MAX_WBITS);
    if (inicio != Z_OK)
        throw EFscDFeException("Erro ao descompactar GZip: falha ao iniciar o descompactador");
    FEstado->iniciado = true;
    // Nothing of an earlier stream (one that failed half-way) is left to read.
    zs.next_in = nullptr;
    zs.avail_in = 0;

    std::string out;
    // The size the stream's trailer announces (of its last member) is taken
    // at once, so a large document is not copied over and over as it grows;
    // a trailer that lies gets no more than the limit, nor more than deflate
    // can make of the data (about a thousand times).
    if (dados.size() >= 18) {
        // 18 bytes are the smallest gzip frame, a 10-byte header and an 8-byte trailer. The last
        // four bytes hold the uncompressed size modulo 2^32, so it serves as a hint for the
        // reserve and nothing is decided by it.
        const auto* fim = reinterpret_cast<const unsigned char*>(dados.data() + dados.size() - 4);
        std::size_t anunciado = 0;
        // The size is stored lowest byte first, so it is read from the end: 10 27 00 00 gives
        // 0x2710, or 10000.
        for (int i = 3; i >= 0; --i) anunciado = (anunciado << 8) | fim[i];
        out.reserve(std::min({anunciado, limite, dados.size() * 1032}));
    }
    const unsigned char* in = reinterpret_cast<const unsigned char*>(dados.data());
    size_t restante = dados.size();
    unsigned char buf[64 * 1024];
    bool terminou = false;
    while (true) {
        if (zs.avail_in == 0 && restante > 0) {
            // zlib counts input in a uInt, which is narrower than size_t on 64-bit systems, so the
            // data is handed over in pieces of at most 1 GiB.
            uInt bloco = static_cast<uInt>(std::min<size_t>(restante, 1u << 30));
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = bloco;
            in += bloco;
            restante -= bloco;
        }
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        int rc = inflate(&zs, Z_NO_FLUSH);
        size_t produzido = sizeof buf - zs.avail_out;
        Descompactados += produzido;
        // Compares with the room left instead of adding, which cannot overflow. With a limit of
        // 100000 and 65536 bytes held, the room is 34464, so a block of 40000 raises. The test
        // comes before the append, so the output stays within the limit.
        if (produzido > limite - std::min(limite, out.size()))
            throw EFscDFeException("Erro ao descompactar GZip: o conteúdo excede o limite de " +
                                   std::to_string(limite) + " bytes");
        out.append(reinterpret_cast<const char*>(buf), produzido);
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0 && restante == 0) {
                terminou = true;
                break;
            }
            // Another gzip member may follow; anything else is not ours.
            const unsigned char* prox = zs.avail_in > 0 ? zs.next_in : in;
            size_t disponivel = zs.avail_in > 0 ? zs.avail_in : restante;
            // The reset keeps next_in and avail_in, so the next member is read from where this one
            // ended. Its content is appended to the same output, and the limit applies to the sum
            // of the members.
            if (disponivel >= 2 && prox[0] == 0x1F && prox[1] == 0x8B && inflateReset(&zs) == Z_OK) continue;
            throw EFscDFeException("Erro ao descompactar GZip: dados após o fim do conteúdo compactado");
        }
        if (rc == Z_OK) {
            // All input used and room left in the output: the stream stops early.
            if (zs.avail_in == 0 && restante == 0 && zs.avail_out != 0) break;
            continue;
        }
        if (rc == Z_BUF_ERROR) break;   // no progress possible: truncated
        // zlib leaves msg null for some errors, and building a string from null is undefined, so
        // the code number stands in.
        std::string msg = zs.msg ? zs.msg : ("código " + std::to_string(rc));
        throw EFscDFeException("Erro ao descompactar GZip: dados corrompidos (" + msg + ")");
    }
    if (!terminou) throw EFscDFeException("Erro ao descompactar GZip: dados incompletos");
    return out;
}

// ---------------------------------------------------------------------------
// Files

std::string PastaDaAplicacao() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc link, the current folder is used. Both results end in a delimiter,
    // so a file name can be added directly.
    if (ec || exe.empty()) return "./";
    return core::IncludeTrailingPathDelimiter(exe.parent_path().string());
}

std::string IncluirBarraFinal(std::string_view caminho) {
    std::string r = core::Trim(caminho);
    // An empty path stays empty; adding a slash would turn it into the root folder.
    if (r.empty() || r.back() == '/' || r.back() == '\\') return r;
    bool windows = r.find('\\') != std::string::npos && r.find('/') == std::string::npos;
    r.push_back(windows ? '\\' : '/');
    return r;
}

namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// '*' any run, '?' one byte; ASCII letters match in any case.
bool Corresponde(std::string_view mask, std::string_view name) {
    // Greedy match with one point of return: star is the last '*' seen and mark the place in the
    // name where its run ends. On a mismatch the run grows by one byte and matching resumes after
    // the star. For "*.xml" and "a.b.xml" the first dot fails at "b", and the run grows until it
    // covers "a.b".
    size_t m = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (m < mask.size() && (mask[m] == '?' || FoldAscii(mask[m]) == FoldAscii(name[n]))) {
            ++m;
            ++n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

// The folder keeps its final separator, so folder plus name is a usable path. Both slash kinds
// separate; without one the folder is empty.
void SepararMascara(std::string_view mascara, std::string& pasta, std::string& padrao) {
    size_t p = mascara.find_last_of("/\\");
    if (p == std::string_view::npos) {
        pasta.clear();
        padrao = std::string(mascara);
    } else {
        pasta = std::string(mascara.substr(0, p + 1));
        padrao = std::string(mascara.substr(p + 1));
    }
}

// Fills the folder for the caller and returns the matching names without it. A mask ending in a
// separator has no pattern and gives nothing; a folder that cannot be opened also gives an empty
// list, not an exception.
std::vector<std::string> Entradas(std::string_view mascara, std::string& pasta) {
    std::string padrao;
    SepararMascara(mascara, pasta, padrao);
    std::vector<std::string> nomes;
    if (padrao.empty()) return nomes;
    std::error_code ec;
    std::filesystem::directory_iterator it(pasta.empty() ? std::string(".") : pasta, ec), fim;
    for (; !ec && it != fim; it.increment(ec)) {
        std::string nome = it->path().filename().string();
        if (nome == "." || nome == "..") continue;
        if (Corresponde(padrao, nome)) nomes.push_back(nome);
    }
    // Directory order is unspecified, so the names are sorted by byte value to make the result
    // repeatable.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

void WriteAll(int fd, std::string_view bytes, const std::string& arquivo) {
    size_t feito = 0;
    while (feito < bytes.size()) {
        // write may accept fewer bytes than asked, so the loop goes on from what was done; a
        // signal before the first byte (EINTR) is simply retried.
        ssize_t w = ::write(fd, bytes.data() + feito, bytes.size() - feito);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw core::EFileError("Não foi possível gravar o arquivo: " + arquivo + " (" + std::strerror(errno) + ")");
        }
        feito += static_cast<size_t>(w);
    }
}

} // namespace

void ListarArquivos(std::string_view mascara, std::vector<std::string>& lista, bool comPasta) {
    lista.clear();
    std::string pasta;
    // Entradas runs once, before the first pass of the loop, so pasta is already filled when it is
    // put in front of the names.
    for (auto& nome : Entradas(mascara, pasta)) lista.push_back(comPasta ? pasta + nome : nome);
}

bool ExistemArquivos(std::string_view mascara) {
    std::string pasta;
    return !Entradas(mascara, pasta).empty();
}

void GravarEmArquivo(const std::string& arquivo, std::string_view bytes, bool adicionar, bool quebraLinha) {
    std::string dados(bytes);
    // The line break joins the data before the write, so both go out under one lock and no other
    // locking writer can get between them.
    if (quebraLinha) dados += "\r\n";
    if (!adicionar) {
        // A document replaced in place would be lost by a crash mid-write.
        core::WriteFileAtomic(arquivo, dados);
        return;
    }
    // O_APPEND puts each write at the current end of the file, even if it grew since the open. The
    // lock taken next is advisory: it holds back writers that also call flock.
    int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw core::EFileError("Não foi possível abrir o arquivo: " + arquivo + " (" + std::strerror(errno) + ")");
    // Other writers wait while this one appends; readers are not held up.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Closing the descriptor also releases the lock, so it has to happen on failure too, before
    // the exception goes on to the caller.
    try {
        WriteAll(fd, dados, arquivo);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void GravarLinhaDeLog(const std::string& arquivo, std::string_view linha, bool traduzir) {
    if (arquivo.empty()) return;
    try {
        // The text is translated before the final CR LF is added, so breaks inside it show as
        // "[CR][LF]" and the entry stays on one line. An empty file name means no log is written.
        GravarEmArquivo(arquivo, traduzir ? TraduzirNaoImprimiveis(linha) : std::string(linha), true, true);
    } catch (...) {
        // A log line must never stop the operation it records.
    }
}

std::string TraduzirNaoImprimiveis(std::string_view bytes) {
    std::string r;
    r.reserve(bytes.size());
    // Works on bytes, not characters: an "é" in UTF-8 comes out as "[195][169]". The unsigned type
    // keeps bytes from 128 up positive, as the range test and the decimal form need.
    for (unsigned char c : bytes) {
        switch (c) {
            case 0: r += "[NUL]"; break;
            case 1: r += "[SOH]"; break;
            case 2: r += "[STX]"; break;
            case 3: r += "[ETX]"; break;
            case 5: r += "[ENQ]"; break;
            case 6: r += "[ACK]"; break;
            case 8: r += "[BS]"; break;
            case 9: r += "[TAB]"; break;
            case 10: r += "[LF]"; break;
            case 12: r += "[FF]"; break;
            case 13: r += "[CR]"; break;
            case 17: r += "[WAK]"; break;
            case 21: r += "[NAK]"; break;
            case 27: r += "[ESC]"; break;
            case 28: r += "[FS]"; break;
            case 29: r += "[GS]"; break;
            default:
                if (c >= 32 && c <= 126)
                    r.push_back(static_cast<char>(c));
                else
                    r += "[" + std::to_string(c) + "]";
        }
    }
    return r;
}

} // namespace nfe
