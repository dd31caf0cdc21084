// The invoice component's own operations against the loopback authority:
// the batch submission with its limits and printing, the status query by
// key, the cancellation road (status query, cancellation event, a later
// query answering 101) and the event batch's checks.
#ifdef PDV_COM_PEERS
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Files.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeConsulta.h"
#include "nfe/services/FscNFeEnvEvento.h"
#include "nfe/services/dfeCCeNFe.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "platform/mail/FscMail.h"
#include "receipt/FscNFeDANFEClass.h"
#include "tests/common/Processo.h"
#include "tests/nfe/services/LoopbackAutorizacao.h"
#include "tests/nfe/services/LoopbackConsultaInutilizacao.h"
#include "tests/peers/EventoTestServer.h"
#include "tests/peers/SmtpTestServer.h"

namespace nfe::teste {
namespace {

// The INI that SetUp writes and the loopback's event route are both built from these three values,
// so the address, namespace and action the component sends are the ones the server demands.
const std::string kWsdlEventoOp = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4";
const std::string kAcaoEventoOp = kWsdlEventoOp + "/nfeRecepcaoEvento";
const std::string kCaminhoEventoOp = "/ws/sp/NFeRecepcaoEvento4.asmx";

// Records what it was asked to print; the numbers in Falhar fail as a
// printer out of paper does.
class ImpressoraRegistro : public receipt::TFscNFeDANFEClass {
public:
    // Enviar chooses how to print by this name, so a test changes Classe to pass the same object
    // off as another printer class.
    std::string ClassName() const override { return Classe; }
    void ImprimirDANFE(const TNFe* NFE) override {
        // A call without an invoice is recorded as -1 instead of being dereferenced, so it shows
        // in Impressas as a wrong number.
        const int nNF = NFE ? NFE->Ide.nNF : -1;
        // The throw comes before the number is recorded: Impressas holds only what printed, and a
        // number in Falhar never gets there.
        if (std::find(Falhar.begin(), Falhar.end(), nNF) != Falhar.end())
            throw std::runtime_error("Impressora sem papel");
        Impressas.push_back(nNF);
    }
    std::string Classe = "ImpressoraRegistro";
    std::vector<int> Impressas;
    std::vector<int> Falhar;
};

// Adds the status query and event services to the authorisation loopback, so that one component
// can submit, query and cancel against the same server. Tests script the event answers through
// roteiro and read back from it what was registered.
class OperacoesFscNFe : public LoopbackAutorizacao {
protected:
    void SetUp() override {
        // The base goes first: the server whose addresses fill the INI below is already in use on
        // the next line.
        LoopbackAutorizacao::SetUp();
        std::string ini = IniAutorizacao(*servidor);
        // Puts lines directly under a section header. The header is passed with its line break, so
        // p + secao.size() is the start of the next line and the new entries come before the ones
        // already there.
        auto inserir = [&ini](const std::string& secao, const std::string& linhas) {
            const size_t p = ini.find(secao);
            // Inside a lambda this assertion leaves the lambda only: a missing section marks the
            // test as failed, yet SetUp runs on to its end.
            ASSERT_NE(p, std::string::npos) << secao;
            ini.insert(p + secao.size(), linhas);
        };
        inserir("[WSDL_NFe]\n", "NfeConsultaProtocolo_4.00=" + kWsdlConsulta4 +
                                    "\nRecepcaoEvento_4.00=" + kWsdlEventoOp + "\n");
        inserir("[SoapAction_NFe]\n", "NfeConsultaProtocolo_4.00=" + kAcaoConsulta4 +
                                          "\nRecepcaoEvento_4.00=" + kAcaoEventoOp + "\n");
        // The address entries use the same key names as the namespace and action entries above; a
        // service needs its key in all three sections to be reachable here.
        inserir("[NFe_SP_H]\n", "NfeConsultaProtocolo_4.00=" + servidor->Url(kCaminhoConsulta4) +
                                    "\nRecepcaoEvento_4.00=" + servidor->Url(kCaminhoEventoOp) + "\n");
        EscreverArquivo(pasta / "servicos.ini", ini);
        servidor->RotaConsultaProtocolo(kCaminhoConsulta4, Exigencias4(kWsdlConsulta4, kAcaoConsulta4));
        // The event route gets the test PKI's authority certificate through the shared script, the
        // same PKI the tests take their certificate data from.
        roteiro->AcAssinatura = peers::TestPki::Obter().AcPem;
        // The flag is read here and nowhere later, so a derived fixture has to clear it before it
        // calls this SetUp. Without the route the INI still names the address, and a call to it
        // fails in transport.
        if (rotaEventos)
            peers::RotaEventos(*servidor, kCaminhoEventoOp, Exigencias4(kWsdlEventoOp, kAcaoEventoOp), roteiro);
        comp.Configuracoes().Arquivos().SetPathEvento(pasta / "eventos");
    }

    // Whether the server answers the event address at all; see OperacoesSemRotaDeEventos.
    bool rotaEventos = true;
    // Shared with the server's route: answers written to Roteiro during a test are used by the
    // next event, and Registrados lists the events the route accepted.
    std::shared_ptr<peers::TRoteiroEventos> roteiro = std::make_shared<peers::TRoteiroEventos>();
};

// The two cases sit just outside the accepted range of 1 to 50 invoices. Both must be refused
// before signing, so the invoices keep an empty XMLOriginal and the server sees no request.
TEST_F(OperacoesFscNFe, EnviarSemNotasOuComMaisDe50NadaEnvia) {
    struct Caso {
        int notas;
        std::string mensagem;
    };
    for (const Caso& c :
         {Caso{0, "ERRO: Nenhuma NF-e adicionada ao Lote"},
          Caso{51, "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51"}}) {
        // The component lives for the whole test, so what the previous case loaded has to go
        // before the count is built up again.
        comp.NotasFiscais().Clear();
        for (int i = 0; i < c.notas; ++i) NovaNota(55, 300 + i);
        try {
            comp.Enviar(1, false);
            // Reached only if Enviar returned instead of raising, which is the failure being
            // looked for.
            ADD_FAILURE() << c.notas;
        } catch (const EFscDFeException& e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
        EXPECT_TRUE(servidor->Requisicoes().empty()) << c.notas;
        // Nothing was signed.
        for (int i = 0; i < comp.NotasFiscais().Count(); ++i)
            EXPECT_TRUE(comp.NotasFiscais()[i].XMLOriginal().empty());
    }
}

TEST_F(OperacoesFscNFe, SoAsNotasAutorizadasSaoImpressas) {
    ImpressoraRegistro impressora;
    comp.SetDANFE(&impressora);
    NovaNota(55, 201);
    NotaFiscal& recusada = NovaNota(55, 202);
    NovaNota(55, 203);
    // Signing comes before the submission because the refusal is scripted by key, and the key has
    // to exist by then.
    comp.NotasFiscais().Assinar();
    autorizacao->DefinirProtocolo(recusada.NumID(), 539, "Rejeição: Duplicidade de NF-e");
    // One refusal among three does not make the submission fail: 202 is refused and the result is
    // still true. A refused invoice alone in its batch does raise, as
    // MensagensDizemOQueFalhouEOnde shows.
    ASSERT_TRUE(comp.Enviar(5, true));
    EXPECT_EQ(impressora.Impressas, (std::vector<int>{201, 203}));

    // The one-invoice printer class prints the first confirmed only; no
    // printing asked, nothing printed.
    impressora.Impressas.clear();
    // Only the reported name changes. Of 204 and 205, both sent in the next batch, this class is
    // given 204 alone.
    impressora.Classe = "TFscNFeDANFERaveCB";
    comp.NotasFiscais().Clear();
    NovaNota(55, 204);
    NovaNota(55, 205);
    ASSERT_TRUE(comp.Enviar(6, true));
    EXPECT_EQ(impressora.Impressas, (std::vector<int>{204}));
    comp.NotasFiscais().Clear();
    NovaNota(55, 206);
    ASSERT_TRUE(comp.Enviar(7, false));
    // The list was not cleared since the previous batch, so an unchanged {204} proves that 206 was
    // not printed.
    EXPECT_EQ(impressora.Impressas, (std::vector<int>{204}));
    // The printer is a local of the test and the component outlives it, so the pointer is taken
    // back before the printer is destroyed. The other tests that set a printer or mailer do the
    // same.
    comp.SetDANFE(nullptr);
}

// A print failure after the authority authorised the invoices: Enviar
// still reports the authorisation, the nfeProc stays saved, the other
// invoice still prints, and the failure is told apart.
TEST_F(OperacoesFscNFe, FalhaDeImpressaoNaoDesfazAAutorizacao) {
    ImpressoraRegistro impressora;
    // 311 is the first of the two invoices, so the failure comes while 312 is still waiting to be
    // printed.
    impressora.Falhar = {311};
    comp.SetDANFE(&impressora);
    NotaFiscal& semPapel = NovaNota(55, 311);
    NotaFiscal& outra = NovaNota(55, 312);
    ASSERT_TRUE(comp.Enviar(30, true));
    EXPECT_TRUE(semPapel.Confirmada());
    EXPECT_TRUE(outra.Confirmada());
    const std::string arquivo = ArquivoNota(semPapel.NumID());
    ASSERT_FALSE(arquivo.empty());
    EXPECT_NE(LerArquivo(arquivo).find("<nfeProc"), std::string::npos);
    EXPECT_EQ(impressora.Impressas, (std::vector<int>{312}));
    // The text says the invoice is authorised, so that a user does not take the printing failure
    // for a refused submission. The same text must be in ErroImpressao and, after "ERRO: ", in the
    // log.
    const std::string falha =
        "Falha na impressão da NF-e " + semPapel.NumID() + " (autorizada): Impressora sem papel";
    EXPECT_EQ(comp.ErroImpressao(), falha);
    EXPECT_NE(LogInteiro().find("ERRO: " + falha), std::string::npos);

    // The next submission that prints everything leaves no failure behind.
    impressora.Falhar.clear();
    comp.NotasFiscais().Clear();
    NovaNota(55, 313);
    ASSERT_TRUE(comp.Enviar(31, true));
    EXPECT_EQ(comp.ErroImpressao(), "");
    // 312 is left from the first batch and 313 comes from this one; 311 is not printed again by a
    // later submission.
    EXPECT_EQ(impressora.Impressas, (std::vector<int>{312, 313}));
    comp.SetDANFE(nullptr);
}

// With a log handler that takes failures, an operation that fails returns
// false and raises nothing, whichever step failed (preparing the call,
// opening the certificate, reaching the service, signing, sending); without
// one it raises. Either way the failure is logged once and nothing goes on
// after it: no cancellation event reaches the authority.
TEST_F(OperacoesFscNFe, FalhaTratadaPeloLogDaFalsoSemLevantar) {
    // This invoice, once authorised, is what the query and the cancellation of the cases below
    // work on. It has to stay confirmed through each of them.
    NovaNota(55, 301);
    ASSERT_TRUE(comp.Enviar(32, false));
    TConfiguracoesNFe& conf = comp.Configuracoes();
    TWebServicesConf& ws = conf.WebServices();
    // Points a service of the INI at another address.
    auto trocarEndereco = [&](const std::string& de, const std::string& para) {
        std::vector<std::string> linhas = ws.GetParams();
        for (std::string& l : linhas) {
            const size_t igual = l.find('=');
            if (igual != std::string::npos && l.substr(igual + 1) == de) l = l.substr(0, igual + 1) + para;
        }
        ws.SetParams(linhas);
        // SetParams changes the lines only; the component's table of services is loaded again so
        // that the next call uses the new address.
        comp.CarregarParamsServicos(false);
    };
    // Nothing listens on port 1 of the loopback.
    const std::string foraDoAr = "https://127.0.0.1:1/ws/fora-do-ar.asmx";
    const std::string consulta = servidor->Url(kCaminhoConsulta4);
    const std::string evento = servidor->Url(kCaminhoEventoOp);
    // A state whose section the INI lacks.
    std::string chavePR;
    // The key is built rather than typed, so its form and check digit are good and the query fails
    // for want of the INI section, not for a bad key.
    ASSERT_TRUE(GerarChaveNFe(chavePR, 41, 1234, 55, 1, 9, 1, core::Now(), peers::TestPki::CNPJCliente));

    auto consultar = [&] { return comp.Consultar(); };
    auto cancelar = [&] { return comp.Cancelamento("Cancelamento por erro de digitacao", 33); };
    auto nada = [] {};
    // quebrar brings about one failure, operacao runs into it and consertar undoes it, so that
    // each run starts from a working component.
    struct Caso {
        const char* nome;
        std::function<void()> quebrar, consertar;
        std::function<bool()> operacao;
    };
    const Caso casos[] = {
        {"consulta com o serviço fora do ar", [&] { trocarEndereco(consulta, foraDoAr); },
         [&] { trocarEndereco(foraDoAr, consulta); }, consultar},
        {"consulta com a senha do certificado errada", [&] { conf.Certificados().SetSenha("senha-errada"); },
         [&] { conf.Certificados().SetSenha(peers::TestPki::Senha); }, consultar},
        {"cancelamento sem certificado", [&] { conf.Certificados().SetSenha("senha-errada"); },
         [&] { conf.Certificados().SetSenha(peers::TestPki::Senha); }, cancelar},
        {"cancelamento com a consulta fora do ar", [&] { trocarEndereco(consulta, foraDoAr); },
         [&] { trocarEndereco(foraDoAr, consulta); }, cancelar},
        {"cancelamento com a assinatura falhando",
         [&] {
             // The hook runs inside the event's signature, after the status query has succeeded,
             // so this case fails at a later step than the ones before it.
             comp.SSL().AntesDeAssinar = [](std::string&, const std::string&, const std::string&,
                                            const std::string&, const std::string&, const std::string&) {
                 throw std::runtime_error("Token do certificado removido");
             };
         },
         [&] { comp.SSL().AntesDeAssinar = nullptr; }, cancelar},
        {"cancelamento com o envio do evento falhando",
         [&] { trocarEndereco(evento, servidor->Url("/ws/nao-existe.asmx")); },
         [&] { trocarEndereco(servidor->Url("/ws/nao-existe.asmx"), evento); }, cancelar},
        // Last: querying a key that is not loaded empties the collection.
        {"consulta de uma chave de UF sem seção no INI", nada, nada, [&] { return comp.Consultar(chavePR); }},
    };
    for (const Caso& c : casos) {
        // Seven cases, each run with the handler taking the failure and then without, make
        // fourteen runs over the same loaded invoice.
        for (bool tratar : {true, false}) {
            SCOPED_TRACE(std::string(c.nome) + (tratar ? " (tratada)" : " (não tratada)"));
            // Emptied on each run, because the count of failures below must cover this operation
            // alone.
            log.clear();
            tratarErros = tratar;
            c.quebrar();
            // Starts as true, so that a false in the handled runs can only come from the operation
            // itself.
            bool resultado = true;
            bool levantou = false;
            try {
                resultado = c.operacao();
            } catch (const EFscDFeException&) {
                levantou = true;
            }
            // Put right before the checks and outside the try, so that the next run starts from a
            // working setup whether the operation raised or returned.
            c.consertar();
            EXPECT_EQ(levantou, !tratar);
            if (tratar) {
                EXPECT_FALSE(resultado);
            }
            // Counts the entries that begin with "ERRO: "; a step that logs a failure already
            // logged by an inner one would make it two.
            const auto erros = std::count_if(log.begin(), log.end(),
                                             [](const std::string& l) { return l.rfind("ERRO: ", 0) == 0; });
            EXPECT_EQ(erros, 1) << LogInteiro();
            EXPECT_TRUE(roteiro->Registrados().empty());
            // A failed operation must not take away the authorisation. When the last case has
            // emptied the collection, the loop has nothing to check.
            for (int i = 0; i < comp.NotasFiscais().Count(); ++i)
                EXPECT_TRUE(comp.NotasFiscais().Items(i).Confirmada());
        }
    }
    // Back to raising, the state in which the test began.
    tratarErros = false;
}

// Each message says what failed and where to look: the folder and the
// setting, the invoice number as such and the key, the refusal's code and
// key, the key and section of a missing address, both CNPJs.
TEST_F(OperacoesFscNFe, MensagensDizemOQueFalhouEOnde) {
    TConfiguracoesNFe& conf = comp.Configuracoes();
    // Ends in a slash because the expected message repeats the folder exactly as it was
    // configured.
    const std::string semSchemas = pasta / "sem-schemas/";
    std::string chave;   // the key the authority refuses
    // Points into the component's collection, so it is good only until the next Clear. The
    // expected text is built before the following case clears it.
    NotaFiscal* notaDoCaso = nullptr;
    struct Caso {
        const char* nome;
        std::function<void()> operacao;
        // A function and not a string: the key it quotes exists only after the operation has
        // generated or signed the invoice.
        std::function<std::string()> esperado;
        bool inicio;   // the message starts with it (the schema's own text follows)
        std::function<void()> depois;
    };
    auto nada = [] {};
    // Sends one new invoice and prepares its failure. The number chooses the defect: 322 loses its
    // operation description, which the schema requires, and 323 gets another company as issuer. A
    // nonzero cStatRecusa makes the authority refuse it. The batch number follows from the invoice
    // number: 324 gives 40 + 324 - 320 = 44.
    auto enviarUma = [&](int modelo, int nNF, bool sincrono, int cStatRecusa) {
        comp.NotasFiscais().Clear();
        NotaFiscal& n = NovaNota(modelo, nNF);
        if (nNF == 322) n.NFe().Ide.natOp = "";
        if (nNF == 323) n.NFe().Emit.CNPJCPF = peers::TestPki::CNPJOutraEmpresa;
        if (cStatRecusa) {
            // Signed ahead of Enviar so that the key is known and the refusal can be scripted for
            // it.
            comp.NotasFiscais().Assinar();
            chave = n.NumID();
            autorizacao->DefinirProtocolo(chave, cStatRecusa, "Rejeição: Duplicidade de NF-e");
        }
        // Stored before Enviar, which is expected to raise and would skip anything after it.
        notaDoCaso = &n;
        comp.Enviar(40 + nNF - 320, false, sincrono);
    };
    const Caso casos[] = {
        // First: the folder's list of schemas is read once and then kept.
        {"pasta de schemas que não existe",
         [&] {
             conf.Arquivos().SetPathSchemas(semSchemas);
             enviarUma(55, 321, false, 0);
         },
         [&] {
             return "Nenhum arquivo de Schema encontrado na pasta: \r\n" + semSchemas +
                    "\r\nA pasta não existe; ela é indicada pela configuração Configuracoes.Arquivos.PathSchemas.";
         },
         false, [&] { conf.Arquivos().SetPathSchemas(kPastaSchemasV4); }},
        {"nota recusada pelo schema", [&] { enviarUma(55, 322, false, 0); },
         [&] {
             return "Falha na validação dos dados da nota: 322 (número da nota; chave " + notaDoCaso->NumID() +
                    ")\r\n";
         },
         true, nada},
        {"certificado de outra empresa", [&] { enviarUma(55, 323, false, 0); },
         [&] {
             return "O CNPJ do Documento é diferente do CNPJ do Certificado Digital (documento: " +
                    std::string(peers::TestPki::CNPJOutraEmpresa) + ", certificado: " +
                    peers::TestPki::CNPJCliente + ")";
         },
         false, nada},
        {"NFC-e recusada na resposta síncrona",
         [&] {
             // The component has to be set to the NFC-e model while invoice 324 (model 65) is
             // sent; the case's last step sets it back for the NF-e that follows.
             conf.Geral().SetModeloDF(TdfeModeloDF::moNFCe);
             enviarUma(65, 324, true, 539);
         },
         [&] { return "Rejeição: Duplicidade de NF-e (código 539, chave " + chave + ")"; }, false,
         [&] { conf.Geral().SetModeloDF(TdfeModeloDF::moNFe); }},
        {"NF-e recusada no resultado do lote", [&] { enviarUma(55, 325, false, 539); },
         [&] { return "Nota(s) não confirmadas:\r\n325->Rejeição: Duplicidade de NF-e (código 539, chave " + chave +
                      ")\r\n"; },
         false, nada},
        {"evento sem endereço no INI",
         [&] {
             // Takes out the one line that SetUp added for the event address; the match is on the
             // whole line, so it must be composed exactly as there. The case does not put it back,
             // so a later case that sends an event would not find the service.
             std::vector<std::string> linhas = conf.WebServices().GetParams();
             const std::string endereco = "RecepcaoEvento_4.00=" + servidor->Url(kCaminhoEventoOp);
             linhas.erase(std::remove(linhas.begin(), linhas.end(), endereco), linhas.end());
             conf.WebServices().SetParams(linhas);
             comp.CarregarParamsServicos(false);
             // With other invoices loaded, an event for a key not among them can be refused for
             // that reason (see EventoSemChaveERecusado), which could hide the missing address.
             comp.NotasFiscais().Clear();
             TInfEvento& ev = comp.EventoNFe().Evento.Add().InfEvento;
             ev.tpEvento = TdfeTpEvento::teCCe;
             ev.chNFe = "35240612345678000195550010000009991000009990";
             ev.CNPJ = peers::TestPki::CNPJCliente;
             ev.SetcOrgao(35);
             ev.dhEvento = core::Now();
             ev.detEvento.xCorrecao = "Endereco do destinatario corrigido";
             comp.EnviarEvento(1);
         },
         [] {
             return std::string("Endereço do serviço não encontrado no arquivo \"ServicosNFe\": chave "
                                "\"RecepcaoEvento_4.00\" (ou de versão anterior, ou \"RecepcaoEvento\" sem "
                                "versão) na(s) seção(ões) \"NFe_SP_H\".");
         },
         false, nada},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Cleared so that a case cannot pass with the key left by an earlier one.
        chave.clear();
        try {
            c.operacao();
            ADD_FAILURE() << "sem erro";
        } catch (const EFscDFeException& e) {
            const std::string msg = e.what();
            // rfind with position 0 tests the beginning only. The schema's own text follows in
            // that case; the other messages are compared whole.
            if (c.inicio)
                EXPECT_EQ(msg.rfind(c.esperado(), 0), 0u) << msg;
            else
                EXPECT_EQ(msg, c.esperado());
        }
        // Runs after the catch, so settings are restored for the next case even when no error came
        // or the text differed.
        c.depois();
    }
}

TEST_F(OperacoesFscNFe, EnvioSemRespostaRecuperadoPeloConsultar) {
    // The reply waits far longer than the call (the wait ends with the
    // server), and the call long enough to send the batch on a loaded
    // machine.
    comp.Configuracoes().WebServices().SetTimeOut(5000);
    // The server gets the batch and records the authorisation but holds back its reply, so the
    // call times out with the invoice's fate unknown to the component.
    autorizacao->DefinirAtrasoEnvio(kTempoLimiteDeTeste);
    NotaFiscal& nota = NovaNota(55, 211);
    EXPECT_THROW(comp.Enviar(8, false), EFscDFeException);
    EXPECT_FALSE(nota.Confirmada());
    // The query below has to have time for its answer; the short limit was meant for the
    // submission only.
    comp.Configuracoes().WebServices().SetTimeOut(kTempoLimiteDeTeste);

    // The authority did receive it: the status query of the loaded invoice
    // brings its protocol.
    ASSERT_TRUE(comp.Consultar());
    EXPECT_EQ(comp.WebServices().Consulta().cStat(), 100);
    EXPECT_TRUE(nota.Confirmada());
    EXPECT_FALSE(nota.NFe().procNFe.nProt.empty());
    EXPECT_NE(nota.XMLOriginal().find("<nfeProc"), std::string::npos);
}

TEST_F(OperacoesFscNFe, ConsultarOutraChaveNaoDescartaNotaNaoSalva) {
    // With saving off, the signed invoice exists only in memory, and dropping it from the
    // collection would lose it.
    comp.Configuracoes().Arquivos().SetSalvar(false);
    NotaFiscal& nota = NovaNota(55, 221);
    comp.NotasFiscais().Assinar();
    // Checks the premise: there is no file for this invoice on disk.
    ASSERT_EQ(ArquivoNota(nota.NumID()), "");
    const std::string outra = "35240612345678000195550010000009991000009990";
    // Querying a key that is not loaded replaces the collection. It is refused before any request
    // goes out while an unsaved invoice would be lost by it.
    EXPECT_THROW(comp.Consultar(outra), EFscDFeException);
    ASSERT_EQ(comp.NotasFiscais().Count(), 1);
    EXPECT_TRUE(servidor->Requisicoes().empty());
    // An invalid key changes nothing either.
    EXPECT_THROW(comp.Consultar("123"), EFscDFeException);
    ASSERT_EQ(comp.NotasFiscais().Count(), 1);

    // Saved, it may go.
    ASSERT_TRUE(nota.GravarXML());
    // True although nothing in this test had the key authorised: the result says that the query
    // was carried out, not that the invoice is good. The collection is then empty, as the saved
    // invoice was free to go.
    EXPECT_TRUE(comp.Consultar(outra));
    EXPECT_EQ(comp.NotasFiscais().Count(), 0);

    // Empty key and no invoice.
    try {
        comp.Consultar();
        ADD_FAILURE();
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(std::string(e.what()), "ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
    }
}

TEST_F(OperacoesFscNFe, CancelamentoConsultaCancelaEDepoisResponde101) {
    // The saved event is checked by a program independent of the component, so without it the
    // whole test is skipped.
    if (!pdvtest::TemPrograma("xmlsec1")) GTEST_SKIP() << "xmlsec1 não instalado";
    NotaFiscal& nota = NovaNota(55, 231);
    ASSERT_TRUE(comp.Enviar(9, false));
    const std::string chave = nota.NumID();
    // Copied before the cancellation, to be compared later with the protocol that the event
    // quotes.
    const std::string protocolo = nota.NFe().procNFe.nProt;
    ASSERT_FALSE(protocolo.empty());
    // Forgets the submission's requests, so that the list read below holds those of the
    // cancellation alone.
    servidor->LimparRequisicoes();

    ASSERT_TRUE(comp.Cancelamento("Cancelamento por erro de digitacao", 10));
    // First the status query, then the event.
    const auto reqs = servidor->Requisicoes();
    // Asserted, not just expected, because the lines below index both requests.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].Caminho, kCaminhoConsulta4);
    EXPECT_EQ(reqs[1].Caminho, kCaminhoEventoOp);

    ASSERT_EQ(comp.EventoNFe().Evento.Count(), 1u);
    const TInfEventoCollectionItem& item = comp.EventoNFe().Evento.Items(0);
    EXPECT_EQ(item.InfEvento.detEvento.nProt, protocolo);
    // Characters 7 to 20 of the key hold the issuer: in
    // 35240612345678000195550010000009991000009990 substr(6, 14) gives 12345678000195.
    EXPECT_EQ(item.InfEvento.CNPJ, chave.substr(6, 14));
    EXPECT_EQ(item.InfEvento.cOrgao(), 35);
    EXPECT_EQ(item.RetInfEvento.cStat, 135);
    const std::string arquivo = item.RetInfEvento.NomeArquivo;
    ASSERT_TRUE(core::FileExists(arquivo)) << arquivo;
    EXPECT_EQ(VerificarComXmlsec1(arquivo, "infEvento"), 0);

    // The authority now answers 101 with the cancellation.
    ASSERT_TRUE(comp.Consultar());
    EXPECT_EQ(comp.WebServices().Consulta().cStat(), 101);
    // After the cancellation the query reports the event's protocol, no longer the one that
    // authorised the invoice.
    EXPECT_EQ(comp.WebServices().Consulta().Protocolo(), item.RetInfEvento.nProt);

    // Cancelled already: no second event goes out.
    servidor->LimparRequisicoes();
    // The status query still goes out, as it is what reveals the 101; the refusal comes between it
    // and the event, so one request is recorded.
    EXPECT_THROW(comp.Cancelamento("Cancelamento por erro de digitacao", 11), EFscDFeException);
    const auto depois = servidor->Requisicoes();
    ASSERT_EQ(depois.size(), 1u);
    EXPECT_EQ(depois[0].Caminho, kCaminhoConsulta4);
}

// The cancellation is done only when the authority registers it: on time
// (135) or late (155). Any other answer of the event in a batch processed
// (128) is a refusal, reported with its reason, code and key, and leaves
// the invoice authorised: a status query still answers 100.
TEST_F(OperacoesFscNFe, CancelamentoSoVerdadeiroComOEventoRegistrado) {
    struct Caso {
        int cStat;
        const char* xMotivo;   // scripted; null: the server's own 135
        bool cancelada;
    } casos[] = {
        {135, nullptr, true},
        {155, "Cancelamento homologado fora de prazo", true},
        {501, "Rejeicao: Prazo de Cancelamento Superior ao Previsto na Legislacao", false},
        {573, "Rejeicao: Duplicidade de Evento", false},
        {218, "Rejeicao: NF-e ja esta cancelada na base de dados da SEFAZ", false},
        {580, "Rejeicao: O evento exige uma NF-e autorizada", false},
        // Registered, but not linked to the invoice: not cancelled.
        {136, "Evento registrado, mas nao vinculado a NF-e", false},
    };
    // Raised before each use, so seven cases run twice take the numbers 701 to 714. Each run needs
    // an invoice not yet cancelled.
    int nNF = 700;
    for (const Caso& c : casos) {
        for (const bool tratar : {false, true}) {
            SCOPED_TRACE(std::to_string(c.cStat) + (tratar ? " (tratada)" : ""));
            // Off while the invoice is prepared, so that a failure there raises and is not
            // mistaken for the result under test.
            tratarErros = false;
            comp.NotasFiscais().Clear();
            NotaFiscal& nota = NovaNota(55, ++nNF);
            ASSERT_TRUE(comp.Enviar(nNF, false));
            const std::string chave = nota.NumID();
            // The scripted answer is found by event type, key and sequence, joined by bars; 110111
            // is the cancellation and 1 its first sequence. Without a script the server registers
            // the event with 135.
            if (c.xMotivo) roteiro->Roteiro["110111|" + chave + "|1"] = {c.cStat, c.xMotivo};
            tratarErros = tratar;
            // Stays false when the cancellation raises, so one comparison below serves both the
            // raising and the returning runs.
            bool resultado = false;
            std::string erro;
            try {
                resultado = comp.Cancelamento("Cancelamento por erro de digitacao", nNF);
            } catch (const EFscDFeException& e) {
                erro = e.what();
            }
            tratarErros = false;
            const TInfEventoCollectionItem& item = comp.EventoNFe().Evento.Items(0);
            EXPECT_EQ(item.RetInfEvento.cStat, c.cStat);
            EXPECT_EQ(resultado, c.cancelada);
            if (c.cancelada) {
                EXPECT_EQ(erro, "");
                EXPECT_TRUE(core::FileExists(item.RetInfEvento.NomeArquivo)) << item.RetInfEvento.NomeArquivo;
                continue;
            }
            // Built only for the refused cases; the one case with a null reason has already left
            // through the continue. For 573 it reads "Rejeicao: Duplicidade de Evento (código 573,
            // chave ...)".
            const std::string motivo = std::string(c.xMotivo) + " (código " + std::to_string(c.cStat) + ", chave " +
                                       chave + ")";
            // With the handler on nothing is raised, so erro stays empty and the reason has to be
            // found in the log, as checked next.
            EXPECT_EQ(erro, tratar ? "" : motivo);
            EXPECT_NE(LogInteiro().find("ERRO: " + motivo), std::string::npos) << LogInteiro();
            // This event was registered, though not linked, so the checks that nothing was saved
            // are for the refused ones only.
            if (c.cStat == 136) continue;
            // Nothing was saved as a processed event, and the authority still
            // has the invoice authorised.
            EXPECT_EQ(item.RetInfEvento.XML, "");
            EXPECT_EQ(item.RetInfEvento.NomeArquivo, "");
            ASSERT_TRUE(comp.Consultar());
            EXPECT_EQ(comp.WebServices().Consulta().cStat(), 100);
        }
    }
}

// The author of a cancellation is the invoice's issuer: its CNPJ, or the
// CPF of an issuer with a CPF, taken from the loaded invoice or, when it
// holds none, from the key (three zeros before the CPF). A false author
// (the key's digits taken as a CNPJ) is never signed nor sent.
TEST_F(OperacoesFscNFe, AutorDoCancelamentoEOEmitentePorCNPJOuCPF) {
    // Eleven digits, three fewer than a CNPJ; the key's issuer field has room for fourteen.
    const std::string cpf = "90483926086";
    struct Caso {
        const char* nome;
        std::string emitente;
        bool soNaChave;   // the loaded invoice holds no issuer
        std::string autor;
    } casos[] = {
        {"CNPJ", peers::TestPki::CNPJCliente, false, "<CNPJ>" + std::string(peers::TestPki::CNPJCliente) + "</CNPJ>"},
        {"CPF", cpf, false, "<CPF>" + cpf + "</CPF>"},
        {"CPF lido da chave", cpf, true, "<CPF>" + cpf + "</CPF>"},
    };
    int nNF = 750;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        comp.NotasFiscais().Clear();
        NotaFiscal& nota = NovaNota(55, ++nNF);
        // Changed before GerarNFe, since the key is composed from the issuer.
        nota.NFe().Emit.CNPJCPF = c.emitente;
        comp.NotasFiscais().GerarNFe();
        const std::string chave = nota.NumID();
        // A CPF is padded on the left: 14 - 11 = 3 zeros give 00090483926086, while a CNPJ gets
        // none.
        ASSERT_EQ(chave.substr(6, 14), std::string(14 - c.emitente.size(), '0') + c.emitente);
        // The authority knows the invoice as authorised.
        servidor->Memoria().Autorizar(chave, peers::ProtNFeDeTeste(chave, "ZGlnZXN0bw==",
                                                                   "13524000000" + std::to_string(nNF) + "0"));
        // Removed only after the key exists, leaving the key as the one source of the author.
        if (c.soNaChave) nota.NFe().Emit.CNPJCPF.clear();

        ASSERT_TRUE(comp.Cancelamento("Cancelamento por erro de digitacao", nNF)) << LogInteiro();
        const TInfEventoCollectionItem& item = comp.EventoNFe().Evento.Items(0);
        // The CNPJ field carries a CPF too; its length tells them apart, and the text registered
        // by the server shows which tag was written.
        EXPECT_EQ(item.InfEvento.CNPJ, c.emitente);
        EXPECT_EQ(item.RetInfEvento.cStat, 135) << item.RetInfEvento.xMotivo;
        const peers::EventoRegistrado registrado = roteiro->Cancelamento(chave);
        EXPECT_NE(registrado.Evento.find(c.autor), std::string::npos) << registrado.Evento;
        // The request as it left is valid against the official schema.
        std::string erro;
        // Validates the file the component saved, against the schema of the processed cancellation
        // event.
        EXPECT_TRUE(comp.SSL().Validar(LerArquivo(item.RetInfEvento.NomeArquivo),
                                       kPastaSchemasV4 + "procEventoCancNFe_v1.00.xsd", erro))
            << erro;
    }

    // The key's digits taken as a CNPJ: the writer alerts, nothing leaves.
    comp.NotasFiscais().Clear();
    servidor->LimparRequisicoes();
    // The last registered event belongs to the last case, so this is a key with a CPF inside.
    const std::string chaveCPF = roteiro->Registrados().back().chNFe;
    TInfEvento& ev = comp.EventoNFe().Evento.Items(0).InfEvento;
    // Takes 00090483926086, zeros included, as if it were a CNPJ. With the collection empty, no
    // loaded invoice can supply an author in its place.
    ev.CNPJ = chaveCPF.substr(6, 14);
    // The item is the one already registered with sequence 1; a new sequence keeps it from being a
    // plain repeat.
    ev.nSeqEvento = 2;
    try {
        comp.EnviarEvento(99);
        ADD_FAILURE() << "enviado";
    } catch (const EFscDFeException& e) {
        const std::string msg = e.what();
        // The failure is raised while the event is being generated, which is why it is neither
        // signed nor sent.
        EXPECT_EQ(msg.rfind("Falha na geração do Envio de Evento:\r\n", 0), 0u) << msg;
        EXPECT_NE(msg.find("CNPJ"), std::string::npos) << msg;
    }
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

TEST_F(OperacoesFscNFe, CancelamentoDeNotaDesconhecidaNadaEnvia) {
    NovaNota(55, 232);
    // Signed but never sent, so the key is well formed and the authority has no record of it.
    comp.NotasFiscais().Assinar();
    try {
        comp.Cancelamento("Cancelamento por erro de digitacao", 12);
        ADD_FAILURE();
    } catch (const EFscDFeException& e) {
        // The status query's own reason (217).
        EXPECT_EQ(std::string(e.what()), "Rejeicao: NF-e nao consta na base de dados da SEFAZ");
    }
    EXPECT_TRUE(roteiro->Registrados().empty());
    // The status query is allowed to go out; only the event address must not have been called.
    for (const auto& r : servidor->Requisicoes()) EXPECT_NE(r.Caminho, kCaminhoEventoOp);
}

TEST_F(OperacoesFscNFe, CancelamentoNaoTomaOProtocoloDeOutraNota) {
    NotaFiscal& nota = NovaNota(55, 233);
    comp.NotasFiscais().Assinar();
    const std::string chave = nota.NumID();
    const std::string outra = "35240611222333000181550010000012351123456787";
    // If the two keys were equal, the reply below would be a legitimate one and the test would
    // prove nothing.
    ASSERT_NE(chave, outra);
    // The status query answers with another note's cancellation.
    servidor->RotaDocumento(kCaminhoConsulta4, Exigencias4(kWsdlConsulta4, kAcaoConsulta4), "consSitNFe",
                            [&](const peers::RequisicaoRecebida&) {
                                return "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                                       "<tpAmb>2</tpAmb><verAplic>X</verAplic><cStat>101</cStat><xMotivo>Cancelamento "
                                       "de NF-e homologado</xMotivo><cUF>35</cUF><chNFe>" + outra + "</chNFe>" +
                                       peers::ProtNFeDeTeste(outra, "ZGlnZXN0bw==", "135240000000001") +
                                       peers::ProcEventoCancelamentoDeTeste(outra, "135240000099999",
                                                                            "135240000000001") +
                                       "</retConsSitNFe>";
                            });
    try {
        comp.Cancelamento("Cancelamento por erro de digitacao", 13);
        ADD_FAILURE() << "sem falha";
    } catch (const EFscDFeException& e) {
        EXPECT_NE(std::string(e.what()).find("a resposta é sobre a chave " + outra + ", não sobre a chave consultada " +
                                             chave),
                  std::string::npos)
            << e.what();
    }
    // Nothing of the other note's reply may remain: the protocol is empty and the status is 0, not
    // 101.
    EXPECT_EQ(comp.WebServices().Consulta().Protocolo(), "");
    EXPECT_EQ(comp.WebServices().Consulta().cStat(), 0);
    EXPECT_TRUE(roteiro->Registrados().empty());
    for (const auto& r : servidor->Requisicoes()) EXPECT_NE(r.Caminho, kCaminhoEventoOp);
}

TEST_F(OperacoesFscNFe, EventoCompletadoPelaNotaCarregada) {
    // Two invoices are loaded and the event is for the second, so code that simply took the first
    // one would be caught.
    NotaFiscal& primeira = NovaNota(55, 281);
    NotaFiscal& nota = NovaNota(55, 282);
    ASSERT_TRUE(comp.Enviar(15, false));
    // The protocols must differ, or the check that the event got the right one would pass with
    // either.
    ASSERT_NE(primeira.NFe().procNFe.nProt, nota.NFe().procNFe.nProt);
    servidor->LimparRequisicoes();

    // No CNPJ, no protocol, sequence 0: the loaded invoice of the event's
    // key (not the first one) supplies them and no status query is needed.
    TInfEvento& ev = comp.EventoNFe().Evento.Add().InfEvento;
    ev.tpEvento = TdfeTpEvento::teCancelamento;
    ev.chNFe = nota.NumID();
    ev.dhEvento = core::Now();
    ev.detEvento.xJust = "Cancelamento por erro de digitacao";
    ASSERT_TRUE(comp.EnviarEvento(16));
    EXPECT_EQ(ev.nSeqEvento, 1);
    EXPECT_EQ(ev.CNPJ, peers::TestPki::CNPJCliente);
    EXPECT_EQ(ev.detEvento.nProt, nota.NFe().procNFe.nProt);
    EXPECT_EQ(ev.tpAmb, TdfeTipoAmbiente::taHomologacao);
    const auto reqs = servidor->Requisicoes();
    // Cancelamento makes two requests, this path one: the protocol came from the loaded invoice,
    // so only the event goes out.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Caminho, kCaminhoEventoOp);
    EXPECT_EQ(comp.EventoNFe().Evento.Items(0).RetInfEvento.cStat, 135);
}

TEST_F(OperacoesFscNFe, CartaCorrecaoPeloComponente) {
    NotaFiscal& nota = NovaNota(55, 291);
    ASSERT_TRUE(comp.Enviar(17, false));
    // The letter has its own type and its own list; EnviarCartaCorrecao turns each letter into an
    // item of EventoNFe, which is where the result is read.
    cce::TInfEvento& carta = comp.CartaCorrecao().CCe().Evento.Add().InfEvento;
    carta.chNFe = nota.NumID();
    carta.CNPJ = peers::TestPki::CNPJCliente;
    carta.cOrgao = 35;
    carta.dhEvento = core::Now();
    carta.nSeqEvento = 1;
    carta.detEvento.xCorrecao = "Endereco do destinatario: Rua das Flores, 10";
    comp.EventoNFe().Evento.Add();   // dropped: the letters replace the list
    ASSERT_TRUE(comp.EnviarCartaCorrecao(18));
    ASSERT_EQ(comp.EventoNFe().Evento.Count(), 1u);
    const TInfEventoCollectionItem& item = comp.EventoNFe().Evento.Items(0);
    EXPECT_EQ(item.InfEvento.tpEvento, TdfeTpEvento::teCCe);
    EXPECT_EQ(item.InfEvento.detEvento.xCorrecao, "Endereco do destinatario: Rua das Flores, 10");
    // The letter did not set the conditions of use; the event supplies that text itself.
    EXPECT_FALSE(item.InfEvento.detEvento.xCondUso().empty());
    EXPECT_EQ(item.RetInfEvento.cStat, 135);
}

TEST_F(OperacoesFscNFe, EventoSemChaveERecusado) {
    NovaNota(55, 241);
    comp.NotasFiscais().Assinar();
    TInfEvento& ev = comp.EventoNFe().Evento.Add().InfEvento;
    ev.tpEvento = TdfeTpEvento::teCCe;
    ev.detEvento.xCorrecao = "Endereco do destinatario corrigido";
    // One invoice is loaded, but its key is not assumed for an event that has none; the key must
    // still be empty after the refusal.
    EXPECT_THROW(comp.EnviarEvento(1), EFscDFeException);
    EXPECT_TRUE(ev.chNFe.empty());
    EXPECT_TRUE(servidor->Requisicoes().empty());

    // Nor with no invoice loaded.
    comp.NotasFiscais().Clear();
    EXPECT_THROW(comp.EnviarEvento(1), EFscDFeException);
    EXPECT_TRUE(servidor->Requisicoes().empty());
    // Loaded again so that the last check fails for a key that matches no loaded invoice and not
    // for an empty collection.
    NovaNota(55, 241);

    // A key no loaded invoice has.
    ev.chNFe = "35240612345678000195550010000009991000009990";
    try {
        comp.EnviarEvento(1);
        ADD_FAILURE();
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(std::string(e.what()), "Não existe NFe com a chave [" + ev.chNFe + "] carregada");
    }
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

TEST_F(OperacoesFscNFe, RegrasDeNegociosPelaColecao) {
    // Filled beforehand to show that the text is replaced: an empty collection passes and leaves
    // it empty.
    std::string erros = "de antes";
    EXPECT_TRUE(comp.NotasFiscais().ValidarRegrasdeNegocios(erros));
    EXPECT_EQ(erros, "");

    NotaFiscal& nota = NovaNota(55, 261);
    nota.NFe().Emit.IE = "110042490115";
    comp.NotasFiscais().GerarNFe();
    EXPECT_FALSE(nota.ValidarRegrasdeNegocios());
    // The text begins with a heading that carries the invoice number, and the rejections found
    // follow it with their codes.
    EXPECT_EQ(nota.ErroRegrasdeNegocios().rfind("Erro(s) nas Regras de negócios da nota: 261\r\n", 0), 0u)
        << nota.ErroRegrasdeNegocios();
    EXPECT_NE(nota.ErroRegrasdeNegocios().find("209-Rejeição: IE do emitente inválida"), std::string::npos);
    EXPECT_FALSE(comp.NotasFiscais().ValidarRegrasdeNegocios(erros));
    // The collection's text is each invoice's own text followed by a line break; with one invoice
    // that is all there is.
    EXPECT_EQ(erros, nota.ErroRegrasdeNegocios() + "\r\n");
}

TEST_F(OperacoesFscNFe, FalhaAoAssinarNoCancelamentoTrazSuaMensagem) {
    NotaFiscal& nota = NovaNota(55, 271);
    ASSERT_TRUE(comp.Enviar(13, false));
    // Set only after Enviar, which signs the invoice itself and would otherwise fail before there
    // was anything to cancel.
    comp.SSL().AntesDeAssinar = [](std::string&, const std::string&, const std::string&, const std::string&,
                                   const std::string&, const std::string&) {
        throw std::runtime_error("Token do certificado removido");
    };
    try {
        comp.Cancelamento("Cancelamento por erro de digitacao", 14);
        ADD_FAILURE();
    } catch (const EFscDFeException& e) {
        const std::string msg = e.what();
        // Both parts are needed: the step that failed and the cause given by the hook, which a
        // general message alone would hide.
        EXPECT_NE(msg.find("Falha ao assinar o Envio de Evento"), std::string::npos) << msg;
        EXPECT_NE(msg.find("Token do certificado removido"), std::string::npos) << msg;
    }
    // Removed so that no later signature made by this component runs into it.
    comp.SSL().AntesDeAssinar = nullptr;
    EXPECT_TRUE(roteiro->Registrados().empty());
    EXPECT_FALSE(nota.Cancelada());
}

class OperacoesSemRotaDeEventos : public OperacoesFscNFe {
protected:
    void SetUp() override {
        // Has to come before the base's SetUp, which reads the flag when it creates the routes.
        rotaEventos = false;
        OperacoesFscNFe::SetUp();
    }
};

// The status query is answered, so the cancellation gets as far as sending the event, and the
// server has nothing at that address.
TEST_F(OperacoesSemRotaDeEventos, FalhaDeTransporteNoCancelamentoTrazSuaMensagem) {
    NotaFiscal& nota = NovaNota(55, 251);
    ASSERT_TRUE(comp.Enviar(11, false));
    try {
        comp.Cancelamento("Cancelamento por erro de digitacao", 12);
        ADD_FAILURE();
    } catch (const EFscDFeException& e) {
        // The transport's own failure, not an empty or stale reply reason.
        EXPECT_NE(std::string(e.what()).find("HTTP 404"), std::string::npos) << e.what();
        EXPECT_FALSE(std::string(e.what()).empty());
        // The event service's reason would be empty or left from an earlier reply, as this call
        // brought none; the message must not be taken from it.
        EXPECT_NE(std::string(e.what()), comp.WebServices().EnvEvento().xMotivo());
    }
    EXPECT_TRUE(nota.Confirmada());
    EXPECT_FALSE(nota.Cancelada());
}

// Writes the event's PDF where a real printer would.
class ImpressoraPDF : public receipt::TFscNFeDANFEClass {
public:
    void ImprimirEVENTOPDF(const TNFe*) override {
        ++Chamadas;
        // Writes directly into the configured folder, which must exist already, under the name
        // that the test sets.
        EscreverArquivo(GetPathPDF() + Arquivo, "%PDF-1.4 evento de teste");
    }
    // Must be the name under which the component looks for the event's PDF, or there will be no
    // attachment to find.
    std::string Arquivo;
    int Chamadas = 0;
};

TEST_F(OperacoesFscNFe, EnviarEmailEventoLevaOPdfDoEvento) {
    const std::string chave = "35240612345678000195550010000009991000009990";
    TInfEvento& ev = comp.EventoNFe().Evento.Add().InfEvento;
    // Two letters, the event type, the 44 digits of the key and a two-digit sequence: 2 + 6 + 44 +
    // 2 = 54 characters. The PDF's name below is the same text without the leading ID.
    ev.id = "ID110110" + chave + "01";
    ev.chNFe = chave;

    // Without a printer nothing is mailed.
    peers::TSmtpTestServer smtp;
    platform::TFscMail mail;
    mail.Host = "127.0.0.1";
    mail.Port = smtp.Porta();
    mail.From = "loja@exemplo.com.br";
    comp.SetMAIL(&mail);
    // This try fails on the missing printer although the mailer is ready, so the refusal is about
    // the printer alone.
    try {
        comp.EnviarEmailEvento("cliente@exemplo.com.br", "Evento");
        ADD_FAILURE();
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(std::string(e.what()), "Componente DANFE não associado.");
    }

    ImpressoraPDF impressora;
    impressora.SetPathPDF(pasta / "pdf");
    core::ForceDirectories(pasta / "pdf");
    impressora.Arquivo = "110110" + chave + "01-procEventoNFe.pdf";
    comp.SetDANFE(&impressora);
    comp.EnviarEmailEvento("cliente@exemplo.com.br", "Carta de correção", {"Segue o evento."});
    EXPECT_EQ(impressora.Chamadas, 1);
    // The message reaches the server on its own time, so the test waits for it before reading the
    // list.
    ASSERT_TRUE(smtp.AguardarMensagens(1, kTempoLimiteDeTeste));
    const auto msgs = smtp.Mensagens();
    // Exactly one message in all also shows that the attempt without a printer mailed nothing.
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].Para, (std::vector<std::string>{"cliente@exemplo.com.br"}));
    EXPECT_NE(msgs[0].Dados.find(impressora.Arquivo), std::string::npos);
    comp.SetDANFE(nullptr);
    comp.SetMAIL(nullptr);
}

} // namespace
} // namespace nfe::teste
#endif
