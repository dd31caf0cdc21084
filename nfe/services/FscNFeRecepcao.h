#pragma once
// Batch submission (enviNFe / retEnviNFe) and what the batch clients share.
//
// TNFeWebServiceLote is the base of the clients that carry the invoices of
// the component's collection (submission, result poll, receipt query): the
// model, state and layout version of the call come from the first invoice
// (the settings when none is loaded), every invoice must be of the
// configured environment (nothing is sent otherwise), and a protocol is
// applied to the invoice with the same access key: its procNFe data filled,
// and for a confirmed invoice (authorised or denied, both kept with their
// protocol) the nfeProc built from the signed invoice and the protocol as
// received, and saved under the invoice's own key name.
//
// TNFeRecepcao sends the signed invoices as one batch. Asynchronous: true
// when the batch was received (103); the receipt number is then asked for
// by the result client (TNFeRetRecepcao). Synchronous (one invoice): true
// when the batch was processed (104) with a protocol of the confirmed
// group, which is applied at once; the protocol that counts is chosen as
// the result client chooses it. A batch body above 512,000 characters
// is refused before anything is sent, and so is a batch number that is not
// 1 to 15 digits (it names the saved files).
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeRetConsReciNFe.h"

namespace nfe {

class TNotasFiscais;
class NotaFiscal;

class TNFeWebServiceLote : public TNFeWebService {
public:
    TNFeWebServiceLote(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais);

protected:
    // The version of the first invoice, else the settings'.
    TdfeVersaoDF VersaoDFChamada() override;
    // Model, state, version and environment check from the invoices; the
    // layout is LayoutAutorizacao when the model, version and state use
    // the authorisation services, else LayoutRecepcao.
    void DefinirURLDoLote(TLayOut LayoutAutorizacao, TLayOut LayoutRecepcao);
    // The table's row at 4.00 and for the authorisation layouts below it;
    // the older reception services are ServicoRecepcao (action: the service).
    void DefinirServicoEActionDoLote(TLayOut LayoutAutorizacao, const std::string& ServicoRecepcao);
    // The invoice whose key is the digits of the protocol's chNFe (null when
    // none).
    NotaFiscal* NotaDoProtocolo(const TProtNFeCollectionItem& Prot);
    // The digest the authority received differs from the invoice's (with
    // the setting ValidarDigest on and a digVal given).
    bool DigestDiferente(NotaFiscal& Nota, const TProtNFeCollectionItem& Prot);
    // The invoice is authorised (or denied) already and the answer does not
    // confirm it (204, a duplicate, to a resend): the answer never replaces
    // the authorisation. The answer is logged; true when it was set aside.
    bool ManterAutorizacao(NotaFiscal& Nota, const TProtNFeCollectionItem& Prot);
    // The protocols of a reply that stand (ProtocolosQueValem with the
    // confirmed group: an authorisation or a denial is never replaced by
    // another answer for its key in the same reply), in reply order, and
    // one line for each of the others: an unreadable protocol with its
    // reason, an answer set aside with its code and reason. The lines are
    // logged; the caller adds them to Msg.
    struct TProtocolosDaResposta {
        std::vector<const TProtNFeCollectionItem*> Valem;
        std::string Avisos;   // each line after "\r\n"
    };
    TProtocolosDaResposta SepararProtocolos(const TProtNFeCollection& Protocolos);
    // Fills the invoice's procNFe from the protocol (tpAmb and verAplic as
    // given); a confirmed invoice becomes nfeProc and is saved.
    void AplicarProtocolo(NotaFiscal& Nota, const TProtNFeCollectionItem& Prot, TdfeTipoAmbiente tpAmb,
                          const std::string& verAplic);

    TNotasFiscais& FNotasFiscais;
};

class TNFeRecepcao : public TNFeWebServiceLote {
public:
    TNFeRecepcao(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais);
    std::string ClassName() const override { return "TNFeRecepcao"; }

    void Clear() override;

    std::string Lote() const;
    void SetLote(const std::string& AValue) { FLote = AValue; }
    std::string Recibo() const;
    bool Sincrono = false;

    const std::string& versao() const { return Fversao; }
    TdfeTipoAmbiente TpAmb() const { return FTpAmb; }
    const std::string& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    int cUF() const { return FcUF; }
    const std::string& xMotivo() const { return FxMotivo; }
    core::TDateTime dhRecbto() const { return FdhRecbto; }
    int TMed() const { return FTMed; }
    // The key of the synchronous reply's protocol (empty otherwise).
    const std::string& chNFe() const { return FchNFe; }

    // Largest batch body the services take.
    static constexpr size_t kTamanhoMaximoLote = 512000;

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string MontarMsgLog() override;
    std::string MontarPrefixoArquivo() override;

private:
    TdfeModeloDF ModeloDoLote();
    bool LeituraSincrona();

    std::string FLote;
    std::string FRecibo;
    std::string Fversao;
    TdfeTipoAmbiente FTpAmb = TdfeTipoAmbiente::taProducao;
    std::string FverAplic;
    int FcStat = 0;
    int FcUF = 0;
    std::string FxMotivo;
    core::TDateTime FdhRecbto;
    int FTMed = 0;
    std::string FchNFe;
};

} // namespace nfe
