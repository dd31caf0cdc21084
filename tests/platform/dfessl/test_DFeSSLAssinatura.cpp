// Signing and verification: the signature's exact form, round trips through
// the signature template, tampering, wrapping, and an independent check by
// the xmlsec1 command-line tool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <xmlsec/app.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include "ComumTeste.h"
#include "tests/common/Processo.h"
#include "nfe/document/dfeSignature.h"
#include "tests/peers/DocumentosTeste.h"

namespace {

using namespace dfessl_teste;
using platform::EDFeSSLException;
using platform::TDFeSSL;
using pdvtest::Rodar;
using pdvtest::TemPrograma;

// Checks that the text TDFeSSL signs has an exact form, verifies, and stops verifying once
// altered. Every test gets its own ssl loaded with the test PKI's client certificate, signs
// through AssinarNFe or Assinar, and then cuts or changes the resulting text with Trecho, Campo
// and Trocar, so that comparisons are made on the bytes themselves. SignatureDoTemplate rebuilds
// the signature element from the values read back. Later tests compare the layer with libxml2's
// writer, xmlsec's own transform chain and the xmlsec1 program, and finish with combined signing
// and validation and with concurrent use.
class AssinaturaTest : public ::testing::Test {
protected:
    void SetUp() override { CarregarPfxDaPki(ssl, peers::TestPki::Obter().ClientePfx); }

    std::string AssinarNFe(int itens = 3, bool comDeclaracao = true) {
        return ssl.Assinar(peers::NFeDeTeste(itens, comDeclaracao), "NFe", "infNFe");
    }

    TDFeSSL ssl;
};

// The four values read back from a signed text, as the invoice collection
// reads them, written again through the signature template.
std::string SignatureDoTemplate(const std::string& assinado) {
    nfe::TSignature sig;
    const std::string ref = Trecho(assinado, "<Reference URI=\"", "\"");
    // Trecho returns both delimiters, so 16 characters of <Reference URI=" and the closing quote
    // are dropped, 17 in all; the "#" stays in the URI. Text without a Reference gives an empty
    // ref, and substr then throws std::out_of_range.
    sig.URI = ref.substr(16, ref.size() - 17);
    sig.DigestValue = Campo(assinado, "DigestValue");
    sig.SignatureValue = Campo(assinado, "SignatureValue");
    sig.X509Certificate = Campo(assinado, "X509Certificate");
    sig.GerarXML();
    return sig.Gerador.ArquivoFormatoXML;
}

TEST_F(AssinaturaTest, AssinaEVerificaComOFormatoDoTemplate) {
    const std::string assinado = AssinarNFe();
    std::string msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "infNFe")) << msg;
    EXPECT_EQ(msg, "");

    // Declaration kept, Signature appended as the last child of NFe.
    EXPECT_EQ(assinado.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=", 0), 0u);
    // 18 is the length of the two closing tags, 12 + 6.
    EXPECT_EQ(assinado.substr(assinado.size() - 18), "</Signature></NFe>");
    // No whitespace was added anywhere; base64 has no line breaks.
    EXPECT_EQ(assinado.find('\n'), std::string::npos);
    EXPECT_EQ(assinado.find('\r'), std::string::npos);
    EXPECT_EQ(assinado.find("> <"), std::string::npos);
    // Unprefixed signature, one certificate: the signer's, not the CA's.
    EXPECT_EQ(Contar(assinado, "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"), 1u);
    EXPECT_EQ(Contar(assinado, "ds:"), 0u);
    EXPECT_EQ(Contar(assinado, "<X509Certificate>"), 1u);
    EXPECT_EQ(Campo(assinado, "X509Certificate"), ssl.CertX509Base64());
    // 28 base64 characters hold a 20-byte digest, the size of SHA-1: 7 groups of 4. In the same
    // way the 256 bytes of an RSA-2048 signature need 86 groups, the 344 characters expected
    // below.
    EXPECT_EQ(Campo(assinado, "DigestValue").size(), 28u);
    EXPECT_EQ(Campo(assinado, "SignatureValue").size(), 344u);   // RSA-2048
    EXPECT_NE(assinado.find(std::string("<Reference URI=\"#NFe") + peers::kChaveNFeTeste + "\">"), std::string::npos);
    // The rest of the document is untouched, escapes and accents included.
    EXPECT_NE(assinado.find("<xNome>PADARIA PÃO &amp; CIA LTDA</xNome>"), std::string::npos);
    const std::string original = peers::NFeDeTeste(3);
    // The 6 characters cut from the original are its closing </NFe>. Up to the signature, both
    // texts must match byte for byte.
    EXPECT_EQ(assinado.substr(0, assinado.find("<Signature")), original.substr(0, original.size() - 6));
}

TEST_F(AssinaturaTest, AssinaturaReescritaPeloTemplateEIdenticaEVerifica) {
    const std::string assinado = AssinarNFe();
    const std::string sigOriginal = Trecho(assinado, "<Signature ", "</Signature>");
    const std::string sigTemplate = SignatureDoTemplate(assinado);
    // Equality of the whole text matters because the collection stores only the four values and
    // writes the element again: any difference inside SignedInfo would invalidate the signature.
    EXPECT_EQ(sigTemplate, sigOriginal);

    // The document rebuilt with the template's element (as the invoice
    // collection does after adding the QR code outside infNFe) still verifies.
    std::string reconstruido = peers::NFeDeTeste(3);
    // Inserts before the closing </NFe>, 6 characters from the end. The supplement lies beside
    // infNFe and not inside it, so the digest does not cover it and the signature made earlier
    // remains valid.
    reconstruido.insert(reconstruido.size() - 6,
                        "<infNFeSupl><qrCode><![CDATA[https://exemplo/qrcode?p=1]]></qrCode>"
                        "<urlChave>https://exemplo/consulta</urlChave></infNFeSupl>" +
                            sigTemplate);
    std::string msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(reconstruido, msg, "infNFe")) << msg;
}

TEST_F(AssinaturaTest, SemDeclaracaoNaEntradaNaoHaDeclaracaoNaSaida) {
    const std::string assinado = AssinarNFe(2, false);
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    EXPECT_EQ(assinado.rfind("<NFe xmlns=", 0), 0u);
    std::string msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "infNFe")) << msg;
}

TEST_F(AssinaturaTest, AssinadoConfereComOSchemaOficialDaNFe) {
    const std::string assinado = AssinarNFe(5);
    std::string msg;
    // Verification looks at digests and keys; the schema additionally checks that the signature
    // element sits where the document type allows it and has the expected structure.
    EXPECT_TRUE(ssl.Validar(assinado, Schema("PL_009_V4/nfe_v4.00.xsd"), msg)) << msg;
}

TEST_F(AssinaturaTest, EventoAssinadoComIdProprioConfereComSchema) {
    const std::string assinado = ssl.Assinar(peers::EventoCancelamentoDeTeste(), "evento", "infEvento");
    // The reference must carry the event's own Id as it stands, without the "NFe" prefix that
    // invoices have.
    EXPECT_NE(assinado.find(std::string("<Reference URI=\"#") + peers::kIdEventoTeste + "\">"), std::string::npos);
    EXPECT_NE(assinado.find("</infEvento><Signature "), std::string::npos);
    std::string msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "infEvento")) << msg;
    EXPECT_TRUE(ssl.Validar(assinado, Schema("nfe_evento_cancel/envEventoCancNFe_v1.00.xsd"), msg)) << msg;
    // The template writes the same reference from the Id read back.
    EXPECT_EQ(SignatureDoTemplate(assinado), Trecho(assinado, "<Signature ", "</Signature>"));
}

TEST_F(AssinaturaTest, AssinarDeNovoSubstituiAAssinaturaAnterior) {
    const std::string primeira = AssinarNFe();
    const std::string segunda = ssl.Assinar(primeira, "NFe", "infNFe");
    // The previous signature has to be removed before the new one is added; two in the same
    // document would leave it unclear which one counts.
    EXPECT_EQ(Contar(segunda, "<Signature "), 1u);
    std::string msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(segunda, msg, "infNFe")) << msg;
}

TEST_F(AssinaturaTest, SemElementoIndicadoVerificaOElementoDaReferencia) {
    std::string msg;
    // With no element name given, the check falls on whichever element the Reference names.
    EXPECT_TRUE(ssl.VerificarAssinatura(AssinarNFe(), msg)) << msg;
}

TEST_F(AssinaturaTest, DocumentoAlteradoFalhaComOMotivo) {
    const std::string assinado = AssinarNFe();
    const std::string sigValor = Campo(assinado, "SignatureValue");
    std::string sigAlterada = sigValor;
    // Swapping one letter for another keeps the base64 well formed and its length unchanged, so
    // the check fails on the value and not on decoding. The digest below is altered the same way.
    sigAlterada[10] = sigAlterada[10] == 'A' ? 'B' : 'A';
    const std::string digest = Campo(assinado, "DigestValue");
    std::string digestAlterado = digest;
    digestAlterado[5] = digestAlterado[5] == 'A' ? 'B' : 'A';

    // Supplies a valid certificate with a different key. The digest still matches in that case, so
    // the failure has to be found in SignatureValue.
    TDFeSSL outra;
    CarregarPfxDaPki(outra, peers::TestPki::Obter().OutraEmpresaPfx);

    // motivo is a piece of text the message must contain, so each kind of damage has to be told
    // apart. Altering DigestValue also changes SignedInfo and therefore breaks the signature, yet
    // the message must name the digest. The malformed case loses the last 3 characters of </NFe>.
    struct Caso {
        const char* nome;
        std::string xml;
        const char* motivo;
    } casos[] = {
        {"valor dentro de infNFe", Trocar(assinado, "<vNF>63.00</vNF>", "<vNF>6.30</vNF>"), "DigestValue"},
        {"atributo de infNFe", Trocar(assinado, "versao=\"4.00\"", "versao=\"4.01\""), "DigestValue"},
        {"texto com entidade", Trocar(assinado, "PÃO &amp; CIA", "PAO &amp; CIA"), "DigestValue"},
        {"DigestValue", Trocar(assinado, digest, digestAlterado), "DigestValue"},
        {"SignatureValue", Trocar(assinado, sigValor, sigAlterada), "SignatureValue"},
        {"certificado de outra empresa", Trocar(assinado, ssl.CertX509Base64(), outra.CertX509Base64()),
         "SignatureValue"},
        {"sem certificado", Trocar(assinado, "<X509Certificate>" + ssl.CertX509Base64() + "</X509Certificate>", ""),
         "X509Certificate"},
        {"sem assinatura", Trocar(assinado, Trecho(assinado, "<Signature ", "</Signature>"), ""),
         "Assinatura não encontrada"},
        {"mal formado", assinado.substr(0, assinado.size() - 3), "XML inválido"},
    };
    for (const auto& c : casos) {
        std::string msg;
        // Trocar returns the text unchanged when it finds nothing to replace. If the test document
        // changes and a case no longer alters it, the signature verifies and this line fails, so
        // the case does not pass by accident.
        EXPECT_FALSE(ssl.VerificarAssinatura(c.xml, msg, "infNFe")) << c.nome;
        EXPECT_NE(msg.find(c.motivo), std::string::npos) << c.nome << ": " << msg;
    }
}

TEST_F(AssinaturaTest, ReferenciaQueNaoApontaParaOElementoERecusada) {
    const std::string assinado = AssinarNFe();
    const std::string infNFe = Trecho(assinado, "<infNFe ", "</infNFe>");
    const std::string id = std::string("NFe") + peers::kChaveNFeTeste;
    // An element that is not the signed one under NFe's first infNFe place:
    // with another Id, the Reference no longer names it.
    const std::string forjado = Trocar(Trocar(infNFe, id, "NFe99999999999999999999999999999999999999999999"),
                                       "<vNF>63.00</vNF>", "<vNF>0.01</vNF>");
    // Signature wrapping: forged element first, the genuine one kept
    // further on under another parent.
    const std::string embrulhado =
        Trocar(assinado, infNFe, forjado + "<infAdic>" + infNFe + "</infAdic>");
    // Forged element with the same Id as the genuine one.
    const std::string duplicado =
        Trocar(assinado, infNFe, Trocar(infNFe, "<vNF>63.00</vNF>", "<vNF>0.01</vNF>") + "<infAdic>" + infNFe +
                                     "</infAdic>");
    // A second Reference to something else.
    const std::string ref = Trecho(assinado, "<Reference ", "</Reference>");
    // The added Reference alters SignedInfo as well, but the expected message is about the number
    // of references and not about the signature value.
    const std::string duasRefs = Trocar(assinado, ref, ref + Trocar(ref, "#" + id, "#outro"));

    // In the wrapped document the genuine infNFe is still present with its digest intact, so a
    // check that merely followed the Id would accept it while a reader taking the first infNFe
    // would see the value 0.01. That is why a second infNFe, or any second element with the signed
    // Id, must be refused for its structure.
    struct Caso {
        const char* nome;
        std::string xml;
        const char* motivo;
    } casos[] = {
        {"outro elemento no lugar", embrulhado, "Mais de um elemento <infNFe>"},
        {"Id duplicado", duplicado, "Mais de um elemento <infNFe>"},
        {"outro elemento com o mesmo Id",
         Trocar(assinado, "</infNFe>", "</infNFe><infAdic Id=\"" + id + "\"/>"), "Mais de um elemento com o Id"},
        {"referência a outro Id", Trocar(assinado, "URI=\"#" + id, "URI=\"#NFe1"), "não aponta para o elemento"},
        {"duas referências", duasRefs, "exatamente uma referência"},
    };
    for (const auto& c : casos) {
        std::string msg;
        EXPECT_FALSE(ssl.VerificarAssinatura(c.xml, msg, "infNFe")) << c.nome;
        EXPECT_NE(msg.find(c.motivo), std::string::npos) << c.nome << ": " << msg;
    }
}

TEST_F(AssinaturaTest, FalhasAoAssinarTemMensagensClaras) {
    const std::string nfe = peers::NFeDeTeste(1);
    // doc names the parent and inf the element to sign inside it, so either one can be the missing
    // part. The DOCTYPE case is built without an XML declaration because a declaration is only
    // allowed at the very start of the text.
    struct Caso {
        const char* nome;
        std::string xml, doc, inf;
        const char* motivo;
    } casos[] = {
        {"elemento ausente", nfe, "NFe", "infEvento", "elemento <infEvento> não encontrado dentro de <NFe>"},
        {"pai diferente", nfe, "evento", "infNFe", "não encontrado dentro de <evento>"},
        {"sem Id", Trocar(nfe, std::string(" Id=\"NFe") + peers::kChaveNFeTeste + "\"", ""), "NFe", "infNFe",
         "sem o atributo Id"},
        {"mal formado", nfe.substr(0, 200), "NFe", "infNFe", "XML inválido: linha 1"},
        {"DOCTYPE", "<!DOCTYPE NFe [<!ENTITY x \"y\">]>" + peers::NFeDeTeste(1, false), "NFe", "infNFe", "DOCTYPE"},
        {"vazio", "", "NFe", "infNFe", "XML inválido"},
    };
    for (const auto& c : casos) {
        // Assinar reports failure by exception, while VerificarAssinatura returns false with a
        // message. The catch is written out, in place of EXPECT_THROW, to examine the text: it
        // must begin with "Erro ao assinar" and contain the specific cause. Reaching ADD_FAILURE
        // means nothing was thrown.
        try {
            ssl.Assinar(c.xml, c.doc, c.inf);
            ADD_FAILURE() << c.nome << ": assinou";
        } catch (const EDFeSSLException& e) {
            EXPECT_NE(std::string(e.what()).find(c.motivo), std::string::npos) << c.nome << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("Erro ao assinar", 0), 0u) << e.what();
        }
    }
}

TEST_F(AssinaturaTest, AntesDeAssinarQueAlteraOTextoDispensaAAssinatura) {
    std::vector<std::string> chamadas;
    // The handler receives the text by reference, and Assinar decides by comparing: a changed text
    // is returned as it is, without a signature from the layer. Only the invoice has number 1234,
    // so the event passes through unchanged and is signed normally. The fixture is created anew
    // for each test, so the handler does not reach the others.
    ssl.AntesDeAssinar = [&](std::string& xml, const std::string& doc, const std::string& inf, const std::string&,
                             const std::string&, const std::string&) {
        chamadas.push_back(doc + "/" + inf);
        if (xml.find("<nNF>1234</nNF>") != std::string::npos) xml = "<assinado-por-fora/>";
    };
    EXPECT_EQ(ssl.Assinar(peers::NFeDeTeste(1), "NFe", "infNFe"), "<assinado-por-fora/>");
    // A handler that leaves the text alone lets the layer sign.
    const std::string assinado = ssl.Assinar(peers::EventoCancelamentoDeTeste(), "evento", "infEvento");
    EXPECT_NE(assinado.find("<SignatureValue>"), std::string::npos);
    // The handler runs once for each signing, in order, even when it takes the signing over.
    EXPECT_EQ(chamadas, (std::vector<std::string>{"NFe/infNFe", "evento/infEvento"}));
}

TEST_F(AssinaturaTest, CertificadoRC2AntigoAssinaEVerifica) {
    TDFeSSL antigo;
    antigo.SetArquivoPFX(Fixture("test_certificate.pfx"));
    antigo.SetSenha("nfephp");
    const std::string assinado = antigo.Assinar(peers::NFeDeTeste(1), "NFe", "infNFe");
    // An RSA-4096 signature has 512 bytes, which take 171 groups of 4 characters: 684.
    EXPECT_EQ(Campo(assinado, "SignatureValue").size(), 684u);   // RSA-4096
    std::string msg;
    // ssl holds another certificate, so this also shows that verification takes the key from the
    // document and not from the loaded PFX.
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "infNFe")) << msg;
}

TEST_F(AssinaturaTest, CadeiaDaAssinaturaConferidaQuandoPedido) {
    const std::string assinado = AssinarNFe(1);
    // No PFX is loaded here: verifying needs only the certificate inside the document and, with
    // the chain check switched on, the CA bundle.
    TDFeSSL verificador;
    verificador.VerificarCadeiaAssinatura = true;
    verificador.PathCABundle = peers::TestPki::Obter().AcPem;
    std::string msg;
    EXPECT_TRUE(verificador.VerificarAssinatura(assinado, msg, "infNFe")) << msg;
    // Only the bundle changes; the document and its signature are the same as before. The new path
    // has to take effect on an object already used, with no result kept from the first call.
    verificador.PathCABundle = peers::TestPki::Obter().OutraAcPem;
    EXPECT_FALSE(verificador.VerificarAssinatura(assinado, msg, "infNFe"));
    EXPECT_NE(msg.find("não confiável"), std::string::npos) << msg;
}

TEST_F(AssinaturaTest, Xmlsec1DoDebianAceitaNossasAssinaturas) {
    if (!TemPrograma("xmlsec1")) GTEST_SKIP() << "xmlsec1 não instalado";
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const auto pasta = std::filesystem::temp_directory_path() / ("dfessl-xmlsec1-" + std::to_string(getpid()));
    std::filesystem::create_directories(pasta);
    const std::string ac = peers::TestPki::Obter().AcPem;
    // Returns the exit status of xmlsec1, 0 when it accepts the file. Without a DTD the tool does
    // not know which attribute is an identifier, so --id-attr names Id on the given element of the
    // invoice namespace; otherwise the "#..." reference could not be resolved.
    auto verificar = [&](const std::string& nome, const std::string& xml, const std::string& elemento) {
        const std::string arq = (pasta / nome).string();
        core::WriteFileAtomic(arq, xml);
        return Rodar({"xmlsec1", "--verify", "--trusted-pem", ac, "--id-attr:Id",
                      "http://www.portalfiscal.inf.br/nfe:" + elemento, arq});
    };
    const std::string nfe = AssinarNFe(10);
    const std::string evento = ssl.Assinar(peers::EventoCancelamentoDeTeste(), "evento", "infEvento");
    EXPECT_EQ(verificar("nfe.xml", nfe, "infNFe"), 0);
    EXPECT_EQ(verificar("evento.xml", evento, "infEvento"), 0);
    // Rebuilt from the template: still accepted.
    std::string reconstruido = peers::NFeDeTeste(10);
    // Puts the rewritten signature just before the closing </NFe>, as the last child.
    reconstruido.insert(reconstruido.size() - 6, SignatureDoTemplate(nfe));
    EXPECT_EQ(verificar("reconstruido.xml", reconstruido, "infNFe"), 0);
    // The tool does reject a changed document (so the checks above mean something).
    EXPECT_NE(verificar("alterado.xml", Trocar(nfe, "<nNF>1234</nNF>", "<nNF>1235</nNF>"), "infNFe"), 0);
    std::filesystem::remove_all(pasta);
}

// Attributes and text holding every character the canonical form or the
// written text escapes, a comment, CDATA and empty elements, in a document
// of one default namespace.
const std::string kPlanoComEscapes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
    "<infNFe versao=\"4.00\" Id=\"NFe5\" b=\"&quot;&#9;&#10;&#13;&gt;&amp;&lt;'\xC3\xA7 \">"
    "<!-- c --><a>&gt;&lt;&amp;&#13;\"'\t\n\xC3\xA7</a><b><![CDATA[<z>&]]]]><![CDATA[>]]></b><c/><d></d></infNFe></NFe>";

// The signed text is what libxml2 writes for the signed tree, whichever way
// it was written: read back and written again by libxml2, it stays the same.
TEST_F(AssinaturaTest, TextoAssinadoEOQueOLibxml2EscreveDaArvore) {
    const std::string nfe = "http://www.portalfiscal.inf.br/nfe";
    for (const std::string& xml :
         {peers::NFeDeTeste(3), peers::NFeDeTeste(3, false), kPlanoComEscapes,
          // No encoding declared: other characters of attributes are written
          // as references.
          "<NFe xmlns=\"" + nfe + "\"><infNFe Id=\"NFe7\" a=\"\xC3\xA7\"><x>\xC3\xA7</x></infNFe></NFe>",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe xmlns=\"" + nfe +
              "\"><infNFe Id=\"NFe8\" a=\"\xE7\"><x>\xE7</x></infNFe></NFe>",
          "<NFe xmlns=\"" + nfe + "\" xmlns:x=\"urn:x\"><infNFe Id=\"NFe9\" x:k=\"v\"><x:e/></infNFe></NFe>"}) {
        const std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
        // Parsing the signed text again gives a tree that owes nothing to the layer's own writer;
        // writing it back must then reproduce the same bytes.
        xmlDocPtr doc = xmlReadMemory(assinado.data(), static_cast<int>(assinado.size()), nullptr, nullptr, 0);
        ASSERT_NE(doc, nullptr) << assinado;
        xmlBufferPtr buf = xmlBufferCreate();
        // The document's own encoding is used for the output, so the ISO-8859-1 case is compared
        // in its original bytes. The declaration is left out because it is compared separately
        // below.
        xmlSaveCtxtPtr s = xmlSaveToBuffer(buf, doc->encoding ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8",
                                           XML_SAVE_NO_DECL);
        // Saves the top-level nodes one by one, so comments or instructions beside the root are
        // included.
        for (xmlNodePtr n = doc->children; n; n = n->next) xmlSaveTree(s, n);
        // Closing the context flushes it; reading the buffer earlier could give a truncated text.
        xmlSaveClose(s);
        const std::string corpo(reinterpret_cast<const char*>(xmlBufferContent(buf)),
                                static_cast<std::size_t>(xmlBufferLength(buf)));
        xmlBufferFree(buf);
        xmlFreeDoc(doc);
        // Searches backwards from the first <NFe for the end of a declaration. Without one the
        // result is npos and the expected prefix is empty, leaving only the body to compare.
        const auto fimDeclaracao = assinado.rfind("?>", assinado.find("<NFe"));
        const std::string declaracao = fimDeclaracao == std::string::npos ? "" : assinado.substr(0, fimDeclaracao + 2);
        EXPECT_EQ(assinado, declaracao + corpo) << xml;
        std::string msg;
        EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "infNFe")) << msg << "\n" << assinado;
    }
}

// Signing applies the template's transforms directly. xmlsec's transform
// chain, run over the same template with the same key, must write the same
// DigestValue and SignatureValue, also for documents with comments,
// processing instructions, CDATA, entities, namespace prefixes, an element
// below the document element and a signature being replaced.
TEST_F(AssinaturaTest, AssinaturaIgualADoEncadeamentoDeTransformadasDoXmlsec) {
    const std::string nfe = "http://www.portalfiscal.inf.br/nfe";
    // Each case gives the text, the parent and the element to sign. Together they vary what
    // canonicalisation must handle: attribute order, line ends, namespaces declared but unused, an
    // empty default namespace, and nodes outside the root.
    const struct {
        std::string xml, doc, elemento;
    } casos[] = {
        {peers::NFeDeTeste(1), "NFe", "infNFe"},
        {peers::NFeDeTeste(30, false), "NFe", "infNFe"},
        {peers::EventoCancelamentoDeTeste(), "evento", "infEvento"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"" + nfe +
             "\"><infNFe Id=\"NFe1\" versao=\"4.00\"><!-- c --><a b=\"x&amp;y&lt;\" a=\"1\">t&amp;&lt;&gt;&#13;\r\n u</a>"
             "<?pi x?><b><![CDATA[<z>&]]></b><c/>  </infNFe></NFe>",
         "NFe", "infNFe"},
        {"<NFe xmlns=\"" + nfe + "\" xmlns:x=\"urn:x\"><infNFe Id=\"NFe2\" x:k=\"v\"><x:e xmlns:y=\"urn:y\">\xC3\xA7\xE2\x82\xAC"
             "</x:e></infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo/></Signature></NFe>",
         "NFe", "infNFe"},
        {"<r><NFe xmlns=\"" + nfe + "\"><infNFe Id=\"NFe3\">\n  <x>1</x>\n</infNFe></NFe></r>", "NFe", "infNFe"},
        {"<?xml version=\"1.0\"?>\n<!-- antes --><NFe xmlns=\"" + nfe +
             "\"><infNFe Id=\"NFe4\" xml:lang=\"pt\"><x xmlns=\"\">1</x></infNFe></NFe>\n<!-- depois -->",
         "NFe", "infNFe"},
        // Plain elements (canonicalised straight from the tree) with every
        // character the canonical form escapes.
        {kPlanoComEscapes, "NFe", "infNFe"},
        {"<NFe xmlns=\"" + nfe + "\"><infNFe Id=\"NFe6\" z=\"1\" a=\"\" B=\"2\"><x> a  b </x><y/></infNFe></NFe>", "NFe",
         "infNFe"},
    };
    const std::string pfx = peers::TestPki::Obter().ClientePfx;
    for (const auto& c : casos) {
        const std::string assinado = ssl.Assinar(c.xml, c.doc, c.elemento);
        xmlDocPtr doc = xmlReadMemory(assinado.data(), static_cast<int>(assinado.size()), nullptr, nullptr, 0);
        ASSERT_NE(doc, nullptr) << c.xml;
        xmlNodePtr sig = xmlSecFindNode(xmlDocGetRootElement(doc), xmlSecNodeSignature, xmlSecDSigNs);
        ASSERT_NE(sig, nullptr) << c.xml;
        // libxml2 does not treat an attribute called Id as an identifier without a DTD, so it is
        // registered by hand for xmlsec to find the "#..." target. The search starts at the
        // signature's parent and not at the root, because in the <r> case NFe is one level down.
        for (xmlNodePtr n = sig->parent->children; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE || !xmlStrEqual(n->name, BAD_CAST c.elemento.c_str())) continue;
            xmlAttrPtr id = xmlHasProp(n, BAD_CAST "Id");
            xmlChar* valor = xmlNodeListGetString(doc, id->children, 1);
            // xmlAddID keeps its own copy of the value, so the string from xmlNodeListGetString is
            // freed here.
            xmlAddID(nullptr, doc, valor, id);
            xmlFree(valor);
        }
        // Only SignedInfo and SignatureValue are rewritten: the key's
        // certificate would be written again into KeyInfo.
        xmlNodePtr keyInfo = xmlSecFindChild(sig, xmlSecNodeKeyInfo, xmlSecDSigNs);
        ASSERT_NE(keyInfo, nullptr);
        // The node must leave the tree before it is freed, or the document would keep a pointer to
        // released memory.
        xmlUnlinkNode(keyInfo);
        xmlFreeNode(keyInfo);
        xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
        // The context takes ownership of the key, and xmlSecDSigCtxDestroy releases it; it must
        // not be freed separately.
        ctx->signKey = xmlSecCryptoAppKeyLoad(pfx.c_str(), xmlSecKeyDataFormatPkcs12, peers::TestPki::Senha, nullptr,
                                              nullptr);
        ASSERT_NE(ctx->signKey, nullptr);
        // Recomputes the digest and the signature inside the existing element, following the
        // transforms and methods already written in its SignedInfo.
        EXPECT_EQ(xmlSecDSigCtxSign(ctx, sig), 0) << c.xml;
        xmlSecDSigCtxDestroy(ctx);
        xmlChar* texto = nullptr;
        int tamanho = 0;
        xmlDocDumpMemory(doc, &texto, &tamanho);
        const std::string refeito(reinterpret_cast<const char*>(texto), static_cast<std::size_t>(tamanho));
        xmlFree(texto);
        xmlFreeDoc(doc);
        // xmlsec breaks long base64 into lines, while the layer writes none. The breaks are
        // dropped before comparing SignatureValue; the digest's 28 characters fit on one line.
        auto semQuebras = [](std::string v) {
            std::erase_if(v, [](char ch) { return ch == '\n' || ch == '\r'; });
            return v;
        };
        // Campo returns an empty string when a tag is missing. Without this check a failed lookup
        // on both sides would compare as equal.
        ASSERT_FALSE(Campo(refeito, "SignatureValue").empty()) << refeito;
        EXPECT_EQ(Campo(assinado, "DigestValue"), Campo(refeito, "DigestValue")) << c.xml;
        // Equal text is possible only because the signature scheme has no random part: the same
        // key over the same SignedInfo gives the same bytes.
        EXPECT_EQ(Campo(assinado, "SignatureValue"), semQuebras(Campo(refeito, "SignatureValue"))) << c.xml;
    }
}

// Signing and validating in one pass gives what Assinar and Validar give.
TEST_F(AssinaturaTest, AssinarEValidarIgualAAssinarDepoisValidar) {
    const std::string schema = Schema("PL_009_V4/nfe_v4.00.xsd");
    // The second document puts a letter in the numeric nNF, so it can be signed but does not
    // satisfy the schema.
    for (const std::string& xml : {peers::NFeDeTeste(3), Trocar(peers::NFeDeTeste(3), "<nNF>1234</nNF>", "<nNF>x</nNF>")}) {
        std::string assinado, msg, msgSeparado;
        const bool valido = ssl.AssinarEValidar(xml, "NFe", "infNFe", schema, assinado, msg);
        // Holds for the invalid document too: the signed text is delivered even when validation
        // then fails.
        EXPECT_EQ(assinado, ssl.Assinar(xml, "NFe", "infNFe"));
        EXPECT_EQ(valido, ssl.Validar(assinado, schema, msgSeparado));
        EXPECT_EQ(msg, msgSeparado);
    }
    // The loop proves only that both routes agree, which would also be true if both were wrong.
    // These calls fix the actual outcome: the first document passes, the second fails with a
    // message naming nNF.
    std::string assinado, msg;
    EXPECT_TRUE(ssl.AssinarEValidar(peers::NFeDeTeste(3), "NFe", "infNFe", schema, assinado, msg)) << msg;
    EXPECT_FALSE(ssl.AssinarEValidar(Trocar(peers::NFeDeTeste(3), "<nNF>1234</nNF>", "<nNF>x</nNF>"), "NFe", "infNFe",
                                     schema, assinado, msg));
    EXPECT_NE(msg.find("nNF"), std::string::npos) << msg;
}

TEST_F(AssinaturaTest, AssinaturasEmVariasThreadsAoMesmoTempo) {
    // Sized before the threads start, so it is never reallocated and each thread writes only to
    // its own element.
    std::vector<std::string> resultados(4);
    std::vector<std::thread> threads;
    // Obtained once up front, so the threads receive only a finished path.
    const std::string pfx = peers::TestPki::Obter().ClientePfx;
    for (std::size_t i = 0; i < resultados.size(); ++i) {
        // i is copied because the loop goes on changing it; the rest is captured by reference and
        // stays alive until the joins. Each thread has its own TDFeSSL, so what is put under
        // strain is the state the libraries share within the process: 4 threads with 5 signings
        // each, on invoices of 1 to 4 items.
        threads.emplace_back([&, i] {
            TDFeSSL local;
            CarregarPfxDaPki(local, pfx);
            for (int k = 0; k < 5; ++k) {
                const std::string assinado = local.Assinar(peers::NFeDeTeste(static_cast<int>(i) + 1), "NFe", "infNFe");
                std::string msg;
                if (!local.VerificarAssinatura(assinado, msg, "infNFe")) {
                    resultados[i] = msg.empty() ? "falhou" : msg;
                    return;
                }
            }
            // Reached only when all 5 rounds verified. A thread that stops earlier leaves its
            // message instead, and the results are checked on the main thread after the joins.
            resultados[i] = "ok";
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : resultados) EXPECT_EQ(r, "ok");
}

} // namespace
