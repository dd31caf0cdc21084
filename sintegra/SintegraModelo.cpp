/*
 * Supplies the out-of-line behaviour of the declaration's records: creating and replacing their
 * child lists, counting ICMS lines by CFOP, summing accumulated values and deriving ICMS amounts.
 * Constructors and setters together keep every child list non-null, and the counting loops rely on
 * that when they walk from document to lines. Nothing derived is cached, so totals and ICMS
 * amounts follow the fields as they stand at each call.
 */
#include "sintegra/SintegraModelo.h"

#include <cmath>

namespace sintegra {

namespace {

// Only a null pointer is replaced; a list that is merely empty is kept as the same object.
template <class L>
std::shared_ptr<L> ListaOuNova(std::shared_ptr<L> lista) {
    return lista ? std::move(lista) : std::make_shared<L>();
}

// The rate held in a tax-status text ("1700" is 17 %), to the nearest
// ten-thousandth, then base × rate / 100 rounded half to even.
Currency ValorICMSDaSituacao(Currency base, const std::string& situacao) {
    double taxa = TSintegraObject::TextoParaValor(situacao, 2);
    // This must precede FromDouble, so that no infinity, NaN or oversized rate is converted. The
    // isfinite test is needed for NaN, which compares false with any limit. Reading an ICMS amount
    // can therefore throw.
    if (!std::isfinite(taxa) || std::fabs(taxa) >= 9.0e14)
        throw core::EConvertError("Situação tributária \"" + situacao + "\" fora da faixa de alíquotas");
    // With a base of 200.00 and "1700", taxa is 17 and the result is 34.00.
    return CalculaPercentual(base, Currency::FromDouble(taxa));
}

// The first character of the CFOP's decimal text.
char PrimeiroAlgarismo(int16_t cfop) {
    // The text is never empty, so index 0 is valid: 5102 gives '5', 0 gives '0' and a negative
    // code gives '-'.
    return std::to_string(cfop)[0];
}

} // namespace

// ---------------------------------------------------------------------------
// TNF

TNF::TNF()
    : fNFICMS(std::make_shared<TNFICMSLista>()),
      fNFItem(std::make_shared<TNFItemLista>()),
      fNFIPI(std::make_shared<TNFIPILista>()),
      fNFST(std::make_shared<TNFSTLista>()) {}

void TNF::SetNFICMS(INFICMSLista lista) { fNFICMS = ListaOuNova(std::move(lista)); }
void TNF::SetNFItem(INFItemLista lista) { fNFItem = ListaOuNova(std::move(lista)); }
void TNF::SetNFIPI(INFIPILista lista) { fNFIPI = ListaOuNova(std::move(lista)); }
void TNF::SetNFST(INFSTLista lista) { fNFST = ListaOuNova(std::move(lista)); }

int32_t TNFLista::GetTotalEntradas() const {
    int32_t total = 0;
    for (int i = 0; i < Count(); ++i) {
        // No null test is needed, since TNF replaces a missing list with an empty one.
        const INFICMSLista& linhas = GetItem(i)->GetNFICMS();
        for (int j = 0; j < linhas->Count(); ++j) {
            char c = PrimeiroAlgarismo(linhas->GetItem(j)->CFOP);
            if (c == '1' || c == '2' || c == '3') ++total;
        }
    }
    return total;
}

int32_t TNFLista::GetTotalSaidas() const {
    int32_t total = 0;
    for (int i = 0; i < Count(); ++i) {
        const INFICMSLista& linhas = GetItem(i)->GetNFICMS();
        for (int j = 0; j < linhas->Count(); ++j) {
            char c = PrimeiroAlgarismo(linhas->GetItem(j)->CFOP);
            // Lines starting with any other character enter neither total, so entries plus exits
            // can be less than the number of lines.
            if (c == '5' || c == '6' || c == '7') ++total;
        }
    }
    return total;
}

// ---------------------------------------------------------------------------
// Fiscal-printer records

Currency TCFResumoDia::GetValorICMS() const { return ValorICMSDaSituacao(BaseCalcICMS, SitTributaria); }

Currency TCFItem::GetValorICMS() const { return ValorICMSDaSituacao(BaseICMS, SitTributaria); }

Currency TCFICMSLista::GetTotalValorAcumulado() const {
    Currency total;
    for (int i = 0; i < Count(); ++i) total += GetItem(i)->ValorAcumulado;
    return total;
}

Currency TCFResumoDiaLista::GetTotalAcumulado() const {
    Currency total;
    for (int i = 0; i < Count(); ++i) total += GetItem(i)->ValorAcumulado;
    return total;
}

TCFReducao::TCFReducao()
    : fCFICMS(std::make_shared<TCFICMSLista>()),
      fResumoDia(std::make_shared<TCFResumoDiaLista>()),
      fCFItem(std::make_shared<TCFItemLista>()) {}

void TCFReducao::SetCFICMS(ICFICMSLista lista) { fCFICMS = ListaOuNova(std::move(lista)); }
void TCFReducao::SetCFResumoDia(ICFResumoDiaLista lista) { fResumoDia = ListaOuNova(std::move(lista)); }
void TCFReducao::SetCFItem(ICFItemLista lista) { fCFItem = ListaOuNova(std::move(lista)); }

// ---------------------------------------------------------------------------
// Model-02 invoices

Currency TNFC::GetValorICMS() const { return CalculaPercentual(BaseICMS, Aliquota); }

// ---------------------------------------------------------------------------
// Inventory

std::string TInventario::GetCNPJ() const {
    // Returned by value because the "0" has no member behind it to refer to.
    return TipoPosse == TTipoPosse::tpo1 ? std::string("0") : fCNPJ;
}

} // namespace sintegra
