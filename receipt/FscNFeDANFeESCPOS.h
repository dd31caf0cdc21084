#pragma once
// Printer of the NFC-e consumer receipt (DANFE NFC-e) and of the invoice
// event receipts on a thermal receipt printer.
//
// The receipt is built as lines of the tag markup (FscTags.h), section by
// section, in the buffer of a linked receipt printer component
// (TFscPosPrinter, not owned), and printed NumCopias times. Every width is
// the printer's condensed column count at the time the line is built.
//
// Texts that come from the invoice, the event or the settings (names,
// addresses, codes, product descriptions, additional information, the
// authority's reply, justifications, the consultation address) are read with
// every control character as a blank (core::ControlsToBlanks): a line feed,
// a tab or a printer command inside them prints as a blank, before the
// layout measures and wraps them. They go into the markup through
// TFscPosPrinter::EscaparTags, so they print as written and can never cut
// the paper, open the drawer, break their line or shift the columns. Layout
// (cutting, padding, wrapping) is done on the plain text first, so an
// escaped character still takes one column. The QR code's text is the data
// of the symbol: it goes whole, escaped only, and the printer's command
// carries it by its length.
//
// A receipt is built whole, off the printer's buffer, and only then handed
// to it: when building fails (a missing address or security code) nothing
// of it reaches the buffer or the printer, even with the printer's
// LinhasBuffer set, and the buffer is cleared.
//
// The invoice's own infNFeSupl wins: its qrCode and urlChave print exactly
// as signed; the linked invoice component's settings build them only for
// an invoice that has none.
//
// The layout follows the condensed width, 32 columns and up: texts wrap at
// blanks, the access key keeps its groups of four whole and dates keep
// their time, and the item list is a table whose columns line up with its
// heading.
#include <functional>
#include <string>
#include <vector>

#include "core/Currency.h"
#include "receipt/FscNFeDANFEClass.h"

namespace nfe {
class TNFe;
class TProd;
class TInfEventoCollectionItem;
} // namespace nfe

namespace receipt {

class TFscPosPrinter;

class TFscNFeDANFeESCPOS : public TFscNFeDANFEClass {
public:
    TFscNFeDANFeESCPOS() = default;
    // Withdraws the request for the linked printer's free notification.
    ~TFscNFeDANFeESCPOS() override;
    std::string ClassName() const override { return "TFscNFeDANFeESCPOS"; }

    // ---- Link to the receipt printer (not owned). Setting it withdraws the
    // old printer's free notification and asks the new one for its own, so
    // that destroying the printer clears the link here.
    TFscPosPrinter* GetPosPrinter() const { return FPosPrinter; }
    void SetPosPrinter(TFscPosPrinter* AValue);
    // The printer is going away: the link is cleared when it is the linked one.
    void Notification(TFscPosPrinter* AComponent);
    using TFscNFeDANFEClass::Notification;

    // ---- Print operations.
    // The full receipt of NFE (null: the first invoice of the linked component).
    void ImprimirDANFE(const nfe::TNFe* NFE = nullptr) override;
    // The receipt without the item list; ImprimirItens is left as it was.
    void ImprimirDANFEResumido(const nfe::TNFe* NFE = nullptr) override;
    // The receipt of the event of the linked component's event document
    // whose key is the invoice's (one copy). Raises, before anything is
    // appended, when the document holds no event or none of the invoice.
    void ImprimirDANFECancelado(const nfe::TNFe* NFE = nullptr) override;
    void ImprimirEVENTO(const nfe::TNFe* NFE = nullptr) override;
    // A free report: the lines as given, between "</zera>" (with the logo
    // when asked) and the cut or the line feeds, AVias copies. Raises
    // "Componente PosPrinter não associado" without a printer.
    void ImprimirRelatorio(const std::vector<std::string>& ATexto, int AVias = 1, bool ACortaPapel = true,
                           bool ALogo = true);

    // Raises core::Exception "Componente PosPrinter não associado" without
    // a printer; otherwise activates it (the port stays open afterwards).
    void ConectarPosPrinter();

    // Appends the lines of the receipt of NFE to the printer's buffer
    // without printing (the full form, or the short one without items).
    // The receipt is built first: a failure appends nothing.
    void MontarCupom(const nfe::TNFe& NFE, bool Resumido);

    // The net value of an item, qCom x vUnCom + vFrete + vSeg + vOutro -
    // vDesc, computed on the decimal values and rounded to the cent half
    // away from zero.
    static core::Currency ValorLiquidoItem(const nfe::TProd& AProd);

protected:
    void MontarImprimirCupom(const nfe::TNFe* NFE, bool Resumido);
    const nfe::TNFe& ResolverNFe(const nfe::TNFe* NFE) const;
    // The first invoice of the linked component's collection; null when it
    // holds none.
    virtual const nfe::TNFe* PrimeiraNFeDoComponente() const;

    void MontarCabecalhoEmitente();
    void MontarTituloDocumento();
    void MontarAvisosAmbiente();
    void MontarListaItens();
    void MontarBlocoTotais();
    void MontarBlocoPagamentos();
    void MontarBlocoConsultaChave();
    void MontarBlocoConsumidor();
    void MontarIdentificacaoNFCe();
    void MontarObservacoesFisco();
    void MontarBlocoQRCode(bool ComLegenda);
    void MontarObservacoesContribuinte();
    void MontarBlocoTributos();
    void MontarRodape();
    void MontarIdentificacaoEvento();
    void MontarDetalhesEvento();

    // Runs the section builders for NFE (and the event) with the lines
    // collected here, then hands them to the printer's buffer; on a failure
    // nothing is handed over and the buffer is cleared.
    void Montar(const nfe::TNFe* NFE, const nfe::TInfEventoCollectionItem* Evento,
                const std::function<void()>& Secoes);
    void Linha(const std::string& ALinha);
    int Largura() const;
    // fit: cut to the condensed width, the "|" turned into blanks.
    std::string Ajustar(const std::string& ATexto) const;
    // wrap: word-wrapped at the condensed width (lines joined by CR LF).
    std::string Quebrar(const std::string& ATexto) const;
    // A text and a value at the right edge of ALargura columns (default the
    // condensed width): one line when both fit; else the text wrapped, the
    // value at the end of its last line or on a line of its own.
    std::string TextoEValor(const std::string& ATexto, const std::string& AValor, int ALargura = 0) const;
    // A text and a value on one line of the condensed width: the value at
    // the right edge keeps its room, and a text too long for the rest is
    // cut short (a cut inside a word ends with a period). Payment lines,
    // whose descriptions are meant to stand beside their amount even on
    // the 58 mm roll.
    std::string TextoEValorNumaLinha(const std::string& ATexto, const std::string& AValor) const;
    // The quantity with the decimals it has (up to the layout's 4), never
    // fewer than the decimals set for quantities; whole, without decimals.
    std::string TextoQuantidade(core::Currency AQuantidade) const;
    std::string TextoQRCode() const;
    std::string TextoConsultaChave() const;

    TFscPosPrinter* FPosPrinter = nullptr;
    const nfe::TNFe* FpNFe = nullptr;
    // The event being printed (an item of the component's event document).
    const nfe::TInfEventoCollectionItem* FpEvento = nullptr;
    // The lines of the receipt being built.
    std::vector<std::string> FLinhas;
};

} // namespace receipt
