// The SOAP call base seen by a client under construction: the steps a
// client has not written raise their "não implementado" message (or, when
// the log handler takes it, give false with nothing sent), and a signed
// request goes out byte for byte.
#include <gtest/gtest.h>

#include "nfe/document/FscDFeException.h"
#include "nfe/services/FscNFeWebServices.h"
#include "platform/dfessl/DFeSSL.h"
#include "tests/nfe/services/LoopbackNFe.h"
#include "tests/peers/DocumentosTeste.h"

namespace nfe::teste {
namespace {

const std::string kCaminhoEvento = "/ws/NFeRecepcaoEvento4.asmx";
const std::string kWsdlEvento = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4";

// A client with only the steps a test asks for.
class ClienteDeTeste : public TNFeWebService {
public:
    ClienteDeTeste(TFscNFe& owner, const std::string& url) : TNFeWebService(owner), FUrl(url) {}
    std::string ClassName() const override { return "ClienteDeTeste"; }

    bool ComServico = false;
    bool ComDados = false;
    std::string Assinar;   // element to sign inside the event batch

protected:
    void DefinirURL() override { FPURL = FUrl; }
    void DefinirServicoEAction() override {
        if (!ComServico) return TNFeWebService::DefinirServicoEAction();
        FPServico = kWsdlEvento;
        FPSoapAction = kWsdlEvento + "/nfeRecepcaoEvento";
    }
    void DefinirDadosMsg() override {
        if (!ComDados) return TNFeWebService::DefinirDadosMsg();
        AssinarDadosMsg(peers::EventoCancelamentoDeTeste(), "evento", Assinar, "Falha ao assinar o evento");
    }
    bool TratarResposta() override {
        FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retEnvEvento");
        return !FPRetWS.empty();
    }

private:
    std::string FUrl;
};

class BaseSoapTeste : public LoopbackNFe {
protected:
    void SetUp() override {
        LoopbackNFe::SetUp();
        peers::ExigenciasSoap e;
        e.Acao = kWsdlEvento + "/nfeRecepcaoEvento";
        e.NamespaceServico = kWsdlEvento;
        e.CNPJCliente = peers::TestPki::CNPJCliente;
        servidor->RotaSoap(kCaminhoEvento, e, [](const peers::RequisicaoRecebida&) {
            return peers::RespostaRoteirizada{
                200, peers::EnvelopeSoap12("<nfeResultMsg><retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                           "versao=\"1.00\"><cStat>128</cStat></retEnvEvento></nfeResultMsg>")};
        });
        cliente = std::make_unique<ClienteDeTeste>(comp, servidor->Url(kCaminhoEvento));
    }
    std::unique_ptr<ClienteDeTeste> cliente;
};

TEST_F(BaseSoapTeste, PassosNaoImplementados) {
    struct Caso {
        bool servico, dados;
        std::string mensagem;
    };
    const Caso casos[] = {
        {false, false, "DefinirServicoEAction não implementado para: ClienteDeTeste"},
        {true, false, "DefinirDadosMsg não implementado para: ClienteDeTeste"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensagem);
        cliente->ComServico = c.servico;
        cliente->ComDados = c.dados;
        tratarErros = false;
        try {
            cliente->Executar();
            FAIL();
        } catch (const EFscDFeException& e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
        EXPECT_EQ(comp.GetStatus(), TStatusFscNFe::stIdle);
        // Taken by the log handler: false, never a call with half its parts.
        tratarErros = true;
        EXPECT_FALSE(cliente->Executar());
        EXPECT_NE(LogInteiro().find("ERRO: " + c.mensagem), std::string::npos);
        EXPECT_EQ(comp.GetStatus(), TStatusFscNFe::stIdle);
    }
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

TEST_F(BaseSoapTeste, RequisicaoAssinadaVaiSemAlteracao) {
    cliente->ComServico = cliente->ComDados = true;
    cliente->Assinar = "infEvento";
    ASSERT_TRUE(cliente->Executar()) << cliente->Msg();
    const auto reqs = servidor->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Falha, "");
    // No declaration put in front of a signed envelope: the bytes are the client's.
    EXPECT_EQ(reqs[0].Corpo, cliente->EnvelopeSoap());
    EXPECT_EQ(reqs[0].Corpo.rfind("<soap12:Envelope", 0), 0u);
    // The signature the server received verifies.
    std::string msg;
    EXPECT_TRUE(comp.SSL().VerificarAssinatura(cliente->DadosMsg(), msg, "infEvento")) << msg;
    EXPECT_EQ(reqs[0].Documento, cliente->DadosMsg());
    EXPECT_TRUE(comp.SSL().VerificarAssinatura(reqs[0].Documento, msg, "infEvento")) << msg;
    EXPECT_EQ(cliente->RetWS().rfind("<retEnvEvento", 0), 0u);
}

TEST_F(BaseSoapTeste, FalhaAoAssinar) {
    cliente->ComServico = cliente->ComDados = true;
    cliente->Assinar = "naoExiste";
    try {
        cliente->Executar();
        FAIL();
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Falha ao assinar o evento\r\n", 0), 0u) << e.what();
    }
    tratarErros = true;
    EXPECT_FALSE(cliente->Executar());
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

} // namespace
} // namespace nfe::teste

namespace nfe::teste {
namespace {

// The reply document is found by its name in the SOAP Body, whatever the
// envelope's prefix and version and the wrapper, with the namespaces it
// uses declared on it.
TEST(ExtrairDocumentoSoap, FormasDaResposta) {
    const std::string s12 = "http://www.w3.org/2003/05/soap-envelope";
    const std::string s11 = "http://schemas.xmlsoap.org/soap/envelope/";
    struct Caso {
        const char* nome;
        std::string resposta;
        std::string documento;
    };
    const Caso casos[] = {
        {"own namespace", "<soap:Envelope xmlns:soap=\"" + s12 + "\"><soap:Body><w xmlns=\"urn:w\"><ret xmlns=\"urn:nfe\">"
                          "<a>1</a></ret></w></soap:Body></soap:Envelope>",
         "<ret xmlns=\"urn:nfe\"><a>1</a></ret>"},
        {"inherited namespace", "<env:Envelope xmlns:env=\"" + s11 + "\" xmlns=\"urn:nfe\"><env:Body><w><ret><a>1</a>"
                                "</ret></w></env:Body></env:Envelope>",
         "<ret xmlns=\"urn:nfe\"><a>1</a></ret>"},
        {"prefixed", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><n:ret xmlns:n=\"urn:nfe\"><n:a>1</n:a></n:ret>"
                     "</e:Body></e:Envelope>",
         "<n:ret xmlns:n=\"urn:nfe\"><n:a>1</n:a></n:ret>"},
        {"escaped", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><w>&lt;ret xmlns=\"urn:nfe\"&gt;&lt;a&gt;x &amp;amp; y"
                    "&lt;/a&gt;&lt;/ret&gt;</w></e:Body></e:Envelope>",
         "<ret xmlns=\"urn:nfe\"><a>x &amp; y</a></ret>"},
        {"outside the body", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Header><ret/></e:Header><e:Body/></e:Envelope>", ""},
        {"not an envelope", "<ret xmlns=\"urn:nfe\"/>", ""},
        {"another namespace", "<e:Envelope xmlns:e=\"urn:x\"><e:Body><ret/></e:Body></e:Envelope>", ""},
        {"doctype", "<!DOCTYPE e:Envelope [<!ENTITY x \"y\">]><e:Envelope xmlns:e=\"" + s12 +
                        "\"><e:Body><ret>&x;</ret></e:Body></e:Envelope>",
         ""},
        {"empty", "", ""},
    };
    for (const Caso& c : casos) EXPECT_EQ(TDFeWebService::ExtrairDocumentoSoap(c.resposta, "ret"), c.documento) << c.nome;
}

// A signed document in a reply keeps a signature that verifies.
TEST(ExtrairDocumentoSoap, AssinaturaDaRespostaContinuaValida) {
    platform::TDFeSSL ssl;
    ssl.SetArquivoPFX(peers::TestPki::Obter().ClientePfx);
    ssl.SetSenha(peers::TestPki::Senha);
    const std::string assinado = ssl.Assinar(peers::EventoCancelamentoDeTeste(), "evento", "infEvento");
    const std::string resposta =
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:xsi=\"urn:xsi\" "
        "xmlns=\"urn:outro\"><soap:Body><nfeResultMsg xmlns=\"urn:wsdl\">" + assinado +
        "</nfeResultMsg></soap:Body></soap:Envelope>";
    const std::string doc = TDFeWebService::ExtrairDocumentoSoap(resposta, "envEvento");
    EXPECT_EQ(doc, assinado);
    std::string msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(doc, msg, "infEvento")) << msg;
}

} // namespace
} // namespace nfe::teste
