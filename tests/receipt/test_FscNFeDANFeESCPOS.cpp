// The NFC-e consumer receipt: golden markup of one fixture invoice (full and
// short form, both widths), golden Epson bytes of the same receipt read back
// by the test-only ESC/POS reader (picture saved in the build folder, QR code
// read back by zbar), data that looks like tags, the one-line item layout,
// the net value of an item and the errors of a printer without its links.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "receipt/FscNFeDANFeESCPOS.h"
#include "receipt/FscPosPrinter.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/document/NFeTestBuilder.h"
#include "tests/receipt/ReceiptTeste.h"
#include "tests/receipt/escpos/EscPos.h"

using namespace receipt;
using receipttest::ConferirGolden;
using receipttest::ImpressoraGravada;
using receipttest::Juntar;
using receipttest::PastaPng;
using receipttest::SoOCorteNoFim;
using namespace std::string_literals;

namespace {

const std::string kCSC = "A1B2C3D4E5F6G7H8I9J0K1L2M3N4O5P6";

// The message of the exception the call raises; "(nada)" when it raises none.
template <typename F>
std::string MensagemDe(F&& f) {
    try {
        f();
    } catch (const core::Exception& e) {
        return std::string(e.what());
    }
    return std::string("(nada)");
}

// The fixture: an NFC-e of the test environment issued in off-line
// contingency and not yet authorised, for a consumer identified by CPF, with
// two items (the second with a discount and a unit value whose product
// rounds at the half cent), a cash payment with change and additional
// information.
void PreencherNFCe(nfe::TNFe& n) {
    nfe_teste::Preencher(n, {65, 4.0, nfe::TdfeCRT::crtRegimeNormal});
    n.Ide.tpEmis = nfe::TdfeTipoEmissao::teOffLine;
    std::string chave;
    nfe::GerarChaveNFe(chave, 35, nfe_teste::kCodigoNumerico, 65, 1, 123, 9, nfe_teste::DataEmissao(),
                       nfe_teste::kCNPJEmitente);
    n.infNFe.ID = "NFe" + chave;
    n.Emit.EnderEmit.xCpl = "LOJA 2";
    n.Dest.CNPJCPF = nfe_teste::kCPFConsumidor;
    n.Dest.xNome = "MARIA DA SILVA";

    nfe::TDetCollectionItem& d2 = n.Det.Add();
    d2.Assign(n.Det[0]);
    nfe::TProd& p = d2.Prod;
    p.nItem = 2;
    p.cProd = "0002";
    p.xProd = "REFRIGERANTE LATA 350ML";
    p.uCom = "UN";
    p.qCom = core::Currency::FromInt(1);
    p.vUnCom = 1.015;
    p.vProd = core::Currency::FromDouble(1.02);
    p.vDesc = core::Currency::FromDouble(0.01);
    n.Det[0].Prod.vDesc = core::Currency::FromInt(1);

    auto& t = n.Total.ICMSTot;
    t.vProd = core::Currency::FromDouble(22.02);
    t.vDesc = core::Currency::FromDouble(1.01);
    t.vNF = core::Currency::FromDouble(21.01);
    n.pag[0].vPag = core::Currency::FromInt(50);
    n.pag.vTroco = core::Currency::FromDouble(28.99);
    n.InfAdic.infCpl = "Obrigado pela preferência;Volte sempre";
    n.signature.DigestValue = "n4Rf7qg4XUvaPzxNWEPlkXFnkbo=";
}

// An invoice component whose services INI has the NFC-e addresses of São
// Paulo, with a security code, linked to a receipt printer on the hook port.
class ReciboNFCe : public ::testing::Test {
protected:
    void SetUp() override {
        nfe_teste::FixarFusoHorario();
        // The QR code the receipt builds takes the component's offset.
        nfe_teste::FixarFusoHorario(comp.Configuracoes().WebServices().GetTimeZoneConf());
        std::ofstream(pasta.path + "/servicos.ini")
            << "[NFCe_SP_H]\n"
               "URL-QRCode_4.00=https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode\n"
               "URL-ConsultaNFCe_4.00=https://www.homologacao.nfce.fazenda.sp.gov.br/consulta\n";
        comp.Configuracoes().Arquivos().SetIniServicos(pasta.path + "/servicos.ini");
        comp.Configuracoes().Geral().SetIdCSC("1");
        comp.Configuracoes().Geral().SetCSC(kCSC);
        danfe.SetFscNFe(&comp);
        danfe.SetPosPrinter(&imp.Printer);
        danfe.Sistema = "PDV Loja";
        danfe.CasasDecimais.Set_vUnCom(3);
        PreencherNFCe(nfce);
    }
    void TearDown() override {
        nfe::ObterTimeZoneConf().SetModoDeteccao(nfe::TTimeZoneModoDeteccao::tzSistema);
    }

    std::vector<std::string> Marcacao(bool resumido) {
        imp.Printer.Buffer().Clear();
        danfe.MontarCupom(nfce, resumido);
        return imp.Printer.Buffer().Linhas();
    }

    std::string UrlQRCode() {
        return comp.GetURLQRCode(35, nfe::TdfeTipoAmbiente::taHomologacao, nfce.infNFe.ID, nfe_teste::kCPFConsumidor,
                                 nfce.Ide.dEmi, nfce.Total.ICMSTot.vNF, nfce.Total.ICMSTot.vICMS,
                                 nfce.signature.DigestValue, 4.0);
    }

    pdvtest::TempDir pasta{"pdv-nfce"};
    nfe::TFscNFe comp;
    ImpressoraGravada imp;
    TFscNFeDANFeESCPOS danfe;
    nfe::TNFe nfce;
};



TEST_F(ReciboNFCe, MarcacaoDouradaNasDuasLarguras) {
    const std::pair<int, const char*> larguras[] = {{48, "nfce-64.txt"}, {36, "nfce-48.txt"}};
    for (const auto& [normal, arquivo] : larguras) {
        imp.Printer.ColunasFonteNormal = normal;
        ConferirGolden(arquivo, Juntar(Marcacao(false)));
    }
    imp.Printer.ColunasFonteNormal = 48;
    ConferirGolden("nfce-64-resumido.txt", Juntar(Marcacao(true)));
}

TEST_F(ReciboNFCe, SecoesDoCupom) {
    const auto linhas = Marcacao(false);
    auto conta = [&](const std::string& trecho) {
        return std::count_if(linhas.begin(), linhas.end(),
                             [&](const std::string& l) { return l.find(trecho) != std::string::npos; });
    };
    // 64 condensed columns: the fitted lines are exactly that wide.
    EXPECT_EQ(conta("<c>Qtde. Total de Itens" + std::string(41, ' ') + "002"), 1);
    EXPECT_EQ(conta("HOMOLOGAÇÃO - SEM VALOR FISCAL"), 2);
    EXPECT_EQ(conta("EMITIDA EM CONTINGÊNCIA"), 2);
    EXPECT_EQ(conta("Valor a Pagar R$"), 1);
    EXPECT_EQ(conta("CONSUMIDOR CPF: 111.444.777-35 MARIA DA SILVA"), 1);
    EXPECT_EQ(conta("Protocolo de Autorização"), 0);   // off-line, no protocol yet
    EXPECT_EQ(conta("Troco R$"), 1);
    // The printer's change, when set, wins over the invoice's.
    danfe.vTroco = core::Currency::FromDouble(5.5);
    const auto comTroco = Marcacao(false);
    EXPECT_NE(std::find(comTroco.begin(), comTroco.end(), "<c>Troco R$" + std::string(52, ' ') + "5,50"),
              comTroco.end());

    // Authorised: the protocol appears, the contingency notice goes.
    nfce.procNFe.nProt = "135170000000001";
    nfce.procNFe.dhRecbto = core::EncodeDateTime(2017, 11, 19, 10, 16, 5, 0);
    const auto autorizada = Marcacao(false);
    const std::string protocolo = "<c>Protocolo de Autorização: 135170000000001";
    EXPECT_NE(std::find(autorizada.begin(), autorizada.end(), protocolo), autorizada.end());
    EXPECT_NE(std::find(autorizada.begin(), autorizada.end(), "<c>Data de Autorização 19/11/2017 10:16:05</fn>"),
              autorizada.end());
    for (const auto& l : autorizada) EXPECT_EQ(l.find("CONTINGÊNCIA"), std::string::npos) << l;

    // No discount or surcharge: no amount to pay line.
    for (int i = 0; i < nfce.Det.Count(); ++i) nfce.Det[i].Prod.vDesc = {};
    nfce.Total.ICMSTot.vDesc = {};
    for (const auto& l : Marcacao(false)) EXPECT_EQ(l.find("Valor a Pagar"), std::string::npos) << l;

    // The company copy, an unidentified consumer.
    danfe.ViaConsumidor = false;
    nfce.Dest.CNPJCPF.clear();
    const auto empresa = Marcacao(false);
    EXPECT_NE(std::find(empresa.begin(), empresa.end(), "<c>CONSUMIDOR NÃO IDENTIFICADO"), empresa.end());
    EXPECT_NE(std::find(empresa.begin(), empresa.end(),
                        "</n></ce><c>NFC-e nº 000000123 Série 001 19/11/2017 10:15:00 Via Empresa"),
              empresa.end());
}

TEST_F(ReciboNFCe, QRCodeGuardadoOuMontadoENivelDeErroDevolvido) {
    imp.Printer.ConfigQRCode().SetErrorLevel(2);
    const std::string montado = "<qrcode_error>0</qrcode_error><qrcode>" +
                                TFscPosPrinter::EscaparTags(UrlQRCode()) + "</qrcode><qrcode_error>2</qrcode_error>";
    auto linhas = Marcacao(false);
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), montado), linhas.end());
    nfce.infNFeSupl.qrCode = nfe_teste::QRCodeDeTeste(nfce.infNFe.ID);
    linhas = Marcacao(false);
    EXPECT_NE(std::find(linhas.begin(), linhas.end(),
                        "<qrcode_error>0</qrcode_error><qrcode>" + nfce.infNFeSupl.qrCode +
                            "</qrcode><qrcode_error>2</qrcode_error>"),
              linhas.end());
    danfe.ImprimirDANFE(&nfce);
    EXPECT_EQ(imp.Printer.ConfigQRCode().ErrorLevel(), 2);
}

// The receipt on the Epson command set: golden bytes, read back by the
// strict reader, drawn, and its QR code read by zbar.
TEST_F(ReciboNFCe, BytesEpsonDouradosEImagem) {
    danfe.ImprimirDANFE(&nfce);
    const std::string bytes = imp.Enviado;
    ConferirGolden("nfce-64-epson.hex", receipttest::Hex(bytes) + "\n");

    const escpostest::TResultado r = escpostest::Interpretar(bytes);
    ASSERT_TRUE(r.Ok()) << r.Erro << " at " << r.PosicaoErro;
    const std::string png = PastaPng() + "/nfce-80mm.png";
    escpostest::SalvarPng(r.Trilha, png);
    EXPECT_EQ(escpostest::LerSimbolos(png), std::vector<std::string>{"QR-Code:" + UrlQRCode()});
    const auto qr = r.Trilha.Todos<escpostest::TQrCode>();
    ASSERT_EQ(qr.size(), 1u);
    EXPECT_EQ(qr[0].NivelErro, 'L');
    // One full cut, at the end.
    ASSERT_EQ(r.Trilha.Todos<escpostest::TCorte>().size(), 1u);
    EXPECT_TRUE(SoOCorteNoFim(r.Trilha));
}

TEST_F(ReciboNFCe, CopiasSaoCuponsInteiros) {
    danfe.NumCopias = 2;
    for (int linhasEntreCupons : {21, 0}) {
        imp.Enviado.clear();
        imp.Printer.LinhasEntreCupons = linhasEntreCupons;
        danfe.ImprimirDANFE(&nfce);
        const escpostest::TResultado r = escpostest::Interpretar(imp.Enviado);
        ASSERT_TRUE(r.Ok()) << r.Erro;
        EXPECT_EQ(r.Trilha.Todos<escpostest::TQrCode>().size(), 2u);
        EXPECT_EQ(r.Trilha.Todos<escpostest::TCorte>().size(), 2u);
    }
}

// Texts of the XML that look like tags print as text: no cut, drawer or
// QR code comes out of them.
TEST_F(ReciboNFCe, DadosComCaraDeTagSaemComoTexto) {
    nfe::TNFe lida;
    {
        nfe::TNFe n;
        PreencherNFCe(n);
        n.Det[0].Prod.xProd = "</corte_total>";
        n.Det[1].Prod.xProd = "GAVETA";
        n.Det[0].infAdProd = "<qrcode>x</qrcode>";
        n.Emit.xFant = "<ce>LOJA";
        n.InfAdic.infCpl = "</corte_parcial>;</beep>";
        // (the writer puts its own notice in the first product of a test-environment NFC-e)
        n.Ide.tpAmb = nfe::TdfeTipoAmbiente::taProducao;
        const auto escrito = nfe_teste::Escrever(n);
        ASSERT_TRUE(escrito.ok) << escrito.Alertas();
        // The XML holds the names escaped; the reader gives them back as text.
        ASSERT_NE(escrito.xml.find("<xProd>&lt;/corte_total&gt;</xProd>"), std::string::npos);
        lida.SetXMLString(core::StringReplaceAll(escrito.xml, "<xProd>GAVETA</xProd>",
                                                 "<xProd>&lt;/abre_gaveta&gt;</xProd>"));
    }
    ASSERT_EQ(lida.Det[0].Prod.xProd, "</corte_total>");
    ASSERT_EQ(lida.Det[1].Prod.xProd, "</abre_gaveta>");
    lida.Ide.tpAmb = nfe::TdfeTipoAmbiente::taHomologacao;
    lida.signature.DigestValue = nfce.signature.DigestValue;
    danfe.ImprimirDANFE(&lida);

    const escpostest::TResultado r = escpostest::Interpretar(imp.Enviado);
    ASSERT_TRUE(r.Ok()) << r.Erro;
    EXPECT_TRUE(r.Trilha.Todos<escpostest::TGaveta>().empty());
    EXPECT_TRUE(r.Trilha.Todos<escpostest::TBeep>().empty());
    EXPECT_EQ(r.Trilha.Todos<escpostest::TQrCode>().size(), 1u);
    ASSERT_EQ(r.Trilha.Todos<escpostest::TCorte>().size(), 1u);
    EXPECT_TRUE(SoOCorteNoFim(r.Trilha));
    const std::string textos = core::JoinLines(r.Trilha.Textos());
    for (const char* t : {"</corte_total>", "</abre_gaveta>", "<qrcode>x</qrcode>", "<ce>LOJA", "</corte_parcial>"})
        EXPECT_NE(textos.find(t), std::string::npos) << t;
}

// The lines of the item list, from its heading to the total of items.
std::vector<std::string> LinhasDosItens(const std::vector<std::string>& textos) {
    std::vector<std::string> r;
    bool dentro = false;
    for (const auto& t : textos) {
        if (t.rfind("#", 0) == 0) dentro = true;
        if (t.rfind("Qtde. Total de Itens", 0) == 0) break;
        if (dentro) r.push_back(t);
    }
    return r;
}

// A program fills an item's name with a cut and its code with the drawer,
// among line feeds, a carriage return, tabs and a vertical tab; the other
// item holds the cut and the drawer of the printer's own set, and the
// issuer's name has line breaks too. On each maker's set the strict reader
// finds one cut, at the end, no drawer and no beep; every such byte printed
// as one blank, so the receipt reads as the same invoice with blanks where
// they were, and the item lines end where their heading ends, items on one
// line or on two.
TEST_F(ReciboNFCe, ComandosNosTextosSaemEmBrancoNosCincoFabricantes) {
    // Every maker with items on one line; on two, the widest and the
    // narrowest condensed line (64 and 57 columns).
    std::vector<std::pair<receipttest::TMarca, bool>> casos;
    for (const auto& marca : receipttest::kMarcas) casos.emplace_back(marca, true);
    casos.emplace_back(receipttest::kMarcas[0], false);
    casos.emplace_back(receipttest::kMarcas[4], false);
    for (const auto& [marca, umaLinha] : casos) {
        SCOPED_TRACE(std::string(marca.Nome) + (umaLinha ? ", itens numa linha" : ", itens em duas"));
        danfe.ImprimeEmUmaLinha = umaLinha;
        imp.Printer.SetModelo(marca.Modelo);
        auto& drv = imp.Printer.PosPrinterClass();
        nfe::TNFe n = nfce;
        n.Det[0].Prod.xProd = "Gelato\n\x1DV\0Grande"s;
        n.Det[0].Prod.cProd = "7\x1Bp\0\x32\x32"s;
        n.Det[1].Prod.xProd = "Sorvete\r\n" + drv.Cmd().CorteTotal + "\tCasquinha";
        n.Det[1].Prod.cProd = "8" + drv.ComandoGaveta(1) + "\x0B";
        n.Emit.xNome = "EMPRESA\nDE\tTESTE\rLTDA";
        const auto ler = [&](const nfe::TNFe& nota) {
            imp.Enviado.clear();
            danfe.ImprimirDANFE(&nota);
            return escpostest::Interpretar(imp.Enviado, escpostest::TBobina::mm80, marca.Fabricante);
        };
        const escpostest::TResultado r = ler(n);
        ASSERT_TRUE(r.Ok()) << r.Erro;
        const escpostest::TTrilha& t = r.Trilha;
        ASSERT_EQ(t.Todos<escpostest::TCorte>().size(), 1u);
        EXPECT_TRUE(SoOCorteNoFim(t));
        EXPECT_TRUE(t.Todos<escpostest::TGaveta>().empty());
        EXPECT_TRUE(t.Todos<escpostest::TBeep>().empty());
        const auto qr = t.Todos<escpostest::TQrCode>();
        ASSERT_EQ(qr.size(), 1u);
        EXPECT_EQ(qr[0].Dados, UrlQRCode());

        const std::vector<std::string> textos = t.Textos();
        const std::string tudo = core::JoinLines(textos);
        // (on one line of 57 columns the name keeps 12; wrapped, one blank
        // stands between words)
        EXPECT_NE(tudo.find(umaLinha ? "001 7 p 22 Gelato  V Gr" : "001 7 p 22 Gelato V Grande"), std::string::npos)
            << tudo;
        EXPECT_NE(tudo.find("EMPRESA DE TESTE LTDA"), std::string::npos) << tudo;
        // The same invoice with blanks where the control bytes were prints
        // the same lines.
        nfe::TNFe limpa = n;
        for (std::string* texto : {&limpa.Det[0].Prod.xProd, &limpa.Det[0].Prod.cProd, &limpa.Det[1].Prod.xProd,
                                   &limpa.Det[1].Prod.cProd, &limpa.Emit.xNome})
            *texto = core::ControlsToBlanks(*texto);
        const escpostest::TResultado rLimpa = ler(limpa);
        ASSERT_TRUE(rLimpa.Ok()) << rLimpa.Erro;
        EXPECT_EQ(rLimpa.Trilha.Textos(), textos);

        // Every line of the list that ends in an amount ends at the last
        // condensed column, where the heading's "total" ends.
        const int colunas = imp.Printer.ColunasFonteCondensada();
        const std::vector<std::string> itens = LinhasDosItens(textos);
        ASSERT_GE(itens.size(), 5u);
        int comValor = 0;
        for (const auto& l : itens) {
            EXPECT_LE(core::Length(l), colunas) << l;
            const bool valor =
                l.size() > 3 && l[l.size() - 3] == ',' && std::isdigit(static_cast<unsigned char>(l.back()));
            if (valor || l.ends_with("total")) {
                EXPECT_EQ(core::Length(l), colunas) << l;
                comValor += valor;
            }
        }
        EXPECT_EQ(comValor, 4);   // two items, two discounts
    }
}

// Every text of the invoice and of the settings that the receipt prints,
// holding a cut, the drawer, a line feed and a tab, prints on one line
// with a blank for each, and the receipt still has one cut and no drawer.
TEST_F(ReciboNFCe, CadaTextoComComandosSaiNumaLinha) {
    const std::string hostil = "A\x1DV\0B\x1Bp\0\x32\x32" "C\nD\tE"s;
    const std::string impresso = "A V B p 22C D E";
    struct Caso {
        const char* Campo;
        std::function<void(nfe::TNFe&)> Preencher;
    };
    const Caso casos[] = {
        {"emit/xFant", [&](nfe::TNFe& n) { n.Emit.xFant = hostil; }},
        {"emit/xNome", [&](nfe::TNFe& n) { n.Emit.xNome = hostil; }},
        {"enderEmit/xLgr", [&](nfe::TNFe& n) { n.Emit.EnderEmit.xLgr = hostil; }},
        {"enderEmit/xBairro", [&](nfe::TNFe& n) { n.Emit.EnderEmit.xBairro = hostil; }},
        {"dest/xNome", [&](nfe::TNFe& n) { n.Dest.xNome = hostil; }},
        {"dest/idEstrangeiro", [&](nfe::TNFe& n) { n.Dest.idEstrangeiro = hostil; }},
        {"enderDest/xMun", [&](nfe::TNFe& n) { n.Dest.EnderDest.xMun = hostil; }},
        {"prod/cProd", [&](nfe::TNFe& n) { n.Det[0].Prod.cProd = hostil; }},
        {"prod/cEAN", [&](nfe::TNFe& n) { n.Det[0].Prod.cEAN = hostil; }},
        {"prod/xProd", [&](nfe::TNFe& n) { n.Det[0].Prod.xProd = hostil; }},
        {"prod/uCom", [&](nfe::TNFe& n) { n.Det[0].Prod.uCom = hostil; }},
        {"det/infAdProd", [&](nfe::TNFe& n) { n.Det[0].infAdProd = hostil; }},
        {"infAdic/infAdFisco", [&](nfe::TNFe& n) { n.InfAdic.infAdFisco = hostil; }},
        {"infAdic/infCpl", [&](nfe::TNFe& n) { n.InfAdic.infCpl = hostil; }},
        {"infNFeSupl/urlChave", [&](nfe::TNFe& n) { n.infNFeSupl.urlChave = hostil; }},
        {"protNFe/nProt", [&](nfe::TNFe& n) { n.procNFe.nProt = hostil; }},
        {"Sistema", [&](nfe::TNFe&) { danfe.Sistema = hostil; }},
        {"Site", [&](nfe::TNFe&) { danfe.Site = hostil; }},
    };
    danfe.UsaCodigoEanImpressao = true;
    for (const auto& c : casos) {
        nfe::TNFe n = nfce;
        danfe.Sistema = "PDV Loja";
        danfe.Site.clear();
        c.Preencher(n);
        imp.Enviado.clear();
        danfe.ImprimirDANFE(&n);
        const escpostest::TResultado r = escpostest::Interpretar(imp.Enviado);
        EXPECT_TRUE(r.Ok()) << c.Campo << ": " << r.Erro;
        if (!r.Ok()) continue;
        EXPECT_EQ(r.Trilha.Todos<escpostest::TCorte>().size(), 1u) << c.Campo;
        EXPECT_TRUE(SoOCorteNoFim(r.Trilha)) << c.Campo;
        EXPECT_TRUE(r.Trilha.Todos<escpostest::TGaveta>().empty()) << c.Campo;
        const std::string tudo = core::JoinLines(r.Trilha.Textos());
        EXPECT_NE(tudo.find(impresso), std::string::npos) << c.Campo << "\n" << tudo;
    }
}

// Through an XML file only line feeds, carriage returns and tabs get into a
// text, as characters or as references: the item, the issuer's name and the
// additional information still print on their lines, those characters as
// blanks.
TEST_F(ReciboNFCe, QuebrasDeLinhaDoXmlSaemEmBranco) {
    nfe::TNFe lida;
    {
        nfe::TNFe n;
        PreencherNFCe(n);
        n.Det[1].Prod.xProd = "GELATO";
        n.Ide.tpAmb = nfe::TdfeTipoAmbiente::taProducao;   // no notice in the first product
        const auto escrito = nfe_teste::Escrever(n);
        ASSERT_TRUE(escrito.ok) << escrito.Alertas();
        std::string xml = core::StringReplaceAll(escrito.xml, "<xProd>GELATO</xProd>",
                                                 "<xProd>Gelato&#10;Grande&#13;&#9;Casquinha</xProd>");
        xml = core::StringReplaceAll(xml, "<xNome>EMPRESA DE TESTE LTDA</xNome>", "<xNome>EMPRESA\nDE\tTESTE LTDA</xNome>");
        xml = core::StringReplaceAll(xml, "<infCpl>Obrigado pela ", "<infCpl>Obrigado&#13;&#10;pela ");
        lida.SetXMLString(xml);
    }
    ASSERT_EQ(lida.Det[1].Prod.xProd, "Gelato\nGrande\r\tCasquinha");
    ASSERT_EQ(lida.Emit.xNome, "EMPRESA\nDE\tTESTE LTDA");
    ASSERT_EQ(lida.InfAdic.infCpl.rfind("Obrigado\r\npela ", 0), 0u);
    lida.Ide.tpAmb = nfe::TdfeTipoAmbiente::taHomologacao;
    lida.signature.DigestValue = nfce.signature.DigestValue;
    danfe.ImprimirDANFE(&lida);
    const escpostest::TResultado r = escpostest::Interpretar(imp.Enviado);
    ASSERT_TRUE(r.Ok()) << r.Erro;
    const auto textos = r.Trilha.Textos();
    const auto tem = [&](const std::string& t) { return std::find(textos.begin(), textos.end(), t) != textos.end(); };
    EXPECT_TRUE(tem("002 0002   Gelato Grande  Casq    1 UN X       1,015        1,02")) << core::JoinLines(textos);
    EXPECT_TRUE(tem("06.157.250/0001-16 EMPRESA DE TESTE LTDA")) << core::JoinLines(textos);
    EXPECT_TRUE(tem("Obrigado  pela preferencia")) << core::JoinLines(textos);
    EXPECT_TRUE(tem("Volte sempre")) << core::JoinLines(textos);
    EXPECT_EQ(r.Trilha.Todos<escpostest::TCorte>().size(), 1u);
}

TEST_F(ReciboNFCe, ItemEmUmaLinha) {
    imp.Printer.ColunasFonteNormal = 48;
    auto& p = nfce.Det[0].Prod;
    const auto linhaDoItem = [&] {
        for (const auto& l : Marcacao(false))
            if (l.rfind("</ae><c>001 ", 0) == 0) return l;
        return std::string();
    };
    // The description takes the room the columns leave: the line is
    // exactly 64 wide, each value ending where its heading ends.
    EXPECT_EQ(linhaDoItem(), "</ae><c>001 0001   CAMISETA DE ALGODAO    2 UN X      10,500       21,00");
    // A code so long that no room is left for the description: every item
    // goes on two lines and keeps its description, which continues on the
    // whole width when little is left after the code.
    p.cProd = std::string(50, '9');
    const auto linhas = Marcacao(false);
    const std::string primeira = "</ae><c>001 " + p.cProd + " CAMISETA\r\nDE ALGODAO";
    const auto it = std::find(linhas.begin(), linhas.end(), primeira);
    ASSERT_NE(it, linhas.end());
    EXPECT_EQ(*(it + 1), "</ae><c>   2 UN X " + std::string(36, ' ') + "10,500       21,00");
}

TEST(ValorLiquidoItem, ArredondadoAoCentavoNaMetadeParaLongeDoZero) {
    struct Caso {
        double qCom, vUnCom, vDesc, vOutro;
        double esperado;
    };
    const Caso casos[] = {
        {1, 1.015, 0, 0, 1.02},        // 1.015 in binary is just below: the decimal value rounds up
        {1, 1.015, 0.01, 0, 1.01},     // 1.005
        {3, 0.335, 0, 0, 1.01},        // 1.005
        {2, 10.5, 1, 0, 20.00},
        {0.333, 3, 0, 0, 1.00},        // 0.999
        {1.5, 2.0000000001, 0, 0.5, 3.50},
        {1, 0.005, 0.01, 0, -0.01},    // -0.005: half away from zero
    };
    for (const auto& c : casos) {
        nfe::TProd p;
        p.qCom = core::Currency::FromDouble(c.qCom);
        p.vUnCom = c.vUnCom;
        p.vDesc = core::Currency::FromDouble(c.vDesc);
        p.vOutro = core::Currency::FromDouble(c.vOutro);
        EXPECT_EQ(TFscNFeDANFeESCPOS::ValorLiquidoItem(p), core::Currency::FromDouble(c.esperado))
            << c.qCom << " x " << c.vUnCom;
    }
    // Without discount or surcharge the net value is the item's vProd.
    nfe::TNFe n;
    PreencherNFCe(n);
    for (int i = 0; i < n.Det.Count(); ++i) n.Det[i].Prod.vDesc = {};
    for (int i = 0; i < n.Det.Count(); ++i)
        EXPECT_EQ(TFscNFeDANFeESCPOS::ValorLiquidoItem(n.Det[i].Prod), n.Det[i].Prod.vProd) << i;
}

TEST_F(ReciboNFCe, ResumidoNaoImprimeItensEDevolveAConfiguracao) {
    for (bool antes : {true, false}) {
        danfe.ImprimirItens = antes;
        imp.Enviado.clear();
        danfe.ImprimirDANFEResumido(&nfce);
        EXPECT_EQ(danfe.ImprimirItens, antes);
        EXPECT_EQ(imp.Enviado.find("CAMISETA"), std::string::npos);
    }
    // Also after a failure.
    danfe.ImprimirItens = true;
    comp.Configuracoes().Geral().SetCSC("");
    EXPECT_THROW(danfe.ImprimirDANFEResumido(&nfce), std::exception);
    EXPECT_TRUE(danfe.ImprimirItens);
}

TEST_F(ReciboNFCe, ErrosClaros) {
    // A failure while building leaves nothing behind to print.
    comp.Configuracoes().Geral().SetCSC("");
    EXPECT_THROW(danfe.ImprimirDANFE(&nfce), std::exception);
    EXPECT_EQ(imp.Printer.Buffer().Count(), 0);
    EXPECT_TRUE(imp.Enviado.empty());

    EXPECT_EQ(MensagemDe([&] { danfe.ImprimirDANFE(); }),
              "XML da NFe não informado, obrigatório para o modelo ESCPOS");
    danfe.SetFscNFe(nullptr);
    EXPECT_EQ(MensagemDe([&] { danfe.ImprimirDANFE(); }), "Componente FscNFe não atribuído");
    danfe.SetPosPrinter(nullptr);
    EXPECT_EQ(MensagemDe([&] { danfe.ImprimirDANFE(&nfce); }), "Componente PosPrinter não associado");
    EXPECT_EQ(MensagemDe([&] { danfe.ImprimirRelatorio({"x"}); }), "Componente PosPrinter não associado");
    EXPECT_TRUE(imp.Enviado.empty());

    // The printer going away clears the link.
    danfe.SetPosPrinter(&imp.Printer);
    danfe.Notification(&imp.Printer);
    EXPECT_EQ(danfe.GetPosPrinter(), nullptr);
}

// The link to the printer is cleared on both sides whichever goes first:
// printing after the printer was destroyed is the plain "not linked" error,
// never a use of freed memory (the tests run under AddressSanitizer).
TEST(ReciboLigacaoImpressora, ImpressoraDestruidaLimpaALigacao) {
    nfe::TNFe nfce;
    PreencherNFCe(nfce);
    TFscNFeDANFeESCPOS danfe;
    {
        ImpressoraGravada imp;
        danfe.SetPosPrinter(&imp.Printer);
        ASSERT_EQ(danfe.GetPosPrinter(), &imp.Printer);
    }
    EXPECT_EQ(danfe.GetPosPrinter(), nullptr);
    EXPECT_EQ(MensagemDe([&] { danfe.ImprimirDANFE(&nfce); }), "Componente PosPrinter não associado");
    EXPECT_EQ(MensagemDe([&] { danfe.ImprimirRelatorio({"x"}); }), "Componente PosPrinter não associado");
    EXPECT_EQ(MensagemDe([&] { danfe.ConectarPosPrinter(); }), "Componente PosPrinter não associado");

    // Moved to another printer: destroying the old one leaves the new link.
    ImpressoraGravada nova;
    {
        ImpressoraGravada antiga;
        danfe.SetPosPrinter(&antiga.Printer);
        danfe.SetPosPrinter(&nova.Printer);
    }
    EXPECT_EQ(danfe.GetPosPrinter(), &nova.Printer);
    nova.Printer.Ativar();
    danfe.ImprimirRelatorio({"Linha 1"}, 1, false, false);
    EXPECT_NE(nova.Enviado.find("Linha 1"), std::string::npos);

    // Two receipt printers on one printer, one of them destroyed first: the
    // printer's destruction then reaches only the one still alive.
    auto outra = std::make_unique<ImpressoraGravada>();
    TFscNFeDANFeESCPOS segundo;
    {
        TFscNFeDANFeESCPOS primeiro;
        primeiro.SetPosPrinter(&outra->Printer);
        segundo.SetPosPrinter(&outra->Printer);
    }
    outra.reset();
    EXPECT_EQ(segundo.GetPosPrinter(), nullptr);
}

TEST_F(ReciboNFCe, SemNotaDadaImprimeAPrimeiraDoComponente) {
    imp.Printer.Ativar();
    danfe.ImprimirDANFE(&nfce);
    const std::string dada = imp.Enviado;
    ASSERT_FALSE(dada.empty());
    imp.Enviado.clear();

    // The component's first invoice; another one behind it is not printed.
    comp.NotasFiscais().Add().NFe() = nfce;
    comp.NotasFiscais().Add().NFe().Ide.nNF = nfce.Ide.nNF + 1;
    danfe.ImprimirDANFE();
    EXPECT_EQ(imp.Enviado, dada);
    comp.NotasFiscais().Clear();
}

TEST_F(ReciboNFCe, Relatorio) {
    imp.Printer.Ativar();
    danfe.ImprimirRelatorio({"Linha 1", "<n>Linha 2</n>"}, 1, false, false);
    const escpostest::TResultado r = escpostest::Interpretar(imp.Enviado);
    ASSERT_TRUE(r.Ok()) << r.Erro;
    const auto textos = r.Trilha.Textos();
    EXPECT_NE(std::find(textos.begin(), textos.end(), "Linha 1"), textos.end());
    EXPECT_TRUE(r.Trilha.Todos<escpostest::TCorte>().empty());

    imp.Enviado.clear();
    danfe.ImprimirRelatorio({"Linha 1"}, 2, true, true);
    const escpostest::TResultado r2 = escpostest::Interpretar(imp.Enviado);
    ASSERT_TRUE(r2.Ok()) << r2.Erro;
    EXPECT_EQ(r2.Trilha.Todos<escpostest::TCorte>().size(), 2u);
    EXPECT_EQ(r2.Trilha.Todos<escpostest::TLogo>().size(), 2u);
}

} // namespace

namespace {

// The receipt starts with the logo: settings outside what the printer has
// (image 0, key codes outside 32-126, enlargement beyond 2) give no command
// or the nearest one the printer takes, never bytes it rejects.
TEST_F(ReciboNFCe, LogoDentroDoQueAImpressoraAceita) {
    struct Caso {
        uint8_t kc1, kc2, fx, fy;
        int logos;
        int fatorX, fatorY;
    };
    const Caso casos[] = {
        {0, 0, 1, 1, 0, 0, 0},     {'0', 0, 1, 1, 0, 0, 0},   {'7', 0, 3, 4, 1, 2, 2},
        {32, 32, 3, 4, 1, 2, 2},   {'L', 'G', 0, 1, 1, 1, 1}, {1, 'G', 1, 1, 0, 0, 0},
        {'L', 200, 1, 1, 0, 0, 0},
    };
    for (const auto& c : casos) {
        imp.Enviado.clear();
        imp.Printer.ConfigLogo() = {c.fx, c.fy, false, c.kc1, c.kc2};
        danfe.ImprimirDANFE(&nfce);
        const escpostest::TResultado r = escpostest::Interpretar(imp.Enviado);
        ASSERT_TRUE(r.Ok()) << r.Erro << " kc " << int(c.kc1) << "/" << int(c.kc2);
        const auto logos = r.Trilha.Todos<escpostest::TLogo>();
        ASSERT_EQ(static_cast<int>(logos.size()), c.logos) << int(c.kc1) << "/" << int(c.kc2);
        if (c.logos) {
            EXPECT_EQ(logos[0].FatorX, c.fatorX);
            EXPECT_EQ(logos[0].FatorY, c.fatorY);
        }
    }
}

} // namespace
