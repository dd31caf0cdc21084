// libFuzzer target of the taxpayer register reply reader: any bytes end in
// true or false, never in an exception, a crash, a hang or a memory error.
#include <cstddef>
#include <cstdint>

#include "nfe/services/dfeConsCad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    nfe::TRetConsCad leitor;
    leitor.Leitor.Arquivo.assign(reinterpret_cast<const char*>(dados), tamanho);
    leitor.LerXML();
    return 0;
}
