#pragma once
// The correction-letter document: correction letters (event 110110) filled
// by the caller, written as an unsigned envEvento. The invoice component
// copies its letters into the event batch document to send them. Its
// classes share their names with the event model's and live in nfe::cce.
#include <cstdint>
#include <deque>
#include <string>

#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeGerador.h"

namespace nfe::cce {

class TDetEvento {
public:
    std::string versao;
    std::string descEvento;
    std::string xCorrecao;
    const std::string& xCondUso() const { return FxCondUso; }
    // Stores the text; an empty text stores the fixed conditions of use.
    void SetxCondUso(const std::string& valor);

private:
    std::string FxCondUso;
};

class TInfEvento {
public:
    std::string id;
    // Used as stored.
    int cOrgao = 0;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string CNPJ;
    std::string chNFe;
    core::TDateTime dhEvento;
    // The type code as a number (110110 for a correction letter).
    int tpEvento = 0;
    int nSeqEvento = 0;
    std::string versaoEvento;
    TDetEvento detEvento;
};

class TInfEventoCollectionItem {
public:
    TInfEvento InfEvento;
};

class TInfEventoCollection {
public:
    TInfEventoCollectionItem& Add() { return FItens.emplace_back(); }
    TInfEventoCollectionItem& Items(size_t i) { return FItens.at(i); }
    const TInfEventoCollectionItem& Items(size_t i) const { return FItens.at(i); }
    size_t Count() const { return FItens.size(); }
    void Clear() { FItens.clear(); }

private:
    std::deque<TInfEventoCollectionItem> FItens;
};

class TCCeNFe {
public:
    TGerador Gerador;
    // Up to 15 digits.
    int64_t idLote = 0;
    TInfEventoCollection Evento;
    std::string Versao;

    // Writes envEvento (no signature) into Gerador.ArquivoFormatoXML and
    // sets each letter's id ("ID110110" + key digits + two-digit sequence);
    // true when no alert was raised. Never raises for bad values.
    bool GerarXML();
    // idLote + "-cce.xml".
    std::string ObterNomeArquivo() const;
};

} // namespace nfe::cce

namespace nfe {

// Holder of the component's correction-letter document.
class TCartaCorrecao {
public:
    cce::TCCeNFe& CCe() { return FCCe; }

private:
    cce::TCCeNFe FCCe;
};

} // namespace nfe
