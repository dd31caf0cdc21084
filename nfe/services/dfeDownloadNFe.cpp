#include "nfe/services/dfeDownloadNFe.h"

#include <charconv>
#include <exception>

#include "core/Text.h"

#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/dfeDistDFeInt.h"

namespace nfe {

namespace {

std::string SemDeclaracao(std::string texto) {
    return SubstituirSeContem(texto, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "");
}

// The date-time of the note's dhEmi, read by position (the offset dropped);
// zero when the note has none or it cannot be read.
core::TDateTime DhEmiDaNota(const std::string& nota) {
    TLeitor l;
    l.Grupo = nota;
    const std::string t = l.rCampo(TdfeTipoCampo::tcStr, "dhEmi").AsString();
    if (t.size() < 19) return {};
    auto num = [&](std::size_t de, std::size_t n) {
        int v = -1;
        const auto [p, ec] = std::from_chars(t.data() + de, t.data() + de + n, v);
        return (ec == std::errc() && p == t.data() + de + n) ? v : -1;
    };
    core::TDateTime r;
    if (!core::TryEncodeDateTime(num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2), 0, r))
        return {};
    return r;
}

// The note of one retNFe (the item's group at level 2), inflated within
// the reply's quota. Each form is found as an element of that very name,
// with or without a prefix or attributes.
void LerNota(TLeitor& l, TRetNFeCollectionItem& item, TCotaDescompactacao& cota) {
    // The zipped parts are base64 text: comments and processing
    // instructions are no part of it, CDATA sections and references are
    // read as text.
    if (const std::string zip = l.rExtrai(3, "procNFeZip"); !zip.empty()) {
        item.NFeZip = cota.Descompactar(TLeitor::TextoDoGrupo(zip));
        item.dhEmi = DhEmiDaNota(item.NFeZip);
        item.procNFe = SemDeclaracao(item.NFeZip);
    }
    if (const std::string proc = l.rExtrai(3, "procNFe"); !proc.empty()) {
        // The note inside, as written, with the namespaces it takes from the
        // reply (the default one too) declared on it.
        const std::string nota = TLeitor::ConteudoComoDocumento(proc, l.ContextoDoGrupo());
        item.dhEmi = DhEmiDaNota(nota);
        item.procNFe = SemDeclaracao(core::Trim(nota));
    }
    if (!l.rExtrai(3, "procNFeGrupoZip").empty()) {
        item.NFeZip = cota.Descompactar(TLeitor::TextoDoGrupo(l.rExtrai(4, "NFeZip")));
        item.dhEmi = DhEmiDaNota(item.NFeZip);
        item.ProtNFeZip = cota.Descompactar(TLeitor::TextoDoGrupo(l.rExtrai(4, "protNFeZip")));
        const std::string nota = SemDeclaracao(item.NFeZip);
        TLeitor n;
        n.Grupo = nota;
        const std::string versao = n.rAtributo("versao", "infNFe").AsString().substr(0, 4);
        TLeitor p;
        p.Arquivo = item.ProtNFeZip;
        const std::string protocolo = p.rExtrai(1, "protNFe");
        if (protocolo.empty()) throw EFscDFeException("procNFeGrupoZip sem o protocolo (protNFe)");
        item.procNFe = "<nfeProc versao=\"" + versao + "\" xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\">" +
                       nota + protocolo + "</nfeProc>";
    }
}

} // namespace

bool TDownloadNFe::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo("downloadNFe xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\" versao=\"" + Versao + "\"");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "JP03", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(tpAmb),
                   "Identificação do Ambiente");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "JP04", "xServ", 12, 12, 1, "DOWNLOAD NFE", "Descrição do serviço");
    const std::string cnpj = SomenteDigitos(CNPJ);
    if (Gerador.ConferirCNPJCPF("JP05", "CNPJ", "CNPJ(MF)", CNPJ))
        Gerador.wCampo(TdfeTipoCampo::tcStr, "JP05", "CNPJ", 14, 14, 1, cnpj, "CNPJ(MF)");
    if (!CNPJValido(cnpj)) Gerador.wAlerta("JP05", "CNPJ", "CNPJ(MF)", "Conteúdo inválido");
    for (const TChavesCollectionItem& c : Chaves) Gerador.wCampo(TdfeTipoCampo::tcStr, "JP06", "chNFe", 44, 44, 1, c.chNFe);
    if (Chaves.size() > kMaximoChavesDownload)
        Gerador.wAlerta("JP06", "chNFe", "Numero do item",
                        "Número de ocorrências maior que o máximo permitido - Máximo 10");
    if (Chaves.empty())
        Gerador.wAlerta("JP06", "chNFe", "Numero do item", "Número de ocorrências menor que o mínimo permitido - Mínimo 1");
    Gerador.wGrupo("/downloadNFe");
    return Gerador.ListaDeAlertas.empty();
}

std::string TDownloadNFe::ObterNomeArquivo() const {
    return core::FormatDateTime("yyyymmddhhnnss", core::Now()) + "-ped-down-nfe.xml";
}

bool TRetDownloadNFe::LerXml() {
    // XML, the whole text read, takes it over once the notes are read, and
    // the reader lets go of its copies: nothing is held twice.
    const auto terminar = [this](bool lida) {
        XML = std::move(Leitor.Arquivo);
        Leitor.Soltar();
        return lida;
    };
    try {
        Leitor.Grupo = Leitor.Arquivo;
        if (Leitor.rExtrai(1, "retDownloadNFe").empty()) return terminar(false);
        versao = Leitor.rAtributo("versao=", "retDownloadNFe").AsString();
        if (const std::string a = Leitor.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString(); !a.empty()) {
            bool ok = false;
            tpAmb = StrToTdfeTipoAmbiente(ok, a);
            if (!ok) return terminar(false);
        }
        verAplic = Leitor.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        // The reply's own status, never a note's (retNFe) in its place.
        cStat = Leitor.rCampo(TdfeTipoCampo::tcInt, "cStat", "retNFe").AsInteger();
        xMotivo = Leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo", "retNFe").AsString();
        dhResp = Leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhResp").AsDateTime();
    } catch (const std::exception&) {
        return terminar(false);
    }
    TCotaDescompactacao cota;
    TLeitor::TPercurso percurso;
    for (;;) {
        const std::string grupo = Leitor.rExtraiProximo(2, "retNFe", percurso);
        if (grupo.empty()) break;
        TRetNFeCollectionItem& item = retNFe.emplace_back();
        try {
            item.chNFe = Leitor.rCampo(TdfeTipoCampo::tcStr, "chNFe").AsString();
            item.cStat = Leitor.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
            item.xMotivo = Leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
            LerNota(Leitor, item, cota);
        } catch (const std::exception& e) {
            // One unreadable note never hides the next ones.
            item.procNFe.clear();
            item.Erro = e.what();
        }
    }
    return terminar(true);
}

bool TRetDownloadNFe::LerXMLFromFile(const std::string& CaminhoArquivo) {
    Leitor.CarregarArquivo(CaminhoArquivo);
    return LerXml();
}

} // namespace nfe
