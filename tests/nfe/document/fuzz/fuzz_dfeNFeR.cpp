// libFuzzer target of the invoice XML reader: any bytes, read as an invoice,
// must end in a result, an alert list or a core::Exception, never in a crash,
// a hang or a memory error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Exceptions.h"
#include "nfe/document/dfeNFeR.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    nfe::TNFe nfe;
    nfe::TNFeR leitor(nfe);
    leitor.Leitor.Arquivo.assign(reinterpret_cast<const char*>(dados), tamanho);
    try {
        leitor.LerXml();
    } catch (const core::Exception&) {
        // A clear failure of the document is a valid outcome.
    }
    return 0;
}
