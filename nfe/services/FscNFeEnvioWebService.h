#pragma once
// The free-form service call: sends a request document the caller built to
// the https address and action the caller names, and returns the content of
// the reply's SOAP Body (whatever the envelope's prefix and SOAP version)
// in RetWS without reading it. A SOAP Fault, or a reply that is no SOAP
// envelope, is a failure. Nothing is saved. The server's certificate is
// verified as for every call; plain http is refused.
#include <string>

#include "nfe/services/FscNFeWebServices.h"

namespace nfe {

class TNFeEnvioWebService : public TNFeWebService {
public:
    explicit TNFeEnvioWebService(TFscNFe& AOwner);
    std::string ClassName() const override { return "TNFeEnvioWebService"; }
    void Clear() override;

    std::string XMLEnvio;
    std::string URLEnvio;
    std::string SoapActionEnvio;
    // The first versao attribute of XMLEnvio (set by the call).
    const std::string& Versao() const { return FVersao; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string GerarVersaoDadosSoap() override;
    std::string MontarMsgErro(const std::exception& Falha) override;

private:
    std::string FVersao;
};

} // namespace nfe
