// A signed invoice read and written again: what the reader takes from it is
// what was signed, and a rewrite keeps what was read (the instants with their
// offsets, a prefixed signature, the Id).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/Files.h"
#include "nfe/document/dfeNFeR.h"
#include "nfe/document/dfeSignature.h"
#include "NFeTestBuilder.h"
#include "tests/common/Processo.h"
#include "tests/common/TempDir.h"

using namespace nfe;
using namespace nfe_teste;

namespace {

// The bytes come back as stored, so text taken from the data file can be compared exactly with
// what the writer produces.
std::string Dados(const std::string& nome) { return core::ReadFileBytes(std::string(PDV_TEST_DATA_DIR) + "/" + nome); }

struct TLido {
    bool ok = false;
    std::vector<std::string> alertas;
};

// Arquivo receives the XML text itself, not a path. The caller's model is filled in place, and the
// outcome comes back in two separate parts: what LerXml returned and the alerts it left. The tests
// with a bad offset or a foreign namespace look only at the alerts.
TLido Ler(TNFe& nfe, const std::string& xml) {
    TNFeR r(nfe);
    r.Leitor.Arquivo = xml;
    TLido l;
    l.ok = r.LerXml();
    l.alertas = r.ListaDeAlertas;
    return l;
}

// Each line gets its own line break, so an empty list gives an empty string. The result serves as
// a failure message and as text to search for an expected alert.
std::string Juntar(const std::vector<std::string>& linhas) {
    std::string r;
    for (const auto& l : linhas) r += l + "\n";
    return r;
}

// The process time zone (TZ) for the life of the object, and the shared
// time-zone setting in the system's mode; both restored at the end.
class TFusoDoProcesso {
public:
    // Everything the destructor needs is saved before anything is changed. The text from getenv is
    // copied into a string because the pointer may no longer be good once setenv replaces the
    // variable.
    explicit TFusoDoProcesso(const char* tz) {
        const char* antes = std::getenv("TZ");
        FTinha = antes != nullptr;
        if (antes) FAntes = antes;
        ObterTimeZoneConf().Ler(FModo, FManual);
        ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzSistema);
        setenv("TZ", tz, 1);
        // The C library takes up the new TZ here; without the call, conversions to local time
        // could go on using the zone it had already loaded.
        tzset();
    }
    // TZ is put back first and reloaded, then the shared setting. The manual offset is handed back
    // only if the earlier mode was manual, and after the mode itself, the same order the
    // contingency invoice uses.
    ~TFusoDoProcesso() {
        if (FTinha)
            setenv("TZ", FAntes.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ObterTimeZoneConf().SetModoDeteccao(FModo);
        if (FModo == TTimeZoneModoDeteccao::tzManual) ObterTimeZoneConf().SetTimeZoneStr(FManual);
    }
    // A copy would restore the environment a second time, possibly while another object still
    // relies on its own zone.
    TFusoDoProcesso(const TFusoDoProcesso&) = delete;
    TFusoDoProcesso& operator=(const TFusoDoProcesso&) = delete;

private:
    // Tells a TZ that was absent from one that was set but empty, since FAntes is empty in both
    // cases. Absent means the destructor removes the variable.
    bool FTinha = false;
    std::string FAntes;
    TTimeZoneModoDeteccao FModo{};
    std::string FManual;
};

// A complete 4.00 invoice signed with the issuer's test certificate.
std::string NotaAssinada() {
    // The zone setting is fixed before anything is written, so the offsets in the signed text
    // don't depend on the machine. The check on the writing is an EXPECT because the fatal ASSERT
    // macros can't be used in a function that returns a value.
    FixarFusoHorario();
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    const TResultado r = Escrever(nfe);
    EXPECT_TRUE(r.ok) << r.Alertas();
    return Assinar(r.xml);
}

} // namespace

// ---------------------------------------------------------------------------
// Forgeries built from a genuinely signed invoice. Each is either refused by
// the signature check, or verifies and then reads as the signed document.

TEST(DocumentoAssinadoForjado, RecusadoOuLidoComoFoiAssinado) {
    // The genuine document is verified first, so a refusal further down comes from the change made
    // to it and not from a bad starting point.
    const std::string assinado = NotaAssinada();
    std::string msg;
    ASSERT_TRUE(Assinador()->VerificarAssinatura(assinado, msg, "infNFe")) << msg;

    TNFe genuina;
    ASSERT_TRUE(Ler(genuina, assinado).ok);
    const std::string vNF = "<vNF>21.00</vNF>";
    // Most of the cases are made by replacing this exact text. If the total were written
    // differently they would no longer carry the change they describe, so the test stops here.
    ASSERT_NE(assinado.find(vNF), std::string::npos);
    // These two texts serve twice: as the search text for building the cases, and as the expected
    // result when an accepted case is written again.
    const std::string infNFe = Elemento(assinado, "infNFe");
    const std::string signature = Elemento(assinado, "Signature");
    const std::string id = genuina.infNFe.ID;
    const std::string certificado = Assinador()->CertX509Base64();
    ASSERT_EQ(genuina.signature.X509Certificate, certificado);
    // Another company's certificate: the victim the forger would name.
    platform::TDFeSSL vitima;
    vitima.SetArquivoPFX(CaminhoCertificado("novo_cert_cpf_90483926086_minhasenha.pfx"));
    vitima.SetSenha("minhasenha");
    const std::string certificadoVitima = vitima.CertX509Base64();
    // With equal certificates, swapping one for the other would change nothing and the cases built
    // on it would prove nothing.
    ASSERT_NE(certificadoVitima, certificado);

    // The genuine element with a smaller total and another Id.
    const std::string forjado =
        Trocar(Trocar(infNFe, vNF, "<vNF>0.01</vNF>"), id, "NFe" + std::string(44, '9'));
    // Keeping the Id gives a document with two elements that the same signature reference could
    // name.
    const std::string forjadoMesmoId = Trocar(infNFe, vNF, "<vNF>0.01</vNF>");

    // Expected results follow from what is signed. Canonical XML without comments drops a comment
    // and evens out blanks inside tags, so those cases verify. Inside infNFe, a processing
    // instruction stays and CDATA turns into plain text, so the digest changes. Content added
    // outside infNFe isn't covered by the digest: it may verify, and then the reader has to ignore
    // it. For cases that verify, motivo is empty and isn't consulted.
    struct Caso {
        const char* nome;
        std::string xml;
        const char* elemento;   // the name given to the check ("" for none)
        bool verifica;
        const char* motivo;     // of the refusal
    } casos[] = {
        {"comentário com vNF falso antes do verdadeiro", Trocar(assinado, vNF, "<!--<vNF>0.01</vNF>-->" + vNF),
         "infNFe", true, ""},
        {"comentário com vNF falso, sem nome", Trocar(assinado, vNF, "<!--<vNF>0.01</vNF>-->" + vNF), "", true, ""},
        {"instrução de processamento com vNF falso", Trocar(assinado, vNF, "<?x <vNF>0.01</vNF>?>" + vNF), "infNFe",
         false, "DigestValue"},
        {"CDATA com vNF falso", Trocar(assinado, vNF, "<![CDATA[<vNF>0.01</vNF>]]>" + vNF), "infNFe", false,
         "DigestValue"},
        {"infNFe forjado em comentário antes do genuíno", Trocar(assinado, infNFe, "<!--" + forjado + "-->" + infNFe),
         "infNFe", true, ""},
        {"infNFe forjado em instrução de processamento antes do genuíno",
         Trocar(assinado, infNFe, "<?x " + forjado + "?>" + infNFe), "infNFe", true, ""},
        {"brancos dentro das marcas", Trocar(assinado, vNF, "<vNF >21.00</vNF\n>"), "infNFe", true, ""},
        {"grupo total forjado fora do infNFe",
         Trocar(assinado, infNFe, "<total><ICMSTot><vNF>0.01</vNF></ICMSTot></total>" + infNFe), "infNFe", true, ""},
        {"texto com Id forjado antes do infNFe",
         Trocar(assinado, infNFe, "<xTexto>infNFe Id=\"NFe" + std::string(44, '9') + "\"</xTexto>" + infNFe),
         "infNFe", true, ""},
        {"assinado movido para dentro de outro elemento, forjado no documento",
         Trocar(assinado, infNFe + signature, "<infAdic>" + infNFe + signature + "</infAdic>" + forjado), "infNFe",
         false, "Mais de um elemento <infNFe>"},
        {"assinado movido mais fundo, forjado com o mesmo Id no documento",
         Trocar(assinado, infNFe + signature,
                forjadoMesmoId + "<infAdic><obs>" + infNFe + signature + "</obs></infAdic>"),
         "infNFe", false, "Mais de um elemento <infNFe>"},
        {"infNFe extra sem assinatura depois da Signature", Trocar(assinado, signature, signature + forjado), "infNFe",
         false, "Mais de um elemento <infNFe>"},
        {"primeira Signature em outro lugar",
         Trocar(assinado, infNFe + signature, forjado + "<infAdic>" + infNFe + signature + "</infAdic>"), "", false,
         "Mais de um elemento <infNFe>"},
        {"Signature só abaixo do documento",
         Trocar(assinado, infNFe + signature, forjado + "<a><b>" + infNFe + signature + "</b></a>"), "", false,
         "Assinatura não encontrada"},
        {"Signature antes do elemento assinado", Trocar(assinado, infNFe + signature, signature + infNFe), "infNFe",
         false, "deve vir depois"},
        {"duas Signature", Trocar(assinado, signature, signature + signature), "infNFe", false,
         "Mais de uma assinatura"},
        {"Signature falsa com o certificado da vítima no infNFeSupl",
         Trocar(assinado, signature,
                "<infNFeSupl><qrCode><![CDATA[x]]></qrCode>" +
                    Trocar(signature, certificado, certificadoVitima) + "</infNFeSupl>" + signature),
         "infNFe", true, ""},
        {"Signature falsa com o certificado da vítima em comentário",
         Trocar(assinado, signature, "<!--" + Trocar(signature, certificado, certificadoVitima) + "-->" + signature),
         "infNFe", true, ""},
        {"KeyInfo com dois certificados, o da vítima primeiro",
         Trocar(assinado, "<X509Certificate>" + certificado,
                "<X509Certificate>" + certificadoVitima + "</X509Certificate><X509Certificate>" + certificado),
         "infNFe", false, "exatamente um certificado"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string motivo;
        const bool valido = Assinador()->VerificarAssinatura(c.xml, motivo, c.elemento);
        EXPECT_EQ(valido, c.verifica) << motivo;
        // A refused document is never read. The reason must contain the expected fragment, so a
        // refusal for some other cause fails the test too.
        if (!valido) {
            EXPECT_NE(motivo.find(c.motivo), std::string::npos) << motivo;
            continue;
        }
        // A valid signature isn't enough: the reader must pick the same element the signature
        // covers. A reader that took the first vNF in the text would get 0.01 instead of 21.00 in
        // the comment cases.
        TNFe lida;
        const TLido l = Ler(lida, c.xml);
        EXPECT_TRUE(l.ok) << Juntar(l.alertas);
        EXPECT_EQ(lida.infNFe.ID, id);
        EXPECT_EQ(lida.Total.ICMSTot.vNF, genuina.Total.ICMSTot.vNF);
        EXPECT_EQ(lida.signature.X509Certificate, certificado);
        // Read as the genuine document, it is written as the genuine one.
        const TResultado reescrita = Escrever(lida);
        // Comparing inside EXPECT_TRUE keeps a failure from printing both elements in full.
        EXPECT_TRUE(Elemento(reescrita.xml, "infNFe") == infNFe);
        EXPECT_TRUE(Elemento(reescrita.xml, "Signature") == signature);
    }
}

// ---------------------------------------------------------------------------
// The instants and their offsets survive read and write in any process zone.

TEST(DocumentoAssinadoReescrito, DatasGuardamOInstanteEOFusoEmQualquerFusoDoProcesso) {
    // A real 4.00 invoice (-03:00) and one with a contingency time and a
    // summer-time offset, written under a manual setting.
    std::string contingencia;
    {
        // The -02:00 set below differs from the -03:00 of the external invoice, so one fixed
        // offset could not satisfy both documents. The protocol fields are filled so that dhRecbto
        // appears in the text.
        TNFe nfe;
        Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
        nfe.Ide.tpEmis = TdfeTipoEmissao::teSVCAN;
        nfe.Ide.dhCont = core::EncodeDateTime(2017, 11, 19, 9, 0, 0);
        nfe.Ide.xJust = "Servidor da SEFAZ fora do ar";
        nfe.procNFe.nProt = "135170000123456";
        nfe.procNFe.chNFe = std::string(44, '1');
        nfe.procNFe.dhRecbto = core::EncodeDateTime(2017, 11, 19, 10, 16, 0);
        nfe.procNFe.cStat = 100;
        ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
        ObterTimeZoneConf().SetTimeZoneStr("-02:00");
        contingencia = Escrever(nfe).xml;
        // The shared setting outlives this block, so it is put back before the reading starts; the
        // -02:00 must then come from the document.
        FixarFusoHorario();
    }
    // Confirms that both times are in the text with the manual offset, so the comparisons in the
    // loop have something real to work on.
    ASSERT_NE(contingencia.find("<dhCont>2017-11-19T09:00:00-02:00</dhCont>"), std::string::npos);
    ASSERT_NE(contingencia.find("<dhRecbto>2017-11-19T10:16:00-02:00</dhRecbto>"), std::string::npos);

    const std::string externa = Dados("nfeProc_v400_externa.xml");
    // In TZ the sign is the reverse of the one in the XML: JST-9 is nine hours ahead of UTC and
    // BRT3 is three behind. On 19 November 2017 the third entry is past its summer time and stands
    // at -05:00. None of the four gives -02:00 on that date, so the contingency invoice can't pass
    // by using the process zone.
    for (const char* tz : {"UTC0", "JST-9", "EST5EDT,M3.2.0,M11.1.0", "BRT3"}) {
        // Lives for one turn of the loop: its destructor restores the earlier zone before the next
        // object saves the state.
        TFusoDoProcesso fuso(tz);
        // The list needs a single pointer type. contingencia isn't const while externa is, hence
        // the cast.
        for (const std::string* original : {&externa, static_cast<const std::string*>(&contingencia)}) {
            SCOPED_TRACE(std::string(tz) + (original == &externa ? " externa" : " contingência"));
            TNFe nfe;
            const TLido l = Ler(nfe, *original);
            EXPECT_TRUE(l.ok) << Juntar(l.alertas);
            const TResultado r = Escrever(nfe);
            for (const char* tag : {"dhEmi", "dhSaiEnt", "dhCont", "dhRecbto"}) {
                // The element is compared as text, not as an instant: 10:15:00-03:00 rewritten as
                // 13:15:00+00:00 is the same moment but would fail.
                const std::string antes = Elemento(*original, tag);
                EXPECT_EQ(Elemento(r.xml, tag), antes) << tag;
            }
        }
    }
}

// The offset is kept in the model as text, apart from the date. An empty one means that the writer
// falls back to the shared setting, which is fixed here before the base document is written.
TEST(DocumentoAssinadoReescrito, FusoLidoComODocumentoOsEscreve) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    FixarFusoHorario();
    const std::string base = Escrever(nfe).xml;
    const std::string dhEmi = Elemento(base, "dhEmi");
    // Pins the exact element that each case replaces, and shows that the fallback offset is
    // -03:00.
    ASSERT_EQ(dhEmi, "<dhEmi>2017-11-19T10:15:00-03:00</dhEmi>");

    // Z comes back as +00:00 and the .250 fraction is dropped. A missing offset is accepted
    // silently, while +25:00 and a detached -03 raise an alert. In those three cases fuso is
    // empty, the local time stays 10:15:00 and -03:00 is written.
    struct Caso {
        const char* escrito;
        const char* fuso;        // kept by the model
        const char* reescrito;   // written back
        bool alerta;
    } casos[] = {
        {"2017-11-19T10:15:00+05:30", "+05:30", "2017-11-19T10:15:00+05:30", false},
        {"2017-11-19T10:15:00Z", "+00:00", "2017-11-19T10:15:00+00:00", false},
        {"2017-11-19T10:15:00.250-02:00", "-02:00", "2017-11-19T10:15:00-02:00", false},
        // Without an offset the setting's is written.
        {"2017-11-19T10:15:00", "", "2017-11-19T10:15:00-03:00", false},
        {"2017-11-19T10:15:00+25:00", "", "2017-11-19T10:15:00-03:00", true},
        {"2017-11-19T10:15:00 -03", "", "2017-11-19T10:15:00-03:00", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.escrito);
        TNFe lida;
        const TLido l = Ler(lida, Trocar(base, dhEmi, std::string("<dhEmi>") + c.escrito + "</dhEmi>"));
        EXPECT_EQ(lida.Ide.dEmiFuso, c.fuso);
        // Checked in both directions: an unexpected alert on a good offset fails just as a missing
        // one on a bad offset does.
        EXPECT_EQ(!l.alertas.empty(), c.alerta) << Juntar(l.alertas);
        if (c.alerta) {
            EXPECT_NE(Juntar(l.alertas).find("Tag <dhEmi> com fuso horário inválido"), std::string::npos);
        }
        EXPECT_EQ(Elemento(Escrever(lida).xml, "dhEmi"), std::string("<dhEmi>") + c.reescrito + "</dhEmi>");
    }
}

// ---------------------------------------------------------------------------
// A signature written with a namespace prefix.

TEST(DocumentoAssinadoReescrito, AssinaturaComPrefixoLidaEEscritaIgual) {
    // The signature has to come from a program independent of the code under test, so without it
    // the test is skipped, not failed.
    if (!pdvtest::TemPrograma("xmlsec1")) GTEST_SKIP() << "xmlsec1 não instalado";
    FixarFusoHorario();
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    std::string xml = Escrever(nfe).xml;

    // The template in the prefixed form, signed by the independent tool;
    // the certificate goes into KeyInfo afterwards (outside what is signed).
    TSignature modelo;
    modelo.URI = nfe.infNFe.ID;
    modelo.Prefixo = "ns1";
    modelo.GerarXML();
    std::string tmpl = modelo.Gerador.ArquivoFormatoXML;
    // KeyInfo is taken out so the tool signs without a certificate slot to fill.
    const std::string keyInfo = Elemento(tmpl, "ns1:KeyInfo");
    ASSERT_FALSE(keyInfo.empty()) << tmpl;
    tmpl = Trocar(tmpl, keyInfo, "");
    // Searching backwards from position 0 can only match at the very start, so this tests how the
    // text begins: the prefix is declared on Signature itself and SignedInfo follows directly.
    ASSERT_EQ(tmpl.rfind("<ns1:Signature xmlns:ns1=\"http://www.w3.org/2000/09/xmldsig#\"><ns1:SignedInfo>", 0), 0u)
        << tmpl;
    // Placed just before the closing tag, the signature comes after infNFe, the order the
    // signature check demands.
    xml = Trocar(xml, "</NFe>", tmpl + "</NFe>");

    pdvtest::TempDir pasta("nfe-prefixo");
    const std::string entrada = pasta.path + "/modelo.xml";
    const std::string saida = pasta.path + "/assinado.xml";
    core::WriteFileAtomic(entrada, xml);
    // Without a DTD, the tool doesn't know that Id is an identifier. The id-attr option names the
    // attribute and its element with namespace; otherwise the reference to the invoice's Id could
    // not be resolved.
    ASSERT_EQ(pdvtest::Rodar({"xmlsec1", "--sign", "--pkcs12",
                              CaminhoCertificado("novo_cert_cnpj_06157250000116_senha_minhasenha.pfx"), "--pwd",
                              "minhasenha", "--id-attr:Id", "http://www.portalfiscal.inf.br/nfe:infNFe", "--output",
                              saida, entrada}),
              0);
    std::string assinado = core::ReadFileBytes(saida);
    // The tool breaks base64 into lines; the signature value lies outside
    // what is signed.
    const std::string valor = Elemento(assinado, "ns1:SignatureValue");
    // Only SignatureValue is rejoined. DigestValue sits inside SignedInfo, and changing its text
    // after signing would invalidate the signature.
    std::string compacto;
    for (char ch : valor)
        if (ch != '\n' && ch != '\r') compacto += ch;
    assinado = Trocar(assinado, valor, compacto);
    const std::string certificado = Assinador()->CertX509Base64();
    // Exactly one certificate goes in, after SignatureValue; the check refuses a KeyInfo with two.
    assinado = Trocar(assinado, "</ns1:Signature>",
                      "<ns1:KeyInfo><ns1:X509Data><ns1:X509Certificate>" + certificado +
                          "</ns1:X509Certificate></ns1:X509Data></ns1:KeyInfo></ns1:Signature>");
    std::string msg;
    // Verified before it is read, so later failures point to the reader or the writer and not to
    // how this document was put together.
    ASSERT_TRUE(Assinador()->VerificarAssinatura(assinado, msg, "infNFe")) << msg;

    TNFe lida;
    const TLido l = Ler(lida, assinado);
    EXPECT_TRUE(l.ok) << Juntar(l.alertas);
    EXPECT_EQ(lida.signature.Prefixo, "ns1");
    EXPECT_EQ(lida.signature.X509Certificate, certificado);
    // The template was given the bare Id; the URI read back has the # of a reference within the
    // same document.
    EXPECT_EQ(lida.signature.URI, "#" + nfe.infNFe.ID);
    // Base64 of a 20-byte SHA-1 digest: 7 groups of 4 characters make 28. A stray line break would
    // make it longer.
    EXPECT_EQ(lida.signature.DigestValue.size(), 28u);

    const TResultado reescrita = Escrever(lida);
    EXPECT_TRUE(reescrita.ok) << reescrita.Alertas();
    EXPECT_EQ(Elemento(reescrita.xml, "ns1:Signature"), Elemento(assinado, "ns1:Signature"));
    // An equal Signature element says nothing about infNFe. Verifying again recomputes the digest,
    // so it shows that the invoice was also rewritten without a signed change, with and without
    // the element's name given.
    EXPECT_TRUE(Assinador()->VerificarAssinatura(reescrita.xml, msg, "infNFe")) << msg;
    EXPECT_TRUE(Assinador()->VerificarAssinatura(reescrita.xml, msg)) << msg;
}

TEST(DocumentoAssinadoReescrito, PrefixoForaDoNamespaceDaAssinaturaEAlertado) {
    const std::string assinado = NotaAssinada();
    std::string xml = assinado;
    // Every tag is matched together with the space or bracket that ends its name, so Signature
    // doesn't catch SignatureMethod, nor Transform catch Transforms.
    for (const char* nome : {"Signature", "SignedInfo", "CanonicalizationMethod", "SignatureMethod", "Reference",
                             "Transforms", "Transform", "DigestMethod", "DigestValue", "SignatureValue", "KeyInfo",
                             "X509Data", "X509Certificate"}) {
        xml = core::StringReplaceAll(xml, std::string("<") + nome + " ", std::string("<ds:") + nome + " ");
        xml = core::StringReplaceAll(xml, std::string("<") + nome + ">", std::string("<ds:") + nome + ">");
        xml = core::StringReplaceAll(xml, std::string("</") + nome + ">", std::string("</ds:") + nome + ">");
    }
    const std::string declaracao = "<ds:Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">";
    // At this point ds is used but declared nowhere, as the element still has only the default
    // namespace. Both readings below replace this opening tag, so it must be present.
    ASSERT_NE(xml.find(declaracao), std::string::npos);

    // Declared above the element, the prefix is found there.
    TNFe lida;
    // Only the reader is exercised here; the altered document isn't put through the signature
    // check.
    TLido l = Ler(lida, Trocar(Trocar(xml, declaracao, "<ds:Signature>"), "<NFe ",
                               "<NFe xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "));
    EXPECT_TRUE(l.ok) << Juntar(l.alertas);
    EXPECT_EQ(lida.signature.Prefixo, "ds");
    // The opening tag SignatureValue with its brackets takes 16 characters. The 344 after it are
    // base64 of a 256-byte signature: 86 groups of 4.
    EXPECT_EQ(lida.signature.SignatureValue, Elemento(assinado, "SignatureValue").substr(16, 344));

    TNFe outra;
    l = Ler(outra, Trocar(xml, declaracao, "<ds:Signature xmlns:ds=\"http://exemplo/outro\">"));
    // The whole list is compared, so this must be the only alert.
    EXPECT_EQ(l.alertas,
              std::vector<std::string>{"Assinatura <ds:Signature> fora do namespace da assinatura digital: "
                                       "http://exemplo/outro"});
}

// ---------------------------------------------------------------------------
// The Id read is never changed without a word.

TEST(DocumentoAssinadoReescrito, ChaveRefeitaDiferenteDoIdLidoEAlertada) {
    // Writing builds the key again from the invoice's fields, and IDLido keeps the Id as it was
    // read. The test first shows that an unchanged invoice passes, so the later failure comes from
    // the changed number alone.
    const std::string assinado = NotaAssinada();
    TNFe lida;
    ASSERT_TRUE(Ler(lida, assinado).ok);
    EXPECT_EQ(lida.infNFe.IDLido, lida.infNFe.ID);
    TResultado igual = Escrever(lida);
    EXPECT_TRUE(igual.ok) << igual.Alertas();

    // The invoice number is part of the key, so the rebuilt Id no longer matches IDLido.
    lida.Ide.nNF += 1;
    const TResultado r = Escrever(lida);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.TemAlerta("difere do Id lido do documento (" + lida.infNFe.IDLido + ")")) << r.Alertas();
    // A copy of the model remembers it too.
    TNFe copia(lida);
    // The copy is made after the failed write, so it shows that IDLido is carried over and still
    // compared.
    EXPECT_FALSE(Escrever(copia).ok);

    // A model that was not read has nothing to compare with.
    TNFe nova;
    Preencher(nova, {55, 4.0, TdfeCRT::crtRegimeNormal});
    EXPECT_TRUE(Escrever(nova).ok);
    // The first write already gave this model an Id. The second must still pass with a new number,
    // because an Id made by writing doesn't count as one that was read.
    nova.Ide.nNF += 1;
    EXPECT_TRUE(Escrever(nova).ok);
}
