// libFuzzer target of the security-code administration reply reader and of
// the removal of the codes from what is saved or shown: any bytes end in a
// result, never in an exception, a crash, a hang or a memory error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nfe/services/dfeAdmCSCNFCe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
    nfe::TRetAdmCSCNFCe leitor;
    leitor.Leitor.Arquivo = texto;
    leitor.LerXml();
    std::vector<std::string> codigos;
    for (const nfe::TRetdadosCscCollectionItem& item : leitor.dadosCsc) codigos.push_back(item.codigoCsc);
    nfe::ApagarCodigosCSC(nfe::RemoverCodigosCSC(texto), codigos);
    return 0;
}
