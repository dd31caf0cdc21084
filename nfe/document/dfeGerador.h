#pragma once
// XML field writer of every electronic document: groups and typed fields are
// appended to a text buffer, each value formatted by its field type, checked
// for presence, size and (digits-only fields) content. Problems never raise:
// each becomes one alert line in ListaDeAlertas, built from the pattern
// Opcoes.FormatoAlerta. The same calls can fill a pipe-separated TXT form from
// a layout table (LayoutArquivoTXT).
//
// Text is UTF-8 inside the program. Every tag and field appended through
// wGrupo and wCampo passes through Windows-1252, so characters that code page
// lacks become '?' the same way everywhere; sizes count characters.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/Currency.h"
#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"

namespace nfe {

// The value of a field: nothing, text, integer, floating value, currency,
// date-time or boolean. The writer converts it by the field's type; the tag
// reader returns its results in it.
class TValorCampo {
public:
    using Dados = std::variant<std::monostate, std::string, int64_t, double, core::Currency,
                               core::TDateTime, bool>;

    TValorCampo() = default;
    TValorCampo(const char* v) : FDados(std::string(v ? v : "")) {}
    TValorCampo(std::string v) : FDados(std::move(v)) {}
    TValorCampo(std::string_view v) : FDados(std::string(v)) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    TValorCampo(T v) : FDados(static_cast<int64_t>(v)) {}
    template <std::floating_point T>
    TValorCampo(T v) : FDados(static_cast<double>(v)) {}
    TValorCampo(core::Currency v) : FDados(v) {}
    TValorCampo(core::TDateTime v) : FDados(v) {}
    TValorCampo(bool v) : FDados(v) {}

    const Dados& Valor() const { return FDados; }
    bool Vazio() const { return std::holds_alternative<std::monostate>(FDados); }
    bool EhTexto() const { return std::holds_alternative<std::string>(FDados); }

    // Conversions between the kinds; none raises.
    // Text: integers in decimal, floating values in the general form with
    // '.', dates as dd/mm/yyyy (with hh:nn:ss when there is a time), booleans
    // as "True"/"False".
    std::string AsString() const&;
    // A text value is moved out of a temporary (rCampo(...).AsString()), not
    // copied: a long field is held once.
    std::string AsString() &&;
    // 64-bit integer: text must be a whole decimal number (else 0), floating
    // values round half to even (0 when out of range), booleans give 1 or 0.
    int64_t AsInt64() const;
    // The same within the int range (0 outside it).
    int AsInteger() const;
    // Floating value: text is read with '.' or ',' as the decimal separator
    // (else 0); dates give their day count.
    double AsFloat() const;
    core::Currency AsCurrency() const;
    // Date-time: a date-time as it is, numbers as a day count, anything else 0.
    core::TDateTime AsDateTime() const;
    bool AsBoolean() const;

    bool operator==(const TValorCampo&) const = default;

private:
    Dados FDados;
};

// Options of the field writer.
class TGeradorOpcoes {
public:
    char DecimalChar = '.';
    // Check and alert only: nothing is written (neither XML nor TXT).
    bool SomenteValidar = false;
    // One element per line, each line ended by CR LF, indented by level.
    bool IdentarXML = false;
    // Text fields: runs of blanks collapse to one blank.
    bool RetirarEspacos = true;
    // Text fields: accented letters lose their accents.
    bool RetirarAcentos = true;
    // Current indentation level, kept by wGrupo.
    int NivelIdentacao = 0;
    // Blanks per indentation level.
    int TamanhoIdentacao = 3;
    // Decimal fields without fractional part are written as integers, and
    // the separator does not count in the size limits.
    bool SuprimirDecimais = false;
    // A required empty field is written "<tag/>"; when false "<tag></tag>".
    bool TagVaziaNoFormatoResumido = true;
    // Pattern of every alert line; placeholders %TAGNIVEL%, %TAG%, %ID%,
    // %MSG% and %DESCRICAO%.
    std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
    // Kept for the callers; the field writer never reads it.
    std::string QuebraLinha;
};

// A value the writer wrote otherwise than it was given, by one of its
// documented transformations: the text options (RetirarAcentos,
// RetirarEspacos) or a rule of the document's writer (see
// TGerador::RegistrarAjuste).
struct TValorAjustado {
    // The groups open where it was written and the field, separated by "/"
    // ("NFe/infNFe/emit/xNome"; an attribute as ".../obsCont/@xCampo").
    std::string Caminho;
    // The value as given and as written (entities not encoded).
    std::string Antes;
    std::string Depois;
    // What changed it: the option's name ("RetirarAcentos") or the rule.
    std::string Motivo;
};

class TGerador {
public:
    // Alert messages of the field writer.
    static constexpr std::string_view MsgNenhumValor = "Nenhum valor informado";
    static constexpr std::string_view MsgTamanhoMenor = "Tamanho menor que o mínimo permitido";
    static constexpr std::string_view MsgTamanhoMaior = "Tamanho maior que o máximo permitido";
    static constexpr std::string_view MsgConteudoInvalido = "Conteúdo inválido";
    // A value of the TXT form lost its "|" or line breaks.
    static constexpr std::string_view MsgRetiradoDoTXT = "Caractere \"|\" ou quebra de linha retirado do formato TXT";
    // A value no record of the TXT form takes (see AlertarForaDoTXT).
    static constexpr std::string_view MsgForaDoTXT = "Valor sem registro no formato TXT, deixado de fora dele";

    TGerador() = default;

    // The XML written so far (UTF-8 text).
    std::string ArquivoFormatoXML;
    // The TXT form written so far.
    std::string ArquivoFormatoTXT;
    // TXT layout lines; empty means no TXT form is produced. Read when the
    // TXT form starts (its first group) and when the vector is assigned
    // anew; its lines are not watched one by one while a form is written.
    std::vector<std::string> LayoutArquivoTXT;
    // One line per alert, in the order raised.
    std::vector<std::string> ListaDeAlertas;
    // Path of open groups ("<tag>" each, outermost first), for %TAGNIVEL%.
    std::string TagNivel;
    // Upper-cased ID of the group opened last; selects the TXT lines.
    std::string IDNivel;
    TGeradorOpcoes Opcoes;
    // TXT form: while set, a field written with a value that no record of
    // the TXT form takes raises MsgForaDoTXT with the value, so the form
    // never leaves a value out without a word. The invoice writer sets it
    // while it writes the invoice's own groups.
    bool AlertarForaDoTXT = false;
    // While set, every value the text options change (the text of a field
    // or an attribute written through TratarTexto) goes into
    // ValoresAjustados, and so does what the caller notes through
    // RegistrarAjuste. The invoice writer sets it for a document read, whose
    // values it must not change without a word.
    bool RegistrarAjustes = false;
    // The values changed since the list was last emptied (by its owner), in
    // the order written.
    std::vector<TValorAjustado> ValoresAjustados;
    // Namespace prefix of wCampoNFSe and wGrupoNFSe.
    std::string Prefixo;
    // Lists "|item|item|" of tag beginnings kept out of TagNivel, and of tag
    // beginnings that take one extra indentation level off.
    std::string IgnorarTagNivel;
    std::string IgnorarTagIdentacao;

    // Opening tag (TAG with any attributes, ending in "/" for an empty
    // element) or closing tag (TAG beginning with "/").
    void wGrupo(const std::string& TAG, const std::string& ID = "", bool Identar = true);
    // Formats, checks and writes one element.
    void wCampo(TdfeTipoCampo Tipo, std::string_view ID, std::string_view TAG, int min, int max, int ocorrencias,
                const TValorCampo& valor, std::string_view Descricao = "", bool ParseTextoXML = true,
                std::string_view Atributo = "");
    // CNPJ (ID1) or CPF (ID2), chosen by the number of digits. A text that
    // is no CNPJ or CPF (ConferirCNPJCPF) writes nothing.
    void wCampoCNPJCPF(const std::string& ID1, const std::string& ID2, const std::string& CNPJCPF,
                       bool obrigatorio = true, bool PreencheZeros = true);
    // CNPJ of a Brazilian party (cPais 1058); an empty CNPJ element otherwise.
    void wCampoCNPJ(const std::string& ID, const std::string& CNPJ, int cPais, bool obrigatorio);
    void wCampoCPF(const std::string& ID, const std::string& CPF, int cPais, bool obrigatorio);
    // The check every CNPJ or CPF taken from a text passes before it is
    // written: false, with the alert MsgConteudoInvalido followed by the
    // text in brackets under ID, TAG and Descricao, when the text is none
    // (TextoDeCNPJCPF: a letter or another sign in it), and the caller then
    // writes nothing of it; keeping its digits would give another number.
    bool ConferirCNPJCPF(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                         std::string_view texto);
    // The text of a value as wCampo writes it (TratarTextoXML under the
    // options), noting under Campo (a field's name, "@name" for an
    // attribute) what the options changed while RegistrarAjustes is set.
    std::string TratarTexto(std::string_view valor, std::string_view Campo);
    // Notes, while RegistrarAjustes is set, that the field Campo of the
    // group open now was written as depois instead of antes by the rule
    // motivo; nothing when both are the same, or when antes is empty
    // (nothing given, so nothing changed).
    void RegistrarAjuste(std::string_view Campo, std::string_view antes, std::string_view depois,
                         std::string_view motivo);
    // Empties ValoresAjustados and forgets the groups open: a new document
    // starts.
    void LimparAjustes();
    // Adds one alert line (nothing when the trimmed Alerta is empty).
    void wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao, std::string_view Alerta);
    // Appends the text as it is: no indentation, no line break, no character
    // treatment (signed documents pass through unchanged).
    void wTexto(const std::string& Texto);
    void wCampoNFSe(TdfeTipoCampo Tipo, const std::string& ID, const std::string& TAG, int min, int max,
                    int ocorrencias, const TValorCampo& valor, const std::string& Descricao = "",
                    bool ParseTextoXML = true, const std::string& Atributo = "");
    void wGrupoNFSe(const std::string& TAG, const std::string& ID = "", bool Identar = true);

    // TXT form. gtNivel opens the records of the layout rows of a group ID
    // (a block); gtCampo puts a value into the open field of its tag in
    // each record of the block of IDNivel opened last; gtAjustarRegistros
    // appends the records to ArquivoFormatoTXT and starts a new form. The
    // records are held apart from the values put into them, so a value is
    // never read again as layout: a "^ID^", a field marker or a group's
    // "<ID>" inside a value stays text. A value goes in without "|", CR and
    // LF, which would shift the record's fields or split it: each run of
    // them between two words becomes one blank, so the words stay apart.
    // gtCampo answers true when it put a value in that way (wCampo and
    // wGrupo then raise MsgRetiradoDoTXT), and sets *Recebido to whether
    // any record took the field. At the end a record is dropped when
    // nothing was written to it, or when it holds only fields it shares
    // with another record of its group: such a value fills every open
    // record that names it, and belongs to the record that also received
    // fields of its own. The first "^ID^" of a row's own text becomes the
    // ID given to gtAjustarRegistros.
    void gtNivel(const std::string& ID);
    bool gtCampo(std::string_view Tag, std::string_view ConteudoProcessado, bool* Recebido = nullptr);
    void gtAjustarRegistros(const std::string& ID);
    // Drops the records of a form never adjusted: a new document starts.
    // TamanhoPrevisto, the TXT form's expected size in bytes, makes room
    // for its records at once.
    void gtIniciar(std::size_t TamanhoPrevisto = 0);

    // Saves the XML (UTF-8) or the TXT form (Windows-1252), followed by CR LF,
    // through a temporary file renamed over the target. Returns true; file
    // errors raise core::EFileError.
    bool SalvarArquivo(const std::string& CaminhoArquivo,
                       TdfeFormatoGravacao FormatoGravacao = TdfeFormatoGravacao::fgXML);

private:
    void Escrever(std::string_view texto);
    // What was appended to ArquivoFormatoXML from inicio on passes through
    // Windows-1252 as one piece.
    void ConcluirEscrita(std::size_t inicio);
    void AnexarIdentacao();

    // The layout read once: every row cut into its record name and fields,
    // and for each group ID its rows and where each tag's fields lie in
    // them. Read again when LayoutArquivoTXT is another vector of other
    // lines; a copy of the writer keeps it, as its lines are the same.
    struct TCampoTXT {
        std::string Tag;       // upper-cased tag of the field's marker; empty: no marker
        std::string Texto;     // the row's own text after the marker (the whole field without one)
        int Vaga = -1;         // the marker's place among the row's markers
    };
    struct TLinhaTXT {
        std::string Nome;      // record name as written out
        std::vector<TCampoTXT> Campos;
        int Vagas = 0;         // markers in the row
        std::vector<bool> Compartilhada;   // per marker: its tag stands in another row of the group
        bool AlgumaCompartilhada = false;
        int CampoDoID = -1;    // field whose text holds the row's first "^ID^", and where
        std::size_t PosicaoDoID = 0;
    };
    struct TLinhasDoID {
        std::vector<std::uint32_t> Linhas;   // rows of the ID, in layout order
        std::vector<std::uint32_t> Inicio;   // first marker place of each row within the block
        std::uint32_t Vagas = 0;             // marker places of a block
        // Upper-cased tag: (row within the block, marker place within the block), in order.
        std::unordered_map<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>> PorTag;
    };
    struct TLayoutTXT {
        const std::string* Dados = nullptr;  // storage and size of LayoutArquivoTXT when read
        std::size_t Quantidade = 0;
        std::vector<std::string> Original;   // its lines, to tell a copy from another layout
        std::vector<std::string> Maiusculas;
        std::vector<TLinhaTXT> Linhas;
        std::vector<TLinhasDoID> IDs;
        std::unordered_map<std::string, std::uint32_t> IndiceDoID;
    };
    // The form being written: its blocks in order and the marker places of
    // each, open (kVagaAberta) or where its value starts in FValores, plus
    // one; the values there one after the other, each followed by LF.
    static constexpr std::uint32_t kVagaAberta = 0;
    struct TBlocoTXT {
        std::uint32_t ID;
        std::uint32_t PrimeiraVaga;
    };
    // The layout, read again when it changed (and then the form restarts).
    const TLayoutTXT& LayoutTXT();
    // Index of an ID (upper-cased) in FLayoutTXT.IDs; added when Criar.
    std::int64_t IndiceDoID(std::string_view IDMaiusculo, bool Criar);
    TLayoutTXT FLayoutTXT;
    std::vector<TBlocoTXT> FBlocos;
    std::vector<std::uint32_t> FVagas;
    std::string FValores;
    std::vector<std::int64_t> FUltimoBloco;   // per ID index: its block opened last, or -1
    // The ID looked up last: a group's fields ask for it one after the other.
    std::string FUltimoID;
    std::int64_t FIndiceUltimoID = -1;
    // Scratch texts kept between fields so that their storage is reused.
    std::string FMarcaCampo, FSubstituto, FMarcaGrupo, FConteudo;
    // The lists IgnorarTagNivel and IgnorarTagIdentacao cut into their
    // items, read again whenever the list changes.
    struct TListaDeTags {
        std::string Texto;
        std::vector<std::pair<std::size_t, std::size_t>> Itens;   // start and size in Texto
    };
    static bool IniciaComItem(const std::string& TAG, const std::string& lista, TListaDeTags& itens);
    TListaDeTags FIgnorarNivel, FIgnorarIdentacao;
    // The names of the groups open, "/" after each ("NFe/infNFe/det/"), and
    // where each begins in it: the path of ValoresAjustados.
    std::string FCaminho;
    std::vector<std::size_t> FInicioDoGrupo;
};

} // namespace nfe
