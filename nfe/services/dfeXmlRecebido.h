#pragma once
// XML received from a server, read safely: a linear look at the text before
// libxml2 gets it (libxml2 checks the attributes of an element pairwise and
// looks every prefix up among all declarations in scope, so a few megabytes
// of attributes or namespace declarations would keep it busy for minutes),
// the SOAP envelope taken apart without building its tree, and the check
// of a downloaded note before it is saved under its key.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nfe {

// Most attributes (namespace declarations included) one element may carry,
// and most namespace declarations in scope at any element. Real replies
// carry a handful.
inline constexpr std::size_t kMaximoAtributosPorElemento = 256;
inline constexpr std::size_t kMaximoNamespacesEmVigor = 256;
// Most nodes the parser may make of one text: elements, attributes (each
// with the text it holds: two), runs of text, comments, processing
// instructions and CDATA sections. The largest real reply is a download of
// ten notes written out in full: ten notes of 990 items as issuers write
// them, indented, are about 1.6 million nodes (an item about 157: its 52
// elements, their texts and the indentation between them); the limit
// leaves room for items two and a half times heavier. Replies are taken
// apart without building a tree, so what one costs while it is read
// follows its size, not its nodes: any reply under the transport cap
// (32 MiB) stays under 400 MB (BM_PicoDeMemoria).
inline constexpr std::size_t kMaximoNosPorTexto = 4'000'000;

// Empty when libxml2 may be given the text; otherwise why it may not. One
// walk over the text's pieces, the tag reader's, memory bounded whatever it
// holds.
std::string ProblemaAntesDaLeitura(std::string_view Texto);

// How many elements of one name (the reply's items: "docZip") a reply
// document may hold: as many as the service ever sends.
inline constexpr std::size_t kSemLimiteDeItens = static_cast<std::size_t>(-1);
struct TItensDaResposta {
    // Local name of the items, in any namespace, at any depth.
    std::string Nome;
    std::size_t Maximo = kSemLimiteDeItens;
};

// The first element named Documento (local name) inside the Body of a SOAP
// envelope (1.1 or 1.2, any prefix), or found as escaped text inside the
// wrapper: as the reply wrote it (its own bytes, in UTF-8: a reply in
// another encoding is converted first), with the inherited namespaces it
// uses declared on its start tag, so a signed part keeps its canonical
// form. Empty when the reply is not a SOAP envelope, is ill-formed, has a
// DOCTYPE or holds no such document. Raises ERespostaRecusada when
// ProblemaAntesDaLeitura refuses the reply, or when the document holds
// more than Itens.Maximo elements named Itens.Nome (the reading stops at
// the first one past it: "Resposta recusada antes da leitura: ..."); raises
// EFscDFeException naming its reason when the Body holds a SOAP Fault,
// whatever the Fault carries.
std::string ExtrairDocumentoSoap(const std::string& Resposta, const std::string& Documento,
                                 const TItensDaResposta& Itens = {});

// The content of the SOAP Body: its child elements as written, each with
// the inherited namespaces it uses declared on it. Falha becomes true when
// the Body holds a SOAP Fault; nullopt when the reply is not a SOAP
// envelope or is ill-formed. Raises ERespostaRecusada when
// ProblemaAntesDaLeitura refuses the reply.
std::optional<std::string> ConteudoCorpoSoap(const std::string& Resposta, bool& Falha);

// Empty when the text is exactly one NF-e (an NFe or nfeProc element of the
// NF-e namespace, with one infNFe) whose own key (its Id without "NFe") is
// Chave, well-formed and without DOCTYPE, and whose signature references
// ("#" + Id: every Reference outside the nfeProc's protNFe, so a second
// signature in NFe that points elsewhere is refused) and protocol (its
// chNFe) name that same key; otherwise why it is not. The authority's own
// signature of its protocol (inside protNFe, over infProt) names no key and
// is not looked at.
std::string ProblemaNaNotaBaixada(const std::string& Nota, const std::string& Chave);

// Most items kept of a reply whose layout sets no bound on them (the
// taxpayer register's infCad, the events of one invoice in the situation
// reply): the first ones are read and kept, the others only counted, so
// what a reply costs never follows how many empty items it lists.
inline constexpr std::size_t kMaximoItensGuardados = 10'000;
// The line a message and the log give about the Quantos items named Item
// that a reply brought past those kept; empty when there were none.
std::string AvisoDeItensNaoGuardados(std::string_view Item, std::size_t Quantos);

// The encoding an XML parser reads the text in when it is not UTF-8, as its
// byte-order mark or its declaration names it ("ISO-8859-1", "UTF-16LE",
// also one the parser has no converter for, as declared); empty for UTF-8
// (also when nothing says otherwise). Reads the prolog only.
std::string CodificacaoDoXml(std::string_view Texto);

// Texto in UTF-8: a text in another encoding (CodificacaoDoXml) is converted
// as the parser reads it (a UTF-8 byte-order mark before its declaration
// passed over) and its declaration replaced by
// <?xml version="1.0" encoding="UTF-8"?>; a text in UTF-8 stays as it is.
// False, Texto unchanged, when it cannot be converted (bytes its encoding
// does not have, an encoding nobody knows).
bool ConverterXmlParaUTF8(std::string& Texto);

// Most bytes of one text from a reply that a message or a log line shows.
inline constexpr std::size_t kMaximoTextoVisivel = 2000;

// Text from a reply as it may appear in a message or a log line: every
// control character (below U+0020, DEL, U+0080-U+009F) and the Unicode line
// and paragraph separators shown as a bracketed name ("[CR]", "[LF]",
// "[U+2028]"), so a reply can never start a line of its own; the rest as
// it is. Past kMaximoTextoVisivel bytes it is cut (never inside a
// character) and ends in "[... mais N bytes]".
std::string TextoVisivel(std::string_view Texto);

} // namespace nfe
