#pragma once
// Helpers of the receipt printer tests: bytes as spaced hexadecimal, and a
// printer component on the in-process port that records what it sends.
#include <string>
#include <string_view>

#include "core/Bytes.h"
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

} // namespace receipttest
