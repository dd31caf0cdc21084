/*
 * Turns numbers, money, dates and text into the fixed-width fields of the declaration, with the
 * checks, exact money arithmetic and locked lists that go with them. A number first becomes
 * decimal text at the end of a small buffer; that text then goes through the same filling routine
 * as plain text, which cuts or pads it to the width and may add a "|". The formatters and checks
 * share no state. The lists do: their vector is touched under the list's own recursive lock, and
 * an element is checked before it is stored.
 */
#include "sintegra/SintegraObjeto.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/Text.h"

namespace sintegra {

namespace {

// Decimal text of v ("-" in front when negative) at the end of buf, which
// holds at least 41 characters; returns where the text begins.
char* Int128ParaTexto(__int128 v, char* fim) {
    const bool negativo = v < 0;
    // The magnitude goes through v + 1 because negating the lowest __int128 directly would
    // overflow. For -5 this is -(-4) + 1 = 5.
    unsigned __int128 u = negativo ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
    char* p = fim;
    // 128-bit division is slow; the digits past the 64-bit range are rare.
    while (u > std::numeric_limits<uint64_t>::max()) {
        *--p = static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    }
    uint64_t curto = static_cast<uint64_t>(u);
    // Runs at least once, so that zero still gives "0" and not an empty text.
    do {
        *--p = static_cast<char>('0' + static_cast<int>(curto % 10));
        curto /= 10;
    } while (curto > 0);
    if (negativo) *--p = '-';
    return p;
}

// The part of a date (0 to 10^largura - 1) in exactly `largura` digits.
void Digitos(char* destino, int numero, int largura) {
    // Works from the last digit backwards and leaves zeros in front: 7 in two digits gives "07".
    // No terminator is written, so the caller has to know the length.
    for (int i = largura - 1; i >= 0; --i) {
        destino[i] = static_cast<char>('0' + numero % 10);
        numero /= 10;
    }
}

// Plain ASCII without control characters: one byte per character, nothing
// to clean (the common case of every field).
bool AsciiImprimivel(std::string_view texto) {
    bool ok = true;
    // The byte is read as unsigned, so the bytes of a multi-byte character compare as 0x80 and
    // above and fail the test instead of turning negative.
    for (unsigned char c : texto) ok &= c >= 0x20 && c < 0x7F;
    return ok;
}

// Cuts or pads the text and appends it to saida, by one of two routes with the same rules. Plain
// ASCII is measured in bytes; other text is cleaned first and measured in characters, so that a
// cut never splits a multi-byte character. aDireita tells where the fill goes, not where the text
// is aligned.
void Preenche(std::string& saida, std::string_view texto, int largura, char32_t preenchimento, bool separador,
              bool aDireita) {
    // The fill has to be ASCII as well, since this route narrows it to a single char.
    if (AsciiImprimivel(texto) && preenchimento < 0x80) {
        const int tamanho = static_cast<int>(texto.size());
        // A width of 0 or less means no limit: the text is neither cut nor padded.
        if (largura >= 1 && tamanho > largura) {
            saida.append(texto.substr(0, static_cast<size_t>(largura)));
        } else if (largura > tamanho) {
            const size_t enchimento = static_cast<size_t>(largura - tamanho);
            if (!aDireita) saida.append(enchimento, static_cast<char>(preenchimento));
            saida.append(texto);
            if (aDireita) saida.append(enchimento, static_cast<char>(preenchimento));
        } else {
            saida.append(texto);
        }
    } else {
        // Control characters would break the line structure of the file.
        const std::string limpo = core::ControlsToBlanks(texto);
        // Measured after the cleaning, because the cleaned text is the one that gets written.
        const int tamanho = core::Length(limpo);
        if (largura >= 1 && tamanho > largura) {
            saida += core::Copy(limpo, 1, largura);
        } else if (largura > tamanho) {
            const std::string enchimento = core::StringOfChar(preenchimento, largura - tamanho);
            if (!aDireita) saida += enchimento;
            saida += limpo;
            if (aDireita) saida += enchimento;
        } else {
            saida += limpo;
        }
    }
    // The separator comes on top of the width, so a field of 6 takes 7 characters with it.
    if (separador) saida += '|';
}

std::string Preenche(std::string_view texto, int largura, char32_t preenchimento, bool separador, bool aDireita) {
    std::string r;
    Preenche(r, texto, largura, preenchimento, separador, aDireita);
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// Text operations

std::string TSintegraObject::ApenasDigitos(std::string_view texto) { return core::DigitsOnly(texto); }

std::string TSintegraObject::SomenteAlfaNumericos(std::string_view texto) {
    // Byte by byte: the bytes of a multi-byte UTF-8 character are never
    // ASCII, so a non-ASCII letter is dropped whole.
    std::string r;
    for (char c : texto) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) r += c;
    }
    return r;
}

// Works on a copy of the same length. The bytes of a multi-byte UTF-8 character lie above the
// ASCII range and are left as they are.
std::string TSintegraObject::MaiusculasAscii(std::string_view texto) {
    std::string r(texto);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// ---------------------------------------------------------------------------
// Field formatters

void TSintegraObject::AnexaPreenchido(std::string& saida, std::string_view texto, int largura,
                                      char32_t preenchimento, bool separador, bool aDireita) {
    Preenche(saida, texto, largura, preenchimento, separador, aDireita);
}

// The fill goes to the right, so the text ends up left-aligned: "AB" in width 4 with blanks gives
// "AB" and two blanks.
std::string TSintegraObject::PreencheDireita(std::string_view texto, int largura, char32_t preenchimento,
                                             bool separador) {
    return Preenche(texto, largura, preenchimento, separador, true);
}

// The fill goes to the left, so the text ends up right-aligned: "42" in width 6 with zeros gives
// "000042".
std::string TSintegraObject::PreencheEsquerda(std::string_view texto, int largura, char32_t preenchimento,
                                              bool separador) {
    return Preenche(texto, largura, preenchimento, separador, false);
}

std::string TSintegraObject::FormataInteiro(int64_t numero, int largura, char32_t preenchimento, bool separador) {
    // The longest text is 39 digits and a sign, so 48 characters are enough for every __int128.
    char buf[48];
    char* fim = buf + sizeof buf;
    const char* inicio = Int128ParaTexto(numero, fim);
    return PreencheEsquerda(std::string_view(inicio, static_cast<size_t>(fim - inicio)), largura, preenchimento,
                            separador);
}

std::string TSintegraObject::InteiroParaTexto(__int128 numero) {
    char buf[48];
    char* fim = buf + sizeof buf;
    const char* inicio = Int128ParaTexto(numero, fim);
    return std::string(inicio, static_cast<size_t>(fim - inicio));
}

__int128 TSintegraObject::ValorInteiro(Currency valor, int decimais) {
    // Count of ten-thousandths times 10^decimais / 10^4, truncated toward
    // zero (C++ integer division truncates toward zero, also for negatives).
    // Constant divisors: the compiler turns each into a multiplication.
    switch (decimais) {
    case 3: return valor.Raw() / 10;
    case 2: return valor.Raw() / 100;
    case 1: return valor.Raw() / 1000;
    default:
        // Without decimals only the whole units remain: 12.345 is held as 123450 and gives 12.
        if (decimais < 1) return valor.Raw() / 10000;
        break;
    }
    // Four decimals return the raw count unchanged; each further decimal multiplies by 10. 12.345
    // with six decimals is 123450 × 100 = 12345000. The work is done in 128 bits because a large
    // amount would soon leave the 64-bit range.
    __int128 v = valor.Raw();
    for (int i = 4; i < decimais; ++i) v *= 10;
    return v;
}

// Scales the value with ValorInteiro and then pads it as text, so the sign counts towards the
// width: -1.50 with two decimals in width 6 and zeros gives "00-150".
std::string TSintegraObject::FormataValor(Currency valor, int largura, int decimais, char32_t preenchimento,
                                          bool separador) {
    char buf[48];
    char* fim = buf + sizeof buf;
    const char* inicio = Int128ParaTexto(ValorInteiro(valor, decimais), fim);
    return PreencheEsquerda(std::string_view(inicio, static_cast<size_t>(fim - inicio)), largura, preenchimento,
                            separador);
}

std::string TSintegraObject::FormataData(TDateTime data, bool separador) {
    TDataCivil d = DecodificaData(data);
    char buf[9];
    Digitos(buf, d.Ano, 4);
    Digitos(buf + 4, d.Mes, 2);
    Digitos(buf + 6, d.Dia, 2);
    // The separator is put in the buffer in any case; the length given to the string below decides
    // whether it is part of the result.
    buf[8] = '|';
    return std::string(buf, separador ? 9 : 8);
}

double TSintegraObject::TextoParaValor(std::string_view texto, int decimais) {
    std::string digitos = ApenasDigitos(texto);
    size_t inicio = digitos.find_first_not_of('0');
    // An empty text, one without digits and one with zeros only all end here.
    if (inicio == std::string::npos) return 0.0;
    // Writing the decimals as an exponent lets one conversion do the scaling: "17,00" becomes
    // "1700e-2" and is rounded once, where dividing afterwards would round a second time.
    std::string numero = digitos.substr(inicio) + "e-" + std::to_string(decimais < 0 ? 0 : decimais);
    double r = 0.0;
    // from_chars ignores the locale, so the decimal sign of the system plays no part in the
    // result.
    auto res = std::from_chars(numero.data(), numero.data() + numero.size(), r, std::chars_format::general);
    // With two decimals this is reached by a digit string too long for a double.
    // SitTributariaValida accepts the infinity as a rate.
    if (res.ec != std::errc()) return std::numeric_limits<double>::infinity();
    return r;
}

// ---------------------------------------------------------------------------
// Codes of the enumerations

std::string TSintegraObject::CodIdentificaOperToStr(TCodIdentificaOper valor) {
    // The codes don't follow the declaration order of the enumeration, so they can't be computed
    // from its ordinal.
    switch (valor) {
    case TCodIdentificaOper::opeInterestaduais: return "2";
    case TCodIdentificaOper::opeInterestSubTributaria: return "1";
    case TCodIdentificaOper::opeTotal: return "3";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    // The other code functions end the same way.
    return "";
}

std::string TSintegraObject::FinalidadeToStr(TCodFinalidade valor) {
    switch (valor) {
    case TCodFinalidade::finNormal: return "1";
    case TCodFinalidade::finRetificacaoTotal: return "2";
    case TCodFinalidade::finRetificacaoAditiva: return "3";
    // The codes jump from 3 to 5, another reason to list them one by one.
    case TCodFinalidade::finDesfazimento: return "5";
    }
    return "";
}

std::string TSintegraObject::ModDocumentoToStr(TModDocumento valor) {
    switch (valor) {
    case TModDocumento::modMaqRegistradora: return "2B";
    case TModDocumento::modPDV: return "2C";
    case TModDocumento::modECF: return "2D";
    }
    return "";
}

std::string TSintegraObject::TipoEmitenteToStr(TTipoEmitente valor) {
    switch (valor) {
    case TTipoEmitente::tpeProprio: return "P";
    case TTipoEmitente::tpeTerceiros: return "T";
    }
    return "";
}

std::string TSintegraObject::SituacaoToStr(TSituacao valor) {
    switch (valor) {
    case TSituacao::nfNormal: return "N";
    case TSituacao::nfCancelado: return "S";
    case TSituacao::nfExtNormal: return "E";
    case TSituacao::nfExtCancelado: return "X";
    }
    return "";
}

std::string TSintegraObject::ModalidadeFreteToStr(TModalidadeFrete valor) {
    switch (valor) {
    case TModalidadeFrete::mdfCIF: return "1";
    case TModalidadeFrete::mdfFOB: return "2";
    // The last enumerator has the lowest code, 0.
    case TModalidadeFrete::mdfOUTROS: return "0";
    }
    return "";
}

std::string TSintegraObject::TipoPosseToStr(TTipoPosse valor) {
    switch (valor) {
    case TTipoPosse::tpo1: return "1";
    case TTipoPosse::tpo2: return "2";
    case TTipoPosse::tpo3: return "3";
    }
    return "";
}

// ---------------------------------------------------------------------------
// Checks shared by the register writers

bool TSintegraObject::CSTValido(std::string_view cst) {
    // Origin digit (0 to 8, the origins in force since 2013 included)
    // followed by one of the eleven ICMS tax codes.
    if (cst.size() != 3) return false;
    // With the size already known to be 3, this index and substr(1) below are within the text.
    // "060" passes as origin 0 and code 60; "960" stops here.
    if (cst[0] < '0' || cst[0] > '8') return false;
    static constexpr std::string_view tributacoes[] = {"00", "10", "20", "30", "40", "41",
                                                       "50", "51", "60", "70", "90"};
    for (auto t : tributacoes)
        if (cst.substr(1) == t) return true;
    return false;
}

// Accepts either one of the status words, matched exactly and in upper case, or a rate different
// from zero as TextoParaValor reads it.
bool TSintegraObject::SitTributariaValida(std::string_view situacao) {
    static constexpr std::string_view palavras[] = {"F", "I", "N", "CANC", "DESC", "ISS"};
    for (auto p : palavras)
        if (situacao == p) return true;
    double taxa = TextoParaValor(situacao, 2);
    // A Currency ends near 9.22e14, so larger rates and infinity are answered before FromDouble
    // has to convert them.
    if (!std::isfinite(taxa) || taxa >= 9.0e14) return true;   // a rate, far beyond any range
    // A zero rate is refused, and so is a text without digits, which reads as 0. "7" reads as
    // 0.07, a raw count of 700, and is accepted.
    return Currency::FromDouble(taxa).Raw() != 0;
}

// ---------------------------------------------------------------------------
// Dates and percentages

TDataCivil DecodificaData(TDateTime data) {
    // Rounded to the millisecond first, like every decoded date-time, so a
    // value a hair before midnight is the next day; the time of day then
    // plays no part. A value outside the calendar gives zeros.
    TDataCivil r;
    core::DecodeDate(data, r.Ano, r.Mes, r.Dia);
    return r;
}

std::string DataCurta(TDateTime data) {
    TDataCivil d = DecodificaData(data);
    // Ten characters without a terminator; the string below is built with an explicit length.
    char buf[10];
    Digitos(buf, d.Dia, 2);
    buf[2] = '/';
    Digitos(buf + 3, d.Mes, 2);
    buf[5] = '/';
    Digitos(buf + 6, d.Ano, 4);
    return std::string(buf, 10);
}

// Keeps the whole product in 128 bits and rounds its magnitude, so positive and negative amounts
// round alike. Two 64-bit factors can't overflow the product.
Currency ProdutoArredondado(Currency a, Currency b, int64_t divisor) {
    __int128 produto = static_cast<__int128>(a.Raw()) * b.Raw();
    bool negativo = produto < 0;
    if (negativo) produto = -produto;
    __int128 q = produto / divisor;
    __int128 r = produto % divisor;
    // r is compared with half the divisor in integers, so a tie is recognised exactly. With
    // divisor 10000, a product of 5000 gives q = 0 and stays 0, while 15000 gives q = 1 and goes
    // up to 2.
    if (2 * r > divisor || (2 * r == divisor && (q % 2) != 0)) ++q;
    if (negativo) q = -q;
    // Tested after rounding and with the sign back in place, because rounding may itself carry the
    // result past the limit.
    if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min())
        throw core::EConvertError("Valor calculado fora da faixa de valores monetários");
    return Currency::FromRaw(static_cast<int64_t>(q));
}

// A base of 100.00 at 17.5 is 1000000 × 175000 / 1000000 = 175000, which is 17.50.
Currency CalculaPercentual(Currency base, Currency taxa) {
    // base_raw × taxa_raw counts 10^-8 units of base × taxa; dividing by 100
    // for the percentage and by 10^4 to come back to ten-thousandths gives
    // the divisor 10^6.
    return ProdutoArredondado(base, taxa, 1000000);
}

// ---------------------------------------------------------------------------
// Interface list

int TInterfaceList::Count() const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    return static_cast<int>(FList.size());
}

int TInterfaceList::GetCapacity() const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    return static_cast<int>(FList.capacity());
}

// A negative capacity is below the size of even an empty list and raises here, before the cast to
// size_t. A capacity below the present one changes nothing, since reserve doesn't shrink.
void TInterfaceList::SetCapacity(int capacidade) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (capacidade < static_cast<int>(FList.size()))
        throw core::EListError("Capacidade da lista fora da faixa (" + std::to_string(capacidade) + ")");
    FList.reserve(static_cast<size_t>(capacidade));
}

// The null test has to come first, because Aceita receives the dereferenced element.
void TInterfaceList::Verifica(const Elemento& item) const {
    if (!item) throw core::EListError("Elemento nulo não pode entrar na lista");
    if (!Aceita(*item)) throw EIntfCastError("Elemento de outro tipo não pode entrar nesta lista");
}

void TInterfaceList::VerificaIndice(int indice) const {
    if (indice < 0 || indice >= static_cast<int>(FList.size()))
        throw core::EListError("Índice da lista fora da faixa (" + std::to_string(indice) + ")");
}

// A refused element raises before push_back, so the list stays unchanged. The index is read under
// the same lock and therefore belongs to this element.
int TInterfaceList::Add(Elemento item) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    Verifica(item);
    FList.push_back(std::move(item));
    return static_cast<int>(FList.size()) - 1;
}

void TInterfaceList::Insert(int indice, Elemento item) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    // An index equal to the size is allowed here and appends, which is why VerificaIndice isn't
    // used.
    if (indice < 0 || indice > static_cast<int>(FList.size()))
        throw core::EListError("Índice da lista fora da faixa (" + std::to_string(indice) + ")");
    Verifica(item);
    FList.insert(FList.begin() + indice, std::move(item));
}

void TInterfaceList::Delete(int indice) {
    Elemento liberado;   // released after the lock, in case its destructor touches this list
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        VerificaIndice(indice);
        liberado = std::move(FList[static_cast<size_t>(indice)]);
        FList.erase(FList.begin() + indice);
    }
}

// Holds the lock over the search and the deletion, so the index found can't shift in between.
// IndexOf and Delete lock again, which works because the mutex is recursive.
int TInterfaceList::Remove(const Elemento& item) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    int i = IndexOf(item);
    if (i >= 0) Delete(i);
    return i;
}

void TInterfaceList::Clear() {
    // Declared outside the locked block, so the elements are released after the lock is given up
    // and their destructors can't run while it is held here.
    std::vector<Elemento> liberados;
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        liberados.swap(FList);
    }
}

// Both indices are checked before the swap, so a wrong second index leaves the order untouched.
void TInterfaceList::Exchange(int indice1, int indice2) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    VerificaIndice(indice1);
    VerificaIndice(indice2);
    std::swap(FList[static_cast<size_t>(indice1)], FList[static_cast<size_t>(indice2)]);
}

TInterfaceList::Elemento TInterfaceList::First() const { return Get(0); }

// Size and element are read under one lock, so another thread can't shorten the list between them.
// An empty list asks for index -1 and raises.
TInterfaceList::Elemento TInterfaceList::Last() const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    return Get(static_cast<int>(FList.size()) - 1);
}

// Compares the pointers, not the contents: two records with equal fields are different elements.
int TInterfaceList::IndexOf(const Elemento& item) const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i] == item) return static_cast<int>(i);
    return -1;
}

// Returns a reference of its own, so the element stays alive for the caller even if it leaves the
// list.
TInterfaceList::Elemento TInterfaceList::Get(int indice) const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    VerificaIndice(indice);
    return FList[static_cast<size_t>(indice)];
}

void TInterfaceList::Put(int indice, Elemento item) {
    // Receives the replaced element and releases it after the lock, as Delete does. Index and new
    // element are both checked before anything moves.
    Elemento liberado;
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        VerificaIndice(indice);
        Verifica(item);
        liberado = std::move(FList[static_cast<size_t>(indice)]);
        FList[static_cast<size_t>(indice)] = std::move(item);
    }
}

// Each Lock needs an Unlock from the same thread. That thread may go on calling the list's methods
// in between, while other threads wait.
void TInterfaceList::Lock() { FLock.lock(); }
void TInterfaceList::Unlock() { FLock.unlock(); }

} // namespace sintegra
