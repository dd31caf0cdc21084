// The SOAP call base and the service status client, end to end over HTTPS
// with the client certificate against our loopback server, which parses
// every envelope strictly.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Files.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/services/FscNFeStatusServico.h"
#include "nfe/services/FscNFeWebServices.h"
#include "tests/nfe/services/LoopbackNFe.h"
#include "tests/nfe/services/RespostasComItens.h"

namespace nfe::teste {
namespace {

// Runs the status client of a component against a loopback HTTPS server and compares three sides
// of each call: the fields the client exposes, the requests the server recorded, and the files and
// log left behind. A fixture test gives the server a route or a canned reply, adjusts the
// component's settings, runs the client and then reads the results, which belong to the latest
// run. Recorded requests pile up during a test until they are cleared, so later checks look at the
// last one or clear first. Two tests work without the fixture: one feeds envelopes straight to the
// strict checker, the other reads the table of clients.
const std::string kErroStatus = "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.";

// The content comes back byte for byte, so a comparison with a sent envelope also fails on a
// changed line ending or an extra final line break in the data file.
std::string Golden(const std::string& nome) { return LerArquivo(std::string(PDV_TEST_DATA_DIR) + "/" + nome); }

// What a 3.10 status request must satisfy: service namespace and SOAP action are the same string,
// and the nfeCabecMsg header is required. At 4.00 the action differs from the namespace and a
// header is refused.
peers::ExigenciasSoap Exigencias310() {
    peers::ExigenciasSoap e;
    e.Acao = kWsdlStatus2;
    e.NamespaceServico = kWsdlStatus2;
    e.ComCabecalho = true;
    e.CNPJCliente = peers::TestPki::CNPJCliente;
    return e;
}

class StatusServicoTeste : public LoopbackNFe {
protected:
    // Hands out the client owned by the component, so repeated calls in a test run the same
    // object. Its fields describe the last Executar, and a test that needs the values of an
    // earlier run has to read them before the next one.
    TNFeStatusServico& Status() { return comp.WebServices().StatusServico(); }
};

TEST_F(StatusServicoTeste, Servico107ComTempoMedio) {
    peers::RespostaStatusServico r;
    r.tMed = 3;
    r.dhRetorno = "2024-06-10T11:00:00-03:00";
    // Written with the entity because this text goes into the reply's XML; the client must give
    // back the decoded "&".
    r.xObs = "Observacao &amp; teste";
    servidor->RotaStatusServico(kCaminhoStatus4, ExigenciasStatus4(), r);
    // With this on, the server's average time becomes the component's wait: 3 seconds in tMed turn
    // into the 3000 milliseconds checked below.
    comp.Configuracoes().WebServices().SetAjustaAguardaConsultaRet(true);
    std::vector<TStatusFscNFe> estados;
    comp.OnStatusChange = [&](TFscDFe&) { estados.push_back(comp.GetStatus()); };

    ASSERT_TRUE(Status().Executar()) << Status().Msg();

    EXPECT_EQ(Status().cStat(), 107);
    EXPECT_EQ(Status().xMotivo(), "Servico em Operacao");
    EXPECT_EQ(Status().versao(), "4.00");
    EXPECT_EQ(Status().verAplic(), "SEFAZ-TESTE_1.0");
    EXPECT_EQ(Status().tpAmb(), TdfeTipoAmbiente::taHomologacao);
    EXPECT_EQ(Status().cUF(), 35);
    EXPECT_EQ(Status().TMed(), 3);
    EXPECT_EQ(FormatarDataHoraBR(Status().dhRecbto()), "10/06/2024 10:15:00");
    EXPECT_EQ(FormatarDataHoraBR(Status().dhRetorno()), "10/06/2024 11:00:00");
    EXPECT_EQ(Status().xObs(), "Observacao & teste");
    // Msg is the reason and the observation joined by CRLF. The CRLF stays when there is no
    // observation, as the next test shows.
    EXPECT_EQ(Status().Msg(), "Servico em Operacao\r\nObservacao & teste");
    EXPECT_EQ(comp.Configuracoes().WebServices().GetAguardarConsultaRet(), 3000u);
    EXPECT_EQ(Status().URL(), servidor->Url(kCaminhoStatus4));
    EXPECT_EQ(Status().VersaoServico(), "4.00");
    // The 4.00 service and action came from the services INI.
    EXPECT_EQ(Status().Servico(), kWsdlStatus4);
    EXPECT_EQ(Status().SoapAction(), kAcaoStatus4);

    // The server accepted the envelope and saw the company's certificate.
    const auto reqs = servidor->Requisicoes();
    // ASSERT, not EXPECT: the checks after it index the first request and must not run on an empty
    // list.
    ASSERT_EQ(reqs.size(), 1u);
    // An empty Falha means that the strict parser had no objection. It is checked apart from the
    // client's result, which speaks for the reply and not for the form of the request.
    EXPECT_EQ(reqs[0].Falha, "");
    EXPECT_EQ(reqs[0].CNPJCliente, peers::TestPki::CNPJCliente);
    EXPECT_EQ(reqs[0].Acao, kAcaoStatus4);

    // The component was busy during the call and idle after it.
    EXPECT_EQ(estados, (std::vector<TStatusFscNFe>{TStatusFscNFe::stNFeStatusServico, TStatusFscNFe::stIdle}));
    const std::string l = LogInteiro();
    EXPECT_NE(l.find("Inicio TNFeStatusServico"), std::string::npos);
    EXPECT_NE(l.find("Status Código: 107\r\nStatus Descrição: Servico em Operacao\r\nUF: SP\r\n"
                     "Recebimento: 10/06/2024 10:15:00\r\nTempo Médio: 3\r\n"),
              std::string::npos)
        << l;
}

// A reply that is read without trouble but carries 108 still makes Executar return false; cStat
// and Msg then tell the caller why. Missing dates are logged as blanks and a missing tMed as 0,
// with the labels kept.
TEST_F(StatusServicoTeste, RelatorioSemDatasEMsgSemObservacao) {
    peers::RespostaStatusServico r;
    r.cStat = 108;
    r.xMotivo = "Servico Paralisado Momentaneamente";
    r.dhRecbto = "";
    r.ComTMed = false;
    servidor->RotaStatusServico(kCaminhoStatus4, ExigenciasStatus4(), r);
    EXPECT_FALSE(Status().Executar());
    EXPECT_EQ(Status().cStat(), 108);
    EXPECT_EQ(Status().Msg(), "Servico Paralisado Momentaneamente\r\n");
    EXPECT_NE(LogInteiro().find("\r\nRecebimento: \r\nTempo Médio: 0\r\nRetorno: \r\nObservação: \r\n"),
              std::string::npos);
}

// Whatever the server says, the wait it sets stays within 0 and the ceiling.
TEST_F(StatusServicoTeste, EsperaPedidaPeloServidorLimitada) {
    struct Caso {
        long long tMed;
        bool ajustar;
        std::uint32_t esperado;
    };
    // The reply counts seconds and the setting milliseconds: 60 gives 60000, while 61 would give
    // 61000 and stops at the ceiling. The two extreme values do not fit in 32 bits once multiplied
    // by 1000, and a negative must become 0 instead of wrapping to a huge unsigned wait. The last
    // row has the adjustment off, so the 1234 set beforehand survives.
    const Caso casos[] = {
        {3, true, 3000},
        {0, true, 0},
        {-1, true, 0},
        {-2147483647, true, 0},
        {60, true, 60000},
        {61, true, kAguardarConsultaRetMaximo},
        {2147483647, true, kAguardarConsultaRetMaximo},
        {3, false, 1234},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tMed);
        peers::RespostaStatusServico r;
        r.tMed = c.tMed;
        servidor->RotaStatusServico(kCaminhoStatus4, ExigenciasStatus4(), r);
        // Set again for each row, so that a value left by the row before cannot pass for this
        // row's result; three neighbouring rows expect the same 0.
        comp.Configuracoes().WebServices().SetAguardarConsultaRet(1234);
        comp.Configuracoes().WebServices().SetAjustaAguardaConsultaRet(c.ajustar);
        EXPECT_TRUE(Status().Executar());
        EXPECT_EQ(comp.Configuracoes().WebServices().GetAguardarConsultaRet(), c.esperado);
    }
}

// The one-hour correction of the reception time applies only to the
// configured host, beyond 50 minutes of difference and outside summer time.
TEST_F(StatusServicoTeste, CorrecaoDoHorarioDeRecebimento) {
    // The rows put the clock in 2018 and 2024. The test is about the reply's time, so it must not
    // depend on the certificate's validity on those dates.
    comp.Configuracoes().Certificados().SetVerificarValidade(false);
    struct Caso {
        const char* nome;
        std::string host;
        std::string dhRecbto;
        core::TDateTime agora;
        std::string esperado;
    };
    // Reception at 10:15 against a clock at 9:00 is 75 minutes ahead, over the limit, so one hour
    // comes off and 09:15 remains. Against 9:25 the difference is exactly 50 minutes, which is not
    // beyond the limit, and the time stays. The first two rows and the summer time row also differ
    // by 75 minutes, so what holds the correction back there is the host or the -02:00 offset.
    const Caso casos[] = {
        {"no host set", "", "2024-06-10T10:15:00-03:00", core::EncodeDateTime(2024, 6, 10, 9, 0, 0),
         "10/06/2024 10:15:00"},
        {"other host", "sefaz.exemplo", "2024-06-10T10:15:00-03:00", core::EncodeDateTime(2024, 6, 10, 9, 0, 0),
         "10/06/2024 10:15:00"},
        {"75 minutes", "127.0.0.1", "2024-06-10T10:15:00-03:00", core::EncodeDateTime(2024, 6, 10, 9, 0, 0),
         "10/06/2024 09:15:00"},
        {"50 minutes", "127.0.0.1", "2024-06-10T10:15:00-03:00", core::EncodeDateTime(2024, 6, 10, 9, 25, 0),
         "10/06/2024 10:15:00"},
        {"summer time", "127.0.0.1", "2018-01-10T10:15:00-02:00", core::EncodeDateTime(2018, 1, 10, 9, 0, 0),
         "10/01/2018 10:15:00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The clock function refers to the current row, which dies with this test, hence the reset
        // to null after the loop. The checks inside the loop are EXPECT, which do not return early
        // and so let the reset be reached.
        core::SetClock([&c] { return c.agora; });
        peers::RespostaStatusServico r;
        r.dhRecbto = c.dhRecbto;
        servidor->RotaStatusServico(kCaminhoStatus4, ExigenciasStatus4(), r);
        Status().HostCorrecaoDhRecbto = c.host;
        EXPECT_TRUE(Status().Executar());
        EXPECT_EQ(FormatarDataHoraBR(Status().dhRecbto()), c.esperado);
    }
    core::SetClock(nullptr);
}

// ---------------------------------------------------------------------------
// The envelope

TEST_F(StatusServicoTeste, EnvelopesGoldenAceitosPeloServidor) {
    // Both routes exist from the start, and the layout version in the settings decides which one
    // the client calls. The three runs use one client object, which shows that nothing of the 3.10
    // call, such as its header, leaks into the following 4.00 call.
    servidor->RotaStatusServico(kCaminhoStatus4, ExigenciasStatus4());
    servidor->RotaStatusServico(kCaminhoStatus2, Exigencias310());

    ASSERT_TRUE(Status().Executar()) << Status().Msg();
    comp.Configuracoes().Geral().SetVersaoDF(TdfeVersaoDF::ve310);
    ASSERT_TRUE(Status().Executar()) << Status().Msg();
    // Back at 4.00 the header is gone again.
    comp.Configuracoes().Geral().SetVersaoDF(TdfeVersaoDF::ve400);
    ASSERT_TRUE(Status().Executar()) << Status().Msg();

    const auto reqs = servidor->Requisicoes();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].Corpo, Golden("envelope_status_4.00.xml"));
    EXPECT_EQ(reqs[1].Corpo, Golden("envelope_status_3.10.xml"));
    EXPECT_EQ(reqs[2].Corpo, Golden("envelope_status_4.00.xml"));
    for (const auto& r : reqs) EXPECT_EQ(r.Falha, "");
    // The header carries the state's numeric code, 35 for SP, and the layout version, in the
    // namespace of the service and not in that of the invoice documents.
    EXPECT_EQ(reqs[1].Cabecalho,
              "<nfeCabecMsg xmlns=\"" + kWsdlStatus2 + "\"><cUF>35</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg>");

    // The request inside the 4.00 envelope is valid against the official schema.
    std::string msg;
    EXPECT_TRUE(comp.SSL().Validar(reqs[0].Documento, kPastaSchemasV4 + "consStatServ_v4.00.xsd", msg)) << msg;
}

// The strict parser refuses what a careless client could send.
TEST(ServidorSoapEstrito, RecusaEnvelopesErrados) {
    const std::string g4 = Golden("envelope_status_4.00.xml");
    const std::string g3 = Golden("envelope_status_3.10.xml");
    // SOAP 1.2 carries the action as a parameter of the content type, so the rows about a wrong or
    // missing action vary this string and leave the envelope alone.
    const std::string tipo4 = "application/soap+xml; charset=utf-8; action=\"" + kAcaoStatus4 + "\"";
    const std::string tipo3 = "application/soap+xml; charset=utf-8; action=\"" + kWsdlStatus2 + "\"";
    auto e4 = ExigenciasStatus4();
    // The checker is called directly here, without a TLS connection, so there is no client
    // certificate to compare. Left in place, the demand would stand in the way of the accepted
    // rows.
    e4.CNPJCliente.clear();
    auto e3 = Exigencias310();
    e3.CNPJCliente.clear();
    // Replaces the first occurrence and returns the text unchanged when there is none. If a data
    // file changes and a pattern no longer matches, the row sends a valid envelope, the checker
    // accepts it and the expected refusal fails the test, so a stale pattern does not go
    // unnoticed.
    auto trocar = [](std::string s, const std::string& de, const std::string& para) {
        const auto p = s.find(de);
        if (p != std::string::npos) s.replace(p, de.size(), para);
        return s;
    };
    struct Caso {
        const char* nome;
        std::string tipo;
        std::string corpo;
        const peers::ExigenciasSoap* exig;
        std::string falha;   // "" accepted; else the beginning of the reason
    };
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // The two accepted rows come first and show that the base envelopes are good; the others spoil
    // one of them. Where a row breaks more than one demand, the text pins which is reported first:
    // the 3.10 envelope under 4.00 demands also has another body namespace, yet it must be refused
    // for its header.
    const Caso casos[] = {
        {"golden 4.00", tipo4, g4, &e4, ""},
        {"golden 3.10", tipo3, g3, &e3, ""},
        {"header at 4.00", tipo4, g3, &e4, "Header não permitido"},
        {"action of another service", tipo3, g4, &e4, "ação SOAP inesperada"},
        {"no header at 3.10", tipo3, trocar(g4, kWsdlStatus4, kWsdlStatus2), &e3, "cabeçalho nfeCabecMsg"},
        {"action missing", "application/soap+xml; charset=utf-8", g4, &e4, "ação SOAP ausente"},
        {"text/xml", "text/xml; charset=utf-8; action=\"" + kAcaoStatus4 + "\"", g4, &e4, "tipo de conteúdo"},
        {"latin-1", "application/soap+xml; charset=iso-8859-1; action=\"" + kAcaoStatus4 + "\"", g4, &e4, "charset"},
        {"wrong body namespace", tipo4, trocar(g4, "xmlns=\"" + kWsdlStatus4, "xmlns=\"urn:outro"), &e4,
         "namespace do nfeDadosMsg"},
        {"soap 1.1", tipo4, trocar(g4, "http://www.w3.org/2003/05/soap-envelope", "http://schemas.xmlsoap.org/soap/envelope/"),
         &e4, "raiz não é soap12:Envelope"},
        {"declaration inside the body", tipo4, trocar(g4, "<consStatServ", decl + "<consStatServ"), &e4,
         "envelope mal formado"},
        {"ill-formed", tipo4, trocar(g4, "</xServ>", "</xserv>"), &e4, "envelope mal formado"},
        {"doctype", tipo4, trocar(g4, decl, decl + "<!DOCTYPE x [<!ENTITY a \"b\">]>"), &e4, "envelope com DTD"},
        {"two documents", tipo4, trocar(g4, "</nfeDadosMsg>", "<x/></nfeDadosMsg>"), &e4, "nfeDadosMsg deve conter"},
        {"loose text", tipo4, trocar(g4, "<soap12:Body>", "lixo<soap12:Body>"), &e4, "texto solto"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        peers::RequisicaoRecebida req;
        const std::string falha = peers::ConferirRequisicaoSoap(c.tipo, c.corpo, *c.exig, req);
        if (c.falha.empty()) {
            EXPECT_EQ(falha, "");
            // Searching backwards from position 0 can match at the very start or nowhere, so this
            // is a "begins with" test. It shows that Documento is the bare request, without the
            // envelope or the nfeDadosMsg wrapper.
            EXPECT_EQ(req.Documento.rfind("<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\"", 0), 0u)
                << req.Documento;
        } else {
            EXPECT_EQ(falha.rfind(c.falha, 0), 0u) << falha;
        }
    }
}

// Service and action by layout, state and emission form.
TEST_F(StatusServicoTeste, ServicoEAcaoPorVersao) {
    const std::string wsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/";
    struct Caso {
        const char* uf;
        TdfeVersaoDF versao;
        TdfeTipoEmissao forma;
        std::string caminho;
        std::string servico;
        std::string acao;
    };
    // BA at 3.10 is the exception: in normal emission it uses NfeStatusServico, with an action
    // that adds the operation's name, and in contingency it goes to NfeStatusServico2, whose
    // action equals the namespace as in SP. Both BA rows share one path, so their route is
    // registered anew with each row's demands.
    const Caso casos[] = {
        {"SP", TdfeVersaoDF::ve400, TdfeTipoEmissao::teNormal, kCaminhoStatus4, kWsdlStatus4, kAcaoStatus4},
        {"SP", TdfeVersaoDF::ve310, TdfeTipoEmissao::teNormal, kCaminhoStatus2, kWsdlStatus2, kWsdlStatus2},
        {"BA", TdfeVersaoDF::ve310, TdfeTipoEmissao::teNormal, kCaminhoStatusBA, wsdl + "NfeStatusServico",
         wsdl + "NfeStatusServico/NfeStatusServicoNF"},
        {"BA", TdfeVersaoDF::ve310, TdfeTipoEmissao::teContingencia, kCaminhoStatusBA, wsdl + "NfeStatusServico2",
         wsdl + "NfeStatusServico2"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.uf) + " " + c.servico);
        peers::ExigenciasSoap e;
        e.Acao = c.acao;
        e.NamespaceServico = c.servico;
        e.ComCabecalho = c.versao != TdfeVersaoDF::ve400;
        servidor->RotaStatusServico(c.caminho, e);
        // State, version and emission form stay in the component from one row to the next, so each
        // row sets all three.
        comp.Configuracoes().WebServices().SetUF(c.uf);
        comp.Configuracoes().Geral().SetVersaoDF(c.versao);
        comp.Configuracoes().Geral().SetFormaEmissao(c.forma);
        EXPECT_TRUE(Status().Executar()) << Status().Msg();
        EXPECT_EQ(Status().Servico(), c.servico);
        EXPECT_EQ(Status().SoapAction(), c.acao);
        EXPECT_EQ(servidor->Requisicoes().back().Falha, "");
    }
}

// An action "*" in the services INI means no action at all.
TEST_F(StatusServicoTeste, AcaoAsteriscoSemAcao) {
    // The WSDL and SoapAction keys name the sections that hold the service namespace and the
    // action, here W and A. The file is written before this test's first call, so the call already
    // works with these values.
    EscreverArquivo(pasta / "servicos.ini",
                    "[NFe_SP_H]\nWSDL=W\nSoapAction=A\nNfeStatusServico_4.00=" + servidor->Url(kCaminhoStatus4) +
                        "\n[W]\nNfeStatusServico_4.00=" + kWsdlStatus4 + "\n[A]\nNfeStatusServico_4.00=*\n");
    auto e = ExigenciasStatus4();
    e.Acao.clear();
    servidor->RotaStatusServico(kCaminhoStatus4, e);
    EXPECT_TRUE(Status().Executar()) << Status().Msg();
    EXPECT_EQ(Status().SoapAction(), "");
    // The content type has to end at the charset: an action parameter with an empty value would be
    // a different header from one without the parameter.
    EXPECT_EQ(servidor->Requisicoes().back().ContentType, "application/soap+xml; charset=utf-8");
}

// ---------------------------------------------------------------------------
// Saved files

TEST_F(StatusServicoTeste, ArquivosSalvosPelasDuasOpcoes) {
    // Freezing the clock makes the time stamp in the file names known in advance; with a running
    // clock, a second passing between this point and the call would change the prefix.
    const core::TDateTime agora = core::Now();
    core::SetClock([agora] { return agora; });
    const std::string prefixo = core::FormatDateTime("yyyymmddhhnnss", agora);
    servidor->RotaStatusServico(kCaminhoStatus4, ExigenciasStatus4());
    struct Caso {
        bool geral;
        bool webServices;
        std::vector<std::string> arquivos;
    };
    // Each list is in the order Arquivos() sorts in: "-ped-sta-soap.xml" comes before
    // "-ped-sta.xml" because "-" precedes "." in ASCII. The general option saves the bare
    // documents, the web services option the whole envelopes. The row with both options must stay
    // last, since the content checks after the loop read the four files it leaves.
    const Caso casos[] = {
        {false, false, {}},
        {true, false, {prefixo + "-ped-sta.xml", prefixo + "-sta.xml"}},
        {false, true, {prefixo + "-ped-sta-soap.xml", prefixo + "-sta-soap.xml"}},
        {true, true, {prefixo + "-ped-sta-soap.xml", prefixo + "-ped-sta.xml", prefixo + "-sta-soap.xml",
                      prefixo + "-sta.xml"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.geral) + std::to_string(c.webServices));
        // With the clock frozen each row writes under the same names, so files of an earlier row
        // would be taken for this one's.
        std::filesystem::remove_all(pasta / "salvar");
        comp.Configuracoes().Geral().SetSalvar(c.geral);
        comp.Configuracoes().WebServices().SetSalvar(c.webServices);
        ASSERT_TRUE(Status().Executar()) << Status().Msg();
        std::vector<std::string> salvos;
        // The test's folder holds more than the saved files, the services INI among them, so the
        // list is narrowed to "salvar/" and its 7 characters are cut off.
        for (const std::string& a : pasta.Arquivos())
            if (a.rfind("salvar/", 0) == 0) salvos.push_back(a.substr(7));
        EXPECT_EQ(salvos, c.arquivos);
    }
    // What each file holds: the request, the envelope sent, the reply
    // document and the whole reply.
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    EXPECT_EQ(LerArquivo(pasta / ("salvar/" + prefixo + "-ped-sta-soap.xml")), Golden("envelope_status_4.00.xml"));
    EXPECT_EQ(LerArquivo(pasta / ("salvar/" + prefixo + "-ped-sta.xml")), decl + Status().DadosMsg());
    EXPECT_EQ(LerArquivo(pasta / ("salvar/" + prefixo + "-sta.xml")), decl + Status().RetWS());
    EXPECT_EQ(LerArquivo(pasta / ("salvar/" + prefixo + "-sta-soap.xml")), Status().RetornoWS());
    EXPECT_EQ(Status().RetWS().rfind("<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">", 0),
              0u);
    core::SetClock(nullptr);
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(StatusServicoTeste, CertificadoVencidoRecusadoAntesDeEnviar) {
    servidor->RotaStatusServico(kCaminhoStatus4, ExigenciasStatus4());
    comp.Configuracoes().Certificados().SetArquivoPFX(peers::TestPki::Obter().VencidoPfx);
    try {
        Status().Executar();
        FAIL() << "o certificado vencido foi aceito";
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(std::string(e.what()), kErroStatus + "\r\nData de Validade do Certificado já expirou: 01/01/2021");
    }
    // The route is registered, so a request that had left would be recorded; the empty list shows
    // that the refusal came before anything was sent.
    EXPECT_TRUE(servidor->Requisicoes().empty());
    EXPECT_EQ(comp.GetStatus(), TStatusFscNFe::stIdle);
    EXPECT_NE(LogInteiro().find("ERRO: " + kErroStatus + "\r\nData de Validade"), std::string::npos);

    // Handled by the log handler: false, still nothing sent.
    tratarErros = true;
    EXPECT_FALSE(Status().Executar());
    EXPECT_TRUE(servidor->Requisicoes().empty());

    // Without the check the request leaves, and the server's TLS refuses
    // the expired certificate.
    tratarErros = false;
    comp.Configuracoes().Certificados().SetVerificarValidade(false);
    try {
        Status().Executar();
        FAIL();
    } catch (const EFscDFeException& e) {
        // The text of a TLS refusal is not pinned down; it is enough that the failure is no longer
        // the local date check.
        EXPECT_EQ(std::string(e.what()).find("Data de Validade"), std::string::npos) << e.what();
    }
}

TEST_F(StatusServicoTeste, RespostaQueNaoEhRetConsStatServ) {
    struct Caso {
        const char* nome;
        std::string corpo;
        bool aceita;
    };
    peers::RespostaStatusServico escapada;
    escapada.ComoTextoEscapado = true;
    peers::RespostaStatusServico soapPrefixoEnv;
    soapPrefixoEnv.PrefixoEnvelope = "env";
    // Replies are read more leniently than the test server reads requests: an escaped document,
    // another envelope prefix and a SOAP 1.1 envelope are accepted. Refusal is for the whole
    // reply: the last row has the right document and cStat 107, but tpAmb 7 is no known
    // environment, so not even the status is kept.
    const Caso casos[] = {
        {"escaped document", peers::RespostaStatusServicoSoap(escapada, "2", "35"), true},
        {"prefix env", peers::RespostaStatusServicoSoap(soapPrefixoEnv, "2", "35"), true},
        {"soap 1.1 envelope",
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><x:nfeStatusServicoNF2Result "
         "xmlns:x=\"urn:x\"><retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2"
         "</tpAmb><cStat>107</cStat><xMotivo>ok</xMotivo><cUF>35</cUF></retConsStatServ></x:nfeStatusServicoNF2Result>"
         "</s:Body></s:Envelope>",
         true},
        {"other document",
         peers::EnvelopeSoap12("<nfeResultMsg><retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                               "versao=\"4.00\"><cStat>107</cStat></retConsSitNFe></nfeResultMsg>"),
         false},
        {"not soap", "<retConsStatServ><cStat>107</cStat></retConsStatServ>", false},
        {"empty", "", false},
        {"garbage", "<<<>>>", false},
        {"unknown environment",
         peers::EnvelopeSoap12("<nfeResultMsg><retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                               "versao=\"4.00\"><tpAmb>7</tpAmb><cStat>107</cStat></retConsStatServ></nfeResultMsg>"),
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        servidor->Rota(kCaminhoStatus4, {200, c.corpo});
        bool resultado = false;
        // An unreadable reply ends in false and a message, without an exception, unlike the
        // transport failures further down, which raise.
        EXPECT_NO_THROW(resultado = Status().Executar());
        EXPECT_EQ(resultado, c.aceita) << Status().Msg();
        if (!c.aceita) {
            // The accepted rows run first and leave 107 in the same client, so the 0 also shows
            // that a refused reply does not keep an earlier status.
            EXPECT_EQ(Status().cStat(), 0);
            EXPECT_EQ(Status().Msg(), "Resposta do serviço de status não reconhecida: o documento retConsStatServ "
                                      "não foi encontrado ou não pôde ser lido.");
        }
    }
}

// The reply's fields are found under any prefix bound to the NF-e
// namespace and with the namespace declared again; never inside an
// extension element, nor under a prefix of another namespace or of none:
// then the status cannot be read and the call says so.
TEST_F(StatusServicoTeste, CamposEmQualquerFormaOuRespostaRecusada) {
    const std::string documento =
        "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
        "<verAplic>SP_1</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF>"
        "<dhRecbto>2024-06-10T10:15:00-03:00</dhRecbto><tMed>4</tMed></retConsStatServ>";
    for (const TFormaDaResposta& f : FormasDaResposta(documento, "retConsStatServ")) {
        SCOPED_TRACE(f.nome);
        servidor->Rota(kCaminhoStatus4, {200, peers::EnvelopeSoap12("<nfeResultMsg xmlns=\"" + kWsdlStatus4 + "\">" +
                                                                     f.documento + "</nfeResultMsg>")});
        bool resultado = false;
        EXPECT_NO_THROW(resultado = Status().Executar());
        EXPECT_EQ(resultado, f.legivel) << Status().Msg();
        if (f.legivel) {
            EXPECT_EQ(Status().cStat(), 107);
            EXPECT_EQ(Status().xMotivo(), "Servico em Operacao");
            EXPECT_EQ(Status().versao(), "4.00");
            EXPECT_EQ(Status().cUF(), 35);
            EXPECT_EQ(Status().TMed(), 4);
            EXPECT_EQ(FormatarDataHoraBR(Status().dhRecbto()), "10/06/2024 10:15:00");
        } else {
            EXPECT_EQ(Status().cStat(), 0);
            // Not the message of the test before: there the document itself was missing or
            // unreadable, here it is found but has no cStat that counts.
            EXPECT_EQ(Status().Msg(), "Resposta do serviço de status sem status (cStat) legível.");
        }
    }
}

// HTTP 500, a time-out and a server certificate from an unknown CA: each
// raises the client's text and a Portuguese reason, with the transport's
// codes given to the transmit-error handler.
TEST_F(StatusServicoTeste, FalhasDeTransporte) {
    const auto& pki = peers::TestPki::Obter();
    // This server has a working status route, so a client that skipped the check of the server's
    // certificate would get a good answer and fail the row. The check after the loop that it
    // received no request shows that the envelope was not sent either.
    peers::TSoapTestServer outraAc(pki.ServidorOutraAcPem, pki.ServidorOutraAcKey, pki.AcPem);
    outraAc.RotaStatusServico(kCaminhoStatus4, ExigenciasStatus4());

    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        int http;
        int interno;
        std::string motivo;
    };
    // An HTTP failure reports its HTTP code and internal code 0; a failure below HTTP reports HTTP
    // 0 and an internal code, 28 for the time-out and 60 for the certificate. The order of the
    // rows matters, because each leaves its settings to the next.
    const Caso casos[] = {
        {"HTTP 500", [&] { servidor->Rota(kCaminhoStatus4, {500, "falha"}); }, 500, 0,
         "O servidor respondeu com o código HTTP 500"},
        {"time-out",
         [&] {
             // The reply is held back for 3000 against a limit of 300, a margin wide enough for a
             // slow machine not to change the outcome.
             servidor->Rota(kCaminhoStatus4, {200, "", "application/soap+xml; charset=utf-8", 3000});
             comp.Configuracoes().WebServices().SetTimeOut(300);
         },
         0, 28, "Tempo limite de comunicação esgotado"},
        {"unknown CA",
         [&] {
             // Undoes the short limit of the row before, which could otherwise end the call with a
             // time-out instead of the certificate error.
             comp.Configuracoes().WebServices().SetTimeOut(kTempoLimiteDeTeste);
             EscreverArquivo(pasta / "servicos.ini", IniServicos(outraAc));
             // The earlier rows have already used the first server's addresses, so the parameters
             // are emptied and loaded again for the rewritten INI to take effect.
             comp.Configuracoes().WebServices().SetParams({});
             comp.CarregarParamsServicos(false);
         },
         0, 60, "Certificado do servidor não confiável"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.preparar();
        // Starts at -1 because 0 is an expected value for both codes: a handler that was not
        // called cannot look like a match.
        int http = -1, interno = -1;
        // Leaves both flags untouched, which means no retry and not handled, so the failure goes
        // on to be raised. It writes to variables of this iteration and is replaced in the next
        // one before another call is made.
        comp.OnTransmitError = [&](int h, int i, const std::string&, const std::string&, const std::string&, bool&,
                                   bool&) {
            http = h;
            interno = i;
        };
        try {
            Status().Executar();
            FAIL() << "sem falha";
        } catch (const EFscDFeException& e) {
            const std::string texto = e.what();
            EXPECT_EQ(texto.rfind(kErroStatus + "\r\n" + c.motivo, 0), 0u) << texto;
        }
        EXPECT_EQ(http, c.http);
        EXPECT_EQ(interno, c.interno);
        EXPECT_EQ(comp.SSL().HTTPResultCode(), c.http);
        EXPECT_EQ(comp.SSL().InternalErrorCode(), c.interno);
        EXPECT_EQ(comp.GetStatus(), TStatusFscNFe::stIdle);
        // Marked handled by the log handler: false, never true.
        tratarErros = true;
        EXPECT_FALSE(Status().Executar());
        tratarErros = false;
    }
    EXPECT_TRUE(outraAc.Requisicoes().empty());
}

TEST_F(StatusServicoTeste, ProtocoloDoErroDeTransmissao) {
    const std::string ok = peers::RespostaStatusServicoSoap({}, "2", "35");
    // Two retries: three posts, the last one answered.
    servidor->Roteiro(kCaminhoStatus4, {{500, "a"}, {500, "b"}, {200, ok}});
    int chamadas = 0;
    comp.OnTransmitError = [&](int, int, const std::string& url, const std::string& enviado, const std::string& acao,
                               bool& retentar, bool&) {
        ++chamadas;
        EXPECT_EQ(url, servidor->Url(kCaminhoStatus4));
        EXPECT_EQ(enviado, Golden("envelope_status_4.00.xml"));
        EXPECT_EQ(acao, kAcaoStatus4);
        // True on the first and second failure, which leads to the second and third post. The
        // third is answered with 200, so the handler is not called again: 2 calls, 3 requests. The
        // bound also ends the loop should the third post fail too.
        retentar = chamadas < 3;
    };
    EXPECT_TRUE(Status().Executar());
    EXPECT_EQ(chamadas, 2);
    EXPECT_EQ(servidor->Requisicoes().size(), 3u);

    // Handled without retry: the reply is read as empty, false, no raise.
    servidor->LimparRequisicoes();
    servidor->Rota(kCaminhoStatus4, {500, "c"});
    comp.OnTransmitError = [](int, int, const std::string&, const std::string&, const std::string&, bool&,
                              bool& tratado) { tratado = true; };
    // Starts as true so that the false checked below must come from the call.
    bool resultado = true;
    EXPECT_NO_THROW(resultado = Status().Executar());
    EXPECT_FALSE(resultado);
    EXPECT_EQ(Status().RetornoWS(), "");
    // Counts from the clearing above: one request, so marking the error as handled did not cause a
    // retry.
    EXPECT_EQ(servidor->Requisicoes().size(), 1u);
}

// The table of the thirteen clients.
TEST(TabelaDeClientes, LinhasDosClientes) {
    ASSERT_EQ(kClientesWebServiceNFe.size(), 13u);
    const auto& s = ClienteWebServiceNFe("TNFeStatusServico");
    EXPECT_EQ(s.Propriedade, "StatusServico");
    EXPECT_EQ(s.ArqEnv, "ped-sta");
    EXPECT_EQ(s.ArqResp, "sta");
    EXPECT_EQ(ClienteWebServiceNFe("TNFeRecepcao").Servico400, "NFeAutorizacao4");
    EXPECT_EQ(ClienteWebServiceNFe("TNFeInutilizacao").ArqEnv, "ped-inu");
    EXPECT_EQ(ClienteWebServiceNFe("TDistribuicaoDFe").MsgErro,
              "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.");
    // An unknown class name raises instead of yielding an empty row, so a mistyped name shows up
    // at the lookup.
    EXPECT_THROW(ClienteWebServiceNFe("TNaoExiste"), EFscNFeException);
    // Every class and every member name appears once.
    for (size_t i = 0; i < kClientesWebServiceNFe.size(); ++i)
        for (size_t j = i + 1; j < kClientesWebServiceNFe.size(); ++j) {
            // The inner index starts after the outer one, so each pair is compared once, 78 pairs
            // for 13 rows. Rows are looked up by class name, and a repeated one would make the
            // lookup ambiguous.
            EXPECT_NE(kClientesWebServiceNFe[i].Classe, kClientesWebServiceNFe[j].Classe);
            EXPECT_NE(kClientesWebServiceNFe[i].Propriedade, kClientesWebServiceNFe[j].Propriedade);
        }
}

} // namespace
} // namespace nfe::teste
