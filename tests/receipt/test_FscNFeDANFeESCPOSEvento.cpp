// The event receipts of the consumer-receipt printer: a cancellation and a
// correction letter of the fixture NFC-e, printed on the Epson command set
// and read back (picture in the build folder), and the refusals that print
// nothing: no event, or no event of the invoice's key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/Text.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "receipt/FscNFeDANFeESCPOS.h"
#include "receipt/FscPosPrinter.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/document/NFeTestBuilder.h"
#include "tests/receipt/ReceiptTeste.h"
#include "tests/receipt/escpos/EscPos.h"

using namespace receipt;
using namespace std::string_literals;

namespace {

// Each test builds one consumer invoice and a component holding a list of events, runs the receipt
// class against a printer that records its bytes, and decodes those bytes into lines, cuts and
// symbols to compare. SetUp wires component, printer and receipt together; NovoEvento fills the
// event list, and Lido or a direct call to the interpreter reads the result. The receipt gets the
// invoice by pointer but its events from the component, matched by access key, so Chave() must
// agree with what SetUp stored in the invoice.
class ReciboEvento : public ::testing::Test {
protected:
    void SetUp() override {
        nfe_teste::FixarFusoHorario();
        // The component carries its own time zone settings, so both these and the global ones are
        // fixed; the expected times are literal text and must not depend on the machine.
        nfe_teste::FixarFusoHorario(comp.Configuracoes().WebServices().GetTimeZoneConf());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its path is handed to the settings below.
        std::ofstream(pasta.path + "/servicos.ini")
            << "[NFCe_SP_H]\n"
               "URL-QRCode_4.00=https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode\n"
               "URL-ConsultaNFCe_4.00=https://www.homologacao.nfce.fazenda.sp.gov.br/consulta\n";
        comp.Configuracoes().Arquivos().SetIniServicos(pasta.path + "/servicos.ini");
        comp.Configuracoes().Geral().SetIdCSC("1");
        comp.Configuracoes().Geral().SetCSC("A1B2C3D4E5F6G7H8I9J0K1L2M3N4O5P6");
        danfe.SetFscNFe(&comp);
        danfe.SetPosPrinter(&imp.Printer);
        danfe.NumCopias = 2;   // an event receipt is printed once all the same

        nfe_teste::Preencher(nfce, {65, 4.0, nfe::TdfeCRT::crtRegimeNormal});
        std::string chave;
        // The key must be generated before the ID is set, since the ID is this key behind the
        // "NFe" prefix, which Chave() takes off again.
        nfe::GerarChaveNFe(chave, 35, nfe_teste::kCodigoNumerico, 65, 1, 123, 1, nfe_teste::DataEmissao(),
                           nfe_teste::kCNPJEmitente);
        nfce.infNFe.ID = "NFe" + chave;
        nfce.Dest.CNPJCPF = nfe_teste::kCPFConsumidor;
        nfce.Dest.xNome = "MARIA DA SILVA";
        nfce.procNFe.nProt = "135170000000001";
        // Protocol and time differ from the event's own (final 001 at 10:16:05 against 099 at
        // 11:00:03), so a receipt that mixed the two up would fail the comparison.
        nfce.procNFe.dhRecbto = core::EncodeDateTime(2017, 11, 19, 10, 16, 5, 0);
        nfce.signature.DigestValue = "n4Rf7qg4XUvaPzxNWEPlkXFnkbo=";
    }
    // The time zone mode is global and outlives the fixture, so it is put back for the tests that
    // follow.
    void TearDown() override { nfe::ObterTimeZoneConf().SetModoDeteccao(nfe::TTimeZoneModoDeteccao::tzSistema); }

    // Adds a registered event to the component and returns it by reference, so a test can add the
    // text of its event type or overwrite the reply.
    nfe::TInfEventoCollectionItem& NovoEvento(nfe::TdfeTpEvento tipo, const std::string& chave) {
        nfe::TInfEventoCollectionItem& e = comp.EventoNFe().Evento.Add();
        e.InfEvento.chNFe = chave;
        e.InfEvento.tpEvento = tipo;
        e.InfEvento.tpAmb = nfe::TdfeTipoAmbiente::taHomologacao;
        e.InfEvento.SetcOrgao(35);
        e.InfEvento.nSeqEvento = 1;
        e.InfEvento.dhEvento = core::EncodeDateTime(2017, 11, 19, 11, 0, 0, 0);
        e.RetInfEvento.tpAmb = nfe::TdfeTipoAmbiente::taHomologacao;
        e.RetInfEvento.xMotivo = "Evento registrado e vinculado a NF-e";
        e.RetInfEvento.nProt = "135170000000099";
        // Three seconds after the event itself, so that swapping the "Emissão" and "Registro"
        // times would show.
        e.RetInfEvento.dhRegEvento = core::EncodeDateTime(2017, 11, 19, 11, 0, 3, 0);
        return e;
    }
    std::string Chave() const { return nfe_teste::SomenteDigitosChave(nfce.infNFe.ID); }

    // Decodes everything recorded so far, saves the picture and returns the decoded roll. The
    // check is an EXPECT because ASSERT needs a void function; a roll with errors is therefore
    // still drawn, which helps to see where decoding stopped.
    escpostest::TTrilha Lido(const std::string& png) {
        const escpostest::TResultado r = escpostest::Interpretar(imp.Enviado);
        EXPECT_TRUE(r.Ok()) << r.Erro << " at " << r.PosicaoErro;
        std::filesystem::create_directories(PDV_RECEIPT_PNG_DIR);
        escpostest::SalvarPng(r.Trilha, std::string(PDV_RECEIPT_PNG_DIR) + "/" + png);
        return r.Trilha;
    }

    pdvtest::TempDir pasta{"pdv-evento"};
    nfe::TFscNFe comp;
    // Declared, like comp, before danfe, which holds pointers to both: members are destroyed in
    // reverse order, so the receipt goes first.
    receipttest::ImpressoraGravada imp;
    TFscNFeDANFeESCPOS danfe;
    nfe::TNFe nfce;
};

// Compares whole lines, not fragments: the padding after a label counts, and a bare label matches
// only when nothing is printed after it.
bool Tem(const std::vector<std::string>& textos, const std::string& t) {
    return std::find(textos.begin(), textos.end(), t) != textos.end();
}

TEST_F(ReciboEvento, CancelamentoComJustificativa) {
    // Another invoice's event first: the receipt takes the one of this key.
    NovoEvento(nfe::TdfeTpEvento::teCCe, "35171106157250000116650010000009991123456780").InfEvento.detEvento.xCorrecao =
        "de outra nota";
    // The closing tag is part of the customer's text and has to come out as printed characters,
    // not be obeyed as a cut.
    NovoEvento(nfe::TdfeTpEvento::teCancelamento, Chave()).InfEvento.detEvento.xJust =
        "Cliente desistiu da compra </corte_total>";
    danfe.ImprimirEVENTO(&nfce);

    const escpostest::TTrilha t = Lido("evento-cancelamento-80mm.png");
    const auto textos = t.Textos();
    for (const std::string& esperado :
         {std::string("Nota Fiscal para Consumidor Final"), std::string("Número: 000000123 Série: 001"),
          std::string("CHAVE ACESSO"), std::string("Evento:    110111"), std::string("Orgão:     35"),
          std::string("Ambiente:  HOMOLOGAÇÃO - SEM VALOR FISCAL"), std::string("Emissão:   19/11/2017 11:00:00"),
          std::string("Sequencia: 1"), std::string("Versão:    1.00"),
          std::string("Status:    Evento registrado e vinculado a NF-e"), std::string("Protocolo: 135170000000099"),
          std::string("Registro:  19/11/2017 11:00:03"), std::string("JUSTIFICATIVA"),
          std::string("Cliente desistiu da compra </corte_total>"), std::string("Consulta via leitor de QR Code"),
          std::string("135170000000001 19/11/2017 10:16:05"),
          std::string("CONSUMIDOR CPF: 111.444.777-35 MARIA DA SILVA")})
        EXPECT_TRUE(Tem(textos, esperado)) << esperado;
    EXPECT_FALSE(Tem(textos, "de outra nota"));
    EXPECT_FALSE(Tem(textos, "CORREÇÃO"));
    // One copy, one cut at the end: the justification did not cut.
    EXPECT_EQ(t.Todos<escpostest::TQrCode>().size(), 1u);
    ASSERT_EQ(t.Todos<escpostest::TCorte>().size(), 1u);
    // The invoice's QR code, read back from the picture.
    const auto simbolos = escpostest::LerSimbolos(std::string(PDV_RECEIPT_PNG_DIR) + "/evento-cancelamento-80mm.png");
    // ASSERT, because the next check indexes the first symbol.
    ASSERT_EQ(simbolos.size(), 1u);
    // rfind from position 0 that returns 0 means "starts with": the address and key are compared,
    // the rest of the query is not.
    EXPECT_EQ(simbolos[0].rfind("QR-Code:https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?chNFe=" + Chave(), 0),
              0u)
        << simbolos[0];
}

TEST_F(ReciboEvento, CartaDeCorrecao) {
    auto& e = NovoEvento(nfe::TdfeTpEvento::teCCe, Chave());
    e.InfEvento.detEvento.xCorrecao = "Onde se lê CAMISETA\nleia-se\tCAMISA";
    // Not registered yet: the event's own environment is shown, not the
    // empty reply's default, and the reply's fields stand empty, the
    // registration's date and time too.
    e.RetInfEvento = {};
    // The other entry point, given a correction letter here, prints the event receipt as well.
    danfe.ImprimirDANFECancelado(&nfce);
    const auto textos = Lido("evento-cce-80mm.png").Textos();
    EXPECT_TRUE(Tem(textos, "CORREÇÃO"));
    EXPECT_TRUE(Tem(textos, "Onde se lê CAMISETA leia-se CAMISA"));
    EXPECT_TRUE(Tem(textos, "Ambiente:  HOMOLOGAÇÃO - SEM VALOR FISCAL"));
    EXPECT_TRUE(Tem(textos, "Evento:    110110"));
    // The bare labels prove the reply's values are empty, as any value would make the line longer.
    for (const char* rotulo : {"Status:", "Protocolo:", "Registro:"}) EXPECT_TRUE(Tem(textos, rotulo)) << rotulo;
    // A zero date-time formatted as a date would show the year 1899.
    for (const auto& t : textos) EXPECT_EQ(t.find("1899"), std::string::npos) << t;
}

// A justification and a reply with line breaks, a tab and the printer's own
// cut, on each maker's set: one line each with blanks for those bytes, one
// cut at the end, no drawer.
TEST_F(ReciboEvento, JustificativaComQuebrasEComandosNosCincoFabricantes) {
    auto& e = NovoEvento(nfe::TdfeTpEvento::teCancelamento, Chave());
    e.RetInfEvento.xMotivo = "Evento registrado\ne vinculado\x1B" "p0";
    // The s suffix keeps the final zero byte, which a plain C string would lose; with it the text
    // ends in a complete Epson cut command.
    e.RetInfEvento.nProt = "135170000000099\x1DV\x00"s;
    for (const auto& marca : receipttest::kMarcas) {
        SCOPED_TRACE(marca.Nome);
        imp.Printer.SetModelo(marca.Modelo);
        // Read after SetModelo, since the cut bytes depend on the selected model.
        const std::string corte = imp.Printer.PosPrinterClass().Cmd().CorteTotal;
        e.InfEvento.detEvento.xJust = "Cliente\ndesistiu\r\nda\tcompra" + corte + "hoje";
        // The recorder accumulates, so without this the previous maker's bytes would be decoded
        // with the wrong command set.
        imp.Enviado.clear();
        danfe.ImprimirEVENTO(&nfce);
        const escpostest::TResultado r = escpostest::Interpretar(imp.Enviado, escpostest::TBobina::mm80, marca.Fabricante);
        ASSERT_TRUE(r.Ok()) << r.Erro;
        ASSERT_EQ(r.Trilha.Todos<escpostest::TCorte>().size(), 1u);
        EXPECT_TRUE(receipttest::SoOCorteNoFim(r.Trilha));
        EXPECT_TRUE(r.Trilha.Todos<escpostest::TGaveta>().empty());
        const auto textos = r.Trilha.Textos();
        // One blank per control byte: "\n" gives one, "\r\n" gives the two before "da", the tab
        // one. The cut's printable bytes stay in the text, so the expected line is built from the
        // same command.
        EXPECT_TRUE(Tem(textos, "Cliente desistiu  da compra" + core::ControlsToBlanks(corte) + "hoje"))
            << core::JoinLines(textos);
        EXPECT_TRUE(Tem(textos, "Status:    Evento registrado e vinculado p0")) << core::JoinLines(textos);
        EXPECT_TRUE(Tem(textos, "Protocolo: 135170000000099 V")) << core::JoinLines(textos);
    }
}

TEST_F(ReciboEvento, SemEventoDaNotaNaoImprimeNada) {
    // Returns the refusal's message, or "(nada)" if printing went through, so a missing refusal
    // fails as a text mismatch.
    auto mensagem = [&] {
        try {
            danfe.ImprimirDANFECancelado(&nfce);
        } catch (const core::Exception& e) {
            return std::string(e.what());
        }
        return std::string("(nada)");
    };
    EXPECT_EQ(mensagem(), "Arquivo de Evento não informado!");
    // Now the list is not empty but holds only another invoice's event, which gives a different
    // message naming the wanted key.
    NovoEvento(nfe::TdfeTpEvento::teCancelamento, "35171106157250000116650010000009991123456780");
    EXPECT_EQ(mensagem(), "Nenhum evento da NF-e de chave " + Chave() + " no arquivo de eventos");
    // After both refusals nothing was sent, no line waits in the buffer to leak into the next
    // receipt, and the printer was not left active.
    EXPECT_TRUE(imp.Enviado.empty());
    EXPECT_EQ(imp.Printer.Buffer().Count(), 0);
    EXPECT_FALSE(imp.Printer.Ativo());

    // The missing component is reported in its own words, although the event added above still
    // exists in comp.
    danfe.SetFscNFe(nullptr);
    EXPECT_EQ(mensagem(), "Componente FscNFe não atribuído");
}

} // namespace
