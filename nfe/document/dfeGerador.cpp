/*
 * Builds an invoice's XML element by element and, when a TXT layout is loaded, a second form of it
 * made of records with "|" between fields. wGrupo opens and closes groups, wCampo turns one value
 * into text, checks it and appends the element to ArquivoFormatoXML, and problems go to
 * ListaDeAlertas through wAlerta instead of stopping the work. For the TXT form, gtNivel opens a
 * block of records for a group's ID, gtCampo puts values into the open fields of that block, and
 * gtAjustarRegistros finally renders the blocks into ArquivoFormatoTXT. The ID given to the last
 * wGrupo decides where later fields land, so a group must be opened before its fields are written.
 * SalvarArquivo writes whichever of the two texts is asked for.
 */
#include "nfe/document/dfeGerador.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/CodePage.h"
#include "core/Files.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"

namespace nfe {

namespace {

constexpr std::string_view kCRLF = "\r\n";
// Field markers of the TXT layout end with the diaeresis.
constexpr std::string_view kDiaerese = "\xC2\xA8";

// Valid range of a date-time: 0001-01-01 to 9999-12-31 23:59:59.999.
constexpr double kMenorDataHora = -693593.0;
constexpr double kMaiorDataHora = 2958466.0;

// Collects the bits of all bytes and tests once at the end: a single byte of 0x80 or more makes
// the result false. Empty text counts as ASCII.
bool Ascii(std::string_view texto) {
    unsigned char bits = 0;
    for (char c : texto) bits |= static_cast<unsigned char>(c);
    return bits < 0x80;
}

// A TXT field holds no field separator and no line break: either would
// shift the fields after it or open a record of its own.
constexpr std::string_view kForaDoCampoTXT = "|\r\n";

// Appends the value without the characters a TXT field cannot hold; true
// when some were left out. Each run of them between two words becomes one
// blank, so the words stay apart ("CABO|USB" gives "CABO USB", a CR LF one
// blank); a run at either end of the value, or beside a blank the value
// already has, leaves nothing.
bool AnexarCampoTXT(std::string& destino, std::string_view valor) {
    // Where this value begins in destino. The test for a blank below compares with it, so text
    // already there from an earlier value never causes a blank at the front of this one.
    const std::size_t inicio = destino.size();
    if (valor.find_first_of(kForaDoCampoTXT) == std::string_view::npos) {
        destino.append(valor);
        return false;
    }
    for (std::size_t i = 0; i < valor.size();) {
        const std::size_t fora = valor.find_first_of(kForaDoCampoTXT, i);
        if (fora == std::string_view::npos) {
            destino.append(valor.substr(i));
            break;
        }
        destino.append(valor.substr(i, fora - i));
        i = valor.find_first_not_of(kForaDoCampoTXT, fora);
        // The run reached the end of the value, so the loop stops before a blank could be added
        // after the last word.
        if (i == std::string_view::npos) break;
        const bool antes = destino.size() > inicio && destino.back() != ' ';
        if (antes && valor[i] != ' ') destino += ' ';
    }
    return true;
}

// The upper limit is exclusive because the constant is the day after the last valid one, which
// lets every time of 9999-12-31 through. NaN and the infinities are refused as well.
bool DataHoraUtilizavel(double v) {
    return std::isfinite(v) && v >= kMenorDataHora && v < kMaiorDataHora;
}

// Each comma becomes a point before parsing, so "12,5" and "12.5" give the same number. Thousands
// separators are not removed: "1.234,56" reaches the parser as "1.234.56".
bool TentarFloatDoTexto(std::string_view texto, double& out) {
    std::string t = core::Trim(texto);
    for (char& c : t)
        if (c == ',') c = '.';
    return core::TryTextToFloat(t, out, '.') && std::isfinite(out);
}

// Text has to parse as an integer itself, so it does not take the route through a double. Real,
// money and date values do, and are rounded to a whole number; a boolean gives 1 or 0, and an
// absent value gives false.
bool TentarInteiro(const TValorCampo::Dados& d, int64_t& out) {
    out = 0;
    if (auto s = std::get_if<std::string>(&d)) return core::TryStrToInt64(core::Trim(*s), out);
    if (auto i = std::get_if<int64_t>(&d)) { out = *i; return true; }
    double v = 0;
    if (auto f = std::get_if<double>(&d)) v = *f;
    else if (auto c = std::get_if<core::Currency>(&d)) v = c->ToDouble();
    else if (auto t = std::get_if<core::TDateTime>(&d)) v = t->Value;
    else if (auto b = std::get_if<bool>(&d)) { out = *b ? 1 : 0; return true; }
    else return false;   // nothing
    // The limit lies just under 2^63 (about 9.223e18), so the conversion to int64_t below cannot
    // overflow.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return false;
    out = core::RoundHalfEvenToInt(v);
    return true;
}

// For a double or a date that is not finite, the result is false but out still holds that value.
// Callers must go by the result and not use out after a failure.
bool TentarFloat(const TValorCampo::Dados& d, double& out) {
    out = 0;
    if (auto s = std::get_if<std::string>(&d)) return TentarFloatDoTexto(*s, out);
    if (auto i = std::get_if<int64_t>(&d)) { out = static_cast<double>(*i); return true; }
    if (auto f = std::get_if<double>(&d)) { out = *f; return std::isfinite(*f); }
    if (auto c = std::get_if<core::Currency>(&d)) { out = c->ToDouble(); return true; }
    if (auto t = std::get_if<core::TDateTime>(&d)) { out = t->Value; return std::isfinite(t->Value); }
    if (auto b = std::get_if<bool>(&d)) { out = *b ? 1.0 : 0.0; return true; }
    return false;
}

std::string Dois(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

std::string Ano(int v) {
    std::string s = std::to_string(v);
    return s.size() < 4 ? std::string(4 - s.size(), '0') + s : s;
}

// Left-pads a number's text with zeros up to min characters; the zeros go
// after a minus sign, so the text stays a number.
void ZerosAEsquerdaNumero(std::string& texto, int min) {
    // A text already long enough is left alone and nothing is ever cut. "-5" with min 4 becomes
    // "-005", the sign being counted in the length.
    const int len = core::Length(texto);
    if (len >= min) return;
    texto.insert(!texto.empty() && texto[0] == '-' ? 1 : 0, static_cast<size_t>(min - len), '0');
}

// Appends the number in decimal, with zeros in front up to the given number
// of characters (a sign counting as one): Dois and Ano without a copy.
void AnexarNumero(std::string& texto, int64_t v, int largura) {
    // An int64_t needs at most 20 characters, sign included, so to_chars always has room and its
    // error code need not be tested.
    char digitos[24];
    const auto r = std::to_chars(digitos, digitos + sizeof digitos, v);
    const int n = static_cast<int>(r.ptr - digitos);
    if (n < largura) texto.append(static_cast<size_t>(largura - n), '0');
    texto.append(digitos, r.ptr);
}

// One element appended at once: a short one is put together on the stack
// and appended in one call, a long one grows the text once and is copied
// in place.
class TEscrita {
public:
    // tamanho is the exact number of bytes that will be written. The writing methods check no
    // bounds, and in the long form the text is grown by tamanho at once, so a figure too large
    // would leave zero bytes at the end and one too small would write past it. The text must not
    // be changed by other means while the writer lives, since FProximo may point into it.
    TEscrita(std::string& destino, std::size_t tamanho) : FDestino(destino), FNaPilha(tamanho <= sizeof FCurto) {
        if (FNaPilha) {
            FProximo = FCurto;
        } else {
            const std::size_t inicio = destino.size();
            destino.resize(inicio + tamanho);
            FProximo = destino.data() + inicio;
        }
    }
    // A short element reaches the text only here. wCampo therefore keeps its writer in an inner
    // block, which ends before ConcluirEscrita looks at the new text.
    ~TEscrita() {
        if (FNaPilha) FDestino.append(FCurto, static_cast<std::size_t>(FProximo - FCurto));
    }
    // A copy would carry a pointer into the other object's buffer and would append a short element
    // a second time.
    TEscrita(const TEscrita&) = delete;
    TEscrita& operator=(const TEscrita&) = delete;

    void Caractere(char c) { *FProximo++ = c; }
    void Brancos(std::size_t n) {
        std::memset(FProximo, ' ', n);
        FProximo += n;
    }
    void Texto(std::string_view t) {
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (t.empty()) return;
        std::memcpy(FProximo, t.data(), t.size());
        FProximo += t.size();
    }

private:
    std::string& FDestino;
    const bool FNaPilha;
    char FCurto[192];
    // Next byte to write: inside FCurto for a short element, inside the target text itself for a
    // long one.
    char* FProximo;
};

// The parts of a date or time (value and width), the separator between
// them.
void AnexarPartes(std::string& texto, std::initializer_list<std::pair<int, int>> partes, std::string_view separador) {
    bool primeira = true;
    for (const auto& [valor, largura] : partes) {
        if (!primeira) texto.append(separador);
        AnexarNumero(texto, valor, largura);
        primeira = false;
    }
}

bool ComecaCom(std::string_view s, std::string_view prefixo) {
    return s.substr(0, prefixo.size()) == prefixo;
}

} // namespace

// ---------------------------------------------------------------------------
// TValorCampo

std::string TValorCampo::AsString() && {
    // Called on a temporary, this moves the text out instead of copying it. The other kinds of
    // value are formatted by the const form.
    if (auto s = std::get_if<std::string>(&FDados)) return std::move(*s);
    return static_cast<const TValorCampo&>(*this).AsString();
}

std::string TValorCampo::AsString() const& {
    if (auto s = std::get_if<std::string>(&FDados)) return *s;
    if (auto i = std::get_if<int64_t>(&FDados)) return core::IntToStr(*i);
    if (auto f = std::get_if<double>(&FDados)) return core::FloatToStrGeneral(*f);
    if (auto c = std::get_if<core::Currency>(&FDados)) return core::FloatToStrGeneral(c->ToDouble());
    if (auto t = std::get_if<core::TDateTime>(&FDados)) {
        // A zero date and one outside the valid range both give empty text, so DecodeDateTime only
        // sees dates it can split.
        if (t->IsZero() || !DataHoraUtilizavel(t->Value)) return "";
        core::DateParts p = core::DecodeDateTime(*t);
        std::string r = Dois(p.Day) + "/" + Dois(p.Month) + "/" + Ano(p.Year);
        // The time is added only when one of its parts is not zero, so a date at midnight reads
        // "05/03/2024" and one with a time "05/03/2024 14:07:09".
        if (p.Hour || p.Minute || p.Second)
            r += " " + Dois(p.Hour) + ":" + Dois(p.Minute) + ":" + Dois(p.Second);
        return r;
    }
    // These words begin with a capital. A field of type tcBoolStr does not use them and writes
    // "true" or "false".
    if (auto b = std::get_if<bool>(&FDados)) return *b ? "True" : "False";
    return "";
}

int64_t TValorCampo::AsInt64() const {
    int64_t v = 0;
    return TentarInteiro(FDados, v) ? v : 0;
}

// A value outside the range of int gives 0 instead of its low bits: 3000000000 reads as 0.
int TValorCampo::AsInteger() const {
    int64_t v = AsInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(v);
}

double TValorCampo::AsFloat() const {
    double v = 0;
    return TentarFloat(FDados, v) ? v : 0.0;
}

// A money value is returned as it is, without a detour through a double that could change it.
// Other kinds go through AsFloat, and a size of 9.2e14 or more gives a default Currency.
core::Currency TValorCampo::AsCurrency() const {
    if (auto c = std::get_if<core::Currency>(&FDados)) return *c;
    double v = AsFloat();
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e14) return core::Currency();
    return core::Currency::FromDouble(v);
}

// Text is never read as a date: like a boolean or an absent value it gives a default date. A
// number is taken as a day number with the time in its fraction.
core::TDateTime TValorCampo::AsDateTime() const {
    if (auto t = std::get_if<core::TDateTime>(&FDados)) return *t;
    if (std::holds_alternative<std::string>(FDados) || std::holds_alternative<bool>(FDados) ||
        std::holds_alternative<std::monostate>(FDados))
        return core::TDateTime();
    return core::TDateTime(AsFloat());
}

// Text is true only as "true" in any letter case or as "1", blanks at the ends aside. The text "2"
// is therefore false, while the number 2 is true.
bool TValorCampo::AsBoolean() const {
    if (auto b = std::get_if<bool>(&FDados)) return *b;
    if (auto s = std::get_if<std::string>(&FDados)) {
        std::string t = core::Trim(*s);
        return core::SameText(t, "true") || t == "1";
    }
    return AsFloat() != 0.0;
}

// ---------------------------------------------------------------------------
// TGerador

void TGerador::Escrever(std::string_view texto) {
    if (Opcoes.SomenteValidar) return;
    const std::size_t inicio = ArquivoFormatoXML.size();
    ArquivoFormatoXML.append(texto);
    ConcluirEscrita(inicio);
}

// inicio is the length the XML had before the append. Only the tail from there is scanned and
// converted, so text that went through here earlier is not converted a second time.
void TGerador::ConcluirEscrita(std::size_t inicio) {
    std::string& xml = ArquivoFormatoXML;
    // ASCII text needs no code-page treatment: it stays as it was appended.
    unsigned char bits = 0;
    for (const char *p = xml.data() + inicio, *fim = xml.data() + xml.size(); p < fim; ++p)
        bits |= static_cast<unsigned char>(*p);
    if (bits >= 0x80) xml.replace(inicio, std::string::npos, NormalizarParaAnsi(std::string_view(xml).substr(inicio)));
}

void TGerador::AnexarIdentacao() {
    // The level can fall below zero, since wGrupo lowers it for listed tags; a zero or negative
    // product writes no blanks.
    const int n = Opcoes.NivelIdentacao * Opcoes.TamanhoIdentacao;
    if (n > 0) ArquivoFormatoXML.append(static_cast<size_t>(n), ' ');
}

// IniciaComItemDaLista with the list's items kept.
bool TGerador::IniciaComItem(const std::string& TAG, const std::string& lista, TListaDeTags& itens) {
    // The list is split again only when its text differs from the one kept. Items are stored as
    // positions and lengths in itens.Texto. Empty items, as in "a||b", are skipped, because an
    // empty item would match every tag.
    if (itens.Texto != lista) {
        itens.Texto = lista;
        itens.Itens.clear();
        for (std::size_t inicio = 0; inicio < lista.size();) {
            std::size_t barra = lista.find('|', inicio);
            if (barra == std::string::npos) barra = lista.size();
            if (barra > inicio) itens.Itens.emplace_back(inicio, barra - inicio);
            inicio = barra + 1;
        }
    }
    // An item matches as a prefix with letter case counted, so "det" also matches "detPag". Items
    // are never empty, so the length test also guarantees that TAG[0] exists.
    for (const auto& [inicio, tamanho] : itens.Itens)
        if (tamanho <= TAG.size() && TAG[0] == itens.Texto[inicio] &&
            TAG.compare(0, tamanho, itens.Texto, inicio, tamanho) == 0)
            return true;
    return false;
}

void TGerador::wGrupo(const std::string& TAG, const std::string& ID, bool Identar) {
    // This comes first because the attribute below is placed in the block that this call opens.
    // Closing tags come through here too: with an empty ID they open no block, and fields written
    // after them find no place in the TXT form until a group with an ID is opened.
    gtNivel(ID);

    // A group with an attribute fills the attribute's TXT field with the
    // attribute's value as the program gave it (its entities decoded), with
    // the same alerts as a field's value.
    if (!LayoutArquivoTXT.empty() && (TAG.find("=\"") != std::string::npos || TAG.find("= \"") != std::string::npos)) {
        // For the tag det nItem="1" the name runs from the first blank to the "=", giving "nItem",
        // and the value lies between the first two quotes, giving "1". Only the first attribute is
        // taken.
        size_t branco = TAG.find(' ');
        size_t igual = branco == std::string::npos ? std::string::npos : TAG.find('=', branco);
        size_t aspas1 = TAG.find('"');
        size_t aspas2 = aspas1 == std::string::npos ? std::string::npos : TAG.find('"', aspas1 + 1);
        if (igual != std::string::npos && aspas2 != std::string::npos) {
            const std::string_view nome = core::TrimView(std::string_view(TAG).substr(branco + 1, igual - branco - 1));
            const std::string_view escrito = std::string_view(TAG).substr(aspas1 + 1, aspas2 - aspas1 - 1);
            const std::string valor =
                escrito.find('&') == std::string_view::npos ? std::string(escrito) : DecodificarEntidadesXML(escrito);
            bool recebido = false;
            if (gtCampo(nome, valor, &recebido)) wAlerta(ID, nome, "", MsgRetiradoDoTXT);
            if (AlertarForaDoTXT && !valor.empty() && !recebido)
                wAlerta(ID, nome, "", std::string(MsgForaDoTXT) + " [" + valor + "]");
        }
    }

    const bool fechamento = ComecaCom(TAG, "/");
    if (fechamento) {
        // A closing tag without an open group leaves the path as it is. LimparAjustes can bring
        // this about by emptying the stack while groups are still open.
        if (!FInicioDoGrupo.empty()) {
            FCaminho.resize(FInicioDoGrupo.back());
            FInicioDoGrupo.pop_back();
        }
    } else if (!TAG.ends_with('/')) {
        // The stack keeps the path's length from before the group, and closing cuts back to it.
        // Attributes are left out of the path, giving for instance "NFe/infNFe/emit/". A tag
        // ending in "/" closes itself, so it must add no level.
        FInicioDoGrupo.push_back(FCaminho.size());
        FCaminho.append(std::string_view(TAG).substr(0, TAG.find(' '))) += '/';
    }

    if (!IniciaComItem(TAG, IgnorarTagNivel, FIgnorarNivel)) {
        if (!fechamento) {
            // TagNivel is the trail of open groups that alerts show through %TAGNIVEL%. The whole
            // tag goes in, attributes included.
            TagNivel += '<';
            TagNivel.append(TAG) += '>';
        } else {
            const std::string_view nome = std::string_view(TAG).substr(1);
            // The mark of an opened det may carry an attribute, and then "<det>" would not be
            // found in the trail. So a closing name that begins with "det" cuts the trail from the
            // first "<det" to its end, along with whatever was opened inside.
            if (ComecaCom(nome, "det")) {
                size_t p = TagNivel.find("<det");
                if (p != std::string::npos) TagNivel.erase(p);
            } else {
                std::string& marca = FMarcaGrupo;
                marca.assign(1, '<').append(nome) += '>';
                size_t p = TagNivel.find(marca);
                if (p != std::string::npos) TagNivel.erase(p, marca.size());
            }
        }
    }

    // A closing tag steps back before it is written, and an opening tag steps forward only after
    // it, at the end of the method, so both stand at the same column. The two calls for a group
    // must therefore pass the same Identar.
    if (Identar && fechamento) --Opcoes.NivelIdentacao;
    // A listed tag is written one level further left. When it opens a group with Identar set, the
    // step forward at the end makes up for this, so its children stand at the level the tag was
    // met at.
    if (IniciaComItem(TAG, IgnorarTagIdentacao, FIgnorarIdentacao)) --Opcoes.NivelIdentacao;

    if (!Opcoes.SomenteValidar) {
        std::string& xml = ArquivoFormatoXML;
        const std::size_t inicio = xml.size();
        if (Opcoes.IdentarXML) AnexarIdentacao();
        xml += '<';
        xml.append(TAG) += '>';
        if (Opcoes.IdentarXML) xml.append(kCRLF);
        ConcluirEscrita(inicio);
    }

    if (Identar && !fechamento) ++Opcoes.NivelIdentacao;
}

// Turns the value into text by Tipo and decides whether it counts as empty, then raises alerts,
// offers the text to the TXT form and writes the element. ocorrencias above 0 makes the field
// mandatory: an empty mandatory field is written as an empty element, an empty optional one not at
// all. min and max are limits in characters.
void TGerador::wCampo(TdfeTipoCampo Tipo, std::string_view IDDado, std::string_view TAGDado, int min, int max,
                      int ocorrencias, const TValorCampo& valor, std::string_view Descricao, bool ParseTextoXML,
                      std::string_view AtributoDado) {
    const std::string_view ID = core::TrimView(IDDado);
    const std::string_view TAG = core::TrimView(TAGDado);
    const std::string_view Atributo = core::TrimView(AtributoDado);
    const bool obrigatorio = ocorrencias > 0;
    const auto& dados = valor.Valor();

    // The field's text is built in a buffer kept from field to field.
    std::string& conteudo = FConteudo;
    conteudo.clear();
    bool vazio = false;

    // Text, absent values and dates out of range all come back as the zero date, which the date
    // types below treat as empty.
    auto dataDoValor = [&]() -> core::TDateTime {
        core::TDateTime dt;
        if (auto t = std::get_if<core::TDateTime>(&dados)) dt = *t;
        else if (!std::holds_alternative<std::string>(dados) && !valor.Vazio()) {
            double v = 0;
            if (TentarFloat(dados, v)) dt = core::TDateTime(v);
        }
        if (!DataHoraUtilizavel(dt.Value)) dt = core::TDateTime();
        return dt;
    };
    // Text as it is, without the blanks at its ends.
    auto textoDoValor = [&]() {
        if (auto s = std::get_if<std::string>(&dados))
            conteudo.assign(core::TrimView(*s));
        else
            conteudo.assign(core::TrimView(valor.AsString()));
    };

    switch (Tipo) {
    case TdfeTipoCampo::tcStr:
        textoDoValor();
        vazio = conteudo.empty();
        break;

    case TdfeTipoCampo::tcInt: {
        int64_t v = 0;
        // Width 0 because AnexarNumero would put its zeros before a minus sign.
        // ZerosAEsquerdaNumero below puts them after it, so -7 with min 3 becomes "-07".
        if (TentarInteiro(dados, v))
            AnexarNumero(conteudo, v, 0);
        else
            conteudo = "0";
        ZerosAEsquerdaNumero(conteudo, min);
        // Zero counts as empty only in an optional field, which is then left out. A mandatory
        // field writes its zero, padded up to min, and raises no alert for a missing value.
        vazio = v == 0 && !obrigatorio;
        break;
    }

    case TdfeTipoCampo::tcDat:
    case TdfeTipoCampo::tcDatCFe:
    case TdfeTipoCampo::tcDatVcto:
    case TdfeTipoCampo::tcDatHor: {
        core::TDateTime dt = dataDoValor();
        // Only the day part counts: a value holding nothing but a time, such as 0.5, is an empty
        // date, in mandatory fields too.
        vazio = std::trunc(dt.Value) == 0.0;
        if (vazio) break;
        core::DateParts p = core::DecodeDateTime(dt);
        if (Tipo == TdfeTipoCampo::tcDatVcto) {
            AnexarPartes(conteudo, {{p.Day, 2}, {p.Month, 2}, {p.Year, 4}}, "/");
            break;
        }
        // 5 March 2024 gives "20240305" for tcDatCFe and "2024-03-05" for tcDat. tcDatHor adds the
        // time after a "T", as in "2024-03-05T14:07:09", with no zone offset.
        AnexarPartes(conteudo, {{p.Year, 4}, {p.Month, 2}, {p.Day, 2}}, Tipo == TdfeTipoCampo::tcDatCFe ? "" : "-");
        if (Tipo == TdfeTipoCampo::tcDatHor) {
            conteudo += 'T';
            AnexarPartes(conteudo, {{p.Hour, 2}, {p.Minute, 2}, {p.Second, 2}}, ":");
        }
        break;
    }

    case TdfeTipoCampo::tcHor:
    case TdfeTipoCampo::tcHorCFe: {
        core::DateParts p = core::DecodeDateTime(dataDoValor());
        // Midnight cannot be told from a missing time, so 00:00:00 is left out of an optional
        // field and gives an empty element in a mandatory one.
        vazio = p.Hour == 0 && p.Minute == 0 && p.Second == 0;
        if (vazio) break;
        AnexarPartes(conteudo, {{p.Hour, 2}, {p.Minute, 2}, {p.Second, 2}}, Tipo == TdfeTipoCampo::tcHor ? ":" : "");
        break;
    }

    case TdfeTipoCampo::tcEsp:
        textoDoValor();
        vazio = conteudo.empty();
        // An optional field left empty is simply not written: no content
        // alert for it.
        if (!(vazio && !obrigatorio) && !TextoNumerico(conteudo)) wAlerta(ID, TAG, Descricao, MsgConteudoInvalido);
        break;

    case TdfeTipoCampo::tcDe2:
    case TdfeTipoCampo::tcDe3:
    case TdfeTipoCampo::tcDe4:
    case TdfeTipoCampo::tcDe6:
    case TdfeTipoCampo::tcDe10: {
        // The masks of MascaraDecimal for 2, 3, 4, 6 and 10 decimals.
        const std::string_view mascara = Tipo == TdfeTipoCampo::tcDe2   ? "0.00"
                                         : Tipo == TdfeTipoCampo::tcDe3 ? "0.000"
                                         : Tipo == TdfeTipoCampo::tcDe4 ? "0.0000"
                                         : Tipo == TdfeTipoCampo::tcDe6 ? "0.000000"
                                                                        : "0.0000000000";
        // Limits are given in digits: a field of max 15 with 13 digits before the separator and 2
        // after it fills 16 characters, hence the extra one. With SuprimirDecimais a whole number
        // uses the mask "0" and has no separator, so the limits stay as given.
        if (!Opcoes.SuprimirDecimais) {
            // The separator counts as a character.
            ++min;
            ++max;
        }
        double v = 0;
        if (!TentarFloat(dados, v)) {
            // TentarFloat can leave a value that is not finite here, and the test for zero further
            // down relies on v.
            v = 0;
            conteudo = "0.00";
        } else {
            // FloatParaTexto, written straight into the buffer.
            core::FormatFloatTo(conteudo, Opcoes.SuprimirDecimais && v == std::trunc(v) ? "0" : mascara, v,
                                Opcoes.DecimalChar, '\0');
        }
        ZerosAEsquerdaNumero(conteudo, min);
        vazio = v == 0.0 && !obrigatorio;
        break;
    }

    case TdfeTipoCampo::tcBoolStr:
        // vazio stays false, so a false value is written even in an optional field.
        conteudo = valor.AsBoolean() ? "true" : "false";
        break;

    case TdfeTipoCampo::tcDatHorCFe:
        // No format of its own: written with empty content.
        break;
    }

    // Text that the XML treatment gives back as it is: printable ASCII, so
    // its size is its number of characters.
    const bool pronto = TextoXMLPronto(Opcoes.RetirarEspacos, conteudo);

    // Presence and size: at most one message.
    std::string_view alerta;
    const int tamanho = pronto ? static_cast<int>(conteudo.size()) : core::Length(conteudo);
    // A mandatory field without a value is reported only when min is above 0. A value that is too
    // short is reported from two characters on: with min 3, "AB" raises an alert, while "A" and an
    // empty text do not.
    if (obrigatorio && vazio && min > 0)
        alerta = MsgNenhumValor;
    else if (tamanho < min && tamanho >= 2)
        alerta = MsgTamanhoMenor;
    if (tamanho > max) alerta = MsgTamanhoMaior;
    if (!alerta.empty()) {
        // The brackets show the value as the program gave it, not the text formatted for the
        // element.
        if (alerta != MsgNenhumValor && !vazio)
            wAlerta(ID, TAG, Descricao, std::string(alerta) + " [" + valor.AsString() + "]");
        else
            wAlerta(ID, TAG, Descricao, alerta);
    }

    // When only validating, the method ends here: the alerts above have been raised, and neither
    // the XML nor the TXT form is touched.
    if (Opcoes.SomenteValidar) return;

    // A field left out of the XML (optional, without a value) fills no
    // record of the TXT form either, so a record none of whose fields has
    // a value is dropped like one never reached.
    if (!LayoutArquivoTXT.empty() && !(vazio && !obrigatorio)) {
        bool recebido = false;
        // The TXT form takes the formatted text before any XML treatment, so it holds no entities.
        // A mandatory field without a value passes an empty text, which still fills its place and
        // so counts as written when the records are rendered.
        if (gtCampo(TAG, vazio ? std::string_view() : std::string_view(conteudo), &recebido))
            wAlerta(ID, TAG, Descricao, MsgRetiradoDoTXT);
        if (AlertarForaDoTXT && !vazio && !recebido)
            wAlerta(ID, TAG, Descricao, std::string(MsgForaDoTXT) + " [" + conteudo + "]");
    }

    std::string& xml = ArquivoFormatoXML;
    const std::size_t inicio = xml.size();
    const std::size_t identacao =
        Opcoes.IdentarXML ? static_cast<std::size_t>(std::max(0, Opcoes.NivelIdentacao * Opcoes.TamanhoIdentacao)) : 0;
    if (obrigatorio && vazio) {
        // The indented form writes no attribute on an empty element.
        const std::string_view atributo = Opcoes.IdentarXML ? std::string_view() : Atributo;
        // An empty element is written as <xNome/> in the short form and as <xNome></xNome>
        // otherwise.
        const std::string_view fecho = Opcoes.TagVaziaNoFormatoResumido ? std::string_view("/>") : std::string_view("></");
        // The sum must match the writes below byte for byte, as TEscrita needs. For xNome without
        // indentation or attribute it is 1 + 5 + 2 = 8 in the short form and 1 + 5 + 3 + 6 = 15 in
        // the long one.
        TEscrita e(xml, identacao + 1 + TAG.size() + (atributo.empty() ? 0 : 1 + atributo.size()) + fecho.size() +
                            (Opcoes.TagVaziaNoFormatoResumido ? 0 : TAG.size() + 1) + (Opcoes.IdentarXML ? 2 : 0));
        e.Brancos(identacao);
        e.Caractere('<');
        e.Texto(TAG);
        if (!atributo.empty()) {
            e.Caractere(' ');
            e.Texto(atributo);
        }
        e.Texto(fecho);
        if (!Opcoes.TagVaziaNoFormatoResumido) {
            e.Texto(TAG);
            e.Caractere('>');
        }
        if (Opcoes.IdentarXML) e.Texto(kCRLF);
    } else if (!vazio) {
        // Text that the XML treatment would give back as it is is copied
        // straight in.
        std::string tratado;
        // texto views either the buffer or tratado. tratado is declared outside the branch because
        // it must live until the text has been copied.
        std::string_view texto = conteudo;
        if (ParseTextoXML && !pronto) {
            tratado = TratarTexto(conteudo, TAG);
            texto = tratado;
        }
        // The 5 stands for the fixed characters: both "<", both ">" and the "/". A CPF of 11
        // digits without indentation takes 2 * 3 + 11 + 5 = 22 bytes.
        TEscrita e(xml, identacao + 2 * TAG.size() + (Atributo.empty() ? 0 : 1 + Atributo.size()) + texto.size() + 5 +
                            (Opcoes.IdentarXML ? 2 : 0));
        e.Brancos(identacao);
        e.Caractere('<');
        e.Texto(TAG);
        if (!Atributo.empty()) {
            e.Caractere(' ');
            e.Texto(Atributo);
        }
        e.Caractere('>');
        e.Texto(texto);
        e.Caractere('<');
        e.Caractere('/');
        e.Texto(TAG);
        e.Caractere('>');
        if (Opcoes.IdentarXML) e.Texto(kCRLF);
    }
    // Only a tag, an attribute or a text with other characters needs the
    // code-page pass.
    if (!pronto || !Ascii(TAG) || !Ascii(Atributo)) ConcluirEscrita(inicio);
}

// Returns the value as the XML needs it. When adjustments are recorded and an option is on, the
// value is treated again without the options, and a difference between the two results means that
// an option altered the data.
std::string TGerador::TratarTexto(std::string_view valor, std::string_view Campo) {
    std::string r = TratarTextoXML(Opcoes.RetirarEspacos, valor, Opcoes.RetirarAcentos, true, ";");
    if (!RegistrarAjustes || !(Opcoes.RetirarEspacos || Opcoes.RetirarAcentos)) return r;
    // What the value would be without the options, and which of them
    // changed it.
    const std::string neutro = TratarTextoXML(false, valor, false, true, ";");
    if (neutro == r) return r;
    std::string motivo;
    // Each option is tried alone against the neutral text to learn which one had an effect. Both
    // can be named, as "RetirarAcentos, RetirarEspacos". These extra treatments run only for
    // values that were changed.
    if (Opcoes.RetirarAcentos && TratarTextoXML(false, valor, true, true, ";") != neutro) motivo = "RetirarAcentos";
    if (Opcoes.RetirarEspacos && TratarTextoXML(true, valor, false, true, ";") != neutro)
        motivo += std::string(motivo.empty() ? "" : ", ") + "RetirarEspacos";
    // Entities are decoded for the record, so it shows "&" and not "&amp;".
    RegistrarAjuste(Campo, DecodificarEntidadesXML(neutro), DecodificarEntidadesXML(r), motivo);
    return r;
}

void TGerador::RegistrarAjuste(std::string_view Campo, std::string_view antes, std::string_view depois,
                               std::string_view motivo) {
    // An empty original and an unchanged value are not recorded. An entry names its field by the
    // path of the open groups, as in "NFe/infNFe/emit/xNome".
    if (!RegistrarAjustes || antes.empty() || antes == depois) return;
    ValoresAjustados.push_back({FCaminho + std::string(Campo), std::string(antes), std::string(depois),
                                std::string(motivo)});
}

// The path goes together with the list, so this belongs between documents: called inside an open
// group, it makes later entries start their path from that point.
void TGerador::LimparAjustes() {
    ValoresAjustados.clear();
    FCaminho.clear();
    FInicioDoGrupo.clear();
}

void TGerador::wCampoCNPJCPF(const std::string& ID1, const std::string& ID2, const std::string& CNPJCPF,
                             bool obrigatorio, bool PreencheZeros) {
    // The text is checked as given, before it is reduced to its digits. A refused text raises an
    // alert and no element is written.
    if (!ConferirCNPJCPF(ID1 + "-" + ID2, "CNPJ-CPF", "CNPJ/CPF", CNPJCPF)) return;
    std::string numero = SomenteNumeros(core::Trim(CNPJCPF));
    int n = core::Length(numero);
    const int ocorrencias = obrigatorio ? 1 : 0;

    // The number of digits chooses the element: 1 to 11 make a CPF, none or more than 11 a CNPJ.
    // With PreencheZeros, "1234567890" becomes the CPF "01234567890".
    if (n >= 1 && n <= 11) {
        if (PreencheZeros && n != 11) {
            numero = std::string(static_cast<size_t>(11 - n), '0') + numero;
            n = 11;
        }
        wCampo(TdfeTipoCampo::tcStr, ID2, "CPF", 0, 11, ocorrencias, numero, "");
        if (!CPFValido(numero)) wAlerta(ID2, "CPF", "CPF", MsgConteudoInvalido);
    } else {
        // An empty number is filled with zeros only when it is mandatory. An optional one stays
        // empty, so wCampo leaves the element out.
        if (PreencheZeros && n != 14 && (obrigatorio || n > 0)) {
            numero = PreencherAEsquerda(numero, 14, U'0');
            n = 14;
        }
        wCampo(TdfeTipoCampo::tcStr, ID1, "CNPJ", 0, 14, ocorrencias, numero, "");
        if (n > 0 && !CNPJValido(numero)) wAlerta(ID1, "CNPJ", "CNPJ", MsgConteudoInvalido);
    }

    // n was updated when zeros were filled in, so this speaks up for lengths that were written as
    // they came, such as 9 or 13 digits. It names both IDs, since the length does not tell which
    // of the two numbers was meant.
    if (n != 0 && n != 11 && n != 14)
        wAlerta(ID1 + "-" + ID2, "CNPJ-CPF", "CNPJ/CPF", MsgConteudoInvalido);
}

// False tells the caller to write nothing: the alert, with the refused text in brackets, has
// already been raised.
bool TGerador::ConferirCNPJCPF(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                               std::string_view texto) {
    if (TextoDeCNPJCPF(texto)) return true;
    wAlerta(ID, TAG, Descricao, std::string(MsgConteudoInvalido) + " [" + std::string(texto) + "]");
    return false;
}

// The number is checked and written only when cPais is 1058. Any other value gives an empty CNPJ
// element whatever obrigatorio says, and its min of 0 keeps wCampo from reporting a missing value.
void TGerador::wCampoCNPJ(const std::string& ID, const std::string& CNPJ, int cPais, bool obrigatorio) {
    if (cPais == 1058) {
        if (!ConferirCNPJCPF(ID, "CNPJ", "CNPJ(MF)", CNPJ)) return;
        std::string numero = SomenteNumeros(core::Trim(CNPJ));
        wCampo(TdfeTipoCampo::tcEsp, ID, "CNPJ", 14, 14, obrigatorio ? 1 : 0, numero, "CNPJ(MF)");
        if (!CNPJValido(numero)) wAlerta(ID, "CNPJ", "CNPJ(MF)", MsgConteudoInvalido);
    } else {
        wCampo(TdfeTipoCampo::tcStr, ID, "CNPJ", 0, 0, 1, "", "");
    }
}

// Works as wCampoCNPJ does, with 11 digits: a cPais other than 1058 gives an empty CPF element.
void TGerador::wCampoCPF(const std::string& ID, const std::string& CPF, int cPais, bool obrigatorio) {
    if (cPais == 1058) {
        if (!ConferirCNPJCPF(ID, "CPF", "CPF", CPF)) return;
        std::string numero = SomenteNumeros(core::Trim(CPF));
        wCampo(TdfeTipoCampo::tcEsp, ID, "CPF", 11, 11, obrigatorio ? 1 : 0, numero, "CPF");
        if (!CPFValido(numero)) wAlerta(ID, "CPF", "CPF", MsgConteudoInvalido);
    } else {
        wCampo(TdfeTipoCampo::tcStr, ID, "CPF", 0, 0, 1, "", "");
    }
}

void TGerador::wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                       std::string_view Alerta) {
    if (core::TrimView(Alerta).empty()) return;
    struct Marca {
        std::string_view nome;
        std::string_view valor;
    };
    // Longest names first: %TAGNIVEL% before %TAG%.
    const Marca marcas[] = {
        {"%TAGNIVEL%", TagNivel}, {"%TAG%", TAG}, {"%ID%", ID}, {"%MSG%", Alerta},
        {"%DESCRICAO%", core::TrimView(Descricao)},
    };
    // One pass over the pattern, so a value that happens to hold a
    // placeholder is never replaced again.
    const std::string& formato = Opcoes.FormatoAlerta;
    std::string linha;
    size_t i = 0;
    // With TAG "CPF" and ID "E03", the pattern "%TAG% (%ID%)" gives "CPF (E03)". A "%" that begins
    // none of the placeholders is copied like any other character.
    while (i < formato.size()) {
        bool trocou = false;
        if (formato[i] == '%') {
            for (const auto& m : marcas) {
                if (formato.compare(i, m.nome.size(), m.nome) == 0) {
                    linha += m.valor;
                    i += m.nome.size();
                    trocou = true;
                    break;
                }
            }
        }
        if (!trocou) linha += formato[i++];
    }
    ListaDeAlertas.push_back(std::move(linha));
}

void TGerador::wTexto(const std::string& Texto) {
    if (Opcoes.SomenteValidar) return;
    // The text goes in byte for byte: nothing is escaped and, unlike in Escrever, no code-page
    // pass follows. The caller must hand over text that is ready for the XML.
    ArquivoFormatoXML += Texto;
}

void TGerador::wCampoNFSe(TdfeTipoCampo Tipo, const std::string& ID, const std::string& TAG, int min, int max,
                          int ocorrencias, const TValorCampo& valor, const std::string& Descricao,
                          bool ParseTextoXML, const std::string& Atributo) {
    wCampo(Tipo, ID, Prefixo + core::Trim(TAG), min, max, ocorrencias, valor, Descricao, ParseTextoXML,
           Atributo);
}

void TGerador::wGrupoNFSe(const std::string& TAG, const std::string& ID, bool Identar) {
    // The slash has to stay in front of the prefix: with Prefixo "ns:", "/Rps" becomes "/ns:Rps".
    if (ComecaCom(TAG, "/"))
        wGrupo("/" + Prefixo + TAG.substr(1), ID, Identar);
    else
        wGrupo(Prefixo + TAG, ID, Identar);
}

// ---------------------------------------------------------------------------
// TXT form

const TGerador::TLayoutTXT& TGerador::LayoutTXT() {
    TLayoutTXT& l = FLayoutTXT;
    // The quick test looks only at the address and the number of lines, so a line changed in place
    // goes unnoticed until gtIniciar clears Dados. The layout must stay as it is while a form is
    // being written.
    if (l.Dados == LayoutArquivoTXT.data() && l.Quantidade == LayoutArquivoTXT.size()) return l;
    // Another vector: the same lines (a copy of the writer, the layout given
    // again) keep what was read and the form being written.
    if (l.Original == LayoutArquivoTXT) {
        l.Dados = LayoutArquivoTXT.data();
        l.Quantidade = LayoutArquivoTXT.size();
        return l;
    }
    // Blocks, places and the remembered ID are indexes into the layout read before. They have to
    // go before another layout takes its place.
    gtIniciar();
    FUltimoID.clear();
    FIndiceUltimoID = -1;
    l = TLayoutTXT{};
    l.Dados = LayoutArquivoTXT.data();
    l.Quantidade = LayoutArquivoTXT.size();
    l.Original = LayoutArquivoTXT;
    l.Linhas.resize(LayoutArquivoTXT.size());
    l.Maiusculas.reserve(LayoutArquivoTXT.size());
    // Rows of each group (the key a row begins with), and in how many of
    // them each tag stands: a tag of two rows of one group is shared.
    std::unordered_map<std::string, std::unordered_map<std::string, int>> tagsPorGrupo;
    std::vector<std::string> grupoDaLinha(LayoutArquivoTXT.size());
    for (std::size_t i = 0; i < LayoutArquivoTXT.size(); ++i) {
        const std::string& linha = LayoutArquivoTXT[i];
        // Upper-case copies of the lines, in layout order. IndiceDoID searches them, so the letter
        // case of an ID in the layout does not matter.
        l.Maiusculas.push_back(core::UpperCase(linha));
        TLinhaTXT& r = l.Linhas[i];
        // The record: everything up to the first ">" is the key; then the
        // name up to the first "|", and the fields between the "|".
        const std::size_t gt = linha.find('>');
        const std::string_view resto =
            core::TrimView(std::string_view(linha).substr(gt == std::string::npos ? 0 : gt + 1));
        const std::size_t barra = resto.find('|');
        r.Nome.assign(core::TrimView(resto.substr(0, barra)));
        // A name of three or more characters that ends in a capital letter gets that letter in
        // lower case: "B12A" becomes "B12a". "B" is too short, and "NOTA FISCAL" is exempt.
        if (core::Length(r.Nome) >= 3 && !core::SameText(r.Nome, "NOTA FISCAL") && r.Nome.back() >= 'A' &&
            r.Nome.back() <= 'Z')
            r.Nome.back() = static_cast<char>(r.Nome.back() - 'A' + 'a');
        // The line "<B>B|cUF¨|natOp¨|" gives the name "B", a field cUF with place 0, a field natOp
        // with place 1 and a last field of empty fixed text. Rendered with values it reads
        // "B|35|VENDA|".
        for (std::size_t p = barra; p != std::string_view::npos;) {
            const std::size_t q = resto.find('|', p + 1);
            const std::string_view campo = resto.substr(p + 1, (q == std::string_view::npos ? resto.size() : q) - p - 1);
            TCampoTXT c;
            const std::size_t d = campo.find(kDiaerese);
            if (d == std::string_view::npos) {
                c.Texto.assign(campo);
            } else {
                // Tags are kept in upper case because gtCampo looks them up that way. What follows
                // the diaeresis is fixed text, written after the value, and Vaga numbers the
                // fillable fields within the record.
                c.Tag = core::UpperCase(campo.substr(0, d));
                c.Texto.assign(campo.substr(d + kDiaerese.size()));
                c.Vaga = r.Vagas++;
            }
            if (r.CampoDoID < 0) {
                // Only the first "^ID^" of a record is remembered, by field and position;
                // gtAjustarRegistros puts the document's ID there.
                if (const std::size_t id = c.Texto.find("^ID^"); id != std::string::npos) {
                    r.CampoDoID = static_cast<int>(r.Campos.size());
                    r.PosicaoDoID = id;
                }
            }
            r.Campos.push_back(std::move(c));
            p = q;
        }
        const std::size_t barraNaLinha = linha.find('|');
        // Only a record that begins with its key, such as "<B>", and has something to fill joins
        // the count of shared tags.
        if (r.Vagas > 0 && !linha.empty() && linha[0] == '<' && gt != std::string::npos &&
            barraNaLinha != std::string::npos && gt < barraNaLinha) {
            grupoDaLinha[i] = core::UpperCase(std::string_view(linha).substr(1, gt - 1));
            auto& contagem = tagsPorGrupo[grupoDaLinha[i]];
            // A tag that stands twice in one record must count once, because the count is of
            // records and not of fields.
            std::unordered_set<std::string_view> daLinha;
            for (const TCampoTXT& c : r.Campos)
                if (c.Vaga >= 0 && !c.Tag.empty() && daLinha.insert(c.Tag).second) ++contagem[c.Tag];
        }
    }
    // A second pass is needed because a record may share a tag with one further down, so the
    // counts are complete only now.
    for (std::size_t i = 0; i < l.Linhas.size(); ++i) {
        TLinhaTXT& r = l.Linhas[i];
        r.Compartilhada.assign(static_cast<std::size_t>(r.Vagas), false);
        if (grupoDaLinha[i].empty()) continue;
        const auto& contagem = tagsPorGrupo.at(grupoDaLinha[i]);
        for (const TCampoTXT& c : r.Campos) {
            if (c.Vaga < 0 || c.Tag.empty() || contagem.at(c.Tag) < 2) continue;
            r.Compartilhada[static_cast<std::size_t>(c.Vaga)] = true;
            r.AlgumaCompartilhada = true;
        }
    }
    return l;
}

// Finds the entry for an ID, trying the last one asked for first, and builds it on demand when
// Criar is set; otherwise an unknown ID gives -1. It reads FLayoutTXT directly, so LayoutTXT has
// to be called before it. The result is an index, because adding an entry can move the others.
std::int64_t TGerador::IndiceDoID(std::string_view IDMaiusculo, bool Criar) {
    if (FIndiceUltimoID >= 0 && FUltimoID == IDMaiusculo) return FIndiceUltimoID;
    TLayoutTXT& l = FLayoutTXT;
    auto achado = l.IndiceDoID.find(std::string(IDMaiusculo));
    if (achado == l.IndiceDoID.end()) {
        if (!Criar) return -1;
        // The rows whose text holds "<ID>", in layout order.
        TLinhasDoID ids;
        // The brackets keep "B1" from matching "<B12>". An ID that stands in no line still gets an
        // entry, an empty one, so the layout is not searched for it again.
        const std::string marca = "<" + std::string(IDMaiusculo) + ">";
        for (std::size_t i = 0; i < l.Maiusculas.size(); ++i) {
            if (l.Maiusculas[i].find(marca) == std::string::npos) continue;
            const TLinhaTXT& r = l.Linhas[i];
            const auto linhaNoBloco = static_cast<std::uint32_t>(ids.Linhas.size());
            ids.Linhas.push_back(static_cast<std::uint32_t>(i));
            // Places are numbered through the whole block. With two records of 3 and 2 places,
            // Inicio holds 0 and 3, Vagas ends at 5, and place 1 of the second record is place 4
            // of the block.
            ids.Inicio.push_back(ids.Vagas);
            for (const TCampoTXT& c : r.Campos)
                if (c.Vaga >= 0)
                    ids.PorTag[c.Tag].emplace_back(linhaNoBloco, ids.Vagas + static_cast<std::uint32_t>(c.Vaga));
            ids.Vagas += static_cast<std::uint32_t>(r.Vagas);
        }
        l.IDs.push_back(std::move(ids));
        achado = l.IndiceDoID.emplace(std::string(IDMaiusculo), static_cast<std::uint32_t>(l.IDs.size() - 1)).first;
    }
    FUltimoID.assign(IDMaiusculo);
    FIndiceUltimoID = achado->second;
    return FIndiceUltimoID;
}

void TGerador::gtIniciar(std::size_t TamanhoPrevisto) {
    // Emptying FUltimoBloco means that no field finds a place until gtNivel opens a block again.
    FBlocos.clear();
    FVagas.clear();
    FValores.clear();
    FUltimoBloco.clear();
    // The layout is compared again, line by line, when next used: another
    // layout of the same size may lie where the last one did.
    FLayoutTXT.Dados = nullptr;
    // Per byte of an invoice's TXT form: about 0.7 bytes of values, a
    // field's place every 5 bytes and a block every 24.
    FValores.reserve(TamanhoPrevisto / 10 * 7);
    // A forecast of 10000 bytes reserves room for 7000 bytes of values, 2000 places and 416
    // blocks. These are only reservations: a wrong forecast costs memory or time, not correctness.
    FVagas.reserve(TamanhoPrevisto / 5);
    FBlocos.reserve(TamanhoPrevisto / 24);
}

// Makes ID the current one, also when there is no layout, and opens a fresh block of its records.
// An ID opened again, for the next item say, gets a block of its own and the earlier one keeps its
// values.
void TGerador::gtNivel(const std::string& ID) {
    IDNivel.assign(ID);
    for (char& c : IDNivel)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (LayoutArquivoTXT.empty() || ID.empty() || Opcoes.SomenteValidar) return;
    LayoutTXT();
    const auto id = static_cast<std::size_t>(IndiceDoID(IDNivel, true));
    // The reference is taken only after IndiceDoID has returned, since creating an entry may move
    // the list.
    const TLinhasDoID& linhas = FLayoutTXT.IDs[id];
    if (linhas.Linhas.empty()) return;
    if (FUltimoBloco.size() <= id) FUltimoBloco.resize(FLayoutTXT.IDs.size(), -1);
    // For each ID, the block opened last; -1 stands for none yet. gtCampo looks here to find where
    // a value belongs.
    FUltimoBloco[id] = static_cast<std::int64_t>(FBlocos.size());
    FBlocos.push_back({static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(FVagas.size())});
    // The new places start at zero, a number no value's position can have, since positions are
    // stored plus one.
    FVagas.resize(FVagas.size() + linhas.Vagas);
}

bool TGerador::gtCampo(std::string_view Tag, std::string_view ConteudoProcessado, bool* Recebido) {
    if (Recebido) *Recebido = false;
    if (LayoutArquivoTXT.empty()) return false;
    LayoutTXT();
    // Only the records of the block of IDNivel opened last take the field:
    // an earlier block of the same ID (an earlier item) never receives a
    // later item's value.
    std::string& id = FMarcaCampo;
    // The upper-case ID and tag are built in buffers of their own: ConteudoProcessado may be a
    // view of the text wCampo is still using.
    id.assign(IDNivel);
    for (char& c : id)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // Without Criar: an ID that gtNivel never opened has no block, so its field finds no place.
    const std::int64_t indice = IndiceDoID(id, false);
    if (indice < 0 || static_cast<std::size_t>(indice) >= FUltimoBloco.size() ||
        FUltimoBloco[static_cast<std::size_t>(indice)] < 0)
        return false;
    const TLinhasDoID& linhas = FLayoutTXT.IDs[static_cast<std::size_t>(indice)];
    std::string& tag = FSubstituto;
    tag.assign(Tag);
    for (char& c : tag)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    const auto lugares = linhas.PorTag.find(tag);
    if (lugares == linhas.PorTag.end()) return false;
    const TBlocoTXT& bloco = FBlocos[static_cast<std::size_t>(FUltimoBloco[static_cast<std::size_t>(indice)])];
    // In each record, the first field of the tag still open.
    bool montado = false, retirados = false;
    std::uint32_t valor = kVagaAberta;
    std::uint32_t ultimaLinha = UINT32_MAX;
    for (const auto& [linha, vaga] : lugares->second) {
        // This record already took the value. A tag that stands twice in one record is thus filled
        // by two calls, the first one taking the first field.
        if (linha == ultimaLinha) continue;
        std::uint32_t& v = FVagas[bloco.PrimeiraVaga + vaga];
        if (v != kVagaAberta) continue;
        if (!montado) {
            // The value ends at the LF after it: a value never holds one.
            valor = static_cast<std::uint32_t>(FValores.size() + 1);
            retirados = AnexarCampoTXT(FValores, ConteudoProcessado);
            FValores += '\n';
            montado = true;
        }
        // Records that show the same field all point to the one stored copy of the value.
        v = valor;
        ultimaLinha = linha;
    }
    // The two results differ: Recebido tells whether a record took the value, the return value
    // whether characters had to be removed from it.
    if (Recebido) *Recebido = montado;
    return retirados;
}

void TGerador::gtAjustarRegistros(const std::string& ID) {
    if (LayoutArquivoTXT.empty()) return;
    // If the layout has been replaced since the blocks were opened, this call empties them, and
    // nothing is rendered with indexes that no longer fit.
    const TLayoutTXT& l = LayoutTXT();
    std::string& txt = ArquivoFormatoTXT;
    txt.reserve(txt.size() + FValores.size() + FVagas.size() + FBlocos.size() * 8);
    // Blocks come out in the order in which their groups were opened, and the records of a block
    // in layout order. A record without fillable fields is fixed text and comes out each time.
    for (const TBlocoTXT& bloco : FBlocos) {
        const TLinhasDoID& linhas = l.IDs[bloco.ID];
        for (std::size_t k = 0; k < linhas.Linhas.size(); ++k) {
            const TLinhaTXT& r = l.Linhas[linhas.Linhas[k]];
            const std::uint32_t* vagas = FVagas.data() + bloco.PrimeiraVaga + linhas.Inicio[k];
            // A record none of whose fields was written is left out, and so
            // is one that received only values of fields it shares with
            // another record of its group.
            if (r.Vagas > 0) {
                bool escrito = false, proprio = false;
                for (int v = 0; v < r.Vagas; ++v) {
                    if (vagas[v] == kVagaAberta) continue;
                    escrito = true;
                    proprio |= !r.Compartilhada[static_cast<std::size_t>(v)];
                }
                if (!escrito || (r.AlgumaCompartilhada && !proprio)) continue;
            }
            txt.append(r.Nome);
            for (std::size_t c = 0; c < r.Campos.size(); ++c) {
                const TCampoTXT& campo = r.Campos[c];
                txt += '|';
                if (campo.Vaga >= 0 && vagas[campo.Vaga] != kVagaAberta) {
                    // The stored position is one too high, so that zero stays free. The search for
                    // the LF always succeeds, because gtCampo puts one after each value and no
                    // value contains one.
                    const std::size_t inicio = vagas[campo.Vaga] - 1;
                    txt.append(FValores, inicio, FValores.find('\n', inicio) - inicio);
                }
                // The fixed text of a field follows its value. The 4 skips the length of "^ID^".
                if (static_cast<int>(c) == r.CampoDoID)
                    txt.append(campo.Texto, 0, r.PosicaoDoID).append(ID).append(campo.Texto, r.PosicaoDoID + 4);
                else
                    txt.append(campo.Texto);
            }
            txt.append(kCRLF);
        }
    }
    // The blocks are now part of the text. Emptying them keeps a second call from appending them
    // again and makes room for the next document.
    gtIniciar();
}

bool TGerador::SalvarArquivo(const std::string& CaminhoArquivo, TdfeFormatoGravacao FormatoGravacao) {
    // The TXT form is converted from UTF-8 only now, on its way to the file. The XML is written as
    // it stands, since ConcluirEscrita treated its text while it was being built.
    if (FormatoGravacao == TdfeFormatoGravacao::fgTXT)
        core::WriteFileAtomic(CaminhoArquivo, core::Utf8ToAnsi(ArquivoFormatoTXT + std::string(kCRLF)));
    else
        core::WriteFileAtomic(CaminhoArquivo, ArquivoFormatoXML + std::string(kCRLF));
    return true;
}

} // namespace nfe
