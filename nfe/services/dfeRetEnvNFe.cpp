/*
 * Reads the batch submission reply with the header and protocol readers shared with the result
 * query, adding the receipt fields.
 */
#include "nfe/services/dfeRetEnvNFe.h"

#include <exception>

namespace nfe {

bool TretEnvNFe::LerXml() {
    try {
        TLeitor cabeca;
        if (!LerCabecalhoDoLote(Leitor, "retEnviNFe", versao, tpAmb, verAplic, cStat, xMotivo, cUF, cabeca))
            return false;
        dhRecbto = cabeca.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
        infRec.nRec = cabeca.rCampo(TdfeTipoCampo::tcStr, "nRec").AsString();
        infRec.dhRecbto = dhRecbto;
        infRec.tMed = cabeca.rCampo(TdfeTipoCampo::tcInt, "tMed").AsInteger();

        ProtNFe.Clear();
        // Run whatever the cStat: a reply without protNFe elements just leaves the list empty.
        LerProtocolosDoLote(Leitor, ProtNFe);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace nfe
