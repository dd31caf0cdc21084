// libFuzzer target of the number-range voiding reply reader: any bytes end
// in true or false, never in an exception, a crash, a hang or a memory
// error.
#include <cstddef>
#include <cstdint>

#include "nfe/services/dfeRetInutNFe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    nfe::TRetInutNFe leitor;
    leitor.Leitor.Arquivo.assign(reinterpret_cast<const char*>(dados), tamanho);
    leitor.LerXml();
    return 0;
}
