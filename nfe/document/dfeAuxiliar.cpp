/*
 * Builds and checks 44-digit access keys and works out the UTC offset text for a state and date.
 * For a key, MontarCorpo lays out the leading fields, the calling generator adds the numeric code
 * and Fechar adds the check digit; the readers pick the fields out again by position. For an
 * offset, FusoHorarioUF reads the setting in use on its thread, then takes the computer's offset,
 * the manual text or the state rules, whose summer time depends on Easter. The process-wide
 * setting and the replaceable offset source are mutex-guarded; the pointer to the setting in use
 * is per thread.
 */
#include "nfe/document/dfeAuxiliar.h"

#include <charconv>
#include <cstdlib>
#include <random>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"

namespace nfe {

namespace {

// The 27 states in list order; 90 and 91 (national bodies) read as DF.
struct UF {
    int codigo;
    std::string_view sigla;
};
// Codes and letters each occur once, so a lookup in either direction has one answer. 90 and 91 are
// handled in the functions, so "DF" maps back to 53.
constexpr UF kUFs[] = {
    {12, "AC"}, {27, "AL"}, {16, "AP"}, {13, "AM"}, {29, "BA"}, {23, "CE"}, {53, "DF"},
    {32, "ES"}, {52, "GO"}, {21, "MA"}, {51, "MT"}, {50, "MS"}, {31, "MG"}, {15, "PA"},
    {25, "PB"}, {41, "PR"}, {26, "PE"}, {22, "PI"}, {33, "RJ"}, {24, "RN"}, {43, "RS"},
    {11, "RO"}, {14, "RR"}, {42, "SC"}, {35, "SP"}, {28, "SE"}, {17, "TO"},
};

std::string Digitos(std::string_view s) { return SomenteDigitos(s); }

// The weights run 2 to 9 from the rightmost digit and start again at 2. A sum with remainder 4
// gives 11 - 4 = 7; remainders 0 and 1 would give 11 and 10, which are not single digits, so they
// give 0. Reads 43 positions unchecked: callers test the length first.
int DigitoMod11Chave(std::string_view d43) {
    static constexpr char kPesos[] = "4329876543298765432987654329876543298765432";
    int soma = 0;
    for (size_t i = 0; i < 43; ++i) soma += (d43[i] - '0') * (kPesos[i] - '0');
    int resto = soma % 11;
    return resto <= 1 ? 0 : 11 - resto;
}

// A cryptographic source seeded once: numeric codes exist to make keys hard
// to guess, so they never come from a clock-seeded generator.
int Sortear(int maximo) {
    static std::mutex lock;
    static std::random_device fonte;
    std::lock_guard<std::mutex> g(lock);
    // Both ends are included, so 0 is not drawn.
    std::uniform_int_distribution<int> dist(1, maximo);
    return dist(fonte);
}

// The fields of a key as text, or false when one does not fit its digits.
bool MontarCorpo(std::string& corpo, int codigoUF, int modelo, int serie, int numero, core::TDateTime emissao,
                 std::string_view cnpj) {
    // These checks must come before ZerosAEsquerda, which cuts a longer number to its last digits
    // without complaint: series 1234 would become "234".
    if (codigoUF < 0 || codigoUF > 99 || modelo < 0 || modelo > 99 || serie < 0 || serie > 999 || numero < 0 ||
        numero > 999999999)
        return false;
    // A text with letters gives no key: its digits would be another issuer.
    if (!TextoDeCNPJCPF(cnpj)) return false;
    std::string doc = Digitos(cnpj);
    if (doc.size() > 14) return false;
    int ano = 0, mes = 0, dia = 0;
    try {
        core::DecodeDate(emissao, ano, mes, dia);
    } catch (const std::exception&) {
        return false;
    }
    if (ano < 1 || mes < 1 || mes > 12) return false;
    // An issuer with a CPF gets three zeros in front of it, so the field
    // keeps 14 digits the way the authority computes the key.
    corpo = ZerosAEsquerda(codigoUF, 2) + ZerosAEsquerda(ano % 100, 2) + ZerosAEsquerda(mes, 2) +
            std::string(14 - doc.size(), '0') + doc + ZerosAEsquerda(modelo, 2) + ZerosAEsquerda(serie, 3) +
            ZerosAEsquerda(numero, 9);
    // The body now has 34 digits: 2 state, 4 year and month, 14 issuer, 2 model, 3 series, 9
    // number. The generators add nine more to reach 43.
    return true;
}

bool Fechar(std::string& chave, const std::string& corpo) {
    int dv = 0;
    // Also the length check of the body: the call answers true only for exactly 43 digits, and
    // chave is not written otherwise.
    if (!CalcularDigitoChave(dv, corpo)) return false;
    chave = "NFe" + corpo + std::to_string(dv);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// States

std::string CodigoParaSiglaUF(int codigo) {
    if (codigo == 90 || codigo == 91) return "DF";
    for (const auto& uf : kUFs)
        if (uf.codigo == codigo) return std::string(uf.sigla);
    return {};
}

int SiglaUFParaCodigo(std::string_view sigla) {
    for (const auto& uf : kUFs)
        if (sigla == uf.sigla) return uf.codigo;
    return 0;
}

bool CodigoUFValido(int codigo) { return codigo == 90 || codigo == 91 || !CodigoParaSiglaUF(codigo).empty(); }

// "EX" is tested apart because SiglaUFParaCodigo gives it 0, the same as for unknown letters.
bool SiglaUFValida(std::string_view sigla) { return sigla == "EX" || SiglaUFParaCodigo(sigla) != 0; }

int CodigoUFDaChave(std::string_view chave) {
    std::string d = Digitos(chave);
    return core::StrToIntDef(d.substr(0, 2), 0);
}

std::string ModeloDaChave(std::string_view chave) {
    if (!ValidarChaveAcesso(chave)) return {};
    // Position 20 follows the 2 state, 4 date and 14 issuer digits.
    return Digitos(chave).substr(20, 2);
}

// ---------------------------------------------------------------------------
// Access keys

bool GerarChaveNFe(std::string& chave, int codigoUF, int codigoNumerico, int modelo, int serie, int numero,
                   int tipoEmissao, core::TDateTime emissao, std::string_view cnpj) {
    chave.clear();
    try {
        // The special values form one else-if chain, so the 0 that comes from -2 is not taken as a
        // request for a random code. Other negative values, such as -3, fall through to the range
        // check and are refused.
        if (codigoNumerico == 0)
            codigoNumerico = Sortear(99999998);
        else if (codigoNumerico == -1)
            codigoNumerico = GerarCodigoNumerico(numero);
        else if (codigoNumerico == -2)
            codigoNumerico = 0;
        if (codigoNumerico < 0 || codigoNumerico > 99999999 || tipoEmissao < 0 || tipoEmissao > 9) return false;
        std::string corpo;
        if (!MontarCorpo(corpo, codigoUF, modelo, serie, numero, emissao, cnpj)) return false;
        // One digit of emission type and eight of code complete the 43 that Fechar needs.
        corpo += ZerosAEsquerda(tipoEmissao, 1) + ZerosAEsquerda(codigoNumerico, 8);
        if (!Fechar(chave, corpo)) {
            chave.clear();
            return false;
        }
        return true;
    } catch (const std::exception&) {
        chave.clear();
        return false;
    }
}

bool GerarChaveNFeSemTipoEmissao(std::string& chave, int codigoUF, int codigoNumerico, int modelo, int serie,
                                 int numero, core::TDateTime emissao, std::string_view cnpj) {
    chave.clear();
    try {
        if (codigoNumerico == 0)
            codigoNumerico = Sortear(999999998);
        else if (codigoNumerico == -1)
            codigoNumerico = GerarCodigoNumerico(numero);
        // -2 has no special meaning in this layout and is refused here with the other negative
        // values.
        if (codigoNumerico < 0 || codigoNumerico > 999999999) return false;
        std::string corpo;
        if (!MontarCorpo(corpo, codigoUF, modelo, serie, numero, emissao, cnpj)) return false;
        corpo += ZerosAEsquerda(codigoNumerico, 9);
        if (!Fechar(chave, corpo)) {
            chave.clear();
            return false;
        }
        return true;
    } catch (const std::exception&) {
        chave.clear();
        return false;
    }
}

// Repeats the number's digits ten times, then nine times weighs the first nine digits by 2 to 10
// and puts the sum modulo 11 in front. For 1 the first sum is 54, remainder 10, so "10" goes in
// front; the next sum is 51, remainder 7, giving "7101...". Number 0 gives code 0.
int GerarCodigoNumerico(int numero) {
    // Widened to long long before the absolute value, since the lowest int has no positive
    // counterpart in int.
    std::string base = std::to_string(std::llabs(static_cast<long long>(numero)));
    std::string s;
    for (int i = 0; i < 10; ++i) s += base;
    for (int vez = 0; vez < 9; ++vez) {
        int soma = 0;
        for (int i = 0; i < 9; ++i) soma += (s[static_cast<size_t>(i)] - '0') * (i + 2);
        s = std::to_string(soma % 11) + s;
    }
    // Nine rounds put at least nine characters in front, so these eight come from the remainders
    // alone, and at most 99999999 fits an int.
    return std::stoi(s.substr(0, 8));
}

bool CalcularDigitoChave(int& digito, std::string_view chave) {
    digito = 0;
    std::string d = Digitos(chave);
    if (d.size() < 43) return false;
    digito = DigitoMod11Chave(d);
    // A full 44-digit key still gets the digit computed from its first 43, although the answer is
    // false.
    return d.size() == 43;
}

bool AnoMesValido(std::string_view texto) {
    if (texto.size() != 4) return false;
    for (char c : texto)
        if (c < '0' || c > '9') return false;
    int mes = (texto[2] - '0') * 10 + (texto[3] - '0');
    return mes >= 1 && mes <= 12;
}

bool ValidarChaveAcesso(std::string_view chave) {
    try {
        std::string d = Digitos(chave);
        // Must stay first: the check digit and the fixed positions below rely on 44 digits.
        if (d.size() != 44) return false;
        if (DigitoMod11Chave(d) != d[43] - '0') return false;
        if (!CodigoUFValido(std::stoi(d.substr(0, 2)))) return false;
        if (!AnoMesValido(d.substr(2, 4))) return false;
        return !EmitenteDaChave(d).empty();
    } catch (const std::exception&) {
        return false;
    }
}

// Does not verify the check digit or the state, so it can name an issuer for a key that
// ValidarChaveAcesso refuses. The CNPJ reading is tried first and wins if both would fit.
std::string EmitenteDaChave(std::string_view chave) {
    const std::string d = Digitos(chave);
    if (d.size() != 44) return {};
    const std::string emitente = d.substr(6, 14);
    if (CNPJValido(emitente)) return emitente;
    // An issuer with a CPF: three zeros, then the eleven digits.
    if (emitente.compare(0, 3, "000") == 0 && CPFValido(emitente.substr(3, 11))) return emitente.substr(3, 11);
    return {};
}

bool TentarCodigoNumericoDaChave(std::string_view chave, double versao, int& codigo) {
    codigo = 0;
    std::string d = Digitos(chave);
    if (d.size() < 43) return false;
    // From 2.00 on, position 34 holds the emission type, so the code starts one later and is one
    // digit shorter. Both slices end at digit 43, so a key without its check digit is enough, and
    // nine digits fit an int.
    codigo = versao >= 2.0 ? std::stoi(d.substr(35, 8)) : std::stoi(d.substr(34, 9));
    return true;
}

int CodigoNumericoDaChave(std::string_view chave, double versao) {
    int codigo = 0;
    if (!TentarCodigoNumericoDaChave(chave, versao, codigo))
        throw core::EConvertError("'" + std::string(chave) + "' não é uma chave de acesso com código numérico");
    return codigo;
}

// Looks at the last character of the raw text without filtering, so a key followed by a blank
// gives 0.
int DigitoDaChave(std::string_view chave) {
    if (chave.empty()) return 0;
    char c = chave.back();
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}

// With n = 3, 7 gives "007" and 1234 gives "234". A minus sign counts as a character: -5 gives
// "0-5".
std::string ZerosAEsquerda(int64_t valor, int n) {
    if (n <= 0) return {};
    char digitos[24];
    const auto fim = std::to_chars(digitos, digitos + sizeof digitos, valor).ptr;
    const auto tamanho = static_cast<size_t>(fim - digitos);
    // A longer number keeps its last n characters.
    if (tamanho >= static_cast<size_t>(n)) return std::string(fim - n, static_cast<size_t>(n));
    std::string s(static_cast<size_t>(n) - tamanho, '0');
    s.append(digitos, tamanho);
    return s;
}

std::string FormatarChaveAcesso(std::string_view chave) {
    std::string d = Digitos(chave);
    std::string r;
    for (size_t i = 0; i < d.size(); i += 4) {
        // The blank goes before each group but the first, so none trails; 44 digits make eleven
        // groups.
        if (!r.empty()) r.push_back(' ');
        r += d.substr(i, 4);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Time zones

namespace {

std::mutex gFonteLock;
TFonteFusoHorario gFonte;

// The source is copied under the lock and called after it is released, so a slow source, or one
// that calls DefinirFonteFusoHorario, does not block on gFonteLock.
int OffsetEm(core::TDateTime momento) {
    TFonteFusoHorario f;
    {
        std::lock_guard<std::mutex> g(gFonteLock);
        f = gFonte;
    }
    return f ? f(momento) : core::LocalUtcOffsetMinutes(momento);
}

std::string FormatarOffset(int minutos) {
    // The sign is taken from the whole value because the hour part can be 0: -30 gives "-00:30",
    // and -210 gives "-03:30".
    char sinal = minutos < 0 ? '-' : '+';
    int a = std::abs(minutos);
    return sinal + ZerosAEsquerda(a / 60, 2) + ":" + ZerosAEsquerda(a % 60, 2);
}

// Checks a manual offset; raises with the rule it breaks.
void ValidarTimeZone(const std::string& v) {
    if (core::Length(v) != 6) throw core::Exception("Tamanho de TimeZone deve ser 6. Ex: -03:00");
    if (v[0] != '+' && v[0] != '-') throw core::Exception("Primeiro caractere deve ser \"+,-\". Ex: -03:00");
    if (v[3] != ':') throw core::Exception("Quarto caractere deve ser \":\". Ex: -03:00");
    auto doisDigitos = [&](size_t p) {
        return v[p] >= '0' && v[p] <= '9' && v[p + 1] >= '0' && v[p + 1] <= '9';
    };
    // 99 stands for a non-digit and stays out of range with either sign, so bad characters raise
    // the same message as a bad hour.
    int hora = doisDigitos(1) ? (v[1] - '0') * 10 + (v[2] - '0') : 99;
    if (v[0] == '-') hora = -hora;
    // Only the hour is compared, so "-11:59" and "+14:59" pass while "-12:00" does not.
    if (hora < -11 || hora > 14) throw core::Exception("Hora deve estar entre -11 a +14. Ex: -03:00");
    int minuto = doisDigitos(4) ? (v[4] - '0') * 10 + (v[5] - '0') : 99;
    if (minuto < 0 || minuto > 59) throw core::Exception("Minuto deve estar entre 0 a 59. Ex: -03:00");
}

std::string SiglaNormalizada(std::string_view sigla) { return core::UpperCase(core::Trim(sigla)); }

bool Contem(std::string_view lista, const std::string& sigla) {
    // Two letters wrapped in dots: "S" or "MT.MS" match nothing.
    return sigla.size() == 2 && sigla.find('.') == std::string::npos &&
           lista.find("." + sigla + ".") != std::string_view::npos;
}

} // namespace

TTimeZoneModoDeteccao TTimeZoneConf::GetModoDeteccao() const {
    std::lock_guard<std::mutex> g(FLock);
    return FModoDeteccao;
}

// Keeps the rule that the text is empty outside tzManual. Setting the current mode again changes
// nothing, so a manual text survives it.
void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao valor) {
    std::lock_guard<std::mutex> g(FLock);
    if (valor == FModoDeteccao) return;
    FModoDeteccao = valor;
    if (valor != TTimeZoneModoDeteccao::tzManual)
        FTimeZoneStr.clear();
    else if (FTimeZoneStr.empty())
        FTimeZoneStr = FusoHorarioSistema();
}

std::string TTimeZoneConf::GetTimeZoneStr() const {
    std::lock_guard<std::mutex> g(FLock);
    return FTimeZoneStr;
}

void TTimeZoneConf::SetTimeZoneStr(const std::string& valor) {
    std::lock_guard<std::mutex> g(FLock);
    if (valor == FTimeZoneStr) return;
    // The mode has to be set to tzManual before the text, or the text is dropped here without an
    // error.
    if (FModoDeteccao != TTimeZoneModoDeteccao::tzManual) {
        FTimeZoneStr.clear();
        return;
    }
    if (core::Trim(valor).empty()) {
        FTimeZoneStr = FusoHorarioSistema();
        return;
    }
    // Validated before the assignment, so a raise leaves the old text. The value is not trimmed: "
    // -03:00" has seven characters and is refused.
    ValidarTimeZone(valor);
    FTimeZoneStr = valor;
}

void TTimeZoneConf::Assign(const TTimeZoneConf& origem) {
    // Locking the same mutex twice is undefined, so self-assignment leaves first. The scoped_lock
    // takes both mutexes without deadlock even when two settings are assigned to each other at
    // once.
    if (&origem == this) return;
    std::scoped_lock g(FLock, origem.FLock);
    FModoDeteccao = origem.FModoDeteccao;
    FTimeZoneStr = origem.FTimeZoneStr;
}

// One lock covers both values; two separate getter calls could pair the mode of one write with the
// text of another.
void TTimeZoneConf::Ler(TTimeZoneModoDeteccao& modo, std::string& timeZoneStr) const {
    std::lock_guard<std::mutex> g(FLock);
    modo = FModoDeteccao;
    timeZoneStr = FTimeZoneStr;
}

TTimeZoneConf& ObterTimeZoneConf() {
    static TTimeZoneConf conf;
    return conf;
}

namespace {
// Null means no scope is open on this thread. A thread started inside a scope begins with null and
// so reads the process-wide setting.
thread_local const TTimeZoneConf* tTimeZoneConfEmUso = nullptr;
} // namespace

// Keeps the address, not a copy, so later changes to the setting are seen. The previous pointer is
// saved for the destructor to restore, which is what makes scopes nest.
TUsarTimeZoneConf::TUsarTimeZoneConf(const TTimeZoneConf& conf) : FAnterior(tTimeZoneConfEmUso) {
    tTimeZoneConfEmUso = &conf;
}

TUsarTimeZoneConf::~TUsarTimeZoneConf() { tTimeZoneConfEmUso = FAnterior; }

const TTimeZoneConf& TimeZoneConfEmUso() {
    return tTimeZoneConfEmUso ? *tTimeZoneConfEmUso : ObterTimeZoneConf();
}

void DefinirFonteFusoHorario(TFonteFusoHorario fonte) {
    std::lock_guard<std::mutex> g(gFonteLock);
    gFonte = std::move(fonte);
}

std::string FusoHorarioSistema() { return FormatarOffset(OffsetEm(core::Now())); }

// "-03:30" gives -(3 * 60 + 30) = -210. Only the form is checked, not the range, and a malformed
// text gives the same 0 as "+00:00".
int MinutosDoFuso(std::string_view fuso) {
    auto digito = [&](size_t i) { return fuso[i] >= '0' && fuso[i] <= '9'; };
    if (fuso.size() != 6 || (fuso[0] != '+' && fuso[0] != '-') || !digito(1) || !digito(2) || fuso[3] != ':' ||
        !digito(4) || !digito(5))
        return 0;
    const int minutos = ((fuso[1] - '0') * 10 + (fuso[2] - '0')) * 60 + (fuso[4] - '0') * 10 + (fuso[5] - '0');
    return fuso[0] == '-' ? -minutos : minutos;
}

// In tzDFE mode, SP gives "-02:00" in January 2018 and "-03:00" in June. Letters in none of the
// lists, such as "EX", end at "-03:00".
std::string FusoHorarioUF(std::string_view sigla, core::TDateTime data) {
    TTimeZoneModoDeteccao modo;
    std::string manual;
    TimeZoneConfEmUso().Ler(modo, manual);
    if (modo == TTimeZoneModoDeteccao::tzSistema)
        return FormatarOffset(OffsetEm(data.IsZero() ? core::Now() : data));
    if (modo == TTimeZoneModoDeteccao::tzManual) return manual;

    std::string uf = SiglaNormalizada(sigla);
    if (uf.empty() || uf == "90" || uf == "91") uf = "DF";
    bool verao = HorarioDeVeraoUF(uf, data);
    if (Contem(".AM.RR.RO.MT.MS.", uf)) return verao ? "-03:00" : "-04:00";
    if (Contem(".AP.PA.MA.PI.TO.GO.CE.RN.PB.PE.AL.SE.BA.MG.ES.RJ.SP.PR.SC.RS.DF.", uf))
        return verao ? "-02:00" : "-03:00";
    if (uf == "AC") return "-05:00";
    return "-03:00";
}

// A date of 2017-12-10 belongs to the season ending in 2018, so it is compared with 2017-10-15 and
// 2018-02-18. A date in May 2018 gets the same season and falls after its end.
bool HorarioDeVeraoUF(std::string_view sigla, core::TDateTime data) {
    if (!Contem(".MT.MS.GO.MG.ES.RJ.SP.PR.SC.RS.DF.", SiglaNormalizada(sigla))) return false;
    try {
        int ano = 0, mes = 0, dia = 0;
        core::DecodeDate(data, ano, mes, dia);
        // The season that holds the date ends in this year.
        if (mes >= 10) ++ano;
        // Summer time was abolished after the 2018/2019 season.
        if (ano > 2019 || ano < 2) return false;
        // The season starts in the year before, which is why years below 2 are refused above.
        return data >= InicioHorarioDeVerao(ano - 1) && data <= FimHorarioDeVerao(ano);
    } catch (const std::exception&) {
        // A date outside the calendar has no summer time; dated fields are
        // stamped by writers that must not raise.
        return false;
    }
}

core::TDateTime InicioHorarioDeVerao(int ano) {
    if (ano >= 2018) {
        // First Sunday of November.
        core::TDateTime d = core::EncodeDate(ano, 11, 1);
        // DayOfWeek counts Sunday as 1, so this is the number of days to the next Sunday, 0 on a
        // Sunday. 2018-11-01 was a Thursday (5), so 3 days lead to 2018-11-04.
        return core::IncDay(d, (8 - core::DayOfWeek(d)) % 7);
    }
    return TerceiroDomingo(ano, 10);
}

// In 2015 the third Sunday of February, the 15th, was also Carnival Sunday, so the season ended on
// the 22nd.
core::TDateTime FimHorarioDeVerao(int ano) {
    core::TDateTime d = TerceiroDomingo(ano, 2);
    core::TDateTime domingoCarnaval = core::IncDay(TercaDeCarnaval(ano), -2);
    if (d == domingoCarnaval) d = core::IncDay(d, 7);
    return d;
}

// Goes to the first Sunday and adds two weeks, so the day lies between 15 and 21. 2019-02-01 was a
// Friday (6): 2 + 14 days give 2019-02-17.
core::TDateTime TerceiroDomingo(int ano, int mes) {
    core::TDateTime d = core::EncodeDate(ano, mes, 1);
    // DayOfWeek: 1 = Sunday.
    return core::IncDay(d, (8 - core::DayOfWeek(d)) % 7 + 14);
}

// Ash Wednesday is 46 days before Easter and this is the day before it: 2015-04-05 gives
// 2015-02-17.
core::TDateTime TercaDeCarnaval(int ano) { return core::IncDay(DomingoDePascoa(ano), -47); }

// For 2015: a = 1, b = 20, h = 13, l = 1 and m = 0, so the sum is 128; 128 / 31 = 4 and 128 % 31 +
// 1 = 5, which is April 5.
core::TDateTime DomingoDePascoa(int ano) {
    // Anonymous Gregorian computus: right for every Gregorian year.
    int a = ano % 19, b = ano / 100, c = ano % 100, d = b / 4, e = b % 4;
    int f = (b + 8) / 25, g = (b - f + 1) / 3;
    int h = (19 * a + b - d - g + 15) % 30;
    int i = c / 4, k = c % 4;
    // The 32 keeps the left side from going negative, since h is at most 29 and k at most 3.
    int l = (32 + 2 * e + 2 * i - h - k) % 7;
    int m = (a + 11 * h + 22 * l) / 451;
    // 114 is 3 * 31 + 21, so an offset of 0 means March 22, the earliest Easter; the division
    // gives the month and the remainder the day less one.
    int mes = (h + l - 7 * m + 114) / 31;
    int dia = (h + l - 7 * m + 114) % 31 + 1;
    return core::EncodeDate(ano, mes, dia);
}

} // namespace nfe
