// The invoice component: reply-code groups, schema naming and detection,
// lookups by layout, status, and its link to an invoice printer (run under
// AddressSanitizer, which catches a dangling link).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "nfe/document/FscDFeException.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeWebServices.h"
#include "receipt/FscNFeDANFEClass.h"
#include "tests/nfe/services/ServicosTeste.h"

namespace nfe::teste {
namespace {

// Goes through every code from 0 to 999, so a code wrongly added to a group fails as well as a
// missing one. CstatConfirmada and CstatProcessado must accept the same six codes, and none of
// them may count as cancelled.
TEST(FscNFe, GruposDeCodigos) {
    for (int c = 0; c <= 999; ++c) {
        const bool confirmada = c == 100 || c == 110 || c == 150 || c == 301 || c == 302 || c == 303;
        EXPECT_EQ(TFscNFe::CstatConfirmada(c), confirmada) << c;
        EXPECT_EQ(TFscNFe::CstatProcessado(c), confirmada) << c;
        EXPECT_EQ(TFscNFe::CstatCancelada(c), c == 101 || c == 151 || c == 155) << c;
    }
}

TEST(FscNFe, EhAutorizacao) {
    using enum TdfeVersaoDF;
    struct Caso {
        TdfeVersaoDF versao;
        TdfeModeloDF modelo;
        int uf;
        bool esperado;
    };
    // The answer depends on all three values together. For the NFC-e, version 4.00 gives false in
    // state 13 but true in 35. For the NF-e, 2.00 and 3.00 give false, while 3.10 and 4.00 give
    // true, with 3.10 tried in the same state 13 that fails at 2.00.
    const Caso casos[] = {
        {ve400, TdfeModeloDF::moNFCe, 13, false}, {ve400, TdfeModeloDF::moNFCe, 35, true},
        {ve200, TdfeModeloDF::moNFCe, 35, true},  {ve300, TdfeModeloDF::moNFe, 35, false},
        {ve200, TdfeModeloDF::moNFe, 13, false},  {ve310, TdfeModeloDF::moNFe, 13, true},
        {ve400, TdfeModeloDF::moNFe, 35, true},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TFscNFe::EhAutorizacao(c.versao, c.modelo, c.uf), c.esperado)
            << static_cast<int>(c.versao) << " " << static_cast<int>(c.modelo) << " " << c.uf;
}

TEST(FscNFe, IdentificaSchema) {
    // The spaces around the code are deliberate: the detection has to trim the value before
    // comparing it.
    auto evento = [](const std::string& tipo) {
        return "<envEvento><evento><infEvento Id=\"ID\"><tpEvento> " + tipo + " </tpEvento></infEvento></evento></envEvento>";
    };
    struct Caso {
        std::string xml;
        TSchemaNFe esperado;
    };
    // Text with no known mark, such as "<qualquer/>", falls back to the invoice schema, so schNfe
    // does not prove that an invoice was found.
    const Caso casos[] = {
        {"<NFe><infNFe Id=\"NFe1\"/></NFe>", TSchemaNFe::schNfe},
        {"<cancNFe><infCanc/></cancNFe>", TSchemaNFe::schcancNFe},
        {"<inutNFe><infInut/></inutNFe>", TSchemaNFe::schInutNFe},
        {"<qualquer/>", TSchemaNFe::schNfe},
        {evento("110111"), TSchemaNFe::schEnvEventoCancNFe},
        {evento("210200"), TSchemaNFe::schEnvConfRecebto},
        {evento("210210"), TSchemaNFe::schEnvConfRecebto},
        {evento("210220"), TSchemaNFe::schEnvConfRecebto},
        {evento("210240"), TSchemaNFe::schEnvConfRecebto},
        {evento("110140"), TSchemaNFe::schEnvEPEC},
        {evento("110110"), TSchemaNFe::schEnvCCe},
        // An invoice inside wins over the event marks.
        {"<infNFe/>" + evento("110111"), TSchemaNFe::schNfe},
    };
    for (const Caso& c : casos) EXPECT_EQ(TFscNFe::IdentificaSchema(c.xml), c.esperado) << c.xml;
}

TEST(FscNFe, NomesDosSchemasDosServicos) {
    TFscNFe comp;
    // A name without a schema, like "URL-QRCode" or the empty one, gives an empty string and no
    // exception.
    const std::pair<const char*, const char*> casos[] = {
        {"NfeRecepcao", "Nfe"},           {"NfeAutorizacao", "Nfe"},
        {"NfeRetRecepcao", "consReciNFe"}, {"NfeRetAutorizacao", "retEnviNFe"},
        {"NfeCancelamento", "cancNFe"},   {"NfeInutilizacao", "InutNFe"},
        {"NfeConsultaProtocolo", "consSitNFe"}, {"NfeStatusServico", "consStatServ"},
        {"NfeConsultaCadastro", "consCad"}, {"RecepcaoEvento", "envEvento"},
        {"NfeConsultaDest", "consNFeDest"}, {"NfeDownloadNF", "downloadNFe"},
        {"AdministrarCSCNFCe", "admCscNFCe"}, {"NFeDistribuicaoDFe", "distDFeInt"},
        {"EventoEPEC", "eventoEPEC"},     {"URL-QRCode", ""},
        {"", ""},
    };
    for (const auto& [servico, schema] : casos) EXPECT_EQ(comp.NomeServicoToNomeSchema(servico), schema) << servico;

    // The schema files through the services' names.
    comp.Configuracoes().Arquivos().SetPathSchemas(kPastaSchemasV4);
    // The folder and the file name are simply joined, so kPastaSchemasV4 has to end with its
    // separator.
    EXPECT_EQ(comp.GerarNomeArqSchema(TLayOut::LayNfeStatusServico, 4.00), kPastaSchemasV4 + "consStatServ_v4.00.xsd");
    EXPECT_EQ(comp.GerarNomeArqSchema(TLayOut::LayNfeAutorizacao, 4.00), kPastaSchemasV4 + "nfe_v4.00.xsd");
    // The version asked for is an upper limit: 4.00 finds consCad at 2.00, and below 3.50 finds
    // consStatServ at 3.10. When nothing is low enough, as with 2.00 for the status service, the
    // result is an empty string.
    EXPECT_EQ(comp.GerarNomeArqSchema(TLayOut::LayNfeCadastro, 4.00), kPastaSchemasV4 + "consCad_v2.00.xsd");
    EXPECT_EQ(comp.GerarNomeArqSchema(TLayOut::LayNfeStatusServico, 3.50), kPastaSchemasV4 + "consStatServ_v3.10.xsd");
    EXPECT_EQ(comp.GerarNomeArqSchema(TLayOut::LayNfeStatusServico, 2.00), "");
    // The correction letter goes through the event service.
    EXPECT_EQ(comp.GerarNomeArqSchema(TLayOut::LayNFeCCe, 4.00), kPastaSchemasV4 + "envEvento_v1.00.xsd");
}

TEST(FscNFe, ModeloNamespaceEVersao) {
    TFscNFe comp;
    EXPECT_EQ(comp.GetAbout(), "FscNFe Ver: 2.0.0a");
    EXPECT_EQ(comp.GetNomeModeloDFe(), "NFe");
    // The model changes only the name; the namespace checked below is the same for both models.
    comp.Configuracoes().Geral().SetModeloDF(TdfeModeloDF::moNFCe);
    EXPECT_EQ(comp.GetNomeModeloDFe(), "NFCe");
    EXPECT_EQ(comp.GetNameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
    // The SSL object already has the namespace, without the test having set it there.
    EXPECT_EQ(comp.SSL().NameSpaceURI, "http://www.portalfiscal.inf.br/nfe");
}

// The lookups by layout take model, state (or the contingency services),
// environment and version from the settings.
TEST(FscNFe, ServicoPorLayout) {
    // Declared before the component, so the folder with the services file is removed only after
    // the component is gone.
    PastaTemporaria pasta;
    TFscNFe comp;
    // Sections are named by model, state or contingency service, and environment; keys by service
    // and version. Each address is different, so the one returned shows which section and key were
    // read.
    EscreverArquivo(pasta / "s.ini",
                    "[NFe_SP_H]\nNfeStatusServico_4.00=https://sp/status4\nNfeStatusServico_3.10=https://sp/status3\n"
                    "[NFe_SVC-AN_H]\nNfeStatusServico_4.00=https://svc-an/status\n"
                    "[NFe_SVC-RS_H]\nNfeStatusServico_4.00=https://svc-rs/status\n"
                    "[NFCe_SP_H]\nNfeStatusServico_4.00=https://nfce-sp/status\n");
    // State and environment are not set in this test: the expected addresses rely on the defaults
    // leading to SP and H.
    TConfiguracoesNFe& conf = comp.Configuracoes();
    conf.Arquivos().SetIniServicos(pasta / "s.ini");
    conf.Arquivos().SetPathSchemas(kPastaSchemasV4);
    conf.Geral().SetVersaoDF(TdfeVersaoDF::ve400);
    struct Caso {
        TdfeModeloDF modelo;
        TdfeTipoEmissao forma;
        TdfeVersaoDF versao;
        std::string url;
        std::string versaoTexto;
    };
    // The two SVC forms replace the state in the section name: teSVCAN reads [NFe_SVC-AN_H]
    // instead of [NFe_SP_H]. Changing only the version to 3.10 stays in the same section and picks
    // another key.
    const Caso casos[] = {
        {TdfeModeloDF::moNFe, TdfeTipoEmissao::teNormal, TdfeVersaoDF::ve400, "https://sp/status4", "4.00"},
        {TdfeModeloDF::moNFe, TdfeTipoEmissao::teNormal, TdfeVersaoDF::ve310, "https://sp/status3", "3.10"},
        {TdfeModeloDF::moNFe, TdfeTipoEmissao::teSVCAN, TdfeVersaoDF::ve400, "https://svc-an/status", "4.00"},
        {TdfeModeloDF::moNFe, TdfeTipoEmissao::teSVCRS, TdfeVersaoDF::ve400, "https://svc-rs/status", "4.00"},
        {TdfeModeloDF::moNFCe, TdfeTipoEmissao::teNormal, TdfeVersaoDF::ve400, "https://nfce-sp/status", "4.00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.url);
        // The component is reused, so model, form and version are all set each time; a value left
        // from the previous case would lead to the wrong section.
        conf.Geral().SetModeloDF(c.modelo);
        conf.Geral().SetFormaEmissao(c.forma);
        conf.Geral().SetVersaoDF(c.versao);
        double versao = 0;
        std::string url, servico, acao;
        // Version, address, service and action come back through the reference arguments; only the
        // address is compared here.
        comp.LerServicoDeParams(TLayOut::LayNfeStatusServico, versao, url, servico, acao);
        EXPECT_EQ(url, c.url);
        // The version lookup has no contingency substitution.
        if (c.forma == TdfeTipoEmissao::teNormal) {
            EXPECT_EQ(comp.LerVersaoDeParams(TLayOut::LayNfeStatusServico), c.versaoTexto);
        }
    }
}

TEST(FscNFe, StatusEEvento) {
    TFscNFe comp;
    std::vector<TStatusFscNFe> vistos;
    // The handler receives the base type. The cast down is valid because the event is raised by
    // comp, which is a TFscNFe.
    comp.OnStatusChange = [&](TFscDFe& c) { vistos.push_back(static_cast<TFscNFe&>(c).GetStatus()); };
    comp.SetStatus(TStatusFscNFe::stIdle);   // unchanged: no event
    comp.SetStatus(TStatusFscNFe::stNFeConsulta);
    // Repeating the current status raises no event either, so the four calls leave only two
    // entries.
    comp.SetStatus(TStatusFscNFe::stNFeConsulta);
    comp.SetStatus(TStatusFscNFe::stIdle);
    EXPECT_EQ(vistos, (std::vector<TStatusFscNFe>{TStatusFscNFe::stNFeConsulta, TStatusFscNFe::stIdle}));

    // Mail: stNFeEmail while sending, stIdle afterwards, also on failure.
    vistos.clear();
    EXPECT_THROW(comp.EnviarEmail("a@b.c", "x"), EFscDFeException);   // no mail component linked
    EXPECT_EQ(vistos, (std::vector<TStatusFscNFe>{TStatusFscNFe::stNFeEmail, TStatusFscNFe::stIdle}));
}

// ---------------------------------------------------------------------------
// Printer link, from either side; destroying either side clears the other.

class ImpressoraTeste : public receipt::TFscNFeDANFEClass {
public:
    // Only the name is overridden, so the print operations stay those of the base class, which put
    // this name at the end of their message.
    std::string ClassName() const override { return "ImpressoraTeste"; }
};

// The objects are held by unique_ptr so that reset() can destroy either side at a chosen moment.
// Each setter has to update both ends, and the checks look at the two pointers after every change.
TEST(FscNFeImpressora, VinculoPelosDoisLados) {
    auto comp = std::make_unique<TFscNFe>();
    auto a = std::make_unique<ImpressoraTeste>();
    auto b = std::make_unique<ImpressoraTeste>();

    // From the component's side.
    comp->SetDANFE(a.get());
    EXPECT_EQ(comp->GetDANFE(), a.get());
    EXPECT_EQ(a->GetFscNFe(), comp.get());

    // From the printer's side: the old printer loses its link.
    b->SetFscNFe(comp.get());
    EXPECT_EQ(comp->GetDANFE(), b.get());
    EXPECT_EQ(b->GetFscNFe(), comp.get());
    // A component has one printer at a time, so linking b must also release a, otherwise a would
    // go on pointing to a component that no longer uses it.
    EXPECT_EQ(a->GetFscNFe(), nullptr);

    // Cleared from the printer's side.
    b->SetFscNFe(nullptr);
    EXPECT_EQ(comp->GetDANFE(), nullptr);
    EXPECT_EQ(b->GetFscNFe(), nullptr);

    // Cleared from the component's side.
    comp->SetDANFE(a.get());
    // Passing null unlinks: the component has to reach the current printer and clear its pointer
    // before dropping its own.
    comp->SetDANFE(nullptr);
    EXPECT_EQ(a->GetFscNFe(), nullptr);

    // One printer moved to another component.
    auto outro = std::make_unique<TFscNFe>();
    comp->SetDANFE(a.get());
    outro->SetDANFE(a.get());
    // The printer also has only one component. Giving it to outro must clear the pointer in comp,
    // or the later destruction of the printer would leave comp with a dangling one.
    EXPECT_EQ(comp->GetDANFE(), nullptr);
    EXPECT_EQ(outro->GetDANFE(), a.get());
    EXPECT_EQ(a->GetFscNFe(), outro.get());

    // The printer goes away: the component holds no dangling pointer.
    a.reset();
    EXPECT_EQ(outro->GetDANFE(), nullptr);

    // The component goes away: the printer holds no dangling pointer.
    b->SetFscNFe(comp.get());
    comp.reset();
    EXPECT_EQ(b->GetFscNFe(), nullptr);
    b->SetFscNFe(outro.get());   // would touch freed memory if the link had stayed
    // The test ends with this link in place. outro was declared last and is destroyed first, so
    // its destructor has to clear the pointer in b before b itself goes.
    EXPECT_EQ(outro->GetDANFE(), b.get());
}

TEST(FscNFeImpressora, OperacoesNaoImplementadas) {
    TFscNFe comp;
    ImpressoraTeste impressora;
    // The printer is declared after the component and so is destroyed first, while still linked.
    comp.SetDANFE(&impressora);
    using Op = void (receipt::TFscNFeDANFEClass::*)(const TNFe*);
    // The text is not always the method's name: ImprimirDANFE, ImprimirEVENTO and
    // ImprimirINUTILIZACAO all report "Imprimir", and the two PDF forms of the last two report
    // "ImprimirPDF".
    const std::pair<Op, const char*> casos[] = {
        {&receipt::TFscNFeDANFEClass::ImprimirDANFE, "Imprimir"},
        {&receipt::TFscNFeDANFEClass::ImprimirDANFECancelado, "ImprimirCancelado"},
        {&receipt::TFscNFeDANFEClass::ImprimirDANFEResumido, "ImprimirResumido"},
        {&receipt::TFscNFeDANFEClass::ImprimirDANFEPDF, "ImprimirDANFEPDF"},
        {&receipt::TFscNFeDANFEClass::ImprimirDANFEResumidoPDF, "ImprimirDANFEResumidoPDF"},
        {&receipt::TFscNFeDANFEClass::ImprimirEVENTO, "Imprimir"},
        {&receipt::TFscNFeDANFEClass::ImprimirEVENTOPDF, "ImprimirPDF"},
        {&receipt::TFscNFeDANFEClass::ImprimirINUTILIZACAO, "Imprimir"},
        {&receipt::TFscNFeDANFEClass::ImprimirINUTILIZACAOPDF, "ImprimirPDF"},
    };
    for (const auto& [op, nome] : casos) {
        try {
            // Through the component's link, as the operations will call it.
            (comp.GetDANFE()->*op)(nullptr);
            // Reached only if the operation returns normally; FAIL then leaves the function, and
            // the operations after it are not tried.
            FAIL() << nome;
        } catch (const EFscNFeException& e) {
            // The class name in the message is the one from ImpressoraTeste, which shows that the
            // base class asks the actual object for it.
            EXPECT_EQ(std::string(e.what()), std::string(nome) + " não implementado em: ImpressoraTeste");
        }
    }
}

} // namespace
} // namespace nfe::teste
