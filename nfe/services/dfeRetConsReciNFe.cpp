/*
 * Turns the XML of a batch reply into header fields and a list of protocols, and decides which
 * protocol stands for each key. LerXML opens the root and reads the header through
 * LerCabecalhoDoLote, then LerProtocolosDoLote walks the protNFe elements with the same reader, so
 * the header call has to come first. Each element found is parsed by LerProtNFe in a reader of its
 * own, which leaves the walk undisturbed.
 */
#include "nfe/services/dfeRetConsReciNFe.h"

#include <exception>
#include <map>

#include "core/Text.h"

namespace nfe {

namespace {

// The offset at the end of an ISO date-time text ("-03:00"), or empty.
std::string FusoDoTexto(const std::string& texto) {
    // "2024-05-10T14:30:00-03:00" gives "-03:00". Without an offset the last six characters are
    // ":30:00", refused by the sign test; a bare "2024-05-10" ends in "-05-10", which only the
    // colon test refuses.
    if (texto.size() < 6) return {};
    const std::string fim = texto.substr(texto.size() - 6);
    return (fim[0] == '+' || fim[0] == '-') && fim[3] == ':' ? fim : std::string();
}

} // namespace

bool LerProtNFe(const std::string& XMLprotNFe, TProtNFeCollectionItem& Item) {
    try {
        // Stored before parsing, so an item that fails to read still holds its element.
        Item.XMLprotNFe = XMLprotNFe;
        TLeitor leitor;
        leitor.Arquivo = XMLprotNFe;
        if (leitor.rExtrai(1, "infProt").empty()) return false;
        bool ok = false;
        const std::string ambiente = leitor.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString();
        if (!ambiente.empty()) {
            Item.tpAmb = StrToTdfeTipoAmbiente(ok, ambiente);
            if (!ok) return false;
        }
        Item.verAplic = leitor.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        Item.chNFe = leitor.rCampo(TdfeTipoCampo::tcStr, "chNFe").AsString();
        Item.dhRecbto = leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
        // dhRecbto is read a second time as text because the offset is cut from its written form.
        Item.dhRecbtoFuso = FusoDoTexto(leitor.rCampo(TdfeTipoCampo::tcStr, "dhRecbto").AsString());
        Item.nProt = leitor.rCampo(TdfeTipoCampo::tcStr, "nProt").AsString();
        Item.digVal = leitor.rCampo(TdfeTipoCampo::tcStr, "digVal").AsString();
        Item.cStat = leitor.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        Item.xMotivo = leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool LerCabecalhoDoLote(TLeitor& leitor, const std::string& raiz, std::string& versao, TdfeTipoAmbiente& tpAmb,
                        std::string& verAplic, int& cStat, std::string& xMotivo, int& cUF, TLeitor& cabeca) {
    leitor.Grupo = leitor.Arquivo;
    const std::string texto = leitor.rExtrai(1, raiz);
    if (texto.empty()) return false;
    versao = leitor.rAtributo("versao=", raiz).AsString();
    constexpr std::string_view kMarca = "<protNFe";
    // A reply with no protNFe is searched whole; the loop narrows this group only when it finds
    // one.
    cabeca.Grupo = texto;
    for (size_t p = TLeitor::Procurar(texto, kMarca); p != std::string::npos;
         p = TLeitor::Procurar(texto, kMarca, p + 1)) {
        const size_t depois = p + kMarca.size();
        // The character after the mark must end the name: "<protNFe versao" matches, "<protNFeX"
        // does not and the search goes on.
        if (depois == texto.size() || std::string_view(" \t\r\n/>").find(texto[depois]) != std::string_view::npos) {
            // Cutting here keeps a protocol's cStat, say 100, from being taken for the batch's
            // own.
            cabeca.Grupo = texto.substr(0, p);
            break;
        }
    }
    const std::string ambiente = cabeca.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString();
    if (!ambiente.empty()) {
        bool ok = false;
        tpAmb = StrToTdfeTipoAmbiente(ok, ambiente);
        if (!ok) return false;
    }
    verAplic = cabeca.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
    cStat = cabeca.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
    xMotivo = cabeca.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
    cUF = cabeca.rCampo(TdfeTipoCampo::tcInt, "cUF").AsInteger();
    return true;
}

void LerProtocolosDoLote(TLeitor& leitor, TProtNFeCollection& Protocolos) {
    TLeitor::TPercurso percurso;
    for (;;) {
        const std::string prot = leitor.rExtraiProximo(2, "protNFe", percurso);
        if (prot.empty()) break;
        // Added before it is read, so a failed protocol keeps its position. The reference holds
        // only until the next Add, which may move the vector's items.
        TProtNFeCollectionItem& item = Protocolos.Add();
        // One unreadable protocol never hides the others.
        if (!LerProtNFe(prot, item)) item.Erro = kProtocoloIlegivel;
    }
}

std::vector<bool> ProtocolosQueValem(const TProtNFeCollection& Protocolos, bool (*Definitiva)(int cStat)) {
    // Per key: the protocol that stands so far, and whether it is definitive.
    std::map<std::string, std::pair<int, bool>> porChave;
    for (int i = 0; i < Protocolos.Count(); ++i) {
        const TProtNFeCollectionItem& p = Protocolos.Items(i);
        if (!p.Erro.empty()) continue;
        const bool definitiva = Definitiva(p.cStat);
        auto [it, nova] = porChave.try_emplace(core::Trim(p.chNFe), i, definitiva);
        // With codes 539, 100, 204 for one key and only 100 definitive, index 0 is stored, index 1
        // replaces it and index 2 is ignored: the flags are false, true, false.
        if (!nova && !it->second.second) it->second = {i, definitiva};
    }
    std::vector<bool> valem(static_cast<size_t>(Protocolos.Count()), false);
    for (const auto& [chave, valida] : porChave) valem[static_cast<size_t>(valida.first)] = true;
    return valem;
}

bool TRetConsReciNFe::LerXML() {
    try {
        TLeitor cabeca;
        if (!LerCabecalhoDoLote(Leitor, "retConsReciNFe", versao, tpAmb, verAplic, cStat, xMotivo, cUF, cabeca))
            return false;
        nRec = cabeca.rCampo(TdfeTipoCampo::tcStr, "nRec").AsString();
        cMsg = cabeca.rCampo(TdfeTipoCampo::tcInt, "cMsg").AsInteger();
        xMsg = cabeca.rCampo(TdfeTipoCampo::tcStr, "xMsg").AsString();

        // Emptied before the status test, so a reused object shows no old protocols when the new
        // reply is not a 104.
        ProtNFe.Clear();
        if (cStat != 104) return true;
        LerProtocolosDoLote(Leitor, ProtNFe);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace nfe
