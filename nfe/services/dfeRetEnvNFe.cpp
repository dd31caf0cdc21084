#include "nfe/services/dfeRetEnvNFe.h"

#include <exception>

namespace nfe {

bool TretEnvNFe::LerXml() {
    try {
        Leitor.Grupo = Leitor.Arquivo;
        const std::string raiz = Leitor.rExtrai(1, "retEnviNFe");
        if (raiz.empty()) return false;
        versao = Leitor.rAtributo("versao=", "retEnviNFe").AsString();
        TLeitor cabeca;
        cabeca.Grupo = CabecalhoAntesDoProtNFe(raiz);
        bool ok = false;
        const std::string ambiente = cabeca.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString();
        if (!ambiente.empty()) {
            tpAmb = StrToTdfeTipoAmbiente(ok, ambiente);
            if (!ok) return false;
        }
        verAplic = cabeca.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        cStat = cabeca.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        xMotivo = cabeca.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        cUF = cabeca.rCampo(TdfeTipoCampo::tcInt, "cUF").AsInteger();
        dhRecbto = cabeca.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
        infRec.nRec = cabeca.rCampo(TdfeTipoCampo::tcStr, "nRec").AsString();
        infRec.dhRecbto = dhRecbto;
        infRec.tMed = cabeca.rCampo(TdfeTipoCampo::tcInt, "tMed").AsInteger();

        TemProtNFe = false;
        ProtNFe = TProtNFeCollectionItem();
        const std::string prot = Leitor.rExtrai(2, "protNFe");
        if (!prot.empty()) {
            if (!LerProtNFe(prot, ProtNFe)) return false;
            TemProtNFe = true;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace nfe
