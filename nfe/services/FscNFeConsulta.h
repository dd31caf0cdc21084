#pragma once
// Client of the invoice status query (consSitNFe / retConsSitNFe): asks the
// authority for the current status of one invoice by its access key and
// brings the loaded invoice with that key up to date.
//
// The protocol that counts: a cancellation reply first, then a registered
// cancellation event, then the authorisation. The loaded invoice changes
// only from a readable reply for the same key whose code is processed or
// cancelled: an unknown key (217) or an unreadable reply leave it, its
// protocol and its file as they are, and a reply that speaks of another key
// (its chNFe, its protocol, its cancellation or an event) is refused whole:
// the call gives false and takes nothing from it. Its authorised
// wrapper (nfeProc) is rebuilt from the invoice as signed and the protocol
// element exactly as the authority sent it, never from fields; a
// cancellation updates the protocol fields, and with AtualizarXMLCancelado
// also the wrapper and the files. The digest of the reply is compared
// exactly (base64 is case-sensitive) before anything of the invoice changes.
//
// The loaded invoice is reached through LocalizarNota, which the invoice
// collection fills (one line: the invoice whose key is given, or null);
// TNotaConsultaAvulsa serves a caller that holds one invoice alone.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeRetCancNFe.h"
#include "nfe/services/dfeRetConsSitNFe.h"

namespace nfe {

// What the status query reads and changes of a loaded invoice.
class TNotaConsulta {
public:
    virtual ~TNotaConsulta() = default;
    virtual TNFe& NFe() = 0;
    // The invoice's XML as signed, or its nfeProc once authorised.
    virtual std::string XMLOriginal() const = 0;
    virtual void SetXMLOriginal(const std::string& AValue) = 0;
    // The file it was loaded from (empty when none).
    virtual std::string NomeArq() const = 0;
    // The full name of its standard file in the invoice folder.
    virtual std::string CalcularNomeArquivoCompleto() = 0;
    // XMLOriginal saved under the standard name.
    virtual bool GravarXML() = 0;
};

// One invoice held alone: the model read from its XML, the file it came
// from, the standard file "<key>-nfe.xml" in the component's invoice folder.
class TNotaConsultaAvulsa : public TNotaConsulta {
public:
    // The reader's exceptions on an XML it cannot read reach the caller.
    TNotaConsultaAvulsa(TFscNFe& AOwner, const std::string& AXML, const std::string& ANomeArq = "");
    TNFe& NFe() override { return FNFe; }
    std::string XMLOriginal() const override { return FXMLOriginal; }
    void SetXMLOriginal(const std::string& AValue) override { FXMLOriginal = AValue; }
    std::string NomeArq() const override { return FNomeArq; }
    std::string CalcularNomeArquivoCompleto() override;
    bool GravarXML() override;

private:
    // The invoice folder of the settings for this invoice.
    std::string PastaPadrao();
    TFscNFe& FOwner;
    TNFe FNFe;
    std::string FXMLOriginal;
    std::string FNomeArq;
};

class TNFeConsulta : public TNFeWebService {
public:
    explicit TNFeConsulta(TFscNFe& AOwner);
    std::string ClassName() const override { return "TNFeConsulta"; }

    // Base clear, status, layout, kind words, the results emptied; TpAmb and
    // cUF from the settings. NFeChave stays.
    void Clear() override;

    const std::string& NFeChave() const { return FNFeChave; }
    // The digits of the value must form a valid access key, else
    // EFscNFeException "Chave \"<value>\" inválida."; the same key changes
    // nothing.
    void SetNFeChave(const std::string& AValue);

    // The loaded invoice with the key, or null (no invoice is changed).
    std::function<TNotaConsulta*(const std::string& Chave)> LocalizarNota;

    // Results of the last call.
    const std::string& Protocolo() const { return FProtocolo; }
    core::TDateTime DhRecbto() const { return FDhRecbto; }
    const std::string& XMotivo() const { return FXMotivo; }
    const std::string& versao() const { return Fversao; }
    TdfeTipoAmbiente TpAmb() const { return FTpAmb; }
    const std::string& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    int cUF() const { return FcUF; }
    // The combined document of the invoice and its events, when the reply
    // held events and the invoice is loaded.
    const std::string& RetNFeDFe() const { return FRetNFeDFe; }
    const TProcNFe& protNFe() const { return FprotNFe; }
    const TRetCancNFe& retCancNFe() const { return FretCancNFe; }
    const std::vector<TProcEventoConsSitNFe>& procEventoNFe() const { return FprocEventoNFe; }

protected:
    void DefinirServicoEAction() override;
    void DefinirURL() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string MontarMsgLog() override;
    std::string MontarCUFSoap() override;
    std::string MontarPrefixoArquivo() override;
    // The loaded invoice's version when there is one, else the settings'.
    TdfeVersaoDF VersaoDFChamada() override;

private:
    TNotaConsulta* Nota();
    // Brings the loaded invoice up to date from the read reply.
    void AtualizarNota(TNotaConsulta& N, const TRetConsSitNFe& R, bool Resultado);
    // The key of another note the reply speaks of (its own chNFe, its
    // protocol's, its cancellation's or an event's; "(nenhuma)" when it or
    // an event names none); empty when every part is about the key asked.
    std::string ChaveDeOutraNota(const TRetConsSitNFe& R) const;

    std::string FNFeChave;
    std::string FProtocolo;
    core::TDateTime FDhRecbto;
    std::string FXMotivo;
    std::string Fversao;
    TdfeTipoAmbiente FTpAmb = TdfeTipoAmbiente::taProducao;
    std::string FverAplic;
    int FcStat = 0;
    int FcUF = 0;
    std::string FRetNFeDFe;
    TProcNFe FprotNFe;
    TRetCancNFe FretCancNFe;
    std::vector<TProcEventoConsSitNFe> FprocEventoNFe;
};

} // namespace nfe
