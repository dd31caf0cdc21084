#pragma once
// The invoice component: issues NF-e (model 55) and NFC-e (model 65). Over
// the document base (TFscDFe: settings, signing and transport layer,
// services INI, saving, log and errors) it adds:
//  - the service clients (TWebServices), owned, one client per service of
//    the tax authority; each client is a file of its own beside the SOAP
//    call base (FscDFeWebService, FscNFeWebServices);
//  - the component status, which the running client sets and which returns
//    to stIdle between operations, with OnStatusChange;
//  - the reply-code groups, the schema of a document and the schema and
//    service naming, the service lookups by layout;
//  - the NFC-e addresses (consultation and QR code) and the contingency key
//    (FscNFe_NFCe.cpp);
//  - the link to an invoice printer (receipt::TFscNFeDANFEClass), held on
//    both sides and cleared on both sides when either goes away.
//
// The collection of invoices, the event, voiding and download documents
// and the operations that send them are added by their own units; they
// take their place in the creation order below.
//
// Not thread-safe; every operation blocks the caller's thread.
#include <memory>
#include <string>
#include <vector>

#include "core/Currency.h"
#include "core/DateTime.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/dfeConversaoNFe.h"
#include "nfe/services/FscDFe.h"
#include "nfe/services/FscNFeConfiguracoes.h"

namespace receipt {
class TFscNFeDANFEClass;
}

namespace nfe {

class TNFe;
class TWebServices;
class TEventoNFe;
class TCartaCorrecao;

class TFscNFe : public TFscDFe {
public:
    // Makes, in this order: the invoice settings (on first use of
    // Configuracoes), the event and correction-letter documents, then the
    // service clients.
    TFscNFe();
    // Clears the printer's link, then frees the owned objects in the
    // reverse order.
    ~TFscNFe() override;

    // "FscNFe Ver: 2.0.0a".
    std::string GetAbout() const override;

    TConfiguracoesNFe& Configuracoes() { return static_cast<TConfiguracoesNFe&>(TFscDFe::Configuracoes()); }

    // "NFe" for moNFe, "NFCe" for moNFCe.
    std::string GetNomeModeloDFe() override;
    // The NF-e layout's namespace URI.
    std::string GetNameSpaceURI() override;
    // The schema name of a service name ("NfeStatusServico" gives
    // "consStatServ"); empty for a name that is no service's.
    std::string NomeServicoToNomeSchema(const std::string& NomeServico) override;
    // Status stNFeEmail while the mail goes out, stIdle afterwards (also on
    // failure).
    void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                     const std::vector<std::string>& sMensagem = {}, const std::vector<std::string>& sCC = {},
                     const std::vector<std::string>& Anexos = {}, std::istream* StreamNFe = nullptr,
                     const std::string& NomeArq = "", const std::vector<std::string>& sReplyTo = {}) override;

    // ---- Status.
    TStatusFscNFe GetStatus() const { return FStatus; }
    // Nothing when unchanged; otherwise stores it and calls OnStatusChange.
    void SetStatus(TStatusFscNFe stNewStatus);

    // ---- Reply-code groups.
    // Authorised or denied (the denied are stored with their protocol too):
    // 100, 110, 150, 301, 302, 303.
    static bool CstatConfirmada(int AValue);
    static bool CstatProcessado(int AValue);
    // 101, 151, 155.
    static bool CstatCancelada(int AValue);

    // Batch services with authorisation: NFC-e in every state but code 13;
    // NF-e from layout 3.10.
    static bool EhAutorizacao(TdfeVersaoDF AVersao, TdfeModeloDF AModelo, int AUFCodigo);
    // The schema of an XML text, by what it holds (event texts by their type).
    static TSchemaNFe IdentificaSchema(const std::string& AXML);
    // The schema file of a layout's service for the version (empty when
    // the service has no schema or none is found).
    std::string GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);

    // ---- Service lookups by layout, as the clients use them.
    using TFscDFe::LerServicoDeParams;
    using TFscDFe::LerVersaoDeParams;
    // The configured model, the web-services state ("SVC-AN" / "SVC-RS" in
    // those emission forms), environment and the configured version; Versao
    // becomes the version found.
    void LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                            std::string& SoapAction);
    // The version found for the layout, as "0.00".
    std::string LerVersaoDeParams(TLayOut LayOutServico);

    // ---- NFC-e addresses and contingency key.
    // Consultation address of the NFC-e family for the state code,
    // environment and version. Raises EFscNFeException naming the state and
    // the environment when the services INI has none.
    std::string GetURLConsultaNFCe(int CUF, TdfeTipoAmbiente TipoAmbiente, double Versao);
    // The QR-code address (layout version 1 of the parameters). Raises
    // EFscNFeException when the CSC is empty or the state has no QR-code
    // address. The CSC takes part in the hash only; it never appears in the
    // address, in a log or in a message.
    std::string GetURLQRCode(int CUF, TdfeTipoAmbiente TipoAmbiente, const std::string& AChaveNFe,
                             const std::string& Destinatario, core::TDateTime DataHoraEmissao,
                             core::Currency ValorTotalNF, core::Currency ValorTotalICMS,
                             const std::string& DigestValue, double Versao);
    // 35 digits of the invoice's data and the modulus-11 check digit.
    static std::string GerarChaveContingencia(const TNFe& FNFe);
    // Check digit of the first 35 digits of the text (other characters
    // dropped). True only for exactly 35 digits; with fewer the digit is 0.
    static bool CalcularDigitoChaveContingencia(int& Digito, const std::string& Chave);

    // ---- Owned objects.
    TWebServices& WebServices() { return *FWebServices; }
    // The event batch document, which the event client sends.
    TEventoNFe& EventoNFe() { return *FEventoNFe; }
    // The correction-letter document's holder.
    TCartaCorrecao& CartaCorrecao() { return *FCartaCorrecao; }

    // ---- Printer link (not owned).
    receipt::TFscNFeDANFEClass* GetDANFE() const { return FDANFE; }
    // Nothing when unchanged. Otherwise the old printer's link is cleared
    // (when it points here), the new printer is stored and, when not null,
    // linked back to this component.
    void SetDANFE(receipt::TFscNFeDANFEClass* AValue);
    // The printer is going away: the link is cleared when it is the linked one.
    void Notification(receipt::TFscNFeDANFEClass* AComponent);
    using TFscDFe::Notification;

protected:
    std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override;

private:
    receipt::TFscNFeDANFEClass* FDANFE = nullptr;
    TStatusFscNFe FStatus = TStatusFscNFe::stIdle;
    // Made before the service clients, which hold them, and freed after them.
    std::unique_ptr<TEventoNFe> FEventoNFe;
    std::unique_ptr<TCartaCorrecao> FCartaCorrecao;
    std::unique_ptr<TWebServices> FWebServices;
};

} // namespace nfe
