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
#include <cstdint>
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
class TNotasFiscais;
class TWebServices;
class TEventoNFe;
class TCartaCorrecao;
class TDownload;
class TNFeConsulta;

class TFscNFe : public TFscDFe {
public:
    // Makes, in this order: the invoice settings (on first use of
    // Configuracoes), the invoice collection, the event and correction-
    // letter documents, then the service clients (which hold them).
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
    TNotasFiscais& NotasFiscais() { return *FNotasFiscais; }
    TWebServices& WebServices() { return *FWebServices; }
    // The event batch document, which the event client sends.
    TEventoNFe& EventoNFe() { return *FEventoNFe; }
    // The correction-letter document's holder.
    TCartaCorrecao& CartaCorrecao() { return *FCartaCorrecao; }

    // The request of Download: fill its CNPJ and keys, then call Download.
    TDownload& DownloadNFe() { return *FDownloadNFe; }

    // ---- Batch submission, status query and voiding.
    // The loaded invoices as one batch: none, or more than 50, is refused
    // before anything is signed or sent. The collection is signed and
    // validated, the batch sent (and polled unless synchronous); with
    // Imprimir and a printer linked, the confirmed invoices are printed in
    // collection order (only the first with the one-invoice printer class
    // "TFscNFeDANFERaveCB"). The result is the authority's: a print that
    // fails never raises here, never makes it false and never stops the
    // other invoices from printing; each failure is logged and kept in
    // ErroImpressao.
    bool Enviar(const std::string& ALote, bool Imprimir = true, bool Sincrono = false);
    bool Enviar(long long ALote, bool Imprimir = true, bool Sincrono = false) {
        return Enviar(std::to_string(ALote), Imprimir, Sincrono);
    }
    // The print failures of the last Enviar, one line per authorised
    // invoice that did not print ("Falha na impressão da NF-e <key>
    // (autorizada): <reason>"); empty when everything asked for printed.
    const std::string& ErroImpressao() const { return FErroImpressao; }
    // The status of one key, or of every loaded invoice when the key is
    // empty. A key given while loaded invoices are not saved under their
    // standard file is refused with a message rather than dropping them; the
    // collection is emptied only when every loaded invoice is on disk.
    // True when each query got a readable reply, whatever its code (the
    // client's results tell it); a failed call (no reply, a reply that
    // cannot be read) raises, or gives false when the log handler took it.
    bool Consultar(const std::string& AChave = "");
    // Voids a range of numbers of the configured model.
    bool Inutilizar(const std::string& ACNPJ, const std::string& AJustificativa, int AAno, int ASerie,
                    int ANumInicial, int ANumFinal);

    // ---- Events.
    // One cancellation event per loaded invoice, with the protocol the status
    // query returns for its key; a key the authority does not know or has
    // already cancelled is refused before any event goes out. The event's
    // author is the invoice's issuer, CNPJ or CPF (the one its key tells
    // when the invoice holds none). True only when the authority registered
    // each cancellation (135, or 155 out of time); any other answer fails
    // with the event's reason, code and key, as a refused invoice does. A
    // failure keeps its own message. Every failure raises, or, when the log
    // handler takes it, ends the operation with false.
    bool Cancelamento(const std::string& AJustificativa, int64_t ALote = 0);
    // The events of EventoNFe (1 to 20), completed from the loaded invoice
    // each carries the key of; an event without a key is refused. True only
    // when the authority registered every event (135, 136, 155); otherwise
    // the failure names each refused event with its reason, code and key
    // (the registered ones keep their processed events).
    bool EnviarEvento(int64_t idLote);
    // The correction letters of CartaCorrecao as an event batch.
    bool EnviarCartaCorrecao(int64_t idLote);
    // The event's PDF (through the linked printer) mailed with the given
    // attachments: "<digits of the first event's id>-procEventoNFe.pdf" in
    // the printer's PDF folder.
    void EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto,
                           const std::vector<std::string>& sMensagem = {}, const std::vector<std::string>& sCC = {},
                           const std::vector<std::string>& Anexos = {},
                           const std::vector<std::string>& sReplyTo = {});

    // ---- National queries, download, distribution and CSC. Each fills its
    // client of WebServices, runs it and, when the client returns false,
    // goes through GerarException with the client's Msg (a fixed text when
    // that is empty). The result is the client's.
    bool ConsultaNFeDest(const std::string& CNPJ, TdfeIndicadorNFe IndNFe, TdfeIndicadorEmissor IndEmi,
                         const std::string& ultNSU);
    bool Download();
    bool AdministrarCSC(const std::string& ARaizCNPJ, TdfeIndOperacao AIndOP, int AIdCSC,
                        const std::string& ACodigoCSC);
    bool DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                         const std::string& ANSU, const std::string& AchNFe = "");
    bool DistribuicaoDFePorUltNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU);
    bool DistribuicaoDFePorNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& ANSU);
    bool DistribuicaoDFePorChaveNFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AchNFe);

    // ---- Forwards to the linked printer (no invoice given); without one,
    // GerarException("Componente DANFE não associado.").
    void ImprimirEvento();
    void ImprimirEventoPDF();
    void ImprimirInutilizacao();
    void ImprimirInutilizacaoPDF();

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
    std::string FErroImpressao;
    // Made before the service clients, which hold them, and freed after them.
    std::unique_ptr<TNotasFiscais> FNotasFiscais;
    std::unique_ptr<TEventoNFe> FEventoNFe;
    std::unique_ptr<TCartaCorrecao> FCartaCorrecao;
    std::unique_ptr<TDownload> FDownloadNFe;

    // The printer, or nullptr after GerarException (handled) without one.
    receipt::TFscNFeDANFEClass* DANFEObrigatorio();
    // The result of a client's Executar; false raises the client's Msg
    // (unless the failure was already reported inside the call).
    template <typename Cliente>
    bool ExecutarCliente(Cliente& C);
    // One run of the status client: true for a readable reply, whatever its
    // code; false for a failed call (reported, and taken by the log handler).
    bool ExecutarConsulta(TNFeConsulta& Consulta);
    // The status query of one key; its protocol (empty when none).
    std::string ConsultarProtocolo(const std::string& Chave);
    std::unique_ptr<TWebServices> FWebServices;
};

} // namespace nfe
