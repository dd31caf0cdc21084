// libFuzzer target of the batch submission reply and of the batch result
// (protocols) reader: any bytes end in true or false, never in an
// exception, a crash, a hang or a memory error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nfe/services/dfeRetConsReciNFe.h"
#include "nfe/services/dfeRetEnvNFe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
    nfe::TretEnvNFe envio;
    envio.Leitor.Arquivo = texto;
    envio.LerXml();
    nfe::TRetConsReciNFe resultado;
    resultado.Leitor.Arquivo = texto;
    resultado.LerXML();
    return 0;
}
