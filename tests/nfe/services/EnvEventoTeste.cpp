// The event submission client end to end over HTTPS against our loopback
// server, which verifies every event's signature with xmlsec1 and answers
// one retEvento per event.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/DateTime.h"
#include "core/Files.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/services/FscNFeEnvEvento.h"
#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeCCeNFe.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "tests/common/Processo.h"
#include "tests/nfe/services/EPECTeste.h"
#include "tests/nfe/services/LoopbackNFe.h"
#include "tests/peers/DocumentosTeste.h"
#include "tests/peers/EventoTestServer.h"

namespace nfe::teste {
namespace {

using enum TdfeTpEvento;

// This namespace and the action below go both into the service INI and into what the server
// demands, so a request has to carry the same text. The action is built from the namespace, which
// must stay above it: constants in one file are initialised in order.
const std::string kWsdlEvento4 = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4";
const std::string kAcaoEvento4 = kWsdlEvento4 + "/nfeRecepcaoEvento";
// Each service has its own path, so the URL the client reports tells which route was chosen.
const std::string kCaminhoSP = "/ws/sp/NFeRecepcaoEvento4.asmx";
const std::string kCaminhoAN = "/ws/an/NFeRecepcaoEvento4.asmx";
const std::string kCaminhoSVCAN = "/ws/svcan/NFeRecepcaoEvento4.asmx";
const std::string kChave = peers::kChaveNFeTeste;
const std::string kCNPJ = peers::TestPki::CNPJCliente;

// Points the component at three event routes on the loopback server. A test adds events with Novo,
// sends them with Enviar, then looks at the client's batch status, at the replies stored in the
// same events and at what the server recorded in the roteiro objects.
class EnvEventoTeste : public LoopbackNFe {
protected:
    void SetUp() override {
        LoopbackNFe::SetUp();
        // The INI carries the server's own URLs, so it is written once per test, before anything
        // is sent.
        EscreverArquivo(pasta / "servicos.ini", IniEventos());
        TConfiguracoesNFe& conf = comp.Configuracoes();
        // Dates then take the offset of the configured state instead of the machine's, which keeps
        // the expected texts the same wherever the tests run.
        conf.WebServices().GetTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzDFE);
        conf.Arquivos().SetSalvar(true);
        conf.Arquivos().SetPathEvento(pasta / "eventos");
        peers::ExigenciasSoap e;
        e.Acao = kAcaoEvento4;
        e.NamespaceServico = kWsdlEvento4;
        e.CNPJCliente = peers::TestPki::CNPJCliente;
        roteiro->AcAssinatura = peers::TestPki::Obter().AcPem;
        peers::RotaEventos(*servidor, kCaminhoSP, e, roteiro);
        // The national and the SVC-AN routes share this second script, so events sent to either
        // are recorded together, apart from those of São Paulo.
        roteiroAN->AcAssinatura = roteiro->AcAssinatura;
        roteiroAN->cOrgao = "91";
        peers::RotaEventos(*servidor, kCaminhoAN, e, roteiroAN);
        peers::RotaEventos(*servidor, kCaminhoSVCAN, e, roteiroAN);
    }
    void TearDown() override {
        LoopbackNFe::TearDown();
        // The detection mode is also reached without the component, so the tzDFE chosen in SetUp
        // is put back to tzSistema before tests outside this fixture run.
        ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzSistema);
    }

    // A service section names the sections that hold its WSDL and SoapAction, and all of them look
    // up the same key, RecepcaoEvento_4.00. A section with Usar borrows the one it names, as
    // NFCe_AN_H does with NFe_AN_H.
    std::string IniEventos() const {
        return "[WSDL_NFe]\nRecepcaoEvento_4.00=" + kWsdlEvento4 + "\n[SoapAction_NFe]\nRecepcaoEvento_4.00=" +
               kAcaoEvento4 + "\n[NFe_SP_H]\nWSDL=WSDL_NFe\nSoapAction=SoapAction_NFe\nRecepcaoEvento_4.00=" +
               servidor->Url(kCaminhoSP) + "\n[NFe_AN_H]\nWSDL=WSDL_NFe\nSoapAction=SoapAction_NFe\n"
               "RecepcaoEvento_4.00=" + servidor->Url(kCaminhoAN) + "\n[NFCe_AN_H]\nUsar=NFe_AN_H\n[NFe_SVC-AN_H]\nWSDL=WSDL_NFe\n"
               "SoapAction=SoapAction_NFe\nRecepcaoEvento_4.00=" + servidor->Url(kCaminhoSVCAN) + "\n";
    }

    // The client and the event list belong to the same component. The client sends what is in the
    // list and writes each reply into the RetInfEvento of its event, so tests read results from
    // the list they filled.
    TNFeEnvEvento& Cliente() { return comp.WebServices().EnvEvento(); }
    TEventoNFe& Eventos() { return comp.EventoNFe(); }

    // Adds a complete event and returns it by reference, so a test can change or spoil a field
    // before sending. Only cancellations and correction letters get details here; an EPEC is
    // filled by PreencherEPEC. The Id is left empty, since sending fills it.
    TInfEvento& Novo(TdfeTpEvento tipo, int seq = 1) {
        TInfEvento& ev = Eventos().Evento.Add().InfEvento;
        ev.tpEvento = tipo;
        ev.chNFe = kChave;
        ev.CNPJ = kCNPJ;
        ev.tpAmb = TdfeTipoAmbiente::taHomologacao;
        ev.nSeqEvento = seq;
        ev.dhEvento = core::EncodeDateTime(2024, 6, 10, 10, 15, 0, 0);
        if (tipo == teCancelamento) {
            ev.detEvento.nProt = "135240000000077";
            ev.detEvento.xJust = "Erro na digitacao dos valores da nota";
        } else if (tipo == teCCe) {
            // The sequence ends the text, which tells two letters for the same invoice apart.
            ev.detEvento.xCorrecao = "Endereco do destinatario: Rua das Flores, " + std::to_string(seq);
        }
        return ev;
    }

    // Sends every event now in the list as one batch. False means that the authority refused the
    // batch or an event in it; a batch stopped before sending and a transport failure come as
    // exceptions.
    bool Enviar(int lote) {
        Cliente().idLote = lote;
        return Cliente().Executar();
    }

    // Shared with the routes registered in SetUp, so a test can still change the answers
    // afterwards, through the same object, and read what was registered.
    std::shared_ptr<peers::TRoteiroEventos> roteiro = std::make_shared<peers::TRoteiroEventos>();
    std::shared_ptr<peers::TRoteiroEventos> roteiroAN = std::make_shared<peers::TRoteiroEventos>();
};

TEST_F(EnvEventoTeste, CancelamentoRegistradoSalvoEVerificado) {
    if (!pdvtest::TemPrograma("xmlsec1")) GTEST_SKIP() << "xmlsec1 não instalado";
    Novo(teCancelamento);
    ASSERT_TRUE(Enviar(7)) << Cliente().Msg();

    // 128 is the status of the batch as a whole. Each event has its own, 135 below, and both are
    // needed to know that the cancellation was registered.
    EXPECT_EQ(Cliente().cStat(), 128);
    EXPECT_EQ(Cliente().xMotivo(), "Lote de Evento Processado");
    EXPECT_EQ(Cliente().TpAmb(), TdfeTipoAmbiente::taHomologacao);
    EXPECT_EQ(Cliente().VersaoServico(), "1.00");
    EXPECT_EQ(Cliente().URL(), servidor->Url(kCaminhoSP));
    const auto reqs = servidor->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    // The server leaves Falha empty when the request met the requirements given to its route.
    EXPECT_EQ(reqs[0].Falha, "");

    const TInfEventoCollectionItem& item = Eventos().Evento.Items(0);
    // "ID", the event type 110111, the invoice key and the sequence in two digits: sequence 1
    // gives "01".
    const std::string id = "ID110111" + kChave + "01";
    EXPECT_EQ(item.InfEvento.id, id);
    EXPECT_EQ(item.RetInfEvento.cStat, 135);
    EXPECT_FALSE(item.RetInfEvento.nProt.empty());
    // The server remembers the cancellation for a later status query.
    EXPECT_EQ(roteiro->Cancelamento(kChave).nProt, item.RetInfEvento.nProt);

    // The processed event, saved under the Id's digits.
    const std::string& proc = item.RetInfEvento.XML;
    // rfind with position 0 matches only at the very start, so this pins the root, its attributes
    // and the event that follows it directly, with no XML declaration in front.
    EXPECT_EQ(proc.rfind("<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento "
                         "versao=\"1.00\"><infEvento Id=\"" + id + "\">", 0), 0u) << proc;
    const std::string arquivo = item.RetInfEvento.NomeArquivo;
    // SomenteNumeros drops the letters "ID", so the name starts at 110111.
    EXPECT_EQ(core::ExtractFileName(arquivo), SomenteNumeros(id) + "-procEventoNFe.xml");
    ASSERT_TRUE(core::FileExists(arquivo)) << arquivo;
    // Checked again on the file: writing it must not change a byte that the signature covers.
    EXPECT_EQ(VerificarComXmlsec1(arquivo, "infEvento"), 0);
    std::string msg;
    EXPECT_TRUE(comp.SSL().Validar(LerArquivo(arquivo), kPastaSchemasV4 + "procEventoCancNFe_v1.00.xsd", msg)) << msg;
    // The batch request and the reply went to the event folder too.
    EXPECT_NE(LogInteiro().find("Status Código: 128"), std::string::npos);

    // The saved file reads back whole.
    TEventoNFe lido;
    // Read into a fresh object, so the values below can come only from the file.
    EXPECT_TRUE(lido.LerXML(arquivo));
    ASSERT_EQ(lido.Evento.Count(), 1u);
    EXPECT_EQ(lido.Evento.Items(0).InfEvento.detEvento.xJust, "Erro na digitacao dos valores da nota");
    EXPECT_EQ(lido.Evento.Items(0).RetInfEvento.cStat, 135);
    EXPECT_EQ(lido.Evento.Items(0).RetInfEvento.nProt, item.RetInfEvento.nProt);
}

TEST_F(EnvEventoTeste, CartaDeCorrecaoComAcentosESimbolos) {
    if (!pdvtest::TemPrograma("xmlsec1")) GTEST_SKIP() << "xmlsec1 não instalado";
    // With accents removed, the text read back at the end could not equal the one typed here.
    comp.Configuracoes().Geral().SetRetirarAcentos(false);
    // Mixes accented letters, a symbol, an ampersand, angle brackets and quotes. If the signed
    // text and the sent text escaped any of them differently, the signature would not verify.
    const std::string texto = "Correção: peça nº 5 & <acessório> única, não \"ação\"";
    // Filled the way the component does: from its correction-letter document.
    cce::TInfEvento& carta = comp.CartaCorrecao().CCe().Evento.Add().InfEvento;
    carta.chNFe = kChave;
    carta.CNPJ = kCNPJ;
    carta.nSeqEvento = 1;
    carta.tpAmb = TdfeTipoAmbiente::taHomologacao;
    carta.dhEvento = core::EncodeDateTime(2024, 6, 10, 11, 0, 0, 0);
    carta.detEvento.xCorrecao = texto;
    carta.detEvento.SetxCondUso("");
    TInfEvento& ev = Novo(teCCe);
    ev.detEvento.xCorrecao = carta.detEvento.xCorrecao;
    ev.detEvento.SetxCondUso(carta.detEvento.xCondUso());

    ASSERT_TRUE(Enviar(8)) << Cliente().Msg();
    const TInfEventoCollectionItem& item = Eventos().Evento.Items(0);
    // 135: the server's xmlsec1 accepted the signature over the text.
    EXPECT_EQ(item.RetInfEvento.cStat, 135) << item.RetInfEvento.xMotivo;
    const auto registrados = roteiro->Registrados();
    ASSERT_EQ(registrados.size(), 1u);
    // In the XML the ampersand and the brackets are escaped once, while the accented letters stay
    // as they are.
    EXPECT_NE(registrados[0].Evento.find("&amp; &lt;acessório&gt; única"), std::string::npos) << registrados[0].Evento;
    EXPECT_EQ(VerificarComXmlsec1(item.RetInfEvento.NomeArquivo, "infEvento"), 0);

    // Through the processed event and the saved file, the text comes back as typed.
    for (const std::string& xml : {item.RetInfEvento.XML, LerArquivo(item.RetInfEvento.NomeArquivo)}) {
        TEventoNFe lido;
        EXPECT_TRUE(lido.LerXMLFromString(xml));
        ASSERT_EQ(lido.Evento.Count(), 1u);
        EXPECT_EQ(lido.Evento.Items(0).InfEvento.detEvento.xCorrecao, texto);
        // Compared by length, 525 bytes, which shows that the conditions of use came through
        // without being cut.
        EXPECT_EQ(lido.Evento.Items(0).InfEvento.detEvento.xCondUso().size(), 525u);
    }
}

TEST_F(EnvEventoTeste, RespostasCasadasPorChaveTipoESequencia) {
    // With the replies reversed, pairing them by position would give the first event the reply of
    // the third.
    roteiro->OrdemInversa = true;
    // The script's key is type, invoice key and sequence joined by bars, so this answer reaches
    // only the second correction letter; the other two events get the normal one.
    roteiro->Roteiro["110110|" + kChave + "|2"] = {594, "Rejeicao: O numero de sequencia do evento informado e maior "
                                                        "que o permitido"};
    Novo(teCCe, 1);
    Novo(teCancelamento, 1);
    Novo(teCCe, 2);
    // One event refused: the batch is no success, and says which.
    EXPECT_FALSE(Enviar(9));
    // The batch itself was processed, so its status stays 128 although Enviar returned false for
    // the refused event.
    EXPECT_EQ(Cliente().cStat(), 128);
    // The message names only what was refused: a heading line, then type, sequence, reason, code
    // and key.
    EXPECT_EQ(Cliente().Msg(), "Evento(s) não registrado(s):\r\nEvento 110110, sequência 2: Rejeicao: O numero de "
                               "sequencia do evento informado e maior que o permitido (código 594, chave " +
                                   kChave + ")");
    ASSERT_EQ(Cliente().EventoRetorno().retEvento.Count(), 3u);
    // The server answered in reverse order.
    EXPECT_EQ(Cliente().EventoRetorno().retEvento.Items(0).RetInfEvento.cStat, 594);

    // The component's list keeps the order in which the events were added: the 594 that came first
    // in the reply must land on the third event here.
    const TInfEventoCollectionItem& cce1 = Eventos().Evento.Items(0);
    const TInfEventoCollectionItem& canc = Eventos().Evento.Items(1);
    const TInfEventoCollectionItem& cce2 = Eventos().Evento.Items(2);
    EXPECT_EQ(cce1.RetInfEvento.cStat, 135);
    EXPECT_EQ(canc.RetInfEvento.cStat, 135);
    // Different protocol numbers show that neither event took the other's reply.
    EXPECT_NE(cce1.RetInfEvento.nProt, canc.RetInfEvento.nProt);
    EXPECT_EQ(cce2.RetInfEvento.cStat, 594);
    // A refused event has no processed document, neither in memory nor on disk.
    EXPECT_EQ(cce2.RetInfEvento.XML, "");
    EXPECT_EQ(cce2.RetInfEvento.NomeArquivo, "");
    // Each processed event joins the event with its own reply.
    for (const auto* item : {&cce1, &canc}) {
        TEventoNFe lido;
        ASSERT_TRUE(lido.LerXMLFromString(item->RetInfEvento.XML));
        EXPECT_EQ(lido.Evento.Items(0).InfEvento.id, item->InfEvento.id);
        EXPECT_EQ(lido.Evento.Items(0).RetInfEvento.tpEvento, item->InfEvento.tpEvento);
        EXPECT_EQ(lido.Evento.Items(0).RetInfEvento.nProt, item->RetInfEvento.nProt);
        EXPECT_TRUE(core::FileExists(item->RetInfEvento.NomeArquivo));
    }
    // The "<" after the 1 closes the text, so this is the letter with sequence 1. The next check
    // makes sure that the cancellation's data did not get in.
    EXPECT_NE(cce1.RetInfEvento.XML.find("Rua das Flores, 1<"), std::string::npos);
    EXPECT_EQ(cce1.RetInfEvento.XML.find("<tpEvento>110111"), std::string::npos);
}

TEST_F(EnvEventoTeste, DeclaracaoDoAssinanteNaoEntraNoLote) {
    // A signer that puts a declaration in front of every signed event.
    platform::TDFeSSL outro;
    // A signer apart from comp.SSL(), with the client's certificate, so the callback does not call
    // into the object that is running it.
    outro.SetArquivoPFX(peers::TestPki::Obter().ClientePfx);
    outro.SetSenha(peers::TestPki::Senha);
    // The callback replaces xml with the signed text. It holds outro by reference, so it may run
    // only while this test does.
    comp.SSL().AntesDeAssinar = [&](std::string& xml, const std::string& doc, const std::string& inf,
                                    const std::string&, const std::string&, const std::string&) {
        xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + outro.Assinar(xml, doc, inf);
    };
    comp.Configuracoes().Geral().SetSalvar(true);
    // With two events, a declaration left in place would stand in the middle of the batch.
    Novo(teCCe, 1);
    Novo(teCCe, 2);
    ASSERT_TRUE(Enviar(21)) << Cliente().Msg();
    const auto reqs = servidor->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Falha, "");
    // XML allows a declaration only at the very start of a document, so one before an inner event
    // would make the whole batch malformed.
    EXPECT_EQ(Cliente().DadosMsg().find("<?xml"), std::string::npos);
    EXPECT_EQ(Eventos().Evento.Items(1).RetInfEvento.cStat, 135);
    // With the general Salvar on, the batch and its reply are kept in the
    // event folder, named by the batch number.
    const std::string pastaCCe = comp.Configuracoes().Arquivos().GetPathEvento(teCCe, kCNPJ);
    EXPECT_TRUE(core::FileExists(IncluirBarraFinal(pastaCCe) + "21-ped-eve.xml")) << pastaCCe;
    EXPECT_TRUE(core::FileExists(IncluirBarraFinal(pastaCCe) + "21-eve.xml"));
}

// The batch number takes the 15 digits the layout allows, through the
// component's own call: in the request, in the reply read back and in the
// names of the saved batch files.
TEST_F(EnvEventoTeste, LoteDeQuinzeDigitos) {
    // Far above 2147483647, the largest 32-bit int, so a narrower type anywhere on the way would
    // change the number. That is also why the test calls EnviarEvento and not the fixture's
    // Enviar, which takes an int.
    const int64_t lote = 999999999999999;
    comp.Configuracoes().Geral().SetSalvar(true);
    Novo(teCCe);
    ASSERT_TRUE(comp.EnviarEvento(lote)) << Cliente().Msg();
    const auto reqs = servidor->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_NE(reqs[0].Documento.find("<idLote>999999999999999</idLote>"), std::string::npos) << reqs[0].Documento;
    // This is the number as parsed from the server's reply, so the reading side is covered as well
    // as the writing side.
    EXPECT_EQ(Cliente().EventoRetorno().idLote, lote);
    EXPECT_EQ(Eventos().Evento.Items(0).RetInfEvento.cStat, 135);
    const std::string pastaCCe = IncluirBarraFinal(comp.Configuracoes().Arquivos().GetPathEvento(teCCe, kCNPJ));
    EXPECT_TRUE(core::FileExists(pastaCCe + "999999999999999-ped-eve.xml")) << pastaCCe;
    EXPECT_TRUE(core::FileExists(pastaCCe + "999999999999999-eve.xml"));
}

TEST_F(EnvEventoTeste, LoteAlemDoLimiteNadaEnvia) {
    // One more than the limit of 20, each with its own sequence, so that the count alone is wrong.
    for (int i = 1; i <= 21; ++i) Novo(teCCe, i);
    try {
        Enviar(10);
        ADD_FAILURE() << "sem exceção";
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21");
    }
    EXPECT_TRUE(servidor->Requisicoes().empty());
    // The Id, filled on a normal send, is still empty: the count is checked before the events are
    // touched.
    EXPECT_EQ(Eventos().Evento.Items(0).InfEvento.id, "");

    // The other end of the range: an empty batch is an exception too, and nothing reaches the
    // server.
    Eventos().Evento.Clear();
    EXPECT_THROW(Enviar(10), EFscDFeException);
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

TEST_F(EnvEventoTeste, LoteQueMisturaServicosNadaEnvia) {
    // A cancellation goes to the state's service and an acknowledgement to the national one. A
    // batch travels to a single URL, so the two cannot share it.
    Novo(teCancelamento);
    Novo(teManifDestCiencia);
    EXPECT_THROW(Enviar(11), EFscDFeException);
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

// A batch the writer alerted on (a justification too short, an author
// whose CNPJ check fails) or the official schema refuses (a protocol number
// with a letter) is never signed nor sent.
TEST_F(EnvEventoTeste, LoteInvalidoParaAntesDeEnviar) {
    // Each case starts from a valid cancellation and breaks one field with estragar. The start of
    // the message tells which stage stopped it, the writer ("geração") or the schema
    // ("validação"), and campo is the field it must name.
    struct Caso {
        const char* nome;
        std::function<void(TInfEvento&)> estragar;
        const char* mensagem;
        const char* campo;
    } casos[] = {
        {"justificativa curta", [](TInfEvento& ev) { ev.detEvento.xJust = "curta"; },
         "Falha na geração do Envio de Evento:\r\n", "xJust"},
        {"CNPJ do autor falso", [](TInfEvento& ev) { ev.CNPJ = "11222333000180"; },
         "Falha na geração do Envio de Evento:\r\n", "CNPJ"},
        {"protocolo com letra", [](TInfEvento& ev) { ev.detEvento.nProt = "13524000000007A"; },
         "Falha na validação dos dados do Envio de Evento: \r\n", "nProt"},
    };
    int lote = 12;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Eventos().Evento.Clear();
        // The list was emptied just before, so the batch holds the spoiled event alone.
        c.estragar(Novo(teCancelamento));
        try {
            Enviar(++lote);
            ADD_FAILURE() << "sem exceção";
        } catch (const EFscDFeException& e) {
            const std::string msg = e.what();
            EXPECT_EQ(msg.rfind(c.mensagem, 0), 0u) << msg;
            EXPECT_NE(msg.find(c.campo), std::string::npos) << msg;
        }
        // Requests are not cleared between cases, so this also covers the earlier ones.
        EXPECT_TRUE(servidor->Requisicoes().empty());
    }
}

TEST_F(EnvEventoTeste, FalhaDeTransporteTrazSuaPropriaMensagem) {
    Novo(teCancelamento);
    // A successful send comes first, to leave a status and a reason behind. Without them, the
    // checks below could not show that old values are dropped.
    ASSERT_TRUE(Enviar(13));
    ASSERT_EQ(Cliente().xMotivo(), "Lote de Evento Processado");
    // From here on nothing answers at the address, so the next send fails before any reply exists.
    servidor->Parar();
    try {
        Enviar(14);
        ADD_FAILURE() << "sem exceção";
    } catch (const EFscDFeException& e) {
        const std::string m = e.what();
        // The exception must describe the connection failure, not repeat the reason of the
        // previous batch.
        EXPECT_EQ(m.find("Lote de Evento Processado"), std::string::npos) << m;
        EXPECT_FALSE(core::Trim(m).empty());
    }
    // The failed call leaves the client with empty results, not those of batch 13.
    EXPECT_EQ(Cliente().cStat(), 0);
    EXPECT_EQ(Cliente().xMotivo(), "");
    EXPECT_EQ(Cliente().Msg(), "");
}

TEST_F(EnvEventoTeste, LoteRecusadoNaoTocaOsEventos) {
    // Here the batch itself is refused, so there are no replies to hand out: the client's message
    // is the batch's reason and the event keeps its initial status of 0.
    roteiro->cStatLote = 580;
    roteiro->xMotivoLote = "Rejeicao: Lote recusado";
    Novo(teCancelamento);
    EXPECT_FALSE(Enviar(15));
    EXPECT_EQ(Cliente().cStat(), 580);
    EXPECT_EQ(Cliente().Msg(), "Rejeicao: Lote recusado");
    EXPECT_EQ(Eventos().Evento.Items(0).RetInfEvento.cStat, 0);
    EXPECT_EQ(Eventos().Evento.Items(0).RetInfEvento.XML, "");
}

TEST_F(EnvEventoTeste, RotasEstadualNacionalEContingencia) {
    // A manifestation goes to the national environment, as organ 91.
    Novo(teManifDestCiencia);
    ASSERT_TRUE(Enviar(16)) << Cliente().Msg();
    EXPECT_EQ(Cliente().URL(), servidor->Url(kCaminhoAN));
    // The national service has a layout of its own, while the contingency below changes the URL
    // and keeps the ordinary event layout.
    EXPECT_EQ(Cliente().Layout(), TLayOut::LayNFeEventoAN);
    ASSERT_EQ(roteiroAN->Registrados().size(), 1u);
    EXPECT_NE(roteiroAN->Registrados()[0].Evento.find("<cOrgao>91</cOrgao>"), std::string::npos);
    EXPECT_EQ(Eventos().Evento.Items(0).RetInfEvento.cStat, 135);

    // In the SVC-AN contingency a cancellation goes to that service.
    Eventos().Evento.Clear();
    // Changes the emission form alone: the same kind of cancellation would otherwise go to São
    // Paulo's path.
    comp.Configuracoes().Geral().SetFormaEmissao(TdfeTipoEmissao::teSVCAN);
    Novo(teCancelamento);
    ASSERT_TRUE(Enviar(17)) << Cliente().Msg();
    EXPECT_EQ(Cliente().URL(), servidor->Url(kCaminhoSVCAN));
    EXPECT_EQ(Cliente().Layout(), TLayOut::LayNFeEvento);
}

// With the time zone of each state (tzDFE), an event for the national
// environment is dated in its author's legal time, never in the receiving
// organ's (91, Brasília): an EPEC from MT beside its invoice's -04:00, and
// the recipient's acknowledgement in the time of the shop that sends it.
TEST_F(EnvEventoTeste, EventoNacionalNoFusoDoEstadoDoAutor) {
    if (!pdvtest::TemPrograma("xmlsec1")) GTEST_SKIP() << "xmlsec1 não instalado";
    std::string chaveMT;
    // Builds a key of state 51, MT, for the EPEC, because kChave belongs to an invoice from São
    // Paulo.
    ASSERT_TRUE(GerarChaveNFe(chaveMT, 51, 12345678, 55, 1, 77, 1, core::EncodeDate(2024, 6, 10), kCNPJ));
    chaveMT = SomenteNumeros(chaveMT);
    // ufLoja is the state of the shop that sends, and fuso the offset its event must carry. The
    // second case tells the rules apart: the invoice is from SP (-03:00) and the organ is 91, yet
    // the shop in MT dates the event with -04:00.
    struct Caso {
        const char* nome;
        const char* ufLoja;
        TdfeTpEvento tipo;
        std::string chave;
        const char* fuso;
    } casos[] = {
        {"EPEC de MT", "MT", teEPECNFe, chaveMT, "-04:00"},
        {"ciência em MT de nota de SP", "MT", teManifDestCiencia, kChave, "-04:00"},
        {"confirmação no AC", "AC", teManifDestConfirmacao, kChave, "-05:00"},
        {"ciência em SP", "SP", teManifDestCiencia, kChave, "-03:00"},
    };
    // The shops' states have services of their own (the built-in INI holds
    // every state); here they are São Paulo's.
    EscreverArquivo(pasta / "servicos.ini", IniEventos() + "[NFe_MT_H]\nUsar=NFe_SP_H\n[NFe_AC_H]\nUsar=NFe_SP_H\n");
    // The sequence is taken before the increment, so the first case has 60 - 59 = 1 and goes out
    // in batch 61; the fourth has sequence 4 and batch 64.
    int lote = 60;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Eventos().Evento.Clear();
        // Each case then expects exactly one request, its own.
        servidor->LimparRequisicoes();
        // The only setting that changes between cases, and the one from which the offset has to
        // follow.
        comp.Configuracoes().WebServices().SetUF(c.ufLoja);
        // Each its own sequence: the authority takes no event twice.
        TInfEvento& ev = Novo(c.tipo, lote - 59);
        ev.chNFe = c.chave;
        // The same clock time in every case. The offset is added to it and the hour is not
        // converted, so 10:00 stays 10:00 in each expected text.
        ev.dhEvento = core::EncodeDateTime(2024, 6, 10, 10, 0, 0, 0);
        if (c.tipo == teEPECNFe) {
            PreencherEPEC(ev, true);
            // The EPEC also states its author's organ, 51, which has to agree with the state in
            // the key, while the event itself is addressed to organ 91.
            ev.detEvento.cOrgaoAutor = 51;
            ev.detEvento.dhEmi = core::EncodeDateTime(2024, 6, 10, 10, 0, 0, 0);
        }
        ASSERT_TRUE(Enviar(++lote)) << Cliente().Msg();
        EXPECT_EQ(Cliente().URL(), servidor->Url(kCaminhoAN));
        const auto reqs = servidor->Requisicoes();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].Falha, "");
        const std::string& pedido = reqs[0].Documento;
        EXPECT_NE(pedido.find("<cOrgao>91</cOrgao>"), std::string::npos) << pedido;
        EXPECT_NE(pedido.find("<dhEvento>2024-06-10T10:00:00" + std::string(c.fuso) + "</dhEvento>"),
                  std::string::npos)
            << pedido;
        if (c.tipo == teEPECNFe) {
            // The issue date inside the detail follows the same offset as the event's own date.
            EXPECT_NE(pedido.find("<dhEmi>2024-06-10T10:00:00-04:00</dhEmi>"), std::string::npos) << pedido;
        }
        EXPECT_EQ(Eventos().Evento.Items(0).RetInfEvento.cStat, 135);
        EXPECT_EQ(VerificarComXmlsec1(Eventos().Evento.Items(0).RetInfEvento.NomeArquivo, "infEvento"), 0);
    }
}

TEST_F(EnvEventoTeste, EPECValidadoNoSchemaDoSeuModelo) {
    if (!pdvtest::TemPrograma("xmlsec1")) GTEST_SKIP() << "xmlsec1 não instalado";
    // destinatario says whether the recipient is filled in, and enviado whether the batch should
    // get past the schema and reach the server.
    struct Caso {
        const char* nome;
        std::string chave;
        bool destinatario;
        bool enviado;
    } casos[] = {
        {"NF-e", kChave, true, true},
        // Its detail differs from the NF-e's: the general frame checks it.
        {"NFC-e", ChaveNFCeDeTeste(), true, true},
        // The NF-e's own schema still checks an NF-e EPEC.
        {"NF-e sem destinatario", kChave, false, false},
    };
    int lote = 30;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Eventos().Evento.Clear();
        servidor->LimparRequisicoes();
        TInfEvento& ev = Novo(teEPECNFe);
        // Replaces the NF-e key set by Novo. In the second case it is an NFC-e key, and that alone
        // changes which schema has to accept the event.
        ev.chNFe = c.chave;
        PreencherEPEC(ev, c.destinatario);
        if (c.enviado) {
            ASSERT_TRUE(Enviar(++lote)) << Cliente().Msg();
            EXPECT_EQ(Eventos().Evento.Items(0).RetInfEvento.cStat, 135);
        } else {
            // Without its recipient, the NF-e EPEC must stop with an exception before any request
            // is made.
            EXPECT_THROW(Enviar(++lote), EFscDFeException);
        }
        // The requests were cleared at the start of the case, so the count is 1 or 0 for this
        // batch alone.
        EXPECT_EQ(servidor->Requisicoes().size(), c.enviado ? 1u : 0u);
    }
}

} // namespace
} // namespace nfe::teste
