#include "nfe/services/FscDFeWebService.h"

#include "core/DateTime.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

TDFeWebService::TDFeWebService(TFscDFe& AOwner)
    : FPConfiguracoes(AOwner.Configuracoes()), FPDFeOwner(AOwner) {
    FPSoapVersion = "soap12";
    FPHeaderElement = "nfeCabecMsg";
    FPBodyElement = "nfeDadosMsg";
    FPSoapEnvelopeAtributtes =
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";
    TDFeWebService::Clear();
}

void TDFeWebService::Clear() {
    FPDadosMsg.clear();
    FPRetornoWS.clear();
    FPRetWS.clear();
    FPMsg.clear();
}

std::optional<std::string> TDFeWebService::ConteudoCorpoSoap(const std::string& Resposta, bool& Falha) {
    return nfe::ConteudoCorpoSoap(Resposta, Falha);
}

std::string TDFeWebService::ExtrairDocumentoSoap(const std::string& Resposta, const std::string& Documento,
                                                const TItensDaResposta& Itens) {
    return nfe::ExtrairDocumentoSoap(Resposta, Documento, Itens);
}

void TDFeWebService::RegistrarMsgLog(const std::string& Mensagem, bool) {
    if (Mensagem.empty()) return;
    bool tratado = false;
    FPDFeOwner.FazerLog(Mensagem, tratado);
}

void TDFeWebService::LevantarErro(const std::string& Mensagem, const std::exception* Falha) {
    try {
        FPDFeOwner.GerarException(Mensagem, Falha);
    } catch (...) {
        // Already logged: the steps above let it pass as it is.
        FPErroLevantado = true;
        throw;
    }
    FPErroTratado = true;
}

void TDFeWebService::RelatarFalha(const std::exception& Falha) {
    if (FPErroLevantado) throw;
    try {
        LevantarErro(Falha.what());
    } catch (const EFscDFeException&) {
        // Logged, and not taken by the log handler: the step's own exception
        // goes on, with its type and message.
    }
    if (!FPErroTratado) throw;
}

void TDFeWebService::NaoImplementado(const std::string& Operacao) {
    LevantarErro(Operacao + " não implementado para: " + ClassName());
}

void TDFeWebService::PrepararServico() {
    Clear();
    DefinirURL();
    if (FPErroTratado) return;
    if (FPURL.empty()) return LevantarErro("URL não definida para: " + ClassName());
    DefinirServicoEAction();
    if (FPErroTratado) return;
    if (FPServico.empty()) return LevantarErro("Servico não definido para: " + ClassName());
    if (FPSoapAction.empty()) return LevantarErro("SoapAction não definido para: " + ClassName());
    if (FPSoapAction == "*") FPSoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
    FPServico.clear();
    FPSoapAction.clear();
    NaoImplementado("DefinirServicoEAction");
}

void TDFeWebService::DefinirURL() { NaoImplementado("DefinirURL"); }

void TDFeWebService::DefinirDadosMsg() {
    FPDadosMsg.clear();
    NaoImplementado("DefinirDadosMsg");
}

bool TDFeWebService::TratarResposta() {
    NaoImplementado("TratarResposta");
    return false;
}

void TDFeWebService::EncerrarServico() {}

std::string TDFeWebService::MontarUrlWsdl() { return FPDFeOwner.GetNameSpaceURI() + "/wsdl/"; }

std::string TDFeWebService::MontarMsgLog() { return {}; }

std::string TDFeWebService::MontarMsgErro(const std::exception&) { return {}; }

std::string TDFeWebService::MontarCabecalhoSoap() { return MontarCUFSoap() + GerarVersaoDadosSoap(); }

std::string TDFeWebService::GerarVersaoDadosSoap() {
    NaoImplementado("GerarVersaoDadosSoap");
    return {};
}

std::string TDFeWebService::MontarCUFSoap() {
    return "<cUF>" + std::to_string(FPConfiguracoes.WebServices().GetUFCodigo()) + "</cUF>";
}

std::string TDFeWebService::MontarPrefixoArquivo() { return core::FormatDateTime("yyyymmddhhnnss", core::Now()); }

void TDFeWebService::MontarEnvelopeSoap() {
    const std::string& p = FPSoapVersion;
    std::string env = "<" + p + ":Envelope " + FPSoapEnvelopeAtributtes + ">";
    if (!FPHeaderElement.empty()) {
        env += "<" + p + ":Header><" + FPHeaderElement + " xmlns=\"" + FPServico + "\">" + MontarCabecalhoSoap() +
               "</" + FPHeaderElement + "></" + p + ":Header>";
    }
    env += "<" + p + ":Body><" + FPBodyElement + " xmlns=\"" + FPServico + "\">" + FPDadosMsg + "</" +
           FPBodyElement + "></" + p + ":Body></" + p + ":Envelope>";
    FPEnvelopeSoap = env;
}

// The prefixes are keys, receipt and batch numbers, which may come from
// replies: the files are named inside PathSalvar, never where a prefix
// points.
void TDFeWebService::GravarRequisicao() {
    if (FPArqEnv.empty()) return;
    const std::string prefixo = MontarPrefixoArquivo();
    const std::string pasta = FPDFeOwner.Configuracoes().Arquivos().GetPathSalvar();
    if (FPConfiguracoes.Geral().GetSalvar())
        FPDFeOwner.Gravar(prefixo + "-" + FPArqEnv + ".xml", FPDadosMsg, pasta, XmlAssinado(FPDadosMsg));
    if (FPConfiguracoes.WebServices().GetSalvar())
        FPDFeOwner.Gravar(prefixo + "-" + FPArqEnv + "-soap.xml", FPEnvelopeSoap, pasta, XmlAssinado(FPEnvelopeSoap));
}

void TDFeWebService::GravarResposta() {
    if (FPArqResp.empty()) return;
    const std::string prefixo = MontarPrefixoArquivo();
    const std::string pasta = FPDFeOwner.Configuracoes().Arquivos().GetPathSalvar();
    // No document came out of the reply: there is none to save (the reply
    // as received is saved below).
    if (FPConfiguracoes.Geral().GetSalvar() && !FPRetWS.empty())
        FPDFeOwner.Gravar(prefixo + "-" + FPArqResp + ".xml", FPRetWS, pasta, true);
    if (FPConfiguracoes.WebServices().GetSalvar() && !FPRetornoWS.empty())
        FPDFeOwner.Gravar(prefixo + "-" + FPArqResp + "-soap.xml", FPRetornoWS, pasta, true);
}

void TDFeWebService::VerificarValidadeCertificado() {
    const TCertificadosConf& cert = FPConfiguracoes.Certificados();
    if (cert.GetArquivoPFX().empty() && cert.GetDadosPFX().empty() && cert.GetNumeroSerie().empty()) return;
    if (!cert.GetVerificarValidade()) return;
    platform::TDFeSSL& ssl = FPDFeOwner.SSL();
    const core::TDateTime agora = core::Now();
    const core::TDateTime venc = ssl.CertDataVenc();
    if (agora > venc) throw EFscDFeException("Data de Validade do Certificado já expirou: " + FormatarDataBR(venc));
    // Nor is a certificate used before its validity starts.
    const core::TDateTime inicio = ssl.CertDataInicio();
    if (agora < inicio)
        throw EFscDFeException("Certificado Digital ainda não é válido: início da validade em " +
                               FormatarDataHoraBR(inicio));
}

void TDFeWebService::TransmitirEnvelope() {
    FPRetWS.clear();
    FPRetornoWS.clear();
    // A signed envelope is sent byte for byte; any other gets the UTF-8
    // declaration.
    const std::string envelope = XmlAssinado(FPEnvelopeSoap) ? FPEnvelopeSoap : ConverterParaXMLUTF8(FPEnvelopeSoap);
    platform::TDFeSSL& ssl = FPDFeOwner.SSL();
    bool retentar = false;
    do {
        retentar = false;
        bool tratado = false;
        VerificarValidadeCertificado();
        try {
            FPRetornoWS = ssl.Enviar(envelope, FPURL, FPSoapAction, FPMimeType);
        } catch (const std::exception&) {
            if (!FPDFeOwner.OnTransmitError) throw;
            FPDFeOwner.OnTransmitError(ssl.HTTPResultCode(), ssl.InternalErrorCode(), FPURL, envelope, FPSoapAction,
                                       retentar, tratado);
            if (!retentar && !tratado) throw;
            // Handled alone: the call goes on with an empty reply.
        }
    } while (retentar);
    // The reply is held, read, scrubbed and saved in UTF-8 whatever encoding
    // the server wrote it in; one that cannot be converted stays as it came
    // (and is not read).
    ConverterXmlParaUTF8(FPRetornoWS);
}

void TDFeWebService::AssinarDadosMsg(const std::string& XML, const std::string& docElement,
                                     const std::string& infElement, const std::string& MsgErro,
                                     const std::string& SignatureNode, const std::string& SelectionNamespaces,
                                     const std::string& IdSignature) {
    try {
        FPDadosMsg = FPDFeOwner.SSL().Assinar(XML, docElement, infElement, SignatureNode, SelectionNamespaces,
                                              IdSignature);
    } catch (const std::exception& e) {
        // The failure's message follows the client's text on a line of its own.
        LevantarErro(MsgErro + (MsgErro.empty() ? "" : "\r\n") + e.what());
    }
}

bool TDFeWebService::Executar() {
    FPErroTratado = false;
    FPErroLevantado = false;
    // Every dated field of this call takes this component's time zone.
    TUsarTimeZoneConf fuso(FPConfiguracoes.WebServices().GetTimeZoneConf());
    RegistrarMsgLog("Inicio " + ClassName(), false);
    try {
        PrepararServico();
    } catch (const std::exception& e) {
        RelatarFalha(e);
    }
    if (FPErroTratado) return false;

    bool resultado = false;
    try {
        try {
            DefinirDadosMsg();
            if (!FPErroTratado) MontarEnvelopeSoap();
            if (!FPErroTratado) GravarRequisicao();
        } catch (const std::exception& e) {
            RelatarFalha(e);
        }
        if (!FPErroTratado) {
            try {
                TransmitirEnvelope();
                resultado = TratarResposta();
                RegistrarMsgLog(MontarMsgLog(), true);
                GravarResposta();
            } catch (const std::exception& e) {
                resultado = false;
                if (FPErroLevantado) throw;
                std::string texto = MontarMsgErro(e);
                // A reply refused before it was read comes again if asked
                // again: the refusal is said as it is, inviting no retry.
                if (dynamic_cast<const ERespostaRecusada*>(&e))
                    if (const size_t p = texto.find("\r\n- Inativo ou Inoperante"); p != std::string::npos) texto.erase(p);
                LevantarErro(texto, &e);
            }
        }
    } catch (...) {
        EncerrarServico();
        throw;
    }
    EncerrarServico();
    return resultado && !FPErroTratado;
}

} // namespace nfe
