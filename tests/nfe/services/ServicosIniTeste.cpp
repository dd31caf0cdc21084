// Services INI: versioned lookups, redirections, the namespace and action
// sections, the schema version, the built-in text and the file that
// replaces it; the schema-file finder.
#include <gtest/gtest.h>

#include <functional>

#include "core/Text.h"
#include "core/Currency.h"
#include "core/DateTime.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscRecursos.h"
#include "tests/nfe/services/ServicosTeste.h"

namespace nfe::teste {
namespace {

// Each NFe_<UF>_H section holds addresses under keys of the form service_version, or just the
// service. WSDL and SoapAction name the sections that hold the namespace and the action under
// those same keys, and Usar names the section to search next. The odd entries are deliberate: SP
// has a repeated key and a key with a decimal comma, CE and CICLO point at each other in different
// letter case, and MG reaches its last section in two steps.
const char* const kIniTeste = R"([NFe_SP_H]
WSDL=WSDL_A
SoapAction=ACAO_A
NfeAutorizacao_3.10=https://sp/aut310
NfeAutorizacao_2.00=https://sp/aut200
NfeStatusServico=https://sp/status
NfeConsultaCadastro_2,00=https://sp/cad200
RecepcaoEvento_1.00=https://sp/evento100a
RecepcaoEvento_1.00=https://sp/evento100b

[WSDL_A]
NfeAutorizacao_3.10=ns-aut-310
NfeAutorizacao_2.00=ns-aut-200
NfeStatusServico=ns-status

[ACAO_A]
NfeAutorizacao_3.10=acao-aut-310
NfeAutorizacao_2.00=acao-aut-200
NfeStatusServico=acao-status

[NFe_BA_H]
WSDL=WSDL_A
Usar=NFe_SVX_H

[NFe_SVX_H]
WSDL=WSDL_B
SoapAction=ACAO_B
NfeAutorizacao_4.00=https://svx/aut400

[WSDL_B]
NfeAutorizacao_4.00=ns-b

[ACAO_B]
NfeAutorizacao_4.00=acao-b

[NFe_CE_H]
Usar=NFe_CICLO_H

[NFe_CICLO_H]
Usar=nfe_ce_h

[NFe_PE_H]
NfeStatusServico=https://pe/status

[NFe_MG_H]
Usar=NFe_MG2_H

[NFe_MG2_H]
Usar=NFe_MG
NfeStatusServico=https://mg2/status

[NFe_MG]
NfeAutorizacao_4.00=https://mg/aut400
)";

class ServicosIniTeste : public ::testing::Test {
protected:
    // Hands the INI over as lines before the first lookup. The order matters because the component
    // keeps the text it loads at the first lookup, as TextoCarregadoUmaVez shows.
    void SetUp() override { comp.Configuracoes().WebServices().SetParams(core::SplitLines(kIniTeste)); }

    struct Resultado {
        std::string url, servico, acao;
        double versao;
    };
    // The version goes in as the one asked for and comes back in the same variable as the one
    // found, so a single field of the result carries both.
    Resultado Ler(const std::string& uf, const std::string& servico, double versao,
                  TdfeTipoAmbiente amb = TdfeTipoAmbiente::taHomologacao) {
        Resultado r{};
        r.versao = versao;
        comp.LerServicoDeParams("NFe", uf, amb, servico, r.versao, r.url, r.servico, r.acao);
        return r;
    }
    // Returns the exception's message, so a failing lookup can sit in a table as plain text. The
    // marker "(sem erro)" makes a lookup that succeeds by mistake fail the comparison.
    std::string Erro(const std::string& uf, const std::string& servico, double versao,
                     TdfeTipoAmbiente amb = TdfeTipoAmbiente::taHomologacao, const std::string& modelo = "NFe") {
        try {
            double v = versao;
            std::string url;
            comp.LerServicoDeParams(modelo, uf, amb, servico, v, url);
        } catch (const EFscDFeException& e) {
            return e.what();
        }
        return "(sem erro)";
    }

    // googletest builds a new fixture for each test, so text cached by one test does not reach
    // another.
    TComponenteTeste comp;
};

TEST_F(ServicosIniTeste, BuscaPorVersaoEChaveSimples) {
    struct Caso {
        const char* uf;
        const char* servico;
        double pedida;
        const char* url;
        const char* ns;
        const char* acao;
        double versao;
    };
    // Asking for 3.00 skips the 3.10 key, which is too high, and lands on 2.00. The cadastro row
    // gets its address from the 2,00 key yet expects version 0: SP names WSDL_A and ACAO_A,
    // neither has that service, and a search of an existing section that finds nothing zeroes the
    // version. BA's own WSDL=WSDL_A has no effect, since the namespace comes from the section that
    // gave the address. In the last row MG2 has both the address and a Usar, and the address wins.
    const Caso casos[] = {
        // No 4.00 key: the highest version not above 4.00.
        {"SP", "NfeAutorizacao", 4.00, "https://sp/aut310", "ns-aut-310", "acao-aut-310", 3.10},
        {"SP", "NfeAutorizacao", 3.10, "https://sp/aut310", "ns-aut-310", "acao-aut-310", 3.10},
        {"SP", "NfeAutorizacao", 3.00, "https://sp/aut200", "ns-aut-200", "acao-aut-200", 2.00},
        // Only a plain key: version 0.
        {"SP", "NfeStatusServico", 4.00, "https://sp/status", "ns-status", "acao-status", 0},
        // Asked with version 0: always the plain key.
        {"SP", "NfeStatusServico", 0, "https://sp/status", "ns-status", "acao-status", 0},
        // A comma as decimal separator in the key.
        {"SP", "NfeConsultaCadastro", 4.00, "https://sp/cad200", "", "", 0},
        // The second section's address, namespace and action.
        {"BA", "NfeAutorizacao", 4.00, "https://svx/aut400", "ns-b", "acao-b", 4.00},
        // Two redirections.
        // Sections without "WSDL" and "SoapAction" keep the version found.
        {"MG", "NfeAutorizacao", 4.00, "https://mg/aut400", "", "", 4.00},
        {"MG", "NfeStatusServico", 4.00, "https://mg2/status", "", "", 0},
    };
    for (const Caso& c : casos) {
        Resultado r = Ler(c.uf, c.servico, c.pedida);
        std::string rotulo = std::string(c.uf) + " " + c.servico + " " + std::to_string(c.pedida);
        EXPECT_EQ(r.url, c.url) << rotulo;
        EXPECT_EQ(r.servico, c.ns) << rotulo;
        EXPECT_EQ(r.acao, c.acao) << rotulo;
        // The version travels as a double, so it is compared with googletest's tolerance of a few
        // units in the last place.
        EXPECT_DOUBLE_EQ(r.versao, c.versao) << rotulo;
    }
}

// The INI lists RecepcaoEvento_1.00 twice with different addresses. Asking for 4.00 falls back to
// 1.00 and must take the first of the two.
TEST_F(ServicosIniTeste, ChavesIguaisPrimeiraVence) {
    EXPECT_EQ(Ler("SP", "RecepcaoEvento", 4.00).url, "https://sp/evento100a");
}

TEST_F(ServicosIniTeste, Erros) {
    // The lookups run while the table is being built. CE goes to CICLO, which points back as
    // "nfe_ce_h": the loop is recognised despite the case, and the message repeats the spelling of
    // the Usar line. PE has a section without the key, while RJ has no section at all, and the two
    // get different messages. The production row looks for NFe_SP_P, so the environment is the
    // suffix of the section name. An empty UF or model is refused with a message of its own.
    const std::pair<std::string, std::string> casos[] = {
        {Erro("CE", "NfeAutorizacao", 4.00),
         "Redirecionamento circular detectado: Sessão \"nfe_ce_h\" no arquivo \"FscServicos\""},
        // The chain ends without the address: the key and every section
        // searched are named.
        {Erro("PE", "NfeAutorizacao", 4.00),
         "Endereço do serviço não encontrado no arquivo \"FscServicos\": chave \"NfeAutorizacao_4.00\" (ou de "
         "versão anterior, ou \"NfeAutorizacao\" sem versão) na(s) seção(ões) \"NFe_PE_H\"."},
        {Erro("MG", "RecepcaoEvento", 3.10),
         "Endereço do serviço não encontrado no arquivo \"FscServicos\": chave \"RecepcaoEvento_3.10\" (ou de "
         "versão anterior, ou \"RecepcaoEvento\" sem versão) na(s) seção(ões) \"NFe_MG_H\", \"NFe_MG2_H\", \"NFe_MG\"."},
        {Erro("RJ", "NfeAutorizacao", 4.00),
         "Sessão \"NFe_RJ_H\", não encontrada no arquivo \"FscServicos\" (procurando chave "
         "\"NfeAutorizacao_4.00\" (ou de versão anterior, ou \"NfeAutorizacao\" sem versão))"},
        {Erro("SP", "NfeAutorizacao", 3.10, TdfeTipoAmbiente::taProducao),
         "Sessão \"NFe_SP_P\", não encontrada no arquivo \"FscServicos\" (procurando chave "
         "\"NfeAutorizacao_3.10\" (ou de versão anterior, ou \"NfeAutorizacao\" sem versão))"},
        {Erro("", "NfeAutorizacao", 4.00), "UF não pode ser vazia"},
        {Erro("SP", "NfeAutorizacao", 4.00, TdfeTipoAmbiente::taHomologacao, ""), "ModeloDFe não pode ser vazio"},
    };
    for (const auto& [obtido, esperado] : casos) EXPECT_EQ(obtido, esperado);
}

// Searches one section directly, without following Usar. A section that does not exist and one
// that has no suitable key both clear the address, but only the second changes the version.
TEST_F(ServicosIniTeste, ChaveDeUmaSecao) {
    double versao = 4.00;
    // A value that is not empty, to prove that the call clears the address itself.
    std::string url = "x";
    comp.LerServicoChaveDeParams("NAO_EXISTE", "NfeAutorizacao", versao, url);
    EXPECT_EQ(url, "");
    EXPECT_DOUBLE_EQ(versao, 4.00);
    // Section and key are both matched without regard to case. The version is still 4.00 from the
    // call before, and it comes back lowered to 3.10.
    comp.LerServicoChaveDeParams("nfe_sp_h", "nfeautorizacao", versao, url);
    EXPECT_EQ(url, "https://sp/aut310");
    EXPECT_DOUBLE_EQ(versao, 3.10);
    // Below the lowest key, 2.00, and SP has no plain NfeAutorizacao to fall back on, so the
    // version becomes 0.
    versao = 1.00;
    comp.LerServicoChaveDeParams("NFe_SP_H", "NfeAutorizacao", versao, url);
    EXPECT_EQ(url, "");
    EXPECT_DOUBLE_EQ(versao, 0);
}

TEST_F(ServicosIniTeste, VersaoDoSchemaVence) {
    PastaTemporaria schemas;
    // Only the names of these files matter here: the version is taken from the part after "_v".
    EscreverArquivo(schemas / "nfe_v4.00.xsd", "<xs:schema/>");
    EscreverArquivo(schemas / "nfe_v3.10.xsd", "<xs:schema/>");
    comp.Configuracoes().Arquivos().SetPathSchemas(schemas.Caminho());
    // Ties the service to a schema name, which is what brings the schema folder into the lookup.
    // "Nfe" matches the nfe_v files despite the capital letter.
    comp.SchemaDoServico["NfeAutorizacao"] = "Nfe";
    // The INI has 3.10 at most, the schema folder has 4.00.
    Resultado r = Ler("SP", "NfeAutorizacao", 4.00);
    EXPECT_EQ(r.url, "https://sp/aut310");
    // The schema search starts from the 4.00 asked for, not from the 3.10 of the address. Started
    // from 3.10, it would have stopped at nfe_v3.10.xsd.
    EXPECT_DOUBLE_EQ(r.versao, 4.00);
    // Asked for 3.50, the 4.00 schema is too high and 3.10 is the highest that fits.
    EXPECT_DOUBLE_EQ(comp.LerVersaoDeParams("NFe", "SP", TdfeTipoAmbiente::taHomologacao, "NfeAutorizacao", 3.50), 3.10);
    EXPECT_EQ(comp.LerURLDeParams("NFe", "BA", TdfeTipoAmbiente::taHomologacao, "NfeAutorizacao", 4.00),
              "https://svx/aut400");
}

TEST_F(ServicosIniTeste, TextoCarregadoUmaVez) {
    // This lookup is what loads the text. Without it the new parameters set next would be the
    // first ones read, and the test would prove nothing about the cache.
    EXPECT_EQ(Ler("PE", "NfeStatusServico", 4.00).url, "https://pe/status");
    comp.Configuracoes().WebServices().SetParams({"[NFe_PE_H]", "NfeStatusServico=https://novo"});
    // Still the old address: setting new parameters does not by itself discard the text already
    // loaded.
    EXPECT_EQ(Ler("PE", "NfeStatusServico", 4.00).url, "https://pe/status");
    // Asked to load again, it takes the new text.
    comp.CarregarParamsServicos(false);
    EXPECT_EQ(Ler("PE", "NfeStatusServico", 4.00).url, "https://novo");
}

// ---------------------------------------------------------------------------
// Built-in text and the file that replaces it

TEST(ServicosIniEmbutido, ArquivoSubstituiOTextoEmbutido) {
    PastaTemporaria pasta;
    TComponenteNFeTeste comp;
    // One section with one key. The built-in text also covers BA, so the failing BA lookup at the
    // end shows that the file replaces that text instead of being merged with it.
    EscreverArquivo(pasta / "servicos.ini",
                    "[NFe_SP_H]\nNfeStatusServico_4.00=https://127.0.0.1:8443/ws/NFeStatusServico4\n");
    comp.ConfNFe().Arquivos().SetIniServicos(pasta / "servicos.ini");
    double versao = 4.00;
    std::string url;
    comp.LerServicoDeParams("NFe", "SP", TdfeTipoAmbiente::taHomologacao, "NfeStatusServico", versao, url);
    EXPECT_EQ(url, "https://127.0.0.1:8443/ws/NFeStatusServico4");
    // Only the file's sections exist.
    EXPECT_THROW(comp.LerURLDeParams("NFe", "BA", TdfeTipoAmbiente::taHomologacao, "NfeStatusServico", 4.00),
                 EFscDFeException);
}

// A missing section or address is reported with the services INI in use:
// the file set by IniServicos or read by LerParams, else the built-in text.
TEST(ServicosIniEmbutido, MensagensNomeiamOArquivoEmUso) {
    PastaTemporaria pasta;
    const std::string arquivo = pasta / "servicos.ini";
    EscreverArquivo(arquivo, "[NFe_SP_H]\nNfeStatusServico_4.00=https://127.0.0.1:8443/ws/NFeStatusServico4\n");
    // Each case is a way of configuring the component together with the name the messages must
    // then show.
    struct Caso {
        const char* nome;
        std::function<void(TConfiguracoesNFe&)> configurar;
        std::string emUso;
    };
    const Caso casos[] = {
        {"arquivo de serviços", [&](TConfiguracoesNFe& c) { c.Arquivos().SetIniServicos(arquivo); }, arquivo},
        {"arquivo lido pelas configurações",
         [&](TConfiguracoesNFe& c) {
             // IniServicos points at a missing file first, so the name in the messages can only
             // come from the file given to LerParams.
             c.Arquivos().SetIniServicos(pasta / "nao-existe.ini");
             c.LerParams(arquivo);
         },
         arquivo},
        {"texto embutido", [&](TConfiguracoesNFe& c) { c.Arquivos().SetIniServicos(pasta / "nao-existe.ini"); },
         "ServicosNFe"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new component for each case, because the services text is kept once loaded and would
        // carry over into the next case.
        TFscNFe comp;
        c.configurar(comp.Configuracoes());
        // Same idea as Erro in the fixture, but tied to this case's component and fixed at version
        // 4.00 in homologation.
        auto erro = [&](const std::string& uf, const std::string& servico) {
            try {
                double versao = 4.00;
                std::string url;
                comp.LerServicoDeParams("NFe", uf, TdfeTipoAmbiente::taHomologacao, servico, versao, url);
            } catch (const EFscDFeException& e) {
                return std::string(e.what());
            }
            return std::string("(sem erro)");
        };
        // No source has a section for EX, so this takes the path of the missing section. The next
        // check uses SP, which exists in all of them, to reach the path of the missing key.
        EXPECT_EQ(erro("EX", "NfeStatusServico"),
                  "Sessão \"NFe_EX_H\", não encontrada no arquivo \"" + c.emUso +
                      "\" (procurando chave \"NfeStatusServico_4.00\" (ou de versão anterior, ou "
                      "\"NfeStatusServico\" sem versão))");
        EXPECT_EQ(erro("SP", "NfeServicoInexistente"),
                  "Endereço do serviço não encontrado no arquivo \"" + c.emUso +
                      "\": chave \"NfeServicoInexistente_4.00\" (ou de versão anterior, ou "
                      "\"NfeServicoInexistente\" sem versão) na(s) seção(ões) \"NFe_SP_H\".");
        // This description is built without a failing lookup, so it has to find the name of the
        // source by itself. Only the part that names the file is compared.
        EXPECT_NE(comp.DescricaoProcuraServico("NFCe", "SP", TdfeTipoAmbiente::taHomologacao, "URL-QRCode", 4.00)
                      .find("do arquivo \"" + c.emUso + "\""),
                  std::string::npos);
    }
}

TEST(ServicosIniEmbutido, SemArquivoUsaOTextoDoPrograma) {
    PastaTemporaria pasta;
    TComponenteNFeTeste comp;
    // A path that does not exist makes the component fall back to the text built into the program.
    comp.ConfNFe().Arquivos().SetIniServicos(pasta / "nao-existe.ini");
    double versao = 4.00;
    std::string url, servico, acao;
    comp.LerServicoDeParams("NFe", "SP", TdfeTipoAmbiente::taHomologacao, "NfeAutorizacao", versao, url, servico,
                            acao);
    EXPECT_EQ(url, "https://homologacao.nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx");
    EXPECT_EQ(servico, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4");
    EXPECT_EQ(acao, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote");
    EXPECT_DOUBLE_EQ(versao, 4.00);
    // The built-in text ends up in the same parameters that SetParams fills, so after the lookup
    // they are no longer empty.
    EXPECT_FALSE(comp.ConfNFe().WebServices().GetParams().empty());
}

// Goes through 2 models, 2 environments, 27 states and 6 services, 648 lookups in all. Each must
// give an https address, a namespace and an action, all at version 4.00. A state missing from the
// built-in INI, or a redirection to a section that lacks a service, shows up here.
TEST(ServicosIniEmbutido, TodoEstadoEAmbienteTemOsServicosDeNota) {
    TComponenteNFeTeste comp;
    comp.ConfNFe().Arquivos().SetIniServicos("/nao/existe.ini");
    const char* ufs[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                         "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
    const char* servicos[] = {"NfeStatusServico", "NfeAutorizacao", "NfeRetAutorizacao", "NfeConsultaProtocolo",
                              "NfeInutilizacao", "RecepcaoEvento"};
    for (const char* modelo : {"NFe", "NFCe"})
        for (TdfeTipoAmbiente amb : {TdfeTipoAmbiente::taProducao, TdfeTipoAmbiente::taHomologacao})
            for (const char* uf : ufs)
                for (const char* servico : servicos) {
                    // Declared inside the innermost loop because the lookup overwrites it. Shared
                    // between rounds, it would ask for whatever version the last round found.
                    double versao = 4.00;
                    std::string url, ns, acao;
                    std::string rotulo = std::string(modelo) + " " + uf + " " + servico;
                    // An ASSERT, not an EXPECT: when the lookup throws, the address and the rest
                    // are not filled in, and the checks below would only add noise.
                    ASSERT_NO_THROW(comp.LerServicoDeParams(modelo, uf, amb, servico, versao, url, ns, acao)) << rotulo;
                    EXPECT_TRUE(core::StartsText("https://", url)) << rotulo << ": " << url;
                    EXPECT_FALSE(ns.empty()) << rotulo;
                    EXPECT_FALSE(acao.empty()) << rotulo;
                    EXPECT_DOUBLE_EQ(versao, 4.00) << rotulo;
                }
    // The contingency services and the national environment.
    for (const char* uf : {"SVC-AN", "SVC-RS"})
        EXPECT_FALSE(comp.LerURLDeParams("NFe", uf, TdfeTipoAmbiente::taProducao, "NfeAutorizacao", 4.00).empty());
    for (const char* modelo : {"NFe", "NFCe"}) {
        EXPECT_FALSE(comp.LerURLDeParams(modelo, "AN", TdfeTipoAmbiente::taHomologacao, "RecepcaoEvento", 4.00).empty());
        double versao = 4.00;
        std::string url;
        // The distribution service has its own numbering: asked for 4.00, the lookup falls back to
        // the 1.00 key and reports that version.
        comp.LerServicoDeParams(modelo, "AN", TdfeTipoAmbiente::taProducao, "NFeDistribuicaoDFe", versao, url);
        EXPECT_EQ(url, "https://www1.nfe.fazenda.gov.br/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx");
        EXPECT_DOUBLE_EQ(versao, 1.00);
    }
    // An NFC-e address of a state served by the shared authority.
    EXPECT_EQ(comp.LerURLDeParams("NFCe", "RJ", TdfeTipoAmbiente::taProducao, "URL-QRCode", 4.00),
              "https://consultadfe.fazenda.rj.gov.br/consultaNFCe/QRCode");
}

// A component created with defaults works with the built-in INI: its layout
// is the one the INI holds addresses for. An older layout set by hand finds
// no QR-code address, and the message names the key and version looked up.
TEST(ServicosIniEmbutido, ComponentePadraoAchaOsEnderecosDaNFCe) {
    TFscNFe comp;
    TConfiguracoesNFe& conf = comp.Configuracoes();
    // Keeps a services file on the machine from replacing the built-in text this test is about.
    conf.Arquivos().SetIniServicos("/nao/existe.ini");
    conf.Geral().SetModeloDF(TdfeModeloDF::moNFCe);
    conf.Geral().SetIdCSC("1");
    conf.Geral().SetCSC("A1B2C3D4E5F6G7H8I9J0K1L2M3N4O5P6");
    // A 44-digit access key. It starts with 35, the code of São Paulo that is also passed to the
    // calls below, and digits 21 and 22 are 65, the NFC-e model.
    const std::string chave = "35240611222333000181650010000012341123456782";
    // Reads the layout version at each call, not once, so the same lambda serves both the default
    // layout and the older one set further down.
    auto qrCode = [&] {
        const double versao = TdfeVersaoDFToDbl(conf.Geral().GetVersaoDF());
        return comp.GetURLQRCode(35, TdfeTipoAmbiente::taHomologacao, chave, "", core::Now(),
                                 core::Currency::FromDouble(10), core::Currency(), "abc=", versao);
    };

    // Starts at 0 on purpose. This overload takes a layout instead of a service name and works out
    // the version from the settings, so the 4.00 expected below comes from the defaults and not
    // from the caller.
    double versao = 0;
    std::string url, servico, acao;
    comp.LerServicoDeParams(TLayOut::LayNfeAutorizacao, versao, url, servico, acao);
    EXPECT_TRUE(core::StartsText("https://", url)) << url;
    EXPECT_DOUBLE_EQ(versao, 4.00);
    EXPECT_TRUE(core::StartsText("https://", qrCode()));
    EXPECT_FALSE(comp.GetURLConsultaNFCe(35, TdfeTipoAmbiente::taHomologacao, 4.00).empty());

    // From here the QR-code lookup asks for 3.10. The built-in NFC-e section of SP has no such key
    // at 3.10 or below and no plain one, so a 4.00 key does not help: the search goes down, not
    // up.
    conf.Geral().SetVersaoDF(TdfeVersaoDF::ve310);
    try {
        qrCode();
        // Reached only if the call returns. Without it the test would pass with no exception at
        // all.
        ADD_FAILURE() << "QR Code sem endereço";
    } catch (const EFscNFeException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Endereço do QR Code da NFC-e não encontrado para a UF SP em ambiente de Homologação: chave "
                  "\"URL-QRCode_3.10\" (ou de versão anterior, ou \"URL-QRCode\" sem versão) na seção \"NFCe_SP_H\" "
                  "do arquivo \"ServicosNFe\"");
    }
}

TEST(ServicosIniEmbutido, RecursoInexistente) {
    PastaTemporaria pasta;
    TComponenteTeste comp;   // base settings: ResourceName "FscServicos"
    comp.Configuracoes().Arquivos().SetIniServicos(pasta / "nao-existe.ini");
    try {
        // With no file to read, the lookup turns to the resource named by the base settings, which
        // does not exist, and the error names that resource instead of a section or key.
        comp.LerURLDeParams("NFe", "SP", TdfeTipoAmbiente::taHomologacao, "NfeStatusServico", 4.00);
        FAIL();
    } catch (const EFscDFeException& e) {
        EXPECT_STREQ(e.what(), "Recurso não encontrado: FscServicos");
    }
    // The counterpart: the resource used by the NF-e component is there, so the error above is
    // about the name and not about reading resources in general.
    EXPECT_FALSE(LerRecurso("ServicosNFe").empty());
}

// ---------------------------------------------------------------------------
// Schema files

TEST(AchaArquivoSchema, NaPastaDosSchemasPublicados) {
    struct Caso {
        const char* nome;
        double pedida;
        const char* arquivo;
        double versao;
    };
    // The rule is the same as for INI keys: the highest version not above the one asked for. So
    // 9.00 gives 4.00, and distDFeInt gives 1.01 for 4.00 but 1.00 for 1.00. "InutNFe" finds
    // inutNFe_v4.00.xsd, with the result keeping the file's own spelling, and "_v1.0" with one
    // decimal counts as 1.00. When nothing fits, as with consSitNFe at 2.00, the file is empty and
    // the version 0, with no exception.
    const Caso casos[] = {
        {"Nfe", 4.00, "nfe_v4.00.xsd", 4.00},
        {"Nfe", 3.10, "nfe_v3.10.xsd", 3.10},
        {"Nfe", 3.50, "nfe_v3.10.xsd", 3.10},
        {"Nfe", 9.00, "nfe_v4.00.xsd", 4.00},
        {"InutNFe", 4.00, "inutNFe_v4.00.xsd", 4.00},
        {"consCad", 4.00, "consCad_v2.00.xsd", 2.00},
        {"envEvento", 4.00, "envEvento_v1.00.xsd", 1.00},
        {"distDFeInt", 4.00, "distDFeInt_v1.01.xsd", 1.01},
        {"distDFeInt", 1.00, "distDFeInt_v1.00.xsd", 1.00},
        {"procEventoNFe", 4.00, "procEventoNFe_v1.00.xsd", 1.00},
        {"envCancelPProrrogNFe", 1.00, "envCancelPProrrogNFe_v1.0.xsd", 1.00},
        {"consSitNFe", 2.00, "", 0},
        {"naoExiste", 4.00, "", 0},
        {"Nfe", 0, "", 0},
    };
    TComponenteTeste comp;
    comp.Configuracoes().Arquivos().SetPathSchemas(kPastaSchemasV4);
    for (const Caso& c : casos) {
        double versao = c.pedida;
        // Filled with junk, so that the cases without a match prove the name is cleared and not
        // merely left alone.
        std::string arquivo = "lixo";
        comp.AchaArquivoSchema(c.nome, versao, arquivo);
        std::string rotulo = std::string(c.nome) + " " + std::to_string(c.pedida);
        // The folder and the file name are joined as they are, so kPastaSchemasV4 has to end with
        // a separator. An empty expected name means an empty result, not the bare folder.
        EXPECT_EQ(arquivo, *c.arquivo ? kPastaSchemasV4 + c.arquivo : "") << rotulo;
        EXPECT_DOUBLE_EQ(versao, c.versao) << rotulo;
        if (*c.arquivo) {
            EXPECT_TRUE(core::FileExists(arquivo)) << rotulo;
        }
    }
    // An empty name changes nothing.
    double versao = 4.00;
    std::string arquivo = "igual";
    comp.AchaArquivoSchema("", versao, arquivo);
    EXPECT_EQ(arquivo, "igual");
    EXPECT_DOUBLE_EQ(versao, 4.00);
}

TEST(AchaArquivoSchema, PastaSemSchemasEListaGuardada) {
    PastaTemporaria pasta;
    TComponenteTeste comp;
    comp.Configuracoes().Arquivos().SetPathSchemas(pasta.Caminho());
    double versao = 4.00;
    std::string arquivo;
    // A folder that does not exist, then one without schemas: the message
    // says which, and names the setting that points there.
    const std::pair<std::string, std::string> casos[] = {
        {pasta / "nao-existe/", "A pasta não existe; ela é indicada pela configuração Configuracoes.Arquivos.PathSchemas."},
        {pasta.Caminho(), "A pasta é a indicada pela configuração Configuracoes.Arquivos.PathSchemas."},
    };
    // Both cases run on the same component, so the change of folder must take effect between them.
    // A folder without any schema throws, unlike a folder that has schemas but not the one asked
    // for.
    for (const auto& [pastaSchemas, explicacao] : casos) {
        comp.Configuracoes().Arquivos().SetPathSchemas(pastaSchemas);
        try {
            comp.AchaArquivoSchema("Nfe", versao, arquivo);
            ADD_FAILURE() << pastaSchemas;
        } catch (const EFscDFeException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Nenhum arquivo de Schema encontrado na pasta: \r\n" + pastaSchemas + "\r\n" + explicacao);
        }
    }
    // The failed search just made in this same folder must not be remembered as an empty list, or
    // this new file would not be found. An empty file is enough, since it is found by its name.
    EscreverArquivo(pasta / "nfe_v4.00.xsd", "");
    comp.AchaArquivoSchema("Nfe", versao, arquivo);
    EXPECT_EQ(arquivo, pasta / "nfe_v4.00.xsd");
    // The list is kept: a file added later is not seen.
    EscreverArquivo(pasta / "consCad_v2.00.xsd", "");
    // Exactly the version of the file just added: if the folder were read again, the search would
    // return it. The empty name and version 0 therefore come from the list made at the previous
    // search.
    versao = 2.00;
    comp.AchaArquivoSchema("consCad", versao, arquivo);
    EXPECT_EQ(arquivo, "");
    EXPECT_DOUBLE_EQ(versao, 0);
}

} // namespace
} // namespace nfe::teste
