/*
 * Writes a batch of events as an envEvento request into Gerador, and reads a single event back
 * from its XML. Writing walks Evento in list order: each event gets its id, its common fields, the
 * detail its type calls for and, when one is set, its signature. Values that break a rule become
 * entries in Gerador's ListaDeAlertas, and the writing goes on to the end. Reading goes through a
 * temporary TRetEventoNFe, whose values are copied into a new item at the end of Evento, so an
 * event that was read can be written again.
 */
#include "nfe/services/dfeEnvEventoNFe.h"

#include "core/Files.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/dfeRetEnvEventoNFe.h"

namespace nfe {

namespace {

using enum TdfeTipoCampo;
using enum TdfeTpEvento;

// CNPJ (14 digits) or CPF (11 digits) with its check; nothing otherwise.
void EscreverCNPJCPF(TGerador& g, const std::string& idCNPJ, const std::string& idCPF, const std::string& texto) {
    // Nothing is written when this check gives false. A number with wrong check digits that gets
    // past it is still written below, along with an alert, so the text must not be used without
    // looking at the alerts.
    if (!g.ConferirCNPJCPF(idCNPJ + "-" + idCPF, "CNPJ-CPF", "CNPJ/CPF", texto)) return;
    const std::string numero = SomenteNumeros(texto);
    if (numero.size() == 14) {
        g.wCampo(tcStr, idCNPJ, "CNPJ", 14, 14, 1, numero, "CNPJ(MF)");
        if (!CNPJValido(numero)) g.wAlerta(idCNPJ, "CNPJ", "CNPJ(MF)", std::string(TGerador::MsgConteudoInvalido));
    } else if (numero.size() == 11) {
        g.wCampo(tcStr, idCPF, "CPF", 11, 11, 1, numero, "CPF");
        if (!CPFValido(numero)) g.wAlerta(idCPF, "CPF", "CPF", std::string(TGerador::MsgConteudoInvalido));
    }
}

// The foreign id is chosen when it is filled or when UF is "EX". With "EX" and no id, the empty
// value still goes through wCampo with its minimum of 5 characters, and CNPJCPF is left out.
void EscreverDestinatarioEPEC(TGerador& g, const TDestinatario& d) {
    if (!d.idEstrangeiro.empty() || d.UF == "EX")
        g.wCampo(tcStr, "P30", "idEstrangeiro", 5, 20, 1, d.idEstrangeiro);
    else
        EscreverCNPJCPF(g, "P28", "P29", d.CNPJCPF);
}

// Fields come out in the order of the calls, right after descEvento in the same detEvento group.
// Types without a case, such as teManifDestCiencia, add nothing. The modelo argument matters to
// the EPEC alone.
void EscreverDetalhe(TGerador& g, const TInfEvento& ev, const std::string& modelo) {
    const TDetEvento& det = ev.detEvento;
    switch (ev.tpEvento) {
        case teCCe:
            g.wCampo(tcStr, "HP20", "xCorrecao", 15, 1000, 1, det.xCorrecao);
            g.wCampo(tcStr, "HP20a", "xCondUso", 1, 5000, 1, det.xCondUso());
            break;
        case teCancelamento:
            g.wCampo(tcStr, "HP20", "nProt", 15, 15, 1, det.nProt);
            g.wCampo(tcStr, "HP21", "xJust", 15, 255, 1, det.xJust);
            break;
        case teManifDestOperNaoRealizada:
            g.wCampo(tcStr, "HP21", "xJust", 15, 255, 1, det.xJust);
            break;
        case teEPECNFe: {
            g.wCampo(tcInt, "P20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor);
            g.wCampo(tcStr, "P21", "tpAutor", 1, 1, 1, TdfeTipoAutorToStr(det.tpAutor));
            g.wCampo(tcStr, "P22", "verAplic", 1, 20, 1, det.verAplic);
            // The date is formed with cOrgaoAutor, whereas GerarXML forms dhEvento with what
            // UFDataHora gives for UFAutor.
            g.wCampo(tcStr, "P23", "dhEmi", 1, 50, 1, DataHoraEvento(det.dhEmi, det.cOrgaoAutor));
            g.wCampo(tcStr, "P24", "tpNF", 1, 1, 1, TdfeTipoNFeToStr(det.tpNF));
            g.wCampo(tcStr, "P25", "IE", 2, 14, 1, det.IE);
            const TDestinatario& d = det.dest;
            // The layout depends on the model. For 55 the dest group is always written and holds
            // the totals, vST included. For any other value, the empty one too, the totals follow
            // dest as its siblings, and neither vST nor the recipient's IE is written.
            if (modelo == "55") {
                g.wGrupo("dest");
                g.wCampo(tcStr, "P27", "UF", 2, 2, 1, d.UF);
                EscreverDestinatarioEPEC(g, d);
                if (!d.IE.empty()) g.wCampo(tcStr, "P31", "IE", 2, 14, 1, d.IE);
                g.wCampo(tcDe2, "P32", "vNF", 1, 15, 1, det.vNF, "Valor Total do DF-e");
                g.wCampo(tcDe2, "P33", "vICMS", 1, 15, 1, det.vICMS, "Valor do ICMS");
                g.wCampo(tcDe2, "P34", "vST", 1, 15, 1, det.vST, "Valor TOTAL Icms substituição Tributária");
                g.wGrupo("/dest");
            } else {
                // Here the recipient is optional: the group needs a UF and one identification. A
                // UF of "SP" with both CNPJCPF and idEstrangeiro empty writes no dest at all, and
                // the totals still follow.
                if (!d.UF.empty() && (!d.CNPJCPF.empty() || !d.idEstrangeiro.empty())) {
                    g.wGrupo("dest");
                    g.wCampo(tcStr, "P27", "UF", 2, 2, 1, d.UF);
                    EscreverDestinatarioEPEC(g, d);
                    g.wGrupo("/dest");
                }
                g.wCampo(tcDe2, "P32", "vNF", 1, 15, 1, det.vNF, "Valor Total do DF-e");
                g.wCampo(tcDe2, "P33", "vICMS", 1, 15, 1, det.vICMS, "Valor do ICMS");
            }
            break;
        }
        case tePedProrrog1:
        case tePedProrrog2:
            g.wCampo(tcStr, "P19", "nProt", 15, 15, 1, det.nProt);
            // One group per item, with the item number as an attribute. An empty list writes no
            // group and raises no alert here.
            for (size_t i = 0; i < det.itemPedido.Count(); ++i) {
                const TitemPedidoCollectionItem& item = det.itemPedido.Items(i);
                g.wGrupo("itemPedido numItem=\"" + std::to_string(item.numItem) + "\"");
                g.wCampo(tcDe2, "P22", "qtdeItem", 1, 15, 1, item.qtdeItem, "***");
                g.wGrupo("/itemPedido");
            }
            break;
        case teCanPedProrrog1:
        case teCanPedProrrog2:
            // The id of the request being cancelled, 54 characters long, the same length below
            // which GerarXML raises an alert for an event's own id.
            g.wCampo(tcStr, "P19", "idPedidoCancelado", 54, 54, 1, det.idPedidoCancelado);
            g.wCampo(tcStr, "P20", "nProt", 15, 15, 1, det.nProt);
            break;
        default:
            break;
    }
}

} // namespace

// Not a pure write: the id of each event in Evento is replaced as well. A false result still
// leaves the whole text in Gerador.
bool TEventoNFe::GerarXML() {
    TGerador& g = Gerador;
    g.ArquivoFormatoXML.clear();
    // Each write judges its own values only.
    g.ListaDeAlertas.clear();
    const std::string ns = TProcNFe::NameSpaceNFe;
    g.wGrupo("envEvento xmlns=\"" + ns + "\" versao=\"" + Versao + "\"");
    g.wCampo(tcInt, "HP03", "idLote", 1, 15, 1, idLote, "Numero do Lote");
    for (size_t i = 0; i < Evento.Count(); ++i) {
        TInfEventoCollectionItem& item = Evento.Items(i);
        TInfEvento& ev = item.InfEvento;
        const std::string digitos = SomenteNumeros(ev.chNFe);
        // The model is digits 21 and 22 of the access key, after state (2), year and month (4) and
        // CNPJ (14): 2 + 4 + 14 = 20, the offset used. The size test keeps substr within range; a
        // shorter key gives an empty model.
        const std::string modelo = digitos.size() >= 22 ? digitos.substr(20, 2) : std::string();
        // Rebuilt on every write, so an id that was read or set earlier does not survive. It must
        // come before infEvento is opened, which carries it as its Id attribute.
        ev.id = ev.MontarId();
        const int cOrgao = ev.cOrgao();

        // The namespace is declared again on evento, so the element keeps it when taken out of the
        // batch.
        g.wGrupo("evento xmlns=\"" + ns + "\" versao=\"" + Versao + "\"");
        g.wGrupo("infEvento Id=\"" + ev.id + "\"");
        if (ev.id.size() < 54) g.wAlerta("HP07", "ID", "", "ID de Evento inválido");
        g.wCampo(tcInt, "HP08", "cOrgao", 1, 2, 1, cOrgao);
        g.wCampo(tcStr, "HP09", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(ev.tpAmb), "Identificação do Ambiente");
        EscreverCNPJCPF(g, "HP10", "HP11", ev.CNPJ);
        g.wCampo(tcStr, "HP12", "chNFe", 44, 44, 1, ev.chNFe, "Chave do DFe");
        if (!ValidarChaveAcesso(ev.chNFe)) g.wAlerta("HP12", "chNFe", "Chave do DFe", "Chave de NFe inválida");
        g.wCampo(tcStr, "HP13", "dhEvento", 1, 50, 1, DataHoraEvento(ev.dhEvento, ev.UFDataHora(UFAutor)));
        // Written as text so that the code of six zeros keeps its digits.
        g.wCampo(tcStr, "HP14", "tpEvento", 6, 6, 1, ev.TipoEvento());
        g.wCampo(tcInt, "HP15", "nSeqEvento", 1, 2, 1, ev.nSeqEvento);
        g.wCampo(tcStr, "HP16", "verEvento", 1, 4, 1, ev.versaoEvento());
        g.wGrupo("detEvento versao=\"" + Versao + "\"");
        // Four characters at least: the EPEC's description is "EPEC".
        g.wCampo(tcStr, "HP19", "descEvento", 4, 60, 1, ev.DescEvento());
        EscreverDetalhe(g, ev, modelo);
        g.wGrupo("/detEvento");
        g.wGrupo("/infEvento");
        // An empty URI means an unsigned event. The signature is built in its own Gerador, which
        // first takes over the indentation option of this one, and its text goes after infEvento,
        // inside evento.
        if (!item.signature.URI.empty()) {
            item.signature.Gerador.Opcoes.IdentarXML = g.Opcoes.IdentarXML;
            item.signature.GerarXML();
            g.wTexto(item.signature.Gerador.ArquivoFormatoXML);
        }
        g.wGrupo("/evento");
    }
    g.wGrupo("/envEvento");
    return g.ListaDeAlertas.empty();
}

// The name follows the type passed in, not the types held in Evento. Some types use the batch
// number (idLote 7 gives "7-cce.xml"), others the key of the first event.
std::string TEventoNFe::ObterNomeArquivo(TdfeTpEvento tpEvento) const {
    // Without events the key is empty, and the name is then just the suffix, such as
    // "-ped-epec.xml".
    const auto chave = [&] { return Evento.Count() ? Evento.Items(0).InfEvento.chNFe : std::string(); };
    switch (tpEvento) {
        case teCCe: return std::to_string(idLote) + "-cce.xml";
        case teCancelamento: return std::to_string(idLote) + "-can-eve.xml";
        case teManifDestConfirmacao:
        case teManifDestCiencia:
        case teManifDestDesconhecimento:
        case teManifDestOperNaoRealizada: return std::to_string(idLote) + "-man-des.xml";
        case teEPECNFe: return chave() + "-ped-epec.xml";
        case tePedProrrog1:
        case tePedProrrog2: return chave() + "-ped-prorr.xml";
        case teCanPedProrrog1:
        case teCanPedProrrog2: return chave() + "-can-prorr.xml";
        default: throw envevento::EventoException("Obter nome do arquivo de Evento não Implementado!");
    }
}

bool TEventoNFe::LerXML(const std::string& CaminhoArquivo) {
    TLeitor leitor;
    leitor.CarregarArquivo(CaminhoArquivo);
    return LerXMLFromString(leitor.Arquivo);
}

// Evento is not cleared, so repeated calls add up. An item is appended whatever LerXml returns;
// the result tells whether the reading succeeded.
bool TEventoNFe::LerXMLFromString(const std::string& AXML) {
    TRetEventoNFe ret;
    ret.Leitor.Arquivo = AXML;
    const bool resultado = ret.LerXml();

    TInfEventoCollectionItem item;
    TInfEvento& ev = item.InfEvento;
    // Values are copied one by one, so a field added to the event types is lost in reading until
    // it is copied here too.
    const TInfEvento& lido = ret.InfEvento;
    ev.id = lido.id;
    ev.SetcOrgao(lido.cOrgao());
    ev.tpAmb = lido.tpAmb;
    ev.CNPJ = lido.CNPJ;
    ev.chNFe = lido.chNFe;
    ev.dhEvento = lido.dhEvento;
    ev.tpEvento = lido.tpEvento;
    ev.nSeqEvento = lido.nSeqEvento;
    ev.SetversaoEvento(lido.versaoEvento());
    TDetEvento& det = ev.detEvento;
    const TDetEvento& dl = lido.detEvento;
    det.xCorrecao = dl.xCorrecao;
    det.SetxCondUso(dl.xCondUso());
    det.nProt = dl.nProt;
    det.xJust = dl.xJust;
    det.cOrgaoAutor = dl.cOrgaoAutor;
    det.tpAutor = dl.tpAutor;
    det.verAplic = dl.verAplic;
    det.dhEmi = dl.dhEmi;
    det.tpNF = dl.tpNF;
    det.IE = dl.IE;
    det.dest = dl.dest;
    det.vNF = dl.vNF;
    det.vICMS = dl.vICMS;
    det.vST = dl.vST;
    // A deadline request and its cancellation keep what they carry.
    det.itemPedido = dl.itemPedido;
    det.idPedidoCancelado = dl.idPedidoCancelado;

    // A URI that was read makes GerarXML write the signature group again for this item.
    item.signature.URI = ret.signature.URI;
    item.signature.DigestValue = ret.signature.DigestValue;
    item.signature.SignatureValue = ret.signature.SignatureValue;
    item.signature.X509Certificate = ret.signature.X509Certificate;

    // Just the first reply is kept, as an item has room for one; without a reply, RetInfEvento
    // keeps its defaults.
    if (ret.retEvento.Count() > 0) {
        const TRetInfEvento& r = ret.retEvento.Items(0).RetInfEvento;
        TRetInfEvento& d = item.RetInfEvento;
        d.Id = r.Id;
        d.tpAmb = r.tpAmb;
        d.verAplic = r.verAplic;
        d.cOrgao = r.cOrgao;
        d.cStat = r.cStat;
        d.xMotivo = r.xMotivo;
        d.chNFe = r.chNFe;
        d.tpEvento = r.tpEvento;
        d.xEvento = r.xEvento;
        d.nSeqEvento = r.nSeqEvento;
        d.CNPJDest = r.CNPJDest;
        d.emailDest = r.emailDest;
        d.dhRegEvento = r.dhRegEvento;
        d.nProt = r.nProt;
        d.XML = r.XML;
    }
    // The item is moved from here, so ev and det, which refer into it, must not be used after this
    // line.
    Evento.Append(std::move(item));
    return resultado;
}

} // namespace nfe
