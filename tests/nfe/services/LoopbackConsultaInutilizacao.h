#pragma once
// The loopback component of LoopbackNFe with the invoice status query and
// the number-range voiding of SP (homologation, 4.00) in its services INI,
// served by the test server's routes for them.
#include <string>

#include "tests/nfe/services/LoopbackNFe.h"

namespace nfe::teste {

inline const std::string kWsdlConsulta4 = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4";
inline const std::string kAcaoConsulta4 = kWsdlConsulta4 + "/nfeConsultaNF";
inline const std::string kCaminhoConsulta4 = "/ws/NFeConsultaProtocolo4.asmx";
inline const std::string kWsdlInutilizacao4 = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4";
inline const std::string kAcaoInutilizacao4 = kWsdlInutilizacao4 + "/nfeInutilizacaoNF";
inline const std::string kCaminhoInutilizacao4 = "/ws/NFeInutilizacao4.asmx";

inline peers::ExigenciasSoap Exigencias4(const std::string& wsdl, const std::string& acao) {
    peers::ExigenciasSoap e;
    e.Acao = acao;
    e.NamespaceServico = wsdl;
    e.CNPJCliente = peers::TestPki::CNPJCliente;
    return e;
}

class LoopbackConsultaInutilizacao : public LoopbackNFe {
protected:
    void SetUp() override {
        LoopbackNFe::SetUp();
        std::string ini = IniServicos(*servidor);
        Inserir(ini, "[WSDL_NFe]\n",
                "NfeConsultaProtocolo_4.00=" + kWsdlConsulta4 + "\nNfeInutilizacao_4.00=" + kWsdlInutilizacao4 + "\n");
        Inserir(ini, "[SoapAction_NFe]\n",
                "NfeConsultaProtocolo_4.00=" + kAcaoConsulta4 + "\nNfeInutilizacao_4.00=" + kAcaoInutilizacao4 + "\n");
        Inserir(ini, "[NFe_SP_H]\n",
                "NfeConsultaProtocolo_4.00=" + servidor->Url(kCaminhoConsulta4) +
                    "\nNfeInutilizacao_4.00=" + servidor->Url(kCaminhoInutilizacao4) + "\n");
        EscreverArquivo(pasta / "servicos.ini", ini);
        if (rotaConsulta) servidor->RotaConsultaProtocolo(kCaminhoConsulta4, Exigencias4(kWsdlConsulta4, kAcaoConsulta4));
        servidor->RotaInutilizacao(kCaminhoInutilizacao4, Exigencias4(kWsdlInutilizacao4, kAcaoInutilizacao4));
    }

    // Off: the test answers the status query with routes of its own.
    bool rotaConsulta = true;

    static void Inserir(std::string& ini, const std::string& secao, const std::string& linhas) {
        const size_t p = ini.find(secao);
        ASSERT_NE(p, std::string::npos) << secao;
        ini.insert(p + secao.size(), linhas);
    }

    // The requests the server received on a path.
    std::vector<peers::RequisicaoRecebida> RequisicoesEm(const std::string& caminho) const {
        std::vector<peers::RequisicaoRecebida> r;
        for (const auto& q : servidor->Requisicoes())
            if (q.Caminho == caminho) r.push_back(q);
        return r;
    }

    // The files below the temporary folder whose names end with the text.
    std::vector<std::string> ArquivosTerminadosEm(const std::string& fim) const {
        std::vector<std::string> r;
        for (const std::string& a : pasta.Arquivos())
            if (a.size() >= fim.size() && a.compare(a.size() - fim.size(), fim.size(), fim) == 0) r.push_back(a);
        return r;
    }
};

} // namespace nfe::teste
