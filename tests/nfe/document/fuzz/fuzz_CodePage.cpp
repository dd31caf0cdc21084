// libFuzzer target of the code-page conversions: the first byte picks the
// page, the rest is converted both ways.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/CodePage.h"
#include "core/Exceptions.h"

namespace {

constexpr int kPaginas[] = {1252, 437, 850, 852, 860, 28591, 65001, 1250, 1251, 866, 20127, 28592, 28605, 1200, 1201};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    if (tamanho == 0) return 0;
    const int pagina = kPaginas[dados[0] % (sizeof(kPaginas) / sizeof(kPaginas[0]))];
    const std::string_view bytes(reinterpret_cast<const char*>(dados + 1), tamanho - 1);
    try {
        // After one round trip the bytes hold only what the page can say:
        // a second round trip keeps them.
        const std::string volta = core::Utf8ToCodePage(core::CodePageToUtf8(bytes, pagina), pagina);
        if (core::Utf8ToCodePage(core::CodePageToUtf8(volta, pagina), pagina) != volta) std::abort();
        core::Utf8ToCodePage(bytes, pagina);
        core::NormalizeToAnsi(bytes);
    } catch (const core::Exception&) {
        // An unknown page raises; none of these is unknown.
        std::abort();
    }
    return 0;
}
