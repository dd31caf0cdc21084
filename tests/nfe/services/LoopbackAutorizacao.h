#pragma once
// The invoice component pointed at the loopback authorisation services:
// the status fixture's INI with the batch reception and result addresses
// for NF-e and NFC-e in São Paulo (homologation), the authorisation routes
// checking every invoice (signature by xmlsec1, certificate's company, key,
// environment), invoices, request and reply logs saved in the temporary
// folder, and the poll's waits recorded instead of slept.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nfe/services/FscNFeNotasFiscais.h"
#include "nfe/services/FscNFeRecepcao.h"
#include "nfe/services/FscNFeRetRecepcao.h"
#include "nfe/services/FscNFeWebServices.h"
#include "tests/common/Processo.h"
#include "tests/nfe/document/NFeTestBuilder.h"
#include "tests/nfe/services/LoopbackNFe.h"
#include "tests/peers/AutorizacaoTestServer.h"

namespace nfe::teste {

inline const std::string kWsdlAutorizacao4 = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4";
inline const std::string kAcaoAutorizacao4 = kWsdlAutorizacao4 + "/nfeAutorizacaoLote";
inline const std::string kWsdlRetAutorizacao4 = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRetAutorizacao4";
inline const std::string kAcaoRetAutorizacao4 = kWsdlRetAutorizacao4 + "/nfeRetAutorizacaoLote";
inline const std::string kCaminhoAutorizacao4 = "/ws/NFeAutorizacao4.asmx";
inline const std::string kCaminhoRetAutorizacao4 = "/ws/NFeRetAutorizacao4.asmx";
inline const std::string kCSCTeste = "CSC-TESTE-0123456789";

inline peers::ExigenciasSoap ExigenciasLote(const std::string& acao, const std::string& wsdl) {
    peers::ExigenciasSoap e;
    e.Acao = acao;
    e.NamespaceServico = wsdl;
    e.CNPJCliente = peers::TestPki::CNPJCliente;
    return e;
}

class LoopbackAutorizacao : public LoopbackNFe {
protected:
    void SetUp() override {
        LoopbackNFe::SetUp();
        const auto& pki = peers::TestPki::Obter();
        EscreverArquivo(pasta / "servicos.ini", IniAutorizacao(*servidor));
        autorizacao = std::make_unique<peers::TAutorizacaoTeste>(
            *servidor, kCaminhoAutorizacao4, ExigenciasLote(kAcaoAutorizacao4, kWsdlAutorizacao4),
            kCaminhoRetAutorizacao4, ExigenciasLote(kAcaoRetAutorizacao4, kWsdlRetAutorizacao4), pki.AcPem, "2");
        TConfiguracoesNFe& conf = comp.Configuracoes();
        conf.Geral().SetSalvar(true);
        conf.Geral().SetIdCSC("000001");
        conf.Geral().SetCSC(kCSCTeste);
        conf.Arquivos().SetPathNFe(pasta / "nfe");
        conf.Arquivos().SetSalvar(true);
        TTimeZoneConf& tz = conf.WebServices().GetTimeZoneConf();
        tz.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
        tz.SetTimeZoneStr("-03:00");
        comp.WebServices().Retorno().Aguardar = [this](std::uint32_t ms) { esperas.push_back(ms); };
    }

    static std::string IniAutorizacao(const peers::TSoapTestServer& s) {
        std::string ini = IniServicos(s);
        auto inserir = [&ini](const std::string& depois, const std::string& texto) {
            const size_t p = ini.find(depois);
            ini.insert(p + depois.size(), texto);
        };
        inserir("[WSDL_NFe]\n", "NfeAutorizacao_4.00=" + kWsdlAutorizacao4 +
                                    "\nNfeRetAutorizacao_4.00=" + kWsdlRetAutorizacao4 + "\n");
        inserir("[SoapAction_NFe]\n", "NfeAutorizacao_4.00=" + kAcaoAutorizacao4 +
                                          "\nNfeRetAutorizacao_4.00=" + kAcaoRetAutorizacao4 + "\n");
        const std::string enderecos = "NfeAutorizacao_4.00=" + s.Url(kCaminhoAutorizacao4) +
                                      "\nNfeRetAutorizacao_4.00=" + s.Url(kCaminhoRetAutorizacao4) + "\n";
        inserir("[NFe_SP_H]\nWSDL=WSDL_NFe\nSoapAction=SoapAction_NFe\n", enderecos);
        inserir("[NFCe_SP_H]\n", "WSDL=WSDL_NFe\nSoapAction=SoapAction_NFe\n" + enderecos);
        return ini;
    }

    // A complete invoice of the test company (the client certificate's),
    // added to the component's collection.
    NotaFiscal& NovaNota(int modelo, int nNF, double versao = 4.0) {
        NotaFiscal& nota = comp.NotasFiscais().Add();
        nfe_teste::Preencher(nota.NFe(), {modelo, versao, TdfeCRT::crtRegimeNormal});
        nota.NFe().Emit.CNPJCPF = peers::TestPki::CNPJCliente;
        nota.NFe().Ide.nNF = nNF;
        return nota;
    }

    // Requests the server received on a path.
    std::vector<peers::RequisicaoRecebida> Recebidas(const std::string& caminho) const {
        std::vector<peers::RequisicaoRecebida> r;
        for (const auto& q : servidor->Requisicoes())
            if (q.Caminho == caminho) r.push_back(q);
        return r;
    }

    // The saved file of a key ("<key>-nfe.xml" anywhere below the test's
    // folder), or "" when there is none.
    std::string ArquivoNota(const std::string& chave) const {
        for (const std::string& a : pasta.Arquivos())
            if (core::ExtractFileName(a) == chave + "-nfe.xml") return pasta / a;
        return {};
    }

    std::unique_ptr<peers::TAutorizacaoTeste> autorizacao;
    std::vector<std::uint32_t> esperas;
};

} // namespace nfe::teste
