#pragma once
// ConsCad / retConsCad: a state's taxpayer register, asked for one taxpayer
// by state registration (IE), CNPJ or CPF.
#include <cstddef>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "nfe/document/dfeGerador.h"
#include "nfe/document/dfeLeitor.h"

namespace nfe {

class TConsCad {
public:
    TGerador Gerador;
    std::string UF;
    std::string IE;
    std::string CNPJ;
    std::string CPF;
    std::string Versao;

    // Writes the request with the first identifier set, in the order IE,
    // CNPJ, CPF; true when no alert was raised.
    bool GerarXML();
};

struct TInfCadCollectionItem {
    std::string IE;
    std::string CNPJ;
    std::string CPF;
    std::string UF;
    int cSit = 0;
    int indCredNFe = 0;
    int indCredCTe = 0;
    std::string xNome;
    std::string xFant;
    std::string xRegApur;
    int CNAE = 0;
    core::TDateTime dIniAtiv;
    core::TDateTime dUltSit;
    core::TDateTime dBaixa;
    std::string IEUnica;
    std::string IEAtual;
    std::string xLgr;
    std::string nro;
    std::string xCpl;
    std::string xBairro;
    int cMun = 0;
    std::string xMun;
    int CEP = 0;
};

class TRetConsCad {
public:
    TLeitor Leitor;
    std::string versao;
    std::string verAplic;
    int cStat = 0;
    std::string xMotivo;
    std::string UF;
    // The identifiers of the query as the reply echoes them.
    std::string IE;
    std::string CNPJ;
    std::string CPF;
    core::TDateTime dhCons;
    int cUF = 0;
    // One item per infCad group, the first kMaximoItensGuardados of them;
    // none when the reply has none.
    std::vector<TInfCadCollectionItem> InfCad;
    // The infCad groups past those, counted and not read.
    std::size_t InfCadNaoGuardados = 0;

    // Reads Leitor.Arquivo; false when infCons is missing or a field cannot
    // be read; never raises.
    bool LerXML();
};

} // namespace nfe
