#pragma once
// retConsReciNFe: the reply of the batch result query, with one protocol
// (protNFe) per invoice of a processed batch (code 104). The protocol
// reader is shared with the synchronous batch reply (retEnviNFe), which
// carries the protocol of its single invoice the same way.
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeLeitor.h"

namespace nfe {

class TProtNFeCollectionItem {
public:
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    std::string chNFe;
    core::TDateTime dhRecbto;
    // The offset written with dhRecbto ("-03:00"), when there was one.
    std::string dhRecbtoFuso;
    std::string nProt;
    // Digest of the invoice as the authority received it.
    std::string digVal;
    int cStat = 0;
    std::string xMotivo;
    // The whole protNFe element as received, tags included, entities still
    // encoded: it goes into nfeProc as it is.
    std::string XMLprotNFe;
    // Why the protocol could not be read (empty when it was): such a
    // protocol is kept in its place and given to no invoice.
    std::string Erro;
};

// Most invoices one batch carries, and so protocols one batch reply
// (retConsReciNFe) carries.
inline constexpr int kMaximoNotasPorLote = 50;

// Why a protNFe element could not be read (the Erro of its item).
inline constexpr const char* kProtocoloIlegivel = "Protocolo ilegível: sem infProt ou com um campo inválido";

// Reads a protNFe element (its text, tags included) into an item; false
// when it has no infProt or a field cannot be read.
bool LerProtNFe(const std::string& XMLprotNFe, TProtNFeCollectionItem& Item);

// Opens a batch reply (retEnviNFe, retConsReciNFe) from leitor.Arquivo: its
// version and the fields every such reply starts with, read from its own
// part, before its first protNFe element (a "<protNFe" inside a comment,
// processing instruction or CDATA section, or the start of a longer name,
// does not end that part). cabeca is left over that part for the fields of
// each reply; tpAmb is kept when absent. False when the root element is
// missing or the environment is not a known code.
bool LerCabecalhoDoLote(TLeitor& leitor, const std::string& raiz, std::string& versao, TdfeTipoAmbiente& tpAmb,
                        std::string& verAplic, int& cStat, std::string& xMotivo, int& cUF, TLeitor& cabeca);

class TProtNFeCollection {
public:
    int Count() const { return static_cast<int>(FItens.size()); }
    TProtNFeCollectionItem& Items(int i) { return FItens.at(static_cast<size_t>(i)); }
    const TProtNFeCollectionItem& Items(int i) const { return FItens.at(static_cast<size_t>(i)); }
    TProtNFeCollectionItem& Add() { return FItens.emplace_back(); }
    void Clear() { FItens.clear(); }
    auto begin() const { return FItens.begin(); }
    auto end() const { return FItens.end(); }

private:
    std::vector<TProtNFeCollectionItem> FItens;
};

// Reads every protNFe element of a batch reply (level 2 of leitor, below
// its root at level 1) into Protocolos, in reply order: one that cannot be
// read is kept in its place with its Erro ("Protocolo ilegível …") and the
// next one is read.
void LerProtocolosDoLote(TLeitor& leitor, TProtNFeCollection& Protocolos);

// Which protocols of one reply stand, one flag per protocol in reply order.
// One that could not be read never stands. For each key, the first
// definitive answer (Definitiva(cStat): one that gives the invoice its
// protocol and its nfeProc) stands, and no other answer for that key does,
// before it or after it: a later "Duplicidade" never undoes an
// authorisation. A key without a definitive answer keeps its last one, as
// when the answers are taken in turn.
std::vector<bool> ProtocolosQueValem(const TProtNFeCollection& Protocolos, bool (*Definitiva)(int cStat));

class TRetConsReciNFe {
public:
    TLeitor Leitor;
    std::string versao;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    std::string nRec;
    int cStat = 0;
    std::string xMotivo;
    int cUF = 0;
    int cMsg = 0;
    std::string xMsg;
    TProtNFeCollection ProtNFe;

    // Reads Leitor.Arquivo (the reply as XML, entities encoded). The
    // protocols are read only for code 104, one item per protNFe element: one
    // that cannot be read keeps its Erro and the next is read. False when
    // retConsReciNFe is missing or cannot be read; nothing leaves as an
    // exception.
    bool LerXML();
};

} // namespace nfe
