/*
 * Writes the taxpayer register query and reads its reply into fields and a bounded list. The
 * request names one taxpayer, and Gerador's alert list decides the result. For the reply the
 * caller loads Leitor.Arquivo; LerXML then reads the header fields and walks the infCad groups,
 * filling one item from the group the reader stands on. A standard exception raised on the way
 * ends in false.
 */
#include "nfe/services/dfeConsCad.h"

#include <exception>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

namespace {

// Trimmed, with left zeros up to the size when shorter and not empty.
std::string ComZeros(const std::string& texto, int tamanho) {
    // With size 14, "191" becomes "00000000000191". A blank text stays empty, so an absent CNPJ is
    // not turned into fourteen zeros.
    const std::string t = core::Trim(texto);
    return t.empty() ? t : PreencherAEsquerda(t, tamanho, U'0');
}

} // namespace

bool TConsCad::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo("ConsCad xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\" versao=\"" + Versao + "\"");
    Gerador.wGrupo("infCons");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "GP04", "xServ", 8, 8, 1, "CONS-CAD", "Descrição do serviço");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "GP05", "UF", 2, 2, 1, UF, "Sigla da UF");
    // At most one identifier is written; with IE and CNPJ both filled, CNPJ is left out without an
    // alert.
    if (!IE.empty())
        Gerador.wCampo(TdfeTipoCampo::tcStr, "GP06", "IE", 2, 14, 1, IE, "Inscrição Estadual");
    else if (!CNPJ.empty())
        Gerador.wCampoCNPJCPF("GP07", "CNPJ", CNPJ);
    else if (!CPF.empty())
        Gerador.wCampoCNPJCPF("GP08", "CPF", CPF);
    Gerador.wGrupo("/infCons");
    Gerador.wGrupo("/ConsCad");
    return Gerador.ListaDeAlertas.empty();
}

bool TRetConsCad::LerXML() {
    try {
        Leitor.Grupo = Leitor.Arquivo;
        versao = Leitor.rAtributo("versao=").AsString();
        if (Leitor.rExtrai(1, "infCons").empty()) return false;
        // CNPJ, CPF, UF and IE also occur inside the infCad groups, so the reads of the query's
        // own values name that group.
        CNPJ = ComZeros(Leitor.rCampo(TdfeTipoCampo::tcStr, "CNPJ", "infCad").AsString(), 14);
        CPF = ComZeros(Leitor.rCampo(TdfeTipoCampo::tcStr, "CPF", "infCad").AsString(), 11);
        verAplic = Leitor.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        cStat = Leitor.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        xMotivo = Leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        UF = Leitor.rCampo(TdfeTipoCampo::tcStr, "UF", "infCad").AsString();
        IE = Leitor.rCampo(TdfeTipoCampo::tcStr, "IE", "infCad").AsString();
        dhCons = Leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhCons").AsDateTime();
        cUF = Leitor.rCampo(TdfeTipoCampo::tcInt, "cUF").AsInteger();
        // No infCad group gives no item (never an empty phantom).
        InfCad.clear();
        // The count starts again with the list, so a second reading does not add to the first.
        InfCadNaoGuardados = 0;
        TLeitor::TPercurso percurso;
        while (!Leitor.rExtraiProximo(2, "infCad", percurso).empty()) {
            if (InfCad.size() == kMaximoItensGuardados) {
                // The walk goes on past the limit to make the count complete: three groups too
                // many give 3.
                ++InfCadNaoGuardados;
                continue;
            }
            // The reference holds for this turn only, since the next emplace_back may move the
            // vector's items.
            TInfCadCollectionItem& i = InfCad.emplace_back();
            auto texto = [this](const char* tag) { return Leitor.rCampo(TdfeTipoCampo::tcStr, tag).AsString(); };
            auto inteiro = [this](const char* tag) { return Leitor.rCampo(TdfeTipoCampo::tcInt, tag).AsInteger(); };
            auto data = [this](const char* tag) { return Leitor.rCampo(TdfeTipoCampo::tcDat, tag).AsDateTime(); };
            i.IE = texto("IE");
            i.CNPJ = ComZeros(texto("CNPJ"), 14);
            i.CPF = ComZeros(texto("CPF"), 11);
            i.UF = texto("UF");
            i.cSit = inteiro("cSit");
            i.indCredNFe = inteiro("indCredNFe");
            i.indCredCTe = inteiro("indCredCTe");
            i.xNome = texto("xNome");
            i.xFant = texto("xFant");
            i.xRegApur = texto("xRegApur");
            i.CNAE = inteiro("CNAE");
            i.dIniAtiv = data("dIniAtiv");
            i.dUltSit = data("dUltSit");
            i.dBaixa = data("dBaixa");
            i.IEUnica = texto("IEUnica");
            i.IEAtual = texto("IEAtual");
            i.xLgr = texto("xLgr");
            i.nro = texto("nro");
            i.xCpl = texto("xCpl");
            i.xBairro = texto("xBairro");
            i.cMun = inteiro("cMun");
            i.xMun = texto("xMun");
            i.CEP = inteiro("CEP");
        }
        return true;
    } catch (const std::exception&) {
        // Fields and items read before the failure keep their new values, so false does not mean
        // an untouched object.
        return false;
    }
}

} // namespace nfe
