/*
 * Writes the query of the notes issued to a company and reads the reply into a list with one item
 * per ret group. GerarXML sends fields and alerts to Gerador. LerXml takes the text the caller put
 * in Leitor.Arquivo, reads the header, then goes down from ret to the note, cancellation or
 * correction letter within it. Codes pass through one helper, whose exception LerXml turns into
 * false.
 */
#include "nfe/services/dfeConsNFeDest.h"

#include <exception>

#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeProcNFe.h"

namespace nfe {

namespace {

// An absent code leaves destino as it was, which for a new item is its struct's default. A code
// the converter does not know raises, so one strange value ends the whole reading with false.
template <typename E>
void LerCodigo(E (*conversor)(bool&, std::string_view), TLeitor& l, const std::string& tag, E& destino) {
    const std::string texto = l.rCampo(TdfeTipoCampo::tcStr, tag).AsString();
    if (texto.empty()) return;
    bool ok = false;
    destino = conversor(ok, texto);
    if (!ok) throw EFscDFeException("Valor desconhecido em " + tag + ": " + texto);
}

// Notes and cancellations share one layout here; grupo only tells which element carries the NSU
// attribute. The other fields come from the reader's current group, so the caller must have
// extracted it first.
void LerNota(TLeitor& l, const std::string& grupo, TresNFeDest& r) {
    r.NSU = l.rAtributo("NSU=", grupo).AsString();
    r.chNFe = l.rCampo(TdfeTipoCampo::tcStr, "chNFe").AsString();
    r.CNPJCPF = l.rCampoCNPJCPF();
    r.xNome = l.rCampo(TdfeTipoCampo::tcStr, "xNome").AsString();
    r.IE = l.rCampo(TdfeTipoCampo::tcStr, "IE").AsString();
    r.dEmi = l.rCampo(TdfeTipoCampo::tcDat, "dEmi").AsDateTime();
    LerCodigo(StrToTdfeTipoNFe, l, "tpNF", r.tpNF);
    r.vNF = l.rCampo(TdfeTipoCampo::tcDe2, "vNF").AsFloat();
    r.digVal = l.rCampo(TdfeTipoCampo::tcStr, "digVal").AsString();
    r.dhRecbto = l.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
    LerCodigo(StrToTSituacaoDFe, l, "cSitNFe", r.cSitNFe);
    LerCodigo(StrToTdfeSituacaoManifDest, l, "cSitConf", r.cSitConf);
}

} // namespace

bool TConsNFeDest::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo("consNFeDest xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\" versao=\"" + Versao + "\"");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "IP03", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(tpAmb),
                   "Identificação do Ambiente");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "IP04", "xServ", 18, 18, 1, "CONSULTAR NFE DEST", "Descrição do serviço");
    const std::string cnpj = SomenteDigitos(CNPJ);
    // The tag gets the digits alone, while the check receives the CNPJ as the caller typed it.
    if (Gerador.ConferirCNPJCPF("IP05", "CNPJ", "CNPJ(MF)", CNPJ))
        Gerador.wCampo(TdfeTipoCampo::tcStr, "IP05", "CNPJ", 14, 14, 1, cnpj, "CNPJ(MF)");
    // The check digits are judged apart from the writing: a wrong one adds an alert and takes
    // nothing out of the XML.
    if (!CNPJValido(cnpj)) Gerador.wAlerta("IP05", "CNPJ", "CNPJ(MF)", "Conteúdo inválido");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "IP06", "indNFe", 1, 1, 1, TdfeIndicadorNFeToStr(indNFe),
                   "Indicador de NF-e consultada");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "IP07", "indEmi", 1, 1, 1, TdfeIndicadorEmissorToStr(indEmi),
                   "Indicador do Emissor da NF-e");
    // The field needs at least one character, so a query with no NSU yet writes 0.
    Gerador.wCampo(TdfeTipoCampo::tcStr, "IP08", "ultNSU", 1, 15, 1, ultNSU.empty() ? std::string("0") : ultNSU,
                   "Último NSU recebido pela Empresa");
    Gerador.wGrupo("/consNFeDest");
    return Gerador.ListaDeAlertas.empty();
}

std::string TConsNFeDest::ObterNomeArquivo() const {
    // Here mm is the month and nn the minutes. Two calls within one second give the same name.
    return core::FormatDateTime("yyyymmddhhnnss", core::Now()) + "-con-nfe-dest.xml";
}

bool TRetConsNFeDest::LerXml() {
    // Copied before the first read, so the received text is at hand after a failed reading too.
    XML = Leitor.Arquivo;
    try {
        Leitor.Grupo = Leitor.Arquivo;
        if (Leitor.rExtrai(1, "retConsNFeDest").empty()) return false;
        versao = Leitor.rAtributo("versao=", "retConsNFeDest").AsString();
        LerCodigo(StrToTdfeTipoAmbiente, Leitor, "tpAmb", tpAmb);
        verAplic = Leitor.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        cStat = Leitor.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        xMotivo = Leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        dhResp = Leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhResp").AsDateTime();
        LerCodigo(StrToTdfeIndicadorContinuacao, Leitor, "indCont", indCont);
        ultNSU = Leitor.rCampo(TdfeTipoCampo::tcStr, "ultNSU").AsString();
        // No ret group gives no item: a caller never meets an empty phantom.
        TLeitor::TPercurso percurso;
        while (!Leitor.rExtraiProximo(2, "ret", percurso).empty()) {
            TRetCollectionItem& item = ret.emplace_back();
            if (!Leitor.rExtrai(3, "resNFe").empty()) LerNota(Leitor, "resNFe", item.resNFe);
            // The extraction may have left the reader inside resNFe; level 2 is the ret group,
            // where resCanc is looked for next.
            Leitor.Grupo = Leitor.Nivel(2);
            if (!Leitor.rExtrai(3, "resCanc").empty()) LerNota(Leitor, "resCanc", item.resCanc);
            Leitor.Grupo = Leitor.Nivel(2);
            if (!Leitor.rExtrai(3, "resCCe").empty()) {
                // A correction letter has event fields in place of a note's amount and situation,
                // so LerNota does not fit it.
                TresCCe& c = item.resCCe;
                c.NSU = Leitor.rAtributo("NSU=", "resCCe").AsString();
                c.chNFe = Leitor.rCampo(TdfeTipoCampo::tcStr, "chNFe").AsString();
                c.dhEvento = Leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhEvento").AsDateTime();
                LerCodigo(StrToTdfeTpEvento, Leitor, "tpEvento", c.tpEvento);
                c.nSeqEvento = Leitor.rCampo(TdfeTipoCampo::tcInt, "nSeqEvento").AsInteger();
                c.descEvento = Leitor.rCampo(TdfeTipoCampo::tcStr, "descEvento").AsString();
                c.xCorrecao = Leitor.rCampo(TdfeTipoCampo::tcStr, "xCorrecao").AsString();
                LerCodigo(StrToTdfeTipoNFe, Leitor, "tpNF", c.tpNF);
                c.dhRecbto = Leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace nfe
