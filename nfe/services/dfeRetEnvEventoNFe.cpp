/*
 * Reads event documents in two passes over the same text: LerEvento takes the signed event and its
 * signature, if there is one, then LerResposta takes the authority's reply, which must be there.
 * Both share Leitor, whose current group moves with each element opened, so the order of the reads
 * inside them matters. Codes go through Converter, which throws on an unknown value; LerXml turns
 * that and other standard exceptions into MsgErro and a false result.
 */
#include "nfe/services/dfeRetEnvEventoNFe.h"

#include <exception>

#include "nfe/document/dfeConversaoNFe.h"

namespace nfe {

namespace {

// Carries the tag and the refused value up to LerXml, where its text becomes MsgErro.
struct ErroLeitura : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Callers pass the field's current value as padrao, so an absent tag changes nothing. If the table
// refuses "9" for tpAmb, the message is "Valor desconhecido em tpAmb: 9".
template <typename T, typename F>
T Converter(F conversao, const std::string& tag, const std::string& valor, T padrao) {
    if (valor.empty()) return padrao;
    bool ok = false;
    const T r = conversao(ok, valor);
    if (!ok) throw ErroLeitura("Valor desconhecido em " + tag + ": " + valor);
    return r;
}

} // namespace

bool TRetEventoNFe::LerXml() {
    MsgErro.clear();
    try {
        Leitor.Grupo = Leitor.Arquivo;
        LerEvento();
        // A document with only a signed evento ends here with false, yet InfEvento and signature
        // are already filled by the first pass.
        if (!LerResposta()) {
            MsgErro = "Nenhum retEnvEvento ou retEvento encontrado";
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        MsgErro = e.what();
        return false;
    }
}

// Returns nothing because a missing evento is normal: a plain batch reply has none.
void TRetEventoNFe::LerEvento() {
    using enum TdfeTipoCampo;
    if (Leitor.rExtrai(1, "evento").empty()) return;
    if (!Leitor.rExtrai(2, "infEvento").empty()) {
        TInfEvento& ev = InfEvento;
        ev.id = Leitor.rAtributo("Id=", "infEvento").AsString();
        ev.SetcOrgao(Leitor.rCampo(tcInt, "cOrgao").AsInteger());
        ev.tpAmb = Converter(StrToTdfeTipoAmbiente, "tpAmb", Leitor.rCampo(tcStr, "tpAmb").AsString(), ev.tpAmb);
        // The author, CNPJ or CPF, read before the detail (whose recipient may
        // carry its own).
        ev.CNPJ = Leitor.rCampo(tcStr, "CNPJ", "detEvento").AsString();
        if (ev.CNPJ.empty()) ev.CNPJ = Leitor.rCampo(tcStr, "CPF", "detEvento").AsString();
        ev.chNFe = Leitor.rCampo(tcStr, "chNFe").AsString();
        ev.dhEvento = Leitor.rCampo(tcDatHor, "dhEvento").AsDateTime();
        ev.tpEvento =
            Converter(StrToTdfeTpEvento, "tpEvento", Leitor.rCampo(tcStr, "tpEvento").AsString(), ev.tpEvento);
        ev.nSeqEvento = Leitor.rCampo(tcInt, "nSeqEvento").AsInteger();
        ev.SetversaoEvento(Leitor.rCampo(tcStr, "verEvento").AsString());
        // Opening detEvento moves the current group into the detail, so the fields of infEvento
        // itself have to be read before this point.
        if (!Leitor.rExtrai(3, "detEvento").empty()) {
            TDetEvento& det = ev.detEvento;
            det.xCorrecao = Leitor.rCampo(tcStr, "xCorrecao").AsString();
            det.SetxCondUso(Leitor.rCampo(tcStr, "xCondUso").AsString());
            det.nProt = Leitor.rCampo(tcStr, "nProt").AsString();
            det.xJust = Leitor.rCampo(tcStr, "xJust").AsString();
            det.idPedidoCancelado = Leitor.rCampo(tcStr, "idPedidoCancelado").AsString();
            det.cOrgaoAutor = Leitor.rCampo(tcInt, "cOrgaoAutor").AsInteger();
            det.tpAutor =
                Converter(StrToTdfeTipoAutor, "tpAutor", Leitor.rCampo(tcStr, "tpAutor").AsString(), det.tpAutor);
            det.verAplic = Leitor.rCampo(tcStr, "verAplic").AsString();
            det.dhEmi = Leitor.rCampo(tcDatHor, "dhEmi").AsDateTime();
            det.tpNF = Converter(StrToTdfeTipoNFe, "tpNF", Leitor.rCampo(tcStr, "tpNF").AsString(), det.tpNF);
            // dest is left out of the search because the recipient has an IE too, read further
            // down into det.dest.
            det.IE = Leitor.rCampo(tcStr, "IE", "dest").AsString();
            // The totals stand inside dest for an NF-e and directly in the
            // detail for an NFC-e: read wherever the writer put them.
            const std::string detalhe = Leitor.Grupo;
            det.vNF = Leitor.rCampo(tcDe2, "vNF").AsCurrency();
            det.vICMS = Leitor.rCampo(tcDe2, "vICMS").AsCurrency();
            det.vST = Leitor.rCampo(tcDe2, "vST").AsCurrency();
            // Requested items of a deadline request, in order.
            det.itemPedido.Clear();
            TLeitor::TPercurso pedidos;
            // Each turn leaves the current group on one itemPedido, which is why numItem and
            // qtdeItem belong to that item.
            while (!Leitor.rExtraiProximo(4, "itemPedido", pedidos).empty()) {
                TitemPedidoCollectionItem& item = det.itemPedido.Add();
                item.numItem = Leitor.rAtributo("numItem=", "itemPedido").AsInteger();
                item.qtdeItem = Leitor.rCampo(tcDe2, "qtdeItem").AsCurrency();
            }
            // Puts the whole detail back as the current group after the item loop, before dest is
            // opened.
            Leitor.Grupo = detalhe;
            if (!Leitor.rExtrai(4, "dest").empty()) {
                det.dest.UF = Leitor.rCampo(tcStr, "UF").AsString();
                det.dest.CNPJCPF = Leitor.rCampoCNPJCPF();
                det.dest.idEstrangeiro = Leitor.rCampo(tcStr, "idEstrangeiro").AsString();
                det.dest.IE = Leitor.rCampo(tcStr, "IE").AsString();
            }
        }
    }
    // Level 2 again: Signature is looked for beside infEvento under evento, and is read even when
    // infEvento was not found.
    if (!Leitor.rExtrai(2, "Signature").empty()) {
        signature.URI = Leitor.rAtributo("Reference URI=").AsString();
        signature.DigestValue = Leitor.rCampo(tcStr, "DigestValue").AsString();
        signature.SignatureValue = Leitor.rCampo(tcStr, "SignatureValue").AsString();
        signature.X509Certificate = Leitor.rCampo(tcStr, "X509Certificate").AsString();
    }
}

// The batch root is tried first because a retEnvEvento holds retEvento elements of its own, and
// one of those could otherwise be taken for the root. raiz remembers which was found, for the
// version and for the status search.
bool TRetEventoNFe::LerResposta() {
    using enum TdfeTipoCampo;
    std::string raiz = "retEnvEvento";
    if (Leitor.rExtrai(1, raiz).empty()) {
        raiz = "retEvento";
        if (Leitor.rExtrai(1, raiz).empty()) return false;
    }
    versao = Leitor.rAtributo("versao=", raiz).AsString();
    // Read as 64 bits: a batch number such as 202405100000001 does not fit an int.
    idLote = Leitor.rCampo(tcInt, "idLote").AsInt64();
    tpAmb = Converter(StrToTdfeTipoAmbiente, "tpAmb", Leitor.rCampo(tcStr, "tpAmb").AsString(), tpAmb);
    verAplic = Leitor.rCampo(tcStr, "verAplic").AsString();
    cOrgao = Leitor.rCampo(tcInt, "cOrgao").AsInteger();
    // The reply's own status, never an event's (retEvento) in its place.
    const std::string itens = raiz == "retEnvEvento" ? "retEvento" : "";
    // In a batch with 128 in the header and 135 in an item, this gives 128. With retEvento as the
    // root nothing is left out, so the status is the one inside its infEvento.
    cStat = Leitor.rCampo(tcInt, "cStat", itens).AsInteger();
    xMotivo = Leitor.rCampo(tcStr, "xMotivo", itens).AsString();
    TLeitor::TPercurso percurso;
    for (;;) {
        const std::string grupo = Leitor.rExtraiProximo(2, "infEvento", percurso);
        if (grupo.empty()) break;
        // The item joins the list before its fields are read, so an unknown code further down
        // leaves it there partly filled while LerXml returns false.
        TRetInfEvento& r = retEvento.Add().RetInfEvento;
        // Holds the infEvento group alone, not the retEvento around it.
        r.XML = grupo;
        r.Id = Leitor.rAtributo("Id=", "infEvento").AsString();
        r.tpAmb = Converter(StrToTdfeTipoAmbiente, "tpAmb", Leitor.rCampo(tcStr, "tpAmb").AsString(), r.tpAmb);
        r.verAplic = Leitor.rCampo(tcStr, "verAplic").AsString();
        r.cOrgao = Leitor.rCampo(tcInt, "cOrgao").AsInteger();
        r.cStat = Leitor.rCampo(tcInt, "cStat").AsInteger();
        r.xMotivo = Leitor.rCampo(tcStr, "xMotivo").AsString();
        r.chNFe = Leitor.rCampo(tcStr, "chNFe").AsString();
        r.tpEvento = Converter(StrToTdfeTpEvento, "tpEvento", Leitor.rCampo(tcStr, "tpEvento").AsString(), r.tpEvento);
        r.xEvento = Leitor.rCampo(tcStr, "xEvento").AsString();
        r.nSeqEvento = Leitor.rCampo(tcInt, "nSeqEvento").AsInteger();
        r.CNPJDest = Leitor.rCampo(tcStr, "CNPJDest").AsString();
        // One field serves both kinds of recipient: the CPF is looked for only when there is no
        // CNPJ.
        if (r.CNPJDest.empty()) r.CNPJDest = Leitor.rCampo(tcStr, "CPFDest").AsString();
        r.emailDest = Leitor.rCampo(tcStr, "emailDest").AsString();
        r.cOrgaoAutor = Leitor.rCampo(tcInt, "cOrgaoAutor").AsInteger();
        r.dhRegEvento = Leitor.rCampo(tcDatHor, "dhRegEvento").AsDateTime();
        r.nProt = Leitor.rCampo(tcStr, "nProt").AsString();
        // This walk comes last because it moves the current group from infEvento to each
        // chNFePend; a field of the event read after it would be searched in the wrong place. The
        // outer walk keeps its place in its own percurso.
        TLeitor::TPercurso pendentes;
        while (!Leitor.rExtraiProximo(3, "chNFePend", pendentes).empty())
            r.chNFePend.Add().ChavePend = Leitor.rCampo(tcStr, "chNFePend").AsString();
    }
    return true;
}

} // namespace nfe
