#pragma once
// Base of every client of a tax-authority web service. One object per
// service, made once by its owner and reused for every call; the results of
// a call stay readable until the next call of the same client.
//
// Executar runs the fixed steps of one SOAP 1.2 call:
//   1. log "Inicio <class>";
//   2. PrepararServico: Clear, DefinirURL, DefinirServicoEAction (an address,
//      a service namespace and an action must come out; an action "*" means
//      none);
//   3. DefinirDadosMsg (the request body), MontarEnvelopeSoap,
//      GravarRequisicao (the "-<kind>.xml" and "-<kind>-soap.xml" files by
//      the general and the web-services Salvar flags);
//   4. TransmitirEnvelope (certificate validity checked before anything is
//      sent; a failed post goes to the owner's OnTransmitError, which may ask
//      for a retry or mark it handled), TratarResposta (the client's judgment
//      of the reply), the log of MontarMsgLog, GravarResposta;
//   5. a failure of step 4 becomes the client's error text (MontarMsgErro),
//      a line break and the failure's message, logged and raised through the
//      owner's GerarException; a failure of steps 2 and 3 (no services
//      section for the state, a certificate that does not open, a request
//      that cannot be written) is logged there with its own message and,
//      unless the log handler takes it, raised as it was;
//   6. EncerrarServico, always once step 2 is past.
// A client overrides the steps it needs: the request body, the reading of
// the reply, the file names, the address lookup.
//
// Every failure of steps 2 to 5 goes through the owner's error routine, and
// only once. When a log handler marks one as handled, the call goes on no
// further and Executar returns false: a handled failure is never reported
// as success, and nothing is raised.
//
// The dated fields of the call (request documents, saved files) take the
// time zone of the owner's settings: Executar puts it in force on the
// calling thread for the whole call.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "nfe/services/FscDFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

class TDFeWebService {
public:
    explicit TDFeWebService(TFscDFe& AOwner);
    virtual ~TDFeWebService() = default;
    TDFeWebService(const TDFeWebService&) = delete;
    TDFeWebService& operator=(const TDFeWebService&) = delete;

    // The client's class name, used in the log and in the messages.
    virtual std::string ClassName() const { return "TDFeWebService"; }

    // Empties the body, the replies and the message.
    virtual void Clear();
    // Runs the call; true when TratarResposta judged the reply a success.
    virtual bool Executar();
    // The last Executar met a failure that the log handler took.
    bool ErroTratado() const { return FPErroTratado; }

    // Results of the last call and the call's parts.
    const std::string& SoapVersion() const { return FPSoapVersion; }
    const std::string& SoapEnvelopeAtributtes() const { return FPSoapEnvelopeAtributtes; }
    const std::string& HeaderElement() const { return FPHeaderElement; }
    const std::string& BodyElement() const { return FPBodyElement; }
    const std::string& DadosMsg() const { return FPDadosMsg; }
    const std::string& EnvelopeSoap() const { return FPEnvelopeSoap; }
    const std::string& RetornoWS() const { return FPRetornoWS; }
    const std::string& RetWS() const { return FPRetWS; }
    const std::string& Msg() const { return FPMsg; }
    const std::string& URL() const { return FPURL; }
    const std::string& VersaoServico() const { return FPVersaoServico; }
    const std::string& ArqEnv() const { return FPArqEnv; }
    const std::string& ArqResp() const { return FPArqResp; }
    const std::string& Servico() const { return FPServico; }
    const std::string& SoapAction() const { return FPSoapAction; }
    const std::string& MimeType() const { return FPMimeType; }

    // The reply document named Documento inside the SOAP Body of Resposta,
    // whatever the envelope's prefix, SOAP version (1.1 or 1.2) and wrapper
    // element (the document as XML, or as escaped text inside the wrapper).
    // Empty when the reply is not a SOAP envelope or holds no such document.
    // The text comes back as XML, with its namespace declarations. A reply
    // with more attributes or namespace declarations on an element than any
    // real one carries, or with more items (Itens) than the service ever
    // sends, is refused before it is read (ERespostaRecusada with the
    // reason; see dfeXmlRecebido.h), and the call fails with it; so does a
    // reply whose Body holds a SOAP Fault (EFscDFeException with its
    // reason), whatever the Fault carries.
    static std::string ExtrairDocumentoSoap(const std::string& Resposta, const std::string& Documento,
                                            const TItensDaResposta& Itens = {});
    // The content of the SOAP Body of Resposta (its child elements as XML,
    // with their namespace declarations), found by namespace and local name
    // whatever the prefix and SOAP version. Falha becomes true when the Body
    // holds a SOAP Fault; nullopt when the reply is not a SOAP envelope. The
    // same refusal as above.
    static std::optional<std::string> ConteudoCorpoSoap(const std::string& Resposta, bool& Falha);

protected:
    // A non-empty message goes to the owner's log (the report "Visualizar"
    // asks for is shown in the log too: this layer opens no windows).
    virtual void RegistrarMsgLog(const std::string& Mensagem, bool Exibir);
    // The owner's GerarException; when the log handler marks it handled the
    // call stops and Executar returns false.
    virtual void LevantarErro(const std::string& Mensagem, const std::exception* Falha = nullptr);
    virtual void PrepararServico();
    virtual void DefinirServicoEAction();
    virtual void DefinirURL();
    virtual void DefinirDadosMsg();
    virtual void MontarEnvelopeSoap();
    virtual void GravarRequisicao();
    virtual void TransmitirEnvelope();
    virtual bool TratarResposta();
    virtual void GravarResposta();
    virtual void EncerrarServico();
    // The owner's namespace URI + "/wsdl/".
    virtual std::string MontarUrlWsdl();
    // Signs the XML through the signing layer and stores it as the body; a
    // failure goes to LevantarErro with MsgErro, a line break and the
    // failure's message.
    void AssinarDadosMsg(const std::string& XML, const std::string& docElement, const std::string& infElement,
                         const std::string& MsgErro, const std::string& SignatureNode = "",
                         const std::string& SelectionNamespaces = "", const std::string& IdSignature = "");
    virtual std::string MontarMsgLog();
    virtual std::string MontarMsgErro(const std::exception& Falha);
    virtual std::string MontarCabecalhoSoap();
    virtual std::string GerarVersaoDadosSoap();
    virtual std::string MontarCUFSoap();
    // The current date and time as "yyyymmddhhnnss".
    virtual std::string MontarPrefixoArquivo();
    // Raises through LevantarErro: Operacao + " não implementado para: " + class.
    void NaoImplementado(const std::string& Operacao);
    // Refuses a certificate out of its validity before anything is sent.
    void VerificarValidadeCertificado();

    std::string FPSoapVersion;
    std::string FPSoapEnvelopeAtributtes;
    std::string FPHeaderElement;
    std::string FPBodyElement;
    std::string FPDadosMsg;
    std::string FPEnvelopeSoap;
    std::string FPRetornoWS;
    std::string FPRetWS;
    std::string FPMsg;
    std::string FPURL;
    std::string FPVersaoServico;
    TConfiguracoes& FPConfiguracoes;
    TFscDFe& FPDFeOwner;
    std::string FPArqEnv;
    std::string FPArqResp;
    std::string FPServico;
    std::string FPSoapAction;
    std::string FPMimeType;
    // Set when LevantarErro returned because the log handler took the error.
    bool FPErroTratado = false;
    // Set when LevantarErro raised: the failure was logged already.
    bool FPErroLevantado = false;

private:
    // A step's own exception through the owner's error routine with its
    // message: logged, then either taken by the log handler or raised again
    // as it was. One that LevantarErro itself raised goes on as it is. Call
    // only inside a catch block.
    void RelatarFalha(const std::exception& Falha);
};

} // namespace nfe
