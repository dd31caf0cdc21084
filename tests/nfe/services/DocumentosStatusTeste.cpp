// The status request writer and the status reply reader.
#include <gtest/gtest.h>

#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/services/dfeConsStatServ.h"
#include "nfe/services/dfeRetConsStatServ.h"
#include "platform/dfessl/DFeSSL.h"
#include "tests/nfe/services/ServicosTeste.h"

namespace nfe::teste {
namespace {

TEST(ConsStatServ, GeraORequisicaoValidaNoSchema) {
    struct Caso {
        TdfeTipoAmbiente tpAmb;
        int cUF;
        std::string xml;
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
        EXPECT_EQ(cons.GerarXML(), c.alertas == 0);
        EXPECT_EQ(cons.Gerador.ListaDeAlertas.size(), c.alertas);
        if (c.alertas) continue;
        EXPECT_EQ(cons.Gerador.ArquivoFormatoXML, c.xml);
        std::string msg;
        EXPECT_TRUE(ssl.Validar(cons.Gerador.ArquivoFormatoXML, kPastaSchemasV4 + "consStatServ_v4.00.xsd", msg)) << msg;
        // Written again, the earlier output and alerts are gone.
        EXPECT_TRUE(cons.GerarXML());
        EXPECT_EQ(cons.Gerador.ArquivoFormatoXML, c.xml);
    }
}

TEST(RetConsStatServ, LeOsCampos) {
    TRetConsStatServ ret;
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
    EXPECT_EQ(ret.xObs, "Manutenção programada & testes");
}

TEST(RetConsStatServ, DocumentoAusenteOuIlegivel) {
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
    ret.Leitor.Arquivo = "<retConsStatServ versao=\"4.00\"><cStat>108</cStat></retConsStatServ>";
    ASSERT_TRUE(ret.LerXml());
    EXPECT_EQ(ret.cStat, 108);
    EXPECT_EQ(ret.tMed, 0);
    EXPECT_TRUE(ret.dhRecbto.IsZero());
    EXPECT_EQ(ret.xObs, "");
}

} // namespace
} // namespace nfe::teste
