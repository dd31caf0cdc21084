#pragma once
// General helpers of the invoice chain, second half: reading tags out of an
// XML text without a parser, XML entities, the XML declaration and UTF-8,
// code pages, bytes and hexadecimal, gzip inflation, files and logs.
//
// Text is UTF-8 std::string; positions and counts of text functions are in
// characters, 1-based, 0 meaning "not found". A "byte string" is a
// std::string of raw 8-bit bytes (printer commands, code-page bytes, gzip
// data); byte positions are 1-based byte offsets. The "ANSI" code page is
// Windows-1252.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nfe {

// ---------------------------------------------------------------------------
// XML text

// Content of the first element named tag (case-insensitive). Without the
// whole-element flag: the text between the opening tag's ">" and the closing
// tag's "<"; with it: the element from its "<" to the ">" of its closing tag.
// An element with a namespace prefix ("<ns2:cStat>") is found when no
// unprefixed one is. The name is matched exactly first; only when no exact
// element exists does a longer name that begins with it count. Empty when
// the tag is missing or never closed; never raises.
std::string LerConteudoTag(std::string_view xml, std::string_view tag, bool elementoCompleto = false);
// Tries LerConteudoTag with each name in order; the first trimmed result that
// is not empty (empty when none).
std::string LerConteudoPrimeiraTag(const std::vector<std::string>& tags, std::string_view xml,
                                   bool elementoCompleto = false);
// Text between "<tag>" (no attributes) and the next "</tag>"; to the end of
// the text when not closed; empty without the opening tag.
std::string LerTagSimples(std::string_view xml, std::string_view tag, bool ignorarCaixa = false);

// Decoding (decodificar true): the bytes become text (DecodificarTexto with
// the UTF-8 flag), then every entity reference is replaced in one pass: the
// five XML entities, "&apos;", the Portuguese accented-letter names
// ("&aacute;", "&Ccedil;" ...) and numeric references of any length
// ("&#231;", "&#x2019;"). Decoded text is never decoded again ("&amp;lt;"
// gives "&lt;") and a reference that is not valid stays as written.
// Encoding (decodificar false): the bytes become text the same way, then
// "&", "<", ">", '"' and "'" become "&amp;", "&lt;", "&gt;", "&quot;" and
// "&#39;". The result is UTF-8 text.
std::string ConverterEntidadesXML(std::string_view bytes, bool decodificar, bool utf8 = true);
// The reference that starts at texto[amp] ("&"), decoded as above (the
// accented-letter names only when comAcentos), into decodificado: where it
// ends (just past its ";"), or npos when no valid reference starts there.
size_t DecodificarReferencia(std::string_view texto, size_t amp, bool comAcentos, std::string& decodificado);
// "&", "<", ">", '"' and "'" become "&amp;", "&lt;", "&gt;", "&quot;" and
// "&#39;"; every other byte stays as it is.
std::string CodificarEntidadesXML(std::string_view texto);
// Every occurrence of busca replaced (case-sensitive); the text unchanged
// when busca does not occur or is empty.
std::string SubstituirSeContem(std::string_view texto, std::string_view busca, std::string_view substituto);

// True when the first 50 characters declare the UTF-8 encoding
// (encoding="utf-8" or encoding='utf-8', any case, blanks around "=").
bool TemDeclaracaoUTF8(std::string_view texto);
// The XML as UTF-8 with the declaration <?xml version="1.0" encoding="UTF-8"?>:
// unchanged when it already declares UTF-8; an existing declaration of
// another encoding is replaced, never doubled.
std::string ConverterParaXMLUTF8(std::string_view xml);
// For an XML that declares UTF-8: its bytes decoded (DecodificarUTF8OuAnsi)
// and the declaration removed; otherwise unchanged.
std::string ConverterDeXMLUTF8(std::string_view xml);
// From the first "<?" to the next "?>", both included; empty without them.
std::string ObterDeclaracaoXML(std::string_view texto);
std::string RemoverDeclaracaoXML(std::string_view texto);

// Next tag at or after character position inicio: the text from its "<" to
// its ">" lower-cased, and the character position of its "<" (0 and an empty
// tag when there is none).
void AcharProximaTag(std::string_view texto, int inicio, std::string& tag, int& posicao);
std::string RemoverTags(std::string_view texto);
std::string RemoverTexto(std::string_view remover, std::string_view texto);
// Occurrences, overlapping ones included ("aa" occurs twice in "aaa"); 0 for
// an empty search text.
int ContarOcorrencias(std::string_view texto, std::string_view busca);
// Byte position of the last occurrence, 0 when none.
int UltimaPosicao(std::string_view busca, std::string_view bytes);
// The first candidate (in candidate order) that occurs in the text; " " when
// none does.
std::string AcharSeparador(std::string_view texto, std::string_view candidatos = ";,|");
// Appends the parts of the text between delimiters to the list (each part
// whole, blanks included) and returns their number; an empty text appends
// nothing.
int DividirTexto(std::string_view texto, char delimitador, std::vector<std::string>& lista);

// ---------------------------------------------------------------------------
// Encodings and code pages. Code page 0 is the ANSI code page (1252), 65001
// is UTF-8; the conversions are core::CodePage's (the printer pages and the
// other Windows code pages known to iconv: 1250, 1251, 866, 28592 ...). An
// unknown code page raises core::Exception.

// Text as UTF-8 bytes (text that is not valid UTF-8 is taken as ANSI).
std::string TextoParaUTF8(std::string_view texto);
// The bytes as UTF-8 when they are valid UTF-8, else decoded as ANSI.
std::string DecodificarUTF8OuAnsi(std::string_view bytes);
std::string AnsiParaTexto(std::string_view bytes);
std::string DecodificarTexto(std::string_view bytes, bool utf8);
// Unmappable characters become '?'.
std::string TextoParaPaginaDeCodigo(std::string_view texto, int paginaDeCodigo);
std::string PaginaDeCodigoParaTexto(std::string_view bytes, int paginaDeCodigo);
std::string ConverterPaginaDeCodigo(std::string_view bytes, int paginaDestino, int paginaOrigem = 0);

// ---------------------------------------------------------------------------
// Bytes

// The one-byte string with that code (0-255; other values keep their low byte).
std::string CodigoParaCaractere(int codigo);
// Bit 0 is the least significant; bits outside 0-31 are never set.
bool TestarBit(int64_t valor, int bit);
// n bytes, least significant first (n <= 0 gives ""; only the low n bytes
// of the value are written).
std::string InteiroParaBytes(int64_t valor, int n);
std::string BytesParaHex(std::string_view bytes);
// The trimmed text in pairs of hexadecimal digits, one byte per pair; a pair
// that is not hexadecimal gives a blank (32); a final single digit is ignored.
std::string HexParaBytes(std::string_view hex);
// XOR of each byte with the key byte at the same position (the key repeats);
// a byte equal to its key byte is kept, so no zero byte is produced and a
// second call with the same key restores the data. Raises core::Exception
// on an empty key.
std::string EmbaralharComChave(std::string_view dados, std::string_view chave);

// Default cap of DescompactarGZip: 64 MiB, far above any invoice document.
inline constexpr std::size_t kLimiteDescompactacaoGZip = 64u * 1024u * 1024u;
// Inflates a gzip (RFC 1952) stream (several members are joined). A damaged,
// truncated or empty stream, data after the end, or output above the cap
// raise EFscDFeException with a Portuguese message.
std::string DescompactarGZip(std::string_view dados, std::size_t limite = kLimiteDescompactacaoGZip);
// An inflater that keeps its state between streams, for the many small
// documents of one reply (a fresh state per document costs more than the
// document). One thread at a time.
class TDescompactadorGZip {
public:
    TDescompactadorGZip();
    ~TDescompactadorGZip();
    TDescompactadorGZip(const TDescompactadorGZip&) = delete;
    TDescompactadorGZip& operator=(const TDescompactadorGZip&) = delete;
    // As DescompactarGZip; Descompactados receives the bytes inflated, also
    // when it raises: above limite only when the cap was what stopped it.
    std::string Descompactar(std::string_view dados, std::size_t limite, std::size_t& Descompactados);

private:
    struct TEstado;
    std::unique_ptr<TEstado> FEstado;
};

// ---------------------------------------------------------------------------
// Files

// Folder of the running program, ending in the path delimiter.
std::string PastaDaAplicacao();
// The trimmed path with a final delimiter: nothing is added to an empty path
// or to one that already ends in "/" or "\"; a path written with
// backslashes only gets "\", any other gets "/".
std::string IncluirBarraFinal(std::string_view caminho);
// Clears the list and adds every entry of the mask's folder whose name
// matches the mask's file part ("*" and "?", case-insensitive), files and
// folders alike, sorted by name; each preceded by the mask's folder when
// comPasta is set.
void ListarArquivos(std::string_view mascara, std::vector<std::string>& lista, bool comPasta = true);
bool ExistemArquivos(std::string_view mascara);
// With adicionar: appends to the file, creating it when missing (other
// writers wait on an exclusive lock meanwhile). Without it: replaces the file
// atomically (temporary file and rename), so a crash never leaves half a
// document. With quebraLinha, CR LF follows the bytes. Raises core::EFileError.
void GravarEmArquivo(const std::string& arquivo, std::string_view bytes, bool adicionar = false,
                     bool quebraLinha = true);
// Appends the line and CR LF to the log file (with traduzir, through
// TraduzirNaoImprimiveis first). Nothing for an empty name. Logging never
// stops the caller: every error is swallowed.
void GravarLinhaDeLog(const std::string& arquivo, std::string_view linha, bool traduzir = false);
// Control bytes as readable names ("[ESC]", "[LF]"), printable ASCII as
// itself, any other byte as "[" its decimal value "]".
std::string TraduzirNaoImprimiveis(std::string_view bytes);

} // namespace nfe
