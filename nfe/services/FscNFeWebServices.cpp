#include "nfe/services/FscNFeWebServices.h"

#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeEnvEvento.h"
#include "nfe/services/FscNFeStatusServico.h"

namespace nfe {

using enum TStatusFscNFe;
using enum TLayOut;
using enum TPrefixoArquivoNFe;

const std::array<TClienteWebServiceNFe, 13> kClientesWebServiceNFe = {{
    {"TNFeStatusServico", "StatusServico", stNFeStatusServico, LayNfeStatusServico,
     "NfeStatusServico2", "", "NFeStatusServico4", "nfeStatusServicoNF", "ped-sta", "sta", paDataHora,
     "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente."},
    {"TNFeRecepcao", "Enviar", stNFeRecepcao, LayNfeAutorizacao,
     "NfeAutorizacao", "", "NFeAutorizacao4", "nfeAutorizacaoLote", "env-lot", "rec", paLoteOuRecibo, ""},
    {"TNFeRetRecepcao", "Retorno", stNFeRetRecepcao, LayNfeRetAutorizacao,
     "NfeRetAutorizacao", "", "NFeRetAutorizacao4", "nfeRetAutorizacaoLote", "ped-rec", "pro-rec", paRecibo, ""},
    {"TNFeRecibo", "Recibo", stNFeRecibo, LayNfeRetAutorizacao,
     "NfeRetAutorizacao", "", "NFeRetAutorizacao4", "nfeRetAutorizacaoLote", "ped-rec", "pro-rec", paDataHora, ""},
    {"TNFeConsulta", "Consulta", stNFeConsulta, LayNfeConsulta,
     "NfeConsulta2", "", "NFeConsultaProtocolo4", "nfeConsultaNF", "ped-sit", "sit", paChave, ""},
    {"TNFeInutilizacao", "Inutilizacao", stNFeInutilizacao, LayNfeInutilizacao,
     "NfeInutilizacao2", "", "NFeInutilizacao4", "nfeInutilizacaoNF", "ped-inu", "inu", paIdInutilizacao, ""},
    {"TNFeConsultaCadastro", "ConsultaCadastro", stNFeCadastro, LayNfeCadastro,
     "CadConsultaCadastro2", "", "CadConsultaCadastro4", "consultaCadastro", "ped-cad", "cad", paDataHora, ""},
    {"TNFeEnvEvento", "EnvEvento", stNFeEvento, LayNFeEvento,
     "RecepcaoEvento", "", "NFeRecepcaoEvento4", "nfeRecepcaoEvento", "ped-eve", "eve", paIdLote, ""},
    {"TNFeConsNFeDest", "ConsNFeDest", stConsNFeDest, LayNFeConsNFeDest,
     "NfeConsultaDest", "nfeConsultaNFDest", "NfeConsultaDest", "nfeConsultaNFDest", "con-nfe-dest", "nfe-dest",
     paDataHora, "WebService Consulta NF-e Destinadas:\r\n- Inativo ou Inoperante tente novamente."},
    {"TNFeDownloadNFe", "DownloadNFe", stDownloadNFe, LayNFeDownloadNFe,
     "NfeDownloadNF", "nfeDownloadNF", "NfeDownloadNF", "nfeDownloadNF", "ped-down-nfe", "down-nfe", paDataHora,
     "WebService Download de NF-e:\r\n- Inativo ou Inoperante tente novamente."},
    {"TAdministrarCSCNFCe", "AdministrarCSCNFCe", stAdmCSCNFCe, LayAdministrarCSCNFCe,
     "CscNFCe", "admCscNFCe", "CscNFCe", "admCscNFCe", "ped-csc", "csc", paDataHora,
     "WebService Administrar CSC da NFC-e:\r\n- Inativo ou Inoperante tente novamente."},
    {"TDistribuicaoDFe", "DistribuicaoDFe", stDistDFeInt, LayDistDFeInt,
     "NFeDistribuicaoDFe", "nfeDistDFeInteresse", "NFeDistribuicaoDFe", "nfeDistDFeInteresse", "con-dist-dfe",
     "dist-dfe", paDataHora, "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente."},
    // The free-form call takes its address and action from the caller and
    // saves nothing; its error text names the caller's service.
    {"TNFeEnvioWebService", "EnvioWebService", stEnvioWebService, LayNfeStatusServico,
     "", "", "", "", "", "", paDataHora, ""},
}};

const TClienteWebServiceNFe& ClienteWebServiceNFe(std::string_view Classe) {
    for (const TClienteWebServiceNFe& c : kClientesWebServiceNFe)
        if (c.Classe == Classe) return c;
    throw EFscNFeException("Cliente de serviço desconhecido: " + std::string(Classe));
}

// ---------------------------------------------------------------------------

TNFeWebService::TNFeWebService(TFscNFe& AOwner)
    : TDFeWebService(AOwner), FPNFeOwner(AOwner), FPConfiguracoesNFe(AOwner.Configuracoes()) {
    FPLayout = TLayOut::LayNfeStatusServico;
}

void TNFeWebService::Clear() {
    TDFeWebService::Clear();
    FPStatus = TStatusFscNFe::stIdle;
    FPDFeOwner.SSL().UseCertificateHTTP = true;
}

TdfeVersaoDF TNFeWebService::VersaoDFChamada() { return FPConfiguracoesNFe.Geral().GetVersaoDF(); }

void TNFeWebService::PrepararServico() {
    TDFeWebService::PrepararServico();
    if (FPErroTratado) return;
    FOldSSLType = FPDFeOwner.SSL().SSLType;
    FOldHeaderElement = FPHeaderElement;
    FEstadoSalvo = true;
    if (VersaoDFChamada() == TdfeVersaoDF::ve400) FPHeaderElement.clear();
    FPNFeOwner.SetStatus(FPStatus);
}

void TNFeWebService::DefinirURL() {
    double versao = 0;
    FPVersaoServico.clear();
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    FPNFeOwner.LerServicoDeParams(FPLayout, versao, FPURL, FPServico, FPSoapAction);
    FPVersaoServico = FloatParaTexto(versao, '.', "0.00");
}

std::string TNFeWebService::GerarVersaoDadosSoap() {
    if (FPVersaoServico.empty()) FPVersaoServico = FPNFeOwner.LerVersaoDeParams(FPLayout);
    return "<versaoDados>" + FPVersaoServico + "</versaoDados>";
}

void TNFeWebService::EncerrarServico() {
    // Put back what PrepararServico changed, so that the header of a 4.00
    // call never lingers into a later call of another version.
    if (FEstadoSalvo) {
        FPDFeOwner.SSL().SSLType = FOldSSLType;
        FPHeaderElement = FOldHeaderElement;
        FEstadoSalvo = false;
    }
    FPNFeOwner.SetStatus(TStatusFscNFe::stIdle);
}

void TNFeWebService::AplicarOpcoesGerador(TGeradorOpcoes& Opcoes) {
    const TGeralConf& geral = FPConfiguracoes.Geral();
    Opcoes.FormatoAlerta = geral.GetFormatoAlerta();
    Opcoes.RetirarAcentos = geral.GetRetirarAcentos();
    Opcoes.RetirarEspacos = geral.GetRetirarEspacos();
    Opcoes.IdentarXML = geral.GetIdentarXML();
    Opcoes.QuebraLinha = FPConfiguracoes.WebServices().GetQuebradeLinha();
    ObterTimeZoneConf().Assign(FPConfiguracoes.WebServices().GetTimeZoneConf());
}

void TNFeWebService::DefinirServicoEActionDaTabela(bool Layout400) {
    const TClienteWebServiceNFe& c = Cliente();
    const std::string prefixo = MontarUrlWsdl();
    if (Layout400) {
        if (FPServico.empty()) FPServico = prefixo + std::string(c.Servico400);
        if (FPSoapAction.empty())
            FPSoapAction = c.Acao400.empty() ? FPServico : FPServico + "/" + std::string(c.Acao400);
    } else {
        FPServico = prefixo + std::string(c.ServicoAnterior);
        FPSoapAction = c.AcaoAnterior.empty() ? FPServico : FPServico + "/" + std::string(c.AcaoAnterior);
    }
}

// ---------------------------------------------------------------------------

TWebServices::TWebServices(TFscNFe& AOwner)
    : FOwner(AOwner), FStatusServico(std::make_unique<TNFeStatusServico>(AOwner)),
      FEnvEvento(std::make_unique<TNFeEnvEvento>(AOwner, AOwner.EventoNFe())) {}

TWebServices::~TWebServices() = default;

} // namespace nfe
