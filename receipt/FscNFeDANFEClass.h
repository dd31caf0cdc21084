#pragma once
// Base class of every printer of invoices and invoice events. The invoice
// component (nfe::TFscNFe) talks to its printer only through this class:
//  - the link to the invoice component, held on both sides: setting it from
//    either side sets the other, and destroying either side clears the
//    other's pointer, so neither ever holds a dangling one;
//  - the print settings shared by every printer (most serve page-layout
//    printers and are only stored here);
//  - nine print operations whose base bodies refuse with "... não
//    implementado em: <class>" (EFscNFeException); a printer overrides the
//    ones it supports;
//  - the decimal places of quantities and unit values (TCasasDecimais) and
//    the text routines of quantities, unit values, product codes, the
//    issuer's name and the referenced documents.
//
// The invoice component calls only virtual members of this class (and the
// inline reader of the link), so the services library needs no symbol of
// the receipt library; the receipt library links the services one.
#include <string>

#include "core/Currency.h"
#include "nfe/document/dfeConversao.h"

namespace nfe {
class TFscNFe;
class TNFe;
} // namespace nfe

namespace receipt {

// Decimal places and masks of quantities and unit values.
class TCasasDecimais {
public:
    static constexpr const char* Name = "CasasDecimais";

    nfe::TDetFormato Formato = nfe::TDetFormato::tdetInteger;
    // Decimal places of quantities; a value outside 0..4 stores 2.
    int Get_qCom() const { return FqCom; }
    void Set_qCom(int AValue) { FqCom = (AValue >= 0 && AValue <= 4) ? AValue : 2; }
    // Decimal places of unit values; a value outside 0..10 stores 2.
    int Get_vUnCom() const { return FvUnCom; }
    void Set_vUnCom(int AValue) { FvUnCom = (AValue >= 0 && AValue <= 10) ? AValue : 2; }
    // Masks used with tdetMascara.
    std::string _Mask_qCom = ",0.00";
    std::string _Mask_vUnCom = ",0.00";

private:
    int FqCom = 2;
    int FvUnCom = 2;
};

class TFscNFeDANFEClass {
public:
    TFscNFeDANFEClass() = default;
    // Clears the linked component's printer link.
    virtual ~TFscNFeDANFEClass();
    TFscNFeDANFEClass(const TFscNFeDANFEClass&) = delete;
    TFscNFeDANFEClass& operator=(const TFscNFeDANFEClass&) = delete;

    // The class name shown in the not-implemented messages.
    virtual std::string ClassName() const { return "TFscNFeDANFEClass"; }

    // ---- Link to the invoice component.
    nfe::TFscNFe* GetFscNFe() const { return FFscNFe; }
    // Nothing when it is the current one. Otherwise the old component's
    // printer link is cleared (when it points here), the new one is stored
    // and, when not null, its printer link is set to this printer.
    virtual void SetFscNFe(nfe::TFscNFe* AValue);
    // The component is going away: the link is cleared when it is the linked one.
    virtual void Notification(nfe::TFscNFe* AComponent);

    // ---- Print operations. NFE is the invoice to print, or null for the
    // first invoice of the linked component (the printers resolve it).
    virtual void ImprimirDANFE(const nfe::TNFe* NFE = nullptr);
    virtual void ImprimirDANFECancelado(const nfe::TNFe* NFE = nullptr);
    virtual void ImprimirDANFEResumido(const nfe::TNFe* NFE = nullptr);
    virtual void ImprimirDANFEPDF(const nfe::TNFe* NFE = nullptr);
    virtual void ImprimirDANFEResumidoPDF(const nfe::TNFe* NFE = nullptr);
    virtual void ImprimirEVENTO(const nfe::TNFe* NFE = nullptr);
    virtual void ImprimirEVENTOPDF(const nfe::TNFe* NFE = nullptr);
    virtual void ImprimirINUTILIZACAO(const nfe::TNFe* NFE = nullptr);
    virtual void ImprimirINUTILIZACAOPDF(const nfe::TNFe* NFE = nullptr);

    // ---- Folder of the PDF files: stored trimmed and ending with "/".
    const std::string& GetPathPDF() const { return FPathPDF; }
    void SetPathPDF(const std::string& AValue);

    // ---- Text routines.
    // A value with a fractional part above 0, or any value when forced: with
    // the quantity mask (tdetMascara) or _qCom decimals with thousands
    // grouping, "," as decimal separator ("1.234,50"). A whole value not
    // forced: its digits alone ("3").
    std::string FormatQuantidade(double dValor, bool dForcarDecimais = true) const;
    // Always with decimals: the unit-value mask or _vUnCom decimals.
    std::string FormatValorUnitario(double dValor) const;
    // The trimmed EAN when it is set and UsaCodigoEanImpressao is on, else
    // the trimmed product code.
    std::string ManterCodigo(const std::string& scEAN, const std::string& scProd) const;
    // The trade name when ImprimeNomeFantasia is on and it is set, else the name.
    std::string ManterNomeImpresso(const std::string& sXNome, const std::string& sXFant) const;
    // Quantity (forced decimals), then CR LF and the taxable quantity when above 0.
    std::string ManterQuantidades(double dQCom, double dQTrib = 0) const;
    // Trimmed unit, then CR LF and the trimmed taxable unit when not empty.
    std::string ManterUnidades(const std::string& sUCom, const std::string& sUTrib) const;
    // Unit value, then CR LF and the taxable unit value when above 0.
    std::string ManterValoresUnitarios(double dVCom, double dVTrib = 0) const;
    // The referenced documents of the invoice as one text ("NFe Ref.:(key),
    // NF Ref.:(...)"), followed by sQuebraLinha; empty when not asked or
    // when there are none.
    std::string ManterDocreferenciados(const nfe::TNFe& aNFE, bool bImprimirDadosDocReferenciados,
                                       const std::string& sQuebraLinha) const;

    // ---- Print settings.
    std::string Logo;
    std::string Sistema;
    std::string Usuario;
    std::string Impressora;
    bool MostrarPreview = true;
    bool MostrarStatus = true;
    nfe::TdfeTipoImpressao TipoDANFE = nfe::TdfeTipoImpressao::tiSemGeracao;
    int NumCopias = 1;
    std::string Fax;
    std::string Site;
    std::string Email;
    bool ImprimeNomeFantasia = false;
    bool ImprimirDescPorc = false;
    bool ImprimirTotalLiquido = true;
    std::string ProtocoloNFe;
    double MargemInferior = 0.8;
    double MargemSuperior = 0.8;
    double MargemEsquerda = 0.6;
    double MargemDireita = 0.51;
    TCasasDecimais CasasDecimais;
    bool ExibirResumoCanhoto = false;
    std::string ExibirResumoCanhoto_Texto;
    bool FormularioContinuo = false;
    bool ExpandirLogoMarca = false;
    int TamanhoFonte_DemaisCampos = 8;
    int ProdutosPorPagina = 0;
    bool ImprimirDetalhamentoEspecifico = true;
    bool NFeCancelada = false;
    bool ImprimirItens = true;
    core::Currency vTroco;
    bool ViaConsumidor = true;
    int TamanhoLogoHeight = 0;
    int TamanhoLogoWidth = 0;
    int RecuoEndereco = 0;
    int RecuoEmpresa = 0;
    bool LogoemCima = false;
    int TamanhoFonteEndereco = 0;
    int RecuoLogo = 0;
    bool TributosSeparadamente = false;
    core::Currency vTribFed;
    core::Currency vTribEst;
    core::Currency vTribMun;
    std::string FonteTributos;
    std::string ChaveTributos;
    nfe::TPosRecibo PosCanhoto = nfe::TPosRecibo::prCabecalho;
    bool ImprimeEmUmaLinha = true;
    bool ImprimeDescAcrescItem = true;
    bool UsaCodigoEanImpressao = false;

protected:
    // Raises EFscNFeException ANome + " não implementado em: " + ClassName().
    [[noreturn]] void ErroNaoImplementado(const std::string& ANome) const;

private:
    nfe::TFscNFe* FFscNFe = nullptr;
    std::string FPathPDF;
};

} // namespace receipt
