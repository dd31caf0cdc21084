/*
 * Exercises the wrapper that joins an invoice and its protocol into one nfeProc document. The
 * protocol can arrive as text in memory, inside a receipt reply file, inside a situation reply
 * file, or be built from separate properties, and the tests take these roads in turn. A successful
 * run is checked by comparing the whole output text with fixture pieces put together by the
 * helpers below. A failed run is checked by its exact list of alerts and by the previous output
 * staying in place. The remaining tests cover file names, copying, and finding the key and the NFe
 * element in loose text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/document/dfeProcNFe.h"
#include "tests/common/TempDir.h"

using namespace nfe;
namespace fs = std::filesystem;

namespace {

// The fixture invoice carries K2. K1 and K2 differ in the invoice number, 101 against 102, and in
// the final digit, so a mix-up between neighbouring invoices shows in the comparisons.
const std::string K1 = "35190611222333000181550010000001011123456782";
const std::string K2 = "35190611222333000181550010000001021123456780";
// A key issued in Amazonas (state 13).
const std::string K3 = "13190611222333000181550010000001031123456780";
// The expected start of an unindented result. Declaration and root tag stand together without a
// line break, and the attribute order counts because the tests compare complete strings.
const std::string kCabecalho =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
// Puts the four parts of an alert between bars, so an expected alert reads as id, tag, description
// and message, as in "XR06|PROTOCOLO|PROTOCOLO|Nenhum valor informado".
const std::string kFormato = "%ID%|%TAG%|%DESCRICAO%|%MSG%";

using Alertas = std::vector<std::string>;

std::string Caminho(const std::string& nome) { return std::string(PDV_TEST_DATA_DIR) + "/" + nome; }
std::string Dados(const std::string& nome) { return core::ReadFileBytes(Caminho(nome)); }

// The NFe element of the invoice fixture, and the protocol groups of the
// receipt reply fixture, as they stand in the files.
std::string ElementoNFe() {
    // Cuts from the opening tag through the closing one; the 6 is the length of "</NFe>". The
    // fixture must keep xmlns as the first attribute of NFe, or the search finds nothing and
    // substr throws.
    std::string xml = Dados("nfe_autorizavel.xml");
    size_t i = xml.find("<NFe xmlns");
    return xml.substr(i, xml.find("</NFe>") + 6 - i);
}
// Items count from 1. In the fixture, group 1 belongs to another invoice and group 2 to the
// invoice with K2, which is why the successful cases use 2 and the mismatch case uses 1.
std::string Protocolo(int item) {
    TLeitor l;
    l.Arquivo = Dados("retConsReciNFe_dois_protocolos.xml");
    return l.rExtrai(1, "protNFe", "", item);
}

using pdvtest::TempDir;

// The state time-zone rule for the duration of a test.
struct FusoDFe {
    TTimeZoneModoDeteccao modo;
    std::string texto;
    // The time-zone configuration is shared by the whole process, so the mode and text in force
    // are read before the switch to the rule by state.
    FusoDFe() {
        ObterTimeZoneConf().Ler(modo, texto);
        ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzDFE);
    }
    // Runs also when an ASSERT leaves the test early, so later tests do not inherit the rule by
    // state. The saved text is put back just for the manual mode, after the mode itself.
    ~FusoDFe() {
        ObterTimeZoneConf().SetModoDeteccao(modo);
        if (modo == TTimeZoneModoDeteccao::tzManual) ObterTimeZoneConf().SetTimeZoneStr(texto);
    }
};

TProcNFe NovoProc() {
    TProcNFe p;
    p.Versao = "4.00";
    p.Gerador.Opcoes.FormatoAlerta = kFormato;
    return p;
}

bool BemFormado(const std::string& xml, const std::string& pasta) {
    // Without xmllint on the machine the answer is true, so the check adds nothing there instead
    // of failing the test.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return true;
    const std::string arq = pasta + "/bem-formado.xml";
    core::WriteFileAtomic(arq, xml);
    return std::system(("xmllint --noout " + arq + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

TEST(TProcNFe, EmMemoria) {
    TempDir dir;
    TProcNFe p = NovoProc();
    // Declaration before the invoice and a comment after it are dropped.
    p.XML_NFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + ElementoNFe() + "\r\n<!-- fim -->";
    // Group 2 matches the key of the fixture invoice; the wrapper compares the two keys before
    // joining the parts.
    p.XML_prot = Protocolo(2);
    ASSERT_TRUE(p.GerarXML()) << core::JoinLines(p.Gerador.ListaDeAlertas);
    // The invoice must come through byte for byte, because a change inside a signed element would
    // break its signature. Comparing the full text catches even a moved space.
    EXPECT_EQ(p.Gerador.ArquivoFormatoXML, kCabecalho + ElementoNFe() + Protocolo(2) + "</nfeProc>");
    EXPECT_TRUE(BemFormado(p.Gerador.ArquivoFormatoXML, dir.path));

    // A second call wraps the same parts again.
    ASSERT_TRUE(p.GerarXML());
    // The output equals that of the first call, so GerarXML neither appends to its earlier text
    // nor wraps an nfeProc inside another.
    EXPECT_EQ(p.Gerador.ArquivoFormatoXML, kCabecalho + ElementoNFe() + Protocolo(2) + "</nfeProc>");

    TProcNFe ind = NovoProc();
    // Indentation adds line breaks after the declaration, after the root tag and after the closing
    // tag. The invoice and the protocol between them stay on one line, untouched.
    ind.Gerador.Opcoes.IdentarXML = true;
    ind.XML_NFe = ElementoNFe();
    ind.XML_prot = Protocolo(2);
    ASSERT_TRUE(ind.GerarXML());
    EXPECT_EQ(ind.Gerador.ArquivoFormatoXML,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">\r\n" +
                  ElementoNFe() + Protocolo(2) + "</nfeProc>\r\n");
}

TEST(TProcNFe, EmMemoriaFalhas) {
    struct Caso {
        const char* nome;
        std::string nfe, prot;
        Alertas alertas;
    };
    // A protocol with another key and a protocol with no key give the same alert. The last two
    // rows carry the right key in infNFe and still fail: a lower-case nfe is not the invoice
    // element, and an NFe that is never closed cannot be cut out.
    const Caso casos[] = {
        {"protocolo de outra nota", ElementoNFe(), Protocolo(1),
         {"XR01|PROTOCOLO/NFe|Chave de acesso do protocolo|Conteúdo inválido"}},
        {"protocolo sem chave", ElementoNFe(), "<protNFe versao=\"4.00\"><infProt><nProt>1</nProt></infProt></protNFe>",
         {"XR01|PROTOCOLO/NFe|Chave de acesso do protocolo|Conteúdo inválido"}},
        {"so a nota", ElementoNFe(), "", {"XR06|PROTOCOLO|PROTOCOLO|Nenhum valor informado"}},
        {"so o protocolo", "", Protocolo(2), {"XR04|NFE|NFE|Nenhum valor informado"}},
        {"nota sem elemento NFe", "<nfe><infNFe Id=\"NFe" + K2 + "\"/></nfe>", Protocolo(2),
         {"XR04|NFE|NFE|Conteúdo inválido"}},
        {"nota sem fechamento", "<NFe xmlns=\"x\"><infNFe Id=\"NFe" + K2 + "\">", Protocolo(2),
         {"XR04|NFE|NFE|Conteúdo inválido"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TProcNFe p = NovoProc();
        // A marker for the earlier output: a failed run must leave it as it was, so a caller never
        // finds a half-written document there.
        p.Gerador.ArquivoFormatoXML = "ANTERIOR";
        p.XML_NFe = c.nfe;
        p.XML_prot = c.prot;
        // Nothing is read from files in memory mode.
        p.PathNFe = Caminho("nfe_autorizavel.xml");
        // Together the two files would make a valid pair. If the wrapper fell back on them when
        // one text is empty, the rows with just the invoice or just the protocol would succeed.
        p.PathRetConsReciNFe = Caminho("retConsReciNFe_dois_protocolos.xml");
        EXPECT_FALSE(p.GerarXML());
        EXPECT_EQ(p.Gerador.ListaDeAlertas, c.alertas);
        EXPECT_EQ(p.Gerador.ArquivoFormatoXML, "ANTERIOR");
    }
}

TEST(TProcNFe, ArquivoDeRecibo) {
    // The caller's protocol number must not pick the first group: only the
    // group of this invoice's key is taken.
    TProcNFe p = NovoProc();
    p.PathNFe = Caminho("nfe_autorizavel.xml");
    p.PathRetConsReciNFe = Caminho("retConsReciNFe_dois_protocolos.xml");
    p.nProt = "999";
    ASSERT_TRUE(p.GerarXML()) << core::JoinLines(p.Gerador.ListaDeAlertas);
    // The key was not set by the test: GerarXML fills it from the invoice file and then uses it to
    // choose the group in the reply.
    EXPECT_EQ(p.chNFe, K2);
    // The "999" given by the caller is replaced by the number found in the chosen group, so after
    // a successful run the property agrees with the XML.
    EXPECT_EQ(p.nProt, "135190000000102");
    EXPECT_EQ(p.XML_prot, Protocolo(2));
    EXPECT_EQ(p.Gerador.ArquivoFormatoXML, kCabecalho + ElementoNFe() + Protocolo(2) + "</nfeProc>");
}

TEST(TProcNFe, ArquivosQueFalham) {
    struct Caso {
        const char* nome;
        std::string nfe, recibo, situacao, nProt;
        Alertas alertas;
    };
    const std::string nfe = Caminho("nfe_autorizavel.xml");
    const std::string semProt = "XR01|PROTOCOLO/NFe|Numero do protocolo|Nenhum valor informado";
    // A protocol number given by the caller does not stand in for a missing group. With no invoice
    // there is no key to match, so that row lists the missing file, the missing key and the
    // missing protocol, the last one twice. Giving both reply files at once is refused rather than
    // resolved by preference. With neither reply the properties are used, and an empty nProt stops
    // the run.
    const Caso casos[] = {
        {"recibo so de outra nota", nfe, Caminho("retConsReciNFe_outra_nota.xml"), "", "", {semProt}},
        {"recibo so de outra nota com numero dado", nfe, Caminho("retConsReciNFe_outra_nota.xml"), "", "999",
         {semProt}},
        {"nota ausente com protocolo no recibo", Caminho("nao-existe.xml"),
         Caminho("retConsReciNFe_dois_protocolos.xml"), "", "999",
         {"XR04|NFE|NFE|Arquivo não encontrado", "XR01|ID/NFE|Numero da chave da NFe|Nenhum valor informado",
          semProt, semProt}},
        {"recibo ausente", nfe, Caminho("nao-existe.xml"), "", "",
         {"XR06|PROTOCOLO|PROTOCOLO|Arquivo não encontrado"}},
        {"situacao ausente", nfe, "", Caminho("nao-existe.xml"), "",
         {"XR06|SITUAÇÃO|SITUAÇÃO|Arquivo não encontrado"}},
        {"situacao de outra nota", nfe, "", Caminho("retConsSitNFe_outra_nota.xml"), "", {semProt}},
        {"cancelada por evento", nfe, "", Caminho("retConsSitNFe_cancelada_evento.xml"), "", {semProt}},
        {"os dois retornos", nfe, Caminho("retConsReciNFe_dois_protocolos.xml"),
         Caminho("retConsSitNFe_autorizada.xml"), "", {"XR06|PROTOCOLO|PROTOCOLO|Nenhum valor informado"}},
        {"propriedades sem protocolo", nfe, "", "", "", {semProt}},
        {"nada informado", "", "", "", "",
         {"XR04|NFE|NFE|Arquivo não encontrado", "XR01|ID/NFE|Numero da chave da NFe|Nenhum valor informado",
          "XR06|RECIBO/SITUAÇÃO|RECIBO/SITUAÇÃO|Arquivo não encontrado"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TProcNFe p = NovoProc();
        p.Gerador.ArquivoFormatoXML = "ANTERIOR";
        p.PathNFe = c.nfe;
        p.PathRetConsReciNFe = c.recibo;
        p.PathRetConsSitNFe = c.situacao;
        p.nProt = c.nProt;
        EXPECT_FALSE(p.GerarXML());
        // The lists are compared whole, so the order of the alerts and the repeated one are part
        // of what is expected.
        EXPECT_EQ(p.Gerador.ListaDeAlertas, c.alertas);
        EXPECT_EQ(p.Gerador.ArquivoFormatoXML, "ANTERIOR");
    }
}

TEST(TProcNFe, ArquivoDeSituacao) {
    struct Caso {
        const char* nome;
        std::string arquivo, versao, protocolo;
    };
    // The expected groups are written out here instead of being cut from the reply, so they also
    // pin the fields and their order. The cancelled case keeps status 101 with its reason, and its
    // 2.00 date has no offset.
    const Caso casos[] = {
        {"autorizada", "retConsSitNFe_autorizada.xml", "4.00",
         "<protNFe versao=\"4.00\"><infProt Id=\"ID135190000000102\"><tpAmb>2</tpAmb>"
         "<verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + K2 + "</chNFe>"
         "<dhRecbto>2019-06-10T10:16:03-03:00</dhRecbto><nProt>135190000000102</nProt>"
         "<digVal>q0xEl8cHkyYzDbD5PEVQKGi4Yvc=</digVal><cStat>100</cStat>"
         "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>"},
        {"cancelada com infCanc", "retConsSitNFe_cancelada_infCanc.xml", "2.00",
         "<protNFe versao=\"2.00\"><infProt Id=\"ID135110000000999\"><tpAmb>2</tpAmb>"
         "<verAplic>SP_NFE_PL_006q</verAplic><chNFe>" + K2 + "</chNFe>"
         "<dhRecbto>2011-03-02T11:30:00</dhRecbto><nProt>135110000000999</nProt>"
         "<digVal>q0xEl8cHkyYzDbD5PEVQKGi4Yvc=</digVal><cStat>101</cStat>"
         "<xMotivo>Cancelamento de NF-e homologado</xMotivo></infProt></protNFe>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TProcNFe p = NovoProc();
        // The version goes on the nfeProc tag and has to match the one in the expected protocol of
        // the row.
        p.Versao = c.versao;
        p.PathNFe = Caminho("nfe_autorizavel.xml");
        p.PathRetConsSitNFe = Caminho(c.arquivo);
        ASSERT_TRUE(p.GerarXML()) << core::JoinLines(p.Gerador.ListaDeAlertas);
        EXPECT_EQ(p.XML_prot, c.protocolo);
        EXPECT_EQ(p.Gerador.ArquivoFormatoXML,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"" + c.versao +
                      "\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + ElementoNFe() + c.protocolo + "</nfeProc>");
    }
}

TEST(TProcNFe, ProtocoloDasPropriedades) {
    // The expected offsets below follow the state, so they would depend on the machine's or an
    // earlier setting without this rule.
    FusoDFe fuso;
    TempDir dir;
    // An invoice issued in Amazonas (UTC-4) next to the SP one.
    std::string nfeAM = core::StringReplaceAll(Dados("nfe_autorizavel.xml"), K2, K3);
    // The changed copy goes to a temporary folder under its own key, leaving the shared fixture as
    // it is.
    const std::string arqAM = dir.path + "/" + K3 + "-nfe.xml";
    core::WriteFileAtomic(arqAM, nfeAM);

    struct Caso {
        const char* nome;
        std::string arquivo, versao, verAplic, nProt, id, dhRecbto;
    };
    const std::string sp = Caminho("nfe_autorizavel.xml");
    // The offset comes from the letters that open verAplic when they name a state:
    // "SP_NFE_PL009_V4" gives -03:00 even for the Amazonas invoice. "SVRS201905151044" names no
    // state and "4.0.1" has no letters, so the key's leading 13 decides and gives -04:00. Version
    // 2.00 writes no offset, while "3.1" counts as 3.10 and does. The Id gains "ID" in front
    // unless the number already starts with it.
    const Caso casos[] = {
        {"4.00 com fuso de SP", sp, "4.00", "SP_NFE_PL009_V4", "123", "ID123", "2019-06-10T10:16:03-03:00"},
        {"Id ja com ID", sp, "4.00", "SP_NFE_PL009_V4", "ID123", "ID123", "2019-06-10T10:16:03-03:00"},
        {"2.00 sem fuso", sp, "2.00", "SP_NFE_PL_006q", "123", "ID123", "2019-06-10T10:16:03"},
        {"3.10 com fuso", sp, "3.10", "SP_NFE_PL_008i2", "123", "ID123", "2019-06-10T10:16:03-03:00"},
        {"3.1 comparada como numero", sp, "3.1", "SP_NFE_PL_008i2", "123", "ID123", "2019-06-10T10:16:03-03:00"},
        {"autorizador virtual usa a UF da chave", arqAM, "4.00", "SVRS201905151044", "123", "ID123",
         "2019-06-10T10:16:03-04:00"},
        {"letras do autorizador", arqAM, "4.00", "SP_NFE_PL009_V4", "123", "ID123", "2019-06-10T10:16:03-03:00"},
        {"sem UF no autorizador usa a chave", arqAM, "4.00", "4.0.1", "123", "ID123", "2019-06-10T10:16:03-04:00"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TProcNFe p = NovoProc();
        p.Versao = c.versao;
        p.PathNFe = c.arquivo;
        p.tpAmb = TdfeTipoAmbiente::taHomologacao;
        p.verAplic = c.verAplic;
        // The clock time is written as given, 10:16:03 in every row. The state changes the offset
        // after it and does not shift the hour.
        p.dhRecbto = core::EncodeDateTime(2019, 6, 10, 10, 16, 3);
        p.nProt = c.nProt;
        p.digVal = "q0xEl8cHkyYzDbD5PEVQKGi4Yvc=";
        p.cStat = 100;
        // The angle brackets and the ampersand must come out escaped; written raw they would make
        // the protocol malformed.
        p.xMotivo = "Autorizado o uso da NF-e <teste> & ok";
        ASSERT_TRUE(p.GerarXML()) << core::JoinLines(p.Gerador.ListaDeAlertas);
        // The key is again taken from the invoice file, so it follows the file of the row.
        const std::string chave = c.arquivo == sp ? K2 : K3;
        EXPECT_EQ(p.chNFe, chave);
        EXPECT_EQ(p.XML_prot, "<protNFe versao=\"" + c.versao + "\"><infProt Id=\"" + c.id +
                                  "\"><tpAmb>2</tpAmb><verAplic>" + c.verAplic + "</verAplic><chNFe>" + chave +
                                  "</chNFe><dhRecbto>" + c.dhRecbto + "</dhRecbto><nProt>" + c.nProt +
                                  "</nProt><digVal>q0xEl8cHkyYzDbD5PEVQKGi4Yvc=</digVal><cStat>100</cStat>"
                                  "<xMotivo>Autorizado o uso da NF-e &lt;teste&gt; &amp; ok</xMotivo>"
                                  "</infProt></protNFe>");
        EXPECT_TRUE(BemFormado(p.Gerador.ArquivoFormatoXML, dir.path));
    }
}

TEST(TProcNFe, NomeDoArquivo) {
    struct Caso {
        TPcnPadraoNomeProcNFe padrao;
        std::string chNFe, nProt, versao, nome;
    };
    // The private pattern names the file by key, the public one by protocol number and version.
    // The version is padded to two digits before the point: "2.00" becomes "02.00" and "10.00"
    // stays. Path separators are removed from the texts, so "../../etc/" before a key leaves just
    // "etc".
    const Caso casos[] = {
        {TPcnPadraoNomeProcNFe::tpnPrivado, K2, "135", "4.00", K2 + "-procNFe.xml"},
        {TPcnPadraoNomeProcNFe::tpnPublico, K2, "135", "2.00", "135_v02.00-procNFe.xml"},
        {TPcnPadraoNomeProcNFe::tpnPublico, K2, "135190000000102", "4.00", "135190000000102_v04.00-procNFe.xml"},
        {TPcnPadraoNomeProcNFe::tpnPublico, K2, "135", "10.00", "135_v10.00-procNFe.xml"},
        // Texts from a reply never leave the folder.
        {TPcnPadraoNomeProcNFe::tpnPrivado, "../../etc/" + K2, "", "4.00", "etc" + K2 + "-procNFe.xml"},
        {TPcnPadraoNomeProcNFe::tpnPublico, K2, "..\\..\\135", "4.00/..", "135_v.00..-procNFe.xml"},
    };
    for (const auto& c : casos) {
        // No GerarXML call is needed: the name depends on these three properties and the pattern.
        TProcNFe p;
        p.chNFe = c.chNFe;
        p.nProt = c.nProt;
        p.Versao = c.versao;
        EXPECT_EQ(p.ObterNomeArquivo(c.padrao), c.nome);
    }
}

TEST(TProcNFe, CopiaNaoLevaOGerador) {
    TProcNFe a = NovoProc();
    a.XML_NFe = ElementoNFe();
    a.XML_prot = Protocolo(2);
    a.chNFe = K2;
    a.nProt = "1";
    a.cStat = 100;
    a.dhRecbto = core::EncodeDate(2019, 6, 10);
    a.tpAmb = TdfeTipoAmbiente::taHomologacao;
    // Fills the source's generator first; without a text in it, the empty output expected in the
    // copy would prove nothing.
    ASSERT_TRUE(a.GerarXML());

    TProcNFe b;
    // Set in the target before the assignment, to show that it keeps its own options rather than
    // taking the source's or going back to the defaults.
    b.Gerador.Opcoes.IdentarXML = true;
    b = a;
    EXPECT_EQ(b.XML_NFe, a.XML_NFe);
    EXPECT_EQ(b.XML_prot, a.XML_prot);
    EXPECT_EQ(b.chNFe, K2);
    EXPECT_EQ(b.nProt, "1");
    EXPECT_EQ(b.cStat, 100);
    EXPECT_EQ(b.dhRecbto, a.dhRecbto);
    EXPECT_EQ(b.tpAmb, TdfeTipoAmbiente::taHomologacao);
    EXPECT_EQ(b.Versao, "4.00");
    EXPECT_EQ(b.Gerador.ArquivoFormatoXML, "");
    EXPECT_TRUE(b.Gerador.Opcoes.IdentarXML);
    // The source uses kFormato, so finding the default here shows that the alert format was not
    // copied either.
    EXPECT_EQ(b.Gerador.Opcoes.FormatoAlerta, TGeradorOpcoes().FormatoAlerta);
}

TEST(TProcNFe, ChaveDoXML) {
    EXPECT_EQ(ChaveDoXMLNFe(ElementoNFe()), K2);
    // The Id of infEvento comes first and is passed over, the single quotes are accepted, and the
    // fragment needs no closing tag.
    EXPECT_EQ(ChaveDoXMLNFe("<evento><infEvento Id=\"ID1\"/></evento><infNFe Id='NFe" + K1 + "'>"), K1);
    // An Id that is cut short gives an empty key, not the digits found so far.
    EXPECT_EQ(ChaveDoXMLNFe("<infNFe Id=\"NFe123"), "");
    EXPECT_EQ(ChaveDoXMLNFe("<infNFe versao=\"4.00\">"), "");
}

TEST(TProcNFe, ElementoNFeDeQualquerEmbrulho) {
    const std::string ns = " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
    const std::string xsi = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    // When the tag lacks the default namespace it is inserted before the other attributes, as the
    // xsi row shows. A tag that has it is returned unchanged, line break included. Text without a
    // complete NFe element gives an empty string.
    const std::pair<std::string, std::string> casos[] = {
        {"<NFe" + ns + "><infNFe/></NFe>", "<NFe" + ns + "><infNFe/></NFe>"},
        // Inside nfeProc the tag may carry nothing: the namespace it
        // inherited goes on it.
        {"<nfeProc versao=\"4.00\"" + ns + "><NFe><infNFe/></NFe><protNFe/></nfeProc>", "<NFe" + ns + "><infNFe/></NFe>"},
        {"<NFe" + xsi + "><infNFe/></NFe>", "<NFe" + ns + xsi + "><infNFe/></NFe>"},
        {"<NFe\r\n  xmlns=\"http://www.portalfiscal.inf.br/nfe\"><a/></NFe>",
         "<NFe\r\n  xmlns=\"http://www.portalfiscal.inf.br/nfe\"><a/></NFe>"},
        // Elements whose names begin with NFe are not the invoice.
        {"<NFeDFe><NFeZip>x</NFeZip><NFe" + ns + "><a/></NFe></NFeDFe>", "<NFe" + ns + "><a/></NFe>"},
        {"<NFe><infNFe/>", ""},
        {"<NFeDFe/>", ""},
        {"", ""},
    };
    // The qualified name selects the function under test; the helper of the same name above takes
    // no argument and reads the fixture.
    for (const auto& [texto, esperado] : casos) EXPECT_EQ(nfe::ElementoNFe(texto), esperado) << texto;

    // The wrapper takes such an invoice and writes it with its namespace.
    TProcNFe p = NovoProc();
    std::string semAtributos = ElementoNFe();
    // Replaces the whole opening tag, whatever it carried. The final comparison therefore relies
    // on the fixture's NFe tag having the namespace and no other attribute.
    semAtributos.replace(0, semAtributos.find('>') + 1, "<NFe>");
    p.XML_NFe = kCabecalho + semAtributos + Protocolo(2) + "</nfeProc>";
    p.XML_prot = Protocolo(2);
    ASSERT_TRUE(p.GerarXML()) << core::JoinLines(p.Gerador.ListaDeAlertas);
    EXPECT_EQ(p.Gerador.ArquivoFormatoXML, kCabecalho + ElementoNFe() + Protocolo(2) + "</nfeProc>");
}
