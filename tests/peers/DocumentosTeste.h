#pragma once
// Documents for the signing, validating and transport tests: an NF-e 4.00
// with any number of items (valid against nfe_v4.00.xsd once signed), a
// cancellation event batch and a status request.
#include <string>

namespace peers {

// Access key of NFeDeTeste (issuer CNPJ 11222333000181, the test PKI's client).
inline constexpr const char* kChaveNFeTeste = "35240611222333000181550010000012341123456782";

// The unsigned NFe, with an XML declaration. The issuer's name holds a
// non-ASCII letter and an escaped "&".
std::string NFeDeTeste(int itens, bool comDeclaracao = true);

// envEvento with one unsigned cancellation evento of kChaveNFeTeste.
std::string EventoCancelamentoDeTeste();
inline constexpr const char* kIdEventoTeste = "ID1101113524061122233300018155001000001234112345678201";

// A consStatServ 4.00 request (no declaration).
std::string ConsStatServDeTeste(const std::string& tpAmb = "2", const std::string& cUF = "35");

} // namespace peers
