#pragma once
// The test PKI of make_test_pki.sh, made once per build tree (the first
// test program that asks for it runs the script under a file lock; the
// others reuse the folder).
#include <string>

namespace peers {

struct TestPki {
    std::string Pasta;
    std::string AcPem, AcKey;                          // test root CA
    std::string OutraAcPem;                            // an unrelated CA
    std::string ServidorPem, ServidorKey;              // 127.0.0.1, by the test CA
    std::string ServidorOutraAcPem, ServidorOutraAcKey;  // 127.0.0.1, by the unrelated CA
    std::string ClientePfx, ClientePem;                // e-CNPJ-like client (with the CA in the PFX)
    std::string VencidoPfx;                            // same company, expired 2021-01-01
    std::string OutraEmpresaPfx;                       // another company, CNPJ in the otherName only

    static constexpr const char* Senha = "senha-teste";
    static constexpr const char* CNPJCliente = "11222333000181";
    static constexpr const char* CNPJOutraEmpresa = "11444777000161";

    // Makes the PKI when missing (or older than the script) and returns its
    // files. Raises std::runtime_error when the script fails.
    static const TestPki& Obter();
};

} // namespace peers
