#pragma once
// distDFeInt / retDistDFeInt: the national distribution of the documents
// that concern a party (by last NSU, by one NSU or by access key), and its
// reply of docZip items (base64 + gzip), each read into typed parts as the
// document its root element says it is, and checked against its schema
// label. A docZip that cannot be decoded or read is marked
// failed and the reading goes on with the next one.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Currency.h"
#include "core/DateTime.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeConversaoNFe.h"
#include "nfe/document/dfeGerador.h"
#include "nfe/document/dfeLeitor.h"

namespace nfe {

// An NSU as the 15 zero-filled digits the service expects. Blanks around it
// are trimmed; empty or anything but digits gives fifteen zeros (the query
// from the start). Read as a 64-bit number: no NSU of 15 digits overflows.
// nullopt for more than 15 significant digits (no NSU is that long).
std::optional<std::string> NSUQuinzeDigitos(const std::string& NSU);

// Cap of a document inflated from server data (base64 + gzip): far above
// any invoice or event, far below what would exhaust memory.
inline constexpr std::size_t kLimiteDocumentoCompactado = 16u * 1024u * 1024u;
// base64 text of a gzip stream, decoded and inflated within
// kLimiteDocumentoCompactado. Raises EFscDFeException with a Portuguese
// message for bad base64, a damaged stream or output above the cap.
std::string DescompactarDocumentoBase64(std::string_view Texto);

// Most docZip one distribution reply carries (its lot holds up to 50).
inline constexpr std::size_t kMaximoDocZip = 50;

// Cap of all the documents inflated from one reply: a few times the largest
// reply the services send (50 documents of at most a few hundred KB each).
inline constexpr std::size_t kLimiteRespostaDescompactada = 64u * 1024u * 1024u;

// What one reply may still inflate. Every byte inflated counts, also those
// of a document that then fails, so a reply never costs more than the cap
// in memory or work; a document that no longer fits fails and the ones
// read before are kept.
class TCotaDescompactacao {
public:
    explicit TCotaDescompactacao(std::size_t Limite = kLimiteRespostaDescompactada) : FLimite(Limite), FRestante(Limite) {}
    // DescompactarDocumentoBase64 within what is left of the cap, in UTF-8:
    // a document in another encoding is converted (ConverterXmlParaUTF8).
    // Raises EFscDFeException, with its own message when the cap of the
    // reply is what stopped it or the encoding cannot be converted.
    std::string Descompactar(std::string_view Texto);
    std::size_t Restante() const { return FRestante; }

private:
    std::size_t FLimite;
    std::size_t FRestante;
    TDescompactadorGZip FDescompactador;
};

class TDistDFeInt {
public:
    TGerador Gerador;
    std::string Versao;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    int cUFAutor = 0;
    std::string CNPJCPF;
    std::string ultNSU;
    std::string NSU;
    std::string chNFe;

    // Writes the request (nfeDadosMsg around distDFeInt) into Gerador; true
    // when no alert was raised. One query group: consNSU when NSU is set,
    // else consChNFe when chNFe is set, else distNSU.
    bool GerarXML();
    // The current date and time as "yyyymmddhhnnss" + "-con-dist-dfe.xml".
    std::string ObterNomeArquivo() const;
};

// Whether an event's tpEvento code, as received, is one the event table
// lacks (events of other documents, codes newer than the table). Such an
// event is read and kept like any other: its tpEvento stays at the default
// and only its tpEventoCodigo says what it is.
bool TipoEventoForaDaTabela(const std::string& tpEventoCodigo);

// Summary or complete note.
struct TresNFeDist {
    std::string chNFe;
    std::string CNPJCPF;
    std::string xNome;
    std::string IE;
    core::TDateTime dhEmi;
    TdfeTipoNFe tpNF = TdfeTipoNFe::tnEntrada;
    core::Currency vNF;
    std::string digVal;
    core::TDateTime dhRecbto;
    std::string nProt;
    TSituacaoDFe cSitNFe = TSituacaoDFe::snAutorizado;
};

struct TresEvento {
    int cOrgao = 0;
    std::string CNPJCPF;
    std::string chNFe;
    core::TDateTime dhEvento;
    TdfeTpEvento tpEvento = TdfeTpEvento::teCCe;
    // The tpEvento code as received (see TipoEventoForaDaTabela).
    std::string tpEventoCodigo;
    int nSeqEvento = 0;
    std::string xEvento;
    core::TDateTime dhRecbto;
    std::string nProt;
};

struct TDetEventoCTe {
    std::string chCTe;
    TpcteModal modal{};
    core::TDateTime dhEmi;
    std::string nProt;
    core::TDateTime dhRecbto;
};

struct TDetEventoEmit {
    std::string CNPJ;
    std::string IE;
    std::string xNome;
};

struct TprocEvento_DetEvento {
    std::string versao;
    std::string descEvento;
    std::string nProt;
    std::string xJust;
    std::string xCorrecao;
    TDetEventoCTe CTe;
    TDetEventoEmit emit;
};

struct TprocEvento_RetInfEvento {
    std::string Id;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    int cOrgao = 0;
    int cStat = 0;
    std::string xMotivo;
    std::string chNFe;
    TdfeTpEvento tpEvento = TdfeTpEvento::teCCe;
    std::string tpEventoCodigo;
    std::string xEvento;
    int nSeqEvento = 0;
    std::string CNPJDest;
    std::string emailDest;
    int cOrgaoAutor = 0;
    core::TDateTime dhRegEvento;
    std::string nProt;
};

struct TprocEvento {
    std::string Id;
    int cOrgao = 0;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string CNPJ;
    std::string chNFe;
    core::TDateTime dhEvento;
    TdfeTpEvento tpEvento = TdfeTpEvento::teCCe;
    std::string tpEventoCodigo;
    int nSeqEvento = 0;
    std::string verEvento;
    TprocEvento_DetEvento detEvento;
    TprocEvento_RetInfEvento RetinfEvento;
};

struct TdocZipCollectionItem {
    std::string NSU;
    // schErro for a schema attribute that names none of the known schemas.
    TSchemaNFe schema = TSchemaNFe::schErro;
    // The inflated document, in UTF-8 (one written in another encoding is
    // converted, and declares UTF-8).
    std::string InfZip;
    TresNFeDist resNFe;
    TresEvento resEvento;
    TprocEvento procEvento;
    // The document in the form that is saved (with the UTF-8 declaration);
    // empty when the item failed.
    std::string XML;
    // Why the item could not be decoded or read (empty when it was): a
    // document none of the four known ones, a note whose key check fails,
    // or a label (schema) that names another document than the root read,
    // whose parts are still read by that root. The distribution client adds
    // why a document was not saved.
    std::string Erro;
};

class TRetDistDFeInt {
public:
    TLeitor Leitor;
    std::string versao;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    int cStat = 0;
    std::string xMotivo;
    core::TDateTime dhResp;
    std::string ultNSU;
    std::string maxNSU;
    // A deque: an item stays where it is while the next ones are read.
    std::deque<TdocZipCollectionItem> docZip;
    std::string XML;
    // The reader's message when LerXml gave false.
    std::string Erro;

    // Reads Leitor.Arquivo, which then moves to XML (the reader keeps no
    // copy of the text). False (with Erro) when retDistDFeInt is missing or
    // its own fields cannot be read; a docZip that fails is kept with its
    // Erro and the next one is read.
    bool LerXml();
    // Reads a file (UTF-8 or Windows-1252) and then LerXml.
    bool LerXMLFromFile(const std::string& CaminhoArquivo);
    // The items whose Erro is set.
    std::vector<const TdocZipCollectionItem*> ComFalha() const;
};

} // namespace nfe
