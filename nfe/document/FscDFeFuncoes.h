#pragma once
// Document utilities: preparation of a value's text for an XML field, entity
// decoding of a field read back, the field checks of the invoice writer, the
// bridges to the CPF/CNPJ/state-registration validators, the empty XML-DSig
// signature block and the Id extraction of the signing layer.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/DateTime.h"

namespace nfe {

// ---------------------------------------------------------------------------
// Text preparation and small helpers

// Text of an XML field: the text passes through Windows-1252 (characters it
// lacks become '?'); with retirarAcentos the accents go (RemoverAcentos);
// control characters that XML 1.0 forbids become blanks; the entities are
// encoded ("&amp;", "&lt;", "&gt;", "&quot;", "&#39;"); with retirarEspacos
// runs of blanks become one; with substituirQuebrasLinha line breaks become
// quebraLinha (TrocarQuebrasDeLinha); the result is trimmed.
std::string TratarTextoXML(bool retirarEspacos, std::string_view texto, bool retirarAcentos,
                           bool substituirQuebrasLinha = true, std::string_view quebraLinha = ";");
// True when TratarTextoXML gives the text back as it is: printable ASCII
// with no markup character, no blank at either end and, when runs of blanks
// are squeezed, no two blanks together.
bool TextoXMLPronto(bool retirarEspacos, std::string_view texto);
// A field's text as read from the XML: every entity reference decoded in one
// pass (the five XML entities and numeric references of any length,
// "&#231;", "&#xE7;", "&#x2019;"), then trimmed. Decoded text is not decoded
// again ("&amp;lt;" gives "&lt;"); a reference that is not valid stays as
// written. Never raises.
std::string DecodificarEntidadesXML(std::string_view texto);
// Raises core::EConvertError on a text that is not 1 to 8 hexadecimal digits
// or exceeds the int range.
int HexParaInteiro(std::string_view hex);
// One character per pair of hexadecimal digits (the character with that
// code, U+0000-U+00FF); a final single digit gives a character of its own.
// Raises core::EConvertError on a digit that is not hexadecimal.
std::string HexParaTexto(std::string_view hex);
// The trimmed number; with ajustar, a one-digit number gets "00" in front
// and a two-digit number "0".
std::string AjustarNro(bool ajustar, std::string_view numero);
// "yyyy-mm-ddThh:nn:ss".
std::string DataHoraParaISO(core::TDateTime dataHora);
template <class T>
T EscolherValor(bool condicao, const T& seVerdadeiro, const T& seFalso) {
    return condicao ? seVerdadeiro : seFalso;
}
std::string SomenteNumeros(std::string_view texto);
// Not empty and only digits.
bool TextoNumerico(std::string_view texto);
// True when the text, blanks at its ends aside, is a CNPJ or CPF as people
// write it: digits, with or without the dots, slash and hyphen of its mask.
// The empty text is one too (no identifier given); a letter, or any other
// sign, makes it none: dropping them would leave the digits of another
// number.
bool TextoDeCNPJCPF(std::string_view texto);
// After the first inicio, up to the next fim; empty when either is missing.
std::string TextoEntre(std::string_view texto, std::string_view inicio, std::string_view fim);
// True when the text begins with an item of a list written "|item|item|"
// (empty items are skipped).
bool IniciaComItemDaLista(std::string_view texto, std::string_view lista);
// Byte position of busca at or after byte position inicio (1-based); 0 when none.
int PosExAnsi(std::string_view busca, std::string_view bytes, int inicio = 1);
// True when the XML holds a Signature element (any case, any namespace prefix).
bool XmlAssinado(std::string_view xml);

// ---------------------------------------------------------------------------
// Bridges to the validators (an empty value is never valid)

bool CNPJValido(std::string_view cnpj);
bool CPFValido(std::string_view cpf);
bool InscricaoEstadualValida(std::string_view ie, std::string_view uf);

// ---------------------------------------------------------------------------
// Field checks

// Listed country codes, or a fourth digit that is the mod-11 check digit of
// the first three (weights 4, 3, 2).
bool CodigoPaisValido(int codigo);
// 9999999, one of the nine municipalities created with an irregular code,
// or 7 digits with a known state code, digits 3-6 not "0000" and the IBGE
// check digit.
bool CodigoMunicipioValido(int codigo);
// Item of the service list written as an integer (1.01 as 101).
bool ItemListaServicoValido(int item);
// From layout 4.00 models 1 and 2, before it only 1.
bool ModeloRefNFValido(int modelo, double versao);
// At least 9 digits (dots and dashes are ignored) whose ninth is the mod-11
// check digit of the first eight (weights 9 to 2). Never raises.
bool InscricaoSuframaValida(std::string_view inscricao);
// The year checks below accept the current year (core::Now) and the years
// right before and after it.
bool ValidarNumeroDI(std::string_view numero);
bool ValidarNumeroDSI(std::string_view numero);
bool ValidarNumeroRE(std::string_view numero);
bool ValidarNumeroDrawback(std::string_view numero);
bool ValidarNumeroRECOPI(std::string_view numero);
bool ValidarNVE(std::string_view codigo);

// ---------------------------------------------------------------------------
// Signature support

// The empty XML-DSig block (no line breaks) that the signer fills: C14N 1.0,
// RSA-SHA1, SHA-1, a Reference to "#" + uri (URI="" for an empty uri), and
// X509Data only when comCertificado is set. atributosExtras is written after
// the namespace declaration, separated by a blank.
std::string MontarAssinaturaXML(std::string_view uri, bool comCertificado = true,
                                std::string_view atributosExtras = "");
// Value of the first Id attribute at or after the sixth character (quoted
// with " or '); empty when there is none. Raises EFscDFeException when the
// opening or the closing quote is missing.
std::string ExtrairURIDoId(std::string_view xml);

} // namespace nfe
