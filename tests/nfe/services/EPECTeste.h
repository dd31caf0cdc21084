#pragma once
// An EPEC event filled as the tests send it, and an NFC-e key of the test
// client's company.
#include <string>

#include "core/Currency.h"
#include "core/DateTime.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/services/dfeEventoNFe.h"
#include "tests/peers/TestPki.h"

namespace nfe::teste {

// The detail of an EPEC from SP, with a recipient or without one (an NFC-e
// may have none).
inline void PreencherEPEC(TInfEvento& ev, bool comDestinatario) {
    ev.SetcOrgao(91);
    TDetEvento& d = ev.detEvento;
    d.cOrgaoAutor = 35;
    d.tpAutor = TdfeTipoAutor::taEmpresaEmitente;
    d.verAplic = "PDV-1.0";
    d.dhEmi = core::EncodeDateTime(2024, 6, 10, 9, 0, 0, 0);
    d.tpNF = TdfeTipoNFe::tnSaida;
    d.IE = "110042490114";
    d.vNF = core::Currency::FromDouble(80);
    d.vICMS = core::Currency::FromDouble(14.4);
    if (!comDestinatario) return;
    d.dest.UF = "RJ";
    d.dest.CNPJCPF = "11144477735";
}

// A valid model-65 key issued by the test client's CNPJ.
inline std::string ChaveNFCeDeTeste() {
    std::string chave;
    GerarChaveNFe(chave, 35, 12345678, 65, 1, 99, 1, core::EncodeDate(2024, 6, 10), peers::TestPki::CNPJCliente);
    return SomenteNumeros(chave);
}

} // namespace nfe::teste
