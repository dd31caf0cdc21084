/*
 * Sends a batch of events as one signed document and hands each event its own outcome. The steps
 * share state and depend on their order: DefinirURL lets the first event choose service,
 * environment and layout; DefinirDadosMsg writes a working copy with those choices, signs it event
 * by event and leaves the result in FPDadosMsg; TratarResposta pairs the reply with the events and
 * cuts the signed pieces back out of FPDadosMsg. That text must therefore stay exactly as sent
 * until the reply has been treated. The component's own document receives only the batch number,
 * the generated ids and the results.
 */
#include "nfe/services/FscNFeEnvEvento.h"

#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

namespace {

using enum TdfeTpEvento;

// Written on the Signature element that MontarProcEvento rebuilds around the extracted signature
// parts.
constexpr const char* kNamespaceDSig = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kMsgFalhaAssinar = "Falha ao assinar o Envio de Evento ";

// Decides both whether events may share a batch and whether the batch goes to a state or to "AN",
// so the two choices cannot disagree.
bool EventoEstadual(TdfeTpEvento t) { return InfoTipoEvento(t).Servico == TServicoEvento::seEstado; }

// The text without XML declarations.
std::string SemDeclaracao(std::string texto) {
    // Each pass erases one declaration including the two characters of its "?>". An unterminated
    // one ends the loop, since the search would otherwise find the same position forever.
    for (size_t p; (p = texto.find("<?xml")) != std::string::npos;) {
        const size_t fim = texto.find("?>", p);
        if (fim == std::string::npos) break;
        texto.erase(p, fim + 2 - p);
    }
    return texto;
}

// Copies the common fields and only the detail fields that belong to the event's type; a type not
// listed in the switch travels without detail. A new event type with details needs a case here, or
// its data will be missing from the batch. The environment and the id are left out on purpose:
// DefinirDadosMsg sets the first, GerarXML produces the second.
void CopiarEvento(const TInfEvento& de, TInfEvento& para) {
    para.CNPJ = de.CNPJ;
    para.chNFe = de.chNFe;
    para.dhEvento = de.dhEvento;
    para.tpEvento = de.tpEvento;
    para.nSeqEvento = de.nSeqEvento;
    // Takes the organ through its getter rather than the stored value, which is why
    // DefinirDadosMsg puts 91 into its copy before calling.
    para.SetcOrgao(de.cOrgao());
    const TDetEvento& a = de.detEvento;
    TDetEvento& b = para.detEvento;
    switch (de.tpEvento) {
        case teCCe:
            b.xCorrecao = a.xCorrecao;
            b.SetxCondUso(a.xCondUso());
            break;
        case teCancelamento:
            b.nProt = a.nProt;
            b.xJust = a.xJust;
            break;
        case teManifDestOperNaoRealizada: b.xJust = a.xJust; break;
        case teEPECNFe:
            b.cOrgaoAutor = a.cOrgaoAutor;
            b.tpAutor = a.tpAutor;
            b.verAplic = a.verAplic;
            b.dhEmi = a.dhEmi;
            b.tpNF = a.tpNF;
            b.IE = a.IE;
            b.dest = a.dest;
            b.vNF = a.vNF;
            b.vICMS = a.vICMS;
            b.vST = a.vST;
            break;
        case tePedProrrog1:
        case tePedProrrog2:
            b.nProt = a.nProt;
            b.itemPedido = a.itemPedido;
            break;
        case teCanPedProrrog1:
        case teCanPedProrrog2:
            b.idPedidoCancelado = a.idPedidoCancelado;
            b.nProt = a.nProt;
            break;
        default: break;
    }
}

} // namespace

// Clear runs here so that FEventoRetorno points to a reader from the start; EventoRetorno()
// dereferences it without a check.
TNFeEnvEvento::TNFeEnvEvento(TFscNFe& AOwner, TEventoNFe& AEvento) : TNFeWebService(AOwner), FEvento(AEvento) {
    TNFeEnvEvento::Clear();
}

void TNFeEnvEvento::Clear() {
    TNFeWebService::Clear();
    const TClienteWebServiceNFe& c = Cliente();
    FPStatus = c.Status;
    FPLayout = c.Layout;
    FPArqEnv = std::string(c.ArqEnv);
    FPArqResp = std::string(c.ArqResp);
    FcStat = 0;
    FxMotivo.clear();
    FCNPJ.clear();
    // The configured environment holds only until DefinirURL replaces it with that of the first
    // event.
    FTpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    // The former reader is destroyed here, so a reference obtained from EventoRetorno() must not
    // be used after Clear.
    FEventoRetorno = std::make_unique<TRetEventoNFe>();
}

void TNFeEnvEvento::DefinirURL() {
    // The batch is checked before anything is looked up, written or sent.
    const size_t n = FEvento.Evento.Count();
    // The method is left explicitly after each LevantarErro, because that call may come back when
    // the error has been handled elsewhere.
    if (n == 0) return LevantarErro("ERRO: Nenhum Evento adicionado ao Lote");
    if (n > kMaximoEventosLote)
        return LevantarErro("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: " +
                            std::to_string(n));
    const TInfEvento& primeiro = FEvento.Evento.Items(0).InfEvento;
    // One service per batch: an event of the other service would be rejected
    // there.
    for (size_t i = 1; i < n; ++i)
        if (EventoEstadual(FEvento.Evento.Items(i).InfEvento.tpEvento) != EventoEstadual(primeiro.tpEvento))
            return LevantarErro("ERRO: Eventos do serviço estadual e do Ambiente Nacional no mesmo lote");

    // Set again on each call, because a batch for the national environment switches it further
    // down.
    FPLayout = TLayOut::LayNFeEvento;
    double versao = TdfeVersaoDFToDbl(FPConfiguracoesNFe.Geral().GetVersaoDF());
    FCNPJ = primeiro.CNPJ;
    FTpAmb = primeiro.tpAmb;

    bool ok = false;
    // The model in the first event's key selects the service table; a key without a recognised
    // model falls back to "NFe".
    const std::string modeloChave = ModeloDaChave(primeiro.chNFe);
    const TdfeModeloDF modelo = StrToTdfeModeloDF(ok, modeloChave);
    const std::string modeloTexto = (!modeloChave.empty() && ok) ? TdfeModeloDFToPrefixo(modelo) : "NFe";

    std::string uf;
    // Under SVC contingency the configured form of emission names the service. Otherwise the key
    // does, not the company's own state: a key beginning with 35 goes to SP.
    switch (FPConfiguracoesNFe.Geral().GetFormaEmissao()) {
        case TdfeTipoEmissao::teSVCAN: uf = "SVC-AN"; break;
        case TdfeTipoEmissao::teSVCRS: uf = "SVC-RS"; break;
        default: uf = CodigoUFParaSiglaTabela(CodigoUFDaChave(primeiro.chNFe)); break;
    }
    // Comes after the contingency choice so that it prevails: a national event goes to "AN" even
    // when the settings say SVC. DefinirDadosMsg later recognises the national case by this
    // layout.
    if (!EventoEstadual(primeiro.tpEvento)) {
        FPLayout = TLayOut::LayNFeEventoAN;
        uf = "AN";
    }
    // Emptied first, so that the address of an earlier call does not linger if the lookup fills in
    // nothing.
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    FPNFeOwner.TFscDFe::LerServicoDeParams(modeloTexto, uf, FTpAmb, TLayOutToStr(FPLayout), versao, FPURL, FPServico,
                                           FPSoapAction);
    // A version of 1 becomes "1.00"; the batch carries this text and ArquivoSchema turns it back
    // into a number.
    FPVersaoServico = FloatParaTexto(versao, '.', "0.00");
}

void TNFeEnvEvento::DefinirServicoEAction() {
    DefinirServicoEActionDaTabela(FPConfiguracoesNFe.Geral().GetVersaoDF() == TdfeVersaoDF::ve400);
}

void TNFeEnvEvento::DefinirDadosMsg() {
    // Writing works on a separate document, so a refused or unsigned batch leaves the component's
    // events as the caller filled them.
    TEventoNFe trabalho;
    trabalho.idLote = idLote;
    const bool nacional = FPLayout == TLayOut::LayNFeEventoAN;
    for (size_t i = 0; i < FEvento.Evento.Count(); ++i) {
        const TInfEvento& de = FEvento.Evento.Items(i).InfEvento;
        TInfEvento& para = trabalho.Evento.Add().InfEvento;
        // Every event takes the batch's environment, whatever its own field says, since the whole
        // batch goes to one address.
        para.tpAmb = FTpAmb;
        // The national environment answers as organ 91; an event sent there
        // without an organ code of its own carries 91, not the key's UF.
        if (nacional && de.cOrgaoArmazenado() == 0) {
            // The 91 goes into a copy, so the component's event keeps its empty organ code.
            TInfEvento copia = de;
            copia.SetcOrgao(91);
            CopiarEvento(copia, para);
        } else {
            CopiarEvento(de, para);
        }
    }
    trabalho.Versao = FPVersaoServico;
    // The batch is signed with the company's certificate: its state dates
    // what goes to the national environment.
    trabalho.UFAutor = FPConfiguracoes.WebServices().GetUFCodigo();
    AplicarOpcoesGerador(trabalho.Gerador.Opcoes);
    // A batch with a false value (an author or key whose check digits fail)
    // is never signed nor sent.
    trabalho.GerarXML();
    if (RecusarPedidoComAlertas(trabalho.Gerador, "Envio de Evento")) return;

    const std::string& escrito = trabalho.Gerador.ArquivoFormatoXML;
    // The writer's text is split into the header, up to the first event, and the run of events
    // before the closing tag. The space in the search text keeps longer element names from
    // matching.
    const size_t inicio = escrito.find("<evento ");
    const size_t fim = escrito.rfind("</envEvento>");
    // The 12 is the length of "</envEvento>": with no event found, the header still loses its
    // closing tag, which is added again after signing.
    const std::string cabecalho = escrito.substr(0, inicio == std::string::npos ? escrito.size() - 12 : inicio);
    std::string eventos = (inicio == std::string::npos || fim == std::string::npos || fim < inicio)
                              ? std::string()
                              : escrito.substr(inicio, fim - inicio);

    std::string assinados;
    // Cuts one event per pass; 9 is the length of "</evento>", so the piece ends right after its
    // closing tag. Two events give two passes, and the order of the request is kept, which
    // MontarProcEvento relies on.
    for (size_t p; !eventos.empty() && (p = eventos.find("</evento>")) != std::string::npos;) {
        const std::string um = eventos.substr(0, p + 9);
        eventos.erase(0, p + 9);
        AssinarDadosMsg(um, "evento", "infEvento", kMsgFalhaAssinar);
        // A signing error that was already handled does not throw, so this flag is what stops the
        // batch from being assembled with an event missing.
        if (FPErroTratado) return;
        // Every event is signed on its own; a declaration the signer may put
        // in front of one must not land inside the batch.
        assinados += SemDeclaracao(FPDadosMsg);
    }
    // AssinarDadosMsg leaves each signed event in FPDadosMsg, so the whole batch can take its
    // place only after the loop.
    FPDadosMsg = cabecalho + assinados + "</envEvento>";

    // An invalid batch is never sent.
    FPMsg.clear();
    const std::string schema = ArquivoSchema();
    if (!schema.empty() && !FPDFeOwner.SSL().Validar(FPDadosMsg, schema, FPMsg))
        return LevantarErro("Falha na validação dos dados do Envio de Evento: \r\n" + FPMsg);

    // The ids generated while writing go back to the component's events; TratarResposta builds the
    // file names from them. Both lists have the same order, so the index is enough.
    for (size_t i = 0; i < FEvento.Evento.Count(); ++i)
        FEvento.Evento.Items(i).InfEvento.id = trabalho.Evento.Items(i).InfEvento.id;
}

std::string TNFeEnvEvento::ArquivoSchema() {
    // The schema of the type when every event is of one type; the general
    // event schema for a batch of several types. The EPEC schema fits the
    // NF-e only: an NFC-e EPEC (model 65 in its key) has a detail of its own
    // and goes by the general schema.
    const TdfeTpEvento tipo = FEvento.Evento.Items(0).InfEvento.tpEvento;
    // Compared with the first event: two cancellations keep their own schema, a cancellation and a
    // correction letter together take the general one. A single NFC-e is enough to rule out the
    // EPEC schema.
    bool umTipo = true;
    bool algumaNFCe = false;
    for (size_t i = 0; i < FEvento.Evento.Count(); ++i) {
        const TInfEvento& ev = FEvento.Evento.Items(i).InfEvento;
        umTipo = umTipo && ev.tpEvento == tipo;
        algumaNFCe = algumaNFCe || ModeloDaChave(ev.chNFe) == "65";
    }
    std::string nome;
    if (umTipo) {
        switch (tipo) {
            case teCCe: nome = "envCCe"; break;
            case teCancelamento: nome = "envEventoCancNFe"; break;
            case teManifDestConfirmacao:
            case teManifDestCiencia:
            case teManifDestDesconhecimento:
            case teManifDestOperNaoRealizada: nome = "envConfRecebto"; break;
            case teEPECNFe:
                if (!algumaNFCe) nome = "envEPEC";
                break;
            default: break;
        }
    }
    const double versao = TextoParaFloatPadrao(FPVersaoServico, 0);
    // An empty name means that no specific schema applies, and the layout decides the file.
    if (nome.empty()) return FPNFeOwner.GerarNomeArqSchema(FPLayout, versao);
    double v = versao;
    std::string arquivo;
    FPNFeOwner.AchaArquivoSchema(nome, v, arquivo);
    return arquivo;
}

std::string TNFeEnvEvento::PastaEventos(const std::string& CNPJ) {
    // Items(0) needs at least one event; an empty batch uses the correction letter's folder.
    const TdfeTpEvento tipo = FEvento.Evento.Count() ? FEvento.Evento.Items(0).InfEvento.tpEvento : teCCe;
    return FPConfiguracoesNFe.Arquivos().GetPathEvento(tipo, CNPJ);
}

// Body and envelope depend on two separate settings, so either can be saved without the other.
// With idLote 7 and kind "ped-eve" the names are "7-ped-eve.xml" and "7-ped-eve-soap.xml". The
// folder is looked up only when something is to be written.
void TNFeEnvEvento::GravarNaPastaEventos(const std::string& Tipo, const std::string& Corpo,
                                         const std::string& Envelope) {
    if (Tipo.empty()) return;
    const std::string prefixo = MontarPrefixoArquivo();
    const bool corpo = FPConfiguracoes.Geral().GetSalvar();
    const bool soap = FPConfiguracoes.WebServices().GetSalvar();
    if (!corpo && !soap) return;
    const std::string pasta = PastaEventos(FCNPJ);
    if (corpo) FPDFeOwner.Gravar(prefixo + "-" + Tipo + ".xml", Corpo, pasta, true);
    if (soap) FPDFeOwner.Gravar(prefixo + "-" + Tipo + "-soap.xml", Envelope, pasta, true);
}

// Does not call the base method: the request goes to the event folder alone. GravarResposta does
// the same for the reply.
void TNFeEnvEvento::GravarRequisicao() { GravarNaPastaEventos(FPArqEnv, FPDadosMsg, FPEnvelopeSoap); }

void TNFeEnvEvento::GravarResposta() { GravarNaPastaEventos(FPArqResp, FPRetWS, FPRetornoWS); }

// The batch number names request and reply alike, so batches with the same idLote share their file
// names.
std::string TNFeEnvEvento::MontarPrefixoArquivo() { return std::to_string(idLote); }

// Reuses the signed text of FPDadosMsg instead of writing the event again, because the signature
// only holds for the very infEvento that was signed. Resposta.XML must still be the reply's own
// content, so this has to run before TratarResposta overwrites it with the processed event.
std::string TNFeEnvEvento::MontarProcEvento(size_t i, const TRetInfEvento& Resposta) {
    const std::string V = FPNFeOwner.LerVersaoDeParams(FPLayout);
    TLeitor leitor;
    leitor.Arquivo = FPDadosMsg;
    // The index counts from 0 and rExtrai's occurrences from 1: event 2 is the third infEvento,
    // with the third SignedInfo, SignatureValue and KeyInfo. This works because each event carries
    // exactly one signature.
    const int n = static_cast<int>(i) + 1;
    const std::string infEvento = leitor.rExtrai(1, "infEvento", "", n);
    const std::string signedInfo = leitor.rExtrai(1, "SignedInfo", "", n);
    const std::string signatureValue = leitor.rExtrai(1, "SignatureValue", "", n);
    const std::string keyInfo = leitor.rExtrai(1, "KeyInfo", "", n);
    return "<procEventoNFe versao=\"" + V + "\" xmlns=\"" + FPDFeOwner.GetNameSpaceURI() + "\"><evento versao=\"" +
           V + "\">" + infEvento + "<Signature xmlns=\"" + kNamespaceDSig + "\">" + signedInfo + signatureValue +
           keyInfo + "</Signature></evento><retEvento versao=\"" + V + "\">" + Resposta.XML +
           "</retEvento></procEventoNFe>";
}

bool TNFeEnvEvento::TratarResposta() {
    FEvento.idLote = idLote;
    // As many results as a batch may carry: one for another answer to an
    // event sent is no reason to lose the ones registered.
    FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retEnvEvento", {"retEvento", kMaximoEventosLote});
    TRetEventoNFe& ret = *FEventoRetorno;
    ret.Leitor.Arquivo = FPRetWS;
    if (FPRetWS.empty() || !ret.LerXml()) {
        // No code of an earlier reply may survive an unreadable one.
        FcStat = 0;
        FPMsg = "Resposta do serviço de eventos não reconhecida: o documento retEnvEvento não foi encontrado ou "
                "não pôde ser lido." + (ret.MsgErro.empty() || FPRetWS.empty() ? std::string() : " " + ret.MsgErro);
        return false;
    }
    FcStat = ret.cStat;
    FxMotivo = ret.xMotivo;
    FTpAmb = ret.tpAmb;
    FPMsg = TextoVisivel(ret.xMotivo);
    // Any code but 128 concerns the batch as a whole, so there are no single results to hand out
    // and FPMsg keeps the authority's reason.
    if (FcStat != 128) return false;

    std::vector<std::string> recusados;
    for (size_t i = 0; i < FEvento.Evento.Count(); ++i) {
        TInfEventoCollectionItem& item = FEvento.Evento.Items(i);
        const TInfEvento& ev = item.InfEvento;
        bool respondido = false;
        for (size_t j = 0; j < ret.retEvento.Count(); ++j) {
            TRetInfEvento& r = ret.retEvento.Items(j).RetInfEvento;
            // All three must agree: two correction letters for the same key differ only in their
            // sequence number. The first match ends the search.
            if (r.chNFe != ev.chNFe || r.tpEvento != ev.tpEvento || r.nSeqEvento != ev.nSeqEvento) continue;
            TRetInfEvento& destino = item.RetInfEvento;
            destino.tpAmb = r.tpAmb;
            destino.nProt = r.nProt;
            destino.dhRegEvento = r.dhRegEvento;
            destino.cStat = r.cStat;
            destino.xMotivo = r.xMotivo;
            // An earlier call may have left a name; it is filled again only if this reply's file
            // is really written.
            destino.NomeArquivo.clear();
            respondido = true;
            std::string processado;
            if (CStatEventoRegistrado(r.cStat)) {
                processado = MontarProcEvento(i, r);
                if (FPConfiguracoes.Arquivos().GetSalvar()) {
                    // Only the digits of the id are used, so its "ID" prefix does not reach the
                    // file name.
                    const std::string nome = SomenteNumeros(ev.id) + "-procEventoNFe.xml";
                    const std::string pasta = IncluirBarraFinal(PastaEventos(ev.CNPJ));
                    if (FPDFeOwner.Gravar(nome, processado, pasta, true)) {
                        r.NomeArquivo = pasta + nome;
                        destino.NomeArquivo = r.NomeArquivo;
                    }
                }
            }
            // Kept as XML (entities as received), so that it can be read
            // and saved again.
            r.XML = processado;
            // Empty for a refused event, which also removes a processed event left from an earlier
            // call.
            destino.XML = processado;
            break;
        }
        const TRetInfEvento& resposta = item.RetInfEvento;
        // The status alone is not enough: without a matching reply, the item may still hold a
        // registered status from an earlier call.
        if (respondido && CStatEventoRegistrado(resposta.cStat)) continue;
        const std::string motivo = respondido ? MotivoComCodigoEChave(resposta.xMotivo, resposta.cStat, ev.chNFe)
                                              : "Sem resposta para o evento no retorno do lote (chave " +
                                                    SomenteDigitos(ev.chNFe) + ")";
        // A single event needs only its reason; in a larger batch the type and sequence number
        // tell which event was meant.
        recusados.push_back(FEvento.Evento.Count() == 1 ? motivo
                                                        : "Evento " + ev.TipoEvento() + ", sequência " +
                                                              std::to_string(ev.nSeqEvento) + ": " + motivo);
    }
    // A batch is a success only when the authority registered every event;
    // the registered ones keep their processed events all the same. The
    // message names each refusal with its code and key.
    if (recusados.empty()) return true;
    // Replaces the batch's reason, which for code 128 speaks only of the batch having been
    // processed.
    FPMsg = FEvento.Evento.Count() == 1 ? recusados.front() : "Evento(s) não registrado(s):";
    if (FEvento.Evento.Count() > 1)
        for (const std::string& linha : recusados) FPMsg += "\r\n" + linha;
    return false;
}

std::string TNFeEnvEvento::MontarMsgLog() {
    const TRetEventoNFe& r = *FEventoRetorno;
    std::string s = "Versão Layout: " + TextoVisivel(r.versao) + " \r\nAmbiente: " + TdfeTipoAmbienteToStr(r.tpAmb) +
                    " \r\nVersão Aplicativo: " + TextoVisivel(r.verAplic) +
                    " \r\nStatus Código: " + std::to_string(r.cStat) + " \r\nStatus Descrição: " + TextoVisivel(r.xMotivo) +
                    " \r\n";
    // Only the first result's date is logged; a zero date leaves the field blank.
    if (r.retEvento.Count() > 0) {
        const core::TDateTime dh = r.retEvento.Items(0).RetInfEvento.dhRegEvento;
        s += "Recebimento: " + (dh.IsZero() ? std::string() : FormatarDataHoraBR(dh)) + " \r\n";
    }
    return s;
}

} // namespace nfe
