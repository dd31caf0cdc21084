#pragma once
// Paths and small helpers shared by the tests of the signing layer.
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/Files.h"
#include "platform/dfessl/DFeSSL.h"
#include "tests/peers/TestPki.h"

namespace dfessl_teste {

inline std::string Fixture(const std::string& nome) { return std::string(PDV_CERTS_DIR) + "/" + nome; }
inline std::string Schema(const std::string& relativo) { return std::string(PDV_SCHEMAS_DIR) + "/" + relativo; }

// The expiry dates of the fixtures are given in UTC; the layer reports
// local times. The tests run in UTC.
inline const bool kFusoUTC = [] {
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
}();

// A layer loaded with the test PKI's client certificate (or another PFX of it).
inline void CarregarPfxDaPki(platform::TDFeSSL& ssl, const std::string& pfx) {
    ssl.SetArquivoPFX(pfx);
    ssl.SetSenha(peers::TestPki::Senha);
}

// The text between the first occurrence of inicio and the following fim (both included).
inline std::string Trecho(const std::string& s, const std::string& inicio, const std::string& fim) {
    const auto a = s.find(inicio);
    if (a == std::string::npos) return {};
    const auto b = s.find(fim, a + inicio.size());
    return b == std::string::npos ? std::string() : s.substr(a, b + fim.size() - a);
}

// Text of the first <tag>...</tag>.
inline std::string Campo(const std::string& s, const std::string& tag) {
    const std::string t = Trecho(s, "<" + tag + ">", "</" + tag + ">");
    return t.empty() ? t : t.substr(tag.size() + 2, t.size() - 2 * tag.size() - 5);
}

inline std::size_t Contar(const std::string& s, const std::string& parte) {
    std::size_t n = 0;
    for (auto p = s.find(parte); p != std::string::npos; p = s.find(parte, p + parte.size())) ++n;
    return n;
}

inline std::string Trocar(std::string s, const std::string& de, const std::string& para) {
    const auto p = s.find(de);
    if (p != std::string::npos) s.replace(p, de.size(), para);
    return s;
}

} // namespace dfessl_teste
