#include "nfe/services/FscNFeDistribuicaoDFe.h"

#include <cstdio>
#include <map>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

TDistribuicaoDFe::TDistribuicaoDFe(TFscNFe& AOwner) : TNFeWebService(AOwner) { TDistribuicaoDFe::Clear(); }

void TDistribuicaoDFe::Clear() {
    TNFeWebService::Clear();
    const TClienteWebServiceNFe& c = Cliente();
    FPStatus = c.Status;
    FPLayout = c.Layout;
    FPArqEnv = std::string(c.ArqEnv);
    FPArqResp = std::string(c.ArqResp);
    FPBodyElement = "nfeDistDFeInteresse";
    FPHeaderElement.clear();
    FretDistDFeInt = std::make_unique<TRetDistDFeInt>();
}

void TDistribuicaoDFe::DefinirURL() {
    DefinirURLAmbienteNacional();
}

void TDistribuicaoDFe::DefinirServicoEAction() {
    DefinirServicoEActionFixos();
}

void TDistribuicaoDFe::DefinirDadosMsg() {
    TDistDFeInt dist;
    dist.tpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    dist.cUFAutor = cUFAutor;
    dist.CNPJCPF = CNPJCPF;
    dist.ultNSU = core::Trim(ultNSU);
    dist.NSU = core::Trim(NSU);
    dist.chNFe = core::Trim(chNFe);
    dist.Versao = FPVersaoServico;
    AplicarOpcoesGerador(dist.Gerador.Opcoes);
    dist.GerarXML();
    if (RecusarPedidoComAlertas(dist.Gerador, "pedido de Distribuição de DF-e")) return;
    FPDadosMsg = dist.Gerador.ArquivoFormatoXML;
}

bool TDistribuicaoDFe::Destino(const TdocZipCollectionItem& Item, std::string& Pasta, std::string& Motivo) {
    TArquivosConfNFe& arq = FPConfiguracoesNFe.Arquivos();
    const bool salvar = arq.GetSalvar();
    auto data = [&](core::TDateTime d) { return arq.GetEmissaoPathNFe() && !d.IsZero() ? d : core::Now(); };
    switch (Item.schema) {
        case TSchemaNFe::schresNFe:
            FNomeArq = SomenteDigitos(Item.resNFe.chNFe) + "-resNFe.xml";
            return false;
        case TSchemaNFe::schresEvento: {
            char seq[16];
            std::snprintf(seq, sizeof seq, "%.2d", Item.resEvento.nSeqEvento);
            // The code as received names it, in the table or not.
            const std::string codigo = Item.resEvento.tpEventoCodigo.empty()
                                           ? TdfeTpEventoToStr(Item.resEvento.tpEvento)
                                           : Item.resEvento.tpEventoCodigo;
            FNomeArq = SomenteDigitos(codigo + Item.resEvento.chNFe + seq) + "-resEventoNFe.xml";
            return false;
        }
        case TSchemaNFe::schprocNFe: {
            // A complete note is saved only under a real access key.
            const std::string chave = SomenteDigitos(Item.resNFe.chNFe);
            if (chave.size() != 44 || chave != Item.resNFe.chNFe) {
                Motivo = "a nota não traz uma chave de acesso válida";
                return false;
            }
            FNomeArq = chave + "-nfe.xml";
            if (!salvar) return false;
            Pasta = arq.GetPathDownload(Item.resNFe.xNome, SomenteDigitos(Item.resNFe.CNPJCPF),
                                        data(Item.resNFe.dhEmi));
            return true;
        }
        case TSchemaNFe::schprocEventoNFe: {
            const std::string id = SomenteDigitos(Item.procEvento.Id);
            if (id.empty()) {
                Motivo = "o evento não traz um Id com dígitos";
                return false;
            }
            FNomeArq = id + "-procEventoNFe.xml";
            if (!salvar || !arq.GetSalvarEvento()) return false;
            // The event's folder carries its author and its own date; an
            // event outside the table is filed under its own code.
            const TprocEvento& ev = Item.procEvento;
            Pasta = TipoEventoForaDaTabela(ev.tpEventoCodigo)
                        ? arq.GetPathEventoPorCodigo(ev.tpEventoCodigo, SomenteDigitos(ev.CNPJ), data(ev.dhEvento))
                        : arq.GetPathEvento(ev.tpEvento, SomenteDigitos(ev.CNPJ), data(ev.dhEvento));
            return true;
        }
        default:
            Motivo = "o documento não é dos que a distribuição salva";
            return false;
    }
}

bool TDistribuicaoDFe::TratarResposta() {
    FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retDistDFeInt", {"docZip", kMaximoDocZip});
    FretDistDFeInt = std::make_unique<TRetDistDFeInt>();
    // The document is lent to the reader while it reads (a reply of many
    // megabytes is not held twice then), and copied back once read.
    FretDistDFeInt->Leitor.Arquivo = std::move(FPRetWS);
    const bool lida = FretDistDFeInt->LerXml();
    FPRetWS = FretDistDFeInt->XML;
    if (!lida) {
        FPMsg = "Resposta da distribuição de DFe não reconhecida: " + TextoVisivel(FretDistDFeInt->Erro);
        return false;
    }
    // A reply whose status cannot be read (absent, or under a prefix bound
    // to no namespace of the document) saves nothing.
    if (FretDistDFeInt->cStat == 0) {
        FPMsg = "Resposta da distribuição de DFe sem status (cStat) legível: nenhum documento foi salvo.";
        return false;
    }
    // The files this reply wrote, each with the NSU of its document: a
    // second document of the same name (two events with one Id) never
    // overwrites the first, it is reported.
    std::map<std::string, std::string> gravados;
    for (TdocZipCollectionItem& item : FretDistDFeInt->docZip) {
        FNomeArq.clear();
        if (item.XML.empty()) continue;
        std::string pasta;
        std::string motivo;
        if (!Destino(item, pasta, motivo)) {
            // Summaries and documents the settings leave unsaved carry no
            // reason; any other document not saved does.
            if (!motivo.empty()) item.Erro += (item.Erro.empty() ? "" : "; ") + ("não foi salvo: " + motivo);
            continue;
        }
        const std::string arquivo = IncluirBarraFinal(pasta) + FNomeArq;
        if (const auto anterior = gravados.find(arquivo); anterior != gravados.end()) {
            item.Erro += (item.Erro.empty() ? "" : "; ") + ("não foi salvo: " + FNomeArq +
                                                            " já veio nesta resposta, no NSU " + anterior->second);
            continue;
        }
        // A document that cannot be written (a folder name the system
        // refuses, a full disk) is marked failed; the next ones, the reply
        // and its ultNSU still stand.
        if (const std::string falha = FPNFeOwner.GravarDocumentoRecebido(FNomeArq, item.XML, pasta); !falha.empty())
            item.Erro += (item.Erro.empty() ? "" : "; ") + ("não foi salvo: " + falha);
        else
            gravados.emplace(arquivo, item.NSU);
    }
    FPMsg = TextoVisivel(FretDistDFeInt->xMotivo);
    const auto falhas = FretDistDFeInt->ComFalha();
    if (!falhas.empty()) {
        std::string texto = "Documentos da distribuição que não puderam ser lidos ou salvos:";
        for (const TdocZipCollectionItem* f : falhas)
            texto += "\r\n- NSU " + TextoVisivel(f->NSU) + ": " + TextoVisivel(f->Erro);
        FPMsg += (FPMsg.empty() ? "" : "\r\n") + texto;
        RegistrarMsgLog(texto, false);
    }
    return FretDistDFeInt->cStat == 137 || FretDistDFeInt->cStat == 138;
}

std::string TDistribuicaoDFe::MontarMsgLog() {
    const TRetDistDFeInt& r = *FretDistDFeInt;
    return "Versão Layout: " + TextoVisivel(r.versao) + " \r\nAmbiente: " + TdfeTipoAmbienteToStr(r.tpAmb) +
           " \r\nVersão Aplicativo: " + TextoVisivel(r.verAplic) + " \r\nStatus Código: " + std::to_string(r.cStat) +
           " \r\nStatus Descrição: " + TextoVisivel(r.xMotivo) + " \r\nResposta: " + DataHoraBROuVazio(r.dhResp) +
           " \r\nÚltimo NSU: " + TextoVisivel(r.ultNSU) + " \r\nMáximo NSU: " + TextoVisivel(r.maxNSU) + " \r\n";
}

std::string TDistribuicaoDFe::MontarMsgErro(const std::exception&) { return std::string(Cliente().MsgErro); }

} // namespace nfe
