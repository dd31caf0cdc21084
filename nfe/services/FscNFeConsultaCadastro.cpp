/*
 * Builds a taxpayer register query from the stored state and identifier, and turns the reply into
 * a result object, a message and a success flag. DefinirURL fills the state and the service
 * version that DefinirDadosMsg copies into the request, so it has to run first. TratarResposta
 * replaces the result object that MontarMsgLog and the header's accessors read.
 */
#include "nfe/services/FscNFeConsultaCadastro.h"

#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

TNFeConsultaCadastro::TNFeConsultaCadastro(TFscNFe& AOwner) : TNFeWebService(AOwner) {
    // The accessors dereference FRetConsCad without a null check, so the object must exist from
    // construction on.
    TNFeConsultaCadastro::Clear();
}

void TNFeConsultaCadastro::Clear() {
    TNFeWebService::Clear();
    const TClienteWebServiceNFe& c = Cliente();
    FPStatus = c.Status;
    FPLayout = c.Layout;
    FPArqEnv = std::string(c.ArqEnv);
    FPArqResp = std::string(c.ArqResp);
    // Holds the settings' state only until a readable reply overwrites it with its own cUF.
    FcUF = FPConfiguracoes.WebServices().GetUFCodigo();
    FRetConsCad = std::make_unique<TRetConsCad>();
}

void TNFeConsultaCadastro::SetIE(const std::string& AValue) {
    FIE = AValue;
    // An empty value clears only its own field: SetIE("") after SetCNPJ keeps the CNPJ.
    if (!AValue.empty()) FCNPJ.clear(), FCPF.clear();
}

void TNFeConsultaCadastro::SetCNPJ(const std::string& AValue) {
    FCNPJ = AValue;
    if (!AValue.empty()) FIE.clear(), FCPF.clear();
}

void TNFeConsultaCadastro::SetCPF(const std::string& AValue) {
    FCPF = AValue;
    if (!AValue.empty()) FIE.clear(), FCNPJ.clear();
}

void TNFeConsultaCadastro::DefinirURL() {
    // The query goes to the register of the queried state.
    FPVersaoServico.clear();
    FPURL.clear();
    if (FUF.empty()) FUF = FPConfiguracoes.WebServices().GetUF();
    double versao = TdfeVersaoDFToDbl(FPConfiguracoesNFe.Geral().GetVersaoDF());
    FPNFeOwner.LerServicoDeParams(FPNFeOwner.GetNomeModeloDFe(), FUF, FPConfiguracoes.WebServices().GetAmbiente(),
                                  TLayOutToStr(FPLayout), versao, FPURL, FPServico, FPSoapAction);
    // Formatted after the lookup, with a point and two decimals: 4 becomes "4.00".
    FPVersaoServico = FloatParaTexto(versao, '.', "0.00");
}

void TNFeConsultaCadastro::DefinirServicoEAction() {
    DefinirServicoEActionDaTabela(VersaoDFChamada() == TdfeVersaoDF::ve400);
}

void TNFeConsultaCadastro::DefinirDadosMsg() {
    if (FIE.empty() && FCNPJ.empty() && FCPF.empty())
        return LevantarErro("Consulta de cadastro sem contribuinte: informe a IE, o CNPJ ou o CPF.");
    TConsCad cons;
    cons.UF = FUF;
    cons.IE = FIE;
    cons.CNPJ = FCNPJ;
    cons.CPF = FCPF;
    cons.Versao = FPVersaoServico;
    AplicarOpcoesGerador(cons.Gerador.Opcoes);
    cons.GerarXML();
    if (RecusarPedidoComAlertas(cons.Gerador, "pedido de Consulta Cadastro")) return;
    FPDadosMsg = cons.Gerador.ArquivoFormatoXML;
}

std::string TNFeConsultaCadastro::MontarCUFSoap() {
    // Taken from FUF, not FcUF, which may hold the settings' state or that of an earlier reply.
    return "<cUF>" + std::to_string(SiglaUFParaCodigo(FUF)) + "</cUF>";
}

bool TNFeConsultaCadastro::TratarResposta() {
    FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retConsCad");
    // A fresh object keeps an earlier reply's data from showing through when this one cannot be
    // read; FcUF alone keeps its old value then.
    FRetConsCad = std::make_unique<TRetConsCad>();
    FRetConsCad->Leitor.Arquivo = FPRetWS;
    if (FPRetWS.empty() || !FRetConsCad->LerXML()) {
        FPMsg = "Resposta da consulta de cadastro não reconhecida: o documento retConsCad não foi encontrado ou "
                "não pôde ser lido.";
        return false;
    }
    FcUF = FRetConsCad->cUF;
    FPMsg = TextoVisivel(FRetConsCad->xMotivo);
    // Entries left out add a notice to the message and the log, but do not change the result.
    if (const std::string aviso = AvisoDeItensNaoGuardados("infCad", FRetConsCad->InfCadNaoGuardados); !aviso.empty()) {
        FPMsg += "\r\n" + aviso;
        RegistrarMsgLog(aviso, false);
    }
    // With any other code the call gives false, yet the fields read and FPMsg stay available.
    return FRetConsCad->cStat == 111 || FRetConsCad->cStat == 112;
}

std::string TNFeConsultaCadastro::MontarMsgLog() {
    const TRetConsCad& r = *FRetConsCad;
    return "Versão Layout: " + TextoVisivel(r.versao) + " \r\nVersão Aplicativo: " + TextoVisivel(r.verAplic) +
           " \r\nStatus Código: " + std::to_string(r.cStat) + " \r\nStatus Descrição: " + TextoVisivel(r.xMotivo) +
           " \r\nUF: " + CodigoParaSiglaUF(r.cUF) + " \r\nConsulta: " + FormatarDataHoraBR(r.dhCons) + " \r\n";
}

} // namespace nfe
