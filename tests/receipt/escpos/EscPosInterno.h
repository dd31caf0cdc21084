#pragma once
// Measures shared by the reader and the drawing of the roll.
#include <qrencode.h>

#include <memory>

#include "tests/receipt/escpos/EscPos.h"

namespace escpostest {

constexpr int kMargem = 8;          // blank paper above the first and below the last line
constexpr int kEspacoPadrao = 30;   // ESC 2: 1/6 inch in the 180-dpi motion unit
constexpr int kAlturaMarca = 18;    // band of a cut, drawer or beep mark on the picture
constexpr int kAlturaLegenda = 24;  // barcode legend in font A
constexpr int kLogoAltura = 96;     // stand-in for a stored logo
constexpr int kLogoLargura = 240;

// The symbol of the QR code as the printer makes it, choosing the modes
// (numeric, alphanumeric, bytes) that make it smallest; null when the data
// does not fit a QR code.
using TSimboloQr = std::unique_ptr<QRcode, void (*)(QRcode*)>;
TSimboloQr CodificarQrCode(const TQrCode& qr);

int LarguraCelula(const TAtributos& a);
int AlturaCelula(const TAtributos& a);
// Modules per side of the QR code the data gives (0 when it does not fit).
int LadoQrCode(const TQrCode& qr);
int LarguraBarras(const TCodigoBarras& cb);
int AlturaBarras(const TCodigoBarras& cb);

} // namespace escpostest
