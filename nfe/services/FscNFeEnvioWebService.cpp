/*
 * Carries a caller's ready-made document through the common sending steps, bypassing the service
 * tables and leaving its content unsigned and unchecked. DefinirDadosMsg must run before
 * GerarVersaoDadosSoap, which uses the version it extracts.
 */
#include "nfe/services/FscNFeEnvioWebService.h"

#include "core/Text.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/services/FscNFe.h"

namespace nfe {

TNFeEnvioWebService::TNFeEnvioWebService(TFscNFe& AOwner) : TNFeWebService(AOwner) {
    TNFeEnvioWebService::Clear();
}

void TNFeEnvioWebService::Clear() {
    TNFeWebService::Clear();
    FPStatus = Cliente().Status;
    FPLayout = Cliente().Layout;
    FPArqEnv.clear();
    FPArqResp.clear();
    FVersao.clear();
}

void TNFeEnvioWebService::DefinirURL() {
    FPVersaoServico.clear();
    FPURL.clear();
    const std::string url = core::Trim(URLEnvio);
    // A blank address leaves FPURL empty instead of raising the error for non-https ones.
    if (url.empty()) return;
    // The shop's certificate is only ever presented over verified TLS.
    if (core::LowerCase(url.substr(0, 8)) != "https://")
        return LevantarErro("Endereço recusado para: " + ClassName() + ": somente https é aceito.");
    FPURL = url;
}

void TNFeEnvioWebService::DefinirServicoEAction() {
    // One text serves as action and as service; MontarMsgErro names the latter.
    FPSoapAction = SoapActionEnvio;
    FPServico = FPSoapAction;
}

void TNFeEnvioWebService::DefinirDadosMsg() {
    TLeitor leitor;
    leitor.Arquivo = XMLEnvio;
    leitor.Grupo = XMLEnvio;
    FVersao = leitor.rAtributo("versao=").AsString();
    FPDadosMsg = XMLEnvio;
}

std::string TNFeEnvioWebService::GerarVersaoDadosSoap() { return "<versaoDados>" + FVersao + "</versaoDados>"; }

bool TNFeEnvioWebService::TratarResposta() {
    bool falha = false;
    const std::optional<std::string> corpo = ConteudoCorpoSoap(FPRetornoWS, falha);
    // FPRetWS is filled before the checks, so a Fault's content stays readable after the failure.
    // A missing Body and a Fault are distinct results: no value, or a value with falha set.
    FPRetWS = corpo.value_or(std::string());
    if (!corpo) {
        FPMsg = "Resposta do serviço não é um envelope SOAP.";
        return false;
    }
    if (falha) {
        FPMsg = "O serviço respondeu com uma falha SOAP (Fault).";
        return false;
    }
    return true;
}

std::string TNFeEnvioWebService::MontarMsgErro(const std::exception&) {
    return "WebService: " + FPServico + std::string(kInoperante);
}

} // namespace nfe
