#pragma once
// admCscNFCe / retAdmCscNFCe: the state service that lists the active
// security codes (CSC) of the NFC-e, issues a new one or revokes one. The
// codes are secrets: RemoverCodigosCSC empties them in any text that is
// saved or shown.
#include <cstddef>
#include <string>
#include <vector>

#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeGerador.h"
#include "nfe/document/dfeLeitor.h"

namespace nfe {

class TAdmCSCNFCe {
public:
    TGerador Gerador;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    TdfeIndOperacao indOP = TdfeIndOperacao::ioConsultaCSC;
    // Root of the CNPJ (its first 8 digits; punctuation is dropped).
    std::string raizCNPJ;
    int idCsc = 0;
    std::string codigoCsc;
    std::string Versao;

    // Writes the request into Gerador; the dadosCsc group only for a
    // revocation. True when no alert was raised.
    bool GerarXML();
    // The current date and time as "yyyymmddhhnnss" + "-ped-csc.xml".
    std::string ObterNomeArquivo() const;
};

// Most dadosCsc groups one reply carries: the codes a taxpayer may have
// active at once.
inline constexpr std::size_t kMaximoDadosCsc = 2;

struct TRetdadosCscCollectionItem {
    int idCsc = 0;
    std::string codigoCsc;
};

class TRetAdmCSCNFCe {
public:
    TLeitor Leitor;
    std::string versao;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    TdfeIndOperacao indOP = TdfeIndOperacao::ioConsultaCSC;
    int cStat = 0;
    std::string xMotivo;
    // One item per dadosCsc group; none when the reply has none.
    std::vector<TRetdadosCscCollectionItem> dadosCsc;

    // Reads Leitor.Arquivo; false when retAdmCscNFCe is missing or a field
    // cannot be read; never raises.
    bool LerXml();
};

// The text with the content of every codigoCsc element emptied (with or
// without a namespace prefix, any attributes); an element that never
// closes, or a start tag that never ends, is emptied to the end of the
// text. Linear in the text's size.
std::string RemoverCodigosCSC(const std::string& Texto);

// A security code has at most 36 characters: a longer text (beyond a
// margin) is not taken for one.
inline constexpr std::size_t kTamanhoMaximoCodigoCSC = 64;

// The text without any occurrence of the given codes, as written or as an
// XML reader reads it (character and entity references decoded, CDATA
// marks left out: "&#67;SC" is "CSC"; the whole reference goes). Empty
// codes and ones longer than kTamanhoMaximoCodigoCSC are not looked for;
// overlapping occurrences go together. Linear in the text's size for any
// number of codes.
std::string ApagarCodigosCSC(const std::string& Texto, const std::vector<std::string>& Codigos);

} // namespace nfe
