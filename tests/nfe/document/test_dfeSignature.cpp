/*
 * Checks the writer of the XML signature block, first as text and then with real tools. The block
 * is a template: the values may be empty, a signer fills them, and the same values read back must
 * produce a block that still verifies. The text tests pin the unindented and indented forms, the
 * way the reference is derived from the given URI, and the alerts of one call. The last test signs
 * with xmlsec1, reads the values into a new object and verifies the rewritten document.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Files.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/document/dfeSignature.h"
#include "tests/common/TempDir.h"

using namespace nfe;
namespace fs = std::filesystem;

namespace {

// The bare 44-digit key, without the "NFe" that precedes it in the Id of the invoice.
const std::string kChave = "35190611222333000181550010000001021123456780";

using pdvtest::TempDir;

// The block without indentation and with empty values. The empty elements are written as an
// opening and a closing tag, and they must be present because the signer puts its results into
// them.
std::string Modelo(const std::string& uri) {
    return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
           "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
           "<Reference URI=\"" + uri + "\"><Transforms>"
           "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
           "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
           "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
           "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
           "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>";
}

// Discards the output of the command and reports just whether it ended with status 0.
bool Executar(const std::string& comando) { return std::system((comando + " >/dev/null 2>&1").c_str()) == 0; }

} // namespace

TEST(TSignature, ModeloComValoresVazios) {
    TSignature s;
    EXPECT_TRUE(s.GerarXML());
    // With no URI given the reference is the bare prefix "#NFe". Empty values are normal in a
    // template, so they raise no alert either.
    EXPECT_EQ(s.Gerador.ArquivoFormatoXML, Modelo("#NFe"));
    EXPECT_TRUE(s.Gerador.ListaDeAlertas.empty());
}

TEST(TSignature, ModeloIndentado) {
    TSignature s;
    s.URI = kChave;
    s.DigestValue = "ZGln";
    s.SignatureValue = "c2ln";
    s.X509Certificate = "Y2VydA==";
    s.Gerador.Opcoes.IdentarXML = true;
    EXPECT_TRUE(s.GerarXML());
    EXPECT_EQ(s.Gerador.ArquivoFormatoXML,
              "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">\r\n"
              "   <SignedInfo>\r\n"
              "      <CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\r\n"
              "      <SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>\r\n"
              "      <Reference URI=\"#NFe" + kChave + "\">\r\n"
              "         <Transforms>\r\n"
              "            <Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>\r\n"
              "            <Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\r\n"
              "         </Transforms>\r\n"
              "         <DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>\r\n"
              "            <DigestValue>ZGln</DigestValue>\r\n"
              "      </Reference>\r\n"
              "   </SignedInfo>\r\n"
              "   <SignatureValue>c2ln</SignatureValue>\r\n"
              "   <KeyInfo>\r\n"
              "      <X509Data>\r\n"
              "         <X509Certificate>Y2VydA==</X509Certificate>\r\n"
              "      </X509Data>\r\n"
              "   </KeyInfo>\r\n"
              "</Signature>\r\n");
    // The writer goes down several levels and must come back to zero, or the next text from the
    // same generator would start indented.
    EXPECT_EQ(s.Gerador.Opcoes.NivelIdentacao, 0);
}

TEST(TSignature, ReferenciaVemDoIdDoElementoAssinado) {
    struct Caso {
        const char* uri;
        const char* referencia;
    };
    // A bare key gains "#NFe", an Id that already begins with "NFe" or "ID" gains just "#", and a
    // reference that starts with "#" is left alone. That last form matters when a URI read from a
    // signed document is given back.
    const Caso casos[] = {
        {"35190611222333000181550010000001021123456780", "#NFe35190611222333000181550010000001021123456780"},
        {"NFe35190611222333000181550010000001021123456780", "#NFe35190611222333000181550010000001021123456780"},
        {"ID1101113519061122233300018155001000000102112345678001",
         "#ID1101113519061122233300018155001000000102112345678001"},
        {"#ID1101113519061122233300018155001000000102112345678001",
         "#ID1101113519061122233300018155001000000102112345678001"},
        {"ID35190611222333000181550010000000010000000100", "#ID35190611222333000181550010000000010000000100"},
        {"", "#NFe"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.uri);
        TSignature s;
        s.URI = c.uri;
        s.GerarXML();
        EXPECT_EQ(s.ReferenciaURI(), c.referencia);
        TLeitor l;
        // The reference is also read from the generated text, so the value that ReferenciaURI
        // returns and the attribute written cannot drift apart.
        l.Grupo = s.Gerador.ArquivoFormatoXML;
        EXPECT_EQ(l.rAtributo("Reference URI=").AsString(), c.referencia);
    }
}

TEST(TSignature, CertificadoLongoGeraUmAlertaPorChamada) {
    TSignature s;
    s.URI = kChave;
    // Longer than the field allows. The call reports it by returning false and adding one alert,
    // yet the certificate is still written whole, as the search for the 1800 characters confirms.
    s.X509Certificate = std::string(1800, 'A');
    EXPECT_FALSE(s.GerarXML());
    const std::string primeira = s.Gerador.ArquivoFormatoXML;
    ASSERT_EQ(s.Gerador.ListaDeAlertas.size(), 1u);
    EXPECT_NE(s.Gerador.ListaDeAlertas[0].find("XS21/X509Certificate(X509 Certificate) - Tamanho maior que o máximo "
                                               "permitido ["),
              std::string::npos);
    EXPECT_NE(primeira.find("<X509Certificate>" + std::string(1800, 'A') + "</X509Certificate>"), std::string::npos);

    // The same text again, and the alerts describe this call only.
    EXPECT_FALSE(s.GerarXML());
    EXPECT_EQ(s.Gerador.ArquivoFormatoXML, primeira);
    EXPECT_EQ(s.Gerador.ListaDeAlertas.size(), 1u);

    // Once the value fits, the call succeeds and the earlier alert is gone, so a reused object
    // carries no stale result.
    s.X509Certificate = "Y2VydA==";
    EXPECT_TRUE(s.GerarXML());
    EXPECT_TRUE(s.Gerador.ListaDeAlertas.empty());
}

TEST(TSignature, CopiaLevaSoOsValores) {
    TSignature a;
    a.URI = kChave;
    a.DigestValue = "d";
    a.SignatureValue = "s";
    a.X509Certificate = "c";
    a.Gerador.Opcoes.IdentarXML = true;
    // Gives the source a generated text, so that the empty text in the copies means it was left
    // behind.
    a.GerarXML();

    TSignature b;
    // A value unlike the source's, to show that assignment keeps the target's own generator
    // options.
    b.Gerador.Opcoes.TamanhoIdentacao = 7;
    b = a;
    EXPECT_EQ(b.URI, kChave);
    EXPECT_EQ(b.DigestValue, "d");
    EXPECT_EQ(b.SignatureValue, "s");
    EXPECT_EQ(b.X509Certificate, "c");
    EXPECT_FALSE(b.Gerador.Opcoes.IdentarXML);
    EXPECT_EQ(b.Gerador.Opcoes.TamanhoIdentacao, 7);
    EXPECT_EQ(b.Gerador.ArquivoFormatoXML, "");

    TSignature c(a);
    EXPECT_EQ(c.DigestValue, "d");
    EXPECT_EQ(c.Gerador.ArquivoFormatoXML, "");

    c.Clear();
    // Joining the four values tests them together: the result is empty just when Clear emptied
    // each one.
    EXPECT_EQ(c.URI + c.DigestValue + c.SignatureValue + c.X509Certificate, "");
}

// The template is what a real XML-DSig signer fills: a document signed on the
// template, read back into the values and rewritten through the template
// still verifies, for an invoice ("NFe..." Id) and an event ("ID..." Id).
TEST(TSignature, AssinaturaReescritaContinuaValida) {
    if (!Executar("command -v xmlsec1") || !Executar("command -v openssl"))
        GTEST_SKIP() << "xmlsec1 or openssl not installed";
    TempDir dir;
    const std::string chave = dir.path + "/key.pem";
    const std::string cert = dir.path + "/cert.pem";
    // The certificate is self-signed, so the same file later serves as the trusted root. The key
    // has no passphrase, which lets xmlsec1 run without asking for one.
    ASSERT_TRUE(Executar("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + chave + " -out " + cert +
                         " -days 2 -subj /CN=TESTE:11222333000181"));

    struct Caso {
        const char* nome;
        std::string elemento, abertura, fechamento, uriDada;
    };
    const std::string ns = "http://www.portalfiscal.inf.br/nfe";
    // The invoice passes the bare key and the event its complete Id, so both ways of deriving the
    // reference are signed. The signature goes after the signed element, inside the same parent.
    const Caso casos[] = {
        {"nota", "infNFe",
         "<NFe xmlns=\"" + ns + "\"><infNFe versao=\"4.00\" Id=\"NFe" + kChave +
             "\"><ide><natOp>VENDA</natOp></ide></infNFe>",
         "</NFe>", kChave},
        {"evento", "infEvento",
         "<evento xmlns=\"" + ns + "\" versao=\"1.00\"><infEvento Id=\"ID110111" + kChave +
             "01\"><tpEvento>110111</tpEvento><xJust>Teste &amp; cancelamento</xJust></infEvento>",
         "</evento>", "ID110111" + kChave + "01"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Without a DTD, xmlsec1 does not know that Id is an identifier and could not resolve the
        // "#..." reference. The outer spaces let this text stand between other arguments.
        const std::string idAttr = " --id-attr:Id " + ns + ":" + c.elemento + " ";
        TSignature modelo;
        modelo.URI = c.uriDada;
        modelo.GerarXML();
        const std::string arqModelo = dir.path + "/modelo.xml";
        const std::string arqAssinado = dir.path + "/assinado.xml";
        core::WriteFileAtomic(arqModelo, c.abertura + modelo.Gerador.ArquivoFormatoXML + c.fechamento);
        // The certificate after the comma is loaded with the key, which lets the signer fill in
        // X509Certificate.
        ASSERT_TRUE(Executar("xmlsec1 --sign --privkey-pem " + chave + "," + cert + idAttr + "--output " +
                             arqAssinado + " " + arqModelo));
        ASSERT_TRUE(Executar("xmlsec1 --verify --trusted-pem " + cert + idAttr + arqAssinado));

        // Back into the values, as the services layer does after signing.
        TLeitor l;
        l.Grupo = core::ReadFileBytes(arqAssinado);
        TSignature lida;
        // The reference comes back with its "#", and is accepted in that form without a second
        // prefix.
        lida.URI = l.rAtributo("Reference URI=").AsString();
        lida.DigestValue = l.rCampo(TdfeTipoCampo::tcStr, "DigestValue").AsString();
        lida.SignatureValue = l.rCampo(TdfeTipoCampo::tcStr, "SignatureValue").AsString();
        lida.X509Certificate = l.rCampo(TdfeTipoCampo::tcStr, "X509Certificate").AsString();
        // Besides showing that the values were read, this protects the access to the first
        // character of the digest further down.
        ASSERT_FALSE(lida.DigestValue.empty());
        lida.GerarXML();

        const std::string arqReescrito = dir.path + "/reescrito.xml";
        // The signature value is computed over SignedInfo, so the rewritten block has to
        // canonicalise to the same bytes or the next verification fails.
        core::WriteFileAtomic(arqReescrito, c.abertura + lida.Gerador.ArquivoFormatoXML + c.fechamento);
        EXPECT_TRUE(Executar("xmlsec1 --verify --trusted-pem " + cert + idAttr + arqReescrito));

        // A changed digest no longer verifies (the check above means something).
        TSignature errada(lida);
        // Chooses a letter that surely differs from the present one: "A" becomes "B", and anything
        // else becomes "A".
        errada.DigestValue[0] = errada.DigestValue[0] == 'A' ? 'B' : 'A';
        errada.GerarXML();
        core::WriteFileAtomic(arqReescrito, c.abertura + errada.Gerador.ArquivoFormatoXML + c.fechamento);
        EXPECT_FALSE(Executar("xmlsec1 --verify --trusted-pem " + cert + idAttr + arqReescrito));
    }
}
