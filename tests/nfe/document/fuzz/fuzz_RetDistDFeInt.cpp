// libFuzzer target of the distribution reply reader, docZip items inflated
// and read: any bytes end in a result (false with its message, or items
// with their Erro), never in a crash, a hang or a memory error.
#include <cstddef>
#include <cstdint>

#include "nfe/services/dfeDistDFeInt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    nfe::TRetDistDFeInt leitor;
    leitor.Leitor.Arquivo.assign(reinterpret_cast<const char*>(dados), tamanho);
    leitor.LerXml();
    leitor.ComFalha();
    return 0;
}
