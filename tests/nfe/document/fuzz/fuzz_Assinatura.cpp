// libFuzzer target of signature verification: any bytes, as a signed
// document, end in a verdict with or without a message, never in a crash or
// a memory error.
#include <libxml/xmlerror.h>
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Exceptions.h"
#include "platform/dfessl/DFeSSL.h"

namespace {

void SemMensagens(void*, const char*, ...) {}

platform::TDFeSSL* gSSL = nullptr;

} // namespace

// The libraries are set up once, before the first input: the crypto
// providers they load stay for the life of the process and are not what is
// looked for (each input's own leaks still are).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __lsan_disable();
    gSSL = new platform::TDFeSSL();
    __lsan_enable();
    // The XML library's own messages on stderr would drown the fuzzer's.
    xmlSetGenericErrorFunc(nullptr, SemMensagens);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string xml(reinterpret_cast<const char*>(dados), tamanho);
    std::string msg;
    try {
        gSSL->VerificarAssinatura(xml, msg);
        gSSL->VerificarAssinatura(xml, msg, "infNFe");
    } catch (const core::Exception&) {
        // A clear failure is a valid outcome.
    }
    return 0;
}
