#include "nfe/services/FscNFeRetRecepcao.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "nfe/services/dfeConsReciNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

// ===========================================================================
// TNFeConsultaRecibo

TNFeConsultaRecibo::TNFeConsultaRecibo(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebServiceLote(AOwner, ANotasFiscais) {}

void TNFeConsultaRecibo::LimparResultados() {
    const TClienteWebServiceNFe& c = Cliente();
    FPStatus = c.Status;
    FPLayout = TLayOut::LayNfeRetRecepcao;
    FPArqEnv = std::string(c.ArqEnv);
    FPArqResp = std::string(c.ArqResp);
    Fversao.clear();
    FverAplic.clear();
    FcStat = 0;
    FxMotivo.clear();
    FcMsg = 0;
    FxMsg.clear();
    FTpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    FcUF = FPConfiguracoes.WebServices().GetUFCodigo();
    FNFeRetorno = TRetConsReciNFe();
}

void TNFeConsultaRecibo::DefinirURL() {
    DefinirURLDoLote(TLayOut::LayNfeRetAutorizacao, TLayOut::LayNfeRetRecepcao);
}

void TNFeConsultaRecibo::DefinirServicoEAction() {
    DefinirServicoEActionDoLote(TLayOut::LayNfeRetAutorizacao, "NfeRetRecepcao2");
}

void TNFeConsultaRecibo::DefinirDadosMsg() {
    TConsReciNFe cons;
    cons.tpAmb = FTpAmb;
    cons.nRec = ReciboConsultado();
    cons.Versao = FPVersaoServico;
    AplicarOpcoesGerador(cons.Gerador.Opcoes);
    cons.GerarXML();
    if (RecusarPedidoComAlertas(cons.Gerador, "pedido de Consulta do Recibo")) return;
    FPDadosMsg = cons.Gerador.ArquivoFormatoXML;
}

bool TNFeConsultaRecibo::LerResposta() {
    // As many protocols as a batch reply may carry: another answer for a key
    // of the batch is reported, never a reason to lose the authorisation.
    FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retConsReciNFe", {"protNFe", kMaximoNotasPorLote});
    FNFeRetorno = TRetConsReciNFe();
    FNFeRetorno.Leitor.Arquivo = FPRetWS;
    if (FPRetWS.empty() || !FNFeRetorno.LerXML()) {
        FPMsg = "Resposta da consulta do recibo não reconhecida: o documento retConsReciNFe não foi encontrado ou "
                "não pôde ser lido.";
        return false;
    }
    Fversao = FNFeRetorno.versao;
    FTpAmb = FNFeRetorno.tpAmb;
    FverAplic = FNFeRetorno.verAplic;
    FcStat = FNFeRetorno.cStat;
    FcUF = FNFeRetorno.cUF;
    FxMotivo = FNFeRetorno.xMotivo;
    FcMsg = FNFeRetorno.cMsg;
    FxMsg = FNFeRetorno.xMsg;
    FPMsg = TextoVisivel(FxMotivo);
    return true;
}

std::string TNFeConsultaRecibo::MontarMsgLogRecibo(bool ComMensagem) {
    std::string r = "Versão Layout: " + TextoVisivel(Fversao) + " \r\nAmbiente: " + TdfeTipoAmbienteToStr(FTpAmb) +
                    " \r\nVersão Aplicativo: " + TextoVisivel(FverAplic) +
                    " \r\nRecibo: " + TextoVisivel(FNFeRetorno.nRec) + " \r\nStatus Código: " + std::to_string(FcStat) +
                    " \r\nStatus Descrição: " + TextoVisivel(FxMotivo) +
                    " \r\nUF: " + CodigoParaSiglaUF(FcUF) + " \r\n";
    if (ComMensagem) r += "cMsg: " + std::to_string(FcMsg) + " \r\nxMsg: " + TextoVisivel(FxMsg) + " \r\n";
    return r;
}

// ===========================================================================
// TNFeRetRecepcao

TNFeRetRecepcao::TNFeRetRecepcao(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeConsultaRecibo(AOwner, ANotasFiscais) {
    Aguardar = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    TNFeRetRecepcao::Clear();
}

// The invoices keep the protocol data of an earlier reply until a new
// reply replaces it: a call that fails must not leave them without it.
void TNFeRetRecepcao::Clear() {
    TNFeWebService::Clear();
    LimparResultados();
}

std::string TNFeRetRecepcao::Recibo() const { return core::Trim(FRecibo); }

std::string TNFeRetRecepcao::MontarPrefixoArquivo() { return SomenteDigitos(Recibo()); }

bool TNFeRetRecepcao::Executar() {
    const TWebServicesConf& ws = FPConfiguracoes.WebServices();
    FPNFeOwner.SetStatus(TStatusFscNFe::stNFeRetRecepcao);
    bool resultado = false;
    try {
        // Waits that come from a server's figures are capped.
        if (ws.GetAguardarConsultaRet() > 0 && Aguardar)
            Aguardar(std::min(ws.GetAguardarConsultaRet(), kAguardarConsultaRetMaximo));
        const std::uint32_t intervalo =
            std::min<std::uint32_t>(std::max<std::uint32_t>(ws.GetIntervaloTentativas(), 1000),
                                    kAguardarConsultaRetMaximo);
        int contador = 0;
        bool emProcessamento = TNFeWebService::Executar();
        while (emProcessamento && ws.GetTentativas() > contador) {
            ++contador;
            // Each pass puts the status back to idle; the poll is still on.
            FPNFeOwner.SetStatus(TStatusFscNFe::stNFeRetRecepcao);
            if (Aguardar) Aguardar(intervalo);
            emProcessamento = TNFeWebService::Executar();
        }
        resultado = !FPErroTratado && FcStat == 104 && AplicarProtocolosNotas();
    } catch (...) {
        FPNFeOwner.SetStatus(TStatusFscNFe::stIdle);
        throw;
    }
    FPNFeOwner.SetStatus(TStatusFscNFe::stIdle);
    return resultado;
}

bool TNFeRetRecepcao::TratarResposta() {
    if (!LerResposta()) return false;
    return FcStat == 105;
}

bool TNFeRetRecepcao::AplicarProtocolosNotas() {
    // Only the protocols that stand are applied and give the call its
    // figures: an unreadable one, or an answer for a key that another
    // answer in this reply authorised, changes nothing and is reported.
    const TProtocolosDaResposta protocolos = SepararProtocolos(FNFeRetorno.ProtNFe);
    const TProtNFeCollectionItem* primeiro = protocolos.Valem.empty() ? nullptr : protocolos.Valem.front();
    if (primeiro) {
        FxMotivo = primeiro->xMotivo;
        FPMsg = TextoVisivel(FxMotivo);
    }

    bool algumaConfirmada = false;
    // The invoices authorised before that this reply does not confirm (a
    // resend answered 204): they stay authorised, and the batch did not
    // confirm them.
    std::map<const NotaFiscal*, const TProtNFeCollectionItem*> mantidas;
    for (const TProtNFeCollectionItem* prot : protocolos.Valem) {
        NotaFiscal* nota = NotaDoProtocolo(*prot);
        if (!nota) continue;
        if (ManterAutorizacao(*nota, *prot)) {
            mantidas[nota] = prot;
            continue;
        }
        if (DigestDiferente(*nota, *prot)) {
            // This invoice is not the one the authority received: it gets no
            // protocol, and the loop goes on with the others.
            const std::string motivo = "DigestValue do documento " + SomenteDigitos(prot->chNFe) + " não confere.";
            TProcNFe& proc = nota->NFe().procNFe;
            proc.cStat = 0;
            proc.nProt.clear();
            proc.xMotivo = motivo;
            RegistrarMsgLog("ERRO: " + motivo, false);
            continue;
        }
        AplicarProtocolo(*nota, *prot, prot->tpAmb, prot->verAplic);
        algumaConfirmada = algumaConfirmada || nota->Confirmada();
    }

    // Every invoice of the collection is listed when it is not confirmed.
    std::string naoConfirmadas;
    for (int i = 0; i < FNotasFiscais.Count(); ++i) {
        NotaFiscal& nota = FNotasFiscais.Items(i);
        const std::string numero = std::to_string(nota.NFe().Ide.nNF) + "->";
        if (auto m = mantidas.find(&nota); m != mantidas.end())
            naoConfirmadas += numero + MotivoComCodigoEChave(m->second->xMotivo, m->second->cStat, nota.NumID()) +
                              "; continua autorizada pelo protocolo " + TextoVisivel(nota.NFe().procNFe.nProt) +
                              "\r\n";
        else if (!nota.Confirmada())
            naoConfirmadas += numero + MotivoComCodigoEChave(nota.Msg(), nota.NFe().procNFe.cStat, nota.NumID()) +
                              "\r\n";
    }
    if (!naoConfirmadas.empty()) FPMsg = "Nota(s) não confirmadas:\r\n" + naoConfirmadas;
    if (!protocolos.Avisos.empty()) {
        if (!FPMsg.empty() && FPMsg.ends_with("\r\n")) FPMsg.resize(FPMsg.size() - 2);
        FPMsg += protocolos.Avisos;
    }

    if (primeiro) {
        FChaveNFe = primeiro->chNFe;
        FProtocolo = primeiro->nProt;
        FcStat = primeiro->cStat;
    }
    return algumaConfirmada;
}

std::string TNFeRetRecepcao::MontarMsgLog() { return MontarMsgLogRecibo(true); }

// ===========================================================================
// TNFeRecibo

TNFeRecibo::TNFeRecibo(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais) : TNFeConsultaRecibo(AOwner, ANotasFiscais) {
    TNFeRecibo::Clear();
}

void TNFeRecibo::Clear() {
    TNFeWebService::Clear();
    LimparResultados();
}

bool TNFeRecibo::TratarResposta() { return LerResposta() && FcStat == 104; }

std::string TNFeRecibo::MontarMsgLog() { return MontarMsgLogRecibo(false); }

} // namespace nfe
