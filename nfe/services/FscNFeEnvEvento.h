#pragma once
// Client of the tax authority's event reception service (RecepcaoEvento).
// It copies the component's events into a fresh batch document, writes it
// (a batch whose writer raised alerts, such as an author whose CNPJ or CPF
// check fails, is never signed nor sent), signs each event on its
// infEvento, validates the batch against the schema of its event type (a
// failed validation stops the call before anything is sent) and sends it
// to the state's service (or the SVC contingency service) or to the
// national environment "AN", by the type of the events. Events for the
// national environment are dated in the legal time of their author's state
// (the company's, from the web-services settings), never in the receiving
// organ's.
// For each event the authority registers (135, 136 or 155) it builds the
// processed event procEventoNFe, keeps it with the event and, when the
// settings ask, saves it in the event folder; a refused event saves
// nothing. The call is a success only when the batch was processed (128)
// and every event registered; otherwise Msg names each refused event.
//
// Replies are matched to events by access key, event type and sequence
// number, in whatever order the authority lists them. A batch holds 1 to 20
// events, all of one service.
#include <cstdint>
#include <memory>
#include <string>

#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "nfe/services/dfeRetEnvEventoNFe.h"

namespace nfe {

inline constexpr size_t kMaximoEventosLote = 20;

class TNFeEnvEvento : public TNFeWebService {
public:
    // AEvento: the component's event document (not owned).
    TNFeEnvEvento(TFscNFe& AOwner, TEventoNFe& AEvento);
    std::string ClassName() const override { return "TNFeEnvEvento"; }

    // Base clear, status stNFeEvento, layout LayNFeEvento, kind words
    // "ped-eve" / "eve", the results emptied, a new empty reply reader.
    // idLote stays.
    void Clear() override;

    // Up to 15 digits.
    int64_t idLote = 0;
    int cStat() const { return FcStat; }
    const std::string& xMotivo() const { return FxMotivo; }
    // The first event's environment before the call, the reply's after it.
    TdfeTipoAmbiente TpAmb() const { return FTpAmb; }
    // The reader of the last reply.
    TRetEventoNFe& EventoRetorno() { return *FEventoRetorno; }

protected:
    void DefinirServicoEAction() override;
    void DefinirURL() override;
    void DefinirDadosMsg() override;
    void GravarRequisicao() override;
    bool TratarResposta() override;
    void GravarResposta() override;
    std::string MontarMsgLog() override;
    std::string MontarPrefixoArquivo() override;

private:
    // Folder of the batch's saved files: the first event's type and the
    // batch CNPJ.
    std::string PastaEventos(const std::string& CNPJ);
    void GravarNaPastaEventos(const std::string& Tipo, const std::string& Corpo, const std::string& Envelope);
    // procEventoNFe of the i-th event of the request and a reply item.
    std::string MontarProcEvento(size_t i, const TRetInfEvento& Resposta);
    // The schema file of the batch, by the type of its events.
    std::string ArquivoSchema();

    TEventoNFe& FEvento;
    std::unique_ptr<TRetEventoNFe> FEventoRetorno;
    int FcStat = 0;
    std::string FxMotivo;
    TdfeTipoAmbiente FTpAmb = TdfeTipoAmbiente::taProducao;
    std::string FCNPJ;
};

} // namespace nfe
