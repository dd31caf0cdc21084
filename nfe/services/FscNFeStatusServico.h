#pragma once
// Client of the tax authority's service status query (consStatServ /
// retConsStatServ): true when the service answers 107, "running". The reply
// can adjust the settings: with AjustaAguardaConsultaRet on, its average
// processing time (tMed) becomes the wait before the first batch result
// query, capped at kAguardarConsultaRetMaximo.
#include <string>

#include "core/DateTime.h"
#include "nfe/services/FscNFeWebServices.h"

namespace nfe {

class TNFeStatusServico : public TNFeWebService {
public:
    explicit TNFeStatusServico(TFscNFe& AOwner);
    std::string ClassName() const override { return "TNFeStatusServico"; }

    // Base clear, status stNFeStatusServico, layout LayNfeStatusServico, kind
    // words "ped-sta" / "sta", the results emptied; tpAmb and cUF from the
    // settings.
    void Clear() override;

    // Results of the last call.
    const std::string& versao() const { return Fversao; }
    TdfeTipoAmbiente tpAmb() const { return FtpAmb; }
    const std::string& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    const std::string& xMotivo() const { return FxMotivo; }
    int cUF() const { return FcUF; }
    core::TDateTime dhRecbto() const { return FdhRecbto; }
    int TMed() const { return FTMed; }
    core::TDateTime dhRetorno() const { return FdhRetorno; }
    const std::string& xObs() const { return FxObs; }

    // Host name of the one authority whose replies may carry a reception
    // time an hour ahead: when the address holds it, a dhRecbto more than 50
    // minutes away from now and outside summer time is put back an hour.
    // Empty (the default) never corrects.
    std::string HostCorrecaoDhRecbto;

protected:
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string MontarMsgLog() override;
    std::string MontarMsgErro(const std::exception& Falha) override;

private:
    std::string Fversao;
    TdfeTipoAmbiente FtpAmb = TdfeTipoAmbiente::taProducao;
    std::string FverAplic;
    int FcStat = 0;
    std::string FxMotivo;
    int FcUF = 0;
    core::TDateTime FdhRecbto;
    int FTMed = 0;
    core::TDateTime FdhRetorno;
    std::string FxObs;
};

} // namespace nfe
