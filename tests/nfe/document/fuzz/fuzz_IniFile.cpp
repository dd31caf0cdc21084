// libFuzzer target of INI files: any text parses; what is read back from the
// parsed text is read back the same from the text it writes; and a write is
// either refused or read back as written, leaving every other value as it
// was. The input is the INI text, then, after a NUL, the section, key and
// value of one write, separated by NULs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "core/IniFile.h"

namespace {

using Valores = std::map<std::pair<std::string, std::string>, std::string>;

// Every value as ReadString gives it, by section and key as listed.
Valores Ler(const core::TIniFile& ini) {
    Valores v;
    for (const std::string& secao : ini.ReadSections())
        for (const std::string& chave : ini.ReadSection(secao))
            v.emplace(std::make_pair(secao, chave), ini.ReadString(secao, chave, "\x01"));
    return v;
}

// The same INI after its text is written and read again.
void ConfereReescrita(const core::TIniFile& ini) {
    core::TIniFile copia("");
    copia.SetText(ini.GetText());
    if (copia.ReadSections() != ini.ReadSections()) std::abort();
    if (Ler(copia) != Ler(ini)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string entrada(reinterpret_cast<const char*>(dados), tamanho);
    std::vector<std::string> partes;
    for (std::size_t i = 0, fim; i <= entrada.size(); i = fim + 1) {
        fim = entrada.find('\0', i);
        if (fim == std::string::npos) fim = entrada.size();
        partes.push_back(entrada.substr(i, fim - i));
    }

    // No file behind it: nothing is written to disk.
    core::TIniFile ini("");
    ini.SetText(partes[0]);
    for (const std::string& secao : ini.ReadSections()) {
        if (!ini.SectionExists(secao)) std::abort();
        for (const std::string& chave : ini.ReadSection(secao)) {
            if (!ini.ValueExists(secao, chave)) std::abort();
            ini.ReadInteger(secao, chave, 0);
            ini.ReadFloat(secao, chave, 0);
            ini.ReadBool(secao, chave, false);
        }
    }
    ConfereReescrita(ini);

    // Every value read is written again as it was read.
    core::TIniFile regravado("");
    for (const auto& [onde, valor] : Ler(ini)) regravado.WriteString(onde.first, onde.second, valor);
    for (const auto& [onde, valor] : Ler(ini))
        if (ini.ReadString(onde.first, onde.second, "") == valor &&
            regravado.ReadString(onde.first, onde.second, "\x01") != valor)
            std::abort();

    if (partes.size() >= 4) {
        const std::string& secao = partes[1];
        const std::string& chave = partes[2];
        const std::string& valor = partes[3];
        const Valores antes = Ler(ini);
        try {
            ini.WriteString(secao, chave, valor);
        } catch (const core::EConvertError&) {
            if (Ler(ini) != antes) std::abort();
            return 0;
        }
        if (ini.ReadString(secao, chave, "\x01") != valor) std::abort();
        // Nothing else changed: a key read under another spelling of the
        // same names is the one written.
        Valores depois = Ler(ini);
        for (const auto& [onde, v] : antes) {
            const auto it = depois.find(onde);
            if (it == depois.end()) std::abort();
            if (it->second != v && ini.ReadString(onde.first, onde.second, "\x01") != valor) std::abort();
        }
        ConfereReescrita(ini);
    }
    return 0;
}
