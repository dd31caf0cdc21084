#include "nfe/services/FscNFeDownloadNFe.h"

#include <set>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

TNFeDownloadNFe::TNFeDownloadNFe(TFscNFe& AOwner, TDownloadNFe& ADownload)
    : TNFeWebService(AOwner), FDownload(ADownload) {
    TNFeDownloadNFe::Clear();
}

void TNFeDownloadNFe::Clear() {
    TNFeWebService::Clear();
    const TClienteWebServiceNFe& c = Cliente();
    FPStatus = c.Status;
    FPLayout = c.Layout;
    FPArqEnv = std::string(c.ArqEnv);
    FPArqResp = std::string(c.ArqResp);
    FretDownloadNFe = std::make_unique<TRetDownloadNFe>();
}

void TNFeDownloadNFe::DefinirURL() {
    DefinirURLAmbienteNacional();
}

void TNFeDownloadNFe::DefinirServicoEAction() {
    DefinirServicoEActionFixos();
}

void TNFeDownloadNFe::DefinirDadosMsg() {
    // The service rejects the whole request above 10 keys: refused here,
    // before anything is sent.
    if (FDownload.Chaves.size() > kMaximoChavesDownload)
        return LevantarErro("Número de ocorrências maior que o máximo permitido - Máximo 10");
    TDownloadNFe pedido;
    pedido.tpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    pedido.CNPJ = FDownload.CNPJ;
    pedido.Chaves = FDownload.Chaves;
    pedido.Versao = FPVersaoServico;
    AplicarOpcoesGerador(pedido.Gerador.Opcoes);
    pedido.GerarXML();
    if (RecusarPedidoComAlertas(pedido.Gerador, "pedido de Download de NF-e")) return;
    FPDadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

std::string TNFeDownloadNFe::GerarPathDownload(const TRetNFeCollectionItem& Item) {
    TArquivosConfNFe& arq = FPConfiguracoesNFe.Arquivos();
    const core::TDateTime data = arq.GetEmissaoPathNFe() && !Item.dhEmi.IsZero() ? Item.dhEmi : core::Now();
    return arq.GetPathDownload("", SomenteDigitos(Item.chNFe).substr(6, 14), data);
}

bool TNFeDownloadNFe::TratarResposta() {
    // One note at most per key a request may carry.
    FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retDownloadNFe", {"retNFe", kMaximoChavesDownload});
    FretDownloadNFe = std::make_unique<TRetDownloadNFe>();
    // The document is lent to the reader while it reads (a reply of many
    // megabytes is not held twice then), and copied back once read.
    FretDownloadNFe->Leitor.Arquivo = std::move(FPRetWS);
    const bool lida = FretDownloadNFe->LerXml();
    FPRetWS = FretDownloadNFe->XML;
    if (!lida) {
        FPMsg = "Resposta do download de NF-e não reconhecida: o documento retDownloadNFe não foi encontrado ou "
                "não pôde ser lido.";
        return false;
    }
    // A reply whose status cannot be read (absent, or under a prefix bound
    // to no namespace of the document) saves nothing.
    if (FretDownloadNFe->cStat == 0) {
        FPMsg = "Resposta do download de NF-e sem status (cStat) legível: nenhuma nota foi salva.";
        return false;
    }
    // Only the keys asked are saved, each once: a note of another key is an
    // item failure, and a key that comes again keeps the note saved first.
    std::set<std::string> pedidas;
    for (const TChavesCollectionItem& c : FDownload.Chaves) pedidas.insert(SomenteDigitos(c.chNFe));
    std::set<std::string> salvas;
    std::string falhas;
    for (TRetNFeCollectionItem& item : FretDownloadNFe->retNFe) {
        const bool comNota = item.cStat == 140 && !item.procNFe.empty();
        std::string falha;
        if (!pedidas.contains(item.chNFe)) {
            const std::string chave = SomenteDigitos(item.chNFe);
            if (chave.size() != 44 || chave != item.chNFe)
                falha = "chave de acesso inválida na resposta";
            else
                falha = "a chave não foi pedida";
            if (comNota) falha += ": a nota não foi salva";
        } else if (comNota && salvas.contains(item.chNFe)) {
            falha = "a chave já veio antes nesta resposta: esta nota não foi salva";
        } else if (comNota) {
            falha = Salvar(item);
            if (falha.empty()) salvas.insert(item.chNFe);
        }
        if (!falha.empty()) item.Erro += (item.Erro.empty() ? "" : "; ") + falha;
        if (!item.Erro.empty())
            falhas += "\r\n- " + SomenteDigitos(item.chNFe).substr(0, 44) + ": " + TextoVisivel(item.Erro);
    }
    FPMsg = TextoVisivel(FretDownloadNFe->xMotivo);
    if (!falhas.empty()) {
        const std::string texto = "Notas do download que não puderam ser lidas ou salvas:" + falhas;
        FPMsg += (FPMsg.empty() ? "" : "\r\n") + texto;
        RegistrarMsgLog(texto, false);
    }
    return FretDownloadNFe->cStat == 139;
}

std::string TNFeDownloadNFe::Salvar(const TRetNFeCollectionItem& Item) {
    const std::string chave = SomenteDigitos(Item.chNFe);
    if (chave.size() != 44 || chave != Item.chNFe) return "chave de acesso inválida na resposta: a nota não foi salva";
    // Only the note asked for is saved under its key: never another note,
    // another document or a text that is no XML.
    if (const std::string problema = ProblemaNaNotaBaixada(Item.procNFe, chave); !problema.empty())
        return "a nota não foi salva: " + problema;
    // One note that cannot be written does not stop the next ones.
    if (const std::string falha = FPNFeOwner.GravarDocumentoRecebido(chave + "-nfe.xml", Item.procNFe,
                                                                     GerarPathDownload(Item));
        !falha.empty())
        return "a nota não foi salva: " + falha;
    return {};
}

std::string TNFeDownloadNFe::MontarMsgLog() {
    const TRetDownloadNFe& r = *FretDownloadNFe;
    return "Versão Layout: " + TextoVisivel(r.versao) + " \r\nAmbiente: " + TdfeTipoAmbienteToStr(r.tpAmb) +
           " \r\nVersão Aplicativo: " + TextoVisivel(r.verAplic) + " \r\nStatus Código: " + std::to_string(r.cStat) +
           " \r\nStatus Descrição: " + TextoVisivel(r.xMotivo) + " \r\nRecebimento: " + DataHoraBROuVazio(r.dhResp) + " \r\n";
}

std::string TNFeDownloadNFe::MontarMsgErro(const std::exception&) { return std::string(Cliente().MsgErro); }

} // namespace nfe
