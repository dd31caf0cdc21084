#pragma once
// inutNFe: the request that voids a range of invoice numbers (one issuer,
// year, model and series, from a first to a last number), and the reader of
// a stored request or processed voiding.
//
// The voiding identifier: "ID" + state code (2) + year (2) + the issuer's
// CNPJ digits + model (2) + series (3) + first number (9) + last number (9),
// each number with zeros in front; 43 characters for a 14-digit CNPJ.
#include <string>

#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeGerador.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/document/dfeSignature.h"
#include "nfe/services/dfeRetInutNFe.h"

namespace nfe {

class TinutNFe {
public:
    TGerador Gerador;
    TLeitor Leitor;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    int cUF = 0;
    // Four digits or two; GerarXML keeps the last two (a year above 2000 is
    // reduced by 2000 and stays so).
    int ano = 0;
    std::string CNPJ;
    int modelo = 0;
    int serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    std::string xJust;
    std::string ID;
    std::string Versao;
    TRetInutNFe RetInutNFe;
    TSignature signature;

    // The identifier of the current fields.
    std::string MontarID() const;
    // Writes the request into Gerador (its earlier output and alerts
    // cleared) and sets ID; true when no alert was raised. Alerts: a short
    // identifier, a state code that is no state's, an invalid CNPJ, a last
    // number below the first, the field sizes.
    bool GerarXML();
    // Reads a stored request or processed voiding from a file or a text:
    // the request's fields, its signature and (through TRetInutNFe) the
    // reply's. The reply reader's result is the result.
    bool LerXML(const std::string& CaminhoArquivo);
    bool LerXMLFromString(const std::string& AXML);
    // The digits of ID + "-ped-inu.xml".
    std::string ObterNomeArquivo() const;
};

} // namespace nfe
