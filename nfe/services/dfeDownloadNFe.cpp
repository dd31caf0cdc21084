#include "nfe/services/dfeDownloadNFe.h"

#include <charconv>
#include <exception>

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
    const std::string t = TextoEntre(nota, "<dhEmi>", "</dhEmi");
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

// Whether the group holds an element named exactly nome (not a longer name
// that begins with it).
bool TemElemento(const std::string& grupo, const std::string& nome) {
    for (std::size_t p = grupo.find("<" + nome); p != std::string::npos; p = grupo.find("<" + nome, p + 1)) {
        const std::size_t depois = p + 1 + nome.size();
        if (depois < grupo.size() && (grupo[depois] == '>' || grupo[depois] == ' ' || grupo[depois] == '/'))
            return true;
    }
    return false;
}

// The note of one retNFe, inflated within the reply's quota.
void LerNota(TLeitor& l, const std::string& grupo, TRetNFeCollectionItem& item, TCotaDescompactacao& cota) {
    if (TemElemento(grupo, "procNFeZip")) {
        item.NFeZip = cota.Descompactar(TextoEntre(grupo, "<procNFeZip>", "</procNFeZip"));
        item.dhEmi = DhEmiDaNota(item.NFeZip);
        item.procNFe = SemDeclaracao(item.NFeZip);
    }
    if (TemElemento(grupo, "procNFe")) {
        item.dhEmi = DhEmiDaNota(grupo);
        item.procNFe = SemDeclaracao(LerConteudoTag(grupo, "procNFe"));
    }
    if (!l.rExtrai(3, "procNFeGrupoZip").empty()) {
        item.NFeZip = cota.Descompactar(TextoEntre(grupo, "<NFeZip>", "</NFeZip"));
        item.dhEmi = DhEmiDaNota(item.NFeZip);
        item.ProtNFeZip = cota.Descompactar(TextoEntre(grupo, "<protNFeZip>", "</protNFeZip"));
        const std::string nota = SemDeclaracao(item.NFeZip);
        std::string versao;
        if (const std::size_t p = nota.find("versao=\""); p != std::string::npos)
            versao = nota.substr(p + 8, nota.find("\">", p + 8) - (p + 8)).substr(0, 4);
        item.procNFe = "<nfeProc versao=\"" + versao + "\" xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\">" +
                       nota + "<protNFe" + TextoEntre(item.ProtNFeZip, "<protNFe", "</protNFe>") + "</protNFe>" +
                       "</nfeProc>";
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
    XML = Leitor.Arquivo;
    try {
        Leitor.Grupo = Leitor.Arquivo;
        if (Leitor.rExtrai(1, "retDownloadNFe").empty()) return false;
        versao = Leitor.rAtributo("versao=", "retDownloadNFe").AsString();
        if (const std::string a = Leitor.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString(); !a.empty()) {
            bool ok = false;
            tpAmb = StrToTdfeTipoAmbiente(ok, a);
            if (!ok) return false;
        }
        verAplic = Leitor.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        cStat = Leitor.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        xMotivo = Leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        dhResp = Leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhResp").AsDateTime();
    } catch (const std::exception&) {
        return false;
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
            LerNota(Leitor, grupo, item, cota);
        } catch (const std::exception& e) {
            // One unreadable note never hides the next ones.
            item.procNFe.clear();
            item.Erro = e.what();
        }
    }
    return true;
}

bool TRetDownloadNFe::LerXMLFromFile(const std::string& CaminhoArquivo) {
    Leitor.CarregarArquivo(CaminhoArquivo);
    return LerXml();
}

} // namespace nfe
