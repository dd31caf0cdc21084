#pragma once
// The model of one invoice event (infEvento with its detail) and of the
// authority's reply to one event, with the fixed table of the event types:
// code, description, title and the service that receives each type.
//
// The batch document that writes events (TEventoNFe, dfeEnvEventoNFe), the
// reply reader (TRetEventoNFe, dfeRetEnvEventoNFe) and the submission client
// (TNFeEnvEvento) build on these classes. The correction-letter document
// (dfeCCeNFe) has its own smaller classes in namespace nfe::cce.
#include <memory>
#include <stdexcept>
#include <string>
#include <deque>
#include <vector>

#include "core/Currency.h"
#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeConversaoNFe.h"

namespace nfe {

// Failures of the event model (a missing organ code, a type without a
// description or code). The batch document has a distinct class of the same
// name in namespace nfe::envevento.
class EventoException : public std::runtime_error {
public:
    explicit EventoException(const std::string& msg) : std::runtime_error(msg) {}
};

// Where a batch goes when its first event is of a type.
enum class TServicoEvento : std::uint8_t { seEstado, seNacional };

// One row of the event-type table.
struct TTipoEventoInfo {
    TdfeTpEvento Tipo;
    const char* Codigo;      // six digits
    const char* Descricao;   // written in descEvento; null: no description
    const char* Titulo;      // DescricaoTipoEvento
    TServicoEvento Servico;
};
// The row of a type.
const TTipoEventoInfo& InfoTipoEvento(TdfeTpEvento tipo);
// All 35 rows, in the order of TdfeTpEvento.
const std::vector<TTipoEventoInfo>& TabelaTiposEvento();

// Conditions of use of a correction letter, stored when an empty text is
// assigned to xCondUso.
extern const char* const kCondicaoUsoCCe;

// Time stamp of an event: "yyyy-mm-ddThh:nn:ss" and the UTC offset of the UF
// of the code (a state's code; 90 and 91 give DF) on that date.
std::string DataHoraEvento(core::TDateTime data, int cUF);

// The authority registered the event: 135 (linked to the invoice), 136
// (registered, not linked) or 155 (a cancellation registered out of time).
bool CStatEventoRegistrado(int cStat);

class TDestinatario {
public:
    std::string UF;
    std::string CNPJCPF;
    std::string idEstrangeiro;
    std::string IE;
};

class TitemPedidoCollectionItem {
public:
    int numItem = 0;
    core::Currency qtdeItem;
};

class TitemPedidoCollection {
public:
    TitemPedidoCollectionItem& Add() { return FItens.emplace_back(); }
    TitemPedidoCollectionItem& Items(size_t i) { return FItens.at(i); }
    const TitemPedidoCollectionItem& Items(size_t i) const { return FItens.at(i); }
    size_t Count() const { return FItens.size(); }
    void Clear() { FItens.clear(); }

private:
    std::deque<TitemPedidoCollectionItem> FItens;
};

class TInfEvento;

class TDetEvento {
public:
    explicit TDetEvento(TInfEvento* /*AOwner*/ = nullptr) {}

    std::string versao;       // stored only
    std::string descEvento;   // stored only
    std::string xCorrecao;
    const std::string& xCondUso() const { return FxCondUso; }
    // Stores the text; an empty text stores kCondicaoUsoCCe.
    void SetxCondUso(const std::string& valor);
    std::string nProt;
    std::string xJust;
    int cOrgaoAutor = 0;
    TdfeTipoAutor tpAutor = TdfeTipoAutor::taEmpresaEmitente;
    std::string verAplic;
    core::TDateTime dhEmi;
    TdfeTipoNFe tpNF = TdfeTipoNFe::tnEntrada;
    std::string IE;
    TDestinatario dest;
    core::Currency vNF;
    core::Currency vICMS;
    core::Currency vST;
    TitemPedidoCollection itemPedido;
    std::string idPedidoCancelado;

private:
    std::string FxCondUso;
};

class TInfEvento {
public:
    TInfEvento() : detEvento(this) {}

    std::string id;
    // The stored code, else the number in the key's first two digits; raises
    // EventoException "Campo cOrgao não informado" when both are 0.
    int cOrgao() const;
    void SetcOrgao(int valor) { FcOrgao = valor; }
    int cOrgaoArmazenado() const { return FcOrgao; }
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string CNPJ;
    std::string chNFe;
    core::TDateTime dhEvento;
    TdfeTpEvento tpEvento = TdfeTpEvento::teCCe;
    int nSeqEvento = 0;
    // Always "1.00"; what is assigned is stored only.
    std::string versaoEvento() const { return "1.00"; }
    void SetversaoEvento(const std::string& valor) { FversaoEvento = valor; }
    TDetEvento detEvento;

    // descEvento of the type; raises for a type without one.
    std::string DescEvento() const;
    // The six-digit code of the type.
    std::string TipoEvento() const;
    // The title of a type; "Não Definido" for a type without one.
    std::string DescricaoTipoEvento(TdfeTpEvento TipoEvento) const;
    // "ID" + code + key digits + sequence of at least two digits.
    std::string MontarId() const;
    // The state whose legal time dates the event: the organ's when the
    // organ is a state. An event for the national environment (90, 91) is
    // dated in its author's state: an EPEC's cOrgaoAutor, else UFAutor (the
    // state of whoever sends it) when it is a state's code, else the
    // issuer's state, the key's first two digits.
    int UFDataHora(int UFAutor = 0) const;

private:
    int FcOrgao = 0;
    std::string FversaoEvento;
};

class TRetchNFePendCollectionItem {
public:
    std::string ChavePend;
};

class TRetchNFePendCollection {
public:
    TRetchNFePendCollectionItem& Add() { return FItens.emplace_back(); }
    TRetchNFePendCollectionItem& Items(size_t i) { return FItens.at(i); }
    const TRetchNFePendCollectionItem& Items(size_t i) const { return FItens.at(i); }
    size_t Count() const { return FItens.size(); }
    void Clear() { FItens.clear(); }

private:
    std::deque<TRetchNFePendCollectionItem> FItens;
};

// The authority's reply for one event.
class TRetInfEvento {
public:
    std::string Id;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    int cOrgao = 0;
    int cStat = 0;
    std::string xMotivo;
    std::string chNFe;
    TdfeTpEvento tpEvento = TdfeTpEvento::teCCe;
    std::string xEvento;
    int nSeqEvento = 0;
    std::string CNPJDest;
    std::string emailDest;
    int cOrgaoAutor = 0;
    core::TDateTime dhRegEvento;
    std::string nProt;
    TRetchNFePendCollection chNFePend;
    // The reply item's XML as received, or the processed event (procEventoNFe)
    // once the event is registered; always XML, never decoded text.
    std::string XML;
    // Path and name of the saved processed event.
    std::string NomeArquivo;
};

} // namespace nfe
