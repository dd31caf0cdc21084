// HTTPS SOAP 1.2 transport against our loopback test server.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ComumTeste.h"
#include "tests/peers/DocumentosTeste.h"
#include "tests/peers/ProxyTestServer.h"
#include "tests/peers/SoapTestServer.h"

namespace {

using namespace dfessl_teste;
using platform::EDFeSSLException;
using platform::TDFeSSL;

const std::string kAcao = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF";
const std::string kCaminho = "/ws/NFeStatusServico4.asmx";

std::string RespostaStatus() {
    return peers::EnvelopeSoap12(
        "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
        "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
        "<verAplic>TESTE</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF>"
        "</retConsStatServ></nfeResultMsg>");
}

class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& pki = peers::TestPki::Obter();
        servidor = std::make_unique<peers::TSoapTestServer>(pki.ServidorPem, pki.ServidorKey, pki.AcPem);
        servidor->Rota(kCaminho, {200, RespostaStatus()});
        CarregarPfxDaPki(ssl, pki.ClientePfx);
        ssl.PathCABundle = pki.AcPem;
        // A loaded machine gets all the time it needs; only the time-out
        // case sets a short one.
        ssl.TimeOut = 600'000;
    }

    std::string Envelope() const { return peers::EnvelopeSoap12(peers::ConsStatServDeTeste()); }

    std::unique_ptr<peers::TSoapTestServer> servidor;
    TDFeSSL ssl;
};

TEST_F(HttpsTest, EnviaComCertificadoDoClienteERecebeAResposta) {
    const std::string resposta = ssl.Enviar(Envelope(), servidor->Url(kCaminho), kAcao);
    EXPECT_EQ(resposta, RespostaStatus());
    EXPECT_EQ(ssl.HTTPResultCode(), 200);
    EXPECT_EQ(ssl.InternalErrorCode(), 0);

    const auto reqs = servidor->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Caminho, kCaminho);
    EXPECT_EQ(reqs[0].Corpo, Envelope());
    EXPECT_EQ(reqs[0].ContentType, "application/soap+xml; charset=utf-8; action=\"" + kAcao + "\"");
    EXPECT_NE(reqs[0].CertificadoCliente.find("CN=EMPRESA TESTE LTDA:11222333000181"), std::string::npos)
        << reqs[0].CertificadoCliente;
}

TEST_F(HttpsTest, TipoDeConteudoInformadoESemAcao) {
    ssl.Enviar(Envelope(), servidor->Url(kCaminho), "", "text/xml; charset=utf-8");
    ssl.Enviar(Envelope(), servidor->Url(kCaminho), "");
    const auto reqs = servidor->Requisicoes();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].ContentType, "text/xml; charset=utf-8");
    EXPECT_EQ(reqs[1].ContentType, "application/soap+xml; charset=utf-8");
}

TEST_F(HttpsTest, RespostasRoteirizadasEmOrdem) {
    servidor->Roteiro("/ws/roteiro", {{200, "primeira"}, {200, "segunda"}});
    EXPECT_EQ(ssl.Enviar("<a/>", servidor->Url("/ws/roteiro"), ""), "primeira");
    EXPECT_EQ(ssl.Enviar("<b/>", servidor->Url("/ws/roteiro"), ""), "segunda");
    EXPECT_EQ(ssl.Enviar("<c/>", servidor->Url("/ws/roteiro"), ""), "segunda");
    EXPECT_EQ(servidor->Requisicoes().size(), 3u);
}

// Every failure raises with its codes, which the object keeps too, and a
// Portuguese message; secrets never show.
TEST_F(HttpsTest, FalhasTrazemCodigosEMensagem) {
    const auto& pki = peers::TestPki::Obter();
    peers::TSoapTestServer outraAc(pki.ServidorOutraAcPem, pki.ServidorOutraAcKey, pki.AcPem);
    outraAc.Rota(kCaminho, {200, RespostaStatus()});
    servidor->Rota("/ws/erro500", {500, peers::EnvelopeSoap12("<soap12:Fault>falhou</soap12:Fault>")});
    servidor->Rota("/ws/lento", {200, RespostaStatus(), "application/soap+xml", 3000});
    servidor->Rota("/ws/grande", {200, std::string(200000, 'x')});
    const std::string portaFechada = "https://127.0.0.1:1/ws";

    struct Caso {
        const char* nome;
        std::function<void(TDFeSSL&)> ajustar;
        std::string url;
        int http;
        std::vector<int> internos;   // any of these
        const char* mensagem;
        std::size_t requisicoesNoServidor;
    } casos[] = {
        {"HTTP 500", [](TDFeSSL&) {}, servidor->Url("/ws/erro500"), 500, {0}, "O servidor respondeu com o código HTTP 500",
         1},
        {"rota desconhecida", [](TDFeSSL&) {}, servidor->Url("/ws/nada"), 404, {0}, "código HTTP 404", 1},
        {"servidor de outra AC", [](TDFeSSL&) {}, outraAc.Url(kCaminho), 0, {CURLE_PEER_FAILED_VERIFICATION},
         "Certificado do servidor não confiável", 0},
        {"tempo esgotado", [](TDFeSSL& s) { s.TimeOut = 300; }, servidor->Url("/ws/lento"), 0,
         {CURLE_OPERATION_TIMEDOUT}, "Tempo limite de comunicação esgotado", 1},
        {"sem certificado do cliente", [](TDFeSSL& s) { s.UseCertificateHTTP = false; }, servidor->Url(kCaminho), 0,
         {CURLE_RECV_ERROR, CURLE_SSL_CONNECT_ERROR, CURLE_SEND_ERROR, CURLE_GOT_NOTHING}, "", 0},
        {"certificado do cliente vencido",
         [&](TDFeSSL& s) { s.SetArquivoPFX(pki.VencidoPfx); }, servidor->Url(kCaminho), 0,
         {CURLE_RECV_ERROR, CURLE_SSL_CONNECT_ERROR, CURLE_SEND_ERROR, CURLE_GOT_NOTHING}, "", 0},
        {"resposta grande demais", [](TDFeSSL& s) { s.TamanhoMaximoResposta = 100000; }, servidor->Url("/ws/grande"),
         200, {CURLE_WRITE_ERROR, CURLE_FILESIZE_EXCEEDED}, "Resposta do servidor maior que o limite de 100000 bytes", 1},
        {"porta fechada", [](TDFeSSL&) {}, portaFechada, 0, {CURLE_COULDNT_CONNECT}, "Não foi possível conectar", 0},
        {"arquivo de AC ausente", [](TDFeSSL& s) { s.PathCABundle = "/nao/existe/ac.pem"; }, servidor->Url(kCaminho), 0,
         {CURLE_SSL_CACERT_BADFILE}, "Arquivo de autoridades certificadoras inválido", 0},
        {"proxy fora do ar",
         [](TDFeSSL& s) {
             s.ProxyHost = "127.0.0.1";
             s.ProxyPort = "1";
             s.ProxyUser = "usuario";
             s.ProxyPass = "segredo-do-proxy";
         },
         servidor->Url(kCaminho), 0, {CURLE_COULDNT_CONNECT}, "Não foi possível conectar", 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        servidor->LimparRequisicoes();
        TDFeSSL s;
        CarregarPfxDaPki(s, pki.ClientePfx);
        s.PathCABundle = pki.AcPem;
        s.SetSenha("senha-teste");
        c.ajustar(s);
        try {
            s.Enviar(Envelope(), c.url, kAcao);
            ADD_FAILURE() << "enviou";
        } catch (const EDFeSSLException& e) {
            const std::string msg = e.what();
            EXPECT_EQ(e.HTTPResultCode(), c.http) << msg;
            EXPECT_EQ(s.HTTPResultCode(), e.HTTPResultCode());
            EXPECT_EQ(s.InternalErrorCode(), e.InternalErrorCode());
            EXPECT_NE(std::find(c.internos.begin(), c.internos.end(), e.InternalErrorCode()), c.internos.end())
                << "código interno " << e.InternalErrorCode() << ": " << msg;
            EXPECT_NE(msg.find(c.mensagem), std::string::npos) << msg;
            if (e.InternalErrorCode() != 0) {
                EXPECT_NE(msg.find("código interno " + std::to_string(e.InternalErrorCode())), std::string::npos) << msg;
            }
            EXPECT_EQ(msg.find("segredo-do-proxy"), std::string::npos) << msg;
            EXPECT_EQ(msg.find("senha-teste"), std::string::npos) << msg;
        }
        EXPECT_EQ(servidor->Requisicoes().size() + outraAc.Requisicoes().size(), c.requisicoesNoServidor);
        outraAc.LimparRequisicoes();
    }
}

TEST_F(HttpsTest, RespostaDeErroHTTPFicaDisponivel) {
    servidor->Rota("/ws/erro500", {500, "<Fault>detalhe</Fault>"});
    EXPECT_THROW(ssl.Enviar(Envelope(), servidor->Url("/ws/erro500"), kAcao), EDFeSSLException);
    EXPECT_EQ(ssl.RespostaHTTP(), "<Fault>detalhe</Fault>");
    // The next post starts clean.
    ssl.Enviar(Envelope(), servidor->Url(kCaminho), kAcao);
    EXPECT_EQ(ssl.HTTPResultCode(), 200);
    EXPECT_EQ(ssl.InternalErrorCode(), 0);
}

TEST_F(HttpsTest, VerificacaoDoServidorSoDesligadaExplicitamente) {
    const auto& pki = peers::TestPki::Obter();
    peers::TSoapTestServer outraAc(pki.ServidorOutraAcPem, pki.ServidorOutraAcKey, pki.AcPem);
    outraAc.Rota(kCaminho, {200, RespostaStatus()});
    // Default: on, against the system's bundle when none is given.
    TDFeSSL padrao;
    CarregarPfxDaPki(padrao, pki.ClientePfx);
    EXPECT_TRUE(padrao.VerificarCertificadoServidor);
    EXPECT_THROW(padrao.Enviar(Envelope(), servidor->Url(kCaminho), kAcao), EDFeSSLException);
    EXPECT_EQ(padrao.InternalErrorCode(), CURLE_PEER_FAILED_VERIFICATION);
    // Off: the server of the other CA is accepted.
    ssl.VerificarCertificadoServidor = false;
    EXPECT_EQ(ssl.Enviar(Envelope(), outraAc.Url(kCaminho), kAcao), RespostaStatus());
}

TEST_F(HttpsTest, PassaPeloProxyComAutenticacao) {
    peers::TProxyTestServer proxy("usuario-proxy", "segredo-do-proxy");
    ssl.ProxyHost = "127.0.0.1";
    ssl.ProxyPort = std::to_string(proxy.Porta());
    ssl.ProxyUser = "usuario-proxy";
    ssl.ProxyPass = "segredo-do-proxy";
    EXPECT_EQ(ssl.Enviar(Envelope(), servidor->Url(kCaminho), kAcao), RespostaStatus());
    ASSERT_EQ(proxy.Pedidos().size(), 1u);
    EXPECT_EQ(proxy.Pedidos()[0].Destino, "127.0.0.1:" + std::to_string(servidor->Porta()));
    EXPECT_EQ(proxy.Pedidos()[0].Usuario, "usuario-proxy");
    // The tunnel carries TLS end to end: the server still saw the client certificate.
    ASSERT_EQ(servidor->Requisicoes().size(), 1u);
    EXPECT_NE(servidor->Requisicoes()[0].CertificadoCliente.find("EMPRESA TESTE LTDA"), std::string::npos);

    ssl.ProxyPass = "senha-errada-do-proxy";
    try {
        ssl.Enviar(Envelope(), servidor->Url(kCaminho), kAcao);
        ADD_FAILURE() << "passou pelo proxy com a senha errada";
    } catch (const EDFeSSLException& e) {
        EXPECT_EQ(e.HTTPResultCode(), 407) << e.what();
        EXPECT_NE(e.InternalErrorCode(), 0);
        EXPECT_EQ(std::string(e.what()).rfind("O proxy recusou o usuário ou a senha", 0), 0u) << e.what();
        EXPECT_EQ(std::string(e.what()).find("senha-errada-do-proxy"), std::string::npos);
    }
    EXPECT_EQ(servidor->Requisicoes().size(), 1u);
}

TEST_F(HttpsTest, EnderecosEAcoesRecusadosAntesDeEnviar) {
    struct Caso {
        const char* nome;
        std::string url, acao;
        const char* mensagem;
    } casos[] = {
        {"http simples", "http://127.0.0.1:" + std::to_string(servidor->Porta()) + kCaminho, kAcao,
         "Endereço do serviço deve usar HTTPS"},
        {"credenciais na URL", "ftp://usuario:segredo-url@127.0.0.1/x", kAcao, "ftp://127.0.0.1/x"},
        {"ação com quebra de linha", servidor->Url(kCaminho), "acao\r\nX-Injetado: 1", "quebra de linha"},
    };
    for (const auto& c : casos) {
        try {
            ssl.Enviar(Envelope(), c.url, c.acao);
            ADD_FAILURE() << c.nome;
        } catch (const EDFeSSLException& e) {
            EXPECT_NE(std::string(e.what()).find(c.mensagem), std::string::npos) << c.nome << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).find("segredo-url"), std::string::npos);
        }
    }
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

TEST_F(HttpsTest, SemCertificadoConfiguradoFalhaAntesDeConectar) {
    TDFeSSL semCert;
    semCert.PathCABundle = peers::TestPki::Obter().AcPem;
    EXPECT_THROW(semCert.Enviar(Envelope(), servidor->Url(kCaminho), kAcao), EDFeSSLException);
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

} // namespace
