#pragma once
// Authorised-invoice wrapper: the signed NF-e and its authorisation protocol
// in one nfeProc element. The parts are given in memory (XML_NFe and
// XML_prot) or collected from files: the signed invoice from PathNFe and the
// protocol from a receipt-query reply, a status-query reply or this object's
// own protocol values. A protocol is only ever paired with the invoice whose
// access key it carries; every problem is an alert of Gerador and makes
// GerarXML false, and then no wrapper is written.
#include <string>
#include <string_view>

#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeGerador.h"

namespace nfe {

enum class TPcnPadraoNomeProcNFe : std::uint8_t { tpnPublico, tpnPrivado };

class TProcNFe {
public:
    // Namespace of the NF-e layout.
    static constexpr const char* NameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

    TProcNFe() = default;
    // Copies take every property but the field writer.
    TProcNFe(const TProcNFe& outro);
    TProcNFe& operator=(const TProcNFe& outro);

    // The wrapper is written into Gerador.ArquivoFormatoXML; its alerts
    // report the problems.
    TGerador Gerador;
    std::string PathNFe;
    std::string PathRetConsReciNFe;
    std::string PathRetConsSitNFe;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    std::string chNFe;
    core::TDateTime dhRecbto;
    // The offset read with dhRecbto ("-03:00"); empty: the time-zone
    // setting's offset for the authoriser's state.
    std::string dhRecbtoFuso;
    std::string nProt;
    std::string digVal;
    int cStat = 0;
    std::string xMotivo;
    std::string Versao;
    std::string XML_NFe;
    std::string XML_prot;

    void Assign(const TProcNFe& Source);
    // chNFe + "-procNFe.xml" (tpnPrivado), or nProt + "_v" + the version in
    // five characters + "-procNFe.xml" (tpnPublico). Only letters, digits
    // and the version's dots go into the name.
    std::string ObterNomeArquivo(TPcnPadraoNomeProcNFe PadraoNome) const;
    // Builds the wrapper; true when no alert was raised.
    bool GerarXML();

private:
    std::string MontarProtocoloDasPropriedades() const;
    std::string ProtocoloDoRecibo(const std::string& chave);
    std::string ProtocoloDaSituacao(const std::string& chave);
};

// Access key of a signed invoice: the first Id attribute of infNFe without
// its "NFe" prefix (empty when absent).
std::string ChaveDoXMLNFe(const std::string& xml);

// The first NFe element of the text, from "<NFe" to "</NFe>", whatever wraps
// it. An NFe tag that declares no default namespace ("<NFe>" inside an
// nfeProc) gets the NF-e namespace it inherited, so the element stands on
// its own; everything else is kept byte for byte. Empty when the text holds
// no whole NFe element.
std::string ElementoNFe(std::string_view xml);

} // namespace nfe
