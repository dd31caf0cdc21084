/*
 * Holds the common part of the invoice printers: a two-way link with the `nfe::TFscNFe` component,
 * print entry points that only report being unimplemented, and helpers that turn invoice fields
 * into printable text. Either side of the link can go away first, so the destructor, `SetFscNFe`
 * and `Notification` together keep both pointers in step. The text helpers depend on their
 * arguments and on the object's print settings, and do not need the link.
 */
#include "receipt/FscNFeDANFEClass.h"

#include <cmath>

#include "core/Text.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/FscValidador.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/services/FscNFe.h"

namespace receipt {

namespace {

const char* const kQuebra = "\r\n";

// Label of a referenced invoice key by its model digits (21-22).
std::string DescricaoChaveReferenciada(const std::string& chave) {
    // Punctuation is removed before counting, so formatted and plain keys give the same result.
    // Digits 21 and 22 start at index 20; a key too short to have them gets the NFe label.
    const std::string digitos = nfe::SomenteDigitos(chave);
    const std::string modelo = digitos.size() >= 22 ? digitos.substr(20, 2) : std::string();
    if (modelo == "59") return "CFe-SAT Ref.:";
    if (modelo == "65") return "NFCe Ref.:";
    return "NFe Ref.:";
}

} // namespace

TFscNFeDANFEClass::~TFscNFeDANFEClass() {
    if (nfe::TFscNFe* componente = FFscNFe) {
        // The pointer is cleared before the component is told, so a call back into this object
        // finds no link left. The component is changed only if it still points here, which
        // protects a printer assigned to it in the meantime.
        FFscNFe = nullptr;
        if (componente->GetDANFE() == this) componente->SetDANFE(nullptr);
    }
}

void TFscNFeDANFEClass::SetFscNFe(nfe::TFscNFe* AValue) {
    // Setting the same component again does nothing, which is what ends the mutual calls between
    // the two setters.
    if (AValue == FFscNFe) return;
    nfe::TFscNFe* antigo = FFscNFe;
    // Stored before either side is told, so that the calls back end here.
    FFscNFe = AValue;
    if (antigo && antigo->GetDANFE() == this) antigo->SetDANFE(nullptr);
    if (AValue) AValue->SetDANFE(this);
}

void TFscNFeDANFEClass::Notification(nfe::TFscNFe* AComponent) {
    // Just forgets the component, without calling into it. A notice about some other component is
    // ignored.
    if (AComponent && AComponent == FFscNFe) FFscNFe = nullptr;
}

void TFscNFeDANFEClass::ErroNaoImplementado(const std::string& ANome) const {
    throw nfe::EFscNFeException(ANome + " não implementado em: " + ClassName());
}

// These entry points throw whatever they are given, null included, because the argument is not
// looked at. "Imprimir" is reported for the invoice, the event and the voided-number printing
// alike, so the message alone does not tell them apart.
void TFscNFeDANFEClass::ImprimirDANFE(const nfe::TNFe*) { ErroNaoImplementado("Imprimir"); }
void TFscNFeDANFEClass::ImprimirDANFECancelado(const nfe::TNFe*) { ErroNaoImplementado("ImprimirCancelado"); }
void TFscNFeDANFEClass::ImprimirDANFEResumido(const nfe::TNFe*) { ErroNaoImplementado("ImprimirResumido"); }
void TFscNFeDANFEClass::ImprimirDANFEPDF(const nfe::TNFe*) { ErroNaoImplementado("ImprimirDANFEPDF"); }
void TFscNFeDANFEClass::ImprimirDANFEResumidoPDF(const nfe::TNFe*) { ErroNaoImplementado("ImprimirDANFEResumidoPDF"); }
void TFscNFeDANFEClass::ImprimirEVENTO(const nfe::TNFe*) { ErroNaoImplementado("Imprimir"); }
void TFscNFeDANFEClass::ImprimirEVENTOPDF(const nfe::TNFe*) { ErroNaoImplementado("ImprimirPDF"); }
void TFscNFeDANFEClass::ImprimirINUTILIZACAO(const nfe::TNFe*) { ErroNaoImplementado("Imprimir"); }
void TFscNFeDANFEClass::ImprimirINUTILIZACAOPDF(const nfe::TNFe*) { ErroNaoImplementado("ImprimirPDF"); }

void TFscNFeDANFEClass::SetPathPDF(const std::string& AValue) {
    // A blank path stays empty instead of turning into "/", the root folder. " /tmp/pdf " becomes
    // "/tmp/pdf/".
    const std::string valor = core::Trim(AValue);
    // On this system folders end with "/", whatever the text was written with.
    FPathPDF = valor.empty() || valor.back() == '/' ? valor : valor + "/";
}

// Whole quantities print without decimals unless `dForcarDecimais` asks for them: 3 gives "3",
// while 2.5 goes through the configured mask or number of decimals.
std::string TFscNFeDANFEClass::FormatQuantidade(double dValor, bool dForcarDecimais) const {
    const double fracao = dValor - std::trunc(dValor);
    if (fracao > 0 || dForcarDecimais) {
        if (CasasDecimais.Formato == nfe::TDetFormato::tdetMascara)
            return nfe::FormatarFloatBR(dValor, CasasDecimais._Mask_qCom);
        return nfe::FormatarFloatBR(dValor, nfe::MascaraDecimal(CasasDecimais.Get_qCom(), true));
    }
    // The shortest decimal text, with "," as the decimal separator whatever
    // the machine's locale.
    return nfe::FloatParaTexto(dValor, ',', "");
}

std::string TFscNFeDANFEClass::FormatValorUnitario(double dValor) const {
    if (CasasDecimais.Formato == nfe::TDetFormato::tdetMascara)
        return nfe::FormatarFloatBR(dValor, CasasDecimais._Mask_vUnCom);
    return nfe::FormatarFloatBR(dValor, nfe::MascaraDecimal(CasasDecimais.Get_vUnCom(), true));
}

// The EAN is printed only when the setting asks for it and it is not blank; otherwise the product
// code takes its place.
std::string TFscNFeDANFEClass::ManterCodigo(const std::string& scEAN, const std::string& scProd) const {
    const std::string ean = core::Trim(scEAN);
    if (!ean.empty() && UsaCodigoEanImpressao) return ean;
    return core::Trim(scProd);
}

std::string TFscNFeDANFEClass::ManterNomeImpresso(const std::string& sXNome, const std::string& sXFant) const {
    if (ImprimeNomeFantasia && !sXFant.empty()) return sXFant;
    return sXNome;
}

// The taxable quantity goes on a second line and only when above zero. Decimals are forced on both
// lines so that they share one format, even for whole numbers.
std::string TFscNFeDANFEClass::ManterQuantidades(double dQCom, double dQTrib) const {
    std::string r = FormatQuantidade(dQCom, true);
    if (dQTrib > 0) r += kQuebra + FormatQuantidade(dQTrib, true);
    return r;
}

std::string TFscNFeDANFEClass::ManterUnidades(const std::string& sUCom, const std::string& sUTrib) const {
    std::string r = core::Trim(sUCom);
    const std::string trib = core::Trim(sUTrib);
    if (!trib.empty()) r += kQuebra + trib;
    return r;
}

// Follows the same layout as `ManterQuantidades`: commercial value first, taxable value below it
// when above zero.
std::string TFscNFeDANFEClass::ManterValoresUnitarios(double dVCom, double dVTrib) const {
    std::string r = FormatValorUnitario(dVCom);
    if (dVTrib > 0) r += kQuebra + FormatValorUnitario(dVTrib);
    return r;
}

// Joins the referenced documents in their original order into one text. Two NFe keys followed by a
// CTe give "NFe Ref.:(k1), (k2), CTe Ref.:(k3)". Nothing at all, not even the line break, is
// returned when printing is switched off or the list is empty.
std::string TFscNFeDANFEClass::ManterDocreferenciados(const nfe::TNFe& aNFE, bool bImprimirDadosDocReferenciados,
                                                      const std::string& sQuebraLinha) const {
    const nfe::TNFrefCollection& refs = aNFE.Ide.NFref;
    if (!bImprimirDadosDocReferenciados || refs.Count() == 0) return {};

    std::string texto;
    // The label is written again whenever the kind changes, so a document
    // never ends up under the label of the kind before it.
    std::string ultimoRotulo;
    auto acrescentar = [&](bool presente, const std::string& rotulo, const std::string& detalhes) {
        if (!presente) return;
        if (texto.empty())
            texto = rotulo;
        else if (rotulo == ultimoRotulo)
            texto += ", ";
        else
            texto += ", " + rotulo;
        // Updated only for entries that are written, so skipped kinds between two documents of the
        // same kind do not cause the label to be repeated.
        ultimoRotulo = rotulo;
        texto += "(" + detalhes + ")";
    };

    for (int i = 0; i < refs.Count(); ++i) {
        const nfe::TNFrefCollectionItem& r = refs.GetItem(i);
        // The kinds are tested independently, so an item with several of them filled adds several
        // entries. The arguments are evaluated before `presente` is checked, which means the
        // formatting functions are also called with empty or zero fields.
        acrescentar(!r.refNFe.empty(), DescricaoChaveReferenciada(r.refNFe), nfe::FormatarChaveAcesso(r.refNFe));
        acrescentar(!r.refCTe.empty(), "CTe Ref.:", nfe::FormatarChaveAcesso(r.refCTe));
        acrescentar(r.RefECF.modelo != nfe::TdfeECFModRef::ECFModRefVazio, "ECF Ref.:",
                    "modelo: " + nfe::TdfeECFModRefToStr(r.RefECF.modelo) + " ECF: " + r.RefECF.nECF +
                        " COO: " + r.RefECF.nCOO);
        acrescentar(!r.RefNF.CNPJ.empty(), "NF Ref.:",
                    "série: " + std::to_string(r.RefNF.serie) + " número: " + std::to_string(r.RefNF.nNF) +
                        " emit: " + nfe::FormatarCNPJouCPF(r.RefNF.CNPJ) +
                        " modelo: " + std::to_string(r.RefNF.modelo));
        acrescentar(r.RefNFP.nNF > 0, "NFP Ref.:",
                    "série: " + std::to_string(r.RefNFP.serie) + " número: " + std::to_string(r.RefNFP.nNF) +
                        " modelo: " + r.RefNFP.modelo + " emit: " + nfe::FormatarCNPJouCPF(r.RefNFP.CNPJCPF) +
                        " IE: " + r.RefNFP.IE + " UF: " + nfe::CodigoParaSiglaUF(r.RefNFP.cUF));
    }
    // The caller's break comes once, after the whole text, and not between the documents.
    return texto + sQuebraLinha;
}

} // namespace receipt
