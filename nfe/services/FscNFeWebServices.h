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

#include "nfe/document/dfeConversaoNFe.h"
#include "nfe/document/dfeGerador.h"
#include "nfe/services/FscDFeWebService.h"
#include "platform/dfessl/DFeSSL.h"

namespace nfe {

class TFscNFe;
class TConfiguracoesNFe;
class TNFeStatusServico;
class TNFeEnvEvento;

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
    // Copies the writer options of the settings into a request writer and
    // the web-services time zone into the shared time-zone setting.
    void AplicarOpcoesGerador(TGeradorOpcoes& Opcoes);
    // This client's row of the table.
    const TClienteWebServiceNFe& Cliente() const { return ClienteWebServiceNFe(ClassName()); }
    // Service and action from the client's row: at 4.00 only what is still
    // empty is filled; below 4.00 both are set.
    void DefinirServicoEActionDaTabela(bool Layout400);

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
    explicit TWebServices(TFscNFe& AOwner);
    ~TWebServices();
    TWebServices(const TWebServices&) = delete;
    TWebServices& operator=(const TWebServices&) = delete;

    TNFeStatusServico& StatusServico() { return *FStatusServico; }
    TNFeEnvEvento& EnvEvento() { return *FEnvEvento; }

private:
    TFscNFe& FOwner;
    std::unique_ptr<TNFeStatusServico> FStatusServico;
    std::unique_ptr<TNFeEnvEvento> FEnvEvento;
};

} // namespace nfe
