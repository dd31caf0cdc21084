#include "nfe/services/dfeAdmCSCNFCe.h"

#include <exception>
#include <regex>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeProcNFe.h"

namespace nfe {

bool TAdmCSCNFCe::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo("admCscNFCe xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\" versao=\"" + Versao + "\"");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "AP03", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(tpAmb),
                   "Identificação do Ambiente");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "AP04", "indOp", 1, 1, 1, TdfeIndOperacaoToStr(indOP),
                   "Indicador de Operação");
    // A formatted root ("12.345.678") would be refused by the service.
    Gerador.wCampo(TdfeTipoCampo::tcStr, "AP05", "raizCNPJ", 8, 8, 1, SomenteDigitos(raizCNPJ), "Raiz do CNPJ");
    if (indOP == TdfeIndOperacao::ioRevogaCSC) {
        Gerador.wGrupo("dadosCsc");
        Gerador.wCampo(TdfeTipoCampo::tcStr, "AP07", "idCsc", 6, 6, 1, core::PadLeft(std::to_string(idCsc), 6, U'0'),
                       "Identificador do CSC");
        Gerador.wCampo(TdfeTipoCampo::tcStr, "AP08", "codigoCsc", 16, 16, 1, codigoCsc, "Código do CSC");
        Gerador.wGrupo("/dadosCsc");
    }
    Gerador.wGrupo("/admCscNFCe");
    return Gerador.ListaDeAlertas.empty();
}

std::string TAdmCSCNFCe::ObterNomeArquivo() const {
    return core::FormatDateTime("yyyymmddhhnnss", core::Now()) + "-ped-csc.xml";
}

bool TRetAdmCSCNFCe::LerXml() {
    try {
        Leitor.Grupo = Leitor.Arquivo;
        if (Leitor.rExtrai(1, "retAdmCscNFCe").empty()) return false;
        versao = Leitor.rAtributo("versao=", "retAdmCscNFCe").AsString();
        bool ok = true;
        if (const std::string a = Leitor.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString(); !a.empty())
            tpAmb = StrToTdfeTipoAmbiente(ok, a);
        if (!ok) return false;
        if (const std::string o = Leitor.rCampo(TdfeTipoCampo::tcStr, "indOp").AsString(); !o.empty())
            indOP = StrToTdfeIndOperacao(ok, o);
        if (!ok) return false;
        cStat = Leitor.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        xMotivo = Leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        // No dadosCsc group gives no item (never an item with idCsc 0).
        TLeitor::TPercurso percurso;
        while (!Leitor.rExtraiProximo(2, "dadosCsc", percurso).empty()) {
            TRetdadosCscCollectionItem& item = dadosCsc.emplace_back();
            item.idCsc = Leitor.rCampo(TdfeTipoCampo::tcInt, "idCsc").AsInteger();
            item.codigoCsc = Leitor.rCampo(TdfeTipoCampo::tcStr, "codigoCsc").AsString();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string RemoverCodigosCSC(const std::string& Texto) {
    static const std::regex elemento(R"((<(?:[A-Za-z_][\w.-]*:)?codigoCsc\b[^>]*>)[\s\S]*?(</(?:[A-Za-z_][\w.-]*:)?codigoCsc\s*>))");
    return std::regex_replace(Texto, elemento, "$1$2");
}

} // namespace nfe
