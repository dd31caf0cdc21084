#include "nfe/services/dfeRetConsReciNFe.h"

#include <exception>

#include "core/Text.h"

namespace nfe {

namespace {

// The offset at the end of an ISO date-time text ("-03:00"), or empty.
std::string FusoDoTexto(const std::string& texto) {
    if (texto.size() < 6) return {};
    const std::string fim = texto.substr(texto.size() - 6);
    return (fim[0] == '+' || fim[0] == '-') && fim[3] == ':' ? fim : std::string();
}

} // namespace

bool LerProtNFe(const std::string& XMLprotNFe, TProtNFeCollectionItem& Item) {
    try {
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

std::string CabecalhoAntesDoProtNFe(const std::string& raiz) {
    constexpr std::string_view kMarca = "<protNFe";
    for (size_t p = TLeitor::Procurar(raiz, kMarca); p != std::string::npos;
         p = TLeitor::Procurar(raiz, kMarca, p + 1)) {
        const size_t depois = p + kMarca.size();
        if (depois == raiz.size() || std::string_view(" \t\r\n/>").find(raiz[depois]) != std::string_view::npos)
            return raiz.substr(0, p);
    }
    return raiz;
}

bool TRetConsReciNFe::LerXML() {
    try {
        Leitor.Grupo = Leitor.Arquivo;
        const std::string raiz = Leitor.rExtrai(1, "retConsReciNFe");
        if (raiz.empty()) return false;
        versao = Leitor.rAtributo("versao=", "retConsReciNFe").AsString();
        // The reply's own fields stand before its first protocol.
        TLeitor cabeca;
        cabeca.Grupo = CabecalhoAntesDoProtNFe(raiz);
        bool ok = false;
        const std::string ambiente = cabeca.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString();
        if (!ambiente.empty()) {
            tpAmb = StrToTdfeTipoAmbiente(ok, ambiente);
            if (!ok) return false;
        }
        verAplic = cabeca.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        nRec = cabeca.rCampo(TdfeTipoCampo::tcStr, "nRec").AsString();
        cStat = cabeca.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        xMotivo = cabeca.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        cUF = cabeca.rCampo(TdfeTipoCampo::tcInt, "cUF").AsInteger();
        cMsg = cabeca.rCampo(TdfeTipoCampo::tcInt, "cMsg").AsInteger();
        xMsg = cabeca.rCampo(TdfeTipoCampo::tcStr, "xMsg").AsString();

        ProtNFe.Clear();
        if (cStat != 104) return true;
        for (int n = 1;; ++n) {
            const std::string prot = Leitor.rExtrai(2, "protNFe", "", n);
            if (prot.empty()) break;
            TProtNFeCollectionItem item;
            if (!LerProtNFe(prot, item)) return false;
            ProtNFe.Add() = item;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace nfe
