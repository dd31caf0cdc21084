#pragma once
// Base of the electronic-document component. It owns what every call to a
// tax-authority service needs:
//  - the settings tree (TConfiguracoes; the invoice component makes the
//    invoice settings through CriarConfiguracoes);
//  - the signing, validating and transport object TDFeSSL;
//  - the services INI, which maps a model, a state, an environment, a
//    service and a layout version to the service's address, SOAP namespace
//    and SOAP action;
//  - the finder of XML Schema files in the schema folder;
//  - the file saver Gravar, used for every saved request, reply and document;
//  - the log and error routine (FazerLog, GerarException) through which
//    every operation reports a failure;
//  - mail sending over a linked mail component.
//
// Services INI: sections "<model>_<state>_<P|H>" (the model "NFe" or
// "NFCe"; the state's two letters, "SVC-AN", "SVC-RS" or "AN"; P production,
// H homologation). A key is a service name, alone or followed by "_" and a
// layout version with two decimals ("NfeAutorizacao_4.00"); its value is the
// address. "Usar" names a section where the lookup goes on, "WSDL" and
// "SoapAction" name sections that hold, under the same keys, the SOAP
// namespace and action of each service. Section and key names ignore case.
//
// Secrets of the settings (certificate password, proxy password, NFC-e
// security code) are masked in every line this component logs and in every
// message it raises.
//
// Not thread-safe: the component, its settings and its INI are used from
// the caller's thread. Components on different threads are independent:
// each stamps the dates of its documents with its own time zone (the
// web-services setting TimeZoneConf), never with another's.
#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/services/FscDFeConfiguracoes.h"
#include "platform/dfessl/DFeSSL.h"
#include "platform/mail/FscMail.h"

namespace nfe {

// Log handler: a handler that sets Tratado marks the line as handled (for an
// error: the operation goes on and reports false instead of raising).
using TFscGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;
// Handler of a failed transmission (protocol with the service clients).
using TFscDFeOnTransmitError =
    std::function<void(int HttpError, int InternalError, const std::string& URL, const std::string& DadosEnviados,
                       const std::string& SoapAction, bool& Retentar, bool& Tratado)>;
class TFscDFe;
using TFscDFeNotifyEvent = std::function<void(TFscDFe& Sender)>;

class TFscDFe {
public:
    TFscDFe();
    virtual ~TFscDFe();
    TFscDFe(const TFscDFe&) = delete;
    TFscDFe& operator=(const TFscDFe&) = delete;

    // "FscDFe Ver: 0.1.0a".
    virtual std::string GetAbout() const;

    // The settings tree, made on first use by CriarConfiguracoes (never in
    // the constructor, so a descendant's override is the one that runs);
    // making it hands the certificate, proxy, time-out, server-verification
    // and library settings to the SSL object. Later changes reach that object
    // through the settings' own setters.
    TConfiguracoes& Configuracoes();
    platform::TDFeSSL& SSL() const { return *FSSL; }

    // The linked mail component (not owned). Linking asks the mail component
    // for a free notification, so that destroying it clears the link; the
    // request is withdrawn when the link changes or this component goes away.
    platform::TFscMail* GetMAIL() const { return FMAIL; }
    void SetMAIL(platform::TFscMail* AValue);
    // A mail component is going away: the link is cleared when it is the
    // linked one.
    virtual void Notification(platform::TFscMail* AComponent);

    // Sends a mail through the linked component: to sPara, with the subject,
    // the message lines as the body (and, without markup, as the plain-text
    // body), the stream as an attachment named NomeArq, each file of Anexos,
    // the CC and reply-to addresses. Raises EFscDFeException "Componente
    // de e-mail (TFscMail) não associado" without a linked component; the
    // component's own failures (EMailException) reach the caller. With the component's
    // UseThread the mail leaves on its worker thread.
    virtual void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                             const std::vector<std::string>& sMensagem = {},
                             const std::vector<std::string>& sCC = {},
                             const std::vector<std::string>& Anexos = {}, std::istream* StreamNFe = nullptr,
                             const std::string& NomeArq = "", const std::vector<std::string>& sReplyTo = {});

    // Model name that opens the sections of the services INI ("" here).
    virtual std::string GetNomeModeloDFe();
    // Namespace URI of the documents ("" here).
    virtual std::string GetNameSpaceURI();
    // Schema name of a service ("" here: no schema).
    virtual std::string NomeServicoToNomeSchema(const std::string& NomeServico);

    // Loads the services INI from the web-service settings' Params (filled
    // by their LerParams when empty: the IniServicos file, else the built-in
    // text). With ApenasSeNaoCarregado it does nothing once loaded; the text
    // is loaded once per component.
    virtual void CarregarParamsServicos(bool ApenasSeNaoCarregado = true);

    // The version the service lookup settles on for VersaoBase.
    virtual double LerVersaoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                     TdfeTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                     double VersaoBase);
    // What the lookup of a service searches for, for messages about a
    // missing address: "chave "URL-QRCode_4.00" (ou de versão anterior, ou
    // "URL-QRCode" sem versão) na seção "NFCe_SP_H" do arquivo "<INI>"".
    std::string DescricaoProcuraServico(const std::string& ModeloDFe, const std::string& UF,
                                        TdfeTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                        double Versao);
    // The address the service lookup finds; empty when the chain of
    // sections ends without one (a missing section still raises).
    virtual std::string LerURLDeParams(const std::string& ModeloDFe, const std::string& UF,
                                       TdfeTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                       double VersaoBase);

    // One service key of one section. Asked with version V: the key
    // "<service>_<V as 0.00>", else the highest versioned key not above V
    // (Versao becomes its version), else the plain key (Versao becomes 0).
    // A section that does not exist leaves Versao as it is and gives "".
    void LerServicoChaveDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                                 std::string& URL);
    // The same lookup, for the sections named by "WSDL" and "SoapAction".
    void LerDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                     std::string& Servico);
    // Address, SOAP namespace and action of a service, following "Usar";
    // Versao becomes the version of the schema file found for the service
    // (when there is one), else the version at which the last lookup found
    // its key. Raises EFscDFeException for an empty model or state, a
    // circular redirection, a missing section and a chain of sections that
    // ends without the address (naming the key and the sections searched).
    void LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TdfeTipoAmbiente TipoAmbiente,
                            const std::string& NomeServico, double& Versao, std::string& URL);
    void LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TdfeTipoAmbiente TipoAmbiente,
                            const std::string& NomeServico, double& Versao, std::string& URL,
                            std::string& Servico, std::string& SoapAction);

    // The schema file of a schema name and version: "<name>_v<0.00>.xsd"
    // (without "_v..." for version 0), else the highest version not above
    // Versao; Versao becomes the version found (0 when none) and ArqSchema
    // the file with its folder. The folder's list of schema files is read on
    // first use and kept; a folder without any raises EFscDFeException that
    // names the folder, says whether it exists and names the setting
    // (Configuracoes.Arquivos.PathSchemas).
    void AchaArquivoSchema(const std::string& NomeSchema, double& Versao, std::string& ArqSchema);

    // Saves a text. "/" and "\" both separate folders in the name. With a
    // folder argument (aPath) the name is taken as built from outside data
    // (keys, numbers, names in replies) and stays inside that folder: its
    // own folder part becomes a sub-folder there, an absolute name is
    // refused unless it already lies inside the folder, a name that climbs
    // out of it ("..") is refused, and the file name and each sub-folder
    // keep only safe characters. A bare name without a folder argument is
    // taken the same way inside PathSalvar. A name with a folder part and no
    // folder argument is the caller's own path (absolute, or relative to the
    // working folder), taken as given, ".." included: a caller that builds a
    // name from outside data passes the folder. The folder argument itself
    // is the caller's. A Windows drive name is refused everywhere. Missing
    // folders are created. The text becomes UTF-8 with the UTF-8
    // declaration and replaces the file atomically. True on success; a
    // failure goes through GerarException ("Erro ao salvar.") and gives
    // false when the log handler marked it handled.
    bool Gravar(const std::string& NomeArquivo, const std::string& ConteudoXML, const std::string& aPath = "",
                bool ConteudoEhUTF8 = true);
    // Saves under the caller's own path (an invoice's NomeArq, a path the
    // program gave), taken as given: absolute, or relative to the working
    // folder, a bare name too, ".." included. Otherwise as Gravar.
    bool GravarNoCaminho(const std::string& Caminho, const std::string& ConteudoXML, bool ConteudoEhUTF8 = true);
    // Gravar for one of the many documents of a reply: empty when saved,
    // else why not, on one line, so that the caller marks that document
    // failed and goes on with the next ones.
    std::string GravarDocumentoRecebido(const std::string& NomeArquivo, const std::string& ConteudoXML,
                                        const std::string& aPath);

    // Tratado becomes false; a non-empty message (secrets masked) goes to
    // OnGerarLog when a handler is set.
    void FazerLog(const std::string& Msg, bool& Tratado);
    // The one error routine: logs "ERRO: " + the message (with a line break
    // and E's message when E is given) and raises EFscDFeException with the
    // message unless the log handler marked it handled. Returns only when it
    // was handled: the caller then reports failure (false), never success.
    void GerarException(const std::string& Msg, const std::exception* E = nullptr);

    // Events.
    TFscGravarLog OnGerarLog;
    TFscDFeOnTransmitError OnTransmitError;
    TFscDFeNotifyEvent OnStatusChange;
    // The signing layer's hook before it signs (stored in the SSL object).
    const platform::TDFeSSLAntesDeAssinar& GetOnAntesDeAssinar() const { return FSSL->AntesDeAssinar; }
    void SetOnAntesDeAssinar(platform::TDFeSSLAntesDeAssinar AValue) { FSSL->AntesDeAssinar = std::move(AValue); }

    // The secrets of the settings replaced by "***" in a text.
    std::string OcultarSegredos(std::string Texto);

protected:
    // Makes the settings tree of this kind of component.
    virtual std::unique_ptr<TConfiguracoes> CriarConfiguracoes();

    std::unique_ptr<TConfiguracoes> FPConfiguracoes;
    core::TIniFile FPIniParams{""};
    bool FPIniParamsCarregado = false;

private:
    // "chave "<service>_<0.00>" (ou de versão anterior, ou "<service>" sem versão)".
    static std::string DescricaoChaveServico(const std::string& NomeServico, double Versao);
    // The lookup of LerServicoDeParams; without ExigirURL a chain that ends
    // without an address gives an empty URL instead of raising.
    void LerServico(const std::string& ModeloDFe, const std::string& UF, TdfeTipoAmbiente TipoAmbiente,
                    const std::string& NomeServico, double& Versao, std::string& URL, std::string& Servico,
                    std::string& SoapAction, bool ExigirURL);

    platform::TFscMail* FMAIL = nullptr;
    std::unique_ptr<platform::TDFeSSL> FSSL;
    std::vector<std::string> FListaDeSchemas;
};

} // namespace nfe
