#include "nfe/document/dfeLeitor.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGeraisXml.h"

#include "nfe/document/FscFuncoesGerais.h"

namespace nfe {

namespace {

// Bytes taken by the first n characters of s (all of s when shorter).
size_t BytesDosPrimeiros(std::string_view s, long long n) {
    if (n <= 0) return 0;
    return core::ByteOffset(s, static_cast<int>(std::min<long long>(n, static_cast<long long>(s.size()))) + 1);
}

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

// Procurar of a mark written in upper case, found in any ASCII case. The
// mark starts with "<", which has no case.
size_t ProcurarSemCaixa(std::string_view Texto, std::string_view Maiusculas, size_t De = 0) {
    return ProcurarForaDosTrechos(Texto, De, [Maiusculas](std::string_view t, size_t de) {
        for (size_t p = t.find(Maiusculas[0], de); p != std::string_view::npos; p = t.find(Maiusculas[0], p + 1)) {
            if (t.size() - p < Maiusculas.size()) break;
            if (IguaisSemCaixa(t.substr(p), Maiusculas)) return p;
        }
        return std::string_view::npos;
    });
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

// The closing mark that ends a group of TF, and the one with a prefix.
std::string MarcaFecha(const std::string& TF) { return "</" + TF + ">"; }

std::string TagFimOuInicio(const std::string& TagInicio, const std::string& TagFim) {
    std::string TF = core::Trim(TagFim);
    return TF.empty() ? core::Trim(TagInicio) : TF;
}

} // namespace

std::string TLeitor::ExtrairGrupo(int nivel, std::string_view texto, const std::string& TI, const std::string& TF) {
    const long long L = core::Length(TF);
    const std::string fecha = MarcaFecha(TF);
    const std::string fechaPrefixo = "</" + TF + ":";
    auto acharFim = [&](std::string_view t) {
        size_t p = Procurar(t, fecha);
        return p != std::string_view::npos ? p : Procurar(t, fechaPrefixo);
    };

    // The group ends at the first closing mark; the opening mark is searched
    // only before it (the mark and one character more are kept).
    size_t p = acharFim(texto);
    if (p != std::string_view::npos) {
        size_t fim = p + fecha.size();
        texto = texto.substr(0, fim + core::CharByteLength(texto, fim));
    } else {
        texto = texto.substr(0, BytesDosPrimeiros(texto, L + 3));
    }

    size_t s = Procurar(texto, "<" + TI + ">");
    if (s == std::string_view::npos) s = Procurar(texto, "<" + TI + " ");
    if (s == std::string_view::npos) s = Procurar(texto, "<" + TI + ":");
    if (s == std::string_view::npos) return std::string();

    texto.remove_prefix(s);
    size_t e = acharFim(texto);
    size_t n = e != std::string_view::npos ? e + fecha.size() : BytesDosPrimeiros(texto, L + 2);
    // Trailing blanks dropped; the level and Grupo reuse their buffers.
    std::string_view grupo = texto.substr(0, n);
    while (!grupo.empty() && static_cast<unsigned char>(grupo.back()) <= ' ') grupo.remove_suffix(1);
    FNivel[static_cast<size_t>(nivel)].assign(grupo);
    Grupo.assign(grupo);
    return std::string(grupo);
}

std::string TLeitor::rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim, int item) {
    ValidarNivel(nivel);
    const std::string TI = core::Trim(TagInicio);
    const std::string TF = TagFimOuInicio(TagInicio, TagFim);
    const long long L = core::Length(TF);
    const std::string fecha = MarcaFecha(TF);

    // Level 0 is always the whole document.
    std::string_view texto = nivel == 1 ? std::string_view(Arquivo) : std::string_view(FNivel[nivel - 1]);
    Grupo.clear();

    // Skip item - 1 occurrences, counted by their closing marks.
    for (long long k = 1; k < item && !texto.empty(); ++k) {
        size_t p = Procurar(texto, fecha);
        if (p != std::string_view::npos) {
            texto.remove_prefix(p + fecha.size());
        } else {
            // No mark left: every remaining skip drops length + 2 characters.
            texto.remove_prefix(BytesDosPrimeiros(texto, (item - k) * (L + 2)));
            break;
        }
    }
    return ExtrairGrupo(nivel, texto, TI, TF);
}

std::string TLeitor::rExtraiProximo(int nivel, const std::string& TagInicio, TPercurso& Percurso,
                                    const std::string& TagFim) {
    ValidarNivel(nivel);
    Grupo.clear();
    const std::string_view nivelAnterior =
        nivel == 1 ? std::string_view(Arquivo) : std::string_view(FNivel[nivel - 1]);
    if (Percurso.Fim || Percurso.Posicao > nivelAnterior.size()) {
        Percurso.Fim = true;
        return std::string();
    }
    const std::string_view texto = nivelAnterior.substr(Percurso.Posicao);
    const std::string TF = TagFimOuInicio(TagInicio, TagFim);
    std::string resultado = ExtrairGrupo(nivel, texto, core::Trim(TagInicio), TF);

    // The next group starts past this closing mark, as one more skip of
    // rExtrai would count it.
    const std::string fecha = MarcaFecha(TF);
    const size_t p = Procurar(texto, fecha);
    if (p == std::string_view::npos) Percurso.Fim = true;
    else Percurso.Posicao += p + fecha.size();
    return resultado;
}

TValorCampo TLeitor::rCampo(TdfeTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada) {
    const std::string T = core::UpperCase(core::Trim(TAG));
    // Tags are found in any ASCII case, in place (a whole reply is never
    // copied to search it).
    const size_t b = ProcurarSemCaixa(Grupo, "<" + T + ">");
    size_t c = b;
    const std::string parada = core::UpperCase(core::Trim(TAGparada));
    if (!parada.empty()) {
        c = ProcurarSemCaixa(Grupo, "<" + parada + ">");
        if (c == std::string::npos) c = b;
    }

    std::string conteudo;
    if (b != std::string::npos && c >= b) {
        const size_t inicio = b + T.size() + 2;
        const size_t e = ProcurarSemCaixa(Grupo, "</" + T + ">");
        if (e != std::string::npos && e > inicio)
            conteudo = core::Trim(SemComentarios(std::string_view(Grupo).substr(inicio, e - inicio)));
    }

    if (Tipo == TdfeTipoCampo::tcBoolStr)
        throw core::Exception("Tag <" + T + "> com conteúdo inválido. " + conteudo);

    switch (Tipo) {
    case TdfeTipoCampo::tcStr:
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
    const std::string A = core::Trim(Atributo);
    const std::string Tg = core::Trim(Tag);
    if (A.empty()) return std::string();

    const size_t i = Tg.empty() ? std::string::npos : Procurar(Grupo, Tg);
    size_t a = Procurar(Grupo, A);
    // A mark before the anchor is skipped.
    if (i != std::string::npos && (a == std::string::npos || a < i)) a = Procurar(Grupo, A, i);
    if (a == std::string::npos) return std::string();

    std::string_view r = std::string_view(Grupo).substr(a + A.size());
    const size_t dupla = r.find('"');
    const size_t simples = r.find('\'');
    char aspa;
    if (simples != std::string_view::npos && (dupla == std::string_view::npos || simples < dupla))
        aspa = '\'';
    else if (dupla != std::string_view::npos)
        aspa = '"';
    else
        return std::string();

    r.remove_prefix(r.find(aspa) + 1);
    // Leading blanks of the value are dropped.
    while (!r.empty() && static_cast<unsigned char>(r.front()) <= 0x20) r.remove_prefix(1);
    const size_t n = r.find(aspa);
    if (n == std::string_view::npos || n == 0) return std::string();
    return DecodificarEntidadesXML(r.substr(0, n));
}

int TLeitor::PosLast(const std::string& SubStr, const std::string& S) {
    if (SubStr.empty()) return 0;
    size_t p = S.rfind(SubStr);
    if (p == std::string::npos) return 0;
    return core::Length(std::string_view(S).substr(0, p)) + 1;
}

} // namespace nfe
