// libFuzzer target of gzip inflation: any bytes end in the inflated data,
// never above the cap, or in an EFscDFeException.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGeraisXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    // A small cap keeps each run cheap; the cap itself is what is checked.
    constexpr std::size_t kLimite = 1u << 20;
    try {
        const std::string r =
            nfe::DescompactarGZip(std::string_view(reinterpret_cast<const char*>(dados), tamanho), kLimite);
        if (r.size() > kLimite) std::abort();
    } catch (const nfe::EFscDFeException&) {
        // Damaged, truncated or too large: a clear failure.
    }
    return 0;
}
