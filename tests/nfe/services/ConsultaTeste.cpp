// The invoice status query against the loopback server: the protocol that
// counts, the loaded invoice re-wrapped and saved from a readable reply for
// its key, and left alone by any other reply.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <functional>
#include <map>

#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/services/FscNFeConsulta.h"
#include "nfe/services/dfeConsSitNFe.h"
#include "nfe/services/dfeRetConsSitNFe.h"
#include "tests/nfe/services/LoopbackConsultaInutilizacao.h"
#include "tests/nfe/services/RespostasComItens.h"
#include "tests/peers/DocumentosTeste.h"

namespace nfe::teste {
namespace {

// The key asked for in the whole file and the only one the fixture's LocalizarNota answers to. It
// is the 44 digits that the spaced form in ChaveValidadaAoSerEscrita reduces to, ending in check
// digit 2.
const std::string kChave = peers::kChaveNFeTeste;
// The two numbers differ so that an assertion can tell which protocol was taken. A cancelled
// invoice carries both: this one in its protNFe and the next one in its cancellation event.
constexpr const char* kProtAutorizacao = "135240000054321";
constexpr const char* kProtCancelamento = "135240000099999";

// Each test gets a signed invoice held in three places that must agree: the text in assinada, the
// file at arquivo, and the loaded nota built from both. The client reaches nota only through the
// LocalizarNota callback, so a test can swap the note or take it away without touching the client.
class Consulta : public LoopbackConsultaInutilizacao {
protected:
    // The base SetUp comes first because comp and pasta are used straight after it. The rest is a
    // chain: sign the invoice, read the digest out of the signed text, write the file, then build
    // nota from that text and that path.
    void SetUp() override {
        LoopbackConsultaInutilizacao::SetUp();
        comp.Configuracoes().Geral().SetSalvar(true);
        comp.Configuracoes().Arquivos().SetPathNFe(pasta / "nfe");
        assinada = comp.SSL().Assinar(peers::NFeDeTeste(1), "NFe", "infNFe");
        // The digest has to come from the signed text. Protocols built with it match the invoice,
        // and one built with any other digest makes the query raise, as
        // DigestDiferenteNaoTocaNaNota shows.
        digest = LerConteudoTag(assinada, "DigestValue");
        arquivo = pasta / "entrada/nota.xml";
        EscreverArquivo(arquivo, assinada);
        nota = std::make_unique<TNotaConsultaAvulsa>(comp, assinada, arquivo);
        // The lambda captures this and reads nota when it is called, so a test may assign a new
        // nota between queries and the client will find the new one. For any key but kChave it
        // gives a null pointer.
        Cliente().LocalizarNota = [this](const std::string& chave) -> TNotaConsulta* {
            return chave == kChave ? nota.get() : nullptr;
        };
    }

    TNFeConsulta& Cliente() { return comp.WebServices().Consulta(); }

    // Writes the key on every call, then runs the query and hands back its result. Exceptions from
    // either step pass through, so tests that expect one wrap this call.
    bool Consultar() {
        Cliente().SetNFeChave(kChave);
        return Cliente().Executar();
    }

    // The invoice authorised by an earlier query: its nfeProc in its file.
    void Autorizada() {
        // The memory gets the protocol before the query, so the reply is a 100 with the invoice's
        // own digest. An ASSERT in a helper returns from the helper alone: the calling test goes
        // on after a failure here, and its later assertions then fail as well.
        servidor->Memoria().Autorizar(kChave, peers::ProtNFeDeTeste(kChave, digest, kProtAutorizacao));
        ASSERT_TRUE(Consultar()) << Cliente().Msg();
    }

    std::string assinada, digest, arquivo;
    std::unique_ptr<TNotaConsultaAvulsa> nota;
};

// The plain success path, followed from the client's fields to the loaded note, then to the files,
// and last to the request the server received.
TEST_F(Consulta, Autorizada100ReembrulhaESalvaANota) {
    servidor->Memoria().Autorizar(kChave, peers::ProtNFeDeTeste(kChave, digest, kProtAutorizacao));
    ASSERT_TRUE(Consultar()) << Cliente().Msg();
    EXPECT_EQ(Cliente().cStat(), 100);
    EXPECT_EQ(Cliente().Protocolo(), kProtAutorizacao);
    EXPECT_EQ(Cliente().protNFe().digVal, digest);
    // With no event in the reply there is no NFeDFe text; the cancelled case further down is where
    // it gets filled.
    EXPECT_EQ(Cliente().RetNFeDFe(), "");

    const TProcNFe& proc = nota->NFe().procNFe;
    EXPECT_EQ(proc.cStat, 100);
    EXPECT_EQ(proc.nProt, kProtAutorizacao);
    const std::string nfeProc = nota->XMLOriginal();
    // Calling rfind with position 0 can only match at the very start, so this is a test for
    // "begins with" and not a search through the whole text.
    EXPECT_EQ(nfeProc.rfind("<?xml", 0), 0u);
    EXPECT_NE(nfeProc.find("<nfeProc versao=\"4.00\""), std::string::npos) << nfeProc;
    EXPECT_NE(nfeProc.find(std::string("<nProt>") + kProtAutorizacao + "</nProt>"), std::string::npos);
    // The official schema takes the wrapper, and the invoice's signature
    // inside it still verifies.
    std::string msg;
    EXPECT_TRUE(comp.SSL().Validar(nfeProc, kPastaSchemasV4 + "procNFe_v4.00.xsd", msg)) << msg;
    // Run on the file and not on the string in memory, so it also covers the bytes written to
    // disk: wrapping the invoice must not change anything under the signed infNFe.
    EXPECT_EQ(VerificarComXmlsec1(arquivo, "infNFe"), 0);
    // Its own file and its standard file both hold it.
    EXPECT_EQ(LerArquivo(arquivo), nfeProc);
    // An ASSERT, because the next line takes element 0 of the same list. The names come back
    // relative to pasta, hence the join there.
    ASSERT_EQ(ArquivosTerminadosEm(kChave + "-nfe.xml").size(), 1u);
    EXPECT_EQ(LerArquivo(pasta / ArquivosTerminadosEm(kChave + "-nfe.xml")[0]), nfeProc);
    // The request and the reply, named after the key.
    EXPECT_EQ(ArquivosTerminadosEm(kChave + "-ped-sit.xml").size(), 1u);
    // The key in front of the suffix matters. The request's name ends in "-sit.xml" too, but with
    // "-ped" before it, so key plus "-sit.xml" counts the reply alone.
    EXPECT_EQ(ArquivosTerminadosEm(kChave + "-sit.xml").size(), 1u);
    const auto req = RequisicoesEm(kCaminhoConsulta4);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].Falha, "");
    EXPECT_TRUE(comp.SSL().Validar(req[0].Documento, kPastaSchemasV4 + "consSitNFe_v4.00.xsd", msg)) << msg;
}

// The reply's fields under any prefix bound to the NF-e namespace, or with
// the namespace declared again, are read, and the note is wrapped with its
// protocol in a document any XML reader and the schema take; an extension
// element's fields (another key) are not read. A reply whose status cannot
// be read leaves the note alone and says why.
class ConsultaRespondidaPeloTeste : public Consulta {
protected:
    // Set in the constructor because gtest runs it before SetUp, so the flag is already false when
    // the base SetUp runs. The test then registers its own reply on the route.
    ConsultaRespondidaPeloTeste() { rotaConsulta = false; }
};

// One reply is rewritten in several forms, each flagged legivel or not. A readable form must give
// the same results as the plain one; an unreadable one must leave the note as it was signed.
TEST_F(ConsultaRespondidaPeloTeste, CamposEmQualquerFormaOuNotaIntocada) {
    const std::string documento =
        "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
        "<verAplic>SP_1</verAplic><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><cUF>35</cUF>"
        "<dhRecbto>2024-06-10T10:30:00-03:00</dhRecbto><chNFe>" + kChave + "</chNFe>" +
        peers::ProtNFeDeTeste(kChave, digest, kProtAutorizacao) + "</retConsSitNFe>";
    for (const TFormaDaResposta& f : FormasDaResposta(documento, "retConsSitNFe")) {
        SCOPED_TRACE(f.nome);
        // Every round starts from the unauthorised invoice: its file rewritten, a new note, and no
        // standard file left over. Without this, a readable form would leave an authorised note
        // behind and the "not altered" checks of a later unreadable form would fail.
        EscreverArquivo(arquivo, assinada);
        nota = std::make_unique<TNotaConsultaAvulsa>(comp, assinada, arquivo);
        for (const std::string& a : ArquivosTerminadosEm(kChave + "-nfe.xml")) std::filesystem::remove(pasta / a);
        servidor->Rota(kCaminhoConsulta4, {200, peers::EnvelopeSoap12("<nfeResultMsg xmlns=\"" + kWsdlConsulta4 +
                                                                       "\">" + f.documento + "</nfeResultMsg>")});
        // Declared outside the macro so it can be compared afterwards. If the query throws, it
        // stays false and the round is still judged against f.legivel.
        bool resultado = false;
        EXPECT_NO_THROW(resultado = Consultar());
        EXPECT_EQ(resultado, f.legivel) << Cliente().Msg();
        if (f.legivel) {
            EXPECT_EQ(Cliente().cStat(), 100);
            EXPECT_EQ(Cliente().Protocolo(), kProtAutorizacao);
            EXPECT_EQ(Cliente().protNFe().digVal, digest);
            EXPECT_EQ(nota->NFe().procNFe.nProt, kProtAutorizacao);
            const std::string nfeProc = nota->XMLOriginal();
            std::string msg;
            EXPECT_TRUE(comp.SSL().Validar(nfeProc, kPastaSchemasV4 + "procNFe_v4.00.xsd", msg)) << msg << nfeProc;
            EXPECT_EQ(LerArquivo(arquivo), nfeProc);
        } else {
            EXPECT_EQ(Cliente().Msg(), "Resposta da consulta da NF-e sem status (cStat) legível: a nota não foi "
                                       "alterada.");
            // Besides the note, the client's own results must be blank. The same client serves all
            // rounds, so a 100 or a protocol left from an earlier readable form would show up
            // here.
            EXPECT_EQ(Cliente().cStat(), 0);
            EXPECT_EQ(Cliente().Protocolo(), "");
            EXPECT_EQ(nota->NFe().procNFe.nProt, "");
            EXPECT_EQ(LerArquivo(arquivo), assinada);
            EXPECT_TRUE(ArquivosTerminadosEm(kChave + "-nfe.xml").empty());
        }
    }
}

// The same cancelled reply is read twice, first with SetAtualizarXMLCancelado untouched and then
// with it on. The client's results point to the cancellation both times; what changes is how much
// of it reaches the note and the disk.
TEST_F(Consulta, CanceladaDa101OProtocoloDoCancelamento) {
    Autorizada();
    // Taken after the authorising query, so the baseline is the nfeProc and not the bare signed
    // invoice.
    const std::string autorizada = nota->XMLOriginal();
    servidor->Memoria().Cancelar(kChave,
                                 peers::ProcEventoCancelamentoDeTeste(kChave, kProtCancelamento, kProtAutorizacao));

    ASSERT_TRUE(Consultar()) << Cliente().Msg();
    EXPECT_EQ(Cliente().cStat(), 101);
    // With a registered cancellation among the events, the client reports the event's number and
    // the event's reason, while the protNFe in the same reply still carries the authorisation
    // number.
    EXPECT_EQ(Cliente().Protocolo(), kProtCancelamento);
    EXPECT_EQ(Cliente().Msg(), "Evento registrado e vinculado a NF-e");
    ASSERT_EQ(Cliente().procEventoNFe().size(), 1u);
    EXPECT_EQ(Cliente().procEventoNFe()[0].tpEvento, "110111");
    EXPECT_EQ(Cliente().procEventoNFe()[0].cStat, 135);
    // Setting off: the invoice learns its code, nothing else changes.
    EXPECT_EQ(nota->NFe().procNFe.cStat, 101);
    EXPECT_EQ(nota->NFe().procNFe.nProt, kProtAutorizacao);
    EXPECT_EQ(nota->XMLOriginal(), autorizada);
    EXPECT_EQ(LerArquivo(arquivo), autorizada);
    EXPECT_NE(Cliente().RetNFeDFe().find("<NFeDFe><procNFe versao=\"4.00\"><NFe "), std::string::npos);
    // The name appears twice on purpose: an outer procEventoNFe wraps the procEventoNFe that came
    // in the reply. The count of 2 in NFeDFeComOsEventosComoLidos rests on the same nesting.
    EXPECT_NE(Cliente().RetNFeDFe().find("<procEventoNFe versao=\"4.00\"><procEventoNFe"), std::string::npos);
    EXPECT_TRUE(ArquivosTerminadosEm("-NFeDFe.xml").empty());

    // Setting on: the protocol fields follow the cancellation, the files are
    // saved, and the wrapper still holds the authority's own protocol.
    comp.Configuracoes().Geral().SetAtualizarXMLCancelado(true);
    // A second query is needed for the setting to take effect, since the note is updated while a
    // reply is being handled.
    ASSERT_TRUE(Consultar());
    EXPECT_EQ(nota->NFe().procNFe.nProt, kProtCancelamento);
    EXPECT_EQ(nota->NFe().procNFe.cStat, 101);
    // Memory and file differ here by design. The note's nProt is now the cancellation's, yet the
    // saved nfeProc keeps the authorisation protocol and must not contain the cancellation number
    // anywhere.
    const std::string salvo = LerArquivo(arquivo);
    EXPECT_NE(salvo.find(std::string("<nProt>") + kProtAutorizacao + "</nProt>"), std::string::npos) << salvo;
    EXPECT_EQ(salvo.find(kProtCancelamento), std::string::npos);
    ASSERT_EQ(ArquivosTerminadosEm(kChave + "-NFeDFe.xml").size(), 1u);
}

TEST_F(Consulta, SemNotaCarregadaSoPreencheOsResultados) {
    servidor->Memoria().Autorizar(kChave, peers::ProtNFeDeTeste(kChave, digest, kProtAutorizacao));
    // Without the callback no note can be found. The client's results are still filled from the
    // reply, but nothing is wrapped, no "-nfe.xml" is written and the invoice's file keeps its
    // signed text.
    Cliente().LocalizarNota = nullptr;
    ASSERT_TRUE(Consultar());
    EXPECT_EQ(Cliente().Protocolo(), kProtAutorizacao);
    EXPECT_EQ(Cliente().protNFe().nProt, kProtAutorizacao);
    EXPECT_TRUE(ArquivosTerminadosEm("-nfe.xml").empty());
    EXPECT_EQ(LerArquivo(arquivo), assinada);
}

TEST_F(Consulta, DigestDiferenteNaoTocaNaNota) {
    std::string outro = digest;
    // The new first character always differs from the old one: 'A' becomes 'a' and anything else
    // becomes 'A'. The length and the other characters stay, so only an exact, case-sensitive
    // comparison notices every such change.
    outro[0] = outro[0] == 'A' ? 'a' : 'A';   // the same letters in another case are another digest
    servidor->Memoria().Autorizar(kChave, peers::ProtNFeDeTeste(kChave, outro, kProtAutorizacao));
    try {
        Consultar();
        // FAIL records the failure and returns; it throws nothing, so the catch below cannot
        // swallow it.
        FAIL() << "digest aceito";
    } catch (const EFscDFeException& e) {
        EXPECT_NE(std::string(e.what()).find("DigestValue do documento " + kChave + " não confere."),
                  std::string::npos)
            << e.what();
    }
    // The note was never authorised in this test, so untouched means status 0 and the bare signed
    // text, both in memory and in the file.
    EXPECT_EQ(nota->NFe().procNFe.cStat, 0);
    EXPECT_EQ(nota->XMLOriginal(), assinada);
    EXPECT_EQ(LerArquivo(arquivo), assinada);
}

TEST_F(Consulta, ChaveValidadaAoSerEscrita) {
    // Spaces between the groups and at both ends are dropped before the check, so a key pasted in
    // blocks of four is stored as 44 plain digits.
    Cliente().SetNFeChave(" 3524 0611 2223 3300 0181 5500 1000 0012 3411 2345 6782 ");
    EXPECT_EQ(Cliente().NFeChave(), kChave);
    std::string errada = kChave;
    // Only the check digit is changed: kChave ends in 2, so errada ends in 0. Length and digits
    // are still fine, which leaves the check digit as the sole reason for the refusal.
    errada.back() = errada.back() == '0' ? '1' : '0';
    try {
        Cliente().SetNFeChave(errada);
        FAIL();
    } catch (const EFscNFeException& e) {
        EXPECT_EQ(std::string(e.what()), "Chave \"" + errada + "\" inválida.");
    }
    // The setter checks before it stores: after the exception the key written earlier is still
    // there.
    EXPECT_EQ(Cliente().NFeChave(), kChave);
}

// Uses the request class alone, with no component or server. The whole text is compared, so the
// order of the elements, the namespace and the absence of an XML declaration are all fixed by it.
TEST(ConsSitNFe, Requisicao) {
    TConsSitNFe c;
    c.tpAmb = TdfeTipoAmbiente::taHomologacao;
    c.chNFe = kChave;
    c.Versao = "4.00";
    EXPECT_TRUE(c.GerarXML());
    EXPECT_EQ(c.Gerador.ArquivoFormatoXML,
              "<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
              "<xServ>CONSULTAR</xServ><chNFe>" + kChave + "</chNFe></consSitNFe>");
    EXPECT_EQ(c.ObterNomeArquivo(), kChave + "-ped-sit.xml");
}

// An authorised invoice in its file, and replies that must not touch it.
class ConsultaSemResposta : public Consulta {
protected:
    // Each test on this fixture registers its own route, so the usual one is switched off before
    // SetUp runs.
    ConsultaSemResposta() { rotaConsulta = false; }
    // Builds the authorised state by hand instead of through a query. That way nothing has been
    // saved to the standard folder yet, and a "-nfe.xml" found later can only come from the reply
    // under test.
    void SetUp() override {
        Consulta::SetUp();
        TProcNFe proc;
        proc.XML_NFe = assinada;
        proc.XML_prot = peers::ProtNFeDeTeste(kChave, digest, kProtAutorizacao);
        proc.Versao = "4.00";
        ASSERT_TRUE(proc.GerarXML());
        autorizada = proc.Gerador.ArquivoFormatoXML;
        // The note's text, its protocol fields and its file are set to the same authorised state.
        // ContinuaAutorizada compares all three, so a change in this setup must be made in each of
        // them.
        nota->SetXMLOriginal(autorizada);
        nota->NFe().procNFe.cStat = 100;
        nota->NFe().procNFe.nProt = kProtAutorizacao;
        EscreverArquivo(arquivo, autorizada);
    }
    // Called after each bad reply, and it also looks for a new standard file. Its checks are
    // EXPECTs, so one run lists every part that changed.
    void ContinuaAutorizada() {
        EXPECT_EQ(nota->NFe().procNFe.cStat, 100);
        EXPECT_EQ(nota->NFe().procNFe.nProt, kProtAutorizacao);
        EXPECT_EQ(nota->XMLOriginal(), autorizada);
        EXPECT_EQ(LerArquivo(arquivo), autorizada);
        EXPECT_TRUE(ArquivosTerminadosEm(kChave + "-nfe.xml").empty());
    }
    std::string autorizada;
};

TEST_F(ConsultaSemResposta, Desconhecida217DeixaANotaAutorizada) {
    // The real route, with a memory that does not know the key.
    servidor->RotaConsultaProtocolo(kCaminhoConsulta4, Exigencias4(kWsdlConsulta4, kAcaoConsulta4));
    // The query answers false for 217 without raising, and the note keeps its 100 even though the
    // server says it does not know the key.
    EXPECT_FALSE(Consultar());
    EXPECT_EQ(Cliente().cStat(), 217);
    ContinuaAutorizada();
}

TEST_F(ConsultaSemResposta, RespostasIlegiveisOuDeOutraChave) {
    // Differs from kChave in the invoice number, 1235 for 1234, and in the last digit. A loose
    // comparison by issuer, month or series would take the two for the same invoice.
    const std::string outraChave = "35240611222333000181550010000012351123456787";
    const std::string wsdl = kWsdlConsulta4;
    // Written by hand so that a body can hold broken XML. The closing tags are always added, which
    // means the cut reply below ends in tags that do not match the ones open.
    auto envelope = [&](const std::string& doc) {
        return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
               "xmlns=\"" + wsdl + "\">" + doc + "</nfeResultMsg></soap:Body></soap:Envelope>";
    };
    // From no XML at all to a well-formed reply for the wrong key. The cut one already shows a
    // 100, and the one with tpAmb 7 shows a 101 for the right key, so picking out cStat alone
    // would be enough to change the note.
    const std::vector<std::string> corpos = {
        "lixo que não é XML",
        "",
        envelope("<outraCoisa/>"),
        envelope("<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                 "<cStat>100</cStat><xMotivo>Autorizado"),
        envelope("<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>7</tpAmb>"
                 "<verAplic>X</verAplic><cStat>101</cStat><xMotivo>Cancelada</xMotivo><cUF>35</cUF><chNFe>" +
                 kChave + "</chNFe></retConsSitNFe>"),
        // A readable reply about another invoice.
        envelope("<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                 "<verAplic>X</verAplic><cStat>101</cStat><xMotivo>Cancelamento homologado</xMotivo><cUF>35</cUF>"
                 "<dhRecbto>2024-06-10T10:30:00-03:00</dhRecbto><chNFe>" + outraChave + "</chNFe>" +
                 peers::ProtNFeDeTeste(outraChave, digest, "135240000000001") + "</retConsSitNFe>"),
    };
    for (const std::string& corpo : corpos) {
        SCOPED_TRACE(corpo);
        servidor->Rota(kCaminhoConsulta4, {200, corpo});
        try {
            // The result is ignored because false and an exception are both accepted here. The
            // rounds need no reset: each must leave the note exactly as it found it.
            Consultar();
        } catch (const EFscDFeException&) {
            // A transport-level refusal is fine too; the invoice is what matters.
        }
        ContinuaAutorizada();
    }
}

// A foreign key can sit in the reply's own chNFe, in its protocol or in its event, and each place
// is checked. The refusal is a false result with a message naming both keys, not an exception.
TEST_F(ConsultaSemResposta, RespostaSobreOutraNotaNuncaESucesso) {
    const std::string outra = "35240611222333000181550010000012351123456787";
    const std::string cancelamentoOutra =
        peers::ProcEventoCancelamentoDeTeste(outra, kProtCancelamento, "135240000000001");
    // An empty chave leaves the chNFe element out altogether instead of writing an empty one;
    // partes goes in after it, where protocol and events belong.
    auto resposta = [&](const std::string& chave, const std::string& cStat, const std::string& partes) {
        return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
               "xmlns=\"" + kWsdlConsulta4 + "\"><retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
               "versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>X</verAplic><cStat>" + cStat +
               "</cStat><xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF>"
               "<dhRecbto>2024-06-10T10:30:00-03:00</dhRecbto>" + (chave.empty() ? "" : "<chNFe>" + chave + "</chNFe>") +
               partes + "</retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>";
    };
    // The last field is the key the message must name. In the third case the header and the
    // protocol are right and only the event is foreign, and still outra is reported; with no key
    // anywhere the text is "(nenhuma)".
    struct Caso {
        const char* nome;
        std::string corpo;
        std::string chaveNaMensagem;
    } casos[] = {
        {"o cancelamento de outra nota",
         resposta(outra, "101", peers::ProtNFeDeTeste(outra, digest, "135240000000001") + cancelamentoOutra), outra},
        {"a chave pedida com o protocolo de outra",
         resposta(kChave, "100", peers::ProtNFeDeTeste(outra, digest, "135240000000001")), outra},
        {"a chave pedida com o cancelamento de outra",
         resposta(kChave, "101", peers::ProtNFeDeTeste(kChave, digest, kProtAutorizacao) + cancelamentoOutra), outra},
        {"sem chave nenhuma", resposta("", "100", ""), "(nenhuma)"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        servidor->Rota(kCaminhoConsulta4, {200, c.corpo});
        EXPECT_FALSE(Consultar());
        EXPECT_EQ(Cliente().Msg(), "Resposta da consulta da NF-e recusada: a resposta é sobre a chave " +
                                       c.chaveNaMensagem + ", não sobre a chave consultada " + kChave + ".");
        // Nothing is taken from it.
        EXPECT_EQ(Cliente().cStat(), 0);
        // The reply was well formed, so these values could have been read. They must stay empty,
        // or a caller looking at the protocol after a false result would get another invoice's
        // number.
        EXPECT_EQ(Cliente().Protocolo(), "");
        EXPECT_TRUE(Cliente().procEventoNFe().empty());
        ContinuaAutorizada();
    }
    // The same reply about the key asked is read.
    servidor->Rota(kCaminhoConsulta4,
                   {200, resposta(kChave, "100", peers::ProtNFeDeTeste(kChave, digest, kProtAutorizacao))});
    // The control case: the same handwritten envelope with the right key is accepted, so the
    // refusals above come from the keys and not from the way the reply was built.
    EXPECT_TRUE(Consultar()) << Cliente().Msg();
    EXPECT_EQ(Cliente().Protocolo(), kProtAutorizacao);
}

TEST_F(ConsultaSemResposta, SoUmCancelamentoRegistradoContaComoProtocolo) {
    // An event the authority refused (573, duplicate) is kept among the
    // events but is no protocol of the invoice.
    std::string evento = peers::ProcEventoCancelamentoDeTeste(kChave, kProtCancelamento, kProtAutorizacao);
    // The peer builds a registered event, and swapping its 135 for 573 turns it into a refused
    // one. If the text were not found, replace would throw std::out_of_range, so the test cannot
    // go on with an event left at 135.
    const std::string registrado = "<cStat>135</cStat>";
    evento.replace(evento.find(registrado), registrado.size(), "<cStat>573</cStat>");
    servidor->Rota(kCaminhoConsulta4,
                   {200, "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                         "<nfeResultMsg xmlns=\"" + kWsdlConsulta4 + "\"><retConsSitNFe "
                         "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>X"
                         "</verAplic><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><cUF>35</cUF>"
                         "<dhRecbto>2024-06-10T12:00:00-03:00</dhRecbto><chNFe>" + kChave + "</chNFe>" +
                         peers::ProtNFeDeTeste(kChave, digest, kProtAutorizacao) + evento +
                         "</retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>"});
    EXPECT_TRUE(Consultar());
    ASSERT_EQ(Cliente().procEventoNFe().size(), 1u);
    EXPECT_EQ(Cliente().procEventoNFe()[0].cStat, 573);
    // The refused event still carries kProtCancelamento, so taking the number from any event
    // present would give the wrong protocol here.
    EXPECT_EQ(Cliente().Protocolo(), kProtAutorizacao);
    EXPECT_EQ(nota->NFe().procNFe.cStat, 100);
}

// A protocol the query cannot read gives nothing: no number, no date, no
// element to wrap the invoice in, and the invoice's file stays; the reason
// is told.
TEST_F(ConsultaSemResposta, ProtocoloIlegivelNaoDaNadaANota) {
    // Carries a number and a 100 next to a tpAmb of 9. The nProt could be read on its own, but one
    // invalid field makes the whole protocol unreadable, so that number must not appear in any
    // result.
    const std::string invalido = "<protNFe versao=\"4.00\"><infProt><tpAmb>9</tpAmb><chNFe>" + kChave +
                                 "</chNFe><nProt>143210000000001</nProt><cStat>100</cStat></infProt></protNFe>";
    // The first form has no infProt at all, the second an invalid field in it; both lead to the
    // same message. The explicit std::string gives the braced list a single element type.
    for (const std::string& prot : {std::string("<protNFe versao=\"4.00\"/>"), invalido}) {
        SCOPED_TRACE(prot);
        servidor->Rota(kCaminhoConsulta4,
                       {200, "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                             "<nfeResultMsg xmlns=\"" + kWsdlConsulta4 + "\"><retConsSitNFe "
                             "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>X"
                             "</verAplic><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><cUF>35</cUF>"
                             "<dhRecbto>2024-06-10T12:00:00-03:00</dhRecbto><chNFe>" + kChave + "</chNFe>" + prot +
                             "</retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>"});
        Consultar();
        EXPECT_EQ(Cliente().Protocolo(), "");
        EXPECT_EQ(Cliente().protNFe().nProt, "");
        // The reason is added on a new line after the authority's xMotivo instead of replacing it,
        // so the user sees the 100 text and why no protocol came with it.
        EXPECT_EQ(Cliente().Msg(), "Autorizado o uso da NF-e\r\nProtocolo ilegível: sem infProt ou com um campo inválido");
        ContinuaAutorizada();
    }
}

// Elements of each local name in a text libxml2 reads as XML; empty when
// it cannot read it.
std::map<std::string, int> ElementosLidos(const std::string& xml) {
    std::map<std::string, int> r;
    // No network access, and the parser's complaints are kept off stderr, since unreadable text is
    // an expected input here.
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // A document that parses has at least its root, so an empty map can only mean it was not read;
    // the caller asserts on that before comparing counts.
    if (!doc) return r;
    // Held in a std::function because the lambda calls itself by name. The loop walks the siblings
    // and the recursion the children; comments, instructions and CDATA are not element nodes and
    // are skipped, so markup quoted inside them is not counted.
    std::function<void(const xmlNode*)> contar = [&](const xmlNode* n) {
        for (; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            ++r[reinterpret_cast<const char*>(n->name)];
            contar(n->children);
        }
    };
    contar(xmlDocGetRootElement(doc));
    // Freed only after the walk, since the names belong to the document. The map keeps its own
    // copies as std::string keys.
    xmlFreeDoc(doc);
    return r;
}

// The events of the NFeDFe file are the reply's procEventoNFe elements as
// the reader walks them: "<procEventoNFe" in a comment, a processing
// instruction or a CDATA section never starts them, nor does a closing tag
// there end them.
TEST_F(ConsultaSemResposta, NFeDFeComOsEventosComoLidos) {
    // The NFeDFe file is written only with this setting on, as the cancelled case above shows.
    comp.Configuracoes().Geral().SetAtualizarXMLCancelado(true);
    const std::string evento = peers::ProcEventoCancelamentoDeTeste(kChave, kProtCancelamento, kProtAutorizacao);
    // The three last fields are the places where noise goes into the reply: before the protocol,
    // before the event and after it. In the last case versao reads as 4.00"< once decoded, which
    // would break any attribute it was copied into without escaping.
    struct Caso {
        const char* nome;
        std::string versao, xMotivo, antesDoProtocolo, antesDoEvento, depoisDoEvento;
    } casos[] = {
        {"sem ruido", "4.00", "Cancelamento de NF-e homologado", "", "", ""},
        {"comentario antes do protocolo", "4.00", "Cancelamento de NF-e homologado",
         "<!-- <procEventoNFe versao=\"1.00\"> -->", "", ""},
        {"CDATA no motivo", "4.00", "<![CDATA[Cancelamento <procEventoNFe> homologado]]>", "", "", ""},
        {"instrucao antes do evento", "4.00", "Cancelamento de NF-e homologado", "", "<?x <procEventoNFe?>", ""},
        {"fechamentos num comentario depois do evento", "4.00", "Cancelamento de NF-e homologado", "", "",
         "<!-- </procEventoNFe></retConsSitNFe> -->"},
        {"versao com aspas e menor", "4.00&quot;&lt;", "Cancelamento de NF-e homologado", "", "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The file name depends on the key alone, so the folder is emptied each round; otherwise a
        // file from an earlier case could pass for this one's.
        std::filesystem::remove_all(pasta / "nfe");
        servidor->Rota(kCaminhoConsulta4,
                       {200, "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                             "<nfeResultMsg xmlns=\"" + kWsdlConsulta4 + "\"><retConsSitNFe "
                             "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"" + c.versao + "\"><tpAmb>2"
                             "</tpAmb><verAplic>X</verAplic><cStat>101</cStat><xMotivo>" + c.xMotivo +
                             "</xMotivo><cUF>35</cUF><dhRecbto>2024-06-10T12:00:00-03:00</dhRecbto><chNFe>" +
                             kChave + "</chNFe>" + c.antesDoProtocolo +
                             peers::ProtNFeDeTeste(kChave, digest, kProtAutorizacao) + c.antesDoEvento + evento +
                             c.depoisDoEvento + "</retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>"});
        ASSERT_TRUE(Consultar()) << Cliente().Msg();
        ASSERT_EQ(Cliente().procEventoNFe().size(), 1u);
        const auto arquivos = ArquivosTerminadosEm(kChave + "-NFeDFe.xml");
        ASSERT_EQ(arquivos.size(), 1u);
        const std::string salvo = LerArquivo(pasta / arquivos[0]);
        EXPECT_EQ(salvo, Cliente().RetNFeDFe());
        // Read back as XML: the note and the one event, nothing of the
        // reply's own fields.
        const std::map<std::string, int> elementos = ElementosLidos(salvo);
        ASSERT_FALSE(elementos.empty()) << salvo;
        // procEventoNFe counts 2 for the wrapper and the event inside it. The 2 for verAplic
        // leaves no room for the reply's own, which would make it 3. Names missing from the map
        // count as 0, as retConsSitNFe must.
        for (const auto& [nome, vezes] : std::map<std::string, int>{
                 {"NFeDFe", 1}, {"procNFe", 1}, {"NFe", 1}, {"protNFe", 1}, {"procEventoNFe", 2}, {"evento", 1},
                 {"retEvento", 1}, {"retConsSitNFe", 0}, {"verAplic", 2}})
            EXPECT_EQ(elementos.count(nome) ? elementos.at(nome) : 0, vezes) << nome << "\n" << salvo;
        // The wrapper closes right after the event's own XML, so the comment that followed the
        // event in the reply was not carried along.
        EXPECT_TRUE(salvo.ends_with(Cliente().procEventoNFe()[0].XML + "</procEventoNFe></NFeDFe>")) << salvo;
    }
}

TEST(RetConsSitNFe, CancelamentoDoLeiauteAnterior) {
    TRetConsSitNFe r;
    // The older reply has no namespace and reports the cancellation in a retCancNFe, not in an
    // event. Both protocols must be read apart: the authorisation in protNFe and the cancellation
    // in retCancNFe, with the event list empty.
    r.Leitor.Arquivo =
        "<retConsSitNFe versao=\"2.01\"><tpAmb>2</tpAmb><verAplic>X</verAplic><cStat>101</cStat>"
        "<xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF><chNFe>" + kChave + "</chNFe>" +
        peers::ProtNFeDeTeste(kChave, "abc=", kProtAutorizacao) +
        "<retCancNFe versao=\"2.00\"><infCanc><tpAmb>2</tpAmb><verAplic>X</verAplic><cStat>101</cStat>"
        "<xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF><chNFe>" + kChave + "</chNFe>"
        "<dhRecbto>2012-01-02T10:00:00</dhRecbto><nProt>" + kProtCancelamento +
        "</nProt></infCanc></retCancNFe></retConsSitNFe>";
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 101);
    EXPECT_EQ(r.chNfe, kChave);
    EXPECT_EQ(r.protNFe.nProt, kProtAutorizacao);
    EXPECT_EQ(r.protNFe.digVal, "abc=");
    // The raw element is kept next to the parsed fields, starting exactly at its opening tag,
    // since it is the text that gets wrapped with the invoice.
    EXPECT_EQ(r.XMLprotNFe.rfind("<protNFe versao=\"4.00\">", 0), 0u);
    EXPECT_EQ(r.retCancNFe.cStat, 101);
    EXPECT_EQ(r.retCancNFe.nProt, kProtCancelamento);
    EXPECT_EQ(r.retCancNFe.chNFE, kChave);
    EXPECT_TRUE(r.procEventoNFe.empty());
    // A reply that is not retConsSitNFe is no reply.
    TRetConsSitNFe vazio;
    vazio.Leitor.Arquivo = "<retConsStatServ/>";
    EXPECT_FALSE(vazio.LerXml());
}

} // namespace
} // namespace nfe::teste
