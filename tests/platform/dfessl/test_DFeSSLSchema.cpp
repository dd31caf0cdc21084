// XSD validation against the official schema packages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ComumTeste.h"
#include "tests/peers/DocumentosTeste.h"

namespace {

using namespace dfessl_teste;
using platform::TDFeSSL;

TEST(SchemaTest, PedidoDeStatusValidoEInvalido) {
    TDFeSSL ssl;
    const std::string xsd = Schema("PL_009_V4/consStatServ_v4.00.xsd");
    struct Caso {
        const char* nome;
        std::string xml;
        bool valido;
        std::vector<std::string> trechos;   // all expected in the message
    } casos[] = {
        {"válido", peers::ConsStatServDeTeste(), true, {}},
        {"válido com declaração", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + peers::ConsStatServDeTeste(), true, {}},
        {"ambiente fora da lista", peers::ConsStatServDeTeste("3"), false,
         {"Linha 1 (/consStatServ/tpAmb): Element 'tpAmb': [facet 'enumeration'] The value '3' is not an element of the "
          "set {'1', '2'}."}},
        {"UF inexistente", peers::ConsStatServDeTeste("2", "99"), false, {"(/consStatServ/cUF)", "'99'"}},
        {"campo faltando", Trocar(peers::ConsStatServDeTeste(), "<cUF>35</cUF>", ""), false,
         {"Element 'xServ': This element is not expected. Expected is ( cUF )."}},
        {"dois erros", Trocar(peers::ConsStatServDeTeste("0"), "STATUS", "OUTRO"), false,
         {"Element 'tpAmb'", "Element 'xServ'", "\n"}},
        {"versão errada", Trocar(peers::ConsStatServDeTeste(), "versao=\"4.00\"", "versao=\"3.10\""), false,
         {"Element 'consStatServ', attribute 'versao'"}},
        {"outro namespace", Trocar(peers::ConsStatServDeTeste(), "portalfiscal", "exemplo"), false,
         {"No matching global declaration available for the validation root."}},
        {"mal formado", "<consStatServ><tpAmb>2</consStatServ>", false, {"XML mal formado: linha 1:"}},
        {"vazio", "", false, {"XML mal formado"}},
    };
    for (const auto& c : casos) {
        std::string msg = "lixo anterior";
        EXPECT_EQ(ssl.Validar(c.xml, xsd, msg), c.valido) << c.nome << ": " << msg;
        if (c.valido) {
            EXPECT_EQ(msg, "") << c.nome;
        }
        for (const auto& t : c.trechos) EXPECT_NE(msg.find(t), std::string::npos) << c.nome << ": " << msg;
        // Namespaces are left out of the text: it reads "tpAmb", not "{http://...}tpAmb".
        EXPECT_EQ(msg.find("{http"), std::string::npos) << msg;
    }
}

TEST(SchemaTest, NFeNaoAssinadaFaltaAAssinatura) {
    TDFeSSL ssl;
    std::string msg;
    EXPECT_FALSE(ssl.Validar(peers::NFeDeTeste(2), Schema("PL_009_V4/nfe_v4.00.xsd"), msg));
    EXPECT_NE(msg.find("(/NFe): Element 'NFe': Missing child element(s). Expected is one of ( infNFeSupl, Signature )"),
              std::string::npos)
        << msg;
}

TEST(SchemaTest, SchemaAusenteOuInvalido) {
    TDFeSSL ssl;
    std::string msg;
    EXPECT_FALSE(ssl.Validar(peers::ConsStatServDeTeste(), "/nao/existe/consStatServ_v4.00.xsd", msg));
    EXPECT_EQ(msg, "Arquivo de schema não encontrado: /nao/existe/consStatServ_v4.00.xsd");

    const auto pasta = std::filesystem::temp_directory_path() / ("dfessl-xsd-" + std::to_string(getpid()));
    std::filesystem::create_directories(pasta);
    const std::string ruim = (pasta / "ruim.xsd").string();
    core::WriteFileAtomic(ruim, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\" "
                                "type=\"naoExiste\"/></xs:schema>");
    EXPECT_FALSE(ssl.Validar("<a/>", ruim, msg));
    EXPECT_EQ(msg.rfind("Schema inválido (" + ruim + ")", 0), 0u) << msg;
    std::filesystem::remove_all(pasta);
}

// Compiled schemas are cached per file; a changed file is compiled again.
TEST(SchemaTest, SchemaAlteradoEIdoDeNovo) {
    const auto pasta = std::filesystem::temp_directory_path() / ("dfessl-cache-" + std::to_string(getpid()));
    std::filesystem::create_directories(pasta);
    const std::string xsd = (pasta / "codigo.xsd").string();
    auto escrever = [&](const std::string& padrao) {
        core::WriteFileAtomic(xsd, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"c\">"
                                   "<xs:simpleType><xs:restriction base=\"xs:string\"><xs:pattern value=\"" +
                                       padrao + "\"/></xs:restriction></xs:simpleType></xs:element></xs:schema>");
    };
    TDFeSSL ssl;
    std::string msg;
    escrever("[0-9]{3}");
    EXPECT_TRUE(ssl.Validar("<c>123</c>", xsd, msg)) << msg;
    EXPECT_TRUE(ssl.Validar("<c>456</c>", xsd, msg)) << msg;
    escrever("[A-Z]{3}");
    EXPECT_FALSE(ssl.Validar("<c>123</c>", xsd, msg));
    EXPECT_TRUE(ssl.Validar("<c>ABC</c>", xsd, msg)) << msg;
    std::filesystem::remove_all(pasta);
}

// Every schema the services use compiles from its package with the imports
// resolved beside it and no network.
TEST(SchemaTest, SchemasDosServicosCompilam) {
    TDFeSSL ssl;
    for (const char* xsd : {"PL_009_V4/nfe_v4.00.xsd", "PL_009_V4/enviNFe_v4.00.xsd", "PL_009_V4/consSitNFe_v4.00.xsd",
                            "PL_009_V4/inutNFe_v4.00.xsd", "PL_008i2/nfe_v3.10.xsd", "PL_006u/nfe_v2.00.xsd",
                            "nfe_evento_cancel/envEventoCancNFe_v1.00.xsd", "nfe_evento_cce/envCCe_v1.00.xsd"}) {
        std::string msg;
        ssl.Validar("<x/>", Schema(xsd), msg);
        EXPECT_NE(msg.find("No matching global declaration"), std::string::npos) << xsd << ": " << msg;
    }
}

} // namespace
