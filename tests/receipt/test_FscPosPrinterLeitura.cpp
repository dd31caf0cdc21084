// Status, identification and Daruma's configuration read from a printer
// played by a pseudo-terminal on the serial port: answers as the makers'
// manuals give them, or silence for the time-outs.
#include <gtest/gtest.h>

#include <thread>

#include "receipt/FscEscDaruma.h"
#include "receipt/FscPosPrinter.h"
#include "tests/common/ImpressoraPty.h"
#include "tests/receipt/ReceiptTeste.h"

using namespace receipt;
using namespace std::string_literals;
using S = TFscPosTipoStatus;
using pdvtest::ImpressoraPty;

namespace {

// The pseudo-terminal is declared first, so it exists before its port name is taken and outlives
// the printer that uses it.
struct Serial {
    ImpressoraPty pty;
    TFscPosPrinter printer;
    explicit Serial(TFscPosPrinterModelo modelo) {
        printer.SetModelo(modelo);
        // An empty wait hook, so pauses that go through it cost no real time when the printer
        // stays silent.
        printer.Esperar = [](int) {};
        printer.SetPorta(pty.Porta());
    }
};

// One status read joins three requests. In 0x16 bit 2 is the drawer pin, high here, and 0x12
// carries just the fixed bits, so the result is an empty set. A single scripted answer also serves
// later reads.
TEST(FscPosPrinterLeitura, EpsonSaudavelEBitsDeStatus) {
    Serial s(TFscPosPrinterModelo::ppEscPosEpson);
    s.pty.Responder("\x10\x04\x01"s, {"\x16"s});
    s.pty.Responder("\x10\x04\x02"s, {"\x12"s});
    s.pty.Responder("\x10\x04\x04"s, {"\x12"s});
    EXPECT_EQ(s.printer.LerStatusImpressora(), TFscPosPrinterStatus{});
    EXPECT_FALSE(s.printer.Ativo());   // back to closed
    // The same 0x16 is read again, but with the signal inverted a high pin means an open drawer.
    s.printer.ConfigGaveta().SinalInvertido = true;
    EXPECT_EQ(s.printer.LerStatusImpressora(), TFscPosPrinterStatus{S::stGavetaAberta});
    s.printer.ConfigGaveta().SinalInvertido = false;
    // Drawer pin low, off line; cover open, paper end; near end and end.
    s.pty.Responder("\x10\x04\x01"s, {"\x1A"s});
    // 0x1A above has bit 2 clear and bit 3 set. 0x36 sets bit 2 for the cover and bit 5 for paper
    // end; 0x7E sets bits 2 and 3 for near end and bits 5 and 6 for end.
    s.pty.Responder("\x10\x04\x02"s, {"\x36"s});
    s.pty.Responder("\x10\x04\x04"s, {"\x7E"s});
    EXPECT_EQ(s.printer.LerStatusImpressora(),
              (TFscPosPrinterStatus{S::stGavetaAberta, S::stOffLine, S::stTampaAberta, S::stSemPapel, S::stPoucoPapel}));
}

TEST(FscPosPrinterLeitura, EpsonQueNaoRespondeUmaVezEstaSaudavel) {
    Serial s(TFscPosPrinterModelo::ppEscPosEpson);
    // Answers are given in order: silence first, then a healthy byte. The repeated request must
    // leave no stErro in the result.
    s.pty.Responder("\x10\x04\x01"s, {std::nullopt, "\x16"s});
    s.pty.Responder("\x10\x04\x02"s, {"\x12"s});
    s.pty.Responder("\x10\x04\x04"s, {"\x12"s});
    s.printer.Ativar();
    EXPECT_EQ(s.printer.LerStatusImpressora(), TFscPosPrinterStatus{});
    EXPECT_EQ(s.pty.Pedidos("\x10\x04\x01"s), 2);
    EXPECT_TRUE(s.printer.Ativo());   // it was open, it stays open
}

TEST(FscPosPrinterLeitura, EpsonMudoTentaCincoVezes) {
    Serial s(TFscPosPrinterModelo::ppEscPosEpson);
    s.pty.Responder("\x10\x04\x01"s, {std::nullopt});
    EXPECT_EQ(s.printer.LerStatusImpressora(), TFscPosPrinterStatus{S::stErro});
    EXPECT_EQ(s.pty.Pedidos("\x10\x04\x01"s), 5);
}

TEST(FscPosPrinterLeitura, EpsonIdentificacao) {
    Serial s(TFscPosPrinterModelo::ppEscPosEpson);
    // Text answers stand between an underscore and a NUL, both absent from the report. The s
    // suffix keeps that final NUL, which a plain C string would lose.
    s.pty.Responder("\x1D\x49\x42"s, {"_EPSON\0"s});
    s.pty.Responder("\x1D\x49\x41"s, {"_1.01 ESC/POS\0"s});
    s.pty.Responder("\x1D\x49\x43"s, {"_TM-T20\0"s});
    s.pty.Responder("\x1D\x49\x44"s, {"_X5A1234567\0"s});
    s.pty.Responder("\x1D\x49\x32"s, {"\x02"s});
    EXPECT_EQ(s.printer.LerInfoImpressora(),
              "Fabricante=EPSON\r\nFirmware=1.01 ESC/POS\r\nModelo=TM-T20\r\nSerial=X5A1234567\r\nGuilhotina=1\r\n");
    EXPECT_FALSE(s.printer.Ativo());
    // The status read turns silence into stErro, but identification throws, and the port it opened
    // must be closed on that path too.
    s.pty.Responder("\x1D\x49\x42"s, {std::nullopt});
    EXPECT_THROW(s.printer.LerInfoImpressora(), std::exception);
    EXPECT_FALSE(s.printer.Ativo());
}

TEST(FscPosPrinterLeitura, BematechEElgin) {
    {
        Serial s(TFscPosPrinterModelo::ppEscBematech);
        // Waiting for data, cover closed, drawer high; cutter present.
        s.pty.Responder("\x1D\xF8\x31"s, {"\x10\x91\x00\x00\x00"s});
        EXPECT_EQ(s.printer.LerStatusImpressora(), TFscPosPrinterStatus{});
        // Busy, off line; near end, no paper, error, cover open, drawer low.
        s.pty.Responder("\x1D\xF8\x31"s, {"\x08\x66\x04\x00\x00"s});
        EXPECT_EQ(s.printer.LerStatusImpressora(),
                  (TFscPosPrinterStatus{S::stImprimindo, S::stOffLine, S::stPoucoPapel, S::stSemPapel, S::stErro,
                                        S::stTampaAberta, S::stGavetaAberta}));
        s.pty.Responder("\x1D\xF9\x27\x00"s, {"MP-4200 TH"s});
        s.pty.Responder("\x1D\xF9\x27\x01"s, {"00000000000012345678"s});
        s.pty.Responder("\x1D\xF9\x27\x03"s, {"010"s});
        // No request for the cutter is scripted; the last status answer, with 04 as its third byte
        // where the one with the cutter present had 00, is still in force.
        EXPECT_EQ(s.printer.LerInfoImpressora(),
                  "Modelo=MP-4200 TH\r\nSerial=00000000000012345678\r\nFirmware=010\r\nGuilhotina=0\r\n");
        s.pty.Responder("\x1D\xF8\x31"s, {std::nullopt});
        EXPECT_EQ(s.printer.LerStatusImpressora(), TFscPosPrinterStatus{S::stErro});
        // Responder restarts the count for its request, so the earlier status reads of this block
        // are not included.
        EXPECT_EQ(s.pty.Pedidos("\x1D\xF8\x31"s), 1);   // no retries
    }
    {
        Serial s(TFscPosPrinterModelo::ppEscElgin);
        // One request brings the whole status. 0x16 differs from the healthy 0x09 in each of the
        // five low bits, hence five flags; the third read meets silence.
        s.pty.Responder("\x05"s, {"\x09"s, "\x16"s, std::nullopt});
        EXPECT_EQ(s.printer.LerStatusImpressora(), TFscPosPrinterStatus{});
        EXPECT_EQ(s.printer.LerStatusImpressora(),
                  (TFscPosPrinterStatus{S::stOffLine, S::stSemPapel, S::stGavetaAberta, S::stTampaAberta, S::stPoucoPapel}));
        EXPECT_EQ(s.printer.LerStatusImpressora(), TFscPosPrinterStatus{S::stErro});
    }
}

// The answer of ESC E5h: ":" and the 40 configuration characters, with the
// guillotine, the column setting and the code page at their places.
std::string ConfiguracaoDaruma(char colunas) {
    // The X filling exposes a value taken from a wrong place. The colon sits at index 0, so an
    // index equals the position among the 40 characters.
    std::string x(41, 'X');
    x[0] = ':';
    x[8] = '1';
    x[11] = colunas;
    x[40] = '3';
    return x + "\r";
}

// Opening a Daruma port asks for these three, so a test must script them before Ativar or before a
// read that opens the port.
void RespostasDaruma(ImpressoraPty& pty, const std::string& modelo, char colunas) {
    pty.Responder("\x1B\xC7"s, {":02.50.00\r"s});
    pty.Responder("\x1B\xC3"s, {":" + modelo + "\r"});
    pty.Responder("\x1B\xE5"s, {ConfiguracaoDaruma(colunas)});
}

TEST(FscPosPrinterLeitura, DarumaConfiguraAoAtivar) {
    Serial s(TFscPosPrinterModelo::ppEscDaruma);
    RespostasDaruma(s.pty, "700", '1');
    s.printer.Ativar();
    EXPECT_EQ(s.printer.ColunasFonteNormal, 52);
    EXPECT_EQ(s.printer.ColunasFonteCondensada(), 61);
    auto& daruma = dynamic_cast<TFscEscDaruma&>(s.printer.PosPrinterClass());
    EXPECT_TRUE(daruma.Configurado());
    s.printer.Imprimir("x");
    s.printer.Desativar();
    const std::string recebido = s.pty.AguardarRecebido("\x1B\x32x");
    EXPECT_NE(recebido.find(TFscEscDaruma::ComandoConfiguracaoDaruma('1')), std::string::npos);
    // Configured: the initialisation goes without the configuration.
    EXPECT_NE(recebido.find("\x1B\x32x"), std::string::npos);
    // Imprimir's port was closed above, so this read opens it again. The last three values come
    // from places 8, 11 and 40 of the configuration, where '1' stands for 52 columns.
    EXPECT_EQ(s.printer.LerInfoImpressora(),
              "Fabricante=Daruma\r\nFirmware=02.50.00\r\nModelo=700\r\nGuilhotina=1\r\nColunas=52\r\nCodPage=3\r\n");

    Serial nova(TFscPosPrinterModelo::ppEscDaruma);
    RespostasDaruma(nova.pty, "30000", '0');
    nova.printer.Ativar();
    EXPECT_EQ(nova.printer.ColunasFonteNormal, 48);
    EXPECT_EQ(nova.printer.ColunasFonteCondensada(), 64);
    nova.printer.Desativar();
    EXPECT_NE(nova.pty.AguardarRecebido(TFscEscDaruma::ComandoConfiguracaoDaruma('0'))
                  .find(TFscEscDaruma::ComandoConfiguracaoDaruma('0')),
              std::string::npos);
}

TEST(FscPosPrinterLeitura, DarumaMudoDeixaAPortaFechada) {
    Serial s(TFscPosPrinterModelo::ppEscDaruma);
    s.pty.Responder("\x1B\xC7"s, {std::nullopt});
    // A failed configuration must undo the opening, leaving neither an open port nor a printer
    // marked as initialised.
    EXPECT_THROW(s.printer.Ativar(), std::exception);
    EXPECT_FALSE(s.printer.Ativo());
    EXPECT_FALSE(s.printer.Inicializada());
    // Once the printer answers, the next Ativar configures it.
    RespostasDaruma(s.pty, "700", '0');
    s.printer.Ativar();
    EXPECT_TRUE(s.printer.Ativo());
    EXPECT_TRUE(dynamic_cast<TFscEscDaruma&>(s.printer.PosPrinterClass()).Configurado());
}

TEST(FscPosPrinterLeitura, DarumaStatusEQrCode) {
    Serial s(TFscPosPrinterModelo::ppEscDaruma);
    RespostasDaruma(s.pty, "700", '0');
    s.pty.Responder("\x05"s, {"\x12"s});
    s.pty.Responder("\x1D\x05"s, {"\x14"s});
    EXPECT_EQ(s.printer.LerStatusImpressora(), TFscPosPrinterStatus{});
    s.pty.Responder("\x05"s, {"\xA9"s});
    s.pty.Responder("\x1D\x05"s, {"\xCF"s});
    EXPECT_EQ(s.printer.LerStatusImpressora(),
              (TFscPosPrinterStatus{S::stImprimindo, S::stErro, S::stOffLine, S::stSemPapel, S::stTampaAberta,
                                    S::stPoucoPapel, S::stGavetaAberta}));
    // A long QR code never changes the module width the user chose.
    s.printer.ConfigQRCode().SetLarguraModulo(2);
    std::string qr = s.printer.PosPrinterClass().ComandoQrCode(std::string(300, 'q'));
    // The length goes low byte first and counts the width and level bytes too: 300 + 2 = 302 =
    // 0x012E, sent as 2E 01. The width byte is 04 although the setting stays 2.
    EXPECT_EQ(receipttest::Hex(qr.substr(0, 6)), "1B 81 2E 01 04 4D");
    EXPECT_EQ(s.printer.ConfigQRCode().LarguraModulo(), 2);
}

TEST(FscPosPrinterLeitura, SerialGuardaAInicializacaoComControlePorta) {
    Serial s(TFscPosPrinterModelo::ppEscPosEpson);
    s.printer.ControlePorta = true;
    s.printer.Imprimir("a");
    EXPECT_FALSE(s.printer.Ativo());
    EXPECT_TRUE(s.printer.Inicializada());
    s.printer.ImprimirCmd("b");   // a serial printer kept its state while the port was closed
    // The initialisation is sent once, before a, and not repeated before b. The literal is split
    // because the compiler would read the letters a and b as further hexadecimal digits of the 02
    // escape.
    EXPECT_EQ(s.pty.AguardarRecebido("ab"), "\x1B\x32\x1B\x74\x02" "ab"s);
}

} // namespace
