// libFuzzer target of INI files: any text parses; what is read back from the
// parsed text is read back the same from the text it writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    // No file behind it: nothing is written unless a write is asked.
    core::TIniFile ini("/nonexistent/pdv-fuzz.ini");
    ini.SetText(std::string_view(reinterpret_cast<const char*>(dados), tamanho));
    core::TIniFile copia("/nonexistent/pdv-fuzz.ini");
    copia.SetText(ini.GetText());
    if (copia.ReadSections() != ini.ReadSections()) std::abort();
    for (const std::string& secao : ini.ReadSections()) {
        if (!ini.SectionExists(secao)) std::abort();
        for (const std::string& chave : ini.ReadSection(secao)) {
            if (ini.ReadString(secao, chave, "\x01") != copia.ReadString(secao, chave, "\x01")) std::abort();
            ini.ReadInteger(secao, chave, 0);
            ini.ReadFloat(secao, chave, 0);
            ini.ReadBool(secao, chave, false);
        }
    }
    return 0;
}
