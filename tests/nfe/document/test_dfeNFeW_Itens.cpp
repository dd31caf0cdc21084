// Invoice writer: items (det, prod, NVE, CEST, DI/adi, detExport, rastro) and
// the special product groups (vehicle, medicine, weapon, fuel).
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/DateTime.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "tests/nfe/document/NFeTestBuilder.h"

using namespace nfe_teste;

namespace {

// A full 44-digit access key. The Exportacao table case must pass with no alert and against the
// schema, so a replacement has to be a key that both the writer and the schema accept in chNFe.
constexpr const char* kChaveManual2008 = "35080599999090910270550010000000015180051273";

// The import and export numbers are checked against the current year: the
// tests run "in" the emission month of their documents.
class RelogioFixo {
public:
    RelogioFixo() { core::SetClock([] { return core::EncodeDateTime(2017, 11, 19, 10, 0, 0); }); }
    ~RelogioFixo() { core::SetClock(nullptr); }
};

// The first number of the form prefixo + d (+ e) that the check accepts.
std::string ComDigito(const std::string& prefixo, int digitos, const std::function<bool(std::string_view)>& valido) {
    const int limite = digitos == 1 ? 10 : 100;
    for (int d = 0; d < limite; ++d) {
        std::string n = prefixo + (digitos == 1 ? std::to_string(d) : (d < 10 ? "0" : "") + std::to_string(d));
        if (valido(n)) return n;
    }
    // Nothing was accepted. The number still gets its full length, ending in zeros, so the caller
    // sees an ordinary alert about its content and not an error about its size.
    return prefixo + std::string(static_cast<size_t>(digitos), '0');
}

// Eight digits plus one check digit make nine. The leading 17 goes with the year set by
// RelogioFixo, so call this while the fixed clock is in force wherever a valid number matters.
std::string Drawback() { return ComDigito("17123456", 1, ValidarNumeroDrawback); }
// Eighteen digits plus two check digits make twenty. The prefix starts with 20171119, the same day
// that RelogioFixo sets.
std::string RECOPI() { return ComDigito("201711191015000001", 2, ValidarNumeroRECOPI); }

// Returns a reference into the document, so assignments through it change the invoice itself. The
// item at index i must already exist; index 0 is the one that Preencher supplies.
TProd& Produto(TNFe& nfe, int i = 0) { return nfe.Det[i].Prod; }

std::string Alertas(const TResultado& r) { return r.Alertas(); }

// ===========================================================================
// The document table of the item groups.

void Veiculo(TNFe& nfe) {
    TveicProd& v = Produto(nfe).veicProd;
    v.tpOP = TdfeTipoOperacao::toVendaConcessionaria;
    v.chassi = "9BWZZZ377VT004251";
    v.cCor = "0001";
    v.xCor = "BRANCO";
    v.pot = "110";
    v.Cilin = "1600";
    v.pesoL = "1050";
    v.pesoB = "1200";
    v.nSerie = "AB1234";
    v.tpComb = "16";
    v.nMotor = "CFZ123456";
    // Text, not a number: it reaches the XML with these four decimals as they stand, under the tag
    // CMT or, in layout 1.10, CMKG.
    v.CMT = "1500.0000";
    v.dist = "2470";
    v.anoMod = 2018;
    v.anoFab = 2017;
    v.tpPint = "S";
    v.tpVeic = 6;
    v.espVeic = 1;
    v.VIN = "N";
    v.condVeic = TdfeCondicaoVeiculo::cvAcabado;
    v.cMod = "123456";
    v.cCorDENATRAN = "16";
    v.lota = 5;
    v.tpRest = 0;
}

// Gives the same batch twice, in med and in rastro, so one preparation serves the old and the new
// layouts. The writer picks the place by version and leaves the other copy out without an alert.
void Medicamento(TNFe& nfe) {
    TProd& p = Produto(nfe);
    TmedCollectionItem& m = p.med.Add();
    m.cProdANVISA = "1234567890123";
    m.nLote = "L2017A";
    m.qLote = core::Currency::FromDouble(12.5);
    m.dFab = core::EncodeDate(2017, 1, 10);
    m.dVal = core::EncodeDate(2019, 1, 10);
    m.vPMC = core::Currency::FromDouble(35.9);
    // From 4.00 the batch travels in rastro.
    TrastroCollectionItem& r = p.rastro.Add();
    r.nLote = "L2017A";
    r.qLote = core::Currency::FromDouble(12.5);
    r.dFab = core::EncodeDate(2017, 1, 10);
    r.dVal = core::EncodeDate(2019, 1, 10);
    r.cAgreg = "AGR1";
}

// Two weapons that differ in type, serial and barrel number, so the group is tested as a repeated
// one and with both permitted and restricted use.
void Armas(TNFe& nfe) {
    for (int i = 0; i < 2; ++i) {
        TarmaCollectionItem& a = Produto(nfe).arma.Add();
        a.tpArma = i == 0 ? TdfeTipoArma::taUsoPermitido : TdfeTipoArma::taUsoRestrito;
        a.nSerie = "SER" + std::to_string(i);
        a.nCano = "CANO" + std::to_string(i);
        a.descr = "PISTOLA CALIBRE .380";
    }
}

// The figures agree with each other: the pump readings differ by 1040.5 - 1000.5 = 40, which is
// the CIDE base, and 40 x 0.1 gives the 4.00 of vCIDE. A nonzero cProdANP is what makes the writer
// emit comb, and a nonzero nBico does the same for encerrante.
void Combustivel(TNFe& nfe) {
    TComb& c = Produto(nfe).comb;
    c.cProdANP = 320102001;
    c.descANP = "GASOLINA C COMUM";
    c.pMixGN = core::Currency::FromDouble(12.5);
    c.CODIF = "123456789";
    c.qTemp = core::Currency::FromDouble(40.1234);
    c.UFcons = "SP";
    c.CIDE.qBCProd = core::Currency::FromInt(40);
    c.CIDE.vAliqProd = core::Currency::FromDouble(0.1);
    c.CIDE.vCIDE = core::Currency::FromInt(4);
    c.encerrante.nBico = 3;
    c.encerrante.nBomba = 1;
    c.encerrante.nTanque = 2;
    c.encerrante.vEncIni = core::Currency::FromDouble(1000.5);
    c.encerrante.vEncFin = core::Currency::FromDouble(1040.5);
}

// One import declaration with two additions. The sea route matters, since vAFRMM is written for it
// and left out for air transport; DIPorViaDeTransporteELeiaute starts from this data and changes
// the route.
void Importacao(TNFe& nfe) {
    TDICollectionItem& di = Produto(nfe).DI.Add();
    di.nDi = "170000000001";
    di.dDi = core::EncodeDate(2017, 11, 1);
    di.xLocDesemb = "PORTO DE SANTOS";
    di.UFDesemb = "SP";
    di.dDesemb = core::EncodeDate(2017, 11, 3);
    di.tpViaTransp = TdfeTipoViaTransp::tvMaritima;
    di.vAFRMM = core::Currency::FromDouble(25.5);
    di.tpIntermedio = TdfeTipoIntermedio::tiContaOrdem;
    di.CNPJ = kCNPJDestinatario;
    di.UFTerceiro = "RJ";
    di.cExportador = "EXP-001";
    for (int k = 1; k <= 2; ++k) {
        TAdiCollectionItem& a = di.adi.Add();
        // Both additions carry number 1 and are told apart by nSeqAdi, 1 and 2.
        a.nAdicao = 1;
        a.nSeqAdi = k;
        a.cFabricante = "FABRICANTE " + std::to_string(k);
        a.vDescDI = core::Currency::FromDouble(k);
    }
    // Just the second addition has a drawback number, so the table covers an adi with nDraw and
    // one without it.
    di.adi[1].nDraw = Drawback();
}

// Covers both shapes of detExport: the first entry has a registration and a key and so gets the
// exportInd block, the second has nothing but its drawback number and is written without that
// block.
void Exportacao(TNFe& nfe) {
    TdetExportCollectionItem& e = Produto(nfe).detExport.Add();
    e.nDraw = Drawback();
    e.nRE = "170000001001";
    e.chNFe = kChaveManual2008;
    e.qExport = core::Currency::FromDouble(1.5);
    Produto(nfe).detExport.Add().nDraw = Drawback();
}

void ClassificacaoFiscal(TNFe& nfe) {
    TProd& p = Produto(nfe);
    p.NVE.Add().NVE = "AA0001";
    p.NVE.Add().NVE = "BC1234";
    // Given with dots on purpose: the writer reduces it to 2803800. It must not be empty here,
    // because without a CEST the writer also leaves out indEscala and CNPJFab.
    p.CEST = "28.038.00";
    p.indEscala = TdfeIndEscala::ieRelevante;
    p.CNPJFab = kCNPJDestinatario;
    p.cBenef = "SP12345678";
    p.EXTIPI = "01";
}

// Adds items 2 and 3 as copies of the first and then changes them, so fields not named here keep
// the values from Preencher. The caller ends up with three items.
void VariosItens(TNFe& nfe) {
    for (int n = 2; n <= 3; ++n) {
        TDetCollectionItem& d = nfe.Det.Add();
        d.Assign(nfe.Det[0]);
        // The copy brings along the number of item 1, and a repeated number raises an alert, so it
        // has to be replaced.
        d.Prod.nItem = n;
        d.Prod.cProd = "000" + std::to_string(n);
        d.Prod.cEAN = "7891000315507";
        d.Prod.cEANTrib = "7891000315507";
        // One third has no finite decimal form, so the writer has to round it to the decimals that
        // the layout gives unit values.
        d.Prod.vUnCom = 1.0 / 3.0;
        d.Prod.vUnTrib = 1.0 / 3.0;
        d.Prod.vFrete = core::Currency::FromDouble(1.1);
        d.Prod.vSeg = core::Currency::FromDouble(0.5);
        d.Prod.vDesc = core::Currency::FromDouble(0.25);
        d.Prod.vOutro = core::Currency::FromDouble(0.01);
        d.Prod.xPed = "PED-99";
        d.Prod.nItemPed = "12";   // 1 to 6 digits
        d.Prod.nFCI = "B01F70AF-10BF-4B1F-848C-65FF57F616FE";
        // The ampersand makes the writer escape the text; left raw, it would break the XML that
        // the schema check reads.
        d.infAdProd = "ITEM " + std::to_string(n) + " & CIA";
    }
}

void ComRECOPI(TNFe& nfe) { Produto(nfe).nRECOPI = RECOPI(); }

// A row of the table: a name that becomes part of the test name, the lowest layout version it runs
// in, and the function that changes the filled invoice. The function is stored, not its result, so
// numbers such as Drawback() are worked out inside the test, under the fixed clock.
struct TCasoItem {
    const char* nome;
    double versaoMinima;
    std::function<void(TNFe&)> preparar;
};

std::vector<TCasoItem> CasosItens() {
    return {
        {"Veiculo", 2.0, Veiculo},
        {"Medicamento", 2.0, Medicamento},
        {"Armas", 2.0, Armas},
        {"Combustivel", 2.0, Combustivel},
        {"Importacao", 2.0, Importacao},
        {"Exportacao", 3.1, Exportacao},
        {"ClassificacaoFiscal", 3.1, ClassificacaoFiscal},
        {"VariosItens", 2.0, VariosItens},
        {"RECOPI", 3.1, ComRECOPI},
    };
}

struct TLinhaItem {
    TCombinacao combinacao;
    TCasoItem caso;
};

// Crosses the cases with the document combinations and keeps those whose version reaches the
// minimum. A 2.0 combination gets six of the nine cases, since Exportacao, ClassificacaoFiscal and
// RECOPI start at 3.1; from 3.1 on it gets all nine. A new case needs just an entry in CasosItens.
std::vector<TLinhaItem> LinhasItens() {
    std::vector<TLinhaItem> r;
    for (const TCasoItem& caso : CasosItens())
        for (const TCombinacao& c : TodasAsCombinacoes())
            if (c.versao >= caso.versaoMinima) r.push_back({c, caso});
    return r;
}

// GoogleTest builds a new fixture for each row, so no row inherits clock or time zone settings
// from the one before.
class TabelaItensTest : public ::testing::TestWithParam<TLinhaItem> {
protected:
    RelogioFixo relogio;
    void SetUp() override { FixarFusoHorario(); }
};

// Checks each row twice: the writer must raise no alert, and the signed XML must then pass the
// schema of its own version. Preencher has to come first, because the preparation works on the
// item that it creates.
TEST_P(TabelaItensTest, SemAlertasEValidoNoSchemaDoLeiaute) {
    const TLinhaItem& l = GetParam();
    TNFe nfe;
    Preencher(nfe, l.combinacao);
    l.caso.preparar(nfe);
    TResultado r = Escrever(nfe);
    // ASSERT ends the test here, as a schema error on a document the writer already complained
    // about would add only noise.
    ASSERT_TRUE(r.ok) << r.Alertas();
    std::string erros;
    EXPECT_TRUE(AssinarEValidar(r.xml, l.combinacao.versao, erros)) << erros << "\n" << Elemento(r.xml, "det");
}

// Joins case and combination into the test name. GoogleTest needs these names to be unique and
// made of letters, digits and underscores, so keep spaces and punctuation out of TCasoItem::nome.
INSTANTIATE_TEST_SUITE_P(Documentos, TabelaItensTest, ::testing::ValuesIn(LinhasItens()), [](const auto& info) {
    return std::string(info.param.caso.nome) + "_" + NomeCombinacao(info.param.combinacao);
});

// ===========================================================================
// det and prod.

class ItensTest : public ::testing::Test {
protected:
    RelogioFixo relogio;
    TNFe nfe;
    void SetUp() override { FixarFusoHorario(); }
    void Base(double versao, int modelo = 55) { Preencher(nfe, {modelo, versao, TdfeCRT::crtRegimeNormal}); }
};

TEST_F(ItensTest, NumeroDoItemVemDoProdutoEDuplicadosSaoAlertados) {
    Base(4.0);
    Produto(nfe).nItem = 7;
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<det nItem=\"7\"><prod>"), std::string::npos);
    EXPECT_TRUE(r.ok) << r.Alertas();

    // The copy also has number 7. Both items are still written, and the duplicate shows up just as
    // an alert that quotes the number.
    nfe.Det.Add().Assign(nfe.Det[0]);
    r = Escrever(nfe);
    EXPECT_EQ(Contar(r.xml, "<det nItem=\"7\">"), 2u);
    EXPECT_TRUE(r.TemAlerta("ID:H02/nItem(Numero do item) - Conteúdo inválido [7]")) << r.Alertas();

    Produto(nfe, 1).nItem = 0;
    r = Escrever(nfe);
    EXPECT_TRUE(r.TemAlerta("ID:H02/nItem(Numero do item) - Conteúdo inválido [0]")) << r.Alertas();
}

// Tests both sides of the limit. With 990 items there is no alert; with 991 all of them are still
// written and there are two alerts, one for the count and one for the number 991.
TEST_F(ItensTest, MaisDe990ItensTodosEscritosComUmAlerta) {
    for (int total : {990, 991}) {
        TNFe n;
        Preencher(n, {55, 4.0, TdfeCRT::crtRegimeNormal});
        for (int i = 1; i < total; ++i) {
            n.Det.Add().Assign(n.Det[0]);
            // Index i gets number i + 1, so the numbers stay unique and no duplicate alert
            // disturbs the exact alert count below.
            n.Det[i].Prod.nItem = i + 1;
        }
        TResultado r = Escrever(n);
        EXPECT_EQ(Contar(r.xml, "<det nItem="), static_cast<size_t>(total));
        // Item 991 is also out of the layout's numbering.
        EXPECT_EQ(r.alertas.size(), total > 990 ? 2u : 0u) << r.Alertas();
        EXPECT_EQ(r.TemAlerta("ID:H02/nItem(Numero do item) - Número de ocorrências maior que o máximo permitido - "
                              "Máximo 990"),
                  total > 990);
    }
}

TEST_F(ItensTest, NotaSemItensEhAlertada) {
    Base(4.0);
    nfe.Det.Clear();
    TResultado r = Escrever(nfe);
    EXPECT_TRUE(r.TemAlerta("ID:H01/det(Detalhamento de Produtos e Serviços) - Nenhum valor informado")) << r.Alertas();
}

// The fixed text needs model 65 and the test environment together, and then replaces the
// description of the first item alone. Of the three items from VariosItens, one carries the fixed
// text and two keep their own; in the other two rows all three keep it.
TEST_F(ItensTest, DescricaoDoPrimeiroItemDaNFCeEmHomologacao) {
    struct {
        int modelo;
        TdfeTipoAmbiente amb;
        bool textoFixo;
    } casos[] = {
        {65, TdfeTipoAmbiente::taHomologacao, true},
        {65, TdfeTipoAmbiente::taProducao, false},
        {55, TdfeTipoAmbiente::taHomologacao, false},
    };
    for (const auto& c : casos) {
        TNFe n;
        Preencher(n, {c.modelo, 4.0, TdfeCRT::crtRegimeNormal});
        n.Ide.tpAmb = c.amb;
        VariosItens(n);
        TResultado r = Escrever(n);
        EXPECT_EQ(Contar(r.xml, "<xProd>NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd>"),
                  c.textoFixo ? 1u : 0u);
        EXPECT_EQ(Contar(r.xml, "<xProd>CAMISETA DE ALGODAO</xProd>"), c.textoFixo ? 2u : 3u);
    }
}

// The expected strings join neighbouring tags, so they also prove what is missing. In the first
// row NCM is followed directly by cBenef: without a CEST, indEscala and CNPJFab disappear although
// both are set. In 3.1 CEST remains but CNPJFab and cBenef go, and in 2.0 CEST goes as well.
// Fields dropped this way raise no alert, hence the check of r.ok.
TEST_F(ItensTest, CESTEIndicadoresPorLeiaute) {
    struct {
        double versao;
        const char* cest;
        TdfeIndEscala escala;
        const char* esperado;
    } casos[] = {
        {4.0, "", TdfeIndEscala::ieRelevante, "</NCM><cBenef>SP12345678</cBenef><CFOP>"},
        {4.0, "2803800", TdfeIndEscala::ieNenhum,
         "</NCM><CEST>2803800</CEST><CNPJFab>11222333000181</CNPJFab><cBenef>SP12345678</cBenef><CFOP>"},
        {4.0, "28.038.00", TdfeIndEscala::ieNaoRelevante,
         "<CEST>2803800</CEST><indEscala>N</indEscala><CNPJFab>11222333000181</CNPJFab>"},
        {3.1, "2803800", TdfeIndEscala::ieRelevante, "</NCM><CEST>2803800</CEST><CFOP>"},
        {2.0, "2803800", TdfeIndEscala::ieRelevante, "</NCM><CFOP>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.esperado);
        TNFe n;
        Preencher(n, {55, c.versao, TdfeCRT::crtRegimeNormal});
        Produto(n).CEST = c.cest;
        Produto(n).indEscala = c.escala;
        Produto(n).CNPJFab = kCNPJDestinatario;
        Produto(n).cBenef = "SP12345678";
        TResultado r = Escrever(n);
        EXPECT_NE(r.xml.find(c.esperado), std::string::npos) << Elemento(r.xml, "prod");
        EXPECT_TRUE(r.ok) << r.Alertas();
    }
}

TEST_F(ItensTest, FormatoDosValoresEDosCodigosDeBarrasVazios) {
    Base(4.0);
    Produto(nfe).vUnCom = 0.1;
    Produto(nfe).qCom = core::Currency::FromDouble(1.2345);
    // Lies exactly halfway between two cents and must come out as 0.13; rounding half to even
    // would give 0.12.
    Produto(nfe).vProd = core::Currency::FromDouble(0.125);
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<cProd>0001</cProd><cEAN/><xProd>"), std::string::npos);
    EXPECT_NE(r.xml.find("<qCom>1.2345</qCom><vUnCom>0.1000000000</vUnCom><vProd>0.13</vProd><cEANTrib/>"),
              std::string::npos)
        << Elemento(r.xml, "prod");
    // A zero freight is left out, while the empty bar codes above still appear as empty tags.
    EXPECT_EQ(Elemento(r.xml, "prod").find("<vFrete>"), std::string::npos);
    // Before 2.00 the unit values have four decimals and indTot is absent.
    nfe.infNFe.SetVersao(1.1);
    r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<vUnCom>0.1000</vUnCom>"), std::string::npos);
    EXPECT_EQ(r.xml.find("<indTot>"), std::string::npos);
}

// The writer judges the form, which depends on the version: SEM GTIN passes in 4.0 and fails in
// 3.1, and NCM may have 2 or 8 digits but not 4. A bar code of 8 digits passes where one of 10
// does not, and a letter in either field is refused.
TEST_F(ItensTest, CodigosDeBarrasENCMNaFormaDoLeiaute) {
    struct {
        double versao;
        const char* ean;
        const char* ncm;
        bool aceito;
    } casos[] = {
        {4.0, "7891000315507", "61091000", true},  {4.0, "SEM GTIN", "61", true},
        {3.1, "SEM GTIN", "61091000", false},      {4.0, "12345678", "61091000", true},
        {4.0, "1234567890", "61091000", false},    {4.0, "789100031550X", "61091000", false},
        {4.0, "", "6109", false},                  {3.1, "", "6109100A", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.ean) + " " + c.ncm);
        TNFe n;
        Preencher(n, {55, c.versao, TdfeCRT::crtRegimeNormal});
        Produto(n).cEAN = c.ean;
        Produto(n).cEANTrib = c.ean;
        Produto(n).NCM = c.ncm;
        TResultado r = Escrever(n);
        EXPECT_EQ(r.ok, c.aceito) << r.Alertas();
        // Where the writer is content, so is the schema.
        std::string erros;
        if (r.ok) {
            EXPECT_TRUE(AssinarEValidar(r.xml, c.versao, erros)) << erros;
        } else {
            // The agreement has to hold in both directions: what the writer refuses, the schema
            // must refuse too. Otherwise the writer would be raising alerts about valid documents.
            EXPECT_FALSE(AssinarEValidar(r.xml, c.versao, erros));
        }
    }
}

TEST_F(ItensTest, PedidoCurtoSemAlerta) {
    Base(4.0);
    for (const char* ped : {"1", "12", "12345", "123456"}) {
        Produto(nfe).nItemPed = ped;
        TResultado r = Escrever(nfe);
        EXPECT_TRUE(r.ok) << ped << r.Alertas();
    }
    // Seven digits, one more than the longest accepted value.
    Produto(nfe).nItemPed = "1234567";
    EXPECT_FALSE(Escrever(nfe).ok);
}

// Writes the same declaration three times, changing one thing at a time. By sea the zero vAFRMM
// still appears as 0.00, by air the tag is gone, and in 2.0 dDesemb is followed directly by
// cExportador, so the transport and intermediary fields are absent.
TEST_F(ItensTest, DIPorViaDeTransporteELeiaute) {
    Base(4.0);
    Importacao(nfe);
    TDICollectionItem& di = Produto(nfe).DI[0];
    di.vAFRMM = core::Currency();
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<tpViaTransp>1</tpViaTransp><vAFRMM>0.00</vAFRMM><tpIntermedio>2</tpIntermedio>"),
              std::string::npos)
        << Elemento(r.xml, "DI");
    di.tpViaTransp = TdfeTipoViaTransp::tvAerea;
    r = Escrever(nfe);
    EXPECT_EQ(r.xml.find("<vAFRMM>"), std::string::npos);
    // 2.00 has none of the 3.00 fields.
    nfe.infNFe.SetVersao(2.0);
    r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<dDesemb>2017-11-03</dDesemb><cExportador>EXP-001</cExportador><adi>"), std::string::npos)
        << Elemento(r.xml, "DI");
}

// Puts several faults into one declaration and expects an alert for each, which shows that the
// writer goes on checking after the first problem.
TEST_F(ItensTest, AlertasDaImportacao) {
    Base(4.0);
    Importacao(nfe);
    TDICollectionItem& di = Produto(nfe).DI[0];
    di.nDi = "123";
    di.UFDesemb = "EX";
    di.UFTerceiro = "XX";
    di.adi[0].nDraw = "171234560";   // wrong check digit (or a valid one by chance below)
    // Should 0 happen to be the right check digit for this prefix, 1 takes its place, so the
    // number is wrong either way.
    if (ValidarNumeroDrawback(di.adi[0].nDraw)) di.adi[0].nDraw = "171234561";
    Produto(nfe).DI.Add().Assign(di);
    // Emptied in the copy alone: the first declaration keeps its additions, which the nDraw alert
    // needs, while the second provides the alert about missing additions.
    Produto(nfe).DI[1].adi.Clear();
    TResultado r = Escrever(nfe);
    EXPECT_TRUE(r.TemAlerta("ID:I19/nDI(Numero do Documento de Importação DI/DSI/DA) - Conteúdo inválido")) << r.Alertas();
    EXPECT_TRUE(r.TemAlerta("ID:I22/UFDesemb(Sigla da UF onde ocorreu o Desembaraço Aduaneiro) - Conteúdo inválido"));
    EXPECT_TRUE(r.TemAlerta("ID:I23e/UFTerceiro(Sigla da UF) - Conteúdo inválido"));
    EXPECT_TRUE(r.TemAlerta("ID:I29a/nDraw(Número do Drawback) - Conteúdo inválido"));
    EXPECT_TRUE(r.TemAlerta("ID:I25/adi(Adições) - Nenhum valor informado"));
}

// The additions must be grown to 101 before the declaration is copied, so that the copies are over
// the limit as well. One original and 100 copies give 101 declarations and 101 x 101 = 10201
// additions. The DI limit is reported once for the product, the adi limit once per declaration,
// hence 101 times.
TEST_F(ItensTest, ContagemDeDIEAdicoes) {
    Base(4.0);
    Importacao(nfe);
    TDICollectionItem& di = Produto(nfe).DI[0];
    while (di.adi.Count() < 101) di.adi.Add().Assign(di.adi[0]);
    for (int j = 0; j < 100; ++j) Produto(nfe).DI.Add().Assign(Produto(nfe).DI[0]);
    TResultado r = Escrever(nfe);
    EXPECT_EQ(Contar(r.xml, "<DI>"), 101u);
    EXPECT_EQ(Contar(r.xml, "<adi>"), 101u * 101u);
    EXPECT_TRUE(r.TemAlerta("ID:I18/DI(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 100"));
    EXPECT_EQ(Contar(Alertas(r), "ID:I25/adi(Numero do item) - Número de ocorrências maior que o máximo permitido"), 101u);
}

// The exportInd block appears as soon as nRE or chNFe is filled. With the key alone, the block
// still needs its nRE, which is written empty and raises two alerts, one for the missing value and
// one for invalid content. An unset quantity comes out as 0.0000.
TEST_F(ItensTest, ExportacaoIndiretaSomenteComRegistroOuChave) {
    Base(4.0);
    TdetExportCollectionItem& soDrawback = Produto(nfe).detExport.Add();
    soDrawback.nDraw = Drawback();
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<detExport><nDraw>" + Drawback() + "</nDraw></detExport>"), std::string::npos);
    EXPECT_TRUE(r.ok) << r.Alertas();

    soDrawback.nDraw.clear();
    soDrawback.chNFe = kChaveManual2008;
    r = Escrever(nfe);
    EXPECT_NE(r.xml.find(std::string("<detExport><exportInd><nRE/><chNFe>") + kChaveManual2008 +
                         "</chNFe><qExport>0.0000</qExport></exportInd></detExport>"),
              std::string::npos)
        << Elemento(r.xml, "detExport");
    EXPECT_TRUE(r.TemAlerta("ID:I53/nRE(Número do Registro de Exportação) - Nenhum valor informado"));
    EXPECT_TRUE(r.TemAlerta("ID:I53/nRE(Número do Registro de Exportação) - Conteúdo inválido"));
}

// Compares two truth values, so the batch group must be present in 4.0 and absent in 3.1, in both
// cases without an alert.
TEST_F(ItensTest, RastroSomenteA400) {
    for (double v : {3.1, 4.0}) {
        TNFe n;
        Preencher(n, {55, v, TdfeCRT::crtRegimeNormal});
        Medicamento(n);
        TResultado r = Escrever(n);
        EXPECT_EQ(r.xml.find("<rastro><nLote>L2017A</nLote><qLote>12.500</qLote><dFab>2017-01-10</dFab>"
                             "<dVal>2019-01-10</dVal><cAgreg>AGR1</cAgreg></rastro>") != std::string::npos,
                  v >= 4);
        EXPECT_TRUE(r.ok) << r.Alertas();
    }
}

// Two groups at once don't make the writer choose: both reach the XML, one after the other, and
// the conflict is reported as a single rule on prod.
TEST_F(ItensTest, GruposEspecificosSaoExclusivos) {
    Base(4.0);
    Armas(nfe);
    Combustivel(nfe);
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("</arma><comb>"), std::string::npos);
    EXPECT_TRUE(r.TemAlerta("ID:I01/prod(Grupo específico do produto) - Somente um dos grupos veicProd, med, arma, comb "
                            "ou nRECOPI pode ser informado"))
        << r.Alertas();
}

TEST_F(ItensTest, RECOPIEmBrancoOuComDigitoErrado) {
    Base(4.0);
    // Spaces count as not filled in, so no RECOPI check takes place.
    Produto(nfe).nRECOPI = "   ";
    EXPECT_TRUE(Escrever(nfe).ok);
    std::string errado = RECOPI();
    // Moves the last check digit on by one, with 9 wrapping to 0, so it always differs from the
    // valid one and stays a digit. The wrong number is still written, together with its alert.
    errado.back() = errado.back() == '9' ? '0' : static_cast<char>(errado.back() + 1);
    Produto(nfe).nRECOPI = errado;
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<nRECOPI>" + errado + "</nRECOPI></prod>"), std::string::npos);
    EXPECT_TRUE(r.TemAlerta("ID:L109/nRECOPI(Número do RECOPI) - Conteúdo inválido"));
}

// ===========================================================================
// Special product groups.

class EspeciaisTest : public ItensTest {};

TEST_F(EspeciaisTest, VeiculoPorLeiaute) {
    Base(4.0);
    Veiculo(nfe);
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<veicProd><tpOp>1</tpOp><chassi>9BWZZZ377VT004251</chassi><cCor>0001</cCor><xCor>BRANCO</xCor>"
                         "<pot>110</pot><cilin>1600</cilin>"),
              std::string::npos)
        << Elemento(r.xml, "veicProd");
    EXPECT_NE(r.xml.find("<CMT>1500.0000</CMT>"), std::string::npos);
    EXPECT_NE(r.xml.find("<cCorDENATRAN>16</cCorDENATRAN><lota>5</lota><tpRest>0</tpRest></veicProd>"), std::string::npos);

    // Layout 1.10 writes the same values under other names, CM3 for cilin and CMKG for CMT, and
    // has no place for the last three fields.
    nfe.infNFe.SetVersao(1.1);
    r = Escrever(nfe);
    const std::string v = Elemento(r.xml, "veicProd");
    EXPECT_NE(v.find("<CM3>1600</CM3>"), std::string::npos) << v;
    EXPECT_NE(v.find("<CMKG>1500.0000</CMKG>"), std::string::npos);
    EXPECT_EQ(v.find("<cCorDENATRAN>"), std::string::npos);
    EXPECT_EQ(v.find("<lota>"), std::string::npos);
    EXPECT_EQ(v.find("<tpRest>"), std::string::npos);
}

TEST_F(EspeciaisTest, VeiculoSemChassiNaoEscreveECamposVaziosSaoAlertados) {
    Base(4.0);
    Veiculo(nfe);
    Produto(nfe).veicProd.chassi = "   ";
    TResultado r = Escrever(nfe);
    EXPECT_EQ(r.xml.find("<veicProd>"), std::string::npos);
    EXPECT_TRUE(r.ok);

    // Fills the group again, because the first half blanked the chassis and without it there would
    // be no veicProd whose fields could raise alerts.
    Veiculo(nfe);
    Produto(nfe).veicProd.pesoL.clear();
    Produto(nfe).veicProd.VIN.clear();
    Produto(nfe).veicProd.cMod.clear();
    r = Escrever(nfe);
    for (const char* tag : {"/pesoL(", "/VIN(", "/cMod("})
        EXPECT_TRUE(r.TemAlerta(std::string(tag))) << tag << r.Alertas();
    // The exact count shows that the three emptied fields bring no further alerts with them.
    EXPECT_EQ(r.alertas.size(), 3u) << r.Alertas();
}

// The same data gives two different groups. In 4.0 med keeps the ANVISA code and the price, as the
// batch is in rastro; in 3.1 med holds the batch and the code is left out.
TEST_F(EspeciaisTest, MedicamentoPorLeiaute) {
    struct {
        double versao;
        const char* esperado;
    } casos[] = {
        {4.0, "<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>35.90</vPMC></med>"},
        {3.1, "<med><nLote>L2017A</nLote><qLote>12.500</qLote><dFab>2017-01-10</dFab><dVal>2019-01-10</dVal>"
              "<vPMC>35.90</vPMC></med>"},
    };
    for (const auto& c : casos) {
        TNFe n;
        Preencher(n, {55, c.versao, TdfeCRT::crtRegimeNormal});
        Medicamento(n);
        TResultado r = Escrever(n);
        EXPECT_NE(r.xml.find(c.esperado), std::string::npos) << Elemento(r.xml, "prod");
    }
}

TEST_F(EspeciaisTest, QuantidadeDeMedicamentosEArmas) {
    Base(4.0);
    Medicamento(nfe);
    Produto(nfe).med.Add().Assign(Produto(nfe).med[0]);
    TResultado r = Escrever(nfe);
    EXPECT_EQ(Contar(r.xml, "<med>"), 2u);
    EXPECT_TRUE(r.TemAlerta("ID:K01/med(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 1"));
    // The same two medicines are within the rules of 3.10, so the limit of one belongs to the
    // version and not to the group.
    nfe.infNFe.SetVersao(3.1);
    EXPECT_FALSE(Escrever(nfe).TemAlerta("ID:K01/med"));

    // A new document, because nfe already has medicines: weapons next to them would raise the
    // alert about exclusive groups and spoil the count of exactly one.
    TNFe n;
    Preencher(n, {55, 4.0, TdfeCRT::crtRegimeNormal});
    Armas(n);
    while (Produto(n).arma.Count() < 501) Produto(n).arma.Add().Assign(Produto(n).arma[0]);
    r = Escrever(n);
    EXPECT_EQ(Contar(r.xml, "<arma>"), 501u);
    ASSERT_EQ(r.alertas.size(), 1u) << r.Alertas();
    EXPECT_TRUE(r.TemAlerta("ID:L01/arma(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 500"));
}

// The code 123 is padded to nine digits, 000000123. pMixGN is still 12.5 from Combustivel but is
// absent here, as descANP is followed directly by pGLP.
TEST_F(EspeciaisTest, CombustivelA400) {
    Base(4.0);
    Combustivel(nfe);
    Produto(nfe).comb.cProdANP = 123;
    Produto(nfe).comb.pGLP = core::Currency::FromInt(100);
    Produto(nfe).comb.pGNn = core::Currency::FromDouble(12.3456);
    Produto(nfe).comb.vPart = core::Currency::FromDouble(5.5);
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<comb><cProdANP>000000123</cProdANP><descANP>GASOLINA C COMUM</descANP><pGLP>100.0000</pGLP>"
                         "<pGNn>12.3456</pGNn><vPart>5.50</vPart><CODIF>123456789</CODIF><qTemp>40.1234</qTemp>"
                         "<UFCons>SP</UFCons><CIDE><qBCProd>40.0000</qBCProd><vAliqProd>0.1000</vAliqProd>"
                         "<vCIDE>4.00</vCIDE></CIDE><encerrante><nBico>3</nBico><nBomba>1</nBomba><nTanque>2</nTanque>"
                         "<vEncIni>1000.500</vEncIni><vEncFin>1040.500</vEncFin></encerrante></comb>"),
              std::string::npos)
        << Elemento(r.xml, "comb");
    EXPECT_TRUE(r.ok) << r.Alertas();
}

// Shows what switches off each optional part: a zero product code drops the whole group, a blank
// CODIF, a zero qTemp and an empty CIDE drop themselves, and a zero nBico drops encerrante.
// Comparing the complete element proves that nothing else is left. An unknown state is written all
// the same and gives the one alert.
TEST_F(EspeciaisTest, CombustivelCondicoes) {
    Base(4.0);
    Combustivel(nfe);
    Produto(nfe).comb.cProdANP = 0;
    EXPECT_EQ(Escrever(nfe).xml.find("<comb>"), std::string::npos);

    Combustivel(nfe);
    Produto(nfe).comb.CODIF = "  ";
    Produto(nfe).comb.qTemp = core::Currency();
    Produto(nfe).comb.encerrante.nBico = 0;
    Produto(nfe).comb.CIDE = TCIDE();
    Produto(nfe).comb.UFcons = "XX";
    TResultado r = Escrever(nfe);
    const std::string c = Elemento(r.xml, "comb");
    EXPECT_EQ(c, "<comb><cProdANP>320102001</cProdANP><descANP>GASOLINA C COMUM</descANP><UFCons>XX</UFCons></comb>");
    ASSERT_EQ(r.alertas.size(), 1u) << r.Alertas();
    EXPECT_TRUE(r.TemAlerta("ID:L120/UFcons(Sigla da UF de consumo) - Conteúdo inválido"));
}

// Follows the end of the fuel group through the layouts. In 1.1, filling ICMSCons removes UFCons
// from its place before CIDE; in 2.0 the same data leaves UFCons there and the old ICMS groups are
// not written.
TEST_F(EspeciaisTest, CaudasDoCombustivelPorLeiaute) {
    struct {
        double versao;
        bool icmsAntigo;
        const char* sequencia;
    } casos[] = {
        {1.1, false, "<qTemp>40.1234</qTemp><UFCons>SP</UFCons><CIDE>"},
        {1.1, true, "<qTemp>40.1234</qTemp><CIDE>"},
        {2.0, true, "<qTemp>40.1234</qTemp><UFCons>SP</UFCons><CIDE>"},
        {3.1, false, "<cProdANP>320102001</cProdANP><pMixGN>12.5000</pMixGN><CODIF>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.versao);
        TNFe n;
        Preencher(n, {55, c.versao, TdfeCRT::crtRegimeNormal});
        Combustivel(n);
        TComb& comb = Produto(n).comb;
        if (c.icmsAntigo) {
            comb.ICMS.vICMS = core::Currency::FromInt(7);
            comb.ICMSCons.UFcons = "RJ";
        }
        TResultado r = Escrever(n);
        const std::string x = Elemento(r.xml, "comb");
        EXPECT_NE(x.find(c.sequencia), std::string::npos) << x;
        // ICMSComb always, ICMSInter never (no values), ICMSCons by its UF.
        EXPECT_EQ(x.find("</CIDE><ICMSComb><vBCICMS>0.00</vBCICMS><vICMS>7.00</vICMS>") != std::string::npos,
                  c.icmsAntigo && c.versao < 2);
        EXPECT_EQ(x.find("<ICMSInter>"), std::string::npos);
        EXPECT_EQ(x.find("<ICMSCons>") != std::string::npos, c.icmsAntigo && c.versao < 2);
        // The pump readings came with layout 3.10.
        EXPECT_EQ(x.find("<encerrante>") != std::string::npos, c.versao >= 3.1);
        EXPECT_EQ(x.find("<pMixGN>") != std::string::npos, c.versao >= 3.1);
    }
}

// ===========================================================================
// Writing never raises on bad content.

TEST(ItensRobustez, ConteudoRuimViraAlertaNuncaExcecao) {
    // Pairs each time zone mode with a date that can't be used: far below the range, far above it,
    // and NaN, which compares false with everything and so can slip through plain range tests.
    struct Modo {
        TTimeZoneModoDeteccao modo;
        double emissao;
    } modos[] = {
        {TTimeZoneModoDeteccao::tzManual, -1e9},
        {TTimeZoneModoDeteccao::tzDFE, 1e12},
        {TTimeZoneModoDeteccao::tzSistema, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Modo& m : modos)
    for (double v : {1.1, 2.0, 3.0, 3.1, 4.0}) {
        SCOPED_TRACE(std::to_string(v) + " " + std::to_string(static_cast<int>(m.modo)));
        // The mode is global, so each round first returns to the known time zone settings and then
        // changes the mode.
        FixarFusoHorario();
        ObterTimeZoneConf().SetModoDeteccao(m.modo);
        TNFe nfe;
        Preencher(nfe, {65, v, TdfeCRT::crtRegimeNormal});
        Veiculo(nfe);
        Medicamento(nfe);
        Armas(nfe);
        Combustivel(nfe);
        Importacao(nfe);
        // No RelogioFixo here, so the drawback numbers are checked against the real date and may
        // be refused. That does no harm, as this test wants alerts.
        Exportacao(nfe);
        ClassificacaoFiscal(nfe);
        TProd& p = Produto(nfe);
        // Combines excess length, a control character that XML 1.0 forbids, markup characters and
        // text outside ASCII in one field.
        p.xProd = std::string(500, 'x') + "\x01\t<&>\"'ção€";
        p.vUnCom = 1e300;
        p.vUnTrib = -0.0;
        // The largest raw amount that fits in 64 bits, so any scaling or rounding that isn't
        // guarded would overflow.
        p.qCom = core::Currency::FromRaw(INT64_MAX);
        p.nItem = -5;
        p.CFOP = "abc";
        p.DI[0].dDi = core::TDateTime(1e12);
        p.DI[0].nDi = "ABCDEFGHIJKLMNOP";
        p.detExport[0].nRE = "xx";
        p.detExport[0].chNFe = "1";
        p.comb.UFcons = "";
        p.veicProd.anoMod = -1;
        p.nRECOPI = "abc";
        nfe.Ide.cUF = -1;
        nfe.Ide.nNF = -1;
        nfe.Ide.dEmi = core::TDateTime(m.emissao);
        nfe.Ide.dSaiEnt = core::TDateTime(m.emissao);
        nfe.Ide.dhCont = core::TDateTime(m.emissao);
        nfe.procNFe.nProt = "1";
        nfe.procNFe.dhRecbto = core::TDateTime(m.emissao);
        nfe.Ide.NFref.Add().RefECF.nCOO = "X";
        nfe.Ide.NFref.Add().RefNFP.nNF = 1;
        nfe.Emit.EnderEmit.cPais = -7;
        nfe.Dest.EnderDest.cPais = 99999;
        nfe.Dest.IE = "ab.c";
        // The sequence that closes a CDATA section; written unchanged inside one, it would end the
        // section early.
        nfe.infNFeSupl.qrCode = "]]>";
        // Uses the writer directly and not Escrever, because its options have to be changed before
        // GerarXml runs.
        TNFeW w(nfe);
        w.Opcoes.ValidarInscricoes = true;
        w.Opcoes.NormatizarMunicipios = true;
        // A folder that can't be expected to exist, so the lookup of municipalities has to cope
        // with a missing file.
        w.Opcoes.PathArquivoMunicipios = "/nonexistent/";
        // Starts as true so that an exception, which would skip the assignment, also fails the
        // next expectation.
        bool ok = true;
        EXPECT_NO_THROW(ok = w.GerarXml());
        EXPECT_FALSE(ok);
        EXPECT_FALSE(w.Gerador.ListaDeAlertas.empty());
        // Every problem came from a check, none from an exception caught by the frame.
        for (const auto& a : w.Gerador.ListaDeAlertas) EXPECT_EQ(a.find("Erro inesperado"), std::string::npos) << a;
        // The closing tag shows that the writer went through to the end of the document and didn't
        // stop at the first bad field.
        EXPECT_NE(w.Gerador.ArquivoFormatoXML.find("</NFe>"), std::string::npos);
    }
    // Puts the time zone settings back after the last round, as tests that run later in the same
    // process share them.
    FixarFusoHorario();
}

} // namespace
