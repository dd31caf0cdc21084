#pragma once
// retConsSitNFe: the reply of the invoice status query, with what it may
// carry of the invoice: its authorisation protocol (protNFe, kept also as
// the element's own text), a cancellation reply of the older layouts
// (infCanc) and its registered events (procEventoNFe, each kept as received
// with the values the query uses).
#include <cstddef>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/dfeRetCancNFe.h"

namespace nfe {

// One procEventoNFe of the reply: the event and the authority's result.
struct TProcEventoConsSitNFe {
    // The procEventoNFe element as it came in the reply.
    std::string XML;
    std::string versao;
    // The event.
    std::string Id;
    std::string chNFe;
    // Event type code ("110111" is the cancellation).
    std::string tpEvento;
    int nSeqEvento = 0;
    core::TDateTime dhEvento;
    // The result entry (retEvento).
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    int cOrgao = 0;
    int cStat = 0;
    std::string xMotivo;
    std::string xEvento;
    core::TDateTime dhRegEvento;
    std::string nProt;

    static constexpr const char* kCancelamento = "110111";
};

class TRetConsSitNFe {
public:
    TLeitor Leitor;
    std::string versao;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    int cStat = 0;
    std::string xMotivo;
    int cUF = 0;
    core::TDateTime dhRecbto;
    std::string chNfe;
    std::string nRec;
    TProcNFe protNFe;
    TRetCancNFe retCancNFe;
    // The events, the first kMaximoItensGuardados of them.
    std::vector<TProcEventoConsSitNFe> procEventoNFe;
    // The procEventoNFe groups past those, counted and not read.
    std::size_t procEventoNFeNaoGuardados = 0;
    // The whole protNFe element as found in the reply; empty when it could
    // not be read.
    std::string XMLprotNFe;
    // Why the reply's protNFe could not be read (empty when it was or when
    // there is none).
    std::string ErroProtNFe;

    // Reads Leitor.Arquivo. True when retConsSitNFe was found and read;
    // false when it is missing or a field cannot be read (nothing leaves as
    // an exception).
    bool LerXml();
};

} // namespace nfe
