#pragma once
// What every client of the invoice services shares, over the SOAP call base:
//  - TNFeWebService: the layout of the call, the component status during
//    the call, the address lookup in the invoice component's services INI,
//    the SOAP header only below layout 4.00, and the save and restore of the
//    transport's SSLType and of the header element around each call;
//  - the table of the thirteen service clients as data: status and layout,
//    the service names and actions below and at layout 4.00, the kind words
//    of the saved request and reply, the prefix of their file names and the
//    client's error text. Each client reads its own row;
//  - TWebServices, the owner of the clients. Each client is a unit of its
//    own beside this one (FscNFeStatusServico ...); a new client adds its
//    member and its line to the constructor.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/DateTime.h"
#include "nfe/document/dfeConversaoNFe.h"
#include "nfe/document/dfeGerador.h"
#include "nfe/services/FscDFeWebService.h"
#include "platform/dfessl/DFeSSL.h"

namespace nfe {

class TFscNFe;
class TConfiguracoesNFe;
class TNFeStatusServico;
class TNFeRecepcao;
class TNFeRetRecepcao;
class TNFeRecibo;
class TNFeEnvEvento;
class TNFeInutilizacao;
class TNFeConsulta;
class TNFeConsultaCadastro;
class TNFeConsNFeDest;
class TNFeDownloadNFe;
class TAdministrarCSCNFCe;
class TDistribuicaoDFe;
class TNFeEnvioWebService;
class TDownloadNFe;

// Ceiling of a wait that a server asks for (tMed of the status reply, in
// milliseconds): a huge or negative value never holds the caller longer.
inline constexpr std::uint32_t kAguardarConsultaRetMaximo = 60000;

// What the file names of a client's saved request and reply begin with.
enum class TPrefixoArquivoNFe : std::uint8_t { paDataHora, paLoteOuRecibo, paRecibo, paChave, paIdInutilizacao, paIdLote };

// One row of the client table.
struct TClienteWebServiceNFe {
    std::string_view Classe;        // "TNFeStatusServico"
    std::string_view Propriedade;   // member of TWebServices: "StatusServico"
    TStatusFscNFe Status;
    TLayOut Layout;
    // Below 4.00: the service name after MontarUrlWsdl, and the action's
    // last part after "/" (empty: the action is the service itself).
    std::string_view ServicoAnterior;
    std::string_view AcaoAnterior;
    // At 4.00: the same, used when the services INI gave none.
    std::string_view Servico400;
    std::string_view Acao400;
    // Kind words of the saved request and reply (empty: not saved).
    std::string_view ArqEnv;
    std::string_view ArqResp;
    TPrefixoArquivoNFe Prefixo;
    // Text in front of a failure's message (MontarMsgErro); may be empty.
    std::string_view MsgErro;
};

// A date-time of a reply as "DD/MM/YYYY hh:nn:ss" for the log; empty when zero.
std::string DataHoraBROuVazio(core::TDateTime d);

// The authority's reason followed by its code and the access key it speaks
// of, so that a refusal says which invoice and which rule:
// "Rejeição: Duplicidade de NF-e (código 539, chave 3524…)". A code 0 and
// an empty key are left out; the reason's control characters are shown
// escaped (TextoVisivel).
std::string MotivoComCodigoEChave(const std::string& Motivo, int cStat, const std::string& Chave);

inline constexpr std::string_view kInoperante = "\r\n- Inativo ou Inoperante tente novamente.";

// The thirteen clients, in the order of TWebServices.
extern const std::array<TClienteWebServiceNFe, 13> kClientesWebServiceNFe;
// The row of a client class; raises EFscNFeException for an unknown class.
const TClienteWebServiceNFe& ClienteWebServiceNFe(std::string_view Classe);

class TNFeWebService : public TDFeWebService {
public:
    explicit TNFeWebService(TFscNFe& AOwner);
    std::string ClassName() const override { return "TNFeWebService"; }

    // The base clear, status stIdle and the client certificate on the
    // HTTPS connection.
    void Clear() override;

    TStatusFscNFe Status() const { return FPStatus; }
    TLayOut Layout() const { return FPLayout; }

protected:
    // The base steps, then: the transport's SSLType and the header element
    // saved; no header at layout 4.00; the component's status := the client's.
    void PrepararServico() override;
    // Address, service and action from the invoice component's lookup for
    // the layout; VersaoServico the version found, as "0.00".
    void DefinirURL() override;
    // "<versaoDados>" + VersaoServico + "</versaoDados>".
    std::string GerarVersaoDadosSoap() override;
    // The saved values put back; the component's status := stIdle.
    void EncerrarServico() override;
    // The layout version the call follows (the settings' VersaoDF here;
    // clients that carry documents give the documents' version).
    virtual TdfeVersaoDF VersaoDFChamada();
    // Copies the writer options of the settings into a request writer (its
    // dated fields take the web-services time zone, which Executar puts in
    // force for the whole call).
    void AplicarOpcoesGerador(TGeradorOpcoes& Opcoes);
    // A request whose writer collected alerts (a false CNPJ or CPF, a key
    // whose check digit fails, a value out of its size) is never signed nor
    // sent: "Falha na geração do <Documento>:" and one line per alert go to
    // LevantarErro, and the result is true. False when there is no alert.
    bool RecusarPedidoComAlertas(const TGerador& Gerador, const std::string& Documento);
    // This client's row of the table.
    const TClienteWebServiceNFe& Cliente() const { return ClienteWebServiceNFe(ClassName()); }
    // Service and action from the client's row: at 4.00 only what is still
    // empty is filled; below 4.00 both are set.
    void DefinirServicoEActionDaTabela(bool Layout400);
    // The national services (UF "AN"): address, version, service and action
    // from the services INI for the component's model, the environment and
    // the layout's service name; VersaoServico the version found.
    void DefinirURLAmbienteNacional();
    // Service and action from the client's row at 4.00, whatever the lookup
    // gave.
    void DefinirServicoEActionFixos();

    TFscNFe& FPNFeOwner;
    TConfiguracoesNFe& FPConfiguracoesNFe;
    TStatusFscNFe FPStatus = TStatusFscNFe::stIdle;
    TLayOut FPLayout = TLayOut::LayNfeStatusServico;

private:
    platform::TSSLType FOldSSLType = platform::TSSLType::sslAutomatico;
    std::string FOldHeaderElement;
    bool FEstadoSalvo = false;
};

// Owner of the service clients of one invoice component.
class TWebServices {
public:
    // The download client shares the component's download request.
    TWebServices(TFscNFe& AOwner, TDownloadNFe& ADownload);
    ~TWebServices();
    TWebServices(const TWebServices&) = delete;
    TWebServices& operator=(const TWebServices&) = delete;

    TNFeStatusServico& StatusServico() { return *FStatusServico; }
    TNFeRecepcao& Enviar() { return *FEnviar; }
    TNFeRetRecepcao& Retorno() { return *FRetorno; }
    TNFeRecibo& Recibo() { return *FRecibo; }

    // Sends the component's invoices as one batch. Asynchronous: then polls
    // the result by the receipt. A refused batch or result raises the
    // reason (EFscDFeException); when the log handler takes that error the
    // result is false, never true.
    bool Envia(const std::string& ALote, bool ASincrono = false);
    bool Envia(long long ALote, bool ASincrono = false) { return Envia(std::to_string(ALote), ASincrono); }

    TNFeEnvEvento& EnvEvento() { return *FEnvEvento; }

    TNFeInutilizacao& Inutilizacao() { return *FInutilizacao; }
    TNFeConsulta& Consulta() { return *FConsulta; }

    // Voids a range of numbers: the CNPJ's digits must form a valid CNPJ
    // (else EFscNFeException "CNPJ: <digits>, inválido." before anything is
    // sent), the justification at least 15 characters; a reply other than
    // 102 is raised with its reason through the error routine. False only
    // when a log handler took the failure.
    bool Inutiliza(const std::string& CNPJ, const std::string& AJustificativa, int Ano, int Modelo, int Serie,
                   int NumeroInicial, int NumeroFinal);

    TNFeConsultaCadastro& ConsultaCadastro() { return *FConsultaCadastro; }
    TNFeConsNFeDest& ConsNFeDest() { return *FConsNFeDest; }
    TNFeDownloadNFe& DownloadNFe() { return *FDownloadNFe; }
    TAdministrarCSCNFCe& AdministrarCSCNFCe() { return *FAdministrarCSCNFCe; }
    TDistribuicaoDFe& DistribuicaoDFe() { return *FDistribuicaoDFe; }
    TNFeEnvioWebService& EnvioWebService() { return *FEnvioWebService; }

private:
    TFscNFe& FOwner;
    std::unique_ptr<TNFeStatusServico> FStatusServico;
    std::unique_ptr<TNFeRecepcao> FEnviar;
    std::unique_ptr<TNFeRetRecepcao> FRetorno;
    std::unique_ptr<TNFeRecibo> FRecibo;
    std::unique_ptr<TNFeEnvEvento> FEnvEvento;
    std::unique_ptr<TNFeInutilizacao> FInutilizacao;
    std::unique_ptr<TNFeConsulta> FConsulta;
    std::unique_ptr<TNFeConsultaCadastro> FConsultaCadastro;
    std::unique_ptr<TNFeConsNFeDest> FConsNFeDest;
    std::unique_ptr<TNFeDownloadNFe> FDownloadNFe;
    std::unique_ptr<TAdministrarCSCNFCe> FAdministrarCSCNFCe;
    std::unique_ptr<TDistribuicaoDFe> FDistribuicaoDFe;
    std::unique_ptr<TNFeEnvioWebService> FEnvioWebService;
};

} // namespace nfe
