#pragma once
// Tag reader: reads values out of an XML text by plain text search, without
// a parser. A caller walks a document top-down: rExtrai takes a group at
// level 1 from the whole text, rCampo reads its fields, rExtrai at level 2
// takes a sub-group from the level-1 group, and so on. Missing groups and
// fields give an empty text, 0 or the empty date; they never raise.
//
// Text is UTF-8. Marks are searched byte by byte (they are ASCII, so they
// never split a character); field tags are compared without regard to ASCII
// case, group and attribute marks are case-sensitive. Every search skips
// comments, processing instructions and CDATA sections, so what a document
// holds there is never taken for markup: a value is read only from the
// elements an XML parser (and a signature) sees.
//
// Groups, fields and attributes are found by one walk over the tags, with
// the namespaces declared along the way: an element counts when it is
// written without a prefix or with any prefix bound to the NF-e namespace
// (or to the signature's, or to none), so "<nfe:cStat>" under
// xmlns:nfe="...portalfiscal..." and "<cStat xmlns=\"...portalfiscal...\">"
// are the reply's cStat. Inside the document (from its first element of
// those namespaces on), an element of another namespace or with a prefix
// bound nowhere is an extension element: neither it nor anything in it is
// taken. Elements around the document (a SOAP envelope and its wrappers, or
// a request of another namespace) are taken and walked through. A group
// keeps the declarations in scope where it starts, so a
// sub-group or a field read from it resolves its prefixes as in the whole
// document; a Grupo the caller assigns is read with those of the last
// group extracted, its own declarations first.
#include <array>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeGerador.h"

namespace nfe {

class TLeitor {
public:
    static constexpr int NumeroNiveis = 10;

    TLeitor() = default;

    // The whole document.
    std::string Arquivo;
    // The current group: what rCampo, rCampoCNPJCPF and rAtributo search.
    std::string Grupo;

    // Arquivo := the file's text (UTF-8, or Windows-1252 when the bytes are not
    // UTF-8; a byte-order mark is dropped), each line followed by CR LF.
    // Raises core::EFileError when the file cannot be read.
    bool CarregarArquivo(const std::string& CaminhoArquivo);
    // Arquivo := the stream's whole content, decoded as above.
    bool CarregarArquivo(std::istream& Stream);

    // Namespace declarations in scope: (prefix, URI), the empty prefix for
    // the default namespace; a later one hides an earlier one.
    using TNamespaces = std::vector<std::pair<std::string, std::string>>;
    // The elements open at a point of a walk over a text, with the
    // declarations they make.
    struct TEscopo {
        TNamespaces Declaracoes;
        // Per open element: how many declarations came before its own (the
        // top bit set when it lies in the document), and whether it is (or
        // lies inside) an extension element.
        std::vector<std::pair<size_t, bool>> Abertos;
        size_t Estrangeiros = 0;
    };

    // The item-th element named TagInicio, tags included: its start tag
    // "<" + TagInicio, or with any prefix ("<n:docZip" for "docZip"; a name
    // asked with its prefix, "env:Body", only as written), followed by a
    // blank, "/" or ">" (TagInicio may go on with the start of the tag's
    // attributes as written, "det nItem=\"1\""), up to the first end tag of
    // TagFim (the name of TagInicio when empty; with the start tag's prefix)
    // after it. An empty element ("<docZip .../>") is its start tag; an
    // element that never closes is its start tag (the rest of the text when
    // that never ends) and no element follows it. Empty when not found. The
    // earlier elements are passed over whole, so an empty one never takes
    // in the next. Taken from the level nivel - 1 (level 0 is Arquivo),
    // stored at level nivel and in Grupo. A name asked without a prefix is
    // found under the namespace rules above; one asked with its prefix is
    // found as written in any namespace. nivel outside 1..9 raises
    // core::EListError. The text returned is the one stored at the level. A
    // group whose elements or attributes use prefixes that only the text
    // around it declares carries their declarations on its start tag, so it
    // can be saved or put in another document as it is.
    const std::string& rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim = "", int item = 1);

    // Where a walk over the elements of one tag stands (see rExtraiProximo).
    struct TPercurso {
        // Bytes of the level's text already walked.
        size_t Posicao = 0;
        // The walk has ended.
        bool Fim = false;
        // The elements open at Posicao.
        TEscopo Escopo;
    };
    // The next element of a walk over a level: the n-th call with the same
    // Percurso (a fresh one per walk) gives what rExtrai(nivel, TagInicio,
    // TagFim, n) gives, but goes on just past the previous element instead
    // of passing over the earlier ones again, so a whole walk reads the
    // level's text once. The walk ends (empty) after an element that never
    // closes or when none is left. Level nivel - 1 must stay unchanged
    // during the walk; deeper levels may be used freely.
    const std::string& rExtraiProximo(int nivel, const std::string& TagInicio, TPercurso& Percurso,
                               const std::string& TagFim = "");
    // What lies between the start tag and the end tag of a group as rExtrai
    // gives it, as written; empty for an empty element or one that never
    // closes.
    static std::string_view Conteudo(std::string_view Grupo);
    // Its Conteudo taken out as a text of its own: the namespaces it uses
    // that only the group's start tag or the text around the group declare
    // (Fora: ContextoDoGrupo() of the reader that took the group), the
    // default namespace included, are declared on its first element, so a
    // document written inside another (a note inside procNFe, which takes
    // the reply's default namespace) keeps its names' namespaces.
    static std::string ConteudoComoDocumento(std::string_view Grupo, const TNamespaces& Fora = {});
    // The declarations in scope where Grupo starts (outside it), as the
    // last group extracted left them.
    const TNamespaces& ContextoDoGrupo() const { return FContextoGrupo; }
    // The text of a group as an XML reader reads it (for base64 content):
    // its Conteudo without comments and processing instructions, CDATA
    // sections as written, references decoded, trimmed.
    static std::string TextoDoGrupo(std::string_view Grupo);
    // The content of the first TAG element of Grupo (any ASCII case, under
    // the namespace rules above, no attribute but namespace declarations),
    // up to its end tag, without comments, trimmed and converted by Tipo:
    // text (entities decoded and CDATA sections unwrapped; tcEsp as
    // written), integer, floating value, date or date-time.
    // Empty when absent or when a TAGparada element comes first (TAGparada
    // may list several names, separated by blanks: the items of a reply,
    // whose fields are never the reply's own). An impossible date
    // raises core::EConvertError; tcBoolStr raises core::Exception.
    TValorCampo rCampo(TdfeTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada = "");
    // The CNPJ field of Grupo, or the CPF field when the CNPJ is empty.
    std::string rCampoCNPJCPF(const std::string& TAGparada = "");
    // The value, between double or single quotes, of the attribute named
    // Atributo ("Id" or "Id="; names are compared whole, so "xId" is not
    // "Id"), entities decoded and leading blanks dropped: of the first
    // element named Tag in Grupo (see rExtrai; a leading "<" is dropped)
    // when Tag is given, else of the first start tag of Grupo that carries
    // it. "Reference URI" names the element and its attribute. Tags inside
    // comments, processing instructions and CDATA sections, and extension
    // elements, are not looked at. Empty when not found.
    TValorCampo rAtributo(const std::string& Atributo, const std::string& Tag = "");
    // Position of the first occurrence of Marca in Texto at or after De that
    // lies outside comments, processing instructions and CDATA sections (a
    // mark at the opening of one is inside it); npos when none, also when an
    // unclosed one hides the rest. Texto must start outside them.
    static size_t Procurar(std::string_view Texto, std::string_view Marca, size_t De = 0);
    // Position of the "<" of the next tag, start or end, at or after De:
    // comments, processing instructions, CDATA sections and declarations
    // are passed over; npos when no tag is left or an unclosed comment or
    // section hides the rest. De must stand outside them.
    static size_t ProximaMarca(std::string_view Texto, size_t De = 0);
    // The text with every tag written the way a canonical form writes it:
    // blanks, tabs and line breaks inside a tag become one blank between
    // the name and each attribute, none around "=" and none before ">" or
    // "/>" ("<vNF >" reads as "<vNF>"). Attribute values, text, comments,
    // processing instructions and CDATA sections stay as they are.
    static std::string NormalizarMarcacao(std::string_view Texto);
    // An element's content without its comments and processing instructions
    // (CDATA sections are kept as written).
    static std::string SemComentarios(std::string_view Conteudo);
    // The text of content written as CDATA sections and plain text: the
    // sections' contents as they are, the plain parts with their entities
    // decoded, nothing trimmed.
    static std::string TextoComCDATA(std::string_view Conteudo);
    // One piece of a text as an XML parser reads it.
    struct TPeca {
        enum class TTipo { Texto, Abertura, Fechamento, Comentario, Instrucao, CDATA, Declaracao };
        TTipo Tipo = TTipo::Texto;
        // Where it lies in the text: [Inicio, Fim).
        size_t Inicio = 0;
        size_t Fim = 0;
        // A tag's name as written (prefix included).
        std::string_view Nome;
        // A start tag that closes itself ("/>").
        bool Vazia = false;
        // False for a tag, comment, instruction or section that never ends
        // (Fim is then the end of the text).
        bool Acabada = true;
    };
    // The piece that starts at De (De < Texto.size()): the text up to the
    // next "<", or the markup that starts there. A walk over a text takes
    // piece after piece, each from the Fim of the one before.
    static TPeca PecaEm(std::string_view Texto, size_t De);
    // A name as written without its prefix ("nfe:NFe" gives "NFe").
    static std::string_view NomeLocal(std::string_view Nome);
    // The attributes of a start tag (a piece of kind Abertura), each given to
    // Visitar(nome, valor as written) until it returns true; values in either
    // quote.
    static void Atributos(std::string_view Texto, const TPeca& Abertura,
                          const std::function<bool(std::string_view, std::string_view)>& Visitar);

    // Where a text fails to be well-formed XML: "linha L, coluna C: " (the
    // column in characters) and what is wrong there ("</zzz> onde se
    // esperava </infNFe>"); empty when it is well-formed. Well-formed here
    // is one document or several one after the other, each a single
    // element, with nothing but blanks, comments, processing instructions
    // and declarations around them (a byte-order mark may open the text);
    // every tag, comment, instruction and CDATA section ends; every element
    // closes with the end tag of its own name, in order. One walk over the
    // text.
    static std::string FalhaDeFormacao(std::string_view Texto);
    // The same for the one element whose start tag begins at De, up to its
    // end tag (lines and columns counted in the whole text).
    static std::string FalhaDeFormacaoDoElemento(std::string_view Texto, size_t De);

    // Character position (from 1) of the last occurrence of SubStr in S; 0
    // when none.
    static int PosLast(const std::string& SubStr, const std::string& S);

    // A file's bytes as text: UTF-8 (a byte-order mark dropped), UTF-16 with a
    // byte-order mark, or else Windows-1252. Line ends are kept.
    static std::string TextoDosBytes(std::string_view bytes);

    // Text stored at a level (0 to 9).
    const std::string& Nivel(int nivel) const;

    // Lets go of Arquivo, Grupo and the text of every level: a reader done
    // with a reply of many megabytes holds no copy of it.
    void Soltar();

private:
    // The group stored at level nivel and in Grupo, trailing blanks dropped,
    // with the declarations in scope where it starts.
    const std::string& GuardarGrupo(int nivel, std::string_view grupo, TNamespaces contexto);

    std::array<std::string, NumeroNiveis> FNivel;
    // The declarations in scope where each level's group starts (level 0:
    // none) and where Grupo's does.
    std::array<TNamespaces, NumeroNiveis> FContexto;
    TNamespaces FContextoGrupo;
};

} // namespace nfe
