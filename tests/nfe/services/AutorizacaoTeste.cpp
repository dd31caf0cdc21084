// The whole road of an invoice over the loopback authorisation services:
// fill, sign, validate, send, poll, and the authorised invoice saved as
// nfeProc; the faults that must never happen and the failure table.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <functional>

#include "core/Files.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "tests/nfe/services/LoopbackAutorizacao.h"

namespace nfe::teste {
namespace {

using nfe_teste::Elemento;

// The text between the tags of the first element of that name.
std::string Valor(const std::string& xml, const std::string& tag) {
    // Takes what lies between the first ">" and the last "</", so nested elements are kept: from
    // <a><b>2</b></a> comes <b>2</b>. An absent element, or one closed in its own tag, gives an
    // empty string.
    const std::string e = Elemento(xml, tag);
    const size_t a = e.find('>');
    const size_t b = e.rfind("</");
    return a == std::string::npos || b == std::string::npos || b < a ? std::string() : e.substr(a + 1, b - a - 1);
}

// Hex of the bytes, lower case.
std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string r;
    // The bytes are read as unsigned, since a negative char would index before the table. For
    // example "A", byte 0x41, becomes "41".
    for (unsigned char c : s) {
        r += d[c >> 4];
        r += d[c & 15];
    }
    return r;
}

// The QR code's hash recomputed here: SHA-1 of the parameters and the
// token as they stand in the address, followed by the CSC.
std::string HashQRCodeIndependente(const std::string& qrCode) {
    // The address must contain both marks. The hashed text starts after "?" and stops before the
    // hash parameter, which cannot be part of its own input.
    const size_t ini = qrCode.find('?') + 1;
    const size_t fim = qrCode.find("&cHashQRCode=");
    const std::string texto = qrCode.substr(ini, fim - ini) + kCSCTeste;
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(texto.data()), texto.size(), md);
    std::string h = Hex(std::string(reinterpret_cast<char*>(md), SHA_DIGEST_LENGTH));
    // The hash stands in the address in upper case, unlike the other hex parameters, which the
    // tests compare with the lower-case output of Hex.
    for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return h;
}

// Adds to the loopback fixture the checks that the tests share: what a saved authorised invoice
// must contain, what the server must have received, and which files were written.
class AutorizacaoTeste : public LoopbackAutorizacao {
protected:
    // What an authorised invoice's file must show.
    void ConferirNFeProc(const std::string& chave) {
        const std::string arquivo = ArquivoNota(chave);
        // An ASSERT here leaves this helper and not the test that called it; the test is still
        // marked as failed. The steps below need the file, so they are skipped.
        ASSERT_FALSE(arquivo.empty()) << "arquivo da nota não gravado: " << chave;
        const std::string xml = LerArquivo(arquivo);
        // The declaration has to stand at the very first byte of the file.
        ASSERT_EQ(xml.rfind("<?xml", 0), 0u);
        EXPECT_NE(xml.find("<nfeProc"), std::string::npos);
        std::string erro;
        EXPECT_TRUE(comp.SSL().Validar(xml, kPastaSchemasV4 + "procNFe_v4.00.xsd", erro)) << erro;
        // Our verifier and Debian's xmlsec1.
        EXPECT_TRUE(comp.SSL().VerificarAssinatura(xml, erro, "infNFe")) << erro;
        // Verifies the file on disk, while the component's own check works on the text already
        // read, so the two verifiers do not share code.
        EXPECT_EQ(VerificarComXmlsec1(arquivo, "infNFe"), 0);
        // The protocol carries the digest of the invoice as signed.
        const std::string signature = Elemento(xml, "Signature");
        // Two missing digests would be equal to each other, so the comparison that follows means
        // something only after this one.
        EXPECT_FALSE(Valor(signature, "DigestValue").empty());
        EXPECT_EQ(Valor(Elemento(xml, "protNFe"), "digVal"), Valor(signature, "DigestValue"));
        EXPECT_EQ(Valor(Elemento(xml, "protNFe"), "chNFe"), chave);
    }

    // Every request came from the test company's certificate and passed the
    // strict checks; the returned counts are per service.
    void ConferirRequisicoes(size_t envios, size_t consultas) {
        // Gives the number of batch receptions and of receipt queries expected, in that order.
        const auto env = Recebidas(kCaminhoAutorizacao4);
        const auto ret = Recebidas(kCaminhoRetAutorizacao4);
        EXPECT_EQ(env.size(), envios);
        EXPECT_EQ(ret.size(), consultas);
        // Goes through the requests of every service, so a stray call with the wrong certificate
        // or a failed check is caught even when it is not among the two counted.
        for (const auto& q : servidor->Requisicoes()) {
            EXPECT_EQ(q.CNPJCliente, peers::TestPki::CNPJCliente);
            EXPECT_EQ(q.Falha, "") << q.Caminho;
        }
        for (const auto& q : env) EXPECT_EQ(q.Acao, kAcaoAutorizacao4);
        for (const auto& q : ret) EXPECT_EQ(q.Acao, kAcaoRetAutorizacao4);
        // The message after the check is evaluated just on failure, so front() is not called on
        // the empty list.
        EXPECT_TRUE(autorizacao->Recusas().empty()) << autorizacao->Recusas().front();
    }

    // The invoice's file holds its nfeProc (a signed invoice is saved at
    // signing too, as a bare NFe).
    bool GravadaComoNFeProc(const std::string& chave) const {
        const std::string arquivo = ArquivoNota(chave);
        // The test for an empty path comes first, so no read is attempted when the invoice has no
        // file.
        return !arquivo.empty() && LerArquivo(arquivo).find("<nfeProc") != std::string::npos;
    }

    bool ExisteLog(const std::string& nome) const { return core::FileExists(pasta / ("salvar/" + nome)); }
};

TEST_F(AutorizacaoTeste, NFeAssincronaPercorreOCaminhoInteiro) {
    // The server says twice that the batch is still being processed and then gives the result,
    // which makes three queries below.
    autorizacao->DefinirProcessando(2);
    NotaFiscal& nota = NovaNota(55, 101);
    comp.NotasFiscais().Assinar();
    comp.NotasFiscais().Validar();
    // The batch number given here, "1", begins the names of the log files checked at the end. The
    // false selects the asynchronous road, with a receipt and queries.
    ASSERT_TRUE(comp.WebServices().Envia("1", false));

    const std::string chave = nota.NumID();
    ConferirRequisicoes(1, 3);
    // The waits are recorded in the fixture. Three queries have two pauses between them, 1000
    // each.
    EXPECT_EQ(esperas, (std::vector<std::uint32_t>{1000, 1000}));
    EXPECT_TRUE(nota.Confirmada());
    EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
    // The copy in memory becomes an nfeProc as well, not just the file on disk.
    EXPECT_EQ(nota.XMLOriginal().find("<nfeProc") != std::string::npos, true);
    ConferirNFeProc(chave);

    const std::string recibo = comp.WebServices().Enviar().Recibo();
    // Stops here if the receipt is wrong, because the names of two logs are built from it.
    ASSERT_EQ(recibo.size(), 15u);
    for (const std::string& log :
         std::vector<std::string>{"1-env-lot.xml", "1-rec.xml", recibo + "-ped-rec.xml", recibo + "-pro-rec.xml"})
        EXPECT_TRUE(ExisteLog(log)) << log;
    EXPECT_EQ(comp.WebServices().Retorno().Protocolo(), nota.NFe().procNFe.nProt);
    // After the whole road the component must be back at rest and not left in the state of the
    // last service.
    EXPECT_EQ(comp.GetStatus(), TStatusFscNFe::stIdle);
}

TEST_F(AutorizacaoTeste, NFCeSincronaPercorreOCaminhoInteiro) {
    comp.Configuracoes().Geral().SetModeloDF(TdfeModeloDF::moNFCe);
    // Without this option the checks of the QR code further down would have no element to read.
    comp.Configuracoes().Geral().SetIncluirQRCodeXMLNFCe(true);
    NotaFiscal& nota = NovaNota(65, 102);
    comp.NotasFiscais().Assinar();
    comp.NotasFiscais().Validar();
    ASSERT_TRUE(comp.WebServices().Envia(2, true));

    const std::string chave = nota.NumID();
    // A synchronous reply carries the protocol itself, so there is no receipt to query and nothing
    // to wait for.
    ConferirRequisicoes(1, 0);
    EXPECT_TRUE(esperas.empty());
    ConferirNFeProc(chave);

    const std::string xml = LerArquivo(ArquivoNota(chave));
    std::string qr = Valor(xml, "qrCode");
    ASSERT_EQ(qr.rfind("<![CDATA[", 0), 0u);
    // Removes the CDATA wrapping: 9 characters before the text and 3 after it, 12 in all. From
    // "<![CDATA[abc]]>", 15 characters long, 3 are left, "abc".
    qr = qr.substr(9, qr.size() - 12);
    EXPECT_EQ(Parametro(qr, "cHashQRCode"), HashQRCodeIndependente(qr));
    EXPECT_EQ(Parametro(qr, "chNFe"), chave);
    // The address carries the hex of the base64 text as written in the signature, not of the
    // digest bytes behind it. The issue date below is treated the same way.
    EXPECT_EQ(Parametro(qr, "digVal"), Hex(Valor(Elemento(xml, "Signature"), "DigestValue")));
    EXPECT_EQ(Parametro(qr, "dhEmi"), Hex(Valor(xml, "dhEmi")));
    // The CSC goes into the hash and must not be readable in the address, which is printed for the
    // consumer.
    EXPECT_EQ(qr.find(kCSCTeste), std::string::npos);
    EXPECT_FALSE(Valor(xml, "urlChave").empty());

    for (const char* log : {"2-env-lot.xml", "2-pro-lot.xml"}) EXPECT_TRUE(ExisteLog(log)) << log;
    // No receipt exists on this road, so the log that holds one must be absent.
    EXPECT_FALSE(ExisteLog("2-rec.xml"));
}

// Signing an NFC-e adds the QR code after the signature and writes the
// document again from the signature read back: with indentation on or off
// the final document still verifies.
TEST_F(AutorizacaoTeste, NFCeComQRCodeAssinadaVerificaComOuSemIdentacao) {
    for (bool identar : {false, true}) {
        SCOPED_TRACE(identar ? "identado" : "sem identação");
        // The list belongs to the component and outlives the round, so the invoice of the earlier
        // round has to go before a new one is added.
        comp.NotasFiscais().Clear();
        comp.Configuracoes().Geral().SetIdentarXML(identar);
        comp.Configuracoes().Geral().SetIncluirQRCodeXMLNFCe(true);
        NotaFiscal& nota = NovaNota(65, 103);
        nota.Assinar();
        const std::string xml = nota.XMLAssinado();
        EXPECT_NE(xml.find("<qrCode>"), std::string::npos);
        // Looks at the text written after the QR code was added. A difference in the signed
        // element or in SignedInfo between signing and rewriting would show up here.
        EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
        // Each mode gets its own file, so both results remain apart while xmlsec1 reads them.
        const std::string arquivo = pasta / (identar ? "identado.xml" : "plano.xml");
        EscreverArquivo(arquivo, xml);
        EXPECT_EQ(VerificarComXmlsec1(arquivo, "infNFe"), 0);
        EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacaoCompleto();
    }
}

// ---------------------------------------------------------------------------
// Faults that must not happen.

TEST_F(AutorizacaoTeste, FalhaTratadaPeloLogDevolveFalso) {
    // In this mode an error goes to the log and Envia returns false; in the other mode used in
    // this suite the same call raises.
    tratarErros = true;
    autorizacao->DefinirCStatLote(225, "Rejeição: Falha no Schema XML do lote de NFe");
    NovaNota(55, 104);
    comp.NotasFiscais().Assinar();
    EXPECT_FALSE(comp.WebServices().Envia("3", false));
    EXPECT_NE(LogInteiro().find("ERRO: Rejeição: Falha no Schema XML"), std::string::npos);
    // A batch refused at reception has no receipt to follow, so the client must not go on to the
    // queries.
    EXPECT_TRUE(Recebidas(kCaminhoRetAutorizacao4).empty());
}

TEST_F(AutorizacaoTeste, LoteGrandeDemaisNuncaEEnviado) {
    NotaFiscal& nota = NovaNota(55, 105);
    TNFe& nfe = nota.NFe();
    // Items until the batch passes 512,000 characters.
    for (int i = 2; i <= 900; ++i) {
        // The new item copies the first one and then gets its own number. The number has to be set
        // after Assign, which would otherwise put the copied one over it. Counting from 2 to 900
        // with the item already there gives 900 items.
        TDetCollectionItem& det = nfe.Det.Add();
        det.Assign(nfe.Det.Items(0));
        det.Prod.nItem = i;
    }
    nota.Assinar();
    // The size limit must hold in both error modes: one returns false, the other raises. In
    // neither may a request reach the server.
    for (bool tratar : {false, true}) {
        tratarErros = tratar;
        if (tratar) {
            EXPECT_FALSE(comp.WebServices().Envia("4", false));
        } else {
            try {
                comp.WebServices().Envia("4", false);
                ADD_FAILURE() << "lote grande demais enviado";
            } catch (const EFscDFeException& e) {
                EXPECT_NE(std::string(e.what()).find("Tamanho do XML de Dados superior a 500 Kbytes"),
                          std::string::npos)
                    << e.what();
            }
        }
        // Counts the requests to all services, so the batch was stopped before any connection sent
        // something.
        EXPECT_TRUE(servidor->Requisicoes().empty());
    }
}

// The limit is 512,000 characters of batch: a batch of exactly that size
// goes, one character more never leaves the machine.
TEST_F(AutorizacaoTeste, LoteDeExatamente512000CaracteresVaiUmAMaisNao) {
    NotaFiscal& nota = NovaNota(55, 106);
    TNFe& nfe = nota.NFe();
    // Grows the list to n items and never shortens it. The number is the count after Add, so the
    // third item gets 3.
    const auto itens = [&](int n) {
        while (nfe.Det.Count() < n) {
            TDetCollectionItem& det = nfe.Det.Add();
            det.Assign(nfe.Det.Items(0));
            det.Prod.nItem = nfe.Det.Count();
        }
    };
    // The batch the client builds around the signed invoice.
    const auto tamanhoDoLote = [&](const std::string& lote) {
        // The invoice goes into the batch without its XML declaration, hence the cut from "<NFe"
        // through "</NFe>", whose 6 characters are added to the position found. The opening text
        // must be the same as the client's, or the exact sizes below would be off.
        const std::string& assinado = nota.XMLAssinado();
        const std::string cabeca = "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>" +
                                   lote + "</idLote><indSinc>0</indSinc>";
        const size_t inicio = assinado.find("<NFe");
        const size_t fim = assinado.find("</NFe>");
        return cabeca.size() + (fim + 6 - inicio) + std::string("</enviNFe>").size();
    };
    // One character makes the element exist from the first measurement. Padding it later adds
    // characters and no new tags.
    nfe.InfAdic.infCpl = "X";
    itens(700);
    // The size is read from the signed text, so the invoice has to be signed again after every
    // change before it is measured.
    nota.Assinar();
    const size_t com700 = tamanhoDoLote("7");
    itens(701);
    nota.Assinar();
    // The cost of one item is the growth from 700 to 701. Items numbered with three digits have
    // equal length, so the figure holds for the items added next, up to number 999.
    const size_t porItem = tamanhoDoLote("7") - com700;
    // The sizes are unsigned; if 700 items already passed the limit, the subtraction below would
    // wrap round to a huge number.
    ASSERT_GT(512000u, com700);
    // Rounds down to whole items. As an illustration, a batch of 400,000 characters with 500 per
    // item would take 224 more and end with 924 items.
    itens(700 + static_cast<int>((512000 - com700) / porItem));
    nota.Assinar();
    const size_t falta = 512000 - tamanhoDoLote("7");
    // Keeps the padded text under 5000 characters, the most the layout allows in this field. It
    // also catches an overshoot, since the unsigned difference would then be enormous.
    ASSERT_LT(falta, 4999u);
    // The 1 stands for the "X" that was already counted in the measured size; just the missing
    // characters are new.
    nfe.InfAdic.infCpl = std::string(1 + falta, 'X');
    nota.Assinar();
    ASSERT_EQ(tamanhoDoLote("7"), 512000u);
    EXPECT_TRUE(comp.WebServices().Envia("7", false)) << LogInteiro();
    ASSERT_EQ(Recebidas(kCaminhoAutorizacao4).size(), 1u);

    nfe.InfAdic.infCpl += "X";
    nota.Assinar();
    // Batch "8" has as many digits as "7", so the single character added to the text is the whole
    // difference in size.
    ASSERT_EQ(tamanhoDoLote("8"), 512001u);
    try {
        comp.WebServices().Envia("8", false);
        ADD_FAILURE() << "lote de 512.001 caracteres enviado";
    } catch (const EFscDFeException& e) {
        EXPECT_NE(std::string(e.what()).find("Tamanho do XML de Dados superior a 500 Kbytes"), std::string::npos)
            << e.what();
    }
    // Still the one reception from the batch that fitted: the larger one raised before it was
    // sent.
    EXPECT_EQ(Recebidas(kCaminhoAutorizacao4).size(), 1u);
}

TEST_F(AutorizacaoTeste, DigestDiferenteMarcaSoAquelaNota) {
    NotaFiscal& primeira = NovaNota(55, 106);
    NotaFiscal& segunda = NovaNota(55, 107);
    comp.NotasFiscais().Assinar();
    // Set after signing, because the server is told by key which invoice gets the foreign digest.
    // The code of the reply still says authorised.
    autorizacao->DefinirDigVal(primeira.NumID(), "AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    // One confirmed invoice is enough for the call to succeed; the failure of the other is told in
    // its own message and in the list below.
    ASSERT_TRUE(comp.WebServices().Envia("5", false));

    EXPECT_FALSE(primeira.Confirmada());
    EXPECT_NE(primeira.Msg().find("DigestValue do documento " + primeira.NumID() + " não confere."),
              std::string::npos);
    // The file from signing may exist, but the protocol that does not match must not have been
    // wrapped around the invoice.
    EXPECT_FALSE(GravadaComoNFeProc(primeira.NumID()));
    EXPECT_TRUE(segunda.Confirmada());
    ConferirNFeProc(segunda.NumID());
    // The line starts with the invoice number, 106, so the operator can tell which of the two
    // failed.
    EXPECT_EQ(comp.WebServices().Retorno().Msg().rfind("Nota(s) não confirmadas:\r\n106->DigestValue", 0), 0u)
        << comp.WebServices().Retorno().Msg();
}

TEST_F(AutorizacaoTeste, NotasDeUmArquivoSaoGravadasCadaUmaPelaChave) {
    NovaNota(55, 108);
    NovaNota(55, 109);
    comp.NotasFiscais().Assinar();
    const std::string lote = pasta / "lote.xml";
    // The second document loses its declaration, since XML allows one just at the start of a file.
    const std::string conteudo = comp.NotasFiscais().Items(0).XMLAssinado() + "\n" +
                                 RemoverDeclaracaoXML(comp.NotasFiscais().Items(1).XMLAssinado());
    EscreverArquivo(lote, conteudo);

    // Empties the list so that what is sent comes from the file and not from the objects that
    // produced it.
    comp.NotasFiscais().Clear();
    ASSERT_TRUE(comp.NotasFiscais().LoadFromFile(lote));
    ASSERT_EQ(comp.NotasFiscais().Count(), 2);
    ASSERT_TRUE(comp.WebServices().Envia("6", false));
    for (int i = 0; i < 2; ++i) ConferirNFeProc(comp.NotasFiscais().Items(i).NumID());
    // The file that was loaded holds two invoices, so saving either one over it would lose the
    // other. It must be unchanged, with each result in a file named by key.
    EXPECT_EQ(LerArquivo(lote), conteudo);
}

TEST_F(AutorizacaoTeste, EsperaPedidaPeloServidorTemTeto) {
    // This fits in 32 unsigned bits but not in 32 signed ones, so a careless conversion would also
    // show as a wrong wait.
    comp.Configuracoes().WebServices().SetAguardarConsultaRet(4000000000u);
    comp.Configuracoes().WebServices().SetIntervaloTentativas(4000000000u);
    autorizacao->DefinirProcessando(1);
    NovaNota(55, 110);
    comp.NotasFiscais().Assinar();
    ASSERT_TRUE(comp.WebServices().Envia("7", false));
    // Both configured times are far above the ceiling, and both recorded waits come out exactly at
    // it.
    EXPECT_EQ(esperas, (std::vector<std::uint32_t>{kAguardarConsultaRetMaximo, kAguardarConsultaRetMaximo}));
}

TEST_F(AutorizacaoTeste, ConsultaDoReciboNaoMudaAsNotas) {
    NotaFiscal& nota = NovaNota(55, 111);
    comp.NotasFiscais().Assinar();
    ASSERT_TRUE(comp.WebServices().Envia("8", false));
    const std::string xml = nota.XMLOriginal();
    // Plants a value the server did not send. If the receipt query wrote into the invoices, it
    // would become 100 again.
    nota.NFe().procNFe.cStat = 0;
    TNFeRecibo& recibo = comp.WebServices().Recibo();
    recibo.SetRecibo(comp.WebServices().Enviar().Recibo());
    EXPECT_TRUE(recibo.Executar());
    // 104 is the status of the batch, processed, and not that of the invoice, which is in the
    // protocol read below.
    EXPECT_EQ(recibo.cStat(), 104);
    ASSERT_EQ(recibo.NFeRetorno().ProtNFe.Count(), 1);
    EXPECT_EQ(recibo.NFeRetorno().ProtNFe.Items(0).chNFe, nota.NumID());
    EXPECT_EQ(nota.NFe().procNFe.cStat, 0);
    // The stored XML is compared as well, so the query must neither wrap the invoice again nor
    // rewrite it.
    EXPECT_EQ(nota.XMLOriginal(), xml);
}

TEST_F(AutorizacaoTeste, RejeicaoDeUmaDeDuasNotasListaAsNaoConfirmadas) {
    NotaFiscal& primeira = NovaNota(55, 112);
    NotaFiscal& segunda = NovaNota(55, 113);
    comp.NotasFiscais().Assinar();
    // The ampersand has to travel escaped in the reply and come back as a plain character in the
    // message compared below.
    autorizacao->DefinirProtocolo(segunda.NumID(), 539, "Rejeição: Duplicidade de NF-e & diferença na chave");
    ASSERT_TRUE(comp.WebServices().Envia("9", false));
    EXPECT_TRUE(primeira.Confirmada());
    EXPECT_FALSE(segunda.Confirmada());
    // The refusal is kept in the invoice's fields although it is not confirmed, so the caller can
    // read the code there.
    EXPECT_EQ(segunda.NFe().procNFe.cStat, 539);
    EXPECT_FALSE(GravadaComoNFeProc(segunda.NumID()));
    // Each line with the refusal's code and the invoice's key.
    EXPECT_EQ(comp.WebServices().Retorno().Msg(),
              "Nota(s) não confirmadas:\r\n113->Rejeição: Duplicidade de NF-e & diferença na chave (código 539, chave " +
                  segunda.NumID() + ")\r\n");

    // All rejected: the list is raised.
    comp.NotasFiscais().Clear();
    // The same refusal in a batch of one: with no invoice confirmed, Envia raises with the list
    // instead of returning true.
    NotaFiscal& unica = NovaNota(55, 114);
    comp.NotasFiscais().Assinar();
    autorizacao->DefinirProtocolo(unica.NumID(), 539, "Rejeição: Duplicidade de NF-e");
    try {
        comp.WebServices().Envia("10", false);
        ADD_FAILURE() << "lote rejeitado aceito";
    } catch (const EFscDFeException& e) {
        EXPECT_NE(std::string(e.what()).find("Nota(s) não confirmadas:\r\n114->Rejeição: Duplicidade"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(AutorizacaoTeste, DenegadaEGuardadaComOProtocolo) {
    NotaFiscal& nota = NovaNota(55, 115);
    comp.NotasFiscais().Assinar();
    autorizacao->DefinirProtocolo(nota.NumID(), 110, "Uso Denegado");
    ASSERT_TRUE(comp.WebServices().Envia("11", false));
    // A denial is a final answer with a protocol of its own, so the invoice counts as settled and
    // is saved as nfeProc like an authorised one, though its use is refused.
    EXPECT_TRUE(nota.Confirmada());
    ConferirNFeProc(nota.NumID());
}

// One key answered twice in one reply, or after a protocol that cannot be
// read: the authorisation stands, is wrapped and saved, and gives the call
// its figures, synchronous or not; the other answer is reported.
TEST_F(AutorizacaoTeste, AutorizacaoNuncaDesfeitaPorOutraRespostaDaMesmaChave) {
    // Builds a protocol without a digest, and without nProt when none is given, as in the refusals
    // here. The missing digest later helps to tell it from the server's own protocol.
    auto protocolo = [](const std::string& chave, const std::string& tpAmb, const std::string& nProt, int cStat,
                        const std::string& xMotivo) {
        return "<protNFe versao=\"4.00\"><infProt><tpAmb>" + tpAmb + "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
               "<chNFe>" + chave + "</chNFe><dhRecbto>2024-06-10T10:15:00-03:00</dhRecbto>" +
               (nProt.empty() ? "" : "<nProt>" + nProt + "</nProt>") + "<cStat>" + std::to_string(cStat) +
               "</cStat><xMotivo>" + xMotivo + "</xMotivo></infProt></protNFe>";
    };
    // The rows place the extra answer before or after the good one, so neither the first nor the
    // last protocol can simply win. A warning that starts with ":" is completed in the loop with
    // the key and the protocol number; the others are whole.
    struct Caso {
        const char* nome;
        // Texts before and after the server's own protocol (100) of the key.
        std::function<std::string(const std::string&)> antes, depois;
        std::string aviso;   // in Msg and the log
    } casos[] = {
        {"100 depois 204", [](const std::string&) { return std::string(); },
         [&](const std::string& k) { return protocolo(k, "2", "", 204, "Rejeição: Duplicidade de NF-e"); },
         ": 204 - Rejeição: Duplicidade de NF-e (protNFe 2 da resposta); vale a resposta 100, protocolo "},
        {"204 depois 100", [&](const std::string& k) { return protocolo(k, "2", "", 204, "Rejeição: Duplicidade de NF-e"); },
         [](const std::string&) { return std::string(); },
         ": 204 - Rejeição: Duplicidade de NF-e (protNFe 1 da resposta); vale a resposta 100, protocolo "},
        {"primeiro protocolo vazio", [](const std::string&) { return std::string("<protNFe versao=\"4.00\"/>"); },
         [](const std::string&) { return std::string(); },
         "Protocolo ilegível: sem infProt ou com um campo inválido (protNFe 1 da resposta)"},
        // Unreadable (an environment no table has), though it names the key
        // with a code and a number of its own.
        {"primeiro protocolo com campo invalido",
         [&](const std::string& k) { return protocolo(k, "9", "143210000000001", 100, "Autorizado"); },
         [](const std::string&) { return std::string(); },
         "Protocolo ilegível: sem infProt ou com um campo inválido (protNFe 1 da resposta)"},
    };
    // Raised before use, so the four rows with two roads each take the numbers 131 to 138.
    // Different numbers give different keys, and no round finds the file of another.
    int numero = 130;
    for (const Caso& c : casos) {
        for (const bool sincrono : {false, true}) {
            SCOPED_TRACE(std::string(c.nome) + (sincrono ? " (síncrono)" : " (assíncrono)"));
            comp.NotasFiscais().Clear();
            NotaFiscal& nota = NovaNota(55, ++numero);
            comp.NotasFiscais().Assinar();
            const std::string chave = nota.NumID();
            // The extra texts contain the key, which is read after signing.
            autorizacao->DefinirProtocolosAMais(c.antes(chave), c.depois(chave));
            // Remembers how much log there was, since an earlier round can leave the same warning
            // in it. Just the text added after this point is searched below.
            const std::string log = LogInteiro();
            ASSERT_TRUE(comp.WebServices().Envia(std::to_string(numero), sincrono));

            // The invoice keeps the authorisation, its nfeProc saved with it.
            EXPECT_TRUE(nota.Confirmada());
            EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
            const std::string nProt = nota.NFe().procNFe.nProt;
            // The beginning shared by the loopback server's own numbers. It rules out
            // 143210000000001, the number in the unreadable protocol.
            EXPECT_EQ(nProt.rfind("1352400000", 0), 0u) << nProt;
            ConferirNFeProc(chave);
            const std::string salvo = LerArquivo(ArquivoNota(chave));
            // In the server's protocol the number is followed by the digest, while in the added
            // ones it is followed by the status. Finding this pair shows which of them was saved.
            EXPECT_NE(salvo.find("<nProt>" + nProt + "</nProt><digVal>"), std::string::npos) << salvo;
            for (const char* alheio : {"Duplicidade", "143210000000001", "<tpAmb>9"})
                EXPECT_EQ(salvo.find(alheio), std::string::npos) << alheio;

            // The call's figures are the authorisation's; the other answer
            // is told after its reason, and logged.
            std::string msg;
            // The result is held by a different service object on each road: the sending one when
            // synchronous, the query one when not.
            if (sincrono) {
                const TNFeRecepcao& envio = comp.WebServices().Enviar();
                EXPECT_EQ(envio.cStat(), 100);
                EXPECT_EQ(envio.chNFe(), chave);
                msg = envio.Msg();
            } else {
                const TNFeRetRecepcao& retorno = comp.WebServices().Retorno();
                EXPECT_EQ(retorno.cStat(), 100);
                EXPECT_EQ(retorno.ChaveNFe(), chave);
                EXPECT_EQ(retorno.Protocolo(), nProt);
                msg = retorno.Msg();
            }
            // The reason of the authorisation opens the message and the warning follows on a line
            // of its own, so a caller that shows the first line still tells the right outcome.
            EXPECT_EQ(msg.rfind("Autorizado o uso da NF-e\r\n", 0), 0u) << msg;
            const std::string aviso = c.aviso.starts_with(":") ? "Resposta desconsiderada para a chave " + chave + c.aviso + nProt
                                                              : c.aviso;
            EXPECT_NE(msg.find("\r\n" + aviso), std::string::npos) << msg;
            EXPECT_NE(LogInteiro().substr(log.size()).find(aviso), std::string::npos);
        }
    }
}

// An invoice authorised already and sent again (the operator repeats it)
// is answered 204, a duplicate: by either road the answer is reported with
// its code and key, and the invoice stays authorised, in memory and on
// disk; saved again, it is saved with its authorisation.
TEST_F(AutorizacaoTeste, ReenvioDeNotaAutorizadaRespondido204ContinuaAutorizada) {
    // Raised before use, so the rounds have invoices 151 and 152 and do not meet in one file.
    int numero = 150;
    for (const bool sincrono : {false, true}) {
        SCOPED_TRACE(sincrono ? "síncrono" : "assíncrono");
        comp.NotasFiscais().Clear();
        NotaFiscal& nota = NovaNota(55, ++numero);
        ASSERT_TRUE(comp.Enviar(numero, false, sincrono));
        const std::string chave = nota.NumID();
        const std::string nProt = nota.NFe().procNFe.nProt;
        ASSERT_TRUE(nota.Confirmada());
        // The number is compared again after the second sending, and an empty one would make those
        // comparisons pass for the wrong reason.
        ASSERT_FALSE(nProt.empty());

        // From here on the server refuses this key; the first sending was answered with its normal
        // authorisation.
        autorizacao->DefinirProtocolo(chave, 204, "Rejeição: Duplicidade de NF-e");
        try {
            // Another batch number, 251 or 252, keeps the repeat apart from the first sending of
            // the same invoice.
            comp.Enviar(numero + 100, false, sincrono);
            ADD_FAILURE() << "204 aceito";
        } catch (const EFscDFeException& e) {
            const std::string recusa = "Rejeição: Duplicidade de NF-e (código 204, chave " + chave + ")";
            // The synchronous road raises the bare refusal. The asynchronous one raises the list,
            // with the invoice number in front and the protocol that remains in force at the end.
            EXPECT_EQ(std::string(e.what()),
                      sincrono ? recusa
                               : "Nota(s) não confirmadas:\r\n" + std::to_string(numero) + "->" + recusa +
                                     "; continua autorizada pelo protocolo " + nProt + "\r\n");
        }
        EXPECT_NE(LogInteiro().find("NF-e " + chave + " já autorizada (protocolo " + nProt +
                                    "): a resposta 204 - Rejeição: Duplicidade de NF-e não substitui a autorização"),
                  std::string::npos);

        // In memory: the authorisation, its protocol and its nfeProc.
        EXPECT_TRUE(nota.Confirmada());
        // The status, the number and the reason are checked one by one, since a partial update
        // could leave 100 beside the text of the refusal.
        EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
        EXPECT_EQ(nota.NFe().procNFe.nProt, nProt);
        EXPECT_EQ(nota.NFe().procNFe.xMotivo, "Autorizado o uso da NF-e");
        EXPECT_EQ(nota.XMLOriginal().find("Duplicidade"), std::string::npos);
        // On disk, and saved again from memory: the authorisation.
        ConferirNFeProc(chave);
        // Saving again overwrites the file from memory, so a refusal that had slipped into the
        // object would now reach the disk.
        ASSERT_TRUE(nota.GravarXML());
        ConferirNFeProc(chave);
        const std::string salvo = LerArquivo(ArquivoNota(chave));
        EXPECT_NE(salvo.find("<nProt>" + nProt + "</nProt>"), std::string::npos) << salvo;
        EXPECT_EQ(salvo.find("Duplicidade"), std::string::npos);
        // Written again from the document's fields, too.
        nota.GerarXML();
        // This text was rebuilt from the fields and not taken from the stored XML, so it shows
        // that the fields themselves kept the authorisation.
        EXPECT_NE(nota.XMLOriginal().find("<cStat>100</cStat>"), std::string::npos);
        EXPECT_EQ(nota.XMLOriginal().find("Duplicidade"), std::string::npos);
    }
}

// ---------------------------------------------------------------------------
// Failure table: each row raises, and the server saw what the row says.

struct LinhaFalha {
    // Becomes the last part of the test's name, where GoogleTest accepts letters and digits but no
    // spaces or punctuation.
    const char* nome;
    // Runs between signing and sending, so it can spoil the configuration, the invoice or the
    // server without disturbing the signature step.
    std::function<void(TFscNFe&, peers::TAutorizacaoTeste&)> preparar;
    // An empty text is found in any message. Those rows therefore ask just for an exception of the
    // right type, and leave the wording of the TLS layer free.
    const char* trecho;   // in the raised message
    size_t envios;        // batch receptions the server saw
    // Most rows leave this out and take the asynchronous road; the row for the synchronous 103
    // sets it.
    bool sincrono = false;
};

// Joins the loopback fixture with the row as parameter, so each row starts with a server and a
// component of its own.
class TabelaDeFalhas : public AutorizacaoTeste, public ::testing::WithParamInterface<LinhaFalha> {};

TEST_P(TabelaDeFalhas, FalhaSemNotaAutorizada) {
    const LinhaFalha& l = GetParam();
    NovaNota(55, 120);
    comp.NotasFiscais().Assinar();
    // Has to come after Assinar: a row that removes the client's certificate would otherwise fail
    // at signing and never test the sending.
    l.preparar(comp, *autorizacao);
    try {
        comp.WebServices().Envia("12", l.sincrono);
        ADD_FAILURE() << "não falhou";
    } catch (const EFscDFeException& e) {
        EXPECT_NE(std::string(e.what()).find(l.trecho), std::string::npos) << e.what();
    }
    // Separates failures before the request, with 0, from those where the server did answer, with
    // 1.
    EXPECT_EQ(Recebidas(kCaminhoAutorizacao4).size(), l.envios);
    EXPECT_TRUE(Recebidas(kCaminhoRetAutorizacao4).empty());
    EXPECT_FALSE(comp.NotasFiscais().Items(0).Confirmada());
    // Signing may have saved a bare NFe, which is allowed; an nfeProc without an authorisation is
    // not.
    EXPECT_FALSE(GravadaComoNFeProc(comp.NotasFiscais().Items(0).NumID()));
}

// The rows with 0 must stop on the client's side or in the TLS handshake. In the last one the
// server answers 103, batch received, to a synchronous call: that carries no protocol for the
// invoice, so it counts as a failure even though the text speaks of success.
INSTANTIATE_TEST_SUITE_P(
    Linhas, TabelaDeFalhas,
    ::testing::Values(
        LinhaFalha{"SemCertificadoDoCliente",
                   [](TFscNFe& c, peers::TAutorizacaoTeste&) {
                       // The invoice is already signed, so what is missing now is the certificate
                       // that the connection has to present.
                       c.Configuracoes().Certificados().SetArquivoPFX("");
                   },
                   "", 0},
        LinhaFalha{"ServidorDeACDesconhecida",
                   [](TFscNFe& c, peers::TAutorizacaoTeste&) {
                       // The client trusts a different authority here, so the server's certificate
                       // is refused in the handshake and no batch goes out.
                       c.Configuracoes().WebServices().SetPathCABundle(peers::TestPki::Obter().OutraAcPem);
                   },
                   "", 0},
        LinhaFalha{"Http500", [](TFscNFe&, peers::TAutorizacaoTeste& a) { a.DefinirHttpEnvio(500); }, "500", 1},
        LinhaFalha{"AmbienteDiferente",
                   [](TFscNFe& c, peers::TAutorizacaoTeste&) {
                       // Changes the field after signing, which leaves the invoice in production
                       // while the component is configured for the test environment.
                       c.NotasFiscais().Items(0).NFe().Ide.tpAmb = TdfeTipoAmbiente::taProducao;
                   },
                   "Ambiente do XML (tpAmb) é diferente do configurado no Componente", 0},
        LinhaFalha{"CertificadoVencido",
                   [](TFscNFe& c, peers::TAutorizacaoTeste&) {
                       c.Configuracoes().Certificados().SetArquivoPFX(peers::TestPki::Obter().VencidoPfx);
                       // The expired certificate is refused by this check before anything is sent,
                       // which is why the row expects no reception.
                       c.Configuracoes().Certificados().SetVerificarValidade(true);
                   },
                   "Data de Validade do Certificado já expirou", 0},
        LinhaFalha{"RespostaSincrona103",
                   [](TFscNFe&, peers::TAutorizacaoTeste& a) { a.DefinirCStatLote(103, "Lote recebido com sucesso"); },
                   "Lote recebido com sucesso", 1, true}),
    [](const ::testing::TestParamInfo<LinhaFalha>& i) { return std::string(i.param.nome); });

// A reply that came too late: the batch was received all the same, and the
// receipt query recovers the authorised invoice.
TEST_F(AutorizacaoTeste, TempoEsgotadoRecuperadoPelaConsultaDoRecibo) {
    // The reply waits far longer than the call (the wait ends with the
    // server), and the call long enough to send the batch on a loaded
    // machine.
    comp.Configuracoes().WebServices().SetTimeOut(5000);
    autorizacao->DefinirAtrasoEnvio(kTempoLimiteDeTeste);
    NotaFiscal& nota = NovaNota(55, 121);
    comp.NotasFiscais().Assinar();
    EXPECT_THROW(comp.WebServices().Envia("13", false), EFscDFeException);
    // No status line ever arrived, so the code is 0 and not that of an earlier reply.
    EXPECT_EQ(comp.SSL().HTTPResultCode(), 0);
    EXPECT_FALSE(nota.Confirmada());
    // Gives the query the long limit again; the short one served just to make the sending give up.
    comp.Configuracoes().WebServices().SetTimeOut(kTempoLimiteDeTeste);

    TNFeRetRecepcao& retorno = comp.WebServices().Retorno();
    // The client never saw the reply with the receipt, so the number is taken from the server that
    // issued it.
    retorno.SetRecibo(autorizacao->UltimoRecibo());
    // Unlike the plain receipt query tested earlier, this one applies the protocol to the invoice
    // in the list, which must still be loaded.
    ASSERT_TRUE(retorno.Executar());
    EXPECT_TRUE(nota.Confirmada());
    ConferirNFeProc(nota.NumID());
}

TEST_F(AutorizacaoTeste, ConsultasEsgotadasRecuperadasDepois) {
    // Far more replies of "in processing" than the client has attempts, so it is the client that
    // gives up.
    autorizacao->DefinirProcessando(100);
    NotaFiscal& nota = NovaNota(55, 122);
    comp.NotasFiscais().Assinar();
    try {
        comp.WebServices().Envia("14", false);
        ADD_FAILURE() << "não falhou";
    } catch (const EFscDFeException& e) {
        EXPECT_NE(std::string(e.what()).find("Lote em processamento"), std::string::npos) << e.what();
    }
    // Six queries with a wait between each two make five waits; there is none after the last
    // attempt.
    EXPECT_EQ(Recebidas(kCaminhoRetAutorizacao4).size(), 6u);
    EXPECT_EQ(esperas.size(), 5u);
    EXPECT_FALSE(GravadaComoNFeProc(nota.NumID()));

    autorizacao->DefinirProcessando(0);
    // No SetRecibo this time: the receipt from the failed call is still held, so running the query
    // again is enough to finish the work.
    ASSERT_TRUE(comp.WebServices().Retorno().Executar());
    ConferirNFeProc(nota.NumID());
}

} // namespace
} // namespace nfe::teste
