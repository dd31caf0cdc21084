#include "sintegra/Sintegra.h"

namespace sintegra {

// Registers 60M, 60A, 60D, 60I, 60R, 61 and 61R: the Z reductions, the
// monthly summaries and the model-02 invoices. Their lines are not written
// yet; the block is empty.
TBlocoSintegra TSintegra::EscreverRegistros6x() {
    return TBlocoSintegra();
}

} // namespace sintegra
