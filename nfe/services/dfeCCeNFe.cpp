/*
 * Builds the envEvento XML for a lot of correction letters and reports whether their values passed
 * the checks. The caller fills the letters and Versao first; GerarXML then walks them in order,
 * derives each id from the key and the sequence, and hands the fields to Gerador, which gathers
 * both the text and the alerts. A bad value adds an alert and the writing goes on, so the groups
 * are opened and closed as usual even when the result is false.
 */
#include "nfe/services/dfeCCeNFe.h"

#include <cstdio>

#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/dfeEventoNFe.h"

namespace nfe::cce {

using enum TdfeTipoCampo;

// The fixed text enters only through this call: a letter on which it was never made is written
// with an empty xCondUso.
void TDetEvento::SetxCondUso(const std::string& valor) { FxCondUso = valor.empty() ? kCondicaoUsoCCe : valor; }

bool TCCeNFe::GerarXML() {
    TGerador& g = Gerador;
    g.ArquivoFormatoXML.clear();
    // Each write judges its own values only.
    g.ListaDeAlertas.clear();
    const std::string ns = TProcNFe::NameSpaceNFe;
    g.wGrupo("envEvento xmlns=\"" + ns + "\" versao=\"" + Versao + "\"");
    g.wCampo(tcInt, "HP03", "idLote", 1, 15, 1, idLote, "Numero do Lote");
    for (size_t i = 0; i < Evento.Count(); ++i) {
        TInfEvento& ev = Evento.Items(i).InfEvento;
        char seq[16];
        std::snprintf(seq, sizeof seq, "%.2d", ev.nSeqEvento);
        ev.id = "ID110110" + SomenteNumeros(ev.chNFe) + seq;
        g.wGrupo("evento xmlns=\"" + ns + "\" versao=\"" + Versao + "\"");
        g.wGrupo("infEvento Id=\"" + ev.id + "\"");
        // The prefix has 8 characters, the key 44 digits and the sequence 2, which makes 54; a key
        // with 43 digits gives 53 and raises the alert.
        if (ev.id.size() < 54) g.wAlerta("HP07", "ID", "", "ID de carta de correção inválido");
        g.wCampo(tcInt, "HP08", "cOrgao", 1, 2, 1, ev.cOrgao);
        g.wCampo(tcStr, "HP09", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(ev.tpAmb), "Identificação do Ambiente");
        // A failed check leaves autor empty, so no author tag is written. Otherwise the number of
        // digits picks the tag: 14 give CNPJ, 11 give CPF.
        const std::string autor =
            g.ConferirCNPJCPF("HP10-HP11", "CNPJ-CPF", "CNPJ/CPF", ev.CNPJ) ? SomenteNumeros(ev.CNPJ) : "";
        if (autor.size() == 14) {
            g.wCampo(tcStr, "HP10", "CNPJ", 14, 14, 1, autor, "CNPJ(MF)");
            if (!CNPJValido(autor)) g.wAlerta("HP10", "CNPJ", "CNPJ(MF)", std::string(TGerador::MsgConteudoInvalido));
        } else if (autor.size() == 11) {
            g.wCampo(tcStr, "HP11", "CPF", 11, 11, 1, autor, "CPF");
            if (!CPFValido(autor)) g.wAlerta("HP11", "CPF", "CPF", std::string(TGerador::MsgConteudoInvalido));
        }
        g.wCampo(tcStr, "HP12", "chNFe", 44, 44, 1, ev.chNFe, "Chave do DFe");
        if (!ValidarChaveAcesso(ev.chNFe)) g.wAlerta("HP12", "chNFe", "Chave do DFe", "Chave de NFe inválida");
        g.wCampo(tcStr, "HP13", "dhEvento", 1, 50, 1, DataHoraEvento(ev.dhEvento, ev.cOrgao));
        g.wCampo(tcInt, "HP14", "tpEvento", 6, 6, 1, ev.tpEvento);
        g.wCampo(tcInt, "HP15", "nSeqEvento", 1, 2, 1, ev.nSeqEvento);
        g.wCampo(tcStr, "HP16", "verEvento", 1, 4, 1, ev.versaoEvento);
        g.wGrupo("detEvento versao=\"" + Versao + "\"");
        g.wCampo(tcStr, "HP19", "descEvento", 5, 60, 1, ev.detEvento.descEvento);
        g.wCampo(tcStr, "HP20", "xCorrecao", 15, 1000, 1, ev.detEvento.xCorrecao);
        g.wCampo(tcStr, "HP20a", "xCondUso", 1, 5000, 1, ev.detEvento.xCondUso());
        g.wGrupo("/detEvento");
        g.wGrupo("/infEvento");
        g.wGrupo("/evento");
    }
    g.wGrupo("/envEvento");
    return g.ListaDeAlertas.empty();
}

std::string TCCeNFe::ObterNomeArquivo() const { return std::to_string(idLote) + "-cce.xml"; }

} // namespace nfe::cce
