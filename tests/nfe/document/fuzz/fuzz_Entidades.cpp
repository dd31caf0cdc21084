// libFuzzer target of entity decoding and encoding: any bytes decode without
// fault, and encoding then decoding gives the text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "nfe/document/FscFuncoesGeraisXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
    for (bool utf8 : {true, false}) {
        nfe::ConverterEntidadesXML(bytes, true, utf8);
        const std::string texto = nfe::DecodificarTexto(bytes, utf8);
        const std::string codificado = nfe::ConverterEntidadesXML(bytes, false, utf8);
        if (nfe::ConverterEntidadesXML(codificado, true, true) != texto) std::abort();
        if (nfe::CodificarEntidadesXML(texto) != codificado) std::abort();
    }
    return 0;
}
