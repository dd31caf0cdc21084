#pragma once
// Helpers shared by the writers of registers 50 to 75: the document models
// of each block, the period test, the conversion of quantities and the
// fields that several registers write alike. Internal to the generator.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "sintegra/Sintegra.h"

namespace sintegra::registros {

// Invoices written in registers 50 to 54.
inline bool ModeloNotaFiscal(int modelo) {
    return modelo == 1 || modelo == 4 || modelo == 6 || modelo == 21 || modelo == 22;
}

// Transport documents written in registers 70 and 71.
inline bool ModeloConhecimento(int modelo) {
    return (modelo >= 7 && modelo <= 11) || modelo == 26;
}

// Whether the day of `data` lies in the declared period, both ends
// included. Days are compared, not moments: a document of the last day
// issued in the afternoon belongs to the period whose final date is that
// day at 00:00.
inline bool NoPeriodo(const TSintegra& s, TDateTime data) {
    double dia = core::DateOf(data).Value;
    return core::DateOf(s.DataInicial).Value <= dia && dia <= core::DateOf(s.DataFinal).Value;
}

// A quantity as a four-decimal value, the half going to the even
// neighbour. A quantity that no field of the file could hold raises
// core::EConvertError.
inline Currency Quantidade(double quantidade) {
    if (!std::isfinite(quantidade) || std::fabs(quantidade) >= 9.0e14)
        throw core::EConvertError("Quantidade fora da faixa de valores do arquivo");
    return Currency::FromDouble(quantidade);
}

// a × b rounded once to four decimals, the half going to the even
// neighbour; exact on the integer ten-thousandths. A product that does not
// fit a Currency raises core::EConvertError.
inline Currency Multiplica(Currency a, Currency b) {
    // a_raw × b_raw counts 10^-8 units; 10^4 brings it back to ten-thousandths.
    return ProdutoArredondado(a, b, 10000);
}

// The product codes of Produto, gathered once per block: the items of a
// large declaration look their product up many thousand times, and this
// answers as VerificaProduto does (exact comparison, case and blanks
// count) without walking the list each time.
class TCodigosProduto {
public:
    explicit TCodigosProduto(const TSintegra& s) {
        const IProdutoLista& produtos = s.GetProduto();
        for (int i = 0; i < produtos->Count(); ++i) FCodigos.insert(produtos->GetItem(i)->CodProduto);
    }
    bool Contem(const std::string& codigo) const { return FCodigos.count(codigo) > 0; }

private:
    std::unordered_set<std::string> FCodigos;
};

// The four-position tax-status field of registers 60A, 60D, 60I and 60R.
// A status word (F, I, N, CANC, DESC, ISS) is written as it is, left
// aligned. A rate is written as four digits whose last two are decimals,
// read the same way as the computed ICMS reads it: "1700" and "17,00" both
// give 1700, "7" gives 0007. A text that is neither (already reported by
// its check) is written as it is.
std::string CampoSituacaoTributaria(const TSintegra& s, std::string_view situacao);

} // namespace sintegra::registros
