/*
 * Prepares and reads back the text of XML fields, checks invoice field values and builds or
 * inspects signature markup. The functions keep no state between calls; besides their arguments,
 * the year checks also read the computer's clock. Outgoing text is tested by TextoXMLPronto first,
 * and only text that needs work goes through the chain of conversions in TratarTextoXML. The field
 * checks mostly reduce a value to its digits, test length and year, and then compare a check digit
 * computed by Modulo11. Bad input makes the checks return false, while the hexadecimal conversions
 * and the Id extraction raise exceptions.
 */
#include "nfe/document/FscDFeFuncoes.h"

#include <array>
#include <cctype>
#include <climits>
#include <iterator>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/FscValidador.h"
#include "nfe/document/dfeAuxiliar.h"

namespace nfe {

namespace {

std::string Digitos(std::string_view s) { return SomenteDigitos(s); }

bool SoDigitos(std::string_view s) { return TodosDigitos(s); }

// The -1 is the signal that HexParaInteiro turns into a conversion error; upper and lower case
// give the same value.
int DigitoHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The two-digit year of the computer's date.
int AnoAtual() {
    int ano = 0, mes = 0, dia = 0;
    core::DecodeDate(core::Now(), ano, mes, dia);
    return ano % 100;
}

// A two-digit year within one of the current year (99 and 00 are neighbours).
bool AnoProximo(std::string_view doisDigitos) {
    // Reads two characters without testing them, so callers must already have made sure that both
    // exist and are digits.
    int ano = (doisDigitos[0] - '0') * 10 + (doisDigitos[1] - '0');
    // Adding 100 before the remainder keeps the distance from going negative. With the current
    // year 00, a typed 99 gives 99, accepted as last year; with the current year 99, a typed 00
    // gives 1, accepted as next year.
    int dif = (ano - AnoAtual() + 100) % 100;
    return dif <= 1 || dif == 99;
}

// The mod-11 check digit with weights rising from the rightmost digit.
int Modulo11(std::string_view digitos, int pesoInicial, int pesoFinal) {
    // The shared routine returns the digit as text; it becomes a number here so that callers can
    // compare it with a digit's value.
    return core::StrToInt(CalcularModulo11(std::string(digitos), pesoInicial, pesoFinal));
}

// These are the four characters that XML counts as white space.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

// ---------------------------------------------------------------------------
// Text preparation and small helpers

bool TextoXMLPronto(bool retirarEspacos, std::string_view texto) {
    // Printable ASCII that is no markup character.
    static constexpr auto kSimples = [] {
        // The table is built at compile time, so testing a character costs one lookup.
        std::array<bool, 256> t{};
        for (int c = 0x20; c <= 0x7E; ++c) t[static_cast<size_t>(c)] = true;
        for (char c : {'&', '<', '>', '"', '\''}) t[static_cast<unsigned char>(c)] = false;
        return t;
    }();
    if (texto.empty()) return true;
    // Only the blank needs a test at the ends: tabs and line breaks already fail the table.
    if (texto.front() == ' ' || texto.back() == ' ') return false;
    bool simples = true;
    // The cast matters because bytes of accented characters can be negative as char and would
    // index before the table.
    for (char c : texto) simples &= kSimples[static_cast<unsigned char>(c)];
    if (!simples) return false;
    return !retirarEspacos || texto.find("  ") == std::string_view::npos;
}

std::string TratarTextoXML(bool retirarEspacos, std::string_view texto, bool retirarAcentos,
                           bool substituirQuebrasLinha, std::string_view quebraLinha) {
    if (TextoXMLPronto(retirarEspacos, texto)) return std::string(texto);
    std::string r = retirarAcentos ? RemoverAcentos(texto) : NormalizarParaAnsi(texto);
    // Control characters are not allowed in XML 1.0: a scanner's ESC or a
    // pasted form feed would make the document ill-formed.
    for (char& c : r) {
        unsigned char u = static_cast<unsigned char>(c);
        // Tab, LF and CR are spared because XML allows them and the line break step below still
        // has to see them. Working byte by byte cannot split a UTF-8 character, whose bytes are
        // all 0x80 or above when it has more than one.
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
    }
    r = ConverterEntidadesXML(r, false, true);
    // One pass only shortens a run, so it is repeated until no pair is left: five blanks become
    // three, then two, then one. Blanks that replaced control characters above are squeezed too.
    if (retirarEspacos) {
        while (r.find("  ") != std::string::npos) r = core::StringReplaceAll(r, "  ", " ");
    }
    // This runs after the entities are encoded, so quebraLinha enters the text exactly as the
    // caller wrote it. It also runs before the trim: with the default ";", a final line break is
    // kept as a semicolon, and "abc" plus LF gives "abc;".
    if (substituirQuebrasLinha) r = TrocarQuebrasDeLinha(r, quebraLinha);
    return core::Trim(r);
}

std::string DecodificarEntidadesXML(std::string_view texto) {
    return core::Trim(ConverterEntidadesXML(texto, true, true));
}

int HexParaInteiro(std::string_view hex) {
    // The limit of eight digits keeps the sum within 32 bits, so the long long below cannot
    // overflow.
    if (hex.empty() || hex.size() > 8) throw core::EConvertError("'" + std::string(hex) + "' não é um valor hexadecimal válido");
    long long v = 0;
    for (char c : hex) {
        int d = DigitoHex(c);
        if (d < 0) throw core::EConvertError("'" + std::string(hex) + "' não é um valor hexadecimal válido");
        v = v * 16 + d;
    }
    // Eight digits can still exceed an int: "7FFFFFFF" passes and "80000000" is refused here.
    if (v > INT_MAX) throw core::EConvertError("'" + std::string(hex) + "' não é um valor hexadecimal válido");
    return static_cast<int>(v);
}

std::string HexParaTexto(std::string_view hex) {
    std::string r;
    // substr shortens the last piece when the length is odd: "414" gives "A" from "41" and then
    // U+0004 from "4".
    for (size_t i = 0; i < hex.size(); i += 2) {
        int codigo = HexParaInteiro(hex.substr(i, 2));
        r += core::FromCodePoint(static_cast<char32_t>(codigo));
    }
    return r;
}

std::string AjustarNro(bool ajustar, std::string_view numero) {
    std::string r = core::Trim(numero);
    // "7" becomes "007" and "42" becomes "042"; longer numbers, empty text and anything with a
    // non-digit come back merely trimmed.
    if (ajustar && SoDigitos(r)) {
        if (r.size() == 1) return "00" + r;
        if (r.size() == 2) return "0" + r;
    }
    return r;
}

std::string DataHoraParaISO(core::TDateTime dataHora) {
    core::DateParts p = core::DecodeDateTime(dataHora);
    std::string r;
    r.reserve(19);
    r += ZerosAEsquerda(p.Year, 4);
    // Each separator is written in front of its own field, so the year stands first and nothing
    // trails the seconds. Fractions of a second are dropped.
    for (const auto& [separador, valor] : {std::pair{'-', p.Month}, std::pair{'-', p.Day}, std::pair{'T', p.Hour},
                                          std::pair{':', p.Minute}, std::pair{':', p.Second}}) {
        r += separador;
        r += ZerosAEsquerda(valor, 2);
    }
    return r;
}

std::string SomenteNumeros(std::string_view texto) { return Digitos(texto); }

bool TextoNumerico(std::string_view texto) { return SoDigitos(texto); }

bool TextoDeCNPJCPF(std::string_view texto) {
    for (char c : core::TrimView(texto))
        if (!((c >= '0' && c <= '9') || c == '.' || c == '/' || c == '-')) return false;
    return true;
}

std::string TextoEntre(std::string_view texto, std::string_view inicio, std::string_view fim) {
    if (inicio.empty() || fim.empty()) return {};
    size_t a = texto.find(inicio);
    if (a == std::string_view::npos) return {};
    a += inicio.size();
    // The search for the end begins after the opening marker, so both markers may be the same
    // text: "|a|b|" between "|" and "|" gives "a".
    size_t b = texto.find(fim, a);
    if (b == std::string_view::npos) return {};
    return std::string(texto.substr(a, b - a));
}

bool IniciaComItemDaLista(std::string_view texto, std::string_view lista) {
    // The items are compared in place, character by character: the writer
    // asks this twice per group.
    std::size_t i = 0;
    // Each round handles one item, with i at its first character. For "ab1" in "|x|ab|", i goes 0
    // (empty item), 1 ("x" differs) and 3, where "ab" matches up to the closing bar.
    while (i < lista.size()) {
        std::size_t k = 0;   // characters of the item that texto begins with
        while (i + k < lista.size() && lista[i + k] != '|' && k < texto.size() && texto[k] == lista[i + k]) ++k;
        // Requiring k > 0 stops an empty item from matching every text. The bar or the list's end
        // must follow, so the item "abc" does not match the text "ab".
        if (k > 0 && (i + k == lista.size() || lista[i + k] == '|')) return true;
        while (i + k < lista.size() && lista[i + k] != '|') ++k;
        i += k + 1;
    }
    return false;
}

int PosExAnsi(std::string_view busca, std::string_view bytes, int inicio) {
    if (busca.empty()) return 0;
    // A start below 1 counts as 1; a start beyond the end of the bytes gives 0.
    size_t de = inicio < 1 ? 0 : static_cast<size_t>(inicio - 1);
    if (de > bytes.size()) return 0;
    size_t p = bytes.find(busca, de);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

bool XmlAssinado(std::string_view xml) {
    std::string l = core::LowerCase(xml);
    size_t p = 0;
    while ((p = l.find('<', p)) != std::string::npos) {
        // Moving p past this "<" makes the next search go forward. A closing tag does not match,
        // since its slash stands where the name would begin.
        size_t q = ++p;
        // An optional namespace prefix ("ds:").
        size_t r = q;
        while (r < l.size() && (std::isalnum(static_cast<unsigned char>(l[r])) || l[r] == '_' || l[r] == '-')) ++r;
        if (r < l.size() && l[r] == ':' && r > q) q = r + 1;
        if (l.compare(q, 9, "signature") == 0) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Bridges to the validators

bool CNPJValido(std::string_view cnpj) { return ValidarCNPJ(std::string(cnpj)).empty(); }

// The validators return a text that is empty when the value is valid, hence the test with empty().
bool CPFValido(std::string_view cpf) { return ValidarCPF(std::string(cpf)).empty(); }

bool InscricaoEstadualValida(std::string_view ie, std::string_view uf) {
    return ValidarIE(std::string(ie), std::string(uf)).empty();
}

// ---------------------------------------------------------------------------
// Field checks

bool CodigoPaisValido(int codigo) {
    static constexpr int kPaises[] = {
        132,  7560, 175,  230,  370,  400,  418,  434,  477,  531,  590,  639,  647,  655,  698,  728,  736,
        779,  809,  817,  833,  850,  876,  884,  2291, 906,  973,  981,  1015, 1058, 1082, 1112, 310,  1155,
        1198, 1279, 1457, 1414, 1490, 1511, 1546, 1376, 1538, 7889, 1589, 1600, 1635, 5118, 7412, 1651, 1694,
        1732, 1775, 8885, 1830, 1872, 1902, 1937, 1961, 1988, 1953, 1996, 2321, 7838, 2356, 2402, 6874, 2445,
        2399, 2437, 2470, 2461, 2453, 2496, 2518, 2534, 2550, 2593, 8702, 2674, 2712, 1619, 2755, 2810, 2852,
        2895, 2917, 2933, 2976, 3018, 3050, 3093, 3131, 3174, 1504, 3379, 3255, 3298, 3344, 3310, 3417, 3450,
        3514, 3557, 3573, 3611, 3654, 3727, 3697, 3751, 3794, 3832, 3867, 3913, 3999, 1508, 3964, 4030, 4111,
        4200, 4235, 4260, 4278, 4316, 4340, 4383, 4405, 4421, 4456, 4472, 4499, 4502, 4525, 4553, 4588, 4618,
        4642, 4677, 3595, 4723, 4740, 4766, 4774, 4855, 4880, 4936, 930,  4995, 4901, 5053, 4944, 4952, 4979,
        4985, 5010, 5070, 5088, 5177, 5215, 5258, 5282, 5312, 5355, 5380, 5428, 5487, 5568, 5665, 5738, 5754,
        5800, 5452, 5762, 5860, 5894, 5932, 5991, 6033, 6114, 6076, 6238, 6254, 6289, 6408, 6475, 6602, 6700,
        6750, 6769, 6858, 6781, 6777, 6904, 6912, 6971, 7102, 7153, 6955, 7005, 7056, 7285, 7358, 7370, 7315,
        7447, 7480, 7501, 7544, 7595, 7641, 7676, 7706, 7722, 7765, 7803, 7919, 7820, 7951, 8001, 8109, 8052,
        8150, 8206, 8230, 8249, 8273, 8281, 8311, 8338, 8451, 8478, 5517, 8486, 8508, 8583, 8630, 8664, 8737,
        8907, 6653,
    };
    static_assert(std::size(kPaises) == 240);
    // Padding lets short codes share the four-digit rule: 132 is read as "0132". A minus sign
    // fails the digit test that follows.
    std::string c = ZerosAEsquerda(codigo, 4);
    if (!SoDigitos(c)) return false;
    int quatro = std::stoi(c);
    // The list comes before the check digit because some listed codes do not satisfy it: 1504
    // gives 4 + 15 + 0 = 19, remainder 8, digit 3 instead of 4.
    for (int p : kPaises)
        if (p == quatro) return true;
    int soma = (c[0] - '0') * 4 + (c[1] - '0') * 3 + (c[2] - '0') * 2;
    int resto = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, so they count as 0.
    // For 1058 the sum is 4 + 0 + 10 = 14, the remainder 3 and the digit 8.
    int dv = resto <= 1 ? 0 : 11 - resto;
    return dv == c[3] - '0';
}

bool CodigoMunicipioValido(int codigo) {
    if (codigo == 9999999) return true;
    std::string c = std::to_string(codigo);
    static constexpr std::string_view kExcecoes = "|2201919|2202251|2201988|2611533|3117836|3152131|4305871|5203939|5203962|";
    // A code that shares its first six digits with an exception is valid only as that exact
    // exception: 2201919 passes and 2201910 fails without reaching the check digit. The leading
    // bar ties the search to the start of an item.
    if (c.size() >= 6 && kExcecoes.find("|" + c.substr(0, 6)) != std::string_view::npos)
        return kExcecoes.find("|" + c + "|") != std::string_view::npos;
    if (c.size() != 7) return false;
    if (!CodigoUFValido(std::stoi(c.substr(0, 2)))) return false;
    if (c.compare(2, 4, "0000") == 0) return false;
    // The final weight 0 keeps the check digit out of its own sum. A two-digit product counts as
    // the sum of its digits. For 3550308 the terms are 3, 1 (from 10), 5, 0, 3 and 0, which make
    // 12; the remainder is 2 and the digit 8.
    static constexpr char kPesos[] = "1212120";
    int soma = 0;
    for (size_t i = 0; i < 7; ++i) {
        int produto = (c[i] - '0') * (kPesos[i] - '0');
        soma += produto >= 10 ? produto / 10 + produto % 10 : produto;
    }
    int resto = soma % 10;
    int dv = resto == 0 ? 0 : 10 - resto;
    return dv == c[6] - '0';
}

bool ItemListaServicoValido(int item) {
    // 1401 splits into group 14 and item 1. The switch holds the item ranges of each group, gaps
    // included, so 714 and 715 are refused.
    int grupo = item / 100, sub = item % 100;
    if (item <= 0 || sub < 1) return false;
    auto em = [&](int de, int ate) { return sub >= de && sub <= ate; };
    switch (grupo) {
        case 1: return em(1, 8);
        case 2: return em(1, 1);
        case 3: return em(2, 5);
        case 4: return em(1, 23);
        case 5: return em(1, 9);
        case 6: return em(1, 5);
        case 7: return em(1, 13) || em(16, 22);
        case 8: return em(1, 2);
        case 9: return em(1, 3);
        case 10: return em(1, 10);
        case 11: return em(1, 4);
        case 12: return em(1, 17);
        case 13: return em(2, 5);
        case 14: return em(1, 13);
        case 15: return em(1, 18);
        case 16: return em(1, 1);
        case 17: return em(1, 6) || em(8, 24);
        case 20: return em(1, 3);
        case 25: return em(1, 4);
        // Groups from 18 to 40 without a case of their own have a single item: 1901 is valid and
        // 1902 is not.
        default: return grupo >= 18 && grupo <= 40 && sub == 1;
    }
}

bool ModeloRefNFValido(int modelo, double versao) {
    if (versao >= 4.0) return modelo == 1 || modelo == 2;
    return modelo == 1;
}

bool InscricaoSuframaValida(std::string_view inscricao) {
    // The check digit is the ninth digit, computed over the first eight with
    // weights 9 to 2 (the validator's SUFRAMA rule); dots and dashes of a
    // formatted registration are ignored.
    std::string d = Digitos(inscricao);
    // The length test must come before d[8] is read; digits after the ninth are ignored.
    if (d.size() < 9) return false;
    return Modulo11(d.substr(0, 8), 2, 9) == d[8] - '0';
}

bool ValidarNumeroDI(std::string_view numero) {
    std::string d = Digitos(numero);
    if (d.size() != 11 && d.size() != 12) return false;
    if (d[0] != '2' && d[0] != '4') return false;
    if (!AnoProximo(d.substr(1, 2))) return false;
    // The last digit checks all the digits before it, whether the number has 11 or 12 of them.
    return Modulo11(d.substr(0, d.size() - 1), 2, 9) == d.back() - '0';
}

bool ValidarNumeroDSI(std::string_view numero) {
    // The text is tested as given, without dropping punctuation, so a number written with a mask
    // fails.
    if (!SoDigitos(numero) || numero.size() != 12) return false;
    return AnoProximo(numero.substr(0, 2));
}

bool ValidarNumeroRE(std::string_view numero) {
    if (!SoDigitos(numero) || numero.size() != 12) return false;
    if (!AnoProximo(numero.substr(0, 2))) return false;
    // The last three digits form a sequence in which 000 is refused.
    int final3 = std::stoi(std::string(numero.substr(9, 3)));
    return final3 >= 1 && final3 <= 999;
}

bool ValidarNumeroDrawback(std::string_view numero) {
    std::string d = Digitos(numero);
    // Dropping the first two of 11 digits brings the year and the check digit to the positions
    // they have in the nine-digit form.
    if (d.size() == 11) d = d.substr(2, 9);
    if (d.size() != 9) return false;
    if (!AnoProximo(d.substr(0, 2))) return false;
    return Modulo11(d.substr(0, 8), 2, 9) == d[8] - '0';
}

bool ValidarNumeroRECOPI(std::string_view numero) {
    std::string d = Digitos(numero);
    if (d.size() != 20) return false;
    // There are two check digits in a chain: the first covers 18 digits, and the second covers
    // those plus the first check digit.
    if (Modulo11(d.substr(0, 18), 1, 18) != d[18] - '0') return false;
    return Modulo11(d.substr(0, 19), 1, 19) == d[19] - '0';
}

bool ValidarNVE(std::string_view) { return true; }

// ---------------------------------------------------------------------------
// Signature support

std::string MontarAssinaturaXML(std::string_view uri, bool comCertificado, std::string_view atributosExtras) {
    std::string extras(atributosExtras);
    if (!extras.empty() && !IsBlank(extras.front())) extras.insert(extras.begin(), ' ');
    // The uri is escaped because it is written inside a quoted attribute.
    std::string referencia = uri.empty() ? std::string() : "#" + ConverterEntidadesXML(uri, false, true);
    std::string r = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"" + extras + ">";
    r += "<SignedInfo>";
    r += "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />";
    r += "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />";
    r += "<Reference URI=\"" + referencia + "\">";
    r += "<Transforms>";
    // The signature lies inside the content it signs, so this transform takes it out before the
    // digest; canonicalization then fixes the bytes of what remains. The order of the two matters.
    r += "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />";
    r += "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />";
    r += "</Transforms>";
    r += "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />";
    r += "<DigestValue></DigestValue>";
    r += "</Reference>";
    r += "</SignedInfo>";
    r += "<SignatureValue></SignatureValue>";
    r += "<KeyInfo>";
    if (comCertificado) r += "<X509Data><X509Certificate></X509Certificate></X509Data>";
    r += "</KeyInfo>";
    r += "</Signature>";
    return r;
}

std::string ExtrairURIDoId(std::string_view xml) {
    size_t de = core::ByteOffset(xml, 6);
    while (true) {
        size_t p = xml.find("Id", de);
        if (p == std::string_view::npos) return {};
        // Advancing before the tests lets each continue below resume after this hit instead of
        // finding it again.
        de = p + 1;
        // An attribute named exactly Id: a blank before it and "=" after it.
        if (p == 0 || !IsBlank(xml[p - 1])) continue;
        size_t q = p + 2;
        while (q < xml.size() && IsBlank(xml[q])) ++q;
        if (q >= xml.size() || xml[q] != '=') continue;
        ++q;
        while (q < xml.size() && IsBlank(xml[q])) ++q;
        if (q >= xml.size() || (xml[q] != '"' && xml[q] != '\''))
            throw EFscDFeException("Não encontrei inicio do URI: aspas inicial");
        // The closing quote must be of the same kind as the opening one, so the other kind may
        // appear within the value.
        size_t fim = xml.find(xml[q], q + 1);
        if (fim == std::string_view::npos) throw EFscDFeException("Não encontrei inicio do URI: aspas final");
        return std::string(xml.substr(q + 1, fim - q - 1));
    }
}

} // namespace nfe
