// Closing groups of the invoice writer: totals, billing, payments, transport,
// additional information, export, purchase and sugar cane, group by group
// and, signed, as whole invoices against the official schemas.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Text.h"
#include "nfe/document/dfeNFeW.h"
#include "platform/dfessl/DFeSSLXml.h"
#include "tests/nfe/document/NFeTestBuilder.h"

using namespace nfe;
using core::Currency;

namespace {

Currency C(double v) { return Currency::FromDouble(v); }

// The using-declarations make the group methods callable from the tests, so each group can be
// written by itself. They still name the members of TNFeW, so &EscritorFechamento::GerarGrupoPag
// has the type void (TNFeW::*)() and fits TMetodo without a cast. A new group needs its own using
// line here before a test can pass it to Grupo::Escrever.
class EscritorFechamento : public TNFeW {
public:
    using TNFeW::TNFeW;
    using TNFeW::GerarGrupoCana;
    using TNFeW::GerarGrupoCobr;
    using TNFeW::GerarGrupoCompra;
    using TNFeW::GerarGrupoExporta;
    using TNFeW::GerarGrupoInfAdic;
    using TNFeW::GerarGrupoPag;
    using TNFeW::GerarGrupoTotal;
    using TNFeW::GerarGrupoTransp;
};

using TMetodo = void (TNFeW::*)();

// Holds one invoice and the alerts of its last writing. A test sets the fields it cares about,
// calls Escrever with one group method, compares the returned XML and then asks about the alerts.
// Fields left untouched keep the model's defaults, and several expected strings rely on that.
struct Grupo {
    TNFe nfe;
    std::vector<std::string> alertas;

    // The layout version decides which tags and alerts come out, so it has to be given. The model
    // defaults to 55; the payment tests on layout 3.10 pass 65.
    explicit Grupo(double versao, int modelo = 55) {
        nfe.infNFe.SetVersao(versao);
        nfe.Ide.modelo = modelo;
    }
    // A new writer is built on each call, so a test may change nfe and write again without output
    // or alerts of the first run mixing in. The options are changed before the group method runs,
    // or they would have no effect on it. The alerts are copied out because the writer ends with
    // the call.
    std::string Escrever(TMetodo metodo, std::function<void(dfeNFeW::TGeradorOpcoes&)> opcoes = {}) {
        EscritorFechamento w(nfe);
        if (opcoes) opcoes(w.Opcoes);
        (w.*metodo)();
        alertas = w.Gerador.ListaDeAlertas;
        return w.Gerador.ArquivoFormatoXML;
    }
    // Joins the alerts one per line, for the text shown when an expectation fails.
    std::string Alertas() const {
        std::string r;
        for (const auto& a : alertas) r += a + "\n";
        return r;
    }
    // Position of the first alert holding every fragment; -1 when none.
    int Alerta(std::initializer_list<std::string> trechos) const {
        // The fragments must all stand in the same alert: a tag in one alert and the message in
        // another do not match. The index follows the order of the writer's list, so two results
        // can be compared to tell which alert was raised first.
        for (size_t i = 0; i < alertas.size(); ++i) {
            bool todos = true;
            for (const auto& t : trechos) todos = todos && alertas[i].find(t) != std::string::npos;
            if (todos) return static_cast<int>(i);
        }
        return -1;
    }
    bool TemAlerta(std::initializer_list<std::string> trechos) const { return Alerta(trechos) >= 0; }
};

size_t Contar(const std::string& s, const std::string& parte) { return nfe_teste::Contar(s, parte); }

// ---------------------------------------------------------------------------
// total

TEST(Total, ICMSTotPorLeiaute) {
    // The same totals go into three layouts, so any difference between the expected texts comes
    // from the layout alone. vICMSUFDest gets 1.50 on purpose: layout 2.00 has to leave the tag
    // out although the model holds a value.
    auto preencher = [](TNFe& n) {
        TICMSTot& t = n.Total.ICMSTot;
        t.vBC = C(100);
        t.vICMS = C(18);
        t.vICMSUFDest = C(1.5);
        t.vProd = C(100);
        t.vNF = C(100);
        t.vTotTrib = C(30);
    };
    // The end of the group is kept in two pieces because layout 4.00 puts vIPIDevol between vIPI
    // and vPIS. The older layouts join the pieces directly.
    const std::string fim = "<vProd>100.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc>"
                            "<vII>0.00</vII><vIPI>0.00</vIPI>";
    const std::string fim2 = "<vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>100.00</vNF>"
                             "<vTotTrib>30.00</vTotTrib></ICMSTot></total>";
    Grupo v200(2.0);
    preencher(v200.nfe);
    EXPECT_EQ(v200.Escrever(&EscritorFechamento::GerarGrupoTotal),
              "<total><ICMSTot><vBC>100.00</vBC><vICMS>18.00</vICMS><vBCST>0.00</vBCST><vST>0.00</vST>" + fim + fim2);
    // Layout 3.10 puts vICMSDeson, vFCPUFDest and vICMSUFDest between vICMS and vBCST. The first
    // two are written as 0.00 although nobody set them: these totals are not dropped for being
    // zero.
    Grupo v310(3.1);
    preencher(v310.nfe);
    EXPECT_EQ(v310.Escrever(&EscritorFechamento::GerarGrupoTotal),
              "<total><ICMSTot><vBC>100.00</vBC><vICMS>18.00</vICMS><vICMSDeson>0.00</vICMSDeson>"
              "<vFCPUFDest>0.00</vFCPUFDest><vICMSUFDest>1.50</vICMSUFDest><vBCST>0.00</vBCST><vST>0.00</vST>" +
                  fim + fim2);
    // Layout 4.00 keeps the tags of 3.10 and adds vFCP before vBCST, vFCPST and vFCPSTRet after
    // vST, and vIPIDevol in the seam between the two end pieces. A complete group must also raise
    // no alert.
    Grupo v400(4.0);
    preencher(v400.nfe);
    EXPECT_EQ(v400.Escrever(&EscritorFechamento::GerarGrupoTotal),
              "<total><ICMSTot><vBC>100.00</vBC><vICMS>18.00</vICMS><vICMSDeson>0.00</vICMSDeson>"
              "<vFCPUFDest>0.00</vFCPUFDest><vICMSUFDest>1.50</vICMSUFDest><vFCP>0.00</vFCP><vBCST>0.00</vBCST>"
              "<vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet>" +
                  fim + "<vIPIDevol>0.00</vIPIDevol>" + fim2);
    EXPECT_TRUE(v400.alertas.empty()) << v400.Alertas();
}

TEST(Total, ServicosERetencoes) {
    Grupo g(3.1);
    g.nfe.Total.ISSQNtot.vServ = C(150);
    // The "none" regime gives no cRegTrib tag, so the expected group closes right after dCompet.
    g.nfe.Total.ISSQNtot.cRegTrib = TdfeRegTribISSQN::RTISSNenhum;
    g.nfe.Total.retTrib.vIRRF = C(10);
    const std::string xml = g.Escrever(&EscritorFechamento::GerarGrupoTotal);
    // An unset date of the service still gives its required tag, with an
    // alert.
    EXPECT_NE(xml.find("</ICMSTot><ISSQNtot><vServ>150.00</vServ><dCompet/></ISSQNtot>"
                       "<retTrib><vIRRF>10.00</vIRRF></retTrib></total>"),
              std::string::npos)
        << xml;
    EXPECT_TRUE(g.TemAlerta({"ID:W22a/dCompet", "Nenhum valor informado"})) << g.Alertas();

    // The same invoice is completed and written again. The date comes out as 2017-11-19, the
    // deduction now has a tag, and the regime RTISSMEI is written as code 5.
    g.nfe.Total.ISSQNtot.dCompet = core::EncodeDate(2017, 11, 19);
    g.nfe.Total.ISSQNtot.vDeducao = C(5);
    g.nfe.Total.ISSQNtot.cRegTrib = TdfeRegTribISSQN::RTISSMEI;
    EXPECT_NE(g.Escrever(&EscritorFechamento::GerarGrupoTotal)
                  .find("<ISSQNtot><vServ>150.00</vServ><dCompet>2017-11-19</dCompet><vDeducao>5.00</vDeducao>"
                        "<cRegTrib>5</cRegTrib></ISSQNtot>"),
              std::string::npos);

    // In layout 2.00 the group carries vServ here and nothing else: the deduction of 5.00 set in
    // the model has no tag, and the missing date gives no empty dCompet as it does from 3.10.
    Grupo v200(2.0);
    v200.nfe.Total.ISSQNtot.vServ = C(150);
    v200.nfe.Total.ISSQNtot.vDeducao = C(5);
    EXPECT_NE(v200.Escrever(&EscritorFechamento::GerarGrupoTotal).find("<ISSQNtot><vServ>150.00</vServ></ISSQNtot>"),
              std::string::npos);

    // With every service and retention value at zero, neither optional group is opened, while
    // ICMSTot is still written.
    Grupo vazio(4.0);
    const std::string semGrupos = vazio.Escrever(&EscritorFechamento::GerarGrupoTotal);
    EXPECT_EQ(semGrupos.find("ISSQNtot"), std::string::npos);
    EXPECT_EQ(semGrupos.find("retTrib"), std::string::npos);

    // From 3.10 any value of the group opens it: a deduction alone is
    // written, not dropped.
    Grupo soDeducao(4.0);
    soDeducao.nfe.Total.ISSQNtot.vDeducao = C(5);
    soDeducao.nfe.Total.ISSQNtot.dCompet = core::EncodeDate(2017, 11, 19);
    EXPECT_NE(soDeducao.Escrever(&EscritorFechamento::GerarGrupoTotal)
                  .find("<ISSQNtot><dCompet>2017-11-19</dCompet><vDeducao>5.00</vDeducao>"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// cobr

TEST(Cobranca, FaturaEDuplicatas) {
    // Instalments alone open cobr, with no fat group in front. The due dates are day 19 + j, so j
    // = 1 gives 2017-12-20 and j = 2 gives 2017-12-21.
    Grupo soDup(4.0);
    for (int j = 1; j <= 2; ++j) {
        auto& d = soDup.nfe.Cobr.Dup.Add();
        d.nDup = "00" + std::to_string(j);
        d.dVenc = core::EncodeDate(2017, 12, 19 + j);
        d.vDup = C(10.5);
    }
    EXPECT_EQ(soDup.Escrever(&EscritorFechamento::GerarGrupoCobr),
              "<cobr><dup><nDup>001</nDup><dVenc>2017-12-20</dVenc><vDup>10.50</vDup></dup>"
              "<dup><nDup>002</nDup><dVenc>2017-12-21</dVenc><vDup>10.50</vDup></dup></cobr>");

    Grupo fat(3.1);
    fat.nfe.Cobr.Fat.nFat = "F-1";
    fat.nfe.Cobr.Fat.vOrig = C(21);
    fat.nfe.Cobr.Fat.vLiq = C(21);
    EXPECT_EQ(fat.Escrever(&EscritorFechamento::GerarGrupoCobr),
              "<cobr><fat><nFat>F-1</nFat><vOrig>21.00</vOrig><vLiq>21.00</vLiq></fat></cobr>");

    // An invoice number made of blanks counts as empty. With no instalment either, the method
    // returns no text at all, not an empty cobr.
    Grupo nada(4.0);
    nada.nfe.Cobr.Fat.nFat = "   ";
    EXPECT_EQ(nada.Escrever(&EscritorFechamento::GerarGrupoCobr), "");
}

TEST(Cobranca, MaisDe120DuplicatasTodasEscritasEUmAlerta) {
    Grupo g(4.0);
    // One entry above the limit of 120. Just vDup is set, and the single alert expected below also
    // shows that the missing number and due date raise none of their own. The excess entry is
    // reported but still written, so 121 groups are counted.
    for (int j = 0; j < 121; ++j) g.nfe.Cobr.Dup.Add().vDup = C(1);
    const std::string xml = g.Escrever(&EscritorFechamento::GerarGrupoCobr);
    EXPECT_EQ(Contar(xml, "<dup>"), 121u);
    ASSERT_EQ(g.alertas.size(), 1u) << g.Alertas();
    EXPECT_TRUE(g.TemAlerta({"ID:Y07/dup", "Máximo 120"}));
}

// ---------------------------------------------------------------------------
// pag

void DoisPagamentos(TNFe& n) {
    // Appends to the list and does not clear it. A caller whose invoice may already hold payments
    // clears it first, as the whole-invoice cases do; otherwise the counts and the positions used
    // afterwards would shift. The second payment carries every card field, and the change of 5.00
    // belongs to the list, not to a payment.
    auto& dinheiro = n.pag.Add();
    dinheiro.tPag = TdfeFormaPagamento::fpDinheiro;
    dinheiro.vPag = C(20);
    auto& cartao = n.pag.Add();
    cartao.tPag = TdfeFormaPagamento::fpCartaoCredito;
    cartao.vPag = C(10);
    cartao.tpIntegra = TtpIntegra::tiPagIntegrado;
    cartao.CNPJ = "11222333000181";
    cartao.tBand = TdfeBandeiraCartao::bcVisa;
    cartao.cAut = "123456";
    n.pag.vTroco = C(5);
}

TEST(Pagamento, FormaPorLeiaute) {
    const std::string cartao = "<tPag>03</tPag><vPag>10.00</vPag><card><tpIntegra>1</tpIntegra>"
                               "<CNPJ>11222333000181</CNPJ><tBand>01</tBand><cAut>123456</cAut></card>";
    // In layout 4.00 one pag encloses a detPag for each payment and ends with the change. The card
    // text is shared with the 3.10 check below, as its content is the same in both.
    Grupo v400(4.0);
    DoisPagamentos(v400.nfe);
    EXPECT_EQ(v400.Escrever(&EscritorFechamento::GerarGrupoPag),
              "<pag><detPag><tPag>01</tPag><vPag>20.00</vPag></detPag><detPag>" + cartao +
                  "</detPag><vTroco>5.00</vTroco></pag>");
    EXPECT_TRUE(v400.alertas.empty()) << v400.Alertas();

    // In layout 3.10 each payment is a pag of its own, with no detPag inside. The change of 5.00
    // held by the model has no tag there and is left out.
    Grupo v310(3.1, 65);
    DoisPagamentos(v310.nfe);
    EXPECT_EQ(v310.Escrever(&EscritorFechamento::GerarGrupoPag),
              "<pag><tPag>01</tPag><vPag>20.00</vPag></pag><pag>" + cartao + "</pag>");

    // Without payments layout 3.10 writes nothing and raises no alert, unlike 4.00, where the
    // empty group is still opened.
    Grupo v310Vazio(3.1, 65);
    EXPECT_EQ(v310Vazio.Escrever(&EscritorFechamento::GerarGrupoPag), "");
    EXPECT_TRUE(v310Vazio.alertas.empty());
}

TEST(Pagamento, SemPagamentosEm400AlertaPoisOGrupoExigeUm) {
    Grupo g(4.0);
    EXPECT_EQ(g.Escrever(&EscritorFechamento::GerarGrupoPag), "<pag></pag>");
    EXPECT_TRUE(g.TemAlerta({"ID:YA01a/detPag", "Nenhum valor informado"})) << g.Alertas();

    // A change value with no payment is still written, inside a pag that has no detPag.
    Grupo troco(4.0);
    troco.nfe.pag.vTroco = C(2);
    EXPECT_EQ(troco.Escrever(&EscritorFechamento::GerarGrupoPag), "<pag><vTroco>2.00</vTroco></pag>");
}

TEST(Pagamento, GrupoDoCartao) {
    // One row gives a payment and the card text expected from it. esperado is searched as a
    // fragment, so it may stop before the end of the group. versao stands last with a default, so
    // rows for 4.00 can omit it.
    struct Caso {
        TdfeFormaPagamento forma;
        std::string cnpj;
        TtpIntegra integracao;
        std::string esperado;   // the card group, or "" for none
        bool alerta;
        double versao = 4.0;
    };
    using enum TdfeFormaPagamento;
    // What opens the card group is a CNPJ or an integration type; a debit card with neither gets
    // none. No row sets tBand, yet tBand 01 comes out wherever a full group with a CNPJ is listed,
    // so 01 is what an untouched brand gives. When the integration type alone opens the group, no
    // brand follows.
    const std::vector<Caso> casos = {
        {fpCartaoDebito, "", TtpIntegra::tiNaoInformado, "", false},
        {fpCartaoDebito, "", TtpIntegra::tiPagNaoIntegrado, "<card><tpIntegra>2</tpIntegra></card>", false},
        {fpCartaoDebito, "11222333000181", TtpIntegra::tiNaoInformado,
         "<card><tpIntegra/><CNPJ>11222333000181</CNPJ><tBand>01</tBand></card>", true},
        // From 4.00 the group goes with any payment that carries one (PIX,
        // boleto ...); before it only with a card.
        {fpDinheiro, "11222333000181", TtpIntegra::tiPagIntegrado,
         "<card><tpIntegra>1</tpIntegra><CNPJ>11222333000181</CNPJ><tBand>01</tBand></card>", false},
        {fpDinheiro, "11222333000181", TtpIntegra::tiPagIntegrado, "", false, 3.1},
        {fpPagamentoInstantaneo, "", TtpIntegra::tiPagNaoIntegrado, "<card><tpIntegra>2</tpIntegra></card>", false},
        // Before 4.00 the integration type is optional: unset, it is left out.
        {fpCartaoDebito, "11222333000181", TtpIntegra::tiNaoInformado,
         "<card><CNPJ>11222333000181</CNPJ><tBand>01</tBand></card>", false, 3.1},
        {fpCartaoDebito, "11222333000181", TtpIntegra::tiPagIntegrado,
         "<card><tpIntegra>1</tpIntegra><CNPJ>11222333000181</CNPJ>", false, 3.1},
    };
    for (const auto& c : casos) {
        // The model stays 55 even for the 3.10 rows, and the group method writes the payment all
        // the same. Whether a model takes payments at all is settled outside this method, as the
        // counts in FechamentoCompleto show.
        Grupo g(c.versao);
        auto& p = g.nfe.pag.Add();
        p.tPag = c.forma;
        p.vPag = C(1);
        p.CNPJ = c.cnpj;
        p.tpIntegra = c.integracao;
        const std::string xml = g.Escrever(&EscritorFechamento::GerarGrupoPag);
        SCOPED_TRACE(xml);
        if (c.esperado.empty()) {
            EXPECT_EQ(xml.find("<card>"), std::string::npos);
        } else {
            EXPECT_NE(xml.find(c.esperado), std::string::npos);
        }
        // Comparing with c.alerta checks both directions: the rows marked false fail if the alert
        // appears without cause.
        EXPECT_EQ(g.TemAlerta({"ID:YA04a/tpIntegra", "Nenhum valor informado"}), c.alerta) << g.Alertas();
    }
}

TEST(Pagamento, MaisDe100Pagamentos) {
    Grupo g(4.0);
    // One payment above the limit of 100. As with the instalments, all 101 are written and the
    // excess is only reported.
    for (int j = 0; j < 101; ++j) g.nfe.pag.Add().vPag = C(1);
    const std::string xml = g.Escrever(&EscritorFechamento::GerarGrupoPag);
    EXPECT_EQ(Contar(xml, "<detPag>"), 101u);
    EXPECT_TRUE(g.TemAlerta({"ID:YA01/pag", "Máximo 100"})) << g.Alertas();
}

// ---------------------------------------------------------------------------
// transp

TEST(Transporte, SemDadosSoModalidade) {
    Grupo g(4.0);
    // The freight mode is always part of the group, here as code 9. With no carrier, vehicle or
    // volume nothing follows it.
    g.nfe.Transp.modFrete = TdfeModalidadeFrete::mfSemFrete;
    EXPECT_EQ(g.Escrever(&EscritorFechamento::GerarGrupoTransp), "<transp><modFrete>9</modFrete></transp>");
    EXPECT_TRUE(g.alertas.empty());
}

TEST(Transporte, Transportadora) {
    // One row gives the state registration as typed, whether the option ValidarInscricoes is on,
    // the tag expected and whether an alert must come.
    struct Caso {
        std::string ie;
        bool validar;
        std::string trechoIE;   // "" when no IE tag is expected
        bool alerta;
    };
    // Blanks and punctuation are removed before writing, and "isento" becomes upper case. The last
    // two rows hold the same number, whose final digit is wrong for SP. The weights 3, 2, 10, 9,
    // 8, 7, 6, 5, 4, 3, 2 over 11004249011 add up to 125, which leaves 4 when divided by 11, so
    // 110042490114 passes and 110042490115 does not. With the option off the wrong number is
    // written without an alert.
    const std::vector<Caso> casos = {
        {"ISENTO", true, "<IE>ISENTO</IE>", false},
        {" isento ", false, "<IE>ISENTO</IE>", false},   // exempt in any letter case
        {"110.042.490.114", true, "<IE>110042490114</IE>", false},
        {"110042490115", true, "<IE>110042490115</IE>", true},
        {"110042490115", false, "<IE>110042490115</IE>", false},
    };
    for (const auto& c : casos) {
        Grupo g(4.0);
        TTransporta& t = g.nfe.Transp.Transporta;
        t.CNPJCPF = "11.222.333/0001-81";
        t.xNome = "TRANSPORTADORA TESTE";
        t.IE = c.ie;
        t.xEnder = "RUA A, 1";
        t.xMun = "SAO PAULO";
        // The state matters to the registration check: the rule for the check digits differs from
        // state to state, and the numbers in the table are made for SP.
        t.UF = "SP";
        const std::string xml =
            g.Escrever(&EscritorFechamento::GerarGrupoTransp, [&](auto& o) { o.ValidarInscricoes = c.validar; });
        SCOPED_TRACE(c.ie + (c.validar ? " com conferência" : ""));
        EXPECT_NE(xml.find("<transporta><CNPJ>11222333000181</CNPJ><xNome>TRANSPORTADORA TESTE</xNome>"),
                  std::string::npos);
        EXPECT_NE(xml.find("<xEnder>RUA A, 1</xEnder><xMun>SAO PAULO</xMun><UF>SP</UF></transporta>"),
                  std::string::npos);
        if (c.trechoIE.empty()) {
            EXPECT_EQ(xml.find("<IE>"), std::string::npos) << xml;
        } else {
            EXPECT_NE(xml.find(c.trechoIE), std::string::npos) << xml;
        }
        EXPECT_EQ(g.TemAlerta({"ID:X07/IE", "Conteúdo inválido"}), c.alerta) << g.Alertas();
    }
}

TEST(Transporte, UFDaTransportadora) {
    Grupo semUF(4.0);
    semUF.nfe.Transp.Transporta.xNome = "TRANSPORTADORA";
    // A blank state counts as not given: no tag and no alert. That differs from the unknown state
    // "XX" below, which is written as given and reported.
    semUF.nfe.Transp.Transporta.UF = "  ";
    EXPECT_EQ(semUF.Escrever(&EscritorFechamento::GerarGrupoTransp).find("<UF>"), std::string::npos);
    EXPECT_TRUE(semUF.alertas.empty());

    Grupo invalida(4.0);
    // Eleven digits select the CPF tag; the fourteen of the previous test select CNPJ.
    invalida.nfe.Transp.Transporta.CNPJCPF = "11144477735";
    invalida.nfe.Transp.Transporta.UF = "XX";
    const std::string xml = invalida.Escrever(&EscritorFechamento::GerarGrupoTransp);
    EXPECT_NE(xml.find("<transporta><CPF>11144477735</CPF><UF>XX</UF></transporta>"), std::string::npos) << xml;
    EXPECT_TRUE(invalida.TemAlerta({"ID:X10/UF", "Conteúdo inválido"})) << invalida.Alertas();
}

TEST(Transporte, RetencaoSoComMunicipio) {
    Grupo g(4.0);
    // The municipality alone is enough to open the group. Its amounts are then written as 0.00,
    // and the CFOP, which has no default, comes out as an empty tag with an alert.
    g.nfe.Transp.retTransp.cMunFG = 3550308;
    const std::string xml = g.Escrever(&EscritorFechamento::GerarGrupoTransp);
    EXPECT_NE(xml.find("<retTransp><vServ>0.00</vServ><vBCRet>0.00</vBCRet><pICMSRet>0.00</pICMSRet>"
                       "<vICMSRet>0.00</vICMSRet><CFOP/><cMunFG>3550308</cMunFG></retTransp>"),
              std::string::npos)
        << xml;
    EXPECT_TRUE(g.TemAlerta({"ID:X16/CFOP"})) << g.Alertas();
    EXPECT_FALSE(g.TemAlerta({"ID:X17/cMunFG"})) << g.Alertas();

    Grupo municipio(4.0);
    // The dot of "5.353" is dropped, giving 5353. The municipality 1234567 is refused by the check
    // but still written, so the document shows what the model holds.
    municipio.nfe.Transp.retTransp.CFOP = "5.353";
    municipio.nfe.Transp.retTransp.cMunFG = 1234567;
    EXPECT_NE(municipio.Escrever(&EscritorFechamento::GerarGrupoTransp).find("<CFOP>5353</CFOP><cMunFG>1234567"),
              std::string::npos);
    EXPECT_TRUE(municipio.TemAlerta({"ID:X17/cMunFG", "Conteúdo inválido"})) << municipio.Alertas();
}

TEST(Transporte, VeiculoSoComRNTC) {
    // From 4.00 the vehicle's UF is optional: none is written without one.
    Grupo g(4.0);
    g.nfe.Transp.veicTransp.RNTC = "RNTC-1";
    EXPECT_NE(g.Escrever(&EscritorFechamento::GerarGrupoTransp)
                  .find("<veicTransp><placa/><RNTC>RNTC-1</RNTC></veicTransp>"),
              std::string::npos);
    EXPECT_TRUE(g.TemAlerta({"ID:X19/placa", "Nenhum valor informado"})) << g.Alertas();
    EXPECT_FALSE(g.TemAlerta({"ID:X20/UF", "Nenhum valor informado"})) << g.Alertas();

    // Layout 3.10 requires the vehicle's state, so its absence gives an empty tag. That single
    // empty value raises two alerts for X20, one for the missing value and one for the invalid
    // content.
    Grupo v310(3.1);
    v310.nfe.Transp.veicTransp.RNTC = "RNTC-1";
    EXPECT_NE(v310.Escrever(&EscritorFechamento::GerarGrupoTransp)
                  .find("<veicTransp><placa/><UF/><RNTC>RNTC-1</RNTC></veicTransp>"),
              std::string::npos);
    EXPECT_TRUE(v310.TemAlerta({"ID:X20/UF", "Nenhum valor informado"})) << v310.Alertas();
    EXPECT_TRUE(v310.TemAlerta({"ID:X20/UF", "Conteúdo inválido"})) << v310.Alertas();
}

TEST(Transporte, SeisReboquesAlertaAntesDeTodos) {
    Grupo g(4.0);
    for (int j = 0; j < 6; ++j) {
        auto& r = g.nfe.Transp.Reboque.Add();
        r.placa = "ABC123" + std::to_string(j);
        // Only the last trailer, at index 5, has an unknown state, which gives one alert from the
        // entries to compare with the alert about their number.
        r.UF = j == 5 ? "ZZ" : "SP";
    }
    const std::string xml = g.Escrever(&EscritorFechamento::GerarGrupoTransp);
    EXPECT_EQ(Contar(xml, "<reboque>"), 6u);
    const int contagem = g.Alerta({"ID:X22/reboque", "Máximo 5"});
    const int uf = g.Alerta({"ID:X24/UF", "Conteúdo inválido"});
    ASSERT_GE(contagem, 0) << g.Alertas();
    ASSERT_GE(uf, 0) << g.Alertas();
    // The limit is checked before the trailers are written one by one, so its alert has the lower
    // index. Both indexes are first asserted to be found, because -1 would make the comparison
    // meaningless.
    EXPECT_LT(contagem, uf);
}

TEST(Transporte, VolumesComLacres) {
    Grupo g(3.1);
    auto& v1 = g.nfe.Transp.Vol.Add();
    v1.qVol = 2;
    v1.esp = "CAIXA";
    v1.marca = "ACME";
    v1.nVol = "1-2";
    v1.pesoL = C(10.5);
    v1.pesoB = C(11);
    v1.Lacres.Add().nLacre = "L1";
    v1.Lacres.Add().nLacre = "L2";
    // An untouched volume is still written, with its quantity as 0 and no other tag. For the first
    // one, weights take three decimals, so 10.5 becomes 10.500, and every seal gets a lacres group
    // of its own.
    g.nfe.Transp.Vol.Add();
    EXPECT_EQ(g.Escrever(&EscritorFechamento::GerarGrupoTransp),
              "<transp><modFrete>0</modFrete><vol><qVol>2</qVol><esp>CAIXA</esp><marca>ACME</marca>"
              "<nVol>1-2</nVol><pesoL>10.500</pesoL><pesoB>11.000</pesoB><lacres><nLacre>L1</nLacre></lacres>"
              "<lacres><nLacre>L2</nLacre></lacres></vol><vol><qVol>0</qVol></vol></transp>");
    EXPECT_TRUE(g.alertas.empty()) << g.Alertas();
}

TEST(Transporte, VeiculoVagaoEBalsaSaoAlternativos) {
    Grupo vagao(4.0);
    vagao.nfe.Transp.vagao = "V-1";
    EXPECT_EQ(vagao.Escrever(&EscritorFechamento::GerarGrupoTransp),
              "<transp><modFrete>0</modFrete><vagao>V-1</vagao></transp>");
    EXPECT_TRUE(vagao.alertas.empty());

    // The trailer comes before the wagon in the output whatever the order in which they were set.
    Grupo ambos(4.0);
    ambos.nfe.Transp.vagao = "V-1";
    ambos.nfe.Transp.Reboque.Add().placa = "ABC1234";
    ambos.nfe.Transp.Reboque.Items(0).UF = "SP";
    // Everything the model holds is written, and the conflict is reported.
    EXPECT_EQ(ambos.Escrever(&EscritorFechamento::GerarGrupoTransp),
              "<transp><modFrete>0</modFrete><reboque><placa>ABC1234</placa><UF>SP</UF></reboque>"
              "<vagao>V-1</vagao></transp>");
    EXPECT_TRUE(ambos.TemAlerta({"ID:X25a/vagao"})) << ambos.Alertas();
}

// ---------------------------------------------------------------------------
// infAdic

TEST(InformacoesAdicionais, PresencaDoGrupo) {
    Grupo vazio(4.0);
    // Spaces and tabs alone do not count as text, so neither field opens the group.
    vazio.nfe.InfAdic.infAdFisco = "  ";
    vazio.nfe.InfAdic.infCpl = "\t";
    EXPECT_EQ(vazio.Escrever(&EscritorFechamento::GerarGrupoInfAdic), "");

    Grupo processo(4.0);
    auto& p = processo.nfe.InfAdic.procRef.Add();
    p.nProc = "PROC-1";
    p.indProc = TdfeIndicadorProcesso::ipOutros;
    EXPECT_EQ(processo.Escrever(&EscritorFechamento::GerarGrupoInfAdic),
              "<infAdic><procRef><nProc>PROC-1</nProc><indProc>9</indProc></procRef></infAdic>");
}

TEST(InformacoesAdicionais, ObservacoesComNomeAparadoECodificado) {
    Grupo g(4.0);
    g.nfe.InfAdic.infCpl = "OBRIGADO";
    auto& c1 = g.nfe.InfAdic.obsCont.Add();
    // The name of an observation is an attribute, not a tag. It is trimmed first, so "  ab  "
    // becomes ab, and its quotation mark, ampersand and less-than sign are written as entities.
    c1.xCampo = "  ab  ";
    c1.xTexto = "texto 1";
    auto& c2 = g.nfe.InfAdic.obsCont.Add();
    c2.xCampo = "a\"b&c<d";
    c2.xTexto = "texto 2";
    auto& f = g.nfe.InfAdic.obsFisco.Add();
    f.xCampo = "  ab  ";
    f.xTexto = "texto 3";
    const std::string xml = g.Escrever(&EscritorFechamento::GerarGrupoInfAdic);
    EXPECT_EQ(xml, "<infAdic><infCpl>OBRIGADO</infCpl><obsCont xCampo=\"ab\"><xTexto>texto 1</xTexto></obsCont>"
                   "<obsCont xCampo=\"a&quot;b&amp;c&lt;d\"><xTexto>texto 2</xTexto></obsCont>"
                   "<obsFisco xCampo=\"ab\"><xTexto>texto 3</xTexto></obsFisco></infAdic>");
    EXPECT_TRUE(g.alertas.empty()) << g.Alertas();

    // The attribute with its entities parses back to the name as given.
    std::string erro;
    auto doc = platform::dfessl_detail::LerXmlSeguro(xml, erro);
    ASSERT_TRUE(doc) << erro;
    // The steps follow the expected text: the first child of infAdic is infCpl, the next is the
    // obsCont named ab, and the one after it has the special characters. The writer puts no white
    // space between tags, so no text node shifts the count.
    xmlNode* obs = xmlDocGetRootElement(doc.get())->children->next->next;
    // xmlGetProp returns a new string with the entities resolved. The caller owns it, hence the
    // xmlFree after the comparison; when the attribute is missing the result is null and the
    // assertion ends the test first.
    xmlChar* valor = xmlGetProp(obs, BAD_CAST "xCampo");
    ASSERT_NE(valor, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(valor), "a\"b&c<d");
    xmlFree(valor);
}

TEST(InformacoesAdicionais, TamanhoDoNomeDaObservacao) {
    Grupo g(4.0);
    // A name of 21 characters is over the limit. It is reported under ZO5 and written whole, not
    // cut. The observation for the tax office has no name at all: it gets an empty attribute and
    // its own code, ZO8.
    g.nfe.InfAdic.obsCont.Add().xCampo = std::string(21, 'X');
    g.nfe.InfAdic.obsCont.Items(0).xTexto = "T";
    g.nfe.InfAdic.obsFisco.Add().xTexto = "T";
    const std::string xml = g.Escrever(&EscritorFechamento::GerarGrupoInfAdic);
    EXPECT_NE(xml.find("<obsCont xCampo=\"" + std::string(21, 'X') + "\">"), std::string::npos);
    EXPECT_NE(xml.find("<obsFisco xCampo=\"\">"), std::string::npos);
    EXPECT_TRUE(g.TemAlerta({"ID:ZO5/xCampo", "Tamanho maior que o máximo permitido"})) << g.Alertas();
    EXPECT_TRUE(g.TemAlerta({"ID:ZO8/xCampo", "Nenhum valor informado"})) << g.Alertas();
}

TEST(InformacoesAdicionais, OnzeObservacoesAlertaAntesDeTodas) {
    Grupo g(4.0);
    for (int j = 0; j < 11; ++j) {
        auto& o = g.nfe.InfAdic.obsCont.Add();
        o.xCampo = "C" + std::to_string(j);
        // Only the eleventh text is empty, so the alert Z06 comes from an entry and can be
        // compared with the alert Z04 about the number of entries.
        o.xTexto = j == 10 ? "" : "T";
    }
    const std::string xml = g.Escrever(&EscritorFechamento::GerarGrupoInfAdic);
    EXPECT_EQ(Contar(xml, "<obsCont "), 11u);
    const int contagem = g.Alerta({"ID:Z04/obsCont", "Máximo 10"});
    const int texto = g.Alerta({"ID:Z06/xTexto"});
    ASSERT_GE(contagem, 0) << g.Alertas();
    // This also fails when the text alert is missing: texto would be -1, and contagem is already
    // known to be 0 or more.
    EXPECT_LT(contagem, texto);
}

// ---------------------------------------------------------------------------
// exporta, compra, cana

TEST(Exportacao, CamposPorLeiaute) {
    // Layout 4.00 ignores UFembarq, so the state given there does not fill UFSaidaPais. That tag
    // is written empty and raises both the missing-value and the invalid-content alert.
    Grupo v400(4.0);
    v400.nfe.exporta.xLocExporta = "PORTO DE SANTOS";
    v400.nfe.exporta.UFembarq = "SP";
    EXPECT_EQ(v400.Escrever(&EscritorFechamento::GerarGrupoExporta),
              "<exporta><UFSaidaPais/><xLocExporta>PORTO DE SANTOS</xLocExporta></exporta>");
    EXPECT_TRUE(v400.TemAlerta({"ID:ZA02/UFSaidaPais", "Nenhum valor informado"})) << v400.Alertas();
    EXPECT_TRUE(v400.TemAlerta({"ID:ZA02/UFSaidaPais", "Conteúdo inválido"})) << v400.Alertas();

    // Both pairs of fields are filled, and layout 2.00 writes the boarding pair alone, without the
    // two exit fields.
    Grupo v200(2.0);
    v200.nfe.exporta.UFembarq = "SP";
    v200.nfe.exporta.xLocEmbarq = "SANTOS";
    v200.nfe.exporta.UFSaidaPais = "RJ";
    v200.nfe.exporta.xLocExporta = "RIO";
    EXPECT_EQ(v200.Escrever(&EscritorFechamento::GerarGrupoExporta),
              "<exporta><UFEmbarq>SP</UFEmbarq><xLocEmbarq>SANTOS</xLocEmbarq></exporta>");

    Grupo semDados(3.1);
    semDados.nfe.exporta.UFembarq = "SP";   // a field of the older layout only
    EXPECT_EQ(semDados.Escrever(&EscritorFechamento::GerarGrupoExporta), "");
}

TEST(Compra, SoQuandoHaTexto) {
    Grupo g(4.0);
    g.nfe.compra.xPed = "PED-1";
    EXPECT_EQ(g.Escrever(&EscritorFechamento::GerarGrupoCompra), "<compra><xPed>PED-1</xPed></compra>");
    Grupo vazio(4.0);
    vazio.nfe.compra.xNEmp = " ";
    EXPECT_EQ(vazio.Escrever(&EscritorFechamento::GerarGrupoCompra), "");
}

// Appends two days and one deduction whose figures agree: 1.5 + 3.0 gives 4.5 for the month, 10
// before it makes 14.5 in all, and 100 less the deduction of 1 leaves 99. Tests that add more
// entries afterwards have to count these in.
void CanaCompleta(TCana& c) {
    c.safra = "2017/2018";
    c.ref = "11/2017";
    for (int d = 1; d <= 2; ++d) {
        auto& f = c.fordia.Add();
        f.dia = d;
        f.qtde = C(1.5 * d);
    }
    c.qTotMes = 4.5;
    c.qTotAnt = 10;
    c.qTotGer = 14.5;
    auto& ded = c.deduc.Add();
    ded.xDed = "TAXA";
    ded.vDed = C(1);
    c.vFor = C(100);
    c.vTotDed = C(1);
    c.vLiqFor = C(99);
}

TEST(Cana, GrupoCompleto) {
    Grupo g(4.0);
    CanaCompleta(g.nfe.cana);
    // The day is an attribute of forDia, quantities take ten decimals and money takes two. A
    // complete group raises no alert.
    EXPECT_EQ(g.Escrever(&EscritorFechamento::GerarGrupoCana),
              "<cana><safra>2017/2018</safra><ref>11/2017</ref><forDia dia=\"1\"><qtde>1.5000000000</qtde></forDia>"
              "<forDia dia=\"2\"><qtde>3.0000000000</qtde></forDia><qTotMes>4.5000000000</qTotMes>"
              "<qTotAnt>10.0000000000</qTotAnt><qTotGer>14.5000000000</qTotGer><deduc><xDed>TAXA</xDed>"
              "<vDed>1.00</vDed></deduc><vFor>100.00</vFor><vTotDed>1.00</vTotDed><vLiqFor>99.00</vLiqFor></cana>");
    EXPECT_TRUE(g.alertas.empty()) << g.Alertas();
}

TEST(Cana, SoSafraAlertaOQueOLeiauteExige) {
    Grupo g(4.0);
    // The harvest alone opens the group, and the totals follow as zeros. A missing ref leaves an
    // empty tag, while missing days leave no tag at all: the alert ZC04 is the sole sign of them.
    g.nfe.cana.safra = "2017";
    EXPECT_EQ(g.Escrever(&EscritorFechamento::GerarGrupoCana),
              "<cana><safra>2017</safra><ref/><qTotMes>0.0000000000</qTotMes><qTotAnt>0.0000000000</qTotAnt>"
              "<qTotGer>0.0000000000</qTotGer><vFor>0.00</vFor><vTotDed>0.00</vTotDed><vLiqFor>0.00</vLiqFor></cana>");
    EXPECT_TRUE(g.TemAlerta({"ID:ZC03/ref", "Nenhum valor informado"})) << g.Alertas();
    EXPECT_TRUE(g.TemAlerta({"ID:ZC04/forDia", "Nenhum valor informado"})) << g.Alertas();

    Grupo vazio(4.0);
    vazio.nfe.cana.safra = "  ";
    EXPECT_EQ(vazio.Escrever(&EscritorFechamento::GerarGrupoCana), "");
}

TEST(Cana, ContagensAlertamAntesDasEntradas) {
    Grupo g(4.0);
    CanaCompleta(g.nfe.cana);
    // The helper already gave days 1 and 2 and one deduction. Days 3 to 32 make 32 entries, and
    // ten more deductions make 11, each one above its limit of 31 and 10.
    for (int d = 3; d <= 32; ++d) g.nfe.cana.fordia.Add().dia = d;
    for (int j = 0; j < 10; ++j) g.nfe.cana.deduc.Add().xDed = "D";
    const std::string xml = g.Escrever(&EscritorFechamento::GerarGrupoCana);
    EXPECT_EQ(Contar(xml, "<forDia "), 32u);
    EXPECT_EQ(Contar(xml, "<deduc>"), 11u);
    EXPECT_TRUE(g.TemAlerta({"ID:ZC04/forDia", "Máximo 31"})) << g.Alertas();
    EXPECT_TRUE(g.TemAlerta({"ID:ZC10/deduc", "Máximo 10"})) << g.Alertas();
}

// ---------------------------------------------------------------------------
// Whole invoices, signed and validated against the official schema of their
// layout. Wherever the writer raises no alert the schema must accept the
// document.

// Every closing group filled, in every model, layout and regime.
void TodosOsGruposDeFechamento(TNFe& n) {
    // The version is read from the invoice and later picks the export fields, so the invoice must
    // have been filled before this function is called.
    const double versao = n.infNFe.GetVersao();
    n.Total.retTrib.vRetPIS = C(0.35);
    n.Total.retTrib.vIRRF = C(1.5);
    n.Total.ISSQNtot.vPIS = C(0.1);
    n.Total.ISSQNtot.dCompet = nfe_teste::DataEmissao();
    n.Total.ISSQNtot.cRegTrib = TdfeRegTribISSQN::RTISSMEEPP;

    n.Transp.modFrete = TdfeModalidadeFrete::mfContaEmitente;
    TTransporta& t = n.Transp.Transporta;
    t.CNPJCPF = "11222333000181";
    t.xNome = "TRANSPORTADORA TESTE LTDA";
    t.IE = "110042490114";
    t.xEnder = "RUA DO PORTO, 100";
    t.xMun = "SAO PAULO";
    t.UF = "SP";
    n.Transp.retTransp.vServ = C(50);
    n.Transp.retTransp.vBCRet = C(50);
    // The retention agrees with itself: 12 % of 50.00 is 6.00.
    n.Transp.retTransp.pICMSRet = C(12);
    n.Transp.retTransp.vICMSRet = C(6);
    n.Transp.retTransp.CFOP = "5353";
    n.Transp.retTransp.cMunFG = 3550308;
    n.Transp.veicTransp.placa = "ABC1234";
    n.Transp.veicTransp.UF = "SP";
    n.Transp.veicTransp.RNTC = "12345678";
    for (const char* placa : {"DEF5678", "GHI9012"}) {
        auto& r = n.Transp.Reboque.Add();
        r.placa = placa;
        r.UF = "PR";
        r.RNTC = "87654321";
    }
    for (int j = 1; j <= 2; ++j) {
        auto& v = n.Transp.Vol.Add();
        v.qVol = j;
        v.esp = "CAIXA";
        v.marca = "ACME";
        v.nVol = std::to_string(j);
        v.pesoL = C(1.25 * j);
        v.pesoB = C(1.5 * j);
        v.Lacres.Add().nLacre = "LACRE-" + std::to_string(j);
    }

    // The invoice value of 21.00 is split into three instalments of 7.00, due on days 10, 20 and
    // 30 of the month.
    n.Cobr.Fat.nFat = "FAT-1";
    n.Cobr.Fat.vOrig = C(21);
    n.Cobr.Fat.vLiq = C(21);
    for (int j = 1; j <= 3; ++j) {
        auto& d = n.Cobr.Dup.Add();
        d.nDup = "00" + std::to_string(j);
        d.dVenc = core::EncodeDate(2017, 12, 10 * j);
        d.vDup = C(7);
    }

    // The prepared invoice can already hold payments, so the list is emptied first. Two payments
    // from the helper and the debit card make three, the number the test expects to find.
    n.pag.Clear();
    DoisPagamentos(n);
    auto& debito = n.pag.Add();
    debito.tPag = TdfeFormaPagamento::fpCartaoDebito;
    debito.vPag = C(1);
    debito.tpIntegra = TtpIntegra::tiPagNaoIntegrado;

    TInfAdic& inf = n.InfAdic;
    inf.infAdFisco = "Informação ao fisco";
    inf.infCpl = "Trocas em até 30 dias & sem custo";
    // Accents, an ampersand, quotation marks and angle brackets go through signing and schema
    // validation here, both in text and in an attribute. The blanks around " Regime " have to be
    // trimmed by the writer.
    for (const char* campo : {"Pedido", "Vendedor \"A\" & <B>"}) {
        auto& o = inf.obsCont.Add();
        o.xCampo = campo;
        o.xTexto = "Valor";
    }
    auto& fisco = inf.obsFisco.Add();
    fisco.xCampo = " Regime ";
    fisco.xTexto = "Especial";
    auto& proc = inf.procRef.Add();
    proc.nProc = "PROC-123";
    proc.indProc = TdfeIndicadorProcesso::ipJusticaFederal;

    // Each layout has its own pair of export fields. Filling the wrong pair would leave exporta
    // without data, and the group would not be written.
    if (versao >= 3.1) {
        n.exporta.UFSaidaPais = "SP";
        n.exporta.xLocExporta = "PORTO DE SANTOS";
        n.exporta.xLocDespacho = "RECINTO ALFANDEGADO";
    } else {
        n.exporta.UFembarq = "SP";
        n.exporta.xLocEmbarq = "PORTO DE SANTOS";
    }
    n.compra.xNEmp = "EMP-1";
    n.compra.xPed = "PED-1";
    n.compra.xCont = "CONT-1";
    CanaCompleta(n.cana);
}

class FechamentoCompleto : public ::testing::TestWithParam<nfe_teste::TCombinacao> {};

TEST_P(FechamentoCompleto, SemAlertasEValidoNoSchema) {
    const auto comb = GetParam();
    nfe_teste::FixarFusoHorario();
    TNFe nfe;
    nfe_teste::Preencher(nfe, comb);
    TodosOsGruposDeFechamento(nfe);

    const nfe_teste::TResultado r = nfe_teste::Escrever(nfe);
    EXPECT_TRUE(r.ok) << r.Alertas();
    std::string erros;
    EXPECT_TRUE(nfe_teste::AssinarEValidar(r.xml, comb.versao, erros)) << erros << "\n" << r.xml;

    // The groups stand in the layout's order.
    size_t ultima = 0;
    // pag is not in this list because some combinations do not have it; its counts are checked
    // below. A missing tag must stop the loop first, since npos is larger than any position and
    // would pass as being in order.
    for (const char* tag : {"<total>", "<transp>", "<cobr>", "<infAdic>", "<exporta>", "<compra>", "<cana>"}) {
        const size_t p = r.xml.find(tag);
        ASSERT_NE(p, std::string::npos) << tag;
        EXPECT_GT(p, ultima) << tag;
        ultima = p;
    }
    // Payments belong to every invoice of layout 4.00, and before it to model 65 alone. The three
    // payments then give one pag with three detPag in 4.00, three pag without detPag in model 65
    // of an older layout, and neither tag otherwise.
    const bool comPagamento = comb.versao >= 4 || comb.modelo == 65;
    EXPECT_EQ(nfe_teste::Contar(r.xml, "<pag>"), !comPagamento ? 0u : comb.versao >= 4 ? 1u : 3u);
    EXPECT_EQ(nfe_teste::Contar(r.xml, "<detPag>"), comb.versao >= 4 ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FechamentoCompleto, ::testing::ValuesIn(nfe_teste::TodasAsCombinacoes()),
                         [](const auto& info) { return nfe_teste::NomeCombinacao(info.param); });

// Cases whose alert marks a document the schema would refuse, and plain
// ones that must pass.
struct CasoDocumento {
    // The name becomes part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* nome;
    nfe_teste::TCombinacao comb;
    // Runs on an invoice that is already complete, so it needs to state only what makes the case
    // special.
    std::function<void(TNFe&)> preparar;
    std::string alerta;   // fragment of the expected alert; empty: none expected
};

// The names give the model and then the layout without its point: k55_310 is model 55 in layout
// 3.10.
const nfe_teste::TCombinacao k55_200{55, 2.0, TdfeCRT::crtRegimeNormal};
const nfe_teste::TCombinacao k55_310{55, 3.1, TdfeCRT::crtRegimeNormal};
const nfe_teste::TCombinacao k55_400{55, 4.0, TdfeCRT::crtRegimeNormal};
const nfe_teste::TCombinacao k65_400{65, 4.0, TdfeCRT::crtSimplesNacional};

std::vector<CasoDocumento> CasosDocumento() {
    return {
        {"pagamento_ausente_400", k55_400, [](TNFe& n) { n.pag.Clear(); }, "ID:YA01a/detPag"},
        {"NFCe_varios_pagamentos_com_troco", k65_400,
         [](TNFe& n) {
             // After the clearing, the helper's payments stand at positions 0 and 1, so the one
             // added next is Items(2).
             n.pag.Clear();
             DoisPagamentos(n);
             n.pag.Add().tPag = TdfeFormaPagamento::fpValeAlimentacao;
             n.pag.Items(2).vPag = C(2);
         },
         ""},
        {"cartao_sem_integracao", k65_400,
         [](TNFe& n) {
             // Changes the first payment of the prepared invoice to a card with a CNPJ and leaves
             // the integration type unset. Layout 4.00 requires that type, so the empty tpIntegra
             // must raise the alert and fail the schema.
             n.pag.Items(0).tPag = TdfeFormaPagamento::fpCartaoCredito;
             n.pag.Items(0).CNPJ = "11222333000181";
         },
         "ID:YA04a/tpIntegra"},
        {"transportadora_CPF_e_balsa", k55_310,
         [](TNFe& n) {
             // The punctuation is removed before the digits are counted, so this is written as a
             // CPF. The barge is the only means of transport given, hence no conflict alert.
             n.Transp.Transporta.CNPJCPF = "111.444.777-35";
             n.Transp.Transporta.xNome = "JOSE DA SILVA";
             n.Transp.Transporta.IE = "ISENTO";
             n.Transp.balsa = "BALSA-1";
         },
         ""},
        {"vagao_e_veiculo", k55_400,
         [](TNFe& n) {
             // Wagon and vehicle exclude each other in the layout, and both are filled with
             // otherwise good values so that the conflict is what the schema refuses.
             n.Transp.vagao = "V-1";
             n.Transp.veicTransp.placa = "ABC1234";
             n.Transp.veicTransp.UF = "SP";
         },
         "ID:X25a/vagao"},
        {"cana_so_com_safra", k55_400, [](TNFe& n) { n.cana.safra = "2017"; }, "ID:ZC03/ref"},
        {"exportacao_sem_UF", k55_310, [](TNFe& n) { n.exporta.xLocExporta = "PORTO"; }, "ID:ZA02/UFSaidaPais"},
        {"exportacao_200", k55_200,
         [](TNFe& n) {
             n.exporta.UFembarq = "SP";
             n.exporta.xLocEmbarq = "SANTOS";
         },
         ""},
        {"observacao_com_nome_vazio", k55_200,
         [](TNFe& n) {
             auto& o = n.InfAdic.obsCont.Add();
             o.xTexto = "T";
         },
         "ID:ZO5/xCampo"},
        {"observacao_com_nome_entre_brancos", k55_200,
         [](TNFe& n) {
             auto& o = n.InfAdic.obsCont.Add();
             o.xCampo = "  Campo  ";
             o.xTexto = "T";
         },
         ""},
        {"duplicatas_sem_fatura", k55_310,
         [](TNFe& n) {
             // An instalment with a value but no number, due date or invoice group is accepted in
             // layout 3.10.
             auto& d = n.Cobr.Dup.Add();
             d.vDup = C(21);
         },
         ""},
    };
}

// GoogleTest finds this function through the namespace of its argument, so it must stay in the
// same one as CasoDocumento. Without it a failing case would be printed as raw bytes instead of
// its name.
void PrintTo(const CasoDocumento& c, std::ostream* os) { *os << c.nome; }

class FechamentoNoDocumento : public ::testing::TestWithParam<CasoDocumento> {};

TEST_P(FechamentoNoDocumento, SemAlertaOSchemaAceita) {
    const CasoDocumento& c = GetParam();
    nfe_teste::FixarFusoHorario();
    TNFe nfe;
    nfe_teste::Preencher(nfe, c.comb);
    // The case's change comes after the standard filling, which would otherwise overwrite it or
    // leave Items(0) without a payment to change.
    c.preparar(nfe);

    const nfe_teste::TResultado r = nfe_teste::Escrever(nfe);
    if (c.alerta.empty()) {
        EXPECT_TRUE(r.ok) << r.Alertas();
    } else {
        EXPECT_TRUE(r.TemAlerta(c.alerta)) << r.Alertas();
    }
    std::string erros;
    const bool valido = nfe_teste::AssinarEValidar(r.xml, c.comb.versao, erros);
    // The branch follows the writer's own result and not the table, so both directions are held: a
    // document without alerts must pass the schema, and one with alerts must fail. A case whose
    // alert does not make the document invalid therefore has no place in this table.
    if (r.ok) {
        EXPECT_TRUE(valido) << erros << "\n" << r.xml;
    } else {
        // Each alert of this table stands for a form the schema refuses.
        EXPECT_FALSE(valido) << r.xml;
    }
}

INSTANTIATE_TEST_SUITE_P(Tabela, FechamentoNoDocumento, ::testing::ValuesIn(CasosDocumento()),
                         [](const auto& info) { return std::string(info.param.nome); });

} // namespace
