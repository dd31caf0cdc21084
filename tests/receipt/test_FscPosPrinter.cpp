// The receipt printer component on the in-process port and on files: the
// buffer, copies, initialisation, tags, barcodes, port control, the log and
// the escape for data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/Files.h"
#include "core/Text.h"
#include "receipt/FscPosPrinter.h"
#include "tests/common/TempDir.h"
#include "tests/receipt/ReceiptTeste.h"

using namespace receipt;
using receipttest::Hex;
using receipttest::ImpressoraGravada;
using F = TFscPosTipoFonte;
using namespace std::string_literals;

namespace {

// Runs the whole printer component, from text with tags to the bytes sent, mostly through
// ImpressoraGravada, whose port hook collects what is sent in Enviado. Text reaches it through
// Imprimir or the buffer, and the component translates the tags and sends the result. The first
// print after an activation is preceded by initialisation, for Epson these bytes, which end with
// the command for page 850. Tests that want only their own bytes therefore call Ativar and
// Inicializar and then clear Enviado. Each test builds its own printers, so no state passes from
// one to another.
const std::string kInicEpson = "\x1B\x32\x1B\x74\x02";

TEST(FscPosPrinter, Padroes) {
    TFscPosPrinter p;
    EXPECT_EQ(p.LinhasEntreCupons, 21);
    EXPECT_EQ(p.ColunasFonteNormal, 48);
    EXPECT_EQ(p.PaginaDeCodigo, TFscPosPaginaCodigo::pc850);
    EXPECT_TRUE(p.CortaPapel);
    EXPECT_EQ(p.Modelo(), TFscPosPrinterModelo::ppTexto);
    // Both widths follow from the 48 normal columns: a condensed line holds a third more (64) and
    // an expanded one half (24). The line and alignment tags depend on them.
    EXPECT_EQ(p.ColunasFonteCondensada(), 64);
    EXPECT_EQ(p.ColunasFonteExpandida(), 24);
    EXPECT_EQ(p.FonteStatus(), TFscPosFonte{F::ftNormal});
    EXPECT_FALSE(p.Inicializada());
    EXPECT_FALSE(p.Ativo());
    EXPECT_EQ(p.Device().TimeOut, 3);
    auto& qr = p.ConfigQRCode();
    // The setters pull a value into range and do not throw: type 0 becomes 1, width 20 becomes 16,
    // level -1 becomes 0 and level 7 becomes 3.
    qr.SetTipo(0);
    qr.SetLarguraModulo(20);
    qr.SetErrorLevel(-1);
    EXPECT_EQ(qr.Tipo(), 1);
    EXPECT_EQ(qr.LarguraModulo(), 16);
    EXPECT_EQ(qr.ErrorLevel(), 0);
    qr.SetErrorLevel(7);
    EXPECT_EQ(qr.ErrorLevel(), 3);
}

TEST(FscPosPrinter, CopiasEInicializacao) {
    ImpressoraGravada imp;
    imp.Printer.Ativar();
    // The last argument is the number of copies. Initialisation goes out once, ahead of the first
    // copy, and is not repeated between them.
    imp.Printer.Imprimir("abc", false, true, true, 2);
    EXPECT_EQ(imp.Enviado, kInicEpson + "abcabc");
    EXPECT_TRUE(imp.Printer.Inicializada());
    imp.Printer.Imprimir("x", false, true, true, 0);   // no copy, nothing sent
    EXPECT_EQ(imp.Enviado, kInicEpson + "abcabc");
    // A bare reset goes alone and leaves the printer uninitialised.
    imp.Printer.Desativar();
    // Activating again makes initialisation due, which shows that ESC @ really is sent without it.
    // It would be useless in front of a reset, so it waits for the next print, the "z" below.
    imp.Printer.Ativar();
    imp.Enviado.clear();
    imp.Printer.ImprimirCmd("\x1B\x40");
    EXPECT_EQ(imp.Enviado, "\x1B\x40");
    EXPECT_FALSE(imp.Printer.Inicializada());
    imp.Printer.ImprimirLinha("z");
    EXPECT_EQ(imp.Enviado, "\x1B\x40" + kInicEpson + "z\n");
}

TEST(FscPosPrinter, BufferEsvaziaSozinho) {
    ImpressoraGravada imp;
    imp.Printer.Ativar();
    imp.Printer.LinhasBuffer = 3;
    for (const char* l : {"1", "2", "3"}) imp.Printer.Buffer().Add(l);
    EXPECT_EQ(imp.Enviado, "");
    // The limit has to be exceeded, not just reached: three lines stay in the buffer, and the
    // fourth sends all four and empties it.
    imp.Printer.Buffer().Add("4");
    EXPECT_EQ(imp.Printer.Buffer().Count(), 0);
    EXPECT_EQ(imp.Enviado, kInicEpson + "1\n2\n3\n4\n");
}

TEST(FscPosPrinter, CadaCopiaECompletaMesmoComEsvaziamento) {
    ImpressoraGravada imp;
    imp.Printer.Ativar();
    imp.Printer.LinhasBuffer = 3;
    // With a limit of 3, adding L4 already sends L1 to L4, before the number of copies is known.
    // L5 and L6 are left waiting in the buffer.
    for (const char* l : {"<n>L1</n>", "L2", "L3", "L4", "L5", "L6"}) imp.Printer.Buffer().Add(l);
    // Finishes the first copy with L5 and L6 and then sends the second one whole, from L1, so the
    // component has to remember the lines that left early. Without that the second copy would hold
    // only L5 and L6.
    imp.Printer.Imprimir("", false, true, true, 2);
    // The s suffix keeps the zero byte of the command that ends bold. As a plain literal the
    // string would stop there.
    const std::string cupom = "\x1B\x21\x08L1\x1B\x21\x00\nL2\nL3\nL4\nL5\nL6\n"s;
    const std::string primeiraParte = "\x1B\x21\x08L1\x1B\x21\x00\nL2\nL3\nL4\n"s;
    EXPECT_EQ(Hex(imp.Enviado), Hex(kInicEpson + primeiraParte + "L5\nL6\n" + cupom));
    // The next print starts afresh.
    imp.Enviado.clear();
    // The remembered lines must be dropped once a receipt is complete, or the second copy here
    // would start with L1 to L4 again.
    imp.Printer.Imprimir("x", false, true, true, 2);
    EXPECT_EQ(imp.Enviado, "xx");
}

TEST(FscPosPrinter, FalhaDeixaOBufferVazio) {
    ImpressoraGravada imp;
    imp.Printer.Buffer().Add("meio cupom");
    try {
        // The port was never activated. The exception has to leave the buffer empty, otherwise
        // half a receipt would come out at the head of the next one.
        imp.Printer.Imprimir();
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.what(), "Não está Ativo");
    }
    EXPECT_EQ(imp.Printer.Buffer().Count(), 0);
    imp.Printer.Ativar();
    // The same rule for a failure during the send itself, when the text has already been taken for
    // printing.
    imp.Printer.Device().OnEnviar = [](std::string_view) { throw std::runtime_error("cabo solto"); };
    imp.Printer.Buffer().Add("outro meio cupom");
    EXPECT_THROW(imp.Printer.Imprimir(), std::runtime_error);
    EXPECT_EQ(imp.Printer.Buffer().Count(), 0);
    // The next receipt goes out alone.
    imp.Printer.Device().OnEnviar = [&](std::string_view s) { imp.Enviado.append(s); };
    imp.Printer.Imprimir("novo");
    EXPECT_EQ(imp.Enviado, "novo");
}

TEST(FscPosPrinter, TagsDoComponente) {
    struct Caso {
        TFscPosPrinterModelo modelo;
        const char* texto;
        // A std::string, since many cells hold zero bytes.
        std::string bytes;
    };
    // Epson's ESC ! sets all styles at once, so each tag sends the sum of those still on: <n> is
    // 08, <e> makes it 28 and </n> leaves 20. Alignment blocks fill the 48 columns, so "ab" gets
    // 23 spaces on each side or 46 on one. Barcode data is adjusted to its type: ean13 "123" is
    // filled with zeros to 12 digits, inter "12345" gets a zero to make the count even, and std
    // "12a3" loses its letter. A drawer number that cannot be read opens drawer 1.
    const Caso casos[] = {
        {TFscPosPrinterModelo::ppEscPosEpson, "<c></linha_simples>", "\x1B\x21\x01" + std::string(64, '-')},
        {TFscPosPrinterModelo::ppEscPosEpson, "<e></linha_dupla>", "\x1B\x21\x20" + std::string(24, '=')},
        {TFscPosPrinterModelo::ppEscPosEpson, "<n><e>x</n>", "\x1B\x21\x08\x1B\x21\x28x\x1B\x21\x20"},
        {TFscPosPrinterModelo::ppEscPosEpson, "<s><c>", std::string("\x1B\x21\x80\x1B\x21\x81")},
        {TFscPosPrinterModelo::ppEscPosEpson, "<in>a</fn>b", ("\x1D\x42\x01" "a\x1B\x21\x00\x1D\x42\x00" "b"s)},
        {TFscPosPrinterModelo::ppEscPosEpson, "</fb><n>a</fn>", ("\x1B\x4D\x01\x1B\x21\x08" "a\x1B\x21\x00\x1D\x42\x00\x1B\x4D\x01"s)},
        {TFscPosPrinterModelo::ppEscPosEpson, "</ce><ce>ab</ce>", ("\x1B\x61\x01"s) + std::string(23, ' ') + "ab" + std::string(23, ' ')},
        {TFscPosPrinterModelo::ppEscPosEpson, "<ad>ab</ad>|<ae>ab</ae>", std::string(46, ' ') + "ab|ab" + std::string(46, ' ')},
        {TFscPosPrinterModelo::ppEscPosEpson, "</lf></cr></beep>", (" \n\r\x1B\x28\x41\x03\x00\x61\x01\x01"s)},
        {TFscPosPrinterModelo::ppEscPosEpson, "</abre_gaveta><abre_gaveta>2</abre_gaveta><abre_gaveta>x</abre_gaveta>",
         ("\x1B\x70\x00\x32\xC8\x1B\x70\x01\x32\xC8\x1B\x70\x00\x32\xC8"s)},
        {TFscPosPrinterModelo::ppEscPosEpson, "<logo_imprimir>0</logo_imprimir></logo>", ""},
        {TFscPosPrinterModelo::ppEscPosEpson, "<logo_kc2>0</logo_kc2><logo_kc1>49</logo_kc1></logo>", ("\x1C\x70\x01\x00"s)},
        {TFscPosPrinterModelo::ppEscPosEpson, "<ean13>123</ean13>", "\x1D\x77\x02\x1D\x68\x32\x1D\x48" + std::string(1, '\0') + "\x1D\x6B\x43\x0C" "000000000123"},
        {TFscPosPrinterModelo::ppEscPosEpson, "<barra_mostrar>1</barra_mostrar><barra_largura>3</barra_largura><barra_altura>80</barra_altura><inter>12345</inter>",
         "\x1D\x77\x03\x1D\x68\x50\x1D\x48\x02\x1D\x6B\x46\x06" "012345"},
        {TFscPosPrinterModelo::ppEscPosEpson, "<std>12a3</std>", "123"},
        {TFscPosPrinterModelo::ppEscPosEpson, "<qrcode_largura>20</qrcode_largura>", ""},
        {TFscPosPrinterModelo::ppEscBematech, "<e>x</e>", "\x1B\x57\x01x\x1B\x57" + std::string(1, '\0')},
        {TFscPosPrinterModelo::ppEscBematech, "</fn>", "\x1B\x21" + std::string(1, '\0') + "\x1B\x48\x1B\x35"},
        {TFscPosPrinterModelo::ppEscBematech, "<in>x</in>", "x"},
        {TFscPosPrinterModelo::ppEscDaruma, "<in>x</in><upce>123</upce>", "x123"},
        {TFscPosPrinterModelo::ppTexto, "<n>a</n><code128>AB</code128><qrcode>z</qrcode></corte_total>",
         "aAB" + std::string(21, ' ') + std::string(21, '\n').replace(0, 0, "") },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        ImpressoraGravada imp(c.modelo);
        imp.Printer.Ativar();
        imp.Printer.Inicializar();
        imp.Enviado.clear();
        imp.Printer.Imprimir(c.texto, false);
        std::string esperado = c.bytes;
        // The text model's expected output is built here in place of the table's cell: the QR code
        // gives nothing, and the cut only feeds the 21 default lines between receipts, each a
        // space and a line break.
        if (c.modelo == TFscPosPrinterModelo::ppTexto) {
            esperado = "aAB";
            for (int i = 0; i < 21; ++i) esperado += " \n";
        }
        EXPECT_EQ(Hex(imp.Enviado), Hex(esperado));
    }
    // Setting tags print nothing, so the loop above cannot show their effect. The values are read
    // back here: 20 is limited to 16, and the unreadable type "x" ends up as 2.
    ImpressoraGravada imp;
    imp.Printer.Ativar();
    imp.Printer.Imprimir("<qrcode_largura>20</qrcode_largura><qrcode_error>2</qrcode_error><qrcode_tipo>x</qrcode_tipo>");
    EXPECT_EQ(imp.Printer.ConfigQRCode().LarguraModulo(), 16);
    EXPECT_EQ(imp.Printer.ConfigQRCode().ErrorLevel(), 2);
    EXPECT_EQ(imp.Printer.ConfigQRCode().Tipo(), 2);
}

TEST(FscPosPrinter, CorteRespeitaCortaPapel) {
    ImpressoraGravada imp;
    imp.Printer.Ativar();
    imp.Printer.Inicializar();
    imp.Printer.LinhasEntreCupons = 2;
    imp.Enviado.clear();
    imp.Printer.Imprimir("</corte_total></corte_parcial>");
    EXPECT_EQ(Hex(imp.Enviado), "20 0A 20 0A 1D 56 00 20 0A 20 0A 1D 56 01");
    // Turns off only the cut command. The lines that move the receipt past the cutter are still
    // fed.
    imp.Printer.CortaPapel = false;
    imp.Enviado.clear();
    imp.Printer.Imprimir("</corte_total>");
    EXPECT_EQ(Hex(imp.Enviado), "20 0A 20 0A");
}

TEST(FscPosPrinter, CodigoDeBarrasLongoNuncaDaVoltaNoTamanho) {
    // The length goes in one byte, where 300 would wrap round to 44 and the printer would take the
    // other 256 characters as text or commands. The data has to be shortened to 255 before the
    // length is written.
    const std::string longo(300, 'A');
    for (auto modelo : {TFscPosPrinterModelo::ppEscPosEpson, TFscPosPrinterModelo::ppEscDiebold, TFscPosPrinterModelo::ppEscBematech}) {
        ImpressoraGravada imp(modelo);
        imp.Printer.Ativar();
        imp.Printer.Inicializar();
        imp.Enviado.clear();
        imp.Printer.Imprimir("<code128>" + longo + "</code128>");
        // 9 bytes of settings, GS k I, the length byte, the data.
        ASSERT_GT(imp.Enviado.size(), 13u);
        EXPECT_EQ(imp.Enviado.substr(9, 3), "\x1D\x6B\x49");
        // Through unsigned char, because where char is signed FFh would become -1 and then a huge
        // size_t.
        const size_t tamanho = static_cast<unsigned char>(imp.Enviado[12]);
        EXPECT_EQ(tamanho, 255u);
        EXPECT_EQ(imp.Enviado.size(), 13u + tamanho);
    }
    // Daruma's command has no length byte and ends at a zero byte, so the limit shows in the data
    // itself: ean8 keeps 7 digits and code93 keeps 255 characters.
    ImpressoraGravada daruma(TFscPosPrinterModelo::ppEscDaruma);
    daruma.Printer.Ativar();
    daruma.Printer.Imprimir("<ean8>" + std::string(300, '1') + "</ean8><code93>" + std::string(300, 'B') + "</code93>");
    EXPECT_NE(daruma.Enviado.find("\x1B\x62\x02\x02\x32" + std::string(1, '\0') + "1111111" + std::string(1, '\0')), std::string::npos);
    EXPECT_NE(daruma.Enviado.find(std::string(255, 'B') + std::string(1, '\0')), std::string::npos);
    EXPECT_EQ(daruma.Enviado.find(std::string(256, 'B')), std::string::npos);
}

TEST(FscPosPrinter, TrocaDeModelo) {
    ImpressoraGravada imp;
    // Kept to compare addresses: choosing the model already in use must leave the driver object in
    // place. A real change also closes the port, as checked below.
    TFscPosPrinterClass* antes = &imp.Printer.PosPrinterClass();
    imp.Printer.SetModelo(TFscPosPrinterModelo::ppEscPosEpson);
    EXPECT_EQ(&imp.Printer.PosPrinterClass(), antes);
    imp.Printer.Ativar();
    imp.Printer.SetModelo(TFscPosPrinterModelo::ppEscDaruma);
    EXPECT_FALSE(imp.Printer.Ativo());
    EXPECT_EQ(imp.Printer.ColunasFonteCondensada(), 57);
}

TEST(FscPosPrinter, LeiturasEmPortaSemRetorno) {
    pdvtest::TempDir dir;
    TFscPosPrinter p;
    p.SetModelo(TFscPosPrinterModelo::ppEscPosEpson);
    p.SetPorta(dir.path + "/saida.prn");
    // A file cannot answer, so the status says so without an exception, whereas LerInfoImpressora
    // throws. Either way the port is left as it was found: closed stays closed, open stays open.
    EXPECT_EQ(p.LerStatusImpressora(), TFscPosPrinterStatus{TFscPosTipoStatus::stNaoSerial});
    EXPECT_FALSE(p.Ativo());
    p.Ativar();
    EXPECT_EQ(p.LerStatusImpressora(), TFscPosPrinterStatus{TFscPosTipoStatus::stNaoSerial});
    EXPECT_TRUE(p.Ativo());
    p.Desativar();
    try {
        p.LerInfoImpressora();
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.what(), "Leitura de Informações só disponivel em Portas Seriais ou TCP");
    }
    EXPECT_FALSE(p.Ativo());
    p.SetPorta("lp:caixa");
    // Replaces the spooler's command, so the test needs no print queue.
    p.Device().ComandoSpooler = "/bin/sh -c cat>/dev/null";
    EXPECT_EQ(p.LerStatusImpressora(), TFscPosPrinterStatus{TFscPosTipoStatus::stNaoSerial});
    EXPECT_FALSE(p.Ativo());
}

TEST(FscPosPrinter, SemPaginaTiraOsAcentos) {
    ImpressoraGravada imp(TFscPosPrinterModelo::ppEscPosEpson);
    imp.Printer.PaginaDeCodigo = TFscPosPaginaCodigo::pcNone;
    imp.Printer.Ativar();
    imp.Printer.Imprimir("Ação Única");
    // With no page chosen, initialisation also leaves out the page command, so only 1B 32 comes
    // before the text.
    EXPECT_EQ(imp.Enviado, "\x1B\x32" "Acao Unica");
}

TEST(FscPosPrinter, OperacoesDeComando) {
    ImpressoraGravada imp;
    imp.Printer.Ativar();
    imp.Printer.Buffer().Add("<n>linha</n>");
    imp.Printer.LinhasEntreCupons = 1;
    imp.Printer.PularLinhas(0);
    imp.Printer.CortarPapel(true);
    imp.Printer.AbrirGaveta();
    imp.Printer.Zerar();
    // The buffered line goes out ahead of the direct commands. PularLinhas(0) and CortarPapel
    // together feed a single blank line, and Zerar initialises again right after its reset, unlike
    // ImprimirCmd with the bare ESC @.
    EXPECT_EQ(Hex(imp.Enviado), Hex(kInicEpson + "\x1B\x21\x08linha\x1B\x21" + std::string(1, '\0') + "\n \n" +
                                    ("\x1D\x56\x01\x1B\x70\x00\x32\xC8\x1B\x40"s) + kInicEpson));
    EXPECT_TRUE(imp.Printer.Inicializada());
}

TEST(FscPosPrinter, ImprimirTagsMostraAsTagsComoTexto) {
    ImpressoraGravada imp;
    imp.Printer.Ativar();
    imp.Printer.LinhasBuffer = 5;
    imp.Printer.ImprimirTags();
    // The list is far longer than the five-line limit and still goes out in one send. Tag names
    // come out as text, but the cut at the end is a real command.
    EXPECT_EQ(imp.Envios, 1);
    EXPECT_NE(imp.Enviado.find("</corte_total> - Efetua Corte Total no papel"), std::string::npos);
    EXPECT_EQ(imp.Enviado.substr(imp.Enviado.size() - 4), "\x1D\x56\x00\n"s);
}

// Text from documents, passed through the escape, prints as written: no tag
// in it cuts, opens the drawer or changes anything, on any printer.
TEST(FscPosPrinter, DadosEscapadosNuncaViramComandos) {
    std::vector<std::string> tags;
    TFscPosPrinter().RetornarTags(tags, false);
    std::vector<std::string> ataques;
    for (const auto& t : tags) {
        ataques.push_back("a" + t + "b");
        // Adds a version with the tag in upper case and a closing form after it: "<n>" gives
        // "<N>9</n>c". This covers block tags and matching without regard to case.
        ataques.push_back(core::UpperCase(t) + "9</" + t.substr(1) + "c");
    }
    // Text that itself contains the tag ending the ignored block, which must not end it early.
    ataques.push_back("x</ignorar_tags></corte_total><abre_gaveta>2</abre_gaveta>");
    ataques.push_back("<<corte_total>>< /corte_total><</abre_gaveta>");
    ataques.push_back("<ignorar_tags></ignorar_tags></beep>");
    for (auto modelo : {TFscPosPrinterModelo::ppTexto, TFscPosPrinterModelo::ppEscPosEpson, TFscPosPrinterModelo::ppEscDiebold,
                        TFscPosPrinterModelo::ppEscBematech, TFscPosPrinterModelo::ppEscElgin, TFscPosPrinterModelo::ppEscDaruma}) {
        ImpressoraGravada imp(modelo);
        imp.Printer.Ativar();
        imp.Printer.Inicializar();
        for (const auto& ataque : ataques) {
            SCOPED_TRACE(TFscPosPrinterModeloToStr(modelo) + " " + ataque);
            imp.Enviado.clear();
            // </ce> stands outside the escape and must still be translated, which proves that tags
            // are active on the very line whose data stays literal.
            imp.Printer.Buffer().Add("</ce>" + TFscPosPrinter::EscaparTags(ataque));
            imp.Printer.Imprimir();
            EXPECT_EQ(imp.Enviado, imp.Printer.PosPrinterClass().Cmd().AlinhadoCentro + ataque +
                                       imp.Printer.PosPrinterClass().Cmd().PuloDeLinha);
            EXPECT_EQ(imp.Printer.FonteStatus(), TFscPosFonte{F::ftNormal});
        }
        // Outside the escape the same tag still works.
        imp.Enviado.clear();
        imp.Printer.Imprimir("</abre_gaveta>");
        EXPECT_EQ(imp.Enviado, imp.Printer.PosPrinterClass().ComandoGaveta(1));
    }
}

TEST(FscPosPrinter, ControlePortaFechaAPortaMesmoComFalha) {
    ImpressoraGravada imp;
    // Each print now opens and closes the port itself, so no Ativar is needed and every print is
    // initialised again.
    imp.Printer.ControlePorta = true;
    imp.Printer.Imprimir("a");
    EXPECT_FALSE(imp.Printer.Ativo());
    EXPECT_FALSE(imp.Printer.Inicializada());   // not a serial port: the next send initialises again
    imp.Printer.Imprimir("b");
    EXPECT_EQ(imp.Enviado, kInicEpson + "a" + kInicEpson + "b");
    imp.Printer.Device().OnEnviar = [](std::string_view) { throw std::runtime_error("falhou"); };
    EXPECT_THROW(imp.Printer.Imprimir("c"), std::runtime_error);
    // The port must close even when the send throws, or it would stay held after a failed print.
    EXPECT_FALSE(imp.Printer.Ativo());
}

TEST(FscPosPrinter, ArquivoDeLog) {
    pdvtest::TempDir dir;
    ImpressoraGravada imp;
    imp.Printer.ArqLOG = dir.path + "/pos.log";
    imp.Printer.Ativar();
    imp.Printer.Imprimir("<n>oi</n>");
    std::string log = core::ReadFileBytes(imp.Printer.ArqLOG);
    EXPECT_NE(log.find("ATIVAR - "), std::string::npos);
    EXPECT_NE(log.find("  - Modelo.: EscPosEpson"), std::string::npos);
    EXPECT_NE(log.find("  - Porta..: hook"), std::string::npos);
    EXPECT_NE(log.find("Imprimir, Copias:1, DecodificarTags:SIM, TraduzirTags:SIM"), std::string::npos);
    EXPECT_NE(log.find("TraduzirTag(<n>) -> [ESC]!"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(imp.Printer.ArqLOG.c_str(), &st), 0);
    // Only the owner may read or write the log, since it holds the text of receipts.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::string> linhas;
    imp.Printer.OnGravarLog = [&](const std::string& l, bool& tratado) {
        linhas.push_back(l);
        // Marks the line as handled, so it is not written to the file as well; the unchanged size
        // below shows this.
        tratado = true;
    };
    const auto tamanho = log.size();
    imp.Printer.Desativar();
    EXPECT_EQ(core::ReadFileBytes(imp.Printer.ArqLOG).size(), tamanho);
    ASSERT_FALSE(linhas.empty());
    EXPECT_NE(linhas[0].find("DESATIVAR - "), std::string::npos);
}

} // namespace
