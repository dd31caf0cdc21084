// The file saver, the log and error routine, and secrets kept out of logs,
// messages and saved files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Text.h"
#include "nfe/document/FscDFeException.h"
#include "tests/nfe/services/ServicosTeste.h"

namespace nfe::teste {
namespace {

const std::string kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

class GravarTeste : public ::testing::Test {
protected:
    void SetUp() override {
        comp.Configuracoes().Arquivos().SetPathSalvar(pasta / "salvar");
        comp.OnGerarLog = [this](const std::string& linha, bool& tratado) {
            log.push_back(linha);
            tratado = tratar;
        };
    }

    PastaTemporaria pasta;
    TComponenteTeste comp;
    std::vector<std::string> log;
    bool tratar = false;
};

TEST_F(GravarTeste, PastaDoNomeDoArgumentoOuPathSalvar) {
    // No folder anywhere: PathSalvar, created when missing.
    EXPECT_TRUE(comp.Gravar("a-nfe.xml", "<a/>"));
    EXPECT_EQ(LerArquivo(pasta / "salvar/a-nfe.xml"), kDeclaracao + "<a/>");
    // The folder argument.
    EXPECT_TRUE(comp.Gravar("b.xml", "<b/>", pasta / "arg/sub"));
    EXPECT_TRUE(core::FileExists(pasta / "arg/sub/b.xml"));
    // Without a folder argument a name with a folder is the caller's own
    // path: absolute, or relative to the working folder.
    EXPECT_TRUE(comp.Gravar(pasta / "nome/c.xml", "<c/>"));
    EXPECT_TRUE(core::FileExists(pasta / "nome/c.xml"));
    const std::filesystem::path antes = std::filesystem::current_path();
    std::filesystem::current_path(pasta.Caminho());
    const bool relativo = comp.Gravar("rel\\d.xml", "<d/>");
    std::filesystem::current_path(antes);
    EXPECT_TRUE(relativo);
    EXPECT_TRUE(core::FileExists(pasta / "rel/d.xml"));
    // A name as long as the file system allows.
    const std::string longo = std::string(251, 'n') + ".xml";
    EXPECT_TRUE(comp.Gravar(longo, "<e/>"));
    EXPECT_EQ(LerArquivo(pasta / ("salvar/" + longo)), kDeclaracao + "<e/>");
    EXPECT_TRUE(log.empty());
}

TEST_F(GravarTeste, NomesDeDadosExternosNaoSaemDaPastaEscolhida) {
    // A name that came from outside, saved into a chosen folder: wherever
    // it points, the file lands inside that folder or is refused.
    tratar = true;
    const std::string arg = pasta / "arg";
    std::string foraComBarras = pasta / "fora/x.xml";
    std::replace(foraComBarras.begin(), foraComBarras.end(), '/', '\\');
    struct Caso {
        std::string nome;
        std::string gravado;   // relative to the test folder; empty: refused
    };
    const Caso casos[] = {
        {"simples.xml", "arg/simples.xml"},
        // the backslash separates a sub-folder of the chosen folder
        {"sub\\x.xml", "arg/sub/x.xml"},
        {"a\\b/c.xml", "arg/a/b/c.xml"},
        {".\\ponto.xml", "arg/ponto.xml"},
        {"s<u>b\\n:o.xml", "arg/s_u_b/n_o.xml"},
        // an absolute name is refused, unless it already lies inside
        {pasta / "fora/x.xml", ""},
        {foraComBarras, ""},
        {"/" + std::string("../") + "x.xml", ""},
        {pasta / "arg2/prefixo-igual.xml", ""},
        {pasta / "arg/dentro/y.xml", "arg/dentro/y.xml"},
        {pasta / "arg/./z.xml", "arg/z.xml"},
        // climbing out, and Windows drives
        {"..\\fora.xml", ""},
        {"sub\\..\\..\\fora.xml", ""},
        {"sub/../../fora.xml", ""},
        {"C:\\fora\\x.xml", ""},
        {"c:x.xml", ""},
    };
    std::vector<std::string> esperados;
    size_t recusados = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const size_t linhas = log.size();
        EXPECT_EQ(comp.Gravar(c.nome, "<a/>", arg), !c.gravado.empty());
        if (c.gravado.empty()) {
            ++recusados;
            ASSERT_EQ(log.size(), linhas + 1);
            EXPECT_EQ(log.back(), "ERRO: Erro ao salvar.\r\nNome de arquivo inválido: " + c.nome);
        } else {
            EXPECT_EQ(log.size(), linhas);
            EXPECT_EQ(LerArquivo(pasta / c.gravado), kDeclaracao + "<a/>");
            esperados.push_back(c.gravado);
        }
    }
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(pasta.Arquivos(), esperados);
    EXPECT_EQ(log.size(), recusados);
}

TEST_F(GravarTeste, DeclaracaoUTF8) {
    struct Caso {
        const char* nome;
        std::string conteudo;
        bool ehUTF8;
        std::string gravado;
    };
    const Caso casos[] = {
        {"utf8 sem declaracao", "<a>ção</a>", true, kDeclaracao + "<a>ção</a>"},
        {"nao utf8 com declaracao utf8", kDeclaracao + "<a>ç</a>", false, kDeclaracao + "<a>ç</a>"},
        {"utf8 com declaracao utf8", "<?xml version='1.0' encoding='utf-8'?><a/>", true,
         "<?xml version='1.0' encoding='utf-8'?><a/>"},
        {"nao utf8 sem declaracao", "<a/>", false, kDeclaracao + "<a/>"},
        // Another encoding's declaration is replaced, never doubled.
        {"declaracao iso", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", true, kDeclaracao + "<a/>"},
        {"marcadores removidos", "<a><-><->x<-><-></a>", true, kDeclaracao + "<a>x</a>"},
    };
    int i = 0;
    for (const Caso& c : casos) {
        std::string nome = "caso" + std::to_string(i++) + ".xml";
        ASSERT_TRUE(comp.Gravar(nome, c.conteudo, "", c.ehUTF8)) << c.nome;
        EXPECT_EQ(LerArquivo(pasta / ("salvar/" + nome)), c.gravado) << c.nome;
    }
}

TEST_F(GravarTeste, SubstituiOArquivoSemSobras) {
    ASSERT_TRUE(comp.Gravar("x.xml", "<primeiro>conteudo bem mais longo</primeiro>"));
    ASSERT_TRUE(comp.Gravar("x.xml", "<b/>"));
    EXPECT_EQ(LerArquivo(pasta / "salvar/x.xml"), kDeclaracao + "<b/>");
    EXPECT_EQ(pasta.Arquivos(), std::vector<std::string>{"salvar/x.xml"});
}

TEST_F(GravarTeste, NomesDeDadosExternosFicamNaPasta) {
    // A bare name goes to PathSalvar; characters a file name cannot hold
    // become "_".
    EXPECT_TRUE(comp.Gravar("35<x>:\"|?*\x01-nfe.xml", "<a/>"));
    EXPECT_TRUE(core::FileExists(pasta / "salvar/35_x_______-nfe.xml"));
    // A name given with its folder (PathSalvar here) that climbs out of it
    // is refused, nothing is written; so is a bare "..".
    tratar = true;
    const std::string salvar = comp.Configuracoes().Arquivos().GetPathSalvar();
    EXPECT_FALSE(comp.Gravar("../../fora.xml", "<a/>", salvar));
    EXPECT_FALSE(comp.Gravar("sub/../../fora.xml", "<a/>", salvar));
    EXPECT_FALSE(comp.Gravar("..", "<a/>"));
    EXPECT_FALSE(comp.Gravar("sub/..", "<a/>"));
    EXPECT_FALSE(core::FileExists(pasta / "fora.xml"));
    EXPECT_FALSE(core::FileExists(pasta.Caminho() + "../fora.xml"));
    ASSERT_EQ(log.size(), 4u);
    for (const std::string& linha : log)
        EXPECT_TRUE(core::StartsText("ERRO: Erro ao salvar.\r\nNome de arquivo inválido: ", linha)) << linha;
}

// A name with a folder and no folder argument is the caller's own path,
// taken as given: ".." climbs where it says, and the name keeps every
// character a file system takes.
TEST_F(GravarTeste, CaminhoDoChamadorComoDado) {
    const struct {
        std::string nome, gravado;
    } casos[] = {
        {pasta / "a/../b/nota.xml", "b/nota.xml"},
        {pasta / "a/b/../../c.xml", "c.xml"},
        {pasta / "d/x:y?.xml", "d/x:y?.xml"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_TRUE(comp.Gravar(c.nome, "<a/>"));
        EXPECT_EQ(LerArquivo(pasta / c.gravado), kDeclaracao + "<a/>");
    }
    const std::filesystem::path antes = std::filesystem::current_path();
    std::filesystem::create_directories(pasta / "trabalho");
    std::filesystem::current_path(pasta / "trabalho");
    const bool relativo = comp.Gravar("../subiu/e.xml", "<e/>");
    const bool solto = comp.GravarNoCaminho("f.xml", "<f/>");
    std::filesystem::current_path(antes);
    EXPECT_TRUE(relativo);
    EXPECT_TRUE(solto);
    EXPECT_EQ(LerArquivo(pasta / "subiu/e.xml"), kDeclaracao + "<e/>");
    // A bare name given as the caller's path is a file of the working
    // folder, not of PathSalvar.
    EXPECT_EQ(LerArquivo(pasta / "trabalho/f.xml"), kDeclaracao + "<f/>");
    EXPECT_TRUE(log.empty());
}

TEST_F(GravarTeste, NomeVazio) {
    try {
        comp.Gravar(pasta / "so-pasta/", "<a/>");
        FAIL();
    } catch (const EFscDFeException& e) {
        EXPECT_STREQ(e.what(), "Erro ao salvar.\r\nNome de arquivo não informado");
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "ERRO: Erro ao salvar.\r\nNome de arquivo não informado");
    // Handled by the log handler: false, no exception.
    tratar = true;
    EXPECT_FALSE(comp.Gravar("", "<a/>"));
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(GravarTeste, FalhaDeEscritaVaiParaORoteiroDeErro) {
    // The folder is an existing file: the write fails.
    EscreverArquivo(pasta / "arquivo", "x");
    EXPECT_THROW(comp.Gravar("a.xml", "<a/>", pasta / "arquivo"), EFscDFeException);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(core::StartsText("ERRO: Erro ao salvar.\r\n", log[0]));
    tratar = true;
    EXPECT_FALSE(comp.Gravar("a.xml", "<a/>", pasta / "arquivo"));
}

// ---------------------------------------------------------------------------
// FazerLog and GerarException

TEST(RoteiroDeErro, FazerLog) {
    TComponenteTeste comp;
    bool tratado = true;
    comp.FazerLog("sem manipulador", tratado);
    EXPECT_FALSE(tratado);

    std::vector<std::string> linhas;
    comp.OnGerarLog = [&](const std::string& linha, bool& t) {
        linhas.push_back(linha);
        EXPECT_FALSE(t);
        t = true;
    };
    comp.FazerLog("", tratado);
    EXPECT_FALSE(tratado);
    EXPECT_TRUE(linhas.empty());
    comp.FazerLog("linha", tratado);
    EXPECT_TRUE(tratado);
    EXPECT_EQ(linhas, std::vector<std::string>{"linha"});
}

TEST(RoteiroDeErro, LevantaSalvoQuandoTratado) {
    struct Caso {
        const char* nome;
        std::string msg;
        bool comFalha;
        bool tratar;
        std::string linha;     // what the log receives
        std::string levanta;   // the message raised ("" when not raised)
    };
    const Caso casos[] = {
        {"simples", "Falhou", false, false, "ERRO: Falhou", "Falhou"},
        {"com falha", "Falhou", true, false, "ERRO: Falhou\r\nmotivo", "Falhou\r\nmotivo"},
        {"prefixo em dobro", "ERRO: Rejeitada", false, false, "ERRO: ERRO: Rejeitada", "ERRO: Rejeitada"},
        {"tratado", "Falhou", true, true, "ERRO: Falhou\r\nmotivo", ""},
    };
    for (const Caso& c : casos) {
        TComponenteTeste comp;
        std::vector<std::string> linhas;
        comp.OnGerarLog = [&](const std::string& linha, bool& tratado) {
            linhas.push_back(linha);
            tratado = c.tratar;
        };
        std::runtime_error falha("motivo");
        std::string levantada;
        try {
            comp.GerarException(c.msg, c.comFalha ? &falha : nullptr);
        } catch (const EFscDFeException& e) {
            levantada = e.what();
        }
        EXPECT_EQ(linhas, std::vector<std::string>{c.linha}) << c.nome;
        EXPECT_EQ(levantada, c.levanta) << c.nome;
    }
    // Without a handler it always raises.
    TComponenteTeste semLog;
    EXPECT_THROW(semLog.GerarException("x"), EFscDFeException);
}

// ---------------------------------------------------------------------------
// Secrets

TEST(Segredos, ForaDeLogsMensagensEArquivos) {
    PastaTemporaria pasta;
    TComponenteNFeTeste comp;
    TConfiguracoesNFe& conf = comp.ConfNFe();
    const std::string senhaErrada = "senha-errada-123";
    const std::string proxy = "proxy-pass-456";
    const std::string csc = "CSC0123456789ABC";
    conf.Arquivos().SetPathSalvar(pasta / "docs");
    conf.Certificados().SetArquivoPFX(kPfxCNPJ);
    conf.Certificados().SetSenha(senhaErrada);
    conf.WebServices().SetProxyPass(proxy);
    conf.Geral().SetCSC(csc);

    std::vector<std::string> linhas;
    comp.OnGerarLog = [&](const std::string& linha, bool& tratado) {
        linhas.push_back(linha);
        tratado = true;
    };
    std::vector<std::string> mensagens;

    // A failure whose text carries the secrets (a caller's careless message).
    comp.GerarException("Falha com " + senhaErrada + " e " + proxy + " e " + csc);
    bool tratado;
    comp.FazerLog("linha com " + csc, tratado);
    // The certificate with a wrong password, reported through the routine.
    try {
        comp.SSL().CarregarCertificado();
    } catch (const std::exception& e) {
        mensagens.push_back(e.what());
        comp.GerarException("Erro ao carregar o certificado", &e);
    }
    // Not handled: the raised message is masked as well.
    comp.OnGerarLog = nullptr;
    try {
        comp.GerarException("senha " + senhaErrada);
    } catch (const EFscDFeException& e) {
        mensagens.push_back(e.what());
    }
    // Saved files and folders of the component.
    comp.Gravar("doc.xml", "<doc/>");
    conf.Arquivos().SetSepararPorCNPJ(true);
    conf.Arquivos().GetPathNFe(core::TDateTime(), "11222333000181", 55);

    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], "ERRO: Falha com *** e *** e ***");
    EXPECT_EQ(linhas[1], "linha com ***");
    std::vector<std::string> textos = linhas;
    textos.insert(textos.end(), mensagens.begin(), mensagens.end());
    for (const std::string& arquivo : pasta.Arquivos()) {
        textos.push_back(arquivo);
        textos.push_back(LerArquivo(pasta / arquivo));
    }
    for (const std::string& texto : textos)
        for (const std::string& segredo : {senhaErrada, proxy, csc})
            EXPECT_EQ(texto.find(segredo), std::string::npos) << texto;
}

} // namespace
} // namespace nfe::teste
