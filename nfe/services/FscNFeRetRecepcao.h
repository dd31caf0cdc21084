#pragma once
// Batch result query by receipt number (consReciNFe / retConsReciNFe).
//
// TNFeRetRecepcao polls: it waits the configured time (capped), asks, and
// asks again after the retry interval (at least 1000 ms) while the batch is
// still in process (105), at most Tentativas + 1 times. On a processed batch
// (104) each protocol goes to the invoice with its key; a protocol whose
// digest differs from the invoice's marks that invoice (it gets no
// protocol, and its message says why) and the others are still applied,
// wrapped and saved. Only the protocols that stand are applied: an
// authorisation or a denial is never replaced by another answer for its
// key in the same reply, and an unreadable protocol is applied to nothing;
// both are reported in Msg and the log, and ChaveNFe, Protocolo, cStat and
// xMotivo come from the first protocol that stands. True when an invoice
// of this reply was confirmed; the invoices left unconfirmed are listed in
// Msg after "Nota(s) não confirmadas:".
//
// TNFeRecibo asks once and only reports: true on 104; no invoice changes.
#include <cstdint>
#include <functional>
#include <string>

#include "nfe/services/FscNFeRecepcao.h"
#include "nfe/services/dfeRetConsReciNFe.h"

namespace nfe {

// Shared by the two receipt clients: the request and the reading of the reply.
class TNFeConsultaRecibo : public TNFeWebServiceLote {
public:
    TNFeConsultaRecibo(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais);

    const std::string& versao() const { return Fversao; }
    TdfeTipoAmbiente TpAmb() const { return FTpAmb; }
    const std::string& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    int cUF() const { return FcUF; }
    const std::string& xMotivo() const { return FxMotivo; }
    int cMsg() const { return FcMsg; }
    const std::string& xMsg() const { return FxMsg; }
    const TRetConsReciNFe& NFeRetorno() const { return FNFeRetorno; }

protected:
    // The results emptied; tpAmb and cUF from the settings; a fresh reader.
    void LimparResultados();
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    // Reads retConsReciNFe into NFeRetorno and the results; false when the
    // reply holds none. A reply with more protNFe than a batch reply may
    // carry (kMaximoNotasPorLote) is refused before it is read
    // (ERespostaRecusada).
    bool LerResposta();
    std::string MontarMsgLogRecibo(bool ComMensagem);

    virtual std::string ReciboConsultado() const = 0;

    std::string Fversao;
    TdfeTipoAmbiente FTpAmb = TdfeTipoAmbiente::taProducao;
    std::string FverAplic;
    int FcStat = 0;
    int FcUF = 0;
    std::string FxMotivo;
    int FcMsg = 0;
    std::string FxMsg;
    TRetConsReciNFe FNFeRetorno;
};

class TNFeRetRecepcao : public TNFeConsultaRecibo {
public:
    TNFeRetRecepcao(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais);
    std::string ClassName() const override { return "TNFeRetRecepcao"; }

    void Clear() override;
    // The poll; true when the batch was processed and an invoice of it
    // confirmed.
    bool Executar() override;

    std::string Recibo() const;
    void SetRecibo(const std::string& AValue) { FRecibo = AValue; }
    const std::string& Protocolo() const { return FProtocolo; }
    const std::string& ChaveNFe() const { return FChaveNFe; }

    // Waits of the poll, in milliseconds (the thread sleeps by default;
    // tests count the waits instead).
    std::function<void(std::uint32_t)> Aguardar;

protected:
    bool TratarResposta() override;
    std::string MontarMsgLog() override;
    // The digits of the receipt (it came from a service's reply).
    std::string MontarPrefixoArquivo() override;
    std::string ReciboConsultado() const override { return Recibo(); }

private:
    bool AplicarProtocolosNotas();

    std::string FRecibo;
    std::string FProtocolo;
    std::string FChaveNFe;
};

class TNFeRecibo : public TNFeConsultaRecibo {
public:
    TNFeRecibo(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais);
    std::string ClassName() const override { return "TNFeRecibo"; }

    void Clear() override;

    const std::string& Recibo() const { return FRecibo; }
    void SetRecibo(const std::string& AValue) { FRecibo = AValue; }

protected:
    bool TratarResposta() override;
    std::string MontarMsgLog() override;
    std::string ReciboConsultado() const override { return FRecibo; }

private:
    std::string FRecibo;
};

} // namespace nfe
