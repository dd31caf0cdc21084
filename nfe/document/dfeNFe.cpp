/*
 * Holds the behaviour behind the in-memory invoice: version defaulting, the fuel description, deep
 * copying and the test for an unnamed consumer. Copy construction and assignment of TNFe both go
 * through TNFe::Assign, which hands each group to that group's own Assign. The version is stored
 * raw and defaulted on reading, so code here reads it through GetVersao.
 */
#include "nfe/document/dfeNFe.h"

#include <bit>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "core/Numbers.h"
#include "core/Text.h"

namespace nfe {

// ---------------------------------------------------------------------------
// TInfNFe

double TInfNFe::GetVersao() const { return FVersao > 0 ? FVersao : 2.0; }

std::string TInfNFe::GetVersaoStr() const {
    // The writer asks for it several times per document, and always for
    // the same few versions: the text of the last one is kept.
    thread_local std::uint64_t ultima = 0;
    thread_local std::string texto;
    // Comparing bit patterns makes the match exact. The kept text is per thread, so no lock is
    // needed.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(GetVersao());
    if (texto.empty() || bits != ultima) {
        texto = "versao=\"" + core::FormatFloat("#0.00", GetVersao(), '.', '\0') + "\"";
        // Updated only after the text is built: if formatting throws, the old pair still matches.
        ultima = bits;
    }
    return texto;
}

void TInfNFe::Assign(const TInfNFe& Source) {
    ID = Source.ID;
    IDLido = Source.IDLido;
    NaoGuardados = Source.NaoGuardados;
    FVersao = Source.GetVersao();
}

// ---------------------------------------------------------------------------
// TveicProd

std::string TveicProd::GetCombDescricao() const {
    // Position is the code minus one, so entries must stay in code order without gaps.
    static constexpr std::string_view kCombustiveis[] = {
        "01 - ALCOOL",
        "02 - GASOLINA",
        "03 - DIESEL",
        "04 - GASOGENIO",
        "05 - GAS METANO",
        "06 - ELETRICO/FONTE INTERNA",
        "07 - ELETRICO/FONTE EXTERNA",
        "08 - GASOL/GAS NATURAL COMBUSTIVEL",
        "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
        "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
        "11 - VIDE/CAMPO/OBSERVACAO",
        "12 - ALCOOL/GAS NATURAL VEICULAR",
        "13 - GASOLINA/GAS NATURAL VEICULAR",
        "14 - DIESEL/GAS NATURAL VEICULAR",
        "15 - GAS NATURAL VEICULAR",
        "16 - ALCOOL/GASOLINA",
        "17 - GASOLINA/ALCOOL/GAS NATURAL",
        "18 - GASOLINA/ELETRICO",
    };
    // Text that is not a number becomes 0, which fails the range test below; "2" gives index 1,
    // "02 - GASOLINA".
    const int codigo = core::StrToIntDef(tpComb, 0);
    if (codigo >= 1 && codigo <= static_cast<int>(std::size(kCombustiveis)))
        return std::string(kCombustiveis[codigo - 1]);
    return tpComb;
}

// ---------------------------------------------------------------------------
// TNFe

TNFe::TNFe() {
    infNFe.SetVersao(0);
    Emit.EnderEmit.xPais = "BRASIL";
    Emit.EnderEmit.cPais = 1058;
    Dest.EnderDest.xPais = "BRASIL";
    Dest.EnderDest.cPais = 1058;
}

TNFe::TNFe(const TNFe& Source) { Assign(Source); }

TNFe& TNFe::operator=(const TNFe& Source) {
    if (this != &Source)
        Assign(Source);
    return *this;
}

// A group added to TNFe must be added here too, or every copy silently leaves it at its initial
// value.
void TNFe::Assign(const TNFe& Source) {
    // A collection's Assign clears before it copies, so copying a document onto itself could lose
    // its items.
    if (this == &Source)
        return;
    infNFe.Assign(Source.infNFe);
    Ide.Assign(Source.Ide);
    Emit.Assign(Source.Emit);
    Avulsa.Assign(Source.Avulsa);
    Dest.Assign(Source.Dest);
    Retirada.Assign(Source.Retirada);
    Entrega.Assign(Source.Entrega);
    autXML.Assign(Source.autXML);
    Det.Assign(Source.Det);
    Total.Assign(Source.Total);
    Transp.Assign(Source.Transp);
    Cobr.Assign(Source.Cobr);
    pag.Assign(Source.pag);
    InfAdic.Assign(Source.InfAdic);
    exporta.Assign(Source.exporta);
    compra.Assign(Source.compra);
    cana.Assign(Source.cana);
    infNFeSupl.Assign(Source.infNFeSupl);
    signature.Assign(Source.signature);
    procNFe.Assign(Source.procNFe);
}

bool NFCeSemDestinatario(const TNFe& NFe) {
    // Blank-only identifiers count as missing, but UF is compared exactly, untrimmed.
    return NFe.Ide.modelo == 65 && core::Trim(NFe.Dest.CNPJCPF).empty() && core::Trim(NFe.Dest.idEstrangeiro).empty() &&
           NFe.Dest.EnderDest.UF != "EX";
}

} // namespace nfe
