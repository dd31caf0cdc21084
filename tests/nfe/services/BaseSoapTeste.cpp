// The SOAP call base seen by a client under construction: the steps a
// client has not written raise their "não implementado" message (or, when
// the log handler takes it, give false with nothing sent), and a signed
// request goes out byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/services/FscNFeStatusServico.h"
#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeXmlRecebido.h"
#include "platform/dfessl/DFeSSL.h"
#include "tests/nfe/services/LoopbackNFe.h"
#include "tests/peers/DocumentosTeste.h"

namespace nfe::teste {
namespace {

// The client under test and the simulated server are both set up from these two values, so the
// address, the service namespace and the action (kWsdlEvento plus "/nfeRecepcaoEvento") agree on
// both sides. Changing how one side builds the action means changing the other.
const std::string kCaminhoEvento = "/ws/NFeRecepcaoEvento4.asmx";
const std::string kWsdlEvento = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4";

// A client with only the steps a test asks for.
class ClienteDeTeste : public TNFeWebService {
public:
    ClienteDeTeste(TFscNFe& owner, const std::string& url) : TNFeWebService(owner), FUrl(url) {}
    // This name ends the "não implementado para:" messages, and the expected texts in
    // PassosNaoImplementados spell it out, so both have to change together.
    std::string ClassName() const override { return "ClienteDeTeste"; }

    // Both switches start off, so a fresh client falls back to the base class for these two steps.
    // A test that wants a request sent has to turn both on, as the signing tests do.
    bool ComServico = false;
    bool ComDados = false;
    std::string Assinar;   // element to sign inside the event batch

protected:
    void DefinirURL() override { FPURL = FUrl; }
    void DefinirServicoEAction() override {
        // With the switch off, the base step runs in its place and raises the message, or returns
        // when the log handler takes the error. In that second case FPServico and FPSoapAction are
        // not filled in here, and the call has to stop by itself.
        if (!ComServico) return TNFeWebService::DefinirServicoEAction();
        FPServico = kWsdlEvento;
        FPSoapAction = kWsdlEvento + "/nfeRecepcaoEvento";
    }
    void DefinirDadosMsg() override {
        if (!ComDados) return TNFeWebService::DefinirDadosMsg();
        // Signs the sample cancellation event at the element named by Assinar and makes the result
        // the message data. The last argument is the text that opens the error when signing fails,
        // which FalhaAoAssinar checks.
        AssinarDadosMsg(peers::EventoCancelamentoDeTeste(), "evento", Assinar, "Falha ao assinar o evento");
    }
    bool TratarResposta() override {
        // The call succeeds only when the reply holds a retEnvEvento document.
        // ExtrairDocumentoSoap gives an empty string when there is none, which becomes false here.
        FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retEnvEvento");
        return !FPRetWS.empty();
    }

private:
    std::string FUrl;
};

// Gives each test a fresh client aimed at a loopback route that answers like the event service.
// The switches, the signing element and the list of requests therefore start anew for each test.
class BaseSoapTeste : public LoopbackNFe {
protected:
    void SetUp() override {
        // The base fixture goes first, because servidor and comp, both inherited from it, are used
        // in the lines that follow.
        LoopbackNFe::SetUp();
        peers::ExigenciasSoap e;
        e.Acao = kWsdlEvento + "/nfeRecepcaoEvento";
        e.NamespaceServico = kWsdlEvento;
        e.CNPJCliente = peers::TestPki::CNPJCliente;
        // The route is given the action, the service namespace and the CNPJ of the client
        // certificate as its requirements. The handler ignores the request and answers the same
        // retEnvEvento with cStat 128, the element TratarResposta looks for.
        servidor->RotaSoap(kCaminhoEvento, e, [](const peers::RequisicaoRecebida&) {
            return peers::RespostaRoteirizada{
                200, peers::EnvelopeSoap12("<nfeResultMsg><retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                           "versao=\"1.00\"><cStat>128</cStat></retEnvEvento></nfeResultMsg>")};
        });
        cliente = std::make_unique<ClienteDeTeste>(comp, servidor->Url(kCaminhoEvento));
    }
    std::unique_ptr<ClienteDeTeste> cliente;
};

// The two rows also pin the order of the steps. With both switches off the message is about
// DefinirServicoEAction, so that step runs before DefinirDadosMsg; only once it is supplied does
// the data step get to complain.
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
        // The round before left this true, so it has to be reset; otherwise Executar would give
        // false instead of throwing and the test would stop at FAIL.
        tratarErros = false;
        try {
            cliente->Executar();
            FAIL();
        } catch (const EFscDFeException& e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
        // The component has to be back to idle even when the call ends in an exception, or it
        // would go on showing an operation that is over.
        EXPECT_EQ(comp.GetStatus(), TStatusFscNFe::stIdle);
        // Taken by the log handler: false, never a call with half its parts.
        tratarErros = true;
        EXPECT_FALSE(cliente->Executar());
        // The log may still hold the lines of the earlier round, but the two messages differ, so
        // an old line cannot satisfy this search.
        EXPECT_NE(LogInteiro().find("ERRO: " + c.mensagem), std::string::npos);
        EXPECT_EQ(comp.GetStatus(), TStatusFscNFe::stIdle);
    }
    // Four calls were made by now, two for each row, and none of them may have reached the server.
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

TEST_F(BaseSoapTeste, RequisicaoAssinadaVaiSemAlteracao) {
    cliente->ComServico = cliente->ComDados = true;
    cliente->Assinar = "infEvento";
    ASSERT_TRUE(cliente->Executar()) << cliente->Msg();
    const auto reqs = servidor->Requisicoes();
    // Has to stop the test on a mismatch, since the lines below index reqs[0].
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Falha, "");
    // No declaration put in front of a signed envelope: the bytes are the client's.
    EXPECT_EQ(reqs[0].Corpo, cliente->EnvelopeSoap());
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // "begins with". The same idiom is used for the reply and for the signing error below.
    EXPECT_EQ(reqs[0].Corpo.rfind("<soap12:Envelope", 0), 0u);
    // The signature the server received verifies.
    std::string msg;
    // The signature is checked twice: on the client's copy, then on the document the server took
    // out of the envelope. Together with the equality in between, a failure tells whether signing
    // went wrong or the trip through the envelope changed the bytes.
    EXPECT_TRUE(comp.SSL().VerificarAssinatura(cliente->DadosMsg(), msg, "infEvento")) << msg;
    EXPECT_EQ(reqs[0].Documento, cliente->DadosMsg());
    EXPECT_TRUE(comp.SSL().VerificarAssinatura(reqs[0].Documento, msg, "infEvento")) << msg;
    EXPECT_EQ(cliente->RetWS().rfind("<retEnvEvento", 0), 0u);
}

TEST_F(BaseSoapTeste, FalhaAoAssinar) {
    cliente->ComServico = cliente->ComDados = true;
    // Names an element that signing cannot find in the event, so the failure comes from the data
    // step, before anything is sent.
    cliente->Assinar = "naoExiste";
    // No tratarErros is set here: the test counts on it being off at the start, so the first call
    // throws. The second call, with it on, gives false.
    try {
        cliente->Executar();
        FAIL();
    } catch (const EFscDFeException& e) {
        // Only the opening is compared: the caller's own text and a CR LF. What follows is the
        // reason from the signing layer, whose wording is left free.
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
    // The envelope namespaces of SOAP 1.2 and SOAP 1.1. A document is read under either one, while
    // the row with "urn:x" shows that an element merely called Envelope is not enough.
    const std::string s12 = "http://www.w3.org/2003/05/soap-envelope";
    const std::string s11 = "http://schemas.xmlsoap.org/soap/envelope/";
    struct Caso {
        const char* nome;
        std::string resposta;
        // Empty means that no document is given. The function reports that with an empty string
        // and not with an exception, whether the envelope is missing, ill-formed or simply lacks
        // the element.
        std::string documento;
    };
    // In the "escaped" row the wire has "x &amp;amp; y". Reading the text of w undoes one level
    // and leaves "x &amp; y", which is the document's own valid form; undoing a second level would
    // leave a bare ampersand and break it. In "the first of two", the ret holding 1 wins although
    // it is nested deeper, because the choice follows the order in the text and not the depth.
    // "ill-formed after the document" shows that the whole reply has to parse, even past the end
    // of a complete ret.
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
        // Only the inherited namespaces the document uses come along, on
        // its elements or its attributes; one it declares again itself is
        // not declared twice.
        {"inherited prefix of an attribute", "<e:Envelope xmlns:e=\"" + s12 + "\" xmlns:x=\"urn:x\" xmlns:y=\"urn:y\">"
                                             "<e:Body><ret><a x:b=\"1\"/></ret></e:Body></e:Envelope>",
         "<ret xmlns:x=\"urn:x\"><a x:b=\"1\"/></ret>"},
        {"prefix declared again inside", "<e:Envelope xmlns:e=\"" + s12 + "\" xmlns:n=\"urn:nfe\"><e:Body><n:ret>"
                                         "<n:a xmlns:n=\"urn:nfe\">1</n:a></n:ret></e:Body></e:Envelope>",
         "<n:ret xmlns:n=\"urn:nfe\"><n:a xmlns:n=\"urn:nfe\">1</n:a></n:ret>"},
        {"prefix its own", "<e:Envelope xmlns:e=\"" + s12 + "\" xmlns:n=\"urn:outro\"><e:Body><n:ret xmlns:n=\"urn:nfe\">"
                           "<n:a/></n:ret></e:Body></e:Envelope>",
         "<n:ret xmlns:n=\"urn:nfe\"><n:a/></n:ret>"},
        {"a namespace with an ampersand", "<e:Envelope xmlns:e=\"" + s12 + "\" xmlns=\"urn:a&amp;b\"><e:Body><ret/>"
                                          "</e:Body></e:Envelope>",
         "<ret xmlns=\"urn:a&amp;b\"/>"},
        // The document is the reply's own bytes: quotes, blanks and line
        // ends in its tags, references, CDATA sections and comments as the
        // server wrote them.
        {"as written", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body>\r\n<ret xmlns='urn:nfe'\r\n  versao = '4.00' >"
                       "<a>&#65;&amp;<![CDATA[<b>]]><!-- c --></a><b></b></ret >\r\n</e:Body></e:Envelope>",
         "<ret xmlns='urn:nfe'\r\n  versao = '4.00' ><a>&#65;&amp;<![CDATA[<b>]]><!-- c --></a><b></b></ret >"},
        {"byte order mark", "\xEF\xBB\xBF<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><ret>a\xC3\xA7\xC3\xA3o</ret>"
                            "</e:Body></e:Envelope>",
         "<ret>a\xC3\xA7\xC3\xA3o</ret>"},
        {"the first of two", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><w><x><ret>1</ret></x><ret>2</ret></w>"
                             "</e:Body></e:Envelope>",
         "<ret>1</ret>"},
        // Escaped text is already decoded: a declaration in it names the
        // encoding the reply had.
        {"escaped with a declaration", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><w> &lt;?xml version=\"1.0\" "
                                       "encoding=\"ISO-8859-1\"?&gt;&lt;ret&gt;a\xC3\xA7\xC3\xA3o&lt;/ret&gt; </w>"
                                       "</e:Body></e:Envelope>",
         "<ret>a\xC3\xA7\xC3\xA3o</ret>"},
        {"escaped as CDATA", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><w><![CDATA[<x><ret xmlns=\"urn:nfe\"><a>1</a>"
                             "</ret></x>]]></w></e:Body></e:Envelope>",
         "<ret xmlns=\"urn:nfe\"><a>1</a></ret>"},
        // The xml prefix is bound by XML itself and never declared; a
        // default namespace undone inside stays undone.
        {"xml prefix", "<e:Envelope xmlns:e=\"" + s12 + "\" xmlns=\"urn:nfe\"><e:Body><ret xml:lang=\"pt\">"
                       "<a xml:space=\"preserve\"/><b xmlns=\"\"/></ret></e:Body></e:Envelope>",
         "<ret xmlns=\"urn:nfe\" xml:lang=\"pt\"><a xml:space=\"preserve\"/><b xmlns=\"\"/></ret>"},
        {"only in a comment", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><!-- <ret/> --></e:Body></e:Envelope>", ""},
        {"ill-formed after the document", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><ret/><x></e:Body></e:Envelope>",
         ""},
        {"undeclared prefix", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><n:ret/></e:Body></e:Envelope>", ""},
        {"escaped and ill-formed", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body>&lt;ret&gt;</e:Body></e:Envelope>", ""},
    };
    // The cases use EXPECT, so one failing row does not hide the others, and the name printed with
    // it tells which row it was.
    for (const Caso& c : casos) EXPECT_EQ(TDFeWebService::ExtrairDocumentoSoap(c.resposta, "ret"), c.documento) << c.nome;
}

// A reply in another encoding than UTF-8 gives its document in UTF-8.
TEST(ExtrairDocumentoSoap, OutrasCodificacoes) {
    const std::string s12 = "http://www.w3.org/2003/05/soap-envelope";
    auto utf16le = [](const std::string& ascii) {
        std::string r = "\xFF\xFE";
        for (char c : ascii) {
            // The control character 1 marks the place of the accented letter, as it cannot clash
            // with the markup. It becomes E7 00, the code unit 00E7 with its low byte first.
            if (c == '\x01') {
                // "ç" (U+00E7)
                r += "\xE7";
                // Added as a single character: the string literal "\0" would append nothing, since
                // it ends at its first zero.
                r += '\0';
                continue;
            }
            r += c;
            r += '\0';
        }
        return r;
    };
    struct Caso {
        const char* nome;
        std::string resposta;
        std::string documento;
    };
    // The windows-1252 row uses byte 80 because it separates that encoding from ISO-8859-1: there
    // it is the euro sign, E2 82 AC in UTF-8, while in ISO-8859-1 it is a control code. In the
    // last row E7 opens a three-byte UTF-8 sequence but is followed by "<", so the text
    // contradicts its declaration and no document is given.
    const Caso casos[] = {
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><e:Envelope xmlns:e=\"" + s12 +
                           "\" xmlns=\"urn:nfe\"><e:Body><ret><a>a\xE7\xE3o</a></ret></e:Body></e:Envelope>",
         "<ret xmlns=\"urn:nfe\"><a>a\xC3\xA7\xC3\xA3o</a></ret>"},
        {"windows-1252", "<?xml version='1.0' encoding='windows-1252'?><e:Envelope xmlns:e=\"" + s12 +
                             "\"><e:Body><ret>\x80 \xE7</ret></e:Body></e:Envelope>",
         "<ret>\xE2\x82\xAC \xC3\xA7</ret>"},
        {"UTF-16 with its mark", utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><e:Envelope xmlns:e=\"" + s12 +
                                         "\"><e:Body><ret>\x01</ret></e:Body></e:Envelope>"),
         "<ret>\xC3\xA7</ret>"},
        // A UTF-8 byte-order mark before a declaration of another encoding
        // is passed over, as the parser passes it over.
        {"UTF-8 mark before ISO-8859-1", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><e:Envelope "
                                         "xmlns:e=\"" + s12 + "\"><e:Body><ret>a\xE7\xE3o</ret></e:Body></e:Envelope>",
         "<ret>a\xC3\xA7\xC3\xA3o</ret>"},
        {"an encoding nobody knows", "<?xml version=\"1.0\" encoding=\"x-nenhuma\"?><e:Envelope xmlns:e=\"" + s12 +
                                         "\"><e:Body><ret/></e:Body></e:Envelope>",
         ""},
        {"not what it declares", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><e:Envelope xmlns:e=\"" + s12 +
                                     "\"><e:Body><ret>\xE7</ret></e:Body></e:Envelope>",
         ""},
    };
    for (const Caso& c : casos) EXPECT_EQ(TDFeWebService::ExtrairDocumentoSoap(c.resposta, "ret"), c.documento) << c.nome;
}

// A reply is held in UTF-8 whatever encoding its prolog names: converted
// as the parser reads it, declaring UTF-8; one in UTF-8 stays as it is.
TEST(XmlEmUTF8, ConvertidoComoOParserLe) {
    // Widens each Latin-1 byte to a UTF-16 unit in the chosen byte order, after the matching mark.
    // This works because the first 256 code points have the Latin-1 values, so the high byte is
    // always zero: E7 becomes E7 00 or 00 E7.
    auto utf16 = [](const std::string& latin1, bool le) {
        std::string r = le ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : latin1) {
            if (!le) r += '\0';
            r += c;
            if (le) r += '\0';
        }
        return r;
    };
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    struct Caso {
        const char* nome;
        std::string texto;
        // What CodificacaoDoXml has to report: empty when the text can stay as it is, otherwise
        // the encoding to convert from. For UTF-16 the mark decides the name, so a prolog saying
        // just "UTF-16" is reported as UTF-16LE.
        std::string codificacao;
        // True also when there was nothing to convert. False means that the conversion failed, and
        // then the resultado column is not used.
        bool convertido;
        std::string resultado;
    };
    // A UTF-8 mark stays when the text is already UTF-8, but is dropped when the text is
    // converted. The cut row has 2 bytes of mark, 16 for its eight characters and 1 more for the
    // lone "<": 19 in all, so the last unit is half there. In the surrogate row the bytes 72 DE
    // form the unit DE72, a second half with no first half before it; substr(2) removes the mark
    // of the closing part so that only the one at the start remains.
    const Caso casos[] = {
        {"UTF-8 declarado", decl + "<a>\xC3\xA7</a>", "", true, decl + "<a>\xC3\xA7</a>"},
        {"sem declaracao", "<a>\xC3\xA7</a>", "", true, "<a>\xC3\xA7</a>"},
        {"marca UTF-8", "\xEF\xBB\xBF<a/>", "", true, "\xEF\xBB\xBF<a/>"},
        {"ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n<a>\xE7\xE3</a>", "ISO-8859-1", true,
         decl + "\r\n<a>\xC3\xA7\xC3\xA3</a>"},
        {"marca UTF-8 antes de ISO-8859-1", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE7</a>",
         "ISO-8859-1", true, decl + "<a>\xC3\xA7</a>"},
        {"UTF-16LE com marca", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xE7</a>", true), "UTF-16LE", true,
         decl + "<a>\xC3\xA7</a>"},
        {"UTF-16BE com marca, sem declaracao", utf16("<a>\xE7</a>", false), "UTF-16BE", true,
         decl + "<a>\xC3\xA7</a>"},
        {"UTF-16 cortado no meio de um caractere", utf16("<a>x</a>", true) + "<", "UTF-16LE", false, ""},
        {"UTF-16 com meio par de surrogates", utf16("<a>", true) + "\x72\xDE" + utf16("</a>", true).substr(2),
         "UTF-16LE", false, ""},
        {"texto que nao e XML", "apenas texto", "", true, "apenas texto"},
        {"vazio", "", "", true, ""},
        {"codificacao que ninguem conhece", "<?xml version=\"1.0\" encoding=\"x-nenhuma\"?><a>c</a>", "x-nenhuma",
         false, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(CodificacaoDoXml(c.texto), c.codificacao);
        // The conversion changes its argument in place, so each case works on a copy.
        std::string t = c.texto;
        EXPECT_EQ(ConverterXmlParaUTF8(t), c.convertido);
        // On failure the text must come back untouched, neither emptied nor half converted.
        EXPECT_EQ(t, c.convertido ? c.resultado : c.texto);
    }
}

// A SOAP Fault in the Body is a failure whatever it carries: never read as
// the reply document its Detail may hold, and its reason is told.
TEST(ExtrairDocumentoSoap, FalhaSoapEhSempreFalha) {
    const std::string s12 = "http://www.w3.org/2003/05/soap-envelope";
    const std::string s11 = "http://schemas.xmlsoap.org/soap/envelope/";
    // A complete, successful-looking status document. Where it sits inside a Fault's Detail,
    // returning it would turn a failure into a good answer.
    const std::string ret = "<ret xmlns=\"urn:nfe\"><cStat>107</cStat></ret>";
    std::string cedilhas;
    // Builds 5000 two-byte letters, far more than the message keeps, so the cut has to fall among
    // them.
    for (int i = 0; i < 5000; ++i) cedilhas += "\xC3\xA7";
    struct Caso {
        const char* nome;
        std::string resposta;
        // The exception's message; empty when the document is read.
        std::string falha;
    };
    // The line break inside the first reason appears as "[LF]", which keeps the message on one
    // line. Long reasons are cut to 1000 characters: in the accented row that is 999 letters r and
    // one "ç", 1001 bytes, where a cut at byte 1000 would split the letter. In "depois do
    // documento" the Fault comes after a readable ret and still wins, so the Body has to be looked
    // through before a document is returned.
    const Caso casos[] = {
        {"SOAP 1.2 com o documento no Detail",
         "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><e:Fault><e:Code><e:Value>e:Receiver</e:Value></e:Code>"
             "<e:Reason><e:Text xml:lang=\"pt\">Erro interno\r\n no servidor</e:Text></e:Reason><e:Detail>" + ret +
             "</e:Detail></e:Fault></e:Body></e:Envelope>",
         "O serviço respondeu com uma falha SOAP (Fault): Erro interno[LF] no servidor"},
        {"SOAP 1.1 com faultstring", "<s:Envelope xmlns:s=\"" + s11 + "\"><s:Body><s:Fault><faultcode>s:Server"
                                     "</faultcode><faultstring>Servico parado</faultstring><detail>" + ret +
                                     "</detail></s:Fault></s:Body></s:Envelope>",
         "O serviço respondeu com uma falha SOAP (Fault): Servico parado"},
        {"sem razao", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><e:Fault/></e:Body></e:Envelope>",
         "O serviço respondeu com uma falha SOAP (Fault)."},
        {"depois do documento", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body>" + ret +
                                    "<e:Fault><e:Reason><e:Text>x</e:Text></e:Reason></e:Fault></e:Body></e:Envelope>",
         "O serviço respondeu com uma falha SOAP (Fault): x"},
        {"razao enorme", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><e:Fault><e:Reason><e:Text>" +
                             std::string(5'000'000, 'r') + "</e:Text></e:Reason></e:Fault></e:Body></e:Envelope>",
         "O serviço respondeu com uma falha SOAP (Fault): " + std::string(1000, 'r')},
        // Never cut inside a character.
        {"razao enorme acentuada", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><e:Fault><e:Reason><e:Text>" +
                                       std::string(999, 'r') + cedilhas +
                                       "</e:Text></e:Reason></e:Fault></e:Body></e:Envelope>",
         "O serviço respondeu com uma falha SOAP (Fault): " + std::string(999, 'r') + "\xC3\xA7"},
        // Only a Fault of the envelope's namespace, as a child of the Body.
        {"Fault de outro namespace", "<e:Envelope xmlns:e=\"" + s12 + "\"><e:Body><w><Fault>" + ret +
                                         "</Fault></w></e:Body></e:Envelope>",
         ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            EXPECT_EQ(TDFeWebService::ExtrairDocumentoSoap(c.resposta, "ret"), ret);
            // Reached only when nothing was thrown, so a row that expects a Fault fails here
            // whatever was returned. The catch covers the reverse: an exception in the row that
            // expects a document has a message that differs from the empty string.
            EXPECT_EQ(c.falha, "");
        } catch (const EFscDFeException& e) {
            EXPECT_EQ(std::string(e.what()), c.falha);
        }
    }
}

// Through the status client: a Fault that came with HTTP 200 and the status
// reply in its Detail fails the call as the server's failure; no status is
// taken from it.
TEST_F(BaseSoapTeste, FalhaSoapComRespostaNoDetailFalhaAChamada) {
    // This test goes through the status client of comp and not through cliente, so the route is
    // the status service's. The reply is HTTP 200, which leaves the Fault in the Body as the only
    // sign of failure.
    servidor->Rota(kCaminhoStatus4,
                   {200, peers::EnvelopeSoap12(
                             "<soap12:Fault><soap12:Code><soap12:Value>soap12:Receiver</soap12:Value></soap12:Code>"
                             "<soap12:Reason><soap12:Text>Servico em manutencao</soap12:Text></soap12:Reason>"
                             "<soap12:Detail><retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                             "versao=\"4.00\"><tpAmb>2</tpAmb><cStat>107</cStat><xMotivo>Servico em Operacao"
                             "</xMotivo><cUF>35</cUF></retConsStatServ></soap12:Detail></soap12:Fault>")});
    TNFeStatusServico& status = comp.WebServices().StatusServico();
    try {
        status.Executar();
        // Records the failure without leaving the test, so the checks on cStat and xMotivo still
        // run and show what was taken from the reply.
        ADD_FAILURE() << "a falha foi lida como resposta";
    } catch (const EFscDFeException& e) {
        // Searches for the text instead of comparing the whole message, so the client may add its
        // own words around it.
        EXPECT_NE(std::string(e.what()).find("O serviço respondeu com uma falha SOAP (Fault): Servico em manutencao"),
                  std::string::npos)
            << e.what();
    }
    // The Detail carried cStat 107 and a reason; zero and empty show that neither got into the
    // client's fields.
    EXPECT_EQ(status.cStat(), 0);
    EXPECT_EQ(status.xMotivo(), "");
    tratarErros = true;
    EXPECT_FALSE(status.Executar());
    EXPECT_EQ(status.cStat(), 0);
}

// The Body's elements as written, each with the inherited namespaces it
// uses; a SOAP Fault among them is told.
TEST(ConteudoCorpoSoap, ElementosDoCorpoEFalha) {
    const std::string s11 = "http://schemas.xmlsoap.org/soap/envelope/";
    const std::string s12 = "http://www.w3.org/2003/05/soap-envelope";
    struct Caso {
        const char* nome;
        std::string resposta;
        // Separates two outcomes: an empty string is a valid envelope whose Body has no elements,
        // while nullopt means that the reply could not be read as a SOAP envelope.
        std::optional<std::string> conteudo;
        bool falha;
    };
    // In the first row the blank, the word "texto" and the comment are dropped, and only the two
    // elements are joined. The first gains the xmlns:n it inherited, while the second keeps its
    // single quotes and gains nothing. Unlike ExtrairDocumentoSoap, a Fault is returned as content
    // with the flag set, and nothing is thrown.
    const Caso casos[] = {
        {"two elements and text", "<e:Envelope xmlns:e=\"" + s12 + "\" xmlns:n=\"urn:nfe\"><e:Body> <n:a>1</n:a> texto "
                                  "<!-- c --><b xmlns='urn:b'/></e:Body></e:Envelope>",
         "<n:a xmlns:n=\"urn:nfe\">1</n:a><b xmlns='urn:b'/>", false},
        {"fault", "<s:Envelope xmlns:s=\"" + s11 + "\"><s:Body><s:Fault><faultcode>s:Server</faultcode></s:Fault>"
                  "</s:Body></s:Envelope>",
         "<s:Fault xmlns:s=\"" + s11 + "\"><faultcode>s:Server</faultcode></s:Fault>", true},
        {"fault of another namespace", "<s:Envelope xmlns:s=\"" + s12 + "\"><s:Body><Fault/></s:Body></s:Envelope>",
         "<Fault/>", false},
        {"empty body", "<s:Envelope xmlns:s=\"" + s12 + "\"><s:Body/></s:Envelope>", "", false},
        {"not an envelope", "<Envelope><Body><a/></Body></Envelope>", std::nullopt, false},
        {"ill-formed", "<s:Envelope xmlns:s=\"" + s12 + "\"><s:Body><a></s:Body></s:Envelope>", std::nullopt, false},
    };
    for (const Caso& c : casos) {
        // Starts as the opposite of the expected value, so the check passes only if the function
        // writes the flag itself, even when it gives nullopt.
        bool falha = !c.falha;
        EXPECT_EQ(TDFeWebService::ConteudoCorpoSoap(c.resposta, falha), c.conteudo) << c.nome;
        EXPECT_EQ(falha, c.falha) << c.nome;
    }
}

// A signed document in a reply keeps a signature that verifies.
TEST(ExtrairDocumentoSoap, AssinaturaDaRespostaContinuaValida) {
    // Signs and verifies with an SSL object of its own, so neither a client nor the server is
    // involved. The certificate file and its password have to be set before Assinar is called.
    platform::TDFeSSL ssl;
    ssl.SetArquivoPFX(peers::TestPki::Obter().ClientePfx);
    ssl.SetSenha(peers::TestPki::Senha);
    const std::string assinado = ssl.Assinar(peers::EventoCancelamentoDeTeste(), "evento", "infEvento");
    // The envelope and the wrapper declare namespaces the signed document does not use. If any of
    // them were copied onto it, the comparison with assinado below would fail.
    const std::string resposta =
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:xsi=\"urn:xsi\" "
        "xmlns=\"urn:outro\"><soap:Body><nfeResultMsg xmlns=\"urn:wsdl\">" + assinado +
        "</nfeResultMsg></soap:Body></soap:Envelope>";
    const std::string doc = TDFeWebService::ExtrairDocumentoSoap(resposta, "envEvento");
    EXPECT_EQ(doc, assinado);
    std::string msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(doc, msg, "infEvento")) << msg;
    // Written as another server would write it (values in single quotes,
    // attributes on lines of their own ended by CR LF, empty elements
    // closed by an end tag): the document keeps those bytes and its
    // signature still verifies.
    std::string outraForma = assinado;
    // Turns each <Name .../> into <Name ...></Name>. The text put in at p begins with "></", which
    // holds no "/>", so searching again from p moves on and the loop ends.
    for (std::size_t p = outraForma.find("/>"); p != std::string::npos; p = outraForma.find("/>", p)) {
        // The nearest "<" before the "/>" opens the same tag, provided that no attribute value
        // contains that character.
        const std::size_t a = outraForma.rfind('<', p);
        // The name ends at the first space, or at p when the tag has no attributes. Line breaks
        // are not looked for, so this loop has to run before the replacements that put CR LF in
        // front of the attributes.
        std::size_t fimNome = a + 1;
        while (fimNome < p && outraForma[fimNome] != ' ') ++fimNome;
        outraForma.replace(p, 2, "></" + outraForma.substr(a + 1, fimNome - a - 1) + ">");
    }
    // Swaps the quotes in the whole text at once, which keeps it well formed as long as no value
    // contains an apostrophe.
    std::replace(outraForma.begin(), outraForma.end(), '"', '\'');
    // The space before the name belongs to the match, so the blanks change only between attributes
    // and never inside a value, where they would alter the signed content.
    outraForma = SubstituirSeContem(outraForma, " Algorithm=", "\r\n  Algorithm=");
    outraForma = SubstituirSeContem(outraForma, " Id=", "\r\n\tId=");
    // These two checks make sure the rewriting took place. If the signer's output changed and
    // nothing matched, the rest would only repeat the first half of the test.
    ASSERT_NE(outraForma.find("\r\n"), std::string::npos);
    ASSERT_NE(outraForma.find("></Transform>"), std::string::npos);
    // This time the document sits directly in the Body, with no wrapper element around it.
    const std::string outroDoc = TDFeWebService::ExtrairDocumentoSoap(
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>" + outraForma +
            "</soap:Body></soap:Envelope>",
        "envEvento");
    EXPECT_EQ(outroDoc, outraForma);
    // The signature holds because XML canonicalization evens out the quote style, the blanks
    // between attributes and the form of empty elements before the digest is taken. The equality
    // above is therefore the stricter check on the bytes.
    EXPECT_TRUE(ssl.VerificarAssinatura(outroDoc, msg, "infEvento")) << msg;
}

} // namespace
} // namespace nfe::teste
