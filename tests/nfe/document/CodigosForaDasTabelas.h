#pragma once
// The codes the bundled 4.00 invoice schema accepts and no code table of the
// model holds, kept in this one place: the test of the tables against the
// schema (test_dfeConversaoSchema.cpp) finds exactly these, the load test of
// the invoice component refuses an invoice with each of them, naming the tag
// and the value, and the README's "What it does not do" names every row by
// its text.
#include <string>
#include <string_view>
#include <vector>

namespace nfe_teste {

struct TCodigosForaDasTabelas {
    // The field as the schema test keys it (the last names of its path in
    // the schema; "*" stands for any one name).
    std::string_view Chave;
    // The tag the load error names.
    std::string_view Tag;
    std::vector<std::string> Codigos;
    // How the README names them.
    std::string_view Leiame;
};

// Two-digit codes from `de` to `ate`.
inline std::vector<std::string> CodigosDe(int de, int ate) {
    std::vector<std::string> r;
    for (int c = de; c <= ate; ++c) r.push_back((c < 10 ? "0" : "") + std::to_string(c));
    return r;
}

inline const std::vector<TCodigosForaDasTabelas>& CodigosForaDasTabelas() {
    static const std::vector<TCodigosForaDasTabelas> tabela = {
        // Issuers registered as individual micro-entrepreneurs.
        {"emit/CRT", "CRT", {"4"}, "CRT 4"},
        {"DI/tpViaTransp", "tpViaTransp", {"13"}, "tpViaTransp 13"},
        // The single-phase ICMS of fuels.
        {"ICMS/*/CST", "CST", {"02", "15", "53", "61"}, "CST 02, 15, 53 and 61"},
        {"modBCST", "modBCST", {"6"}, "modBCST 6"},
        {"motDesICMS", "motDesICMS", {"90"}, "motDesICMS 90"},
        // Card brands after 09: a two-digit pattern in the schema, a list in
        // the technical note.
        {"card/tBand", "tBand", CodigosDe(10, 27), "tBand 10 to 27"},
        {"procRef/indProc", "indProc", {"4"}, "indProc 4"},
    };
    return tabela;
}

} // namespace nfe_teste
