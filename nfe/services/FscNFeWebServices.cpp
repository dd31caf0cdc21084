/*
 * Holds what the NF-e service clients share and the object that runs them. A constant table
 * describes each client, and the base class combines its row with the settings and the service
 * parameters to get the version, address, service and action of a call. PrepararServico and
 * EncerrarServico frame a call, saving and restoring the SSL type and header element and
 * publishing the status. TWebServices owns the clients and chains them where an operation takes
 * several steps, such as sending a batch and then polling its receipt.
 */
#include "nfe/services/FscNFeWebServices.h"

#include <vector>

#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeAdministrarCSC.h"
#include "nfe/services/FscNFeConsNFeDest.h"
#include "nfe/services/FscNFeConsulta.h"
#include "nfe/services/FscNFeConsultaCadastro.h"
#include "nfe/services/FscNFeDistribuicaoDFe.h"
#include "nfe/services/FscNFeDownloadNFe.h"
#include "nfe/services/FscNFeEnvEvento.h"
#include "nfe/services/FscNFeEnvioWebService.h"
#include "nfe/services/FscNFeInutilizacao.h"
#include "nfe/services/FscNFeRecepcao.h"
#include "nfe/services/FscNFeRetRecepcao.h"
#include "nfe/services/FscNFeStatusServico.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

using enum TStatusFscNFe;
using enum TLayOut;
using enum TPrefixoArquivoNFe;

// Rows are filled by position: after the layout come the service and action of earlier versions,
// then those of 4.00, then the file words for request and reply. An empty action means that the
// service address itself serves as the action. The class name is the lookup key and must match
// exactly. The two receipt clients replace the layout given here in LimparResultados. A new row
// also needs a larger array size.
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

std::string DataHoraBROuVazio(core::TDateTime d) { return d.IsZero() ? std::string() : FormatarDataHoraBR(d); }

// Appends what is known in brackets: "Rejeitada" with 204 and key "NFe35" gives "Rejeitada (código
// 204, chave 35)". A zero cStat or a key without digits is left out; with neither, the reason
// stands alone, and with an empty reason the text starts at the bracket.
std::string MotivoComCodigoEChave(const std::string& MotivoRecebido, int cStat, const std::string& Chave) {
    const std::string Motivo = TextoVisivel(MotivoRecebido);
    std::vector<std::string> partes;
    if (cStat != 0) partes.push_back("código " + std::to_string(cStat));
    const std::string chave = SomenteDigitos(Chave);
    if (!chave.empty()) partes.push_back("chave " + chave);
    if (partes.empty()) return Motivo;
    std::string r = Motivo.empty() ? "(" : Motivo + " (";
    for (size_t i = 0; i < partes.size(); ++i) r += (i ? ", " : "") + partes[i];
    return r + ")";
}

// The comparison is case-sensitive and an unknown name throws, so a client without a row fails at
// once. The reference points into the constant table and can be kept.
const TClienteWebServiceNFe& ClienteWebServiceNFe(std::string_view Classe) {
    for (const TClienteWebServiceNFe& c : kClientesWebServiceNFe)
        if (c.Classe == Classe) return c;
    throw EFscNFeException("Cliente de serviço desconhecido: " + std::string(Classe));
}

// ---------------------------------------------------------------------------

TNFeWebService::TNFeWebService(TFscNFe& AOwner)
    : TDFeWebService(AOwner), FPNFeOwner(AOwner), FPConfiguracoesNFe(AOwner.Configuracoes()) {
    // Only a starting value: Clear of this class does not reset the layout, so a derived client
    // has to set its own.
    FPLayout = TLayOut::LayNfeStatusServico;
}

// Derived clients call this before setting their own status, which would otherwise be lost to
// stIdle. The SSL object belongs to the owner, so the certificate flag set here is seen outside
// this client too.
void TNFeWebService::Clear() {
    TDFeWebService::Clear();
    FPStatus = TStatusFscNFe::stIdle;
    FPDFeOwner.SSL().UseCertificateHTTP = true;
}

TdfeVersaoDF TNFeWebService::VersaoDFChamada() { return FPConfiguracoesNFe.Geral().GetVersaoDF(); }

// If the base step already reported an error, nothing is saved and the status is not published;
// FEstadoSalvo then tells EncerrarServico whether there is anything to restore.
void TNFeWebService::PrepararServico() {
    TDFeWebService::PrepararServico();
    if (FPErroTratado) return;
    FOldSSLType = FPDFeOwner.SSL().SSLType;
    FOldHeaderElement = FPHeaderElement;
    FEstadoSalvo = true;
    // Has to come after the save above, or the emptied header element would be the value restored.
    if (VersaoDFChamada() == TdfeVersaoDF::ve400) FPHeaderElement.clear();
    FPNFeOwner.SetStatus(FPStatus);
}

// The fields are emptied first so that nothing from a previous call survives. This matters most
// for the service and action, because the 4.00 branch of DefinirServicoEActionDaTabela keeps any
// name it finds. The version is written with two decimals, so 4 becomes "4.00".
void TNFeWebService::DefinirURL() {
    double versao = 0;
    FPVersaoServico.clear();
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    FPNFeOwner.LerServicoDeParams(FPLayout, versao, FPURL, FPServico, FPSoapAction);
    FPVersaoServico = FloatParaTexto(versao, '.', "0.00");
}

// Reads the version from the parameters only when DefinirURL or an earlier call has not set it, so
// the SOAP header and the request body carry the same one.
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
    // Outside the condition, so the status returns to idle even when PrepararServico stopped
    // early. This is also why the receipt poll sets its own status again before each retry.
    FPNFeOwner.SetStatus(TStatusFscNFe::stIdle);
}

// Must be called before GerarXML, since the options shape the text being generated. The line break
// setting comes from the web service settings, the others from the general ones.
void TNFeWebService::AplicarOpcoesGerador(TGeradorOpcoes& Opcoes) {
    const TGeralConf& geral = FPConfiguracoes.Geral();
    Opcoes.FormatoAlerta = geral.GetFormatoAlerta();
    Opcoes.RetirarAcentos = geral.GetRetirarAcentos();
    Opcoes.RetirarEspacos = geral.GetRetirarEspacos();
    Opcoes.IdentarXML = geral.GetIdentarXML();
    Opcoes.QuebraLinha = FPConfiguracoes.WebServices().GetQuebradeLinha();
}

// False means the request can be used. True is reached only when LevantarErro returns instead of
// throwing, and the caller must then stop without setting FPDadosMsg, which is emptied here so
// that no earlier request remains in it.
bool TNFeWebService::RecusarPedidoComAlertas(const TGerador& Gerador, const std::string& Documento) {
    if (Gerador.ListaDeAlertas.empty()) return false;
    std::string msg = "Falha na geração do " + Documento + ":";
    for (const std::string& alerta : Gerador.ListaDeAlertas) msg += "\r\n" + alerta;
    FPDadosMsg.clear();
    LevantarErro(msg);
    return true;
}

// For the status client, 4.00 gives prefix + "NFeStatusServico4" and that address +
// "/nfeStatusServicoNF"; earlier versions give prefix + "NfeStatusServico2" for both. The service
// has to be settled before the action, which is built from it, so a service name taken from the
// parameters shapes the action too.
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

// Looks the address up under "AN" instead of the configured state. The version starts from the
// configured one, where DefinirURL starts from 0, and FPVersaoServico takes whatever value the
// lookup leaves in it.
void TNFeWebService::DefinirURLAmbienteNacional() {
    FPVersaoServico.clear();
    FPURL.clear();
    double versao = TdfeVersaoDFToDbl(FPConfiguracoesNFe.Geral().GetVersaoDF());
    FPNFeOwner.LerServicoDeParams(FPNFeOwner.GetNomeModeloDFe(), "AN", FPConfiguracoes.WebServices().GetAmbiente(),
                                  TLayOutToStr(FPLayout), versao, FPURL, FPServico, FPSoapAction);
    FPVersaoServico = FloatParaTexto(versao, '.', "0.00");
}

// Emptying both names first makes the table win over names read from the parameters, because the
// 4.00 branch fills only empty ones.
void TNFeWebService::DefinirServicoEActionFixos() {
    FPServico.clear();
    FPSoapAction.clear();
    DefinirServicoEActionDaTabela(true);
}

// ---------------------------------------------------------------------------

TWebServices::TWebServices(TFscNFe& AOwner, TDownloadNFe& ADownload)
    : FOwner(AOwner),
      FStatusServico(std::make_unique<TNFeStatusServico>(AOwner)),
      FEnviar(std::make_unique<TNFeRecepcao>(AOwner, AOwner.NotasFiscais())),
      FRetorno(std::make_unique<TNFeRetRecepcao>(AOwner, AOwner.NotasFiscais())),
      FRecibo(std::make_unique<TNFeRecibo>(AOwner, AOwner.NotasFiscais())),
      FEnvEvento(std::make_unique<TNFeEnvEvento>(AOwner, AOwner.EventoNFe())),
      FInutilizacao(std::make_unique<TNFeInutilizacao>(AOwner)),
      FConsulta(std::make_unique<TNFeConsulta>(AOwner)),
      FConsultaCadastro(std::make_unique<TNFeConsultaCadastro>(AOwner)),
      FConsNFeDest(std::make_unique<TNFeConsNFeDest>(AOwner)),
      FDownloadNFe(std::make_unique<TNFeDownloadNFe>(AOwner, ADownload)),
      FAdministrarCSCNFCe(std::make_unique<TAdministrarCSCNFCe>(AOwner)),
      FDistribuicaoDFe(std::make_unique<TDistribuicaoDFe>(AOwner)),
      FEnvioWebService(std::make_unique<TNFeEnvioWebService>(AOwner)) {}

// Defined here because destroying the unique_ptr members needs the complete client types, which
// this file includes.
TWebServices::~TWebServices() = default;

// Sends the batch and, when asynchronous, polls for its result. True means that the synchronous
// call succeeded or that the poll confirmed at least one invoice, so after an asynchronous batch
// some invoices may still be unconfirmed.
bool TWebServices::Envia(const std::string& ALote, bool ASincrono) {
    FEnviar->SetLote(ALote);
    FEnviar->Sincrono = ASincrono;
    if (!FEnviar->Executar()) {
        // Raises the reason; returns only when the log handler took it. A
        // failure inside the call was reported there already.
        if (!FEnviar->ErroTratado()) {
            // A reply that was read carries the refusal's code (and, when
            // synchronous, the invoice's key).
            const std::string msg = FEnviar->cStat() == 0 ? FEnviar->Msg()
                                                          : MotivoComCodigoEChave(FEnviar->Msg(), FEnviar->cStat(),
                                                                                  FEnviar->chNFe());
            FOwner.GerarException(msg);
        }
        return false;
    }
    // A synchronous call ends with its own reply, so there is no receipt to poll.
    if (ASincrono) return true;

    // The receipt must be handed over before Executar: it is the number the poll asks about and
    // the source of its file prefix.
    FRetorno->SetRecibo(FEnviar->Recibo());
    if (!FRetorno->Executar()) {
        // For a processed batch, Msg already lists the unconfirmed invoices with code and key, so
        // nothing is added to it here.
        if (!FRetorno->ErroTratado()) FOwner.GerarException(FRetorno->Msg());
        return false;
    }
    return true;
}

// Both CNPJ checks throw before any field of the client changes, so a refused call leaves the
// previous request data in place. They throw directly instead of going through GerarException, so
// the log handler cannot take these errors.
bool TWebServices::Inutiliza(const std::string& CNPJ, const std::string& AJustificativa, int Ano, int Modelo,
                             int Serie, int NumeroInicial, int NumeroFinal) {
    const std::string cnpj = SomenteDigitos(CNPJ);
    // A text with letters is refused whole: its digits are another number.
    if (!TextoDeCNPJCPF(CNPJ)) throw EFscNFeException("CNPJ: " + CNPJ + ", inválido.");
    // Runs on the digits alone, so a CNPJ typed with its usual punctuation is accepted.
    if (!CNPJValido(cnpj)) throw EFscNFeException("CNPJ: " + cnpj + ", inválido.");
    TNFeInutilizacao& inu = *FInutilizacao;
    inu.CNPJ = cnpj;
    inu.Modelo = Modelo;
    inu.Serie = Serie;
    inu.Ano = Ano;
    inu.NumeroInicial = NumeroInicial;
    inu.NumeroFinal = NumeroFinal;
    inu.SetJustificativa(AJustificativa);
    if (inu.Executar()) return true;
    // A reply other than 102 is the caller's error, with the reply's reason
    // (a failure inside the call was already reported by the client).
    if (!inu.Msg().empty()) FOwner.GerarException(inu.Msg());
    // Reached when Msg is empty or when the log handler took the error, so a caller must check the
    // result as well as catch exceptions.
    return false;
}

} // namespace nfe
