#include "nfe/document/dfeLeitor.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>
#include <string_view>

#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGeraisXml.h"

#include "nfe/document/FscFuncoesGerais.h"

namespace nfe {

namespace {

// UTF-16 with a byte-order mark to UTF-8.
std::string DeUTF16(std::string_view bytes, bool bigEndian) {
    std::u32string cps;
    cps.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        char32_t u = bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            auto c0 = static_cast<unsigned char>(bytes[i + 2]);
            auto c1 = static_cast<unsigned char>(bytes[i + 3]);
            char32_t v = bigEndian ? (c0 << 8 | c1) : (c1 << 8 | c0);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                cps.push_back(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                i += 2;
                continue;
            }
        }
        cps.push_back(u >= 0xD800 && u <= 0xDFFF ? U'\uFFFD' : u);
    }
    return core::FromCodePoints(cps);
}

} // namespace

std::string TLeitor::TextoDosBytes(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    else if (bytes.substr(0, 2) == "\xFF\xFE") return DeUTF16(bytes.substr(2), false);
    else if (bytes.substr(0, 2) == "\xFE\xFF") return DeUTF16(bytes.substr(2), true);
    return DecodificarUTF8OuAnsi(bytes);
}

namespace {

int ParteInteira(std::string_view conteudo, int inicio, int tamanho) {
    return core::StrToInt(core::Copy(conteudo, inicio, tamanho));
}

} // namespace

namespace {

constexpr std::string_view kAbreComentario = "<!--";
constexpr std::string_view kFechaComentario = "-->";
constexpr std::string_view kAbreCDATA = "<![CDATA[";
constexpr std::string_view kFechaCDATA = "]]>";
constexpr std::string_view kAbreInstrucao = "<?";
constexpr std::string_view kFechaInstrucao = "?>";

// The first comment, processing instruction or CDATA section that opens in
// [de, ate): its start, and its end just past its closing mark (npos when
// it never closes). Start npos when none opens there.
struct TTrecho {
    size_t inicio = std::string_view::npos;
    size_t fim = std::string_view::npos;
};

TTrecho ProximoTrechoOculto(std::string_view t, size_t de, size_t ate) {
    TTrecho r;
    for (size_t q = t.find('<', de); q != std::string_view::npos && q < ate; q = t.find('<', q + 1)) {
        const std::string_view resto = t.substr(q);
        std::string_view fecha;
        size_t abertura = 0;
        if (resto.starts_with(kAbreComentario)) {
            fecha = kFechaComentario;
            abertura = kAbreComentario.size();
        } else if (resto.starts_with(kAbreCDATA)) {
            fecha = kFechaCDATA;
            abertura = kAbreCDATA.size();
        } else if (resto.starts_with(kAbreInstrucao)) {
            fecha = kFechaInstrucao;
            abertura = kAbreInstrucao.size();
        } else {
            continue;
        }
        r.inicio = q;
        const size_t f = t.find(fecha, q + abertura);
        r.fim = f == std::string_view::npos ? f : f + fecha.size();
        return r;
    }
    return r;
}

} // namespace

namespace {

// Procurar with the search of the mark given: Achar(Texto, De) is the first
// occurrence at or after De, npos when none.
template <class FAchar>
size_t ProcurarForaDosTrechos(std::string_view Texto, size_t De, FAchar Achar) {
    size_t p = Achar(Texto, De);
    size_t pos = De;
    while (p != std::string_view::npos) {
        const TTrecho oculto = ProximoTrechoOculto(Texto, pos, p + 1);
        if (oculto.inicio == std::string_view::npos) return p;
        // An unclosed comment or section hides the rest of the text.
        if (oculto.fim == std::string_view::npos) return std::string_view::npos;
        pos = oculto.fim;
        if (p < pos) p = Achar(Texto, pos);
    }
    return p;
}

bool IguaisSemCaixa(std::string_view Texto, std::string_view Maiusculas) {
    for (size_t i = 0; i < Maiusculas.size(); ++i) {
        char c = Texto[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != Maiusculas[i]) return false;
    }
    return true;
}

} // namespace

size_t TLeitor::Procurar(std::string_view Texto, std::string_view Marca, size_t De) {
    return ProcurarForaDosTrechos(Texto, De, [Marca](std::string_view t, size_t de) { return t.find(Marca, de); });
}

std::string TLeitor::NormalizarMarcacao(std::string_view Texto) {
    auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::string r;
    r.reserve(Texto.size());
    size_t i = 0;
    while (i < Texto.size()) {
        const size_t lt = Texto.find('<', i);
        if (lt == std::string_view::npos) {
            r.append(Texto.substr(i));
            break;
        }
        r.append(Texto.substr(i, lt - i));
        const TTrecho oculto = ProximoTrechoOculto(Texto, lt, lt + 1);
        if (oculto.inicio == lt) {
            const size_t fim = oculto.fim == std::string_view::npos ? Texto.size() : oculto.fim;
            r.append(Texto.substr(lt, fim - lt));
            i = fim;
            continue;
        }
        if (lt + 1 < Texto.size() && Texto[lt + 1] == '!') {
            // A declaration: kept as written.
            r += '<';
            i = lt + 1;
            continue;
        }
        // A tag, up to its ">" outside quotes.
        r += '<';
        size_t j = lt + 1;
        char aspa = 0;
        bool separar = false;
        for (; j < Texto.size(); ++j) {
            const char c = Texto[j];
            if (aspa) {
                r += c;
                if (c == aspa) aspa = 0;
                continue;
            }
            if (branco(c)) {
                separar = true;
                continue;
            }
            if (c == '>' || (c == '/' && j + 1 < Texto.size() && Texto[j + 1] == '>') || c == '=') {
                separar = false;
            } else if (separar) {
                if (r.back() != '=') r += ' ';
                separar = false;
            }
            r += c;
            if (c == '"' || c == '\'') aspa = c;
            if (c == '>') {
                ++j;
                break;
            }
        }
        i = j;
    }
    return r;
}

std::string TLeitor::SemComentarios(std::string_view Conteudo) {
    std::string r;
    size_t pos = 0;
    while (pos < Conteudo.size()) {
        const TTrecho oculto = ProximoTrechoOculto(Conteudo, pos, Conteudo.size());
        if (oculto.inicio == std::string_view::npos) break;
        const bool cdata = Conteudo.substr(oculto.inicio).starts_with(kAbreCDATA);
        const size_t fim = oculto.fim == std::string_view::npos ? Conteudo.size() : oculto.fim;
        r.append(Conteudo.substr(pos, (cdata ? fim : oculto.inicio) - pos));
        pos = fim;
    }
    if (pos < Conteudo.size()) r.append(Conteudo.substr(pos));
    return r;
}

std::string TLeitor::TextoComCDATA(std::string_view Conteudo) {
    // The blanks between the parts belong to the text: only the whole is
    // trimmed, by the caller.
    std::string r;
    while (!Conteudo.empty()) {
        const size_t a = Conteudo.find(kAbreCDATA);
        if (a == std::string_view::npos) {
            r += ConverterEntidadesXML(Conteudo, true);
            break;
        }
        r += ConverterEntidadesXML(Conteudo.substr(0, a), true);
        Conteudo.remove_prefix(a + kAbreCDATA.size());
        const size_t b = Conteudo.find(kFechaCDATA);
        if (b == std::string_view::npos) {
            // An unclosed section runs to the end of the element.
            r += Conteudo;
            break;
        }
        r += Conteudo.substr(0, b);
        Conteudo.remove_prefix(b + kFechaCDATA.size());
    }
    return r;
}

bool TLeitor::CarregarArquivo(const std::string& CaminhoArquivo) {
    std::string texto = TextoDosBytes(core::ReadFileBytes(CaminhoArquivo));
    Arquivo = core::JoinLines(core::SplitLines(texto));
    return true;
}

bool TLeitor::CarregarArquivo(std::istream& Stream) {
    std::string bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    Arquivo = TextoDosBytes(bytes);
    return true;
}

const std::string& TLeitor::Nivel(int nivel) const {
    if (nivel < 0 || nivel >= NumeroNiveis)
        throw core::EListError("Índice de lista fora dos limites (" + std::to_string(nivel) + ")");
    return nivel == 0 ? Arquivo : FNivel[static_cast<size_t>(nivel)];
}

namespace {

void ValidarNivel(int nivel) {
    if (nivel < 1 || nivel >= TLeitor::NumeroNiveis)
        throw core::EListError("Índice de lista fora dos limites (" + std::to_string(nivel) + ")");
}

constexpr size_t npos = std::string_view::npos;

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The name written from t[de] on (prefix included), up to a blank, "/",
// ">", "<", "=" or a quote.
std::string_view NomeEscrito(std::string_view t, size_t de) {
    size_t i = de;
    while (i < t.size() && !Branco(t[i]) && t[i] != '/' && t[i] != '>' && t[i] != '<' && t[i] != '=' &&
           t[i] != '"' && t[i] != '\'')
        ++i;
    return t.substr(std::min(de, t.size()), i - std::min(de, t.size()));
}

// Whether a written name is the one asked: the same written name or, for a
// name asked without a prefix, the same local name under any prefix.
bool NomeConfere(std::string_view escrito, std::string_view pedido) {
    if (escrito == pedido) return true;
    if (pedido.empty() || pedido.find(':') != npos) return false;
    const size_t doisPontos = escrito.find(':');
    return doisPontos != npos && doisPontos > 0 && escrito.substr(doisPontos + 1) == pedido;
}

// A start tag's attributes from t[de] on, each given to Visitar(nome,
// valor) until it returns true. Values in either quote; an attribute
// without a quoted value gives none. Where the tag ends (just past its
// ">"; npos when it never ends or a visit stopped the reading) and whether
// it closes itself ("/>").
struct TFimDaMarca {
    size_t fim = npos;
    bool vazia = false;
};

template <class FVisitar>
TFimDaMarca LerAtributos(std::string_view t, size_t de, FVisitar Visitar) {
    // A "<" ends the tag unfinished wherever it stands, even inside a value,
    // as it ends a parser's reading of the tag: no tag is read past it.
    auto fimDoValor = [t](char aspa, size_t de) {
        const size_t f = t.find_first_of(aspa == '"' ? "\"<" : "'<", de);
        return f == npos || t[f] == '<' ? npos : f;
    };
    size_t i = de;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '<') return {};
        if (c == '>') return {i + 1, i > 0 && t[i - 1] == '/'};
        if (Branco(c) || c == '/') {
            ++i;
            continue;
        }
        const std::string_view nome = NomeEscrito(t, i);
        i += nome.size();
        if (nome.empty()) {
            // A stray quote, "=" or "<": passed over, a quoted run whole.
            if (c == '"' || c == '\'') {
                const size_t f = fimDoValor(c, i + 1);
                if (f == npos) return {};
                i = f + 1;
            } else {
                ++i;
            }
            continue;
        }
        size_t k = i;
        while (k < t.size() && Branco(t[k])) ++k;
        if (k >= t.size() || t[k] != '=') continue;
        ++k;
        while (k < t.size() && Branco(t[k])) ++k;
        if (k >= t.size()) return {};
        if (t[k] != '"' && t[k] != '\'') {
            i = k;
            continue;
        }
        const size_t f = fimDoValor(t[k], k + 1);
        if (f == npos) return {};
        if (Visitar(nome, t.substr(k + 1, f - k - 1))) return {};
        i = f + 1;
    }
    return {};
}

// The end of a start tag that opens at t[p].
TFimDaMarca FimDaAbertura(std::string_view t, size_t p) {
    return LerAtributos(t, p + 1 + NomeEscrito(t, p + 1).size(), [](std::string_view, std::string_view) {
        return false;
    });
}

// The end tag "</nome>" (blanks allowed before ">") at or after de: where
// it starts and just past it; npos when none.
std::pair<size_t, size_t> MarcaDeFechamento(std::string_view t, std::string_view nome, size_t de) {
    for (size_t p = TLeitor::ProximaMarca(t, de); p != npos; p = TLeitor::ProximaMarca(t, p + 1)) {
        if (p + 1 >= t.size() || t[p + 1] != '/') continue;
        const std::string_view escrito = NomeEscrito(t, p + 2);
        if (escrito != nome) continue;
        size_t k = p + 2 + escrito.size();
        while (k < t.size() && Branco(t[k])) ++k;
        if (k < t.size() && t[k] == '>') return {p, k + 1};
    }
    return {npos, npos};
}

constexpr std::string_view kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view kNamespaceAssinatura = "http://www.w3.org/2000/09/xmldsig#";

// The prefix of a written name ("" when none).
std::string_view Prefixo(std::string_view nome) {
    const size_t doisPontos = nome.find(':');
    return doisPontos == npos ? std::string_view() : nome.substr(0, doisPontos);
}

// Whether an element of this written name belongs to another namespace than
// the NF-e's, the signature's or none, under the declarations in scope
// (those of the walk first, then those around the text). A prefix bound
// nowhere in reach binds it to no namespace of the document either: such an
// element is foreign.
bool Estrangeiro(std::string_view nome, const TLeitor::TNamespaces& dentro, const TLeitor::TNamespaces& fora) {
    const std::string_view prefixo = Prefixo(nome);
    const std::string* uri = nullptr;
    for (auto d = dentro.rbegin(); !uri && d != dentro.rend(); ++d)
        if (d->first == prefixo) uri = &d->second;
    for (auto d = fora.rbegin(); !uri && d != fora.rend(); ++d)
        if (d->first == prefixo) uri = &d->second;
    if (!uri) return !prefixo.empty();
    return !(uri->empty() || *uri == kNamespaceNFe || *uri == kNamespaceAssinatura);
}

// A tag's attribute that declares a namespace ("xmlns", "xmlns:p") goes to
// Declaracoes as (prefix, URI with its references decoded); false for any
// other attribute.
bool GuardarDeclaracao(std::string_view nome, std::string_view valor, TLeitor::TNamespaces& declaracoes) {
    if (nome != "xmlns" && !nome.starts_with("xmlns:")) return false;
    declaracoes.emplace_back(std::string(nome.substr(nome.size() > 5 ? 6 : 5)),
                             valor.find('&') == npos ? std::string(valor) : DecodificarEntidadesXML(valor));
    return true;
}

// A start tag met by a walk.
struct TAbertura {
    size_t Inicio = npos;
    // Just past its ">", or the end of the text when it never ends.
    size_t Fim = npos;
    std::string_view Nome;
    bool Vazia = false;
    bool Acabada = true;
    // It is never taken: an element of another namespace inside the
    // document (an extension element), or anything inside one.
    bool Estrangeira = false;
    // Declarations of the walk in scope just before it.
    size_t DeclaracoesAntes = 0;
    // It carries an attribute that is no namespace declaration.
    bool ComAtributos = false;
};

// Marks, in the count of declarations of an open element, that it lies in
// the document (an element of the NF-e namespace, the signature's or none,
// or inside one).
constexpr size_t kNoDocumento = size_t{1} << (sizeof(size_t) * 8 - 1);

void Fechar(TLeitor::TEscopo& e) {
    if (e.Abertos.empty()) return;
    const auto [antes, estrangeiro] = e.Abertos.back();
    e.Abertos.pop_back();
    e.Declaracoes.resize(antes & ~kNoDocumento);
    if (estrangeiro) --e.Estrangeiros;
}

// The next start tag from pos on: every tag passed on the way opens or
// closes its element in the scope, and so does the start tag returned
// (pos is left past it). Npos Inicio when none is left. AoFechar, when
// given, is told the name of each end tag passed outside extension
// elements.
TAbertura ProximaAbertura(std::string_view t, size_t& pos, TLeitor::TEscopo& e, const TLeitor::TNamespaces& fora,
                          const std::function<void(std::string_view)>& AoFechar = {}) {
    for (size_t p = TLeitor::ProximaMarca(t, pos); p != npos; p = TLeitor::ProximaMarca(t, pos)) {
        if (p + 1 < t.size() && t[p + 1] == '/') {
            const size_t f = t.find('>', p + 2);
            pos = f == npos ? t.size() : f + 1;
            if (AoFechar && e.Estrangeiros == 0) AoFechar(NomeEscrito(t, p + 2));
            Fechar(e);
            continue;
        }
        TAbertura a;
        a.Inicio = p;
        a.Nome = NomeEscrito(t, p + 1);
        a.DeclaracoesAntes = e.Declaracoes.size();
        const TFimDaMarca fim = LerAtributos(t, p + 1 + a.Nome.size(), [&](std::string_view n, std::string_view v) {
            if (!GuardarDeclaracao(n, v, e.Declaracoes)) a.ComAtributos = true;
            return false;
        });
        // An element of another namespace inside an element of the document
        // (an extension element) is never taken, nor anything in it.
        // Elements around the document (a SOAP envelope and its wrappers, a
        // request of another namespace) are taken and walked through.
        const bool proprio = Estrangeiro(a.Nome, e.Declaracoes, fora);
        const bool dentroDoDocumento = !e.Abertos.empty() && (e.Abertos.back().first & kNoDocumento);
        const bool opaco = e.Estrangeiros > 0 || (proprio && dentroDoDocumento);
        a.Estrangeira = opaco;
        // A field written with an attribute that is not quoted is no plain
        // field either.
        if (!a.ComAtributos && fim.fim != npos) {
            const size_t depoisDoNome = p + 1 + a.Nome.size();
            const std::string_view resto = t.substr(depoisDoNome, fim.fim - depoisDoNome);
            a.ComAtributos = resto.find('=') != npos && resto.find("xmlns") == npos;
        }
        auto abrir = [&] {
            // The top bit of the count marks an element inside the document.
            e.Abertos.emplace_back(a.DeclaracoesAntes | (dentroDoDocumento || !proprio ? kNoDocumento : 0), opaco);
            if (opaco) ++e.Estrangeiros;
        };
        if (fim.fim == npos) {
            a.Fim = pos = t.size();
            a.Acabada = false;
            abrir();
            return a;
        }
        a.Fim = pos = fim.fim;
        a.Vazia = fim.vazia;
        if (a.Vazia)
            e.Declaracoes.resize(a.DeclaracoesAntes);
        else
            abrir();
        return a;
    }
    pos = t.size();
    return {};
}

// The declarations in scope where a start tag met by a walk opens.
TLeitor::TNamespaces ContextoDe(const TAbertura& a, const TLeitor::TEscopo& e, const TLeitor::TNamespaces& fora) {
    TLeitor::TNamespaces r = fora;
    r.insert(r.end(), e.Declaracoes.begin(), e.Declaracoes.begin() + static_cast<std::ptrdiff_t>(a.DeclaracoesAntes));
    return r;
}

// One element of the text: where it starts ("<"), where it ends (just past
// its end tag, or past its start tag when it is empty) and whether it ends
// at all (when not, Fim is past its start tag, or the end of the text when
// the start tag never ends).
struct TElemento {
    size_t Inicio = npos;
    size_t Fim = npos;
    bool Fechado = false;
    TAbertura Abertura;
};

// The first element named TI (see NomeConfere) from pos on, closed by the
// first end tag of TF (written with the start tag's prefix; TI when empty)
// after its start tag. The scope is left as after its start tag.
TElemento ProximoElemento(std::string_view t, size_t& pos, TLeitor::TEscopo& e, const TLeitor::TNamespaces& fora,
                          std::string_view TI, std::string_view TF) {
    // "det nItem=\"1\"": the name, and the start of the tag as written after it.
    const size_t branco = TI.find(' ');
    const std::string_view nomePedido = TI.substr(0, branco);
    const std::string_view comeco = branco == npos ? std::string_view() : TI.substr(branco);
    if (nomePedido.empty()) return {};
    // A name asked with its prefix is taken as written, in any namespace.
    const bool comoEscrito = nomePedido.find(':') != npos;
    for (TAbertura a = ProximaAbertura(t, pos, e, fora); a.Inicio != npos; a = ProximaAbertura(t, pos, e, fora)) {
        if (!NomeConfere(a.Nome, nomePedido) || (a.Estrangeira && !comoEscrito)) continue;
        const size_t p = a.Inicio;
        if (!comeco.empty()) {
            const size_t depois = p + 1 + a.Nome.size() + comeco.size();
            if (t.substr(p + 1 + a.Nome.size(), comeco.size()) != comeco || depois >= t.size() ||
                !(Branco(t[depois]) || t[depois] == '>' || t[depois] == '/'))
                continue;
        }
        if (!a.Acabada) return {p, t.size(), false, a};
        if (a.Vazia) return {p, a.Fim, true, a};
        // The end tag of TF carries the prefix the start tag was written with.
        std::string fecha(a.Nome);
        if (TF != TI) {
            const size_t doisPontos = a.Nome.find(':');
            fecha = a.Nome != nomePedido && doisPontos != npos && TF.find(':') == npos
                        ? std::string(a.Nome.substr(0, doisPontos + 1)) + std::string(TF)
                        : std::string(TF);
        }
        const auto [inicioFecha, fimFecha] = MarcaDeFechamento(t, fecha, a.Fim);
        if (inicioFecha == npos) return {p, a.Fim, false, a};
        return {p, fimFecha, true, a};
    }
    return {};
}

std::string TagFimOuInicio(const std::string& TagInicio, const std::string& TagFim) {
    std::string TF = core::Trim(TagFim);
    return TF.empty() ? core::Trim(TagInicio) : TF;
}

const std::string kVazio;

} // namespace

size_t TLeitor::ProximaMarca(std::string_view Texto, size_t De) {
    for (size_t p = Texto.find('<', De); p != npos; p = Texto.find('<', p + 1)) {
        const TTrecho oculto = ProximoTrechoOculto(Texto, p, p + 1);
        if (oculto.inicio == p) {
            if (oculto.fim == npos) return npos;
            p = oculto.fim - 1;
            continue;
        }
        if (p + 1 < Texto.size() && Texto[p + 1] == '!') continue;
        return p;
    }
    return npos;
}

TLeitor::TPeca TLeitor::PecaEm(std::string_view Texto, size_t De) {
    using T = TPeca::TTipo;
    TPeca r;
    r.Inicio = De;
    if (De >= Texto.size()) {
        r.Fim = Texto.size();
        return r;
    }
    if (Texto[De] != '<') {
        const size_t lt = Texto.find('<', De);
        r.Fim = lt == npos ? Texto.size() : lt;
        return r;
    }
    const TTrecho oculto = ProximoTrechoOculto(Texto, De, De + 1);
    if (oculto.inicio == De) {
        const std::string_view resto = Texto.substr(De);
        r.Tipo = resto.starts_with(kAbreComentario) ? T::Comentario
                 : resto.starts_with(kAbreCDATA)    ? T::CDATA
                                                    : T::Instrucao;
        r.Acabada = oculto.fim != npos;
        r.Fim = r.Acabada ? oculto.fim : Texto.size();
        return r;
    }
    if (De + 1 < Texto.size() && Texto[De + 1] == '!') {
        // A declaration (DOCTYPE and the like), up to its ">".
        r.Tipo = T::Declaracao;
        const size_t f = Texto.find('>', De + 2);
        r.Acabada = f != npos;
        r.Fim = r.Acabada ? f + 1 : Texto.size();
        return r;
    }
    if (De + 1 < Texto.size() && Texto[De + 1] == '/') {
        r.Tipo = T::Fechamento;
        r.Nome = NomeEscrito(Texto, De + 2);
        const size_t f = Texto.find('>', De + 2 + r.Nome.size());
        r.Acabada = f != npos;
        r.Fim = r.Acabada ? f + 1 : Texto.size();
        return r;
    }
    r.Tipo = T::Abertura;
    r.Nome = NomeEscrito(Texto, De + 1);
    const TFimDaMarca fim = FimDaAbertura(Texto, De);
    r.Acabada = fim.fim != npos;
    r.Fim = r.Acabada ? fim.fim : Texto.size();
    r.Vazia = fim.vazia;
    // A tag cut short by "<" ends there, as a parser stops reading it.
    if (!r.Acabada) {
        const size_t lt = Texto.find('<', De + 1 + r.Nome.size());
        if (lt != npos) r.Fim = lt;
    }
    return r;
}

std::string_view TLeitor::NomeLocal(std::string_view Nome) {
    const size_t doisPontos = Nome.find(':');
    return doisPontos == npos ? Nome : Nome.substr(doisPontos + 1);
}

namespace {

// FalhaDeFormacao from De on: of the whole text, or of the one element that
// starts there.
std::string FalhaDeFormacaoDesde(std::string_view Texto, size_t De, bool umElemento) {
    using TPeca = TLeitor::TPeca;
    using T = TPeca::TTipo;
    // Line and column (in characters, from 1) of a byte of the text: found
    // once, for the fault reported.
    auto onde = [Texto](size_t p) {
        const std::string_view antes = Texto.substr(0, p);
        const size_t quebra = antes.rfind('\n');
        const size_t linha = static_cast<size_t>(std::count(antes.begin(), antes.end(), '\n')) + 1;
        const std::string_view naLinha = quebra == npos ? antes : antes.substr(quebra + 1);
        return "linha " + std::to_string(linha) + ", coluna " + std::to_string(core::Length(naLinha) + 1) + ": ";
    };
    // The elements open, by their start tags.
    std::vector<TPeca> abertos;
    size_t p = De == 0 && Texto.starts_with("\xEF\xBB\xBF") ? 3 : De;
    while (p < Texto.size()) {
        if (umElemento && abertos.empty() && p > De) return {};
        const TPeca peca = TLeitor::PecaEm(Texto, p);
        p = std::max(peca.Fim, p + 1);
        switch (peca.Tipo) {
        case T::Texto:
            if (abertos.empty()) {
                const std::string_view t = Texto.substr(peca.Inicio, peca.Fim - peca.Inicio);
                const auto c = std::find_if_not(t.begin(), t.end(), Branco);
                if (c != t.end()) return onde(peca.Inicio + static_cast<size_t>(c - t.begin())) + "texto fora de um elemento";
            }
            continue;
        case T::Abertura:
            if (peca.Nome.empty()) return onde(peca.Inicio) + "\"<\" sem o nome de um elemento";
            if (!peca.Acabada) return onde(peca.Inicio) + "marca <" + std::string(peca.Nome) + " sem fim";
            if (!peca.Vazia) abertos.push_back(peca);
            continue;
        case T::Fechamento: {
            const std::string fecho = "</" + std::string(peca.Nome) + ">";
            if (!peca.Acabada) return onde(peca.Inicio) + "marca " + fecho.substr(0, fecho.size() - 1) + " sem fim";
            // Only blanks may follow the name.
            const std::string_view resto =
                Texto.substr(peca.Inicio + 2 + peca.Nome.size(), peca.Fim - 1 - (peca.Inicio + 2 + peca.Nome.size()));
            if (peca.Nome.empty() || std::find_if_not(resto.begin(), resto.end(), Branco) != resto.end())
                return onde(peca.Inicio) + "marca de fechamento inválida";
            if (abertos.empty()) return onde(peca.Inicio) + fecho + " sem a abertura <" + std::string(peca.Nome) + ">";
            if (abertos.back().Nome != peca.Nome)
                return onde(peca.Inicio) + fecho + " onde se esperava </" + std::string(abertos.back().Nome) + ">";
            abertos.pop_back();
            continue;
        }
        case T::CDATA:
            if (!peca.Acabada) return onde(peca.Inicio) + "seção CDATA sem fim";
            if (abertos.empty()) return onde(peca.Inicio) + "seção CDATA fora de um elemento";
            continue;
        case T::Comentario:
            if (!peca.Acabada) return onde(peca.Inicio) + "comentário sem fim";
            continue;
        case T::Instrucao:
        case T::Declaracao:
            if (!peca.Acabada) return onde(peca.Inicio) + "declaração sem fim";
            continue;
        }
    }
    if (!abertos.empty())
        return onde(abertos.back().Inicio) + "<" + std::string(abertos.back().Nome) + "> sem o fechamento </" +
               std::string(abertos.back().Nome) + ">";
    return {};
}

} // namespace

std::string TLeitor::FalhaDeFormacao(std::string_view Texto) { return FalhaDeFormacaoDesde(Texto, 0, false); }

std::string TLeitor::FalhaDeFormacaoDoElemento(std::string_view Texto, size_t De) {
    return FalhaDeFormacaoDesde(Texto, De, true);
}

void TLeitor::Atributos(std::string_view Texto, const TPeca& Abertura,
                        const std::function<bool(std::string_view, std::string_view)>& Visitar) {
    if (Abertura.Tipo != TPeca::TTipo::Abertura) return;
    LerAtributos(Texto.substr(0, Abertura.Fim), Abertura.Inicio + 1 + Abertura.Nome.size(), Visitar);
}

namespace {

// The declarations, as written on a start tag, of the prefixes the group
// uses (on its elements and attributes) that only the text around it
// declares (contexto); empty when there are none. The default namespace is
// declared too when comPadrao is set and an element of the group without a
// prefix takes it from around the group (a document taken out of the
// element that holds it); otherwise it is left as the group has it: the
// wrappers a group is put back in (an nfeProc, a procEventoNFe) give the
// document's namespace back.
std::string PrefixosHerdados(std::string_view grupo, const TLeitor::TNamespaces& contexto, bool comPadrao = false) {
    if (std::none_of(contexto.begin(), contexto.end(),
                     [comPadrao](const auto& d) { return !d.first.empty() || comPadrao; }))
        return {};
    using TPeca = TLeitor::TPeca;
    TLeitor::TNamespaces dentro;
    std::vector<size_t> abertos;
    std::string r;
    std::vector<std::string_view> declarados;
    bool padraoVisto = !comPadrao;
    auto usar = [&](std::string_view nome, bool elemento) {
        const std::string_view prefixo = Prefixo(nome);
        // An attribute without a prefix is in no namespace.
        if (prefixo.empty() && (!elemento || padraoVisto)) return;
        if (prefixo == "xml" || prefixo == "xmlns") return;
        if (std::find(declarados.begin(), declarados.end(), prefixo) != declarados.end()) return;
        for (auto d = dentro.rbegin(); d != dentro.rend(); ++d)
            if (d->first == prefixo) return;
        if (prefixo.empty()) padraoVisto = true;
        for (auto d = contexto.rbegin(); d != contexto.rend(); ++d) {
            if (d->first != prefixo) continue;
            declarados.push_back(d->first);
            // A default namespace undone around the group is none to
            // declare.
            if (prefixo.empty() && d->second.empty()) return;
            r += (prefixo.empty() ? " xmlns" : " xmlns:" + d->first) + "=\"" + CodificarEntidadesXML(d->second) + "\"";
            return;
        }
    };
    for (size_t p = 0; p < grupo.size();) {
        const TPeca peca = TLeitor::PecaEm(grupo, p);
        p = std::max(peca.Fim, p + 1);
        if (peca.Tipo == TPeca::TTipo::Fechamento && !abertos.empty()) {
            dentro.resize(abertos.back());
            abertos.pop_back();
        }
        if (peca.Tipo != TPeca::TTipo::Abertura) continue;
        const size_t antes = dentro.size();
        std::vector<std::string_view> atributos;
        TLeitor::Atributos(grupo, peca, [&](std::string_view n, std::string_view v) {
            if (!GuardarDeclaracao(n, v, dentro)) atributos.push_back(n);
            return false;
        });
        usar(peca.Nome, true);
        for (const std::string_view n : atributos) usar(n, false);
        if (peca.Acabada && !peca.Vazia)
            abertos.push_back(antes);
        else
            dentro.resize(antes);
    }
    return r;
}

// destino := texto with declaracoes written on the start tag at
// inicioDaMarca, just past its name.
void ComDeclaracoes(std::string& destino, std::string_view texto, size_t inicioDaMarca, std::string_view declaracoes) {
    if (declaracoes.empty()) {
        destino.assign(texto);
        return;
    }
    const size_t depoisDoNome = inicioDaMarca + 1 + NomeEscrito(texto, inicioDaMarca + 1).size();
    destino.assign(texto.substr(0, depoisDoNome));
    destino += declaracoes;
    destino += texto.substr(depoisDoNome);
}

} // namespace

const std::string& TLeitor::GuardarGrupo(int nivel, std::string_view grupo, TNamespaces contexto) {
    // Trailing blanks dropped; the level and Grupo reuse their buffers.
    while (!grupo.empty() && static_cast<unsigned char>(grupo.back()) <= ' ') grupo.remove_suffix(1);
    std::string& destino = FNivel[static_cast<size_t>(nivel)];
    // A buffer far larger than the group (a whole reply read before at this
    // level) is let go rather than kept for it.
    auto soltarSeSobra = [&grupo](std::string& s) {
        if (s.capacity() > (size_t{1} << 20) && s.capacity() / 4 > grupo.size()) std::string().swap(s);
    };
    soltarSeSobra(destino);
    soltarSeSobra(Grupo);
    // A group taken from under prefixes declared around it carries their
    // declarations on its start tag: saved or put in another document, its
    // names keep their namespaces.
    ComDeclaracoes(destino, grupo, 0, PrefixosHerdados(grupo, contexto));
    Grupo.assign(destino);
    FContextoGrupo = contexto;
    FContexto[static_cast<size_t>(nivel)] = std::move(contexto);
    return destino;
}

const std::string& TLeitor::rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim, int item) {
    ValidarNivel(nivel);
    const std::string TI = core::Trim(TagInicio);
    const std::string TF = TagFimOuInicio(TagInicio, TagFim);
    // Level 0 is always the whole document.
    const std::string_view texto = nivel == 1 ? std::string_view(Arquivo) : std::string_view(FNivel[nivel - 1]);
    const TNamespaces& fora = FContexto[static_cast<size_t>(nivel - 1)];
    Grupo.clear();
    // The earlier elements are passed over whole; an element that never
    // closes is the last one.
    TEscopo escopo;
    size_t pos = 0;
    for (long long k = 1;; ++k) {
        const TElemento e = ProximoElemento(texto, pos, escopo, fora, TI, TF);
        if (e.Inicio == npos) return kVazio;
        if (k >= item)
            return GuardarGrupo(nivel, texto.substr(e.Inicio, e.Fim - e.Inicio), ContextoDe(e.Abertura, escopo, fora));
        if (!e.Fechado) return kVazio;
        if (!e.Abertura.Vazia) Fechar(escopo);
        pos = e.Fim;
    }
}

const std::string& TLeitor::rExtraiProximo(int nivel, const std::string& TagInicio, TPercurso& Percurso,
                                           const std::string& TagFim) {
    ValidarNivel(nivel);
    Grupo.clear();
    const std::string_view texto = nivel == 1 ? std::string_view(Arquivo) : std::string_view(FNivel[nivel - 1]);
    const TNamespaces& fora = FContexto[static_cast<size_t>(nivel - 1)];
    if (Percurso.Fim || Percurso.Posicao > texto.size()) {
        Percurso.Fim = true;
        return kVazio;
    }
    size_t pos = Percurso.Posicao;
    const TElemento e = ProximoElemento(texto, pos, Percurso.Escopo, fora, core::Trim(TagInicio),
                                        TagFimOuInicio(TagInicio, TagFim));
    if (e.Inicio == npos) {
        Percurso.Fim = true;
        return kVazio;
    }
    TNamespaces contexto = ContextoDe(e.Abertura, Percurso.Escopo, fora);
    // The next group starts past this one; nothing follows one that never
    // closes.
    if (e.Fechado) {
        Percurso.Posicao = e.Fim;
        if (!e.Abertura.Vazia) Fechar(Percurso.Escopo);
    } else {
        Percurso.Fim = true;
    }
    return GuardarGrupo(nivel, texto.substr(e.Inicio, e.Fim - e.Inicio), std::move(contexto));
}

void TLeitor::Soltar() {
    std::string().swap(Arquivo);
    std::string().swap(Grupo);
    for (std::string& n : FNivel) std::string().swap(n);
    for (TNamespaces& c : FContexto) TNamespaces().swap(c);
    TNamespaces().swap(FContextoGrupo);
}

std::string_view TLeitor::Conteudo(std::string_view Grupo) {
    if (Grupo.empty() || Grupo.front() != '<') return {};
    const TFimDaMarca abertura = FimDaAbertura(Grupo, 0);
    if (abertura.fim == npos || abertura.vazia) return {};
    const size_t fecha = Grupo.rfind("</");
    if (fecha == npos || fecha < abertura.fim || Grupo.back() != '>') return {};
    return Grupo.substr(abertura.fim, fecha - abertura.fim);
}

std::string TLeitor::ConteudoComoDocumento(std::string_view Grupo, const TNamespaces& Fora) {
    const std::string_view c = Conteudo(Grupo);
    TNamespaces declaracoes = Fora;
    if (!Grupo.empty())
        Atributos(Grupo, PecaEm(Grupo, 0), [&](std::string_view n, std::string_view v) {
            GuardarDeclaracao(n, v, declaracoes);
            return false;
        });
    for (size_t p = 0; p < c.size();) {
        const TPeca peca = PecaEm(c, p);
        p = std::max(peca.Fim, p + 1);
        if (peca.Tipo != TPeca::TTipo::Abertura) continue;
        std::string r;
        ComDeclaracoes(r, c, peca.Inicio, PrefixosHerdados(c.substr(peca.Inicio), declaracoes, true));
        return r;
    }
    return std::string(c);
}

std::string TLeitor::TextoDoGrupo(std::string_view Grupo) {
    return core::Trim(TextoComCDATA(SemComentarios(Conteudo(Grupo))));
}

namespace {

// The content of the first element of g whose local name is T (upper
// case, compared in any case) under the namespace rules, without other
// attributes than namespace declarations, up to its end tag written the
// same way; nullopt when none, or when an element named parada (or one of
// the names it lists, separated by blanks) comes
// first.
std::optional<std::string_view> ConteudoDoCampo(std::string_view g, const TLeitor::TNamespaces& fora,
                                                std::string_view T, std::string_view parada) {
    auto confere = [](std::string_view nome, std::string_view maiusculas) {
        // A name asked with its prefix is compared as written.
        const std::string_view local = maiusculas.find(':') == npos ? TLeitor::NomeLocal(nome) : nome;
        return !maiusculas.empty() && local.size() == maiusculas.size() && IguaisSemCaixa(local, maiusculas);
    };
    TLeitor::TEscopo escopo;
    size_t pos = 0;
    // An end tag of the field met before its start tag (outside extension
    // elements) leaves it empty.
    bool fechadoAntes = false;
    const std::function<void(std::string_view)> aoFechar = [&](std::string_view nome) {
        fechadoAntes = fechadoAntes || (nome.find(':') == npos && confere(nome, T));
    };
    for (TAbertura a = ProximaAbertura(g, pos, escopo, fora, aoFechar); a.Inicio != npos;
         a = ProximaAbertura(g, pos, escopo, fora, aoFechar)) {
        if (a.Estrangeira && T.find(':') == npos) continue;
        // Parada may name several elements, separated by blanks, with or
        // without attributes.
        for (size_t i = 0; i < parada.size();) {
            const size_t f = std::min(parada.find(' ', i), parada.size());
            if (f > i && confere(a.Nome, parada.substr(i, f - i))) return std::nullopt;
            i = f + 1;
        }
        if (a.ComAtributos) continue;
        if (!confere(a.Nome, T)) continue;
        if (a.Vazia || !a.Acabada) return std::string_view();
        if (a.Nome.find(':') == npos && fechadoAntes) return std::string_view();
        // Its end tag: "</" + the name as written (any case), blanks allowed
        // before ">".
        for (size_t p = TLeitor::ProximaMarca(g, a.Fim); p != npos; p = TLeitor::ProximaMarca(g, p + 1)) {
            if (p + 1 >= g.size() || g[p + 1] != '/') continue;
            const std::string_view escrito = NomeEscrito(g, p + 2);
            if (escrito.size() != a.Nome.size() || !IguaisSemCaixa(escrito, core::UpperCase(std::string(a.Nome))))
                continue;
            size_t k = p + 2 + escrito.size();
            while (k < g.size() && Branco(g[k])) ++k;
            if (k < g.size() && g[k] == '>') return g.substr(a.Fim, p - a.Fim);
        }
        return std::string_view();
    }
    return std::nullopt;
}

} // namespace

TValorCampo TLeitor::rCampo(TdfeTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada) {
    const std::string T = core::UpperCase(core::Trim(TAG));
    const std::string parada = core::UpperCase(core::Trim(TAGparada));
    const std::optional<std::string_view> achado = ConteudoDoCampo(Grupo, FContextoGrupo, T, parada);
    std::string conteudo;
    if (achado && !achado->empty()) {
        // Most fields hold plain text: no copy without comments made then.
        conteudo = achado->find('<') == npos ? core::Trim(*achado) : core::Trim(SemComentarios(*achado));
    }

    if (Tipo == TdfeTipoCampo::tcBoolStr)
        throw core::Exception("Tag <" + T + "> com conteúdo inválido. " + conteudo);

    switch (Tipo) {
    case TdfeTipoCampo::tcStr:
        if (conteudo.find_first_of("&<") == npos) return conteudo;
        return core::Trim(TextoComCDATA(conteudo));
    case TdfeTipoCampo::tcEsp:
        return conteudo;
    case TdfeTipoCampo::tcInt: {
        std::string digitos = core::Trim(SomenteNumeros(conteudo));
        int64_t v = 0;
        if (digitos.empty() || !core::TryStrToInt64(digitos, v)) return int64_t{0};
        // The digits keep their sign.
        return conteudo[0] == '-' ? -v : v;
    }
    case TdfeTipoCampo::tcDe2:
    case TdfeTipoCampo::tcDe3:
    case TdfeTipoCampo::tcDe4:
    case TdfeTipoCampo::tcDe6:
    case TdfeTipoCampo::tcDe10:
        return conteudo.empty() ? 0.0 : TextoParaFloatPadrao(conteudo, 0);
    default:
        break;
    }

    // Dates and times.
    if (conteudo.empty()) return core::TDateTime();
    const std::string_view t = conteudo;
    switch (Tipo) {
    case TdfeTipoCampo::tcDat:
        return core::EncodeDate(ParteInteira(t, 1, 4), ParteInteira(t, 6, 2), ParteInteira(t, 9, 2));
    case TdfeTipoCampo::tcDatHor:
        return core::EncodeDateTime(ParteInteira(t, 1, 4), ParteInteira(t, 6, 2), ParteInteira(t, 9, 2),
                                    ParteInteira(t, 12, 2), ParteInteira(t, 15, 2), ParteInteira(t, 18, 2));
    case TdfeTipoCampo::tcHor:
        return core::EncodeTime(ParteInteira(t, 1, 2), ParteInteira(t, 4, 2), ParteInteira(t, 7, 2));
    case TdfeTipoCampo::tcDatCFe:
        return core::EncodeDate(ParteInteira(t, 1, 4), ParteInteira(t, 5, 2), ParteInteira(t, 7, 2));
    case TdfeTipoCampo::tcHorCFe:
        return core::EncodeTime(ParteInteira(t, 1, 2), ParteInteira(t, 3, 2), ParteInteira(t, 5, 2));
    case TdfeTipoCampo::tcDatVcto:
        return core::EncodeDate(ParteInteira(t, 7, 4), ParteInteira(t, 4, 2), ParteInteira(t, 1, 2));
    case TdfeTipoCampo::tcDatHorCFe:
        return core::EncodeDateTime(ParteInteira(t, 1, 4), ParteInteira(t, 5, 2), ParteInteira(t, 7, 2),
                                    ParteInteira(t, 9, 2), ParteInteira(t, 11, 2), ParteInteira(t, 13, 2));
    default:
        return TValorCampo();
    }
}

std::string TLeitor::rCampoCNPJCPF(const std::string& TAGparada) {
    std::string v = rCampo(TdfeTipoCampo::tcStr, "CNPJ", TAGparada).AsString();
    if (core::Trim(v).empty()) v = rCampo(TdfeTipoCampo::tcStr, "CPF", TAGparada).AsString();
    return v;
}

TValorCampo TLeitor::rAtributo(const std::string& Atributo, const std::string& Tag) {
    std::string A = core::Trim(Atributo);
    if (!A.empty() && A.back() == '=') A = core::Trim(A.substr(0, A.size() - 1));
    std::string elemento = core::Trim(Tag);
    if (!elemento.empty() && elemento.front() == '<') elemento.erase(0, 1);
    // "Reference URI": the attribute of that element.
    if (const size_t b = A.rfind(' '); b != std::string::npos) {
        if (elemento.empty()) elemento = core::Trim(A.substr(0, b));
        A = A.substr(b + 1);
    }
    if (A.empty()) return std::string();

    const std::string_view g = Grupo;
    // A namespace declaration is read wherever it stands.
    const bool comoEscrito = elemento.find(':') != npos || A.starts_with("xmlns");
    TEscopo escopo;
    size_t pos = 0;
    for (TAbertura a = ProximaAbertura(g, pos, escopo, FContextoGrupo); a.Inicio != npos;
         a = ProximaAbertura(g, pos, escopo, FContextoGrupo)) {
        if (a.Estrangeira && !comoEscrito) continue;
        if (!elemento.empty() && !NomeConfere(a.Nome, elemento)) continue;
        // Names are compared whole: "xId" is not "Id".
        std::optional<std::string_view> valor;
        LerAtributos(g.substr(0, a.Fim), a.Inicio + 1 + a.Nome.size(), [&](std::string_view n, std::string_view v) {
            if (n != A) return false;
            valor = v;
            return true;
        });
        if (valor) {
            std::string_view v = *valor;
            // Leading blanks of the value are dropped.
            while (!v.empty() && static_cast<unsigned char>(v.front()) <= 0x20) v.remove_prefix(1);
            return v.empty() ? std::string() : DecodificarEntidadesXML(v);
        }
        // The element asked for does not carry it.
        if (!elemento.empty() || !a.Acabada) return std::string();
    }
    return std::string();
}

int TLeitor::PosLast(const std::string& SubStr, const std::string& S) {
    if (SubStr.empty()) return 0;
    size_t p = S.rfind(SubStr);
    if (p == std::string::npos) return 0;
    return core::Length(std::string_view(S).substr(0, p)) + 1;
}

} // namespace nfe
