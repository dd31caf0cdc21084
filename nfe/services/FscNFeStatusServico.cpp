/*
 * Asks the tax authority whether its service is running and keeps the answer as result fields, a
 * message and, if the settings allow it, a new wait for the batch result query. Clear loads the
 * client's table row and empties the results, the two Definir methods choose the service names and
 * build the request, and TratarResposta reads the reply. The result fields are copied only once
 * the reply has proved readable, and MontarMsgLog then writes the log from them.
 */
#include "nfe/services/FscNFeStatusServico.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/dfeConsStatServ.h"
#include "nfe/services/dfeRetConsStatServ.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

namespace {

std::string DataHoraOuVazio(core::TDateTime d) { return d.IsZero() ? std::string() : FormatarDataHoraBR(d); }

} // namespace

TNFeStatusServico::TNFeStatusServico(TFscNFe& AOwner) : TNFeWebService(AOwner) { TNFeStatusServico::Clear(); }

// The base Clear has to run first: it sets FPStatus to stIdle, and the status from the table row
// must replace that, since PrepararServico publishes FPStatus while the call runs.
void TNFeStatusServico::Clear() {
    TNFeWebService::Clear();
    const TClienteWebServiceNFe& c = Cliente();
    FPStatus = c.Status;
    FPLayout = c.Layout;
    FPArqEnv = std::string(c.ArqEnv);
    FPArqResp = std::string(c.ArqResp);
    Fversao.clear();
    FverAplic.clear();
    FcStat = 0;
    FxMotivo.clear();
    FdhRecbto = core::TDateTime();
    FTMed = 0;
    FdhRetorno = core::TDateTime();
    FxObs.clear();
    FtpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    FcUF = FPConfiguracoes.WebServices().GetUFCodigo();
}

// For 4.00 the table only fills names that are still empty, so names read by DefinirURL win. For
// earlier versions the names are overwritten. UF code 29 with moNFe, 3.10 and normal emission
// needs its own branch because the table would give it "NfeStatusServico2".
void TNFeStatusServico::DefinirServicoEAction() {
    const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
    if (geral.GetVersaoDF() == TdfeVersaoDF::ve400) {
        DefinirServicoEActionDaTabela(true);
    } else if (FPConfiguracoes.WebServices().GetUFCodigo() == 29 && geral.GetModeloDF() == TdfeModeloDF::moNFe &&
               geral.GetVersaoDF() == TdfeVersaoDF::ve310 && geral.GetFormaEmissao() == TdfeTipoEmissao::teNormal) {
        FPServico = MontarUrlWsdl() + "NfeStatusServico";
        FPSoapAction = FPServico + "/NfeStatusServicoNF";
    } else {
        DefinirServicoEActionDaTabela(false);
    }
}

// Needs FPVersaoServico already filled, which DefinirURL does, because the version is written into
// the request.
void TNFeStatusServico::DefinirDadosMsg() {
    TConsStatServ cons;
    cons.tpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    cons.cUF = FPConfiguracoes.WebServices().GetUFCodigo();
    cons.Versao = FPVersaoServico;
    AplicarOpcoesGerador(cons.Gerador.Opcoes);
    cons.GerarXML();
    if (RecusarPedidoComAlertas(cons.Gerador, "pedido de Consulta do Status do Serviço")) return;
    FPDadosMsg = cons.Gerador.ArquivoFormatoXML;
}

// Returns true for 107 alone, but any reply with a readable cStat still fills the results. The two
// early exits set only FPMsg and leave the earlier results as they were.
bool TNFeStatusServico::TratarResposta() {
    FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retConsStatServ");
    TRetConsStatServ ret;
    ret.Leitor.Arquivo = FPRetWS;
    if (FPRetWS.empty() || !ret.LerXml()) {
        FPMsg = "Resposta do serviço de status não reconhecida: o documento retConsStatServ não foi encontrado "
                "ou não pôde ser lido.";
        return false;
    }
    if (ret.cStat == 0) {
        FPMsg = "Resposta do serviço de status sem status (cStat) legível.";
        return false;
    }

    Fversao = ret.versao;
    FtpAmb = ret.tpAmb;
    FverAplic = ret.verAplic;
    FcStat = ret.cStat;
    FxMotivo = ret.xMotivo;
    FcUF = ret.cUF;

    FdhRecbto = ret.dhRecbto;
    // Date values count days, so the difference times 24 * 60 is in minutes and 1/24 is an hour:
    // 15:00 received at 14:05 is 55 minutes away and becomes 14:00. An empty host must be tested
    // first because find would match it in every address, and a zero date would always look far
    // from now.
    if (!HostCorrecaoDhRecbto.empty() && FPURL.find(HostCorrecaoDhRecbto) != std::string::npos &&
        !ret.dhRecbto.IsZero()) {
        const double minutos = std::abs(ret.dhRecbto.Value - core::Now().Value) * 24.0 * 60.0;
        if (std::floor(minutos) > 50 && !HorarioDeVeraoUF(CodigoUFParaSiglaTabela(ret.cUF), ret.dhRecbto))
            FdhRecbto = core::TDateTime(ret.dhRecbto.Value - 1.0 / 24.0);
    }

    FTMed = ret.tMed;
    FdhRetorno = ret.dhRetorno;
    FxObs = ret.xObs;
    FPMsg = TextoVisivel(FxMotivo) + "\r\n" + TextoVisivel(FxObs);

    if (FPConfiguracoes.WebServices().GetAjustaAguardaConsultaRet()) {
        // The server's figure is capped: a huge or negative tMed never makes
        // the caller wait without end.
        const std::int64_t ms = std::clamp<std::int64_t>(static_cast<std::int64_t>(FTMed) * 1000, 0,
                                                         kAguardarConsultaRetMaximo);
        // Seconds become milliseconds in 64 bits, so a large tMed cannot overflow before the cap:
        // 2 gives 2000, -5 gives 0, and 0 makes TNFeRetRecepcao skip its first wait. This happens
        // for any readable status, not only 107.
        FPConfiguracoes.WebServices().SetAguardarConsultaRet(static_cast<std::uint32_t>(ms));
    }
    return FcStat == 107;
}

std::string TNFeStatusServico::MontarMsgLog() {
    return "Versão Layout: " + TextoVisivel(Fversao) + " \r\nAmbiente: " + TdfeTipoAmbienteToStr(FtpAmb) +
           "\r\nVersão Aplicativo: " + TextoVisivel(FverAplic) + " \r\nStatus Código: " + std::to_string(FcStat) +
           "\r\nStatus Descrição: " + TextoVisivel(FxMotivo) + "\r\nUF: " + CodigoParaSiglaUF(FcUF) +
           "\r\nRecebimento: " + DataHoraOuVazio(FdhRecbto) + "\r\nTempo Médio: " + std::to_string(FTMed) +
           "\r\nRetorno: " + DataHoraOuVazio(FdhRetorno) + "\r\nObservação: " + TextoVisivel(FxObs) + "\r\n";
}

// The exception's own text is left out; the user gets the fixed text of the table row.
std::string TNFeStatusServico::MontarMsgErro(const std::exception&) { return std::string(Cliente().MsgErro); }

} // namespace nfe
