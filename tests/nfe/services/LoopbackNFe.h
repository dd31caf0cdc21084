#pragma once
// An invoice component pointed at our loopback SOAP server: a services INI
// in a temporary folder whose status addresses lead to the server, the test
// PKI's client certificate, its CA as the only trusted CA, the official
// schema folder, and every log line recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nfe/services/FscNFe.h"
#include "tests/common/Processo.h"
#include "tests/nfe/services/ServicosTeste.h"
#include "tests/peers/SoapTestServer.h"
#include "tests/peers/TestPki.h"

namespace nfe::teste {

inline const std::string kWsdlStatus4 = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4";
inline const std::string kAcaoStatus4 = kWsdlStatus4 + "/nfeStatusServicoNF";
inline const std::string kWsdlStatus2 = "http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2";
inline const std::string kCaminhoStatus4 = "/ws/NFeStatusServico4.asmx";
inline const std::string kCaminhoStatus2 = "/ws/NfeStatusServico2.asmx";
inline const std::string kCaminhoStatusBA = "/ws/NfeStatusServico.asmx";

// The strict checks of the 4.00 status route: the INI's action and namespace,
// no Header, the test client's certificate.
inline peers::ExigenciasSoap ExigenciasStatus4() {
    peers::ExigenciasSoap e;
    e.Acao = kAcaoStatus4;
    e.NamespaceServico = kWsdlStatus4;
    e.CNPJCliente = peers::TestPki::CNPJCliente;
    return e;
}

// The signature of a saved document over its element Inf (infNFe,
// infEvento, infInut), checked against the test CA by xmlsec1, a tool
// nobody here wrote: its exit code, 0 when it verifies (also 0 when the
// tool is not installed).
inline int VerificarComXmlsec1(const std::string& arquivo, const std::string& Inf) {
    if (!pdvtest::TemPrograma("xmlsec1")) return 0;
    return pdvtest::Rodar({"xmlsec1", "--verify", "--trusted-pem", peers::TestPki::Obter().AcPem, "--id-attr:Id",
                           "http://www.portalfiscal.inf.br/nfe:" + Inf, arquivo});
}

class LoopbackNFe : public ::testing::Test {
protected:
    // The server stops before any fixture member goes: a request still in
    // flight (a client that gave up waiting) must not meet a route whose
    // handler, or the data it uses, is already destroyed.
    void TearDown() override {
        if (servidor) servidor->Parar();
    }

    void SetUp() override {
        const auto& pki = peers::TestPki::Obter();
        servidor = std::make_unique<peers::TSoapTestServer>(pki.ServidorPem, pki.ServidorKey, pki.AcPem);
        EscreverArquivo(pasta / "servicos.ini", IniServicos(*servidor));
        TConfiguracoesNFe& conf = comp.Configuracoes();
        conf.Arquivos().SetIniServicos(pasta / "servicos.ini");
        conf.Arquivos().SetPathSalvar(pasta / "salvar");
        conf.Arquivos().SetPathSchemas(kPastaSchemasV4);
        conf.Geral().SetVersaoDF(TdfeVersaoDF::ve400);
        conf.Geral().SetSalvar(false);
        conf.WebServices().SetUF("SP");
        conf.WebServices().SetAmbiente(TdfeTipoAmbiente::taHomologacao);
        conf.WebServices().SetPathCABundle(pki.AcPem);
        conf.WebServices().SetTimeOut(kTempoLimiteDeTeste);
        conf.Certificados().SetArquivoPFX(pki.ClientePfx);
        conf.Certificados().SetSenha(peers::TestPki::Senha);
        comp.OnGerarLog = [this](const std::string& linha, bool& tratado) {
            log.push_back(linha);
            tratado = tratarErros;
        };
    }

    static std::string IniServicos(const peers::TSoapTestServer& s) {
        return "[WSDL_NFe]\n"
               "NfeStatusServico_4.00=" + kWsdlStatus4 + "\n"
               "[SoapAction_NFe]\n"
               "NfeStatusServico_4.00=" + kAcaoStatus4 + "\n"
               "[NFe_SP_H]\nWSDL=WSDL_NFe\nSoapAction=SoapAction_NFe\n"
               "NfeStatusServico_4.00=" + s.Url(kCaminhoStatus4) + "\n"
               "NfeStatusServico_3.10=" + s.Url(kCaminhoStatus2) + "\n"
               "[NFe_BA_H]\nNfeStatusServico_3.10=" + s.Url(kCaminhoStatusBA) + "\n"
               "[NFe_MG_H]\nUsar=NFe_SP_H\n"
               "[NFCe_SP_H]\n"
               "URL-QRCode_4.00=https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode\n"
               "URL-ConsultaNFCe_4.00=https://www.homologacao.nfce.fazenda.sp.gov.br/consulta\n"
               "[NFCe_RJ_H]\n"
               "URL-QRCode_4.00=http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode?p=1\n"
               "[NFCe_MG_H]\n"
               "URL-ConsultaNFCe_4.00=https://nfce.fazenda.mg.gov.br/consulta\n";
    }

    // Every log line joined.
    std::string LogInteiro() const {
        std::string r;
        for (const std::string& l : log) r += l + "\n";
        return r;
    }

    PastaTemporaria pasta;
    std::unique_ptr<peers::TSoapTestServer> servidor;
    TFscNFe comp;
    std::vector<std::string> log;
    bool tratarErros = false;
};

} // namespace nfe::teste
