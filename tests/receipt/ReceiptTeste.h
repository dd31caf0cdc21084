#pragma once
// Helpers of the receipt printer tests: bytes as spaced hexadecimal, a
// printer component on the in-process port that records what it sends, and
// the golden files of the test data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/Bytes.h"
#include "core/Text.h"
#include "receipt/FscPosPrinter.h"

namespace receipttest {

// "1B 40" for the bytes 1B 40; "" for none.
inline std::string Hex(std::string_view bytes) {
    std::string h = core::BytesToHex(bytes), r;
    for (size_t i = 0; i < h.size(); i += 2) {
        if (!r.empty()) r += ' ';
        r += h.substr(i, 2);
    }
    return r;
}

// A printer component on the "hook" port: Enviado holds every byte sent,
// the pauses take no time.
struct ImpressoraGravada {
    receipt::TFscPosPrinter Printer;
    std::string Enviado;
    int Envios = 0;

    explicit ImpressoraGravada(receipt::TFscPosPrinterModelo modelo = receipt::TFscPosPrinterModelo::ppEscPosEpson) {
        Printer.SetModelo(modelo);
        Printer.Esperar = [](int) {};
        Printer.Device().OnEnviar = [this](std::string_view s) {
            Enviado.append(s);
            ++Envios;
        };
        Printer.SetPorta("hook");
    }
};

#ifdef PDV_RECEIPT_PNG_DIR
} // namespace receipttest

#include "tests/receipt/escpos/EscPos.h"

namespace receipttest {

// The five makers' command sets: the printer component's model and the
// reader's profile of the same set.
struct TMarca {
    receipt::TFscPosPrinterModelo Modelo;
    escpostest::TFabricante Fabricante;
    const char* Nome;
};
inline constexpr TMarca kMarcas[] = {
    {receipt::TFscPosPrinterModelo::ppEscPosEpson, escpostest::TFabricante::Epson, "Epson"},
    {receipt::TFscPosPrinterModelo::ppEscDiebold, escpostest::TFabricante::Diebold, "Diebold"},
    {receipt::TFscPosPrinterModelo::ppEscBematech, escpostest::TFabricante::Bematech, "Bematech"},
    {receipt::TFscPosPrinterModelo::ppEscElgin, escpostest::TFabricante::Elgin, "Elgin"},
    {receipt::TFscPosPrinterModelo::ppEscDaruma, escpostest::TFabricante::Daruma, "Daruma"},
};

// The cut comes after everything printed: only blank lines follow it.
inline bool SoOCorteNoFim(const escpostest::TTrilha& t) {
    bool cortou = false;
    for (const auto& e : t.Elementos) {
        if (std::holds_alternative<escpostest::TCorte>(e.Conteudo)) {
            cortou = true;
        } else if (cortou) {
            const auto* l = std::get_if<escpostest::TLinha>(&e.Conteudo);
            if (!l || !core::Trim(l->Texto()).empty()) return false;
        }
    }
    return cortou;
}

// Only the receipt tests have the picture folder and the golden files.
// The folder in the build tree where the tests leave pictures of the rolls.
inline std::string PastaPng() {
    std::filesystem::create_directories(PDV_RECEIPT_PNG_DIR);
    return PDV_RECEIPT_PNG_DIR;
}

// A file of the test data, whole.
inline std::string LerDados(const std::string& nome) {
    std::ifstream f(std::string(PDV_TEST_DATA_DIR) + "/" + nome, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Markup lines as the golden files hold them: one per line.
inline std::string Juntar(const std::vector<std::string>& linhas) {
    std::string r;
    for (const auto& l : linhas) r += l + "\n";
    return r;
}

// Compares with the golden file of the test data; on a difference the
// actual text is left in the build folder beside the pictures.
inline void ConferirGolden(const std::string& nome, const std::string& atual) {
    if (LerDados(nome) != atual) {
        std::ofstream(PastaPng() + "/" + nome, std::ios::binary) << atual;
        ADD_FAILURE() << nome << " differs; actual text in " << PastaPng() + "/" + nome;
    }
}
#endif

} // namespace receipttest
