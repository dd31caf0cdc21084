#pragma once
// Barcodes of the GS k command (format with a length byte, systems 'A'..'I'):
// the data check of the maker's manual and, for the systems drawn, the bars.
#include <string>

namespace escpostest {

struct TBarrasDesenho {
    std::string Modulos;     // '1' black, '0' white, one module each; empty when not drawn
    std::string Legenda;     // the human-readable text
};

// Empty when the data fits the system; otherwise why not.
std::string ConferirBarras(char sistema, const std::string& dados);

// The modules of UPC-A, EAN-13, EAN-8 and Code 128 (the check digit added
// when missing); other systems give no modules, their data as the legend.
TBarrasDesenho DesenharBarras(char sistema, const std::string& dados);

} // namespace escpostest
