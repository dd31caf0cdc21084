// Invoice settings: defaults, model and security-code setters, copies and
// the folders of invoices, voidings, events and downloads.
#include <gtest/gtest.h>

#include "core/DateTime.h"
#include "tests/nfe/services/ServicosTeste.h"

namespace nfe::teste {
namespace {

// No setter runs before the first block of checks, so each value there comes from building the
// component. The end of the test then changes the model and checks what follows from it.
TEST(ConfiguracoesNFe, ValoresIniciais) {
    TComponenteNFeTeste comp;
    TConfiguracoesNFe& conf = comp.ConfNFe();
    EXPECT_EQ(conf.Geral().GetModeloDF(), TdfeModeloDF::moNFe);
    EXPECT_EQ(conf.Geral().GetModeloDFCodigo(), 55);
    // The only layout the authorities take, and the one of the built-in
    // services INI.
    EXPECT_EQ(conf.Geral().GetVersaoDF(), TdfeVersaoDF::ve400);
    EXPECT_TRUE(conf.Geral().GetIncluirQRCodeXMLNFCe());
    EXPECT_FALSE(conf.Geral().GetAtualizarXMLCancelado());
    EXPECT_EQ(conf.Geral().GetIdCSC(), "");
    EXPECT_EQ(conf.WebServices().GetResourceName(), "ServicosNFe");
    // The path is the application folder plus the resource name checked above plus ".ini", so a
    // change of resource name should show up here too.
    EXPECT_EQ(conf.Arquivos().GetIniServicos(), PastaDaAplicacao() + "ServicosNFe.ini");
    EXPECT_FALSE(conf.Arquivos().GetSalvarApenasNFeProcessadas());
    EXPECT_EQ(conf.Arquivos().PathNFe(), "");
    // The base defaults are there too.
    EXPECT_EQ(conf.WebServices().GetUF(), "SP");
    EXPECT_EQ(conf.Geral().GetFormaEmissaoCodigo(), 1);
    // The namespace of the descendant reached the signing layer.
    EXPECT_EQ(comp.SSL().NameSpaceURI, "http://www.portalfiscal.inf.br/nfe");

    // One setter moves both the numeric code, from 55 to 65, and the name the component reports.
    // GetNomeModeloDFe therefore has to follow the settings and not a name fixed at construction.
    conf.Geral().SetModeloDF(TdfeModeloDF::moNFCe);
    EXPECT_EQ(conf.Geral().GetModeloDFCodigo(), 65);
    EXPECT_EQ(comp.GetNomeModeloDFe(), "NFCe");
}

// A non-empty id is trimmed and stored as six digits: " 42 " gives "000042". The limit is on the
// number and not on the length of the text, so the seven characters of "0000123" pass as "000123".
// Blank text means no id and stays empty, while "0" is a real id, "000000".
TEST(ConfiguracoesNFe, IdCSCComSeisDigitos) {
    const std::pair<const char*, const char*> casos[] = {
        {"1", "000001"}, {"000002", "000002"}, {" 42 ", "000042"}, {"123456", "123456"},
        {"0000123", "000123"}, {"0", "000000"}, {"", ""}, {"  ", ""},
    };
    for (auto [escrito, lido] : casos) {
        TComponenteNFeTeste comp;
        // The earlier "9" gives the blank cases something to clear. Without it, a setter that
        // ignored "" would pass, because the id also starts out empty.
        comp.ConfNFe().Geral().SetIdCSC("9");
        comp.ConfNFe().Geral().SetIdCSC(escrito);
        EXPECT_EQ(comp.ConfNFe().Geral().GetIdCSC(), lido) << escrito;
    }

    // Not a number six digits hold: refused, naming the value, and the id
    // set before stays (never a made-up "000000" or a cut "123456").
    for (const char* escrito : {"abc", "-5", "1234567", "12a", "1.5", "+1"}) {
        TComponenteNFeTeste comp;
        comp.ConfNFe().Geral().SetIdCSC("7");
        try {
            comp.ConfNFe().Geral().SetIdCSC(escrito);
            // ADD_FAILURE records the failure and lets the loop go on to the other values, where
            // FAIL would leave the test at once.
            ADD_FAILURE() << "aceito: " << escrito;
        } catch (const EFscNFeException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("IdCSC inválido: \"") + escrito +
                                                 "\". Informe o identificador do CSC, um número de até 6 dígitos "
                                                 "(ex.: \"000001\").");
        }
        EXPECT_EQ(comp.ConfNFe().Geral().GetIdCSC(), "000007") << escrito;
    }
}

// Blanks around the code are cut when it is set, and the cut form has to be the one listed as a
// secret: a list holding the padded text would not contain "ABCDEF0123456789".
TEST(ConfiguracoesNFe, CSCSemBrancosENaoGuardadoEmClaro) {
    TComponenteNFeTeste comp;
    TGeralConfNFe& geral = comp.ConfNFe().Geral();
    geral.SetCSC("  ABCDEF0123456789  ");
    EXPECT_EQ(geral.GetCSC(), "ABCDEF0123456789");
    // The CSC is one of the secrets the component keeps out of its logs.
    const auto segredos = comp.ConfNFe().Segredos();
    EXPECT_NE(std::find(segredos.begin(), segredos.end(), "ABCDEF0123456789"), segredos.end());
}

// Source and destination are separate components, so a value seen in the destination can only be
// its own default or the result of Assign. That is why the source is mostly given values that
// differ from the defaults.
TEST(ConfiguracoesNFe, AssignCopiaOsValoresDaNotaTambemPeloTipoBase) {
    TComponenteNFeTeste origem, destino;
    TConfiguracoesNFe& o = origem.ConfNFe();
    o.Geral().SetModeloDF(TdfeModeloDF::moNFCe);
    o.Geral().SetVersaoDF(TdfeVersaoDF::ve400);
    o.Geral().SetIdCSC("7");
    o.Geral().SetCSC("CSC-SECRETO");
    // This flag starts as true, so false is the value that proves the copy.
    o.Geral().SetIncluirQRCodeXMLNFCe(false);
    o.Geral().SetAtualizarXMLCancelado(true);
    o.Arquivos().SetPathNFe("/tmp/nfe");
    o.Arquivos().SetPathInu("/tmp/inu");
    o.Arquivos().SetPathEvento("/tmp/evento");
    o.Arquivos().SetSalvarEvento(true);
    o.Arquivos().SetEmissaoPathNFe(true);
    o.Arquivos().SetSalvarApenasNFeProcessadas(true);
    o.Arquivos().GetDownloadNFe().SepararPorNome = true;
    o.Arquivos().GetDownloadNFe().PathDownload = "/tmp/down";
    o.WebServices().SetUF("RJ");

    // Through the base type: the invoice values come along.
    static_cast<TConfiguracoes&>(destino.ConfNFe()).Assign(static_cast<const TConfiguracoes&>(o));
    TConfiguracoesNFe& d = destino.ConfNFe();
    EXPECT_EQ(d.Geral().GetModeloDFCodigo(), 65);
    EXPECT_EQ(d.Geral().GetVersaoDF(), TdfeVersaoDF::ve400);
    // The source had already padded "7" to six digits, and the copy must neither lose the zeros
    // nor add more.
    EXPECT_EQ(d.Geral().GetIdCSC(), "000007");
    EXPECT_EQ(d.Geral().GetCSC(), "CSC-SECRETO");
    EXPECT_FALSE(d.Geral().GetIncluirQRCodeXMLNFCe());
    EXPECT_TRUE(d.Geral().GetAtualizarXMLCancelado());
    EXPECT_EQ(d.Arquivos().PathNFe(), "/tmp/nfe");
    EXPECT_EQ(d.Arquivos().PathInu(), "/tmp/inu");
    EXPECT_EQ(d.Arquivos().PathEvento(), "/tmp/evento");
    EXPECT_TRUE(d.Arquivos().GetSalvarEvento());
    EXPECT_TRUE(d.Arquivos().GetEmissaoPathNFe());
    EXPECT_TRUE(d.Arquivos().GetSalvarApenasNFeProcessadas());
    EXPECT_TRUE(d.Arquivos().GetDownloadNFe().SepararPorNome);
    EXPECT_EQ(d.Arquivos().GetDownloadNFe().PathDownload, "/tmp/down");
    EXPECT_EQ(d.WebServices().GetUF(), "RJ");
    // Neither side set the resource name. Both invoice components start with this one, and Assign
    // must leave it in place.
    EXPECT_EQ(d.WebServices().GetResourceName(), "ServicosNFe");
}

// ---------------------------------------------------------------------------
// Folders of the invoice document kinds

class PastasNFeTeste : public ::testing::Test {
protected:
    // The clock stands still at 7 March 2024, which makes the folders built from today's date
    // predictable: "2024/03" with year and month.
    void SetUp() override {
        core::SetClock([] { return core::EncodeDateTime(2024, 3, 7, 10, 0, 0); });
        Arq().SetPathSalvar(Base());
    }
    // The clock is shared by the whole process, so the real one is put back here. Google Test runs
    // TearDown after a failed check too, and later tests do not inherit the fixed date.
    void TearDown() override { core::SetClock(nullptr); }

    std::string Base() { return pasta.Caminho() + "docs/"; }
    TArquivosConfNFe& Arq() { return comp.ConfNFe().Arquivos(); }

    // Members are destroyed in reverse order, so the component goes first and the temporary folder
    // it writes into goes last.
    PastaTemporaria pasta;
    TComponenteNFeTeste comp;
};

TEST_F(PastasNFeTeste, GetPathNFePorModelo) {
    struct Caso {
        int modelo;
        bool literal, separarModelo;
        std::string esperado;
    };
    const Caso casos[] = {
        {65, true, false, "NFCe"},
        {55, true, false, "NFe"},
        {0, false, true, "NFe"},   // the component's model name
        {65, true, true, "NFCe"},  // model folder and literal coincide: once
        {57, true, true, "NFe"},   // unknown model: no literal, the component's model folder
    };
    for (const Caso& c : casos) {
        // Each case needs a new component, because the folder order taken from the flags at the
        // first path call is kept for later calls. A shared one would carry the flags of one row
        // into the next.
        TComponenteNFeTeste local;
        TArquivosConfNFe& arq = local.ConfNFe().Arquivos();
        arq.SetPathSalvar(Base());
        arq.SetAdicionarLiteral(c.literal);
        arq.SetSepararPorModelo(c.separarModelo);
        EXPECT_EQ(arq.GetPathNFe(core::TDateTime(), "", c.modelo), Base() + c.esperado) << c.modelo;
    }
}

TEST_F(PastasNFeTeste, GetPathNFeUsaPathNFeEAData) {
    // PathNFe takes the place of the PathSalvar given in SetUp. It is written without a final
    // delimiter, and the joined path still has one before the date folder.
    Arq().SetPathNFe(pasta.Caminho() + "notas");
    Arq().SetSepararPorMes(true);
    // The date passed in wins over the fixed clock of March 2024. With the month flag alone, year
    // and month share one folder, "202311".
    EXPECT_EQ(Arq().GetPathNFe(core::EncodeDate(2023, 11, 2), "", 55), pasta.Caminho() + "notas/202311");
}

TEST_F(PastasNFeTeste, GetPathInuComDataDeHoje) {
    Arq().SetAdicionarLiteral(true);
    Arq().SetSepararPorAno(true);
    Arq().SetSepararPorMes(true);
    // No date is passed, so the clock supplies it. With the year flag on as well, the month folder
    // shrinks from "202403" to "03" below "2024", and the literal comes after the date.
    EXPECT_EQ(Arq().GetPathInu(""), Base() + "2024/03/Inu");
}

TEST_F(PastasNFeTeste, GetPathEventoComTipoDoEvento) {
    Arq().SetAdicionarLiteral(true);
    // The literal "Evento" comes first and the folder of the event type is added below it. Asking
    // for the path also creates the folder, as the next check shows.
    EXPECT_EQ(Arq().GetPathEvento(TdfeTpEvento::teCancelamento, "", core::TDateTime()), Base() + "Evento/Cancelamento");
    EXPECT_TRUE(core::DirectoryExists(Base() + "Evento/Cancelamento"));

    // An explicit order without the literal: only the event-type folder.
    TComponenteNFeTeste outro;
    TArquivosConfNFe& arq = outro.ConfNFe().Arquivos();
    arq.SetPathSalvar(Base());
    arq.SetAdicionarLiteral(true);
    // An order filled in by hand replaces the one taken from the flags. The literal flag is on,
    // yet "Evento" is missing, and the model folder appears although its flag was never set.
    arq.GetOrdenacaoPath().Add(TTagOrdenacaoPath::opModelo);
    EXPECT_EQ(arq.GetPathEvento(TdfeTpEvento::teCCe, "", core::TDateTime()), Base() + "NFe/CCe");
}

TEST_F(PastasNFeTeste, GetPathDownloadComNomeDoEmitente) {
    Arq().GetDownloadNFe().SepararPorNome = true;
    // Only the letters and digits of the name are kept, so its spaces, dots, hyphen and slash
    // vanish and the name makes exactly one folder.
    EXPECT_EQ(Arq().GetPathDownload("Empresa A-B. Ltda / ../x", "", core::TDateTime()), Base() + "EmpresaABLtdax");
    // The first use kept PathSalvar as the download folder.
    EXPECT_EQ(Arq().GetDownloadNFe().PathDownload, Base());
    // A name without letters or digits adds no folder.
    EXPECT_EQ(Arq().GetPathDownload("../..", "", core::TDateTime()), Base());
    // The literal flag still takes effect after the two calls above, which ran with no order flag
    // on. The literal goes below the name folder.
    Arq().SetAdicionarLiteral(true);
    EXPECT_EQ(Arq().GetPathDownload("Loja 1", "", core::TDateTime()), Base() + "Loja1/Down");
}

} // namespace
} // namespace nfe::teste
