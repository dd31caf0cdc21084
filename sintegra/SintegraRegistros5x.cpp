#include "sintegra/Sintegra.h"

namespace sintegra {

// Registers 50, 51, 53, 54 and 55: the invoices of NF and the GNRE guides.
// Their lines are not written yet; the block is empty.
TBlocoSintegra TSintegra::EscreverRegistros5x() {
    return TBlocoSintegra();
}

} // namespace sintegra
