#include "sintegra/Sintegra.h"

namespace sintegra {

// Registers 70, 71, 74 and 75: transport documents, the invoices they carry,
// the inventory and the products. Their lines are not written yet; each
// block is empty.
TBlocoSintegra TSintegra::EscreverRegistro70() {
    return TBlocoSintegra();
}

TBlocoSintegra TSintegra::EscreverRegistro71() {
    return TBlocoSintegra();
}

TBlocoSintegra TSintegra::EscreverRegistro74() {
    return TBlocoSintegra();
}

TBlocoSintegra TSintegra::EscreverRegistro75() {
    return TBlocoSintegra();
}

} // namespace sintegra
