#pragma once
// General text, number and date helpers of the invoice layer: fixed-width
// padding and cutting, word wrapping, number and date formatting with fixed
// separators, tolerant number conversion, character filters and accent
// removal. Text is UTF-8; every length, width and position counts characters.
// Nothing here depends on the process locale.
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/DateTime.h"

namespace nfe {

// ---- padding, cutting and layout ----

// Number of characters of the text.
int TamanhoTexto(std::string_view texto);
// The text followed by fill characters up to `tamanho`; a longer text is cut
// to its first `tamanho` characters. A length of 0 or less gives "".
std::string PreencherADireita(std::string_view texto, int tamanho, char32_t caractere = U' ');
// Fill characters followed by the text up to `tamanho`; a longer text is cut
// to its first `tamanho` characters (the left part is kept).
std::string PreencherAEsquerda(std::string_view texto, int tamanho, char32_t caractere = U' ');
// Half the missing width (rounded down) as fill on the left, the rest on the
// right; a longer text is cut to its first `largura` characters.
std::string Centralizar(std::string_view texto, int largura, char32_t caractere = U' ');
// The text cut to `largura`; without a separator in it, padded on the right.
// Otherwise trimmed, and every separator replaced by fill characters so that
// the result is exactly `largura` characters wide (when the text has room):
// each separator gets the same share, the last ones one more when the share
// does not divide. A separator equal to the fill character works too, and no
// other character of the text is ever taken for a separator.
std::string PreencherNosSeparadores(std::string_view texto, int largura, std::string_view separador,
                                    char32_t caractere = U' ');
// The trimmed text padded on the left with "0" (or cut to its first
// `tamanho` characters).
std::string PreencherComZeros(std::string_view texto, int tamanho);
// The decimal text of the value through PreencherComZeros: 42 to 5 gives
// "00042"; a longer number keeps its first digits (12345 to 3 gives "123") and
// a negative one gets the zeros in front of its sign (-5 to 4 gives "00-5").
std::string InteiroComZerosAEsquerda(int64_t valor, int tamanho);
std::string InteiroParaTextoComZeros(int64_t valor, int tamanho);
// The text without its leading "0" characters; the last character always
// stays ("000" gives "0").
std::string RemoverZerosAEsquerda(std::string_view texto);
// Word wrap at `largura` characters, lines joined with CR LF. The text goes
// through the ANSI code page first. A line ends after the last break
// character that fits (it stays at the end of the line), or is cut hard at
// the width when there is none; a break character that falls just past the
// width is dropped instead, so no line is ever wider than `largura`. Existing
// line breaks stay, blank lines included; break characters at the start of
// every line after the first are dropped. A width of 0 or less only converts
// the line breaks.
std::string QuebrarLinhas(std::string_view texto, int largura, char32_t caractereQuebra = U' ');
// Line breaks (CR LF, LF or CR) replaced by `separador`; a separator that is
// LF (or CR) leaves the LFs (or CRs) as they are. A text that is blank after
// trimming comes back unchanged; the result is not trimmed.
std::string TrocarQuebrasDeLinha(std::string_view texto, std::string_view separador);

// ---- numbers ----

// The trimmed text read as a number, with '.' or ',' as the decimal
// separator (at most one of them; no thousands separators). Raises
// core::EConvertError on a text that is not a number.
double TextoParaFloat(std::string_view texto);
// TextoParaFloat, or `padrao` when the text is empty or not a number.
double TextoParaFloatPadrao(std::string_view texto, double padrao);
// The value formatted with the mask ('0', '#', '.', ',' and literals; the
// general 15-digit form when the mask is empty), without thousands
// separators, with `separadorDecimal` as the decimal character. Rounds half
// away from zero on the exact value; a negative value that rounds to zero has
// no sign. 1234.5 with '.' and "0.00" gives "1234.50".
std::string FloatParaTexto(double valor, char separadorDecimal, std::string_view mascara);
// The same with the arguments in the order (decimal character, mask, value).
std::string FloatParaTexto(char separadorDecimal, std::string_view mascara, double valor);
// "0" for 0 decimals or less; otherwise "," when grouping, then "0." and one
// "0" per decimal (2 with grouping gives ",0.00").
std::string MascaraDecimal(int decimais, bool separadorMilhar = false);
// The value with the mask (",0.00" when empty), ',' as the decimal and '.' as
// the thousands separator: 1234.5 gives "1.234,50".
std::string FormatarFloatBR(double valor, std::string_view mascara = "");
// 0 when |valor1 - valor2|, rounded half away from zero to 9 decimals, is
// not above the tolerance; otherwise 1 when valor1 >= valor2, else -1.
int CompararValores(double valor1, double valor2, double tolerancia);
bool FloatEhZero(double valor);
bool FloatNaoZero(double valor);

// ---- dates ----

// The date-time with the mask ("DD/MM/YYYY hh:nn:ss" when empty), '/' as
// date and ':' as time separator.
std::string FormatarDataHoraBR(core::TDateTime dataHora, std::string_view mascara = "");
std::string FormatarDataHoraBR(std::string_view mascara, core::TDateTime dataHora);
// The date part only (fraction dropped), "DD/MM/YYYY" when the mask is empty.
std::string FormatarDataBR(core::TDateTime data, std::string_view mascara = "");
std::string FormatarDataBR(std::string_view mascara, core::TDateTime data);
// A trimmed "YYYYMMDDhhnnss" text to a date-time; a missing or non-numeric
// part counts as 0; 0 when the parts do not form a valid date and time.
core::TDateTime TextoParaDataHora(std::string_view texto);

// Format settings. This system never takes them from the machine's locale:
// the process-wide settings are a fixed record with the values of a
// Brazilian installation, and CriarFormatSettings gives a copy that a caller
// may change locally.
struct TFormatSettings {
    std::string CurrencyString = "R$";
    uint8_t CurrencyFormat = 2;   // "R$ 1"
    uint8_t NegCurrFormat = 9;    // "-R$ 1"
    char ThousandSeparator = '.';
    char DecimalSeparator = ',';
    uint8_t CurrencyDecimals = 2;
    char DateSeparator = '/';
    std::string ShortDateFormat = "dd/MM/yyyy";
    std::string LongDateFormat = "dddd, d 'de' MMMM 'de' yyyy";
    char TimeSeparator = ':';
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string ShortTimeFormat = "hh:mm";
    std::string LongTimeFormat = "hh:mm:ss";
    uint16_t TwoDigitYearCenturyWindow = 50;
    char ListSeparator = ';';
};
const TFormatSettings& FormatSettingsDoProcesso();
void CriarFormatSettings(TFormatSettings& formatSettings);
TFormatSettings CriarFormatSettings();

// ---- character tests and filters ----

bool EhDigito(char32_t c);          // '0' to '9'
bool EhLetra(char32_t c);           // 'A' to 'Z' and 'a' to 'z', no accented letters
bool EhLetraOuDigito(char32_t c);
// True when the text is not empty and every character is a digit.
bool TodosDigitos(std::string_view texto);
std::string SomenteDigitos(std::string_view texto);
std::string SomenteLetrasEDigitos(std::string_view texto);
// A set of characters by their Windows-1252 ("ANSI") code positions.
using TConjuntoCaracteres = std::bitset<256>;
// The set of the characters of a UTF-8 text (those ANSI cannot hold are left out).
TConjuntoCaracteres ConjuntoDeCaracteres(std::string_view caracteres);
// The characters of the text whose ANSI position is in the set; characters
// that ANSI cannot hold are dropped.
std::string SomenteCaracteresDoConjunto(std::string_view texto, const TConjuntoCaracteres& conjunto);
bool TextoVazio(std::string_view texto);
bool TextoPreenchido(std::string_view texto);
// Accented Latin letters folded to plain letters (through the ANSI code
// page); bytes 8, 10, 13 and 32 to 126 stay and every other character
// becomes a blank (a TAB too). A character that ANSI lacks becomes "?".
std::string RemoverAcentos(std::string_view texto);
// One ANSI (Windows-1252) byte without its accent: 192-196 'A', 199 'C',
// 200-203 'E', 204-207 'I', 209 'N', 210-214 'O', 217-220 'U', and the same in
// lower case; any other byte comes back unchanged.
char LetraSemAcento(char c);
// The text converted to the ANSI code page and back: characters it lacks
// become "?".
std::string NormalizarParaAnsi(std::string_view texto);
// The text unchanged; the invoice layer passes its literal messages through it.
std::string TextoNativo(std::string_view texto);

} // namespace nfe
