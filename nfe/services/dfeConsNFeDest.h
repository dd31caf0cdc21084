#pragma once
// consNFeDest / retConsNFeDest: the national query of the notes issued to a
// company, with their cancellations and correction letters, numbered by NSU.
#include <cstddef>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeConversaoNFe.h"
#include "nfe/document/dfeGerador.h"
#include "nfe/document/dfeLeitor.h"

namespace nfe {

class TConsNFeDest {
public:
    TGerador Gerador;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string CNPJ;
    TdfeIndicadorNFe indNFe{};
    TdfeIndicadorEmissor indEmi = TdfeIndicadorEmissor::ieTodos;
    std::string ultNSU;
    std::string Versao;

    // Writes the request into Gerador; true when no alert was raised (an
    // invalid CNPJ raises one, and is still written).
    bool GerarXML();
    // The current date and time as "yyyymmddhhnnss" + "-con-nfe-dest.xml".
    std::string ObterNomeArquivo() const;
};

// A note or a cancellation in the recipient query.
struct TresNFeDest {
    std::string NSU;
    std::string chNFe;
    std::string CNPJCPF;
    std::string xNome;
    std::string IE;
    core::TDateTime dEmi;
    TdfeTipoNFe tpNF = TdfeTipoNFe::tnEntrada;
    double vNF = 0;
    std::string digVal;
    core::TDateTime dhRecbto;
    TSituacaoDFe cSitNFe = TSituacaoDFe::snAutorizado;
    TdfeSituacaoManifDest cSitConf = TdfeSituacaoManifDest::smdSemManifestacao;
};
using TresCanc = TresNFeDest;

struct TresCCe {
    std::string NSU;
    std::string chNFe;
    core::TDateTime dhEvento;
    TdfeTpEvento tpEvento = TdfeTpEvento::teCCe;
    int nSeqEvento = 0;
    std::string descEvento;
    std::string xCorrecao;
    TdfeTipoNFe tpNF = TdfeTipoNFe::tnEntrada;
    core::TDateTime dhRecbto;
};

// Most ret groups one reply carries.
inline constexpr std::size_t kMaximoRetConsNFeDest = 50;

struct TRetCollectionItem {
    TresNFeDest resNFe;
    TresCanc resCanc;
    TresCCe resCCe;
};

class TRetConsNFeDest {
public:
    TLeitor Leitor;
    std::string versao;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    int cStat = 0;
    std::string xMotivo;
    core::TDateTime dhResp;
    TdfeIndicadorContinuacao indCont = TdfeIndicadorContinuacao::icNaoPossuiMaisDocumentos;
    std::string ultNSU;
    // One item per ret group; none when the reply has none.
    std::vector<TRetCollectionItem> ret;
    std::string XML;

    // Reads Leitor.Arquivo; false when retConsNFeDest is missing or a field
    // cannot be read (what was read before stays); never raises.
    bool LerXml();
};

} // namespace nfe
