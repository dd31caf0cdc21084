/*
 * Asks the national service for the notes addressed to a CNPJ and reads the answer. The caller
 * fills the public query fields, DefinirDadosMsg turns them into the request XML, and
 * TratarResposta cuts the reply document out of the SOAP text and parses it into FretConsNFeDest.
 * The log text and the public accessor both read that object, so it must never be null.
 */
#include "nfe/services/FscNFeConsNFeDest.h"

#include "nfe/services/FscNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

TNFeConsNFeDest::TNFeConsNFeDest(TFscNFe& AOwner) : TNFeWebService(AOwner) { TNFeConsNFeDest::Clear(); }

// Resets the reply and the service data only: CNPJ, indNFe, indEmi and ultNSU keep their values
// for the next call.
void TNFeConsNFeDest::Clear() {
    TNFeWebService::Clear();
    const TClienteWebServiceNFe& c = Cliente();
    FPStatus = c.Status;
    FPLayout = c.Layout;
    FPArqEnv = std::string(c.ArqEnv);
    FPArqResp = std::string(c.ArqResp);
    FretConsNFeDest = std::make_unique<TRetConsNFeDest>();
}

void TNFeConsNFeDest::DefinirURL() { DefinirURLAmbienteNacional(); }

void TNFeConsNFeDest::DefinirServicoEAction() { DefinirServicoEActionFixos(); }

void TNFeConsNFeDest::DefinirDadosMsg() {
    TConsNFeDest cons;
    cons.tpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    cons.CNPJ = CNPJ;
    cons.indNFe = indNFe;
    cons.indEmi = indEmi;
    cons.ultNSU = ultNSU;
    cons.Versao = FPVersaoServico;
    AplicarOpcoesGerador(cons.Gerador.Opcoes);
    cons.GerarXML();
    // A request refused for its alerts returns before FPDadosMsg is assigned.
    if (RecusarPedidoComAlertas(cons.Gerador, "pedido de Consulta de NF-e Destinadas")) return;
    FPDadosMsg = cons.Gerador.ArquivoFormatoXML;
}

bool TNFeConsNFeDest::TratarResposta() {
    FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retConsNFeDest", {"ret", kMaximoRetConsNFeDest});
    // A new object for each reply, so a failed read leaves no fields of the previous answer
    // behind.
    FretConsNFeDest = std::make_unique<TRetConsNFeDest>();
    FretConsNFeDest->Leitor.Arquivo = FPRetWS;
    if (FPRetWS.empty() || !FretConsNFeDest->LerXml()) {
        FPMsg = "Resposta da consulta de NF-e destinadas não reconhecida: o documento retConsNFeDest não foi "
                "encontrado ou não pôde ser lido.";
        return false;
    }
    FPMsg = TextoVisivel(FretConsNFeDest->xMotivo);
    // With any other status the result is false, yet the parsed reply and its reason in FPMsg
    // remain available.
    return FretConsNFeDest->cStat == 137 || FretConsNFeDest->cStat == 138;
}

std::string TNFeConsNFeDest::MontarMsgLog() {
    const TRetConsNFeDest& r = *FretConsNFeDest;
    return "Versão Layout: " + TextoVisivel(r.versao) + " \r\nAmbiente: " + TdfeTipoAmbienteToStr(r.tpAmb) +
           " \r\nVersão Aplicativo: " + TextoVisivel(r.verAplic) + " \r\nStatus Código: " + std::to_string(r.cStat) +
           " \r\nStatus Descrição: " + TextoVisivel(r.xMotivo) + " \r\nRecebimento: " + DataHoraBROuVazio(r.dhResp) +
           " \r\nInd. Continuação: " + TdfeIndicadorContinuacaoToStr(r.indCont) + " \r\nÚltimo NSU: " + TextoVisivel(r.ultNSU) +
           " \r\n";
}

std::string TNFeConsNFeDest::MontarMsgErro(const std::exception&) { return std::string(Cliente().MsgErro); }

} // namespace nfe
