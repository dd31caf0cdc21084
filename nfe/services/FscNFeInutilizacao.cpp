/*
 * Voids a range of note numbers: writes and signs the request, then keeps the authority's answer
 * together with it as proof. DefinirDadosMsg produces ID, from which all file names derive, so it
 * has to run before anything is saved. TratarResposta settles the reply's file name, so it has to
 * run before GravarResposta. FPDadosMsg must stay as signed until LerResposta has joined it with
 * the reply.
 */
#include "nfe/services/FscNFeInutilizacao.h"

#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/dfeInutNFe.h"
#include "nfe/services/dfeRetInutNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

namespace {

constexpr int kTamanhoMinimoJustificativa = 15;

// A reply without a date shows a blank in the log instead of a formatted zero date.
std::string DataHoraOuVazio(core::TDateTime d) { return d.IsZero() ? std::string() : FormatarDataHoraBR(d); }

} // namespace

TNFeInutilizacao::TNFeInutilizacao(TFscNFe& AOwner) : TNFeWebService(AOwner) { TNFeInutilizacao::Clear(); }

// Empties what the last reply delivered; the caller's range, CNPJ and justification are not
// touched and serve the next call.
void TNFeInutilizacao::Clear() {
    TNFeWebService::Clear();
    const TClienteWebServiceNFe& c = Cliente();
    FPStatus = c.Status;
    FPLayout = c.Layout;
    FPArqEnv = std::string(c.ArqEnv);
    FPArqResp = std::string(c.ArqResp);
    FverAplic.clear();
    FxMotivo.clear();
    Fversao.clear();
    FXML_ProcInutNFe.clear();
    FcStat = 0;
    FdhRecbto = core::TDateTime();
    FTpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    FcUF = FPConfiguracoes.WebServices().GetUFCodigo();
}

// Returns true for a refused text even when LevantarErro comes back, so callers must look at the
// result. Expects trimmed text: 14 characters are refused, 15 pass.
bool TNFeInutilizacao::RecusarJustificativa(const std::string& Texto) {
    if (Texto.empty()) {
        LevantarErro("Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
        return true;
    }
    if (TamanhoTexto(Texto) < kTamanhoMinimoJustificativa) {
        LevantarErro("A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 "
                     "caracteres");
        return true;
    }
    return false;
}

// If LevantarErro throws, the former justification stays. If it returns, the refused text is
// stored, and DefinirDadosMsg checks it again before writing.
void TNFeInutilizacao::SetJustificativa(const std::string& AValue) {
    const std::string texto = core::Trim(AValue);
    FPErroTratado = false;
    RecusarJustificativa(texto);
    FJustificativa = texto;
}

std::string TNFeInutilizacao::MontarPathInu() {
    TConfiguracoesNFe& conf = FPConfiguracoesNFe;
    // The CNPJ is passed on only when the settings separate folders by company.
    return conf.Arquivos().GetPathInu(conf.Arquivos().GetSepararPorCNPJ() ? CNPJ : std::string());
}

void TNFeInutilizacao::DefinirURL() {
    FPVersaoServico.clear();
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    bool ok = false;
    const TdfeModeloDF modelo = StrToTdfeModeloDF(ok, std::to_string(Modelo));
    // Only 55 and 65 go on to the lookup; any other model throws directly, without passing through
    // LevantarErro.
    if (Modelo != 55 && Modelo != 65) throw EFscNFeException("Modelo Inválido: " + std::to_string(Modelo));
    double versao = TdfeVersaoDFToDbl(FPConfiguracoesNFe.Geral().GetVersaoDF());
    const TWebServicesConf& ws = FPConfiguracoes.WebServices();
    // State and environment come from the settings, because a range of numbers has no access key
    // to take them from.
    FPNFeOwner.LerServicoDeParams(TdfeModeloDFToPrefixo(modelo), ws.GetUF(), ws.GetAmbiente(), TLayOutToStr(FPLayout),
                                  versao, FPURL, FPServico, FPSoapAction);
    FPVersaoServico = FloatParaTexto(versao, '.', "0.00");
}

void TNFeInutilizacao::DefinirServicoEAction() {
    const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
    if (geral.GetVersaoDF() == TdfeVersaoDF::ve400) {
        DefinirServicoEActionDaTabela(true);
    } else if (FPConfiguracoes.WebServices().GetUFCodigo() == 29 && Modelo == 55 &&
               geral.GetVersaoDF() == TdfeVersaoDF::ve310 && geral.GetFormaEmissao() == TdfeTipoEmissao::teNormal) {
        // Version 3.10 for state 29, model 55 and normal emission builds its own action. With no
        // service from the lookup, the service is the base address plus "NfeInutilizacao", and the
        // action repeats that word after a slash.
        if (FPServico.empty()) FPServico = MontarUrlWsdl() + "NfeInutilizacao";
        FPSoapAction = FPServico + "/NfeInutilizacao";
    } else {
        DefinirServicoEActionDaTabela(false);
    }
}

void TNFeInutilizacao::DefinirDadosMsg() {
    // A short justification never leaves, also when the refusal at writing
    // was taken by a log handler.
    if (RecusarJustificativa(FJustificativa)) return;
    TinutNFe inut;
    AplicarOpcoesGerador(inut.Gerador.Opcoes);
    inut.tpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    inut.cUF = FPConfiguracoes.WebServices().GetUFCodigo();
    inut.ano = Ano;
    inut.CNPJ = CNPJ;
    inut.modelo = Modelo;
    inut.serie = Serie;
    inut.nNFIni = NumeroInicial;
    inut.nNFFin = NumeroFinal;
    inut.xJust = FJustificativa;
    inut.Versao = FPVersaoServico;
    inut.GerarXML();
    // Taken before the refusal check, as the generated ID exists once the request is written.
    ID = inut.ID;
    // A range upside down, an unknown state or a false CNPJ never leaves.
    if (RecusarPedidoComAlertas(inut.Gerador, "pedido de Inutilização")) return;
    // Converted to UTF-8 before signing, since changing the encoding of the signed text afterwards
    // could break the signature.
    AssinarDadosMsg(TextoParaUTF8(inut.Gerador.ArquivoFormatoXML), "inutNFe", "infInut",
                    "Falha ao assinar Inutilização Nota Fiscal Eletrônica ");
}

// Empty until DefinirDadosMsg has set ID.
std::string TNFeInutilizacao::MontarPrefixoArquivo() { return SomenteDigitos(core::Trim(ID)); }

// Adds a copy in the voiding folder to whatever the base method saves; GravarResposta mirrors
// this.
void TNFeInutilizacao::GravarRequisicao() {
    TNFeWebService::GravarRequisicao();
    if (FPConfiguracoes.Geral().GetSalvar())
        FPDFeOwner.Gravar(MontarPrefixoArquivo() + "-" + FPArqEnv + ".xml", FPDadosMsg, MontarPathInu(), true);
}

void TNFeInutilizacao::GravarResposta() {
    TNFeWebService::GravarResposta();
    if (FPConfiguracoes.Geral().GetSalvar())
        FPDFeOwner.Gravar(MontarPrefixoArquivo() + "-" + FPArqResp + ".xml", FPRetWS, MontarPathInu(), true);
}

bool TNFeInutilizacao::TratarResposta() {
    // The suffix starts from the table's name, not from the current FPArqResp, so repeated calls
    // do not pile up codes: 563 gives the usual name plus "-563".
    const bool homologada = LerResposta();
    // Only the homologated voiding is saved under the names of the range's
    // proof: any other reply (563, the range voided already, when a call is
    // repeated) keeps its code in the names of its own files and never
    // takes the place of the processed voiding or of the 102 reply.
    if (!homologada) FPArqResp = std::string(Cliente().ArqResp) + "-" + std::to_string(FcStat);
    return homologada;
}

// Returns true only for 102. The fields are copied one by one because the reader lives only inside
// this method, while the log is written from the fields.
bool TNFeInutilizacao::LerResposta() {
    FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retInutNFe");
    TRetInutNFe ret;
    ret.Leitor.Arquivo = FPRetWS;
    if (FPRetWS.empty() || !ret.LerXml()) {
        FPMsg = "Resposta do serviço de inutilização não reconhecida: o documento retInutNFe não foi encontrado ou "
                "não pôde ser lido.";
        return false;
    }
    Fversao = ret.versao;
    FTpAmb = ret.tpAmb;
    FverAplic = ret.verAplic;
    FcStat = ret.cStat;
    FxMotivo = ret.xMotivo;
    FcUF = ret.cUF;
    FdhRecbto = ret.dhRecbto;
    FPMsg = TextoVisivel(ret.xMotivo);
    // Both codes get the joined document in FXML_ProcInutNFe, but 563 still counts as a failure
    // for the caller.
    if (FcStat != 102 && FcStat != 563) return false;

    // The request as signed and the reply as received.
    FXML_ProcInutNFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"" + FPVersaoServico +
                       "\" xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\">" + FPDadosMsg + FPRetWS +
                       "</ProcInutNFe>";
    // A refusal (563) carries no protocol: it is kept in memory, never
    // saved as the processed voiding nor over it.
    if (FcStat != 102) return false;
    // Reached only with 102, so a refusal never replaces a protocol already held.
    Protocolo = ret.nProt;
    const std::string pasta = MontarPathInu();
    const std::string nome = MontarPrefixoArquivo() + "-procInutNFe.xml";
    // The path is set whatever the settings say; only the writing depends on them.
    NomeArquivo = IncluirBarraFinal(pasta) + nome;
    if (FPConfiguracoes.Arquivos().GetSalvar()) FPDFeOwner.Gravar(nome, FXML_ProcInutNFe, pasta, true);
    return true;
}

std::string TNFeInutilizacao::MontarMsgLog() {
    return "Versão Layout: " + TextoVisivel(Fversao) + " \r\nAmbiente: " + TdfeTipoAmbienteToStr(FTpAmb) +
           " \r\nVersão Aplicativo: " + TextoVisivel(FverAplic) + " \r\nStatus Código: " + std::to_string(FcStat) +
           " \r\nStatus Descrição: " + TextoVisivel(FxMotivo) + " \r\nUF: " + CodigoParaSiglaUF(FcUF) +
           " \r\nRecebimento: " + DataHoraOuVazio(FdhRecbto) + " \r\n";
}

} // namespace nfe
