// libFuzzer target of the service status reply reader: any bytes end in
// true or false, never in an exception, a crash, a hang or a memory error.
#include <cstddef>
#include <cstdint>

#include "nfe/services/dfeRetConsStatServ.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    nfe::TRetConsStatServ leitor;
    leitor.Leitor.Arquivo.assign(reinterpret_cast<const char*>(dados), tamanho);
    leitor.LerXml();
    return 0;
}
