// The invoice collection: loading, naming, saving, signing checks,
// validation and verification messages.
#include <gtest/gtest.h>

#include <sstream>

#include "core/Files.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "receipt/FscNFeDANFEClass.h"
#include "tests/nfe/services/LoopbackAutorizacao.h"

namespace nfe::teste {
namespace {

using nfe_teste::Elemento;

class NotasFiscaisTeste : public LoopbackAutorizacao {
protected:
    // An nfeProc of a signed invoice with a protocol of its key.
    static std::string NFeProcDe(NotaFiscal& nota) {
        const std::string xml = nota.XMLAssinado();
        return "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + Elemento(xml, "NFe") +
               "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP</verAplic><chNFe>" + nota.NumID() +
               "</chNFe><dhRecbto>2024-06-10T10:15:00-03:00</dhRecbto><nProt>135240000000001</nProt><digVal>" +
               nota.NFe().signature.DigestValue +
               "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
    }
};

TEST_F(NotasFiscaisTeste, CarregaUmaOuVariasNotasDeUmTexto) {
    NotaFiscal& a = NovaNota(55, 201);
    NotaFiscal& b = NovaNota(55, 202);
    comp.NotasFiscais().Assinar();
    const std::string chaveA = a.NumID(), chaveB = b.NumID();
    const std::string procA = NFeProcDe(a), procB = NFeProcDe(b);
    const std::string nfeA = Elemento(a.XMLAssinado(), "NFe"), nfeB = Elemento(b.XMLAssinado(), "NFe");

    struct Caso {
        const char* nome;
        std::string texto;
        std::vector<std::string> chaves;
    };
    const std::vector<Caso> casos = {
        {"dois nfeProc", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + procA + "\r\n" + procB, {chaveA, chaveB}},
        {"dois NFe", nfeA + nfeB, {chaveA, chaveB}},
        // A bare NFe before a wrapper is an invoice of its own.
        {"NFe e nfeProc", nfeA + procB, {chaveA, chaveB}},
        {"nfeProc e NFe", procA + nfeB, {chaveA, chaveB}},
        {"sem NFe", "<outro/>", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        comp.NotasFiscais().Clear();
        EXPECT_EQ(comp.NotasFiscais().LoadFromString(c.texto), !c.chaves.empty());
        ASSERT_EQ(comp.NotasFiscais().Count(), static_cast<int>(c.chaves.size()));
        for (size_t i = 0; i < c.chaves.size(); ++i) {
            NotaFiscal& n = comp.NotasFiscais().Items(static_cast<int>(i));
            EXPECT_EQ(n.NumID(), c.chaves[i]);
            EXPECT_FALSE(n.XMLAssinado().empty());
            EXPECT_TRUE(n.VerificarAssinatura()) << n.ErroValidacao();
        }
    }

    // Loaded from nfeProc: authorised, and only the NFe is validated.
    comp.NotasFiscais().Clear();
    ASSERT_TRUE(comp.NotasFiscais().LoadFromString(procA));
    EXPECT_TRUE(comp.NotasFiscais().Items(0).Confirmada());
    EXPECT_NO_THROW(comp.NotasFiscais().Items(0).Validar());
}

TEST_F(NotasFiscaisTeste, XMLOriginalDecideSeEstaAssinada) {
    NotaFiscal& nota = NovaNota(55, 203);
    nota.SetXMLOriginal("<NFe><Signature/></NFe>");
    EXPECT_EQ(nota.XMLAssinado().find("<Signature/>") != std::string::npos, true);
    EXPECT_EQ(nota.XMLOriginal().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    nota.SetXMLOriginal("<NFe/>");
    nota.SetXMLAssinado("");
    EXPECT_TRUE(nota.XMLOriginal().find("<NFe/>") != std::string::npos);
}

TEST_F(NotasFiscaisTeste, CertificadoDeOutraEmpresaNaoAssina) {
    comp.Configuracoes().Certificados().SetArquivoPFX(peers::TestPki::Obter().OutraEmpresaPfx);
    NotaFiscal& nota = NovaNota(55, 204);
    try {
        nota.Assinar();
        ADD_FAILURE() << "assinou com o certificado de outra empresa";
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(std::string(e.what()), "O CNPJ do Documento é diferente do CNPJ do Certificado Digital (documento: " +
                                             nota.NFe().Emit.CNPJCPF + ", certificado: " +
                                             peers::TestPki::CNPJOutraEmpresa + ")");
    }
    EXPECT_EQ(nota.XMLOriginal(), "");
    EXPECT_TRUE(nota.NFe().signature.DigestValue.empty());
}

TEST_F(NotasFiscaisTeste, ValidacaoDoSchemaComMensagemCurtaOuCompleta) {
    NotaFiscal& nota = NovaNota(55, 205);
    nota.NFe().Ide.natOp = "";
    nota.Assinar();
    for (bool completa : {true, false}) {
        comp.Configuracoes().Geral().SetExibirErroSchema(completa);
        try {
            nota.Validar();
            ADD_FAILURE() << "schema aceitou natOp vazio";
        } catch (const EFscNFeException& e) {
            // The number is said to be the invoice's, and its key is given.
            EXPECT_EQ(nota.ErroValidacao().rfind("Falha na validação dos dados da nota: 205 (número da nota; chave " +
                                                     nota.NumID() + ")\r\n",
                                                 0),
                      0u)
                << nota.ErroValidacao();
            EXPECT_EQ(nota.ErroValidacaoCompleto().rfind(nota.ErroValidacao() + "\r\n", 0), 0u);
            EXPECT_NE(nota.ErroValidacaoCompleto().find("natOp"), std::string::npos);
            EXPECT_EQ(e.what(), completa ? nota.ErroValidacaoCompleto() : nota.ErroValidacao());
        }
    }
}

TEST_F(NotasFiscaisTeste, VerificacaoDaAssinatura) {
    std::string erros;
    EXPECT_FALSE(comp.NotasFiscais().VerificarAssinatura(erros));
    EXPECT_EQ(erros, "Nenhuma NFe carregada");

    NotaFiscal& boa = NovaNota(55, 206);
    NotaFiscal& alterada = NovaNota(55, 207);
    comp.NotasFiscais().Assinar();
    std::string xml = alterada.XMLAssinado();
    xml.replace(xml.find("<nNF>207</nNF>"), 14, "<nNF>208</nNF>");
    alterada.SetXMLOriginal(xml);
    EXPECT_FALSE(comp.NotasFiscais().VerificarAssinatura(erros));
    EXPECT_TRUE(boa.VerificarAssinatura());
    EXPECT_EQ(erros.rfind("Falha na validação da assinatura da nota: 207\r\n", 0), 0u) << erros;
}

TEST_F(NotasFiscaisTeste, NomesEGravacao) {
    NotaFiscal& sem = NovaNota(55, 208);
    try {
        sem.CalcularNomeArquivoCompleto();
        ADD_FAILURE() << "nome sem chave";
    } catch (const EFscNFeException& e) {
        EXPECT_STREQ(e.what(), "ID Inválido. Impossível Salvar XML");
    }
    EXPECT_EQ(sem.CalcularNomeArquivoCompleto("/algum/lugar/nota.xml", pasta / "outra"), "/algum/lugar/nota.xml");

    NovaNota(55, 209);
    comp.NotasFiscais().GerarNFe();
    // One file name for two invoices: each goes to its own key name there.
    ASSERT_TRUE(comp.NotasFiscais().GravarXML(pasta / "gravadas/unica.xml"));
    for (int i = 0; i < 2; ++i) {
        const std::string chave = comp.NotasFiscais().Items(i).NumID();
        EXPECT_TRUE(core::FileExists(pasta / ("gravadas/" + chave + "-nfe.xml"))) << chave;
    }
    EXPECT_FALSE(core::FileExists(pasta / "gravadas/unica.xml"));

    std::ostringstream stream;
    EXPECT_TRUE(comp.NotasFiscais().Items(0).GravarStream(stream));
    EXPECT_EQ(stream.str(), comp.NotasFiscais().Items(0).XMLOriginal());
}

TEST_F(NotasFiscaisTeste, TXTNuncaComecaComDeclaracaoXML) {
    comp.Configuracoes().Geral().SetVersaoDF(TdfeVersaoDF::ve310);
    NotaFiscal& nota = NovaNota(55, 210, 3.1);
    nota.GerarXML();
    ASSERT_TRUE(nota.GravarTXT("", pasta / "txt"));
    const std::string arquivo = pasta / ("txt/" + nota.NumID() + "-nfe.txt");
    const std::string txt = LerArquivo(arquivo);
    ASSERT_FALSE(txt.empty());
    EXPECT_NE(txt.rfind("<?xml", 0), 0u) << txt.substr(0, 40);

    ASSERT_TRUE(comp.NotasFiscais().GravarTXT(pasta / "NFe.TXT"));
    const std::string colecao = LerArquivo(pasta / "NFe.TXT");
    EXPECT_EQ(colecao.rfind("NOTA FISCAL|1\r\n", 0), 0u) << colecao.substr(0, 40);
    comp.NotasFiscais().Clear();
    EXPECT_FALSE(comp.NotasFiscais().GravarTXT(pasta / "vazio.TXT"));
}

TEST_F(NotasFiscaisTeste, ImpressaoEMailExigemOsComponentesLigados) {
    NotaFiscal& nota = NovaNota(55, 211);
    nota.GerarXML();
    try {
        nota.Imprimir();
        ADD_FAILURE();
    } catch (const EFscNFeException& e) {
        EXPECT_STREQ(e.what(), "Componente DANFE não associado.");
    }
    EXPECT_THROW(comp.NotasFiscais().ImprimirPDF(), EFscNFeException);
    try {
        nota.EnviarEmail("cliente@example.com", "Nota");
        ADD_FAILURE();
    } catch (const EFscNFeException& e) {
        EXPECT_STREQ(e.what(), "Componente de e-mail (TFscMail) não associado");
    }
}

// A printer that records what it was asked to print.
class ImpressoraGravadora : public receipt::TFscNFeDANFEClass {
public:
    std::string ClassName() const override { return "ImpressoraGravadora"; }
    void ImprimirDANFE(const TNFe* NFE) override { chamadas.push_back({"DANFE", NFE}); }
    void ImprimirDANFEPDF(const TNFe* NFE) override { chamadas.push_back({"PDF", NFE}); }
    std::vector<std::pair<std::string, const TNFe*>> chamadas;
};

TEST_F(NotasFiscaisTeste, ValoresIniciaisEImpressaoPelaImpressoraLigada) {
    TConfiguracoesNFe& conf = comp.Configuracoes();
    conf.Geral().SetModeloDF(TdfeModeloDF::moNFCe);
    conf.Geral().SetFormaEmissao(TdfeTipoEmissao::teContingencia);
    NotaFiscal& semImpressora = comp.NotasFiscais().Add();
    const TNFe& a = semImpressora.NFe();
    EXPECT_EQ(a.Ide.modelo, 65);
    EXPECT_DOUBLE_EQ(a.infNFe.GetVersao(), 4.0);
    EXPECT_EQ(a.Ide.verProc, "FscNFe");
    EXPECT_EQ(a.Ide.tpAmb, TdfeTipoAmbiente::taHomologacao);
    EXPECT_EQ(a.Ide.tpEmis, TdfeTipoEmissao::teContingencia);
    EXPECT_EQ(a.Ide.tpImp, TNFe().Ide.tpImp);
    EXPECT_EQ(a.Emit.EnderEmit.nro, "SEM NUMERO");
    EXPECT_EQ(a.Dest.EnderDest.cPais, 1058);

    ImpressoraGravadora impressora;
    impressora.TipoDANFE = TdfeTipoImpressao::tiNFCe;
    comp.SetDANFE(&impressora);
    NotaFiscal& comImpressora = comp.NotasFiscais().Add();
    EXPECT_EQ(comImpressora.NFe().Ide.tpImp, TdfeTipoImpressao::tiNFCe);

    comImpressora.Imprimir();
    comp.NotasFiscais().Imprimir();
    comImpressora.ImprimirPDF();
    using Chamada = std::pair<std::string, const TNFe*>;
    EXPECT_EQ(impressora.chamadas, (std::vector<Chamada>{{"DANFE", &comImpressora.NFe()},
                                                         {"DANFE", nullptr},
                                                         {"PDF", &comImpressora.NFe()}}));
    comp.SetDANFE(nullptr);
}

} // namespace
} // namespace nfe::teste
