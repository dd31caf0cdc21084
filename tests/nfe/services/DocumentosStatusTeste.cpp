// The status request writer and the status reply reader; the batch replies' own fields.
#include <gtest/gtest.h>

#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/services/dfeConsStatServ.h"
#include "nfe/services/dfeRetConsReciNFe.h"
#include "nfe/services/dfeRetEnvNFe.h"
#include "nfe/services/dfeRetConsStatServ.h"
#include "platform/dfessl/DFeSSL.h"
#include "tests/nfe/services/ServicosTeste.h"

namespace nfe::teste {
namespace {

// Four tests drive the status request writer and the reply readers with small XML texts and
// compare the results with literal values. A request goes from the fields through GerarXML into
// Gerador, whose text is then checked against the schema. A reply goes the other way: its text
// must be in Leitor.Arquivo before LerXml or LerXML is called, and the fields are checked only
// after that call succeeds. Each case builds its own writer or reader, so nothing carries over
// from one to the next.
TEST(ConsStatServ, GeraORequisicaoValidaNoSchema) {
    struct Caso {
        TdfeTipoAmbiente tpAmb;
        int cUF;
        std::string xml;
        // Expected number of alerts. Zero also means that GerarXML must return true and that xml
        // holds the exact text to compare.
        size_t alertas;
    };
    const Caso casos[] = {
        {TdfeTipoAmbiente::taHomologacao, 35,
         "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
         "<xServ>STATUS</xServ></consStatServ>",
         0},
        {TdfeTipoAmbiente::taProducao, 29,
         "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>1</tpAmb><cUF>29</cUF>"
         "<xServ>STATUS</xServ></consStatServ>",
         0},
        // A state code that does not fit two digits is an alert, not an exception.
        {TdfeTipoAmbiente::taHomologacao, 123, "", 1},
    };
    platform::TDFeSSL ssl;
    for (const Caso& c : casos) {
        TConsStatServ cons;
        cons.tpAmb = c.tpAmb;
        cons.cUF = c.cUF;
        cons.Versao = "4.00";
        // GerarXML reports an alert through its result: cUF 35 gives true with an empty list, cUF
        // 123 gives false with one entry.
        EXPECT_EQ(cons.GerarXML(), c.alertas == 0);
        EXPECT_EQ(cons.Gerador.ListaDeAlertas.size(), c.alertas);
        if (c.alertas) continue;
        EXPECT_EQ(cons.Gerador.ArquivoFormatoXML, c.xml);
        std::string msg;
        // The literal comparison alone would accept a wrong expectation; the schema confirms that
        // the expected text is itself a valid request.
        EXPECT_TRUE(ssl.Validar(cons.Gerador.ArquivoFormatoXML, kPastaSchemasV4 + "consStatServ_v4.00.xsd", msg)) << msg;
        // Written again, the earlier output and alerts are gone.
        EXPECT_TRUE(cons.GerarXML());
        // Output appended to the first run's text would hold the document twice and fail here.
        EXPECT_EQ(cons.Gerador.ArquivoFormatoXML, c.xml);
    }
}

TEST(RetConsStatServ, LeOsCampos) {
    TRetConsStatServ ret;
    // The values expected below mirror this data file, so the two must change together.
    ret.Leitor.Arquivo = LerArquivo(std::string(PDV_TEST_DATA_DIR) + "/retConsStatServ_107.xml");
    ASSERT_TRUE(ret.LerXml());
    EXPECT_EQ(ret.versao, "4.00");
    EXPECT_EQ(ret.tpAmb, TdfeTipoAmbiente::taHomologacao);
    EXPECT_EQ(ret.verAplic, "SP_NFE_PL009_V4");
    EXPECT_EQ(ret.cStat, 107);
    EXPECT_EQ(ret.xMotivo, "Serviço em Operação");
    EXPECT_EQ(ret.cUF, 35);
    EXPECT_EQ(FormatarDataHoraBR(ret.dhRecbto), "10/06/2024 10:15:00");
    EXPECT_EQ(ret.tMed, 1);
    EXPECT_EQ(FormatarDataHoraBR(ret.dhRetorno), "10/06/2024 10:20:00");
    // XML text cannot hold a bare ampersand, so the reader must return the decoded character.
    EXPECT_EQ(ret.xObs, "Manutenção programada & testes");
}

TEST(RetConsStatServ, DocumentoAusenteOuIlegivel) {
    // In order: no text, another root element around a good cStat, a tpAmb outside 1 and 2, and a
    // date with month 13, day 45 and hour 99. One unreadable value fails the whole read, even
    // beside a readable cStat.
    const char* casos[] = {
        "",
        "<retConsSitNFe><cStat>107</cStat></retConsSitNFe>",
        "<retConsStatServ versao=\"4.00\"><tpAmb>9</tpAmb><cStat>107</cStat></retConsStatServ>",
        "<retConsStatServ versao=\"4.00\"><tpAmb>2</tpAmb><dhRecbto>2024-13-45T99:00:00</dhRecbto></retConsStatServ>",
    };
    for (const char* xml : casos) {
        TRetConsStatServ ret;
        ret.Leitor.Arquivo = xml;
        EXPECT_FALSE(ret.LerXml()) << xml;
    }
    // Missing optional fields read as empty, 0 or the zero date.
    TRetConsStatServ ret;
    // tpAmb is absent here and the read succeeds, whereas the value 9 above makes it fail.
    ret.Leitor.Arquivo = "<retConsStatServ versao=\"4.00\"><cStat>108</cStat></retConsStatServ>";
    ASSERT_TRUE(ret.LerXml());
    EXPECT_EQ(ret.cStat, 108);
    EXPECT_EQ(ret.tMed, 0);
    EXPECT_TRUE(ret.dhRecbto.IsZero());
    EXPECT_EQ(ret.xObs, "");
}

// The reply's own fields end at its first protNFe element, not at a
// "<protNFe" inside a comment, a CDATA section or a longer name.
TEST(RespostasDoLote, CamposDoLoteAteOPrimeiroProtNFe) {
    // The protocol's cStat 100 differs from the batch's 104, so a reader that mixes the two levels
    // is caught.
    const std::string prot =
        "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
        "<chNFe>35171106157250000116550010000001231123456780</chNFe><dhRecbto>2017-11-19T10:16:00-03:00</dhRecbto>"
        "<nProt>135170000000001</nProt><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>"
        "</protNFe>";
    // The empty entry is the plain case; each other one contains the characters "<protNFe" without
    // being that element.
    const char* antes[] = {"", "<!-- <protNFe> antigo -->", "<![CDATA[<protNFe>]]>", "<?x <protNFe?>",
                           "<protNFeAntigo/>"};
    for (const char* ruido : antes) {
        // The noise stands before cStat, so a reader that stopped there would lose 104 and the
        // reason text.
        const std::string cabeca = std::string("<tpAmb>2</tpAmb><verAplic>SP</verAplic>") + ruido +
                                   "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>";
        TretEnvNFe env;
        env.Leitor.Arquivo = "<retEnviNFe versao=\"4.00\">" + cabeca +
                             "<dhRecbto>2017-11-19T10:16:00-03:00</dhRecbto>" + prot + "</retEnviNFe>";
        ASSERT_TRUE(env.LerXml()) << ruido;
        EXPECT_EQ(env.cStat, 104) << ruido;
        EXPECT_EQ(env.xMotivo, "Lote processado") << ruido;
        // One protocol exactly: the noise must not count as an item, and Items(0) needs one to
        // exist.
        ASSERT_EQ(env.ProtNFe.Count(), 1) << ruido;
        EXPECT_EQ(env.ProtNFe.Items(0).cStat, 100) << ruido;

        TRetConsReciNFe rec;
        // The same header goes through the second reader, with nRec as one more field lying
        // between the noise and the real protocol.
        rec.Leitor.Arquivo = "<retConsReciNFe versao=\"4.00\">" + cabeca + "<nRec>351000000000001</nRec>" + prot +
                             "</retConsReciNFe>";
        ASSERT_TRUE(rec.LerXML()) << ruido;
        EXPECT_EQ(rec.cStat, 104) << ruido;
        EXPECT_EQ(rec.nRec, "351000000000001") << ruido;
        ASSERT_EQ(rec.ProtNFe.Count(), 1) << ruido;
        EXPECT_EQ(rec.ProtNFe.Items(0).cStat, 100) << ruido;
    }
}

} // namespace
} // namespace nfe::teste
