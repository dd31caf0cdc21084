// Registers 60M, 60A, 60D, 60I, 60R, 61 and 61R: the fiscal-printer
// reductions and summaries and the model-02 invoices.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SintegraRegistrosTeste.h"

using namespace sintegra_teste;

namespace {

// The layouts of the official manual (Convênio ICMS 57/95), field by field.
const Leiaute kLeiaute60M = {
    {"Tipo", 1, 2, 'N'},          {"Subtipo", 3, 1, 'X'},            {"Data de emissão", 4, 8, 'D'},
    {"Número de série", 12, 20, 'X'}, {"Número de ordem do equipamento", 32, 3, 'N'},
    {"Modelo do documento", 35, 2, 'X'}, {"COO inicial", 37, 6, 'N'}, {"COO final", 43, 6, 'N'},
    {"Contador de redução Z", 49, 6, 'N'}, {"Contador de reinício de operação", 55, 3, 'N'},
    {"Venda bruta", 58, 16, 'N'}, {"Totalizador geral", 74, 16, 'N'}, {"Brancos", 90, 37, 'B'},
};
// Starts are 1-based while substr offsets are 0-based, so the status at position 32 is what
// CampoDeSituacaoTributaria reads with substr(31, 4). The last field runs from 48 over 79
// positions and ends at 48 + 79 - 1 = 126, the length of a line.
const Leiaute kLeiaute60A = {
    {"Tipo", 1, 2, 'N'},           {"Subtipo", 3, 1, 'X'},  {"Data de emissão", 4, 8, 'D'},
    {"Número de série", 12, 20, 'X'}, {"Situação tributária/alíquota", 32, 4, 'X'},
    {"Valor acumulado", 36, 12, 'N'}, {"Brancos", 48, 79, 'B'},
};
// Quantities carry three decimals and amounts two, without a decimal sign: 10.5 becomes
// 0000000010500 and 600.00 becomes 0000000000060000. The ICMS field is 13 wide against the 16 of
// the value and the base, so the same amount pads differently in each.
const Leiaute kLeiaute60D = {
    {"Tipo", 1, 2, 'N'},          {"Subtipo", 3, 1, 'X'},        {"Data de emissão", 4, 8, 'D'},
    {"Número de série", 12, 20, 'X'}, {"Código da mercadoria", 32, 14, 'X'}, {"Quantidade", 46, 13, 'N'},
    {"Valor", 59, 16, 'N'},       {"Base de cálculo do ICMS", 75, 16, 'N'},
    {"Situação tributária/alíquota", 91, 4, 'X'}, {"Valor do ICMS", 95, 13, 'N'}, {"Brancos", 108, 19, 'B'},
};
// The amounts are narrower here than in 60D: 13 positions for the goods and 12 for the base and
// the ICMS. An amount of 5.00 is therefore 0000000000500 in the first and 000000000500 in the
// second, and expected strings cannot be copied from one register to the other.
const Leiaute kLeiaute60I = {
    {"Tipo", 1, 2, 'N'},           {"Subtipo", 3, 1, 'X'},         {"Data de emissão", 4, 8, 'D'},
    {"Número de série", 12, 20, 'X'}, {"Modelo do documento", 32, 2, 'X'}, {"COO", 34, 6, 'N'},
    {"Número do item", 40, 3, 'N'}, {"Código da mercadoria", 43, 14, 'X'}, {"Quantidade", 57, 13, 'N'},
    {"Valor da mercadoria (2 decimais)", 70, 13, 'N'}, {"Base de cálculo do ICMS", 83, 12, 'N'},
    {"Situação tributária/alíquota", 95, 4, 'X'}, {"Valor do ICMS", 99, 12, 'N'}, {"Brancos", 111, 16, 'B'},
};
// A month and year in six digits ("022017") stand where the daily registers have a full date, and
// there is no printer serial number. The line can thus be written without a Z reduction behind it.
const Leiaute kLeiaute60R = {
    {"Tipo", 1, 2, 'N'},          {"Subtipo", 3, 1, 'X'},  {"Mês e ano", 4, 6, 'N'},
    {"Código da mercadoria", 10, 14, 'X'}, {"Quantidade (3 decimais)", 24, 13, 'N'}, {"Valor", 37, 16, 'N'},
    {"Base de cálculo do ICMS", 53, 16, 'N'}, {"Situação tributária/alíquota", 69, 4, 'X'},
    {"Brancos", 73, 54, 'B'},
};
// The two runs of 14 blanks are separate fields, so Campos returns two strings for them. Together
// with the type they fill positions 1 to 30, which puts the date at 31.
const Leiaute kLeiaute61 = {
    {"Tipo", 1, 2, 'N'},        {"Brancos", 3, 14, 'B'},      {"Brancos", 17, 14, 'B'},
    {"Data de emissão", 31, 8, 'D'}, {"Modelo", 39, 2, 'N'}, {"Série", 41, 3, 'X'},
    {"Subsérie", 44, 2, 'X'},   {"Número inicial", 46, 6, 'N'}, {"Número final", 52, 6, 'N'},
    {"Valor total", 58, 13, 'N'}, {"Base de cálculo ICMS", 71, 13, 'N'}, {"Valor do ICMS", 84, 12, 'N'},
    {"Isenta ou não tributadas", 96, 13, 'N'}, {"Outras", 109, 13, 'N'}, {"Alíquota", 122, 4, 'N'},
    {"Branco", 126, 1, 'B'},
};
// The fields start where those of 60R do, but position 69 holds a numeric rate instead of a text
// status. A rate of 18 is written as 1800, the same four characters that the status "1800" gives
// in 60R.
const Leiaute kLeiaute61R = {
    {"Tipo", 1, 2, 'N'},           {"Mestre/Analítico/Resumo", 3, 1, 'X'}, {"Mês e ano", 4, 6, 'N'},
    {"Código do produto", 10, 14, 'X'}, {"Quantidade (3 decimais)", 24, 13, 'N'},
    {"Valor bruto do produto", 37, 16, 'N'}, {"Base de cálculo do ICMS", 53, 16, 'N'},
    {"Alíquota do produto", 69, 4, 'N'}, {"Brancos", 73, 54, 'B'},
};

// Fixture whose builders add entries to the declaration `s` that draw no message by themselves,
// dated in February 2017, the period the messages quote. A test changes one or two fields through
// the returned interface, calls Gera, and compares `erros` and the lines. The builders only name
// product codes, so a test has to register them with Produto to avoid "não assinalado" messages.
class Registros6x : public DeclaracaoTeste {
protected:
    // A clean Z reduction of 100.00 under 1800, without summaries or items.
    ICFReducao Reducao() {
        // The reduction is already in the declaration's list when it is returned; changes made to
        // it before Gera reach the file.
        ICFReducao z = s->GetCFReducao()->New();
        z->DataEmissao = Data(2017, 2, 10);
        z->NumSerieEquip = "BE0123";
        z->NumSequencial = 1;
        z->ModDocFiscal = TModDocumento::modECF;
        // The final COO may equal the initial one but not precede it: with 10 here, a final COO of
        // 9 is reported, while 1 and 1 pass in the field-by-field test.
        z->COOInicial = 10;
        z->COOFinal = 20;
        z->ContReducaoZ = 5;
        z->ContReinicioOper = 1;
        // The gross sale has to equal the sum of the status totals, here 100.00 against the single
        // total below. A test that changes one of them must change the other too, or it gets the
        // "difere da somas" message as well.
        z->VendaBruta = Valor(100);
        z->GTFinal = Valor(5000);
        ICFICMS a = z->GetCFICMS()->New();
        a->SitTributaria = "1800";
        a->ValorAcumulado = Valor(100);
        return z;
    }
    // Adds a day summary to the given reduction. The summaries, once there are any, must add up to
    // the gross sale, so one of 100.00 matches Reducao; a second one needs a value of zero or a
    // larger gross sale.
    ICFResumoDia ResumoDia(const ICFReducao& z, const std::string& produto) {
        ICFResumoDia d = z->GetCFResumoDia()->New();
        d->CodProduto = produto;
        d->QuantAcumulada = 1;
        d->ValorAcumulado = Valor(100);
        // The status is a rate, so the base has to be above zero; with "F" it may stay at zero.
        d->BaseCalcICMS = Valor(100);
        d->SitTributaria = "1800";
        return d;
    }
    // Adds one receipt item to the given reduction. Unlike the day summaries, the items need not
    // add up to the gross sale: the field-by-field test has one item of 5.00 under a sale of
    // 1000.00 and expects no message.
    ICFItem Item(const ICFReducao& z, const std::string& produto) {
        ICFItem i = z->GetCFItem()->New();
        i->COOCupom = 11;
        i->NumItem = 1;
        i->CodProduto = produto;
        i->Quantidade = 1;
        i->ValorUnitario = Valor(100);
        i->BaseICMS = Valor(100);
        i->SitTributaria = "1800";
        return i;
    }
    // The monthly summary hangs on the declaration itself and not on a reduction, so it can be
    // generated alone. Its month and year must fall in the declared period, and its quantity and
    // value must be above zero.
    ICFResumoMes ResumoMes(const std::string& produto) {
        ICFResumoMes r = s->GetCFResumoMes()->New();
        r->Mes = 2;
        r->ANo = 2017;
        r->CodProduto = produto;
        r->Quantidade = 1;
        r->ValorAcumProduto = Valor(100);
        r->ValorAcumICMS = Valor(100);
        r->SitTributaria = "1800";
        return r;
    }
    // The ICMS is not set, because the generator works it out from the base and the rate: 500.00
    // at 18% is written as 90.00 in the field-by-field test. The exempt and other amounts are left
    // unset and come out as zeros.
    INFC NotaModelo2() {
        INFC n = s->GetNFC()->New();
        n->DataEmissao = Data(2017, 2, 15);
        n->ModeloDoc = 2;
        n->SetSerie("D");
        n->NumInicial = 1;
        n->NumFinal = 5;
        n->ValorTotal = Valor(50);
        n->BaseICMS = Valor(50);
        n->Aliquota = Valor(18);
        return n;
    }
    // Adds a monthly summary next to the invoices, not below one; the 61R line is written even
    // when no invoice exists. The code given must be a registered product.
    INFCResumoMes ResumoNotas(const std::string& produto) {
        INFCResumoMes r = s->GetNFCResumoMes()->New();
        r->Mes = 2;
        r->Ano = 2017;
        r->CodProduto = produto;
        r->Quantidade = 1;
        r->ValorBrutoProduto = Valor(50);
        r->BaseCalcICMS = Valor(50);
        r->Aliquota = Valor(18);
        return r;
    }
};

// ---------------------------------------------------------------------------
// A month of fiscal-printer and model-02 sales, field by field

TEST_F(Registros6x, MesDeCuponsENotasModelo2CampoACampo) {
    // Both codes are named by the summaries below, which is why two 75 lines are expected near the
    // end of the file.
    Produto("P001");
    Produto("P002");

    ICFReducao z = s->GetCFReducao()->New();
    // The hour of 23 must not leak into the date: the field has to read 20170210 and the day must
    // not move on to the next.
    z->DataEmissao = Data(2017, 2, 10, 23);
    // Exactly 20 characters, the full width of the serial field, whereas the second printer's
    // "PDV2" tests the padding.
    z->NumSerieEquip = "BE091010100011204835";
    z->NumSequencial = 1;
    z->ModDocFiscal = TModDocumento::modECF;
    z->COOInicial = 100;
    z->COOFinal = 150;
    z->ContReducaoZ = 45;
    z->ContReinicioOper = 2;
    z->VendaBruta = Valor(1000);
    z->GTFinal = Valor(123456.78);
    {
        // The two status totals add up to the gross sale, 600 + 400 = 1000, and so do the two day
        // summaries below. Breaking either sum would add a message and fail the check for an empty
        // `erros`.
        ICFICMS a = z->GetCFICMS()->New();
        a->SitTributaria = "1800";
        a->ValorAcumulado = Valor(600);
        ICFICMS b = z->GetCFICMS()->New();
        b->SitTributaria = "F";
        b->ValorAcumulado = Valor(400);
        ICFResumoDia d1 = z->GetCFResumoDia()->New();
        d1->CodProduto = "P001";
        d1->QuantAcumulada = 10.5;
        d1->ValorAcumulado = Valor(600);
        d1->BaseCalcICMS = Valor(600);
        d1->SitTributaria = "1800";
        // This summary leaves its base unset, which is accepted because the status "F" is not a
        // rate. The line then shows zeros for both the base and the ICMS.
        ICFResumoDia d2 = z->GetCFResumoDia()->New();
        d2->CodProduto = "P002";
        d2->QuantAcumulada = 2;
        d2->ValorAcumulado = Valor(400);
        d2->SitTributaria = "F";
        ICFItem i = z->GetCFItem()->New();
        i->COOCupom = 101;
        i->NumItem = 1;
        i->CodProduto = "P001";
        i->Quantidade = 2;
        // Quantity 2 at 2.50 gives a goods value of 5.00; the base of 5.00 at 18% gives an ICMS of
        // 0.90, written as 000000000090.
        i->ValorUnitario = Valor(2.5);
        i->BaseICMS = Valor(5);
        i->SitTributaria = "1800";
    }
    // A second printer that sold nothing that day.
    ICFReducao z2 = s->GetCFReducao()->New();
    z2->DataEmissao = Data(2017, 2, 11);
    z2->NumSerieEquip = "PDV2";
    z2->NumSequencial = 2;
    // The model decides the two-character code on the line: modPDV is written as 2C and modECF as
    // 2D.
    z2->ModDocFiscal = TModDocumento::modPDV;
    // No gross sale and no status totals are set. Zero against an empty sum counts as equal, so a
    // day without sales draws no message and yields a single 60M line.
    z2->COOInicial = 1;
    z2->COOFinal = 1;
    z2->ContReducaoZ = 1;
    z2->ContReinicioOper = 1;

    ICFResumoMes rm = s->GetCFResumoMes()->New();
    rm->Mes = 2;
    rm->ANo = 2017;
    rm->CodProduto = "P001";
    // Three significant decimals, so a field cut or rounded to two would show: 10.555 must come
    // out as 0000000010555. The 61R summary below uses the same quantity for the same reason.
    rm->Quantidade = 10.555;
    rm->ValorAcumProduto = Valor(605);
    rm->ValorAcumICMS = Valor(605);
    rm->SitTributaria = "1800";

    INFC n = s->GetNFC()->New();
    n->DataEmissao = Data(2017, 2, 15);
    n->ModeloDoc = 2;
    // A lower-case series is accepted and written in upper case, padded on the right to three
    // positions: "D  ".
    n->SetSerie("d");
    n->NumInicial = 1;
    n->NumFinal = 25;
    n->ValorTotal = Valor(500);
    n->BaseICMS = Valor(500);
    n->Aliquota = Valor(18);

    INFCResumoMes rn = s->GetNFCResumoMes()->New();
    rn->Mes = 2;
    rn->Ano = 2017;
    rn->CodProduto = "P002";
    rn->Quantidade = 10.555;
    rn->ValorBrutoProduto = Valor(500);
    rn->BaseCalcICMS = Valor(500);
    rn->Aliquota = Valor(18);

    // Gera writes the file, returns its lines and leaves the messages in `erros`; all entries must
    // therefore be in place before this call.
    auto linhas = Gera();
    // GoogleTest evaluates what is streamed after the macro only when the check fails, so front()
    // is not called on an empty list. The first message then appears in the test output.
    EXPECT_TRUE(erros.empty()) << erros.front();

    std::vector<std::string> tipos;
    // The tag takes three characters when the line starts with 6 and its third character is not
    // blank. That tells 60M from 60A and 61R from 61, whose third position is a blank; other types
    // keep two characters.
    for (const std::string& l : linhas) tipos.push_back(l.substr(0, l[0] == '6' && l[2] != ' ' ? 3 : 2));
    // The order matters as much as the content: a reduction's 60M comes first, followed by its own
    // 60A, 60D and 60I lines, and only then the next reduction. The monthly 60R follows the last
    // reduction, and the 61R follows the invoices.
    EXPECT_EQ(tipos, (std::vector<std::string>{"10", "11", "60M", "60A", "60A", "60D", "60D", "60I", "60M", "60R",
                                               "61", "61R", "75", "75", "90"}));
    // An ASSERT, because the lines are read by fixed index from here on and a shorter file would
    // be read out of bounds.
    ASSERT_EQ(linhas.size(), 15u);

    const std::string serie = Pad("BE091010100011204835", 20);
    // Amounts are written in cents without a separator: 1000.00 is 100000 and 123456.78 is
    // 12345678, each filled with zeros on the left to 16 digits.
    EXPECT_EQ(Campos(linhas[2], kLeiaute60M),
              (std::vector<std::string>{"60", "M", "20170210", serie, "001", "2D", "000100", "000150", "000045", "002",
                                        "0000000000100000", "0000000012345678", std::string(37, ' ')}));
    EXPECT_EQ(Campos(linhas[3], kLeiaute60A),
              (std::vector<std::string>{"60", "A", "20170210", serie, "1800", "000000060000", std::string(79, ' ')}));
    // A status of letters is padded with blanks on the right, so "F" fills the four positions as
    // "F   ".
    EXPECT_EQ(Campos(linhas[4], kLeiaute60A),
              (std::vector<std::string>{"60", "A", "20170210", serie, "F   ", "000000040000", std::string(79, ' ')}));
    // The ICMS was never given to the summary: 600.00 at the 18% read from "1800" makes 108.00, or
    // 0000000010800.
    EXPECT_EQ(Campos(linhas[5], kLeiaute60D),
              (std::vector<std::string>{"60", "D", "20170210", serie, Pad("P001", 14), "0000000010500",
                                        "0000000000060000", "0000000000060000", "1800", "0000000010800",
                                        std::string(19, ' ')}));
    EXPECT_EQ(Campos(linhas[6], kLeiaute60D),
              (std::vector<std::string>{"60", "D", "20170210", serie, Pad("P002", 14), "0000000002000",
                                        "0000000000040000", "0000000000000000", "F   ", "0000000000000",
                                        std::string(19, ' ')}));
    // 60I: quantity with three decimals, the item's value (2 × 2.50) with two.
    EXPECT_EQ(Campos(linhas[7], kLeiaute60I),
              (std::vector<std::string>{"60", "I", "20170210", serie, "2D", "000101", "001", Pad("P001", 14),
                                        "0000000002000", "0000000000500", "000000000500", "1800", "000000000090",
                                        std::string(16, ' ')}));
    // Amounts that were not set are written as zeros, since a numeric field is not left blank.
    EXPECT_EQ(Campos(linhas[8], kLeiaute60M),
              (std::vector<std::string>{"60", "M", "20170211", Pad("PDV2", 20), "002", "2C", "000001", "000001",
                                        "000001", "001", std::string(16, '0'), std::string(16, '0'),
                                        std::string(37, ' ')}));
    // The third field is the month followed by the year, 02 and 2017, and the two amounts of
    // 605.00 are 16 digits wide.
    EXPECT_EQ(Campos(linhas[9], kLeiaute60R),
              (std::vector<std::string>{"60", "R", "022017", Pad("P001", 14), "0000000010555", "0000000000060500",
                                        "0000000000060500", "1800", std::string(54, ' ')}));
    // The ICMS is derived, 500.00 at 18% = 90.00, and has 12 digits where its neighbours have 13.
    EXPECT_EQ(Campos(linhas[10], kLeiaute61),
              (std::vector<std::string>{"61", std::string(14, ' '), std::string(14, ' '), "20170215", "02", "D  ", "  ",
                                        "000001", "000025", "0000000050000", "0000000050000", "000000009000",
                                        "0000000000000", "0000000000000", "1800", " "}));
    // 61R: the quantity with three decimals, as in 60R.
    EXPECT_EQ(Campos(linhas[11], kLeiaute61R),
              (std::vector<std::string>{"61", "R", "022017", Pad("P002", 14), "0000000010555", "0000000000050000",
                                        "0000000000050000", "1800", std::string(54, ' ')}));

    // Type 60 counts its subtypes together: two 60M, two 60A, two 60D, one 60I and one 60R make 8.
    // Type 99 counts the whole file, adding 10, 11 and 90, which have no pair of their own: 8 + 2
    // + 2 + 3 = 15.
    EXPECT_EQ(Totais90(linhas),
              (std::vector<std::pair<std::string, int>>{{"60", 8}, {"61", 2}, {"75", 2}, {"99", 15}}));
}

// ---------------------------------------------------------------------------
// Records that do not depend on a Z reduction

TEST_F(Registros6x, ResumosENotasModelo2SemReducaoZSaoGravados) {
    Produto("P001");
    // No reduction is created in this test, so the block for type 60 has to be entered for the
    // monthly summary alone.
    ResumoMes("P001");
    ResumoNotas("P001");   // without any 61 summary
    auto linhas = Gera();
    EXPECT_TRUE(erros.empty()) << erros.front();
    EXPECT_TRUE(DoTipo(linhas, "60M").empty());
    EXPECT_EQ(DoTipo(linhas, "60R").size(), 1u);
    EXPECT_EQ(DoTipo(linhas, "61R").size(), 1u);
    // The 6 lines are 10, 11, 60R, 61R, 75 and 90. The one product is kept because both summaries
    // name it.
    EXPECT_EQ(Totais90(linhas),
              (std::vector<std::pair<std::string, int>>{{"60", 1}, {"61", 1}, {"75", 1}, {"99", 6}}));

    // Starts again from a fresh declaration, so that the summaries and the product from the first
    // half do not take part in the second.
    SetUp();
    NotaModelo2();
    linhas = Gera();
    EXPECT_TRUE(erros.empty()) << erros.front();
    // DoTipo matches the start of the line, so "61" would also count a 61R; a result of 1 shows
    // that the invoice is there and no summary is left over.
    EXPECT_EQ(DoTipo(linhas, "61").size(), 1u);
}

// ---------------------------------------------------------------------------
// The tax-status field

TEST_F(Registros6x, CampoDeSituacaoTributaria) {
    // Each row gives the status as typed, the four characters expected in the line, and whether it
    // is accepted. A comma or point is dropped ("17,00" gives 1700), a short number is filled with
    // zeros on the left ("7" gives 0007), and letters are padded on the right. "0000", an empty
    // status and lower-case "iss" are refused but still written.
    struct Caso {
        const char* situacao;
        const char* campo;
        bool valida;
    } casos[] = {
        {"1700", "1700", true},  {"0700", "0700", true},  {"17,00", "1700", true}, {"17.00", "1700", true},
        {"7", "0007", true},     {"F", "F   ", true},     {"CANC", "CANC", true},  {"ISS", "ISS ", true},
        {"0000", "0000", false}, {"", "    ", false},     {"iss", "iss ", false},
    };
    for (const auto& c : casos) {
        SetUp();
        ICFReducao z = Reducao();
        // Item 0 is the single total that Reducao adds. The item below gets the same status, so
        // one generation covers both the 60A and the 60I line.
        z->GetCFICMS()->GetItem(0)->SitTributaria = c.situacao;
        ICFItem i = Item(z, "P001");
        i->SitTributaria = c.situacao;
        i->BaseICMS = Valor(100);
        Produto("P001");
        auto linhas = Gera();
        auto a = DoTipo(linhas, "60A");
        auto it = DoTipo(linhas, "60I");
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(it.size(), 1u);
        // The same text must appear in both registers, at position 32 in the 60A and position 95
        // in the 60I.
        EXPECT_EQ(a[0].substr(31, 4), c.campo) << c.situacao;
        EXPECT_EQ(it[0].substr(94, 4), c.campo) << c.situacao;
        // Comparing with !c.valida checks both directions: the message must appear for a refused
        // status and must be absent for an accepted one.
        EXPECT_EQ(TemErro("CFICMS: Situação Tributária inválida!"), !c.valida) << c.situacao;
        EXPECT_EQ(TemErro("CFItem: Situação Tributária inválida!"), !c.valida) << c.situacao;
    }
}

// The goods value is quantity times unit price, cut to cents instead of rounded: 1.5 × 3.33 =
// 4.995 is written as 4.99. The last row, 1000 × 1234.56 = 1234560.00, gives 123456000 cents and
// shows that a large product stays exact.
TEST_F(Registros6x, ValorDoItemDoCupomComDuasCasas) {
    struct Caso {
        double quantidade;
        double unitario;
        const char* quantidadeCampo;
        const char* valorCampo;
    } casos[] = {
        {2, 2.5, "0000000002000", "0000000000500"},
        {1.5, 3.33, "0000000001500", "0000000000499"},   // 4.995: cents truncated
        {0.333, 9.99, "0000000000333", "0000000000332"}, // 3.32667
        {1000, 1234.56, "0000001000000", "0000123456000"},
    };
    for (const auto& c : casos) {
        SetUp();
        Produto("P001");
        ICFReducao z = Reducao();
        ICFItem i = Item(z, "P001");
        // Only quantity and price change. The base stays at the 100.00 set by Item, which does no
        // harm because the test compares just the two fields and not the messages.
        i->Quantidade = c.quantidade;
        i->ValorUnitario = Valor(c.unitario);
        auto it = DoTipo(Gera(), "60I");
        ASSERT_EQ(it.size(), 1u);
        // Offsets 56 and 69 are positions 57 and 70 of the 60I layout, the quantity and the goods
        // value.
        EXPECT_EQ(it[0].substr(56, 13), c.quantidadeCampo) << c.quantidade << " x " << c.unitario;
        EXPECT_EQ(it[0].substr(69, 13), c.valorCampo) << c.quantidade << " x " << c.unitario;
    }
}

// ---------------------------------------------------------------------------
// The checks of a reduction

TEST_F(Registros6x, MensagensDaReducao) {
    // Each row alters a clean reduction and lists the complete messages in order. A value that
    // also breaks its field draws a second message starting with "Registro 60M": COO 1000000 has
    // seven digits for six positions. A zero date draws two as well, one for being absent and one
    // because it reads as 30/12/1899, outside the period.
    struct Caso {
        const char* nome;
        std::function<void(TCFReducao&)> altera;
        std::vector<std::string> mensagens;
    } casos[] = {
        {"redução limpa", [](TCFReducao&) {}, {}},
        {"sem data", [](TCFReducao& z) { z.DataEmissao = core::TDateTime(0); },
         {"CFReducao: Informe a Data de Emissão!",
          "CFReducao: Data \"30/12/1899\" não corresponde ao período informado \"01/02/2017 à 28/02/2017\"!"}},
        {"data do mês seguinte", [](TCFReducao& z) { z.DataEmissao = Data(2017, 3, 1); },
         {"CFReducao: Data \"01/03/2017\" não corresponde ao período informado \"01/02/2017 à 28/02/2017\"!"}},
        {"último dia, à noite", [](TCFReducao& z) { z.DataEmissao = Data(2017, 2, 28, 23); }, {}},
        {"caixa zero", [](TCFReducao& z) { z.NumSequencial = 0; },
         {"CFReducao: Número sequencial do caixa inválido!"}},
        {"COO inicial zero", [](TCFReducao& z) { z.COOInicial = 0; }, {"CFReducao: COO Inicial inválido"}},
        {"COO final de sete dígitos", [](TCFReducao& z) { z.COOFinal = 1000000; },
         {"Redução: COO Final inválido", "Registro 60M: COOFinal \"1000000\" não cabe nas 6 posições do campo!"}},
        {"COO final antes do inicial", [](TCFReducao& z) { z.COOFinal = 9; },
         {"CFReduçao: COO Final de dever ser maior ou igual ao Inicial!"}},
        {"contador de reduções zero", [](TCFReducao& z) { z.ContReducaoZ = 0; },
         {"CFReducao: Contador de Redução Z inválido"}},
        {"contador de reinício 1000", [](TCFReducao& z) { z.ContReinicioOper = 1000; },
         {"CFReducao: Contador de Reinicio de Operacao inválido", "Registro 60M: ContReinicioOper \"1000\" não cabe nas 3 posições do campo!"}},
        {"grande total negativo", [](TCFReducao& z) { z.GTFinal = Valor(-1); },
         {"CFReducao: Grande Total final deve ser maior ou igual a 0(Zero)", "Registro 60M: GTFinal \"-1,00\" negativo em campo numérico!"}},
        {"venda bruta negativa",
         [](TCFReducao& z) {
             // The status total is made negative along with the sale, so that the two still agree.
             // With the sale alone at -1.00 against a total of 100.00, the message about the sum
             // would come in and blur the case.
             z.VendaBruta = Valor(-1);
             z.GetCFICMS()->GetItem(0)->ValorAcumulado = Valor(-1);
         },
         {"CFReducao: Venda Bruta deve ser maior ou igual a 0(Zero)", "Registro 60M: VendaBruta \"-1,00\" negativo em campo numérico!",
          "CFICMS: Valor Acumulado deve ser maior ou igual a 0(Zero)", "Registro 60A: ValorAcumulado \"-1,00\" negativo em campo numérico!"}},
        {"totais por situação de 600,00 e 400,00",
         [](TCFReducao& z) {
             // The total made by Reducao is lowered from 100.00 to 600.00 of a sale now at
             // 1000.00, and a second total of 400.00 completes it.
             z.VendaBruta = Valor(1000);
             z.GetCFICMS()->GetItem(0)->ValorAcumulado = Valor(600);
             ICFICMS b = z.GetCFICMS()->New();
             b->SitTributaria = "F";
             b->ValorAcumulado = Valor(400);
         },
         {}},
        {"totais por situação de 600,00 e 399,99",
         [](TCFReducao& z) {
             // The sum is 999.99 against 1000.00. A difference of one cent is enough for the
             // message, so there is no tolerance in this check.
             z.VendaBruta = Valor(1000);
             z.GetCFICMS()->GetItem(0)->ValorAcumulado = Valor(600);
             ICFICMS b = z.GetCFICMS()->New();
             b->SitTributaria = "F";
             b->ValorAcumulado = Valor(399.99);
         },
         {"CFICMS: Valor acumulado difere da somas das aliquotas informadas!"}},
        {"venda sem totais por situação", [](TCFReducao& z) { z.GetCFICMS()->Clear(); },
         {"CFICMS: Valor acumulado difere da somas das aliquotas informadas!"}},
        {"resumos do dia que não somam a venda",
         [](TCFReducao& z) {
             // One summary of 99.99 against the sale of 100.00, again one cent short. Without any
             // summary the check is not made, as the clean row shows.
             ICFResumoDia d = z.GetCFResumoDia()->New();
             d->CodProduto = "P001";
             d->ValorAcumulado = Valor(99.99);
             d->BaseCalcICMS = Valor(99.99);
             d->SitTributaria = "1800";
         },
         {"CFResumoDia: Valor acumulado difere da somas dos resumos informados!"}},
    };
    // A fresh declaration per row keeps the reductions and messages of one case out of the next.
    for (const auto& c : casos) {
        SetUp();
        Produto("P001");
        ICFReducao z = Reducao();
        c.altera(*z);
        auto linhas = Gera();
        // The whole list is compared, so an extra message, a lost one or a changed order fails the
        // case. The row name is printed to tell which one it was.
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        // A message does not stop the output: the 60M line is written for each row, including
        // those with faulty values.
        EXPECT_EQ(DoTipo(linhas, "60M").size(), 1u) << c.nome;
    }
}

TEST_F(Registros6x, MensagensDosResumosEItensDoDia) {
    struct Caso {
        const char* nome;
        // The row receives the day summary and the receipt item of the same reduction, and changes
        // just one of them. A blank product code is reported twice, once as not given and once as
        // not registered, with the code quoted exactly as typed.
        std::function<void(TCFResumoDia&, TCFItem&)> altera;
        std::vector<std::string> mensagens;
    } casos[] = {
        {"limpos", [](TCFResumoDia&, TCFItem&) {}, {}},
        {"base zero com alíquota", [](TCFResumoDia& d, TCFItem&) { d.BaseCalcICMS = Valor(0); },
         {"CFResumoDia: Base de calculo do ICMS deve possuir um valor quando a aliquota for tributada!"}},
        {"base zero com substituição", [](TCFResumoDia& d, TCFItem&) {
             // With "F" instead of a rate, a base of zero is accepted; the row before keeps "1800"
             // and gets the message.
             d.BaseCalcICMS = Valor(0);
             d.SitTributaria = "F";
         },
         {}},
        {"resumo sem produto", [](TCFResumoDia& d, TCFItem&) { d.CodProduto = " "; },
         {"CFResumoDia: Informe o Código do Produto!", "CFResumoDia: Produto \" \" não assinalado no Produto!"}},
        {"quantidade negativa", [](TCFResumoDia& d, TCFItem&) { d.QuantAcumulada = -1; },
         {"CFResumoDia: Quantidade Acumulada deve ser maior ou igual a 0(Zero)",
          "Registro 60D: QuantAcumulada \"-1,000\" negativo em campo numérico!"}},
        {"situação inválida no resumo", [](TCFResumoDia& d, TCFItem&) { d.SitTributaria = "X"; },
         {"CFResumoDia: Situação Tributária inválida!"}},
        {"produto do resumo fora do 75", [](TCFResumoDia& d, TCFItem&) { d.CodProduto = "P009"; },
         {"CFResumoDia: Produto \"P009\" não assinalado no Produto!"}},
        {"cupom zero", [](TCFResumoDia&, TCFItem& i) { i.COOCupom = 0; }, {"CFItem: COO do Cupom fiscal inválido!"}},
        {"item 1000", [](TCFResumoDia&, TCFItem& i) { i.NumItem = 1000; },
         {"CFItem: Número sequencial do item no cupom inválido", "Registro 60I: NumItem \"1000\" não cabe nas 3 posições do campo!"}},
        {"item sem produto", [](TCFResumoDia&, TCFItem& i) { i.CodProduto = ""; },
         {"CFItem: Informe o Código do Produto!", "CFItem: Produto \"\" não assinalado no Produto!"}},
        {"quantidade zero", [](TCFResumoDia&, TCFItem& i) { i.Quantidade = 0; },
         {"CFItem: Quantidade deve ser maior que 0(Zero)!"}},
        {"valor unitário zero", [](TCFResumoDia&, TCFItem& i) { i.ValorUnitario = Valor(0); },
         {"CFItem: Valor Unitário deve ser maior que 0(Zero)!"}},
        {"base negativa", [](TCFResumoDia&, TCFItem& i) { i.BaseICMS = Valor(-0.01); },
         {"CFItem: Base do ICMS dever ser maior ou igual a 0(Zero)!", "Registro 60I: BaseICMS \"-0,01\" negativo em campo numérico!"}},
    };
    for (const auto& c : casos) {
        SetUp();
        Produto("P001");
        ICFReducao z = Reducao();
        // The summary's 100.00 equals the gross sale from Reducao, so the check on the sum stays
        // quiet and only the altered field speaks.
        ICFResumoDia d = ResumoDia(z, "P001");
        ICFItem i = Item(z, "P001");
        c.altera(*d, *i);
        auto linhas = Gera();
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        // Neither line is dropped on account of a message; both are written for each row.
        EXPECT_EQ(DoTipo(linhas, "60D").size(), 1u) << c.nome;
        EXPECT_EQ(DoTipo(linhas, "60I").size(), 1u) << c.nome;
    }
}

TEST_F(Registros6x, SemProdutosCadaListaApontaUmaVez) {
    ICFReducao z = Reducao();
    ResumoDia(z, "P001");
    // The value is set to zero so that the two summaries still add up to 100 + 0 = 100, the gross
    // sale. Otherwise the message about the sum would join the list below.
    ResumoDia(z, "P002")->ValorAcumulado = Valor(0);
    Item(z, "P001");
    ResumoMes("P003");
    Gera();
    // The message about having no products appears once per list, before that list's own codes:
    // day summaries, receipt items, then monthly summaries. The two day summaries share one, which
    // gives three such messages and four about single codes.
    EXPECT_EQ(erros, (std::vector<std::string>{
                         "Produto: Nenhum Produto foi assinalado!",
                         "CFResumoDia: Produto \"P001\" não assinalado no Produto!",
                         "CFResumoDia: Produto \"P002\" não assinalado no Produto!",
                         "Produto: Nenhum Produto foi assinalado!",
                         "CFItem: Produto \"P001\" não assinalado no Produto!",
                         "Produto: Nenhum Produto foi assinalado!",
                         "CFResumoMes: Produto \"P003\" não assinalado no Produto!",
                     }));
}

// ---------------------------------------------------------------------------
// Monthly summaries

TEST_F(Registros6x, MensagensDoResumoMensal) {
    // Month and year are checked for range first: month 13 or year 0 draws just that message, and
    // no comparison with the period follows. A valid month outside the period, such as 01/2017,
    // draws the period message instead.
    struct Caso {
        const char* nome;
        std::function<void(TCFResumoMes&)> altera;
        std::vector<std::string> mensagens;
    } casos[] = {
        {"resumo limpo", [](TCFResumoMes&) {}, {}},
        {"mês anterior", [](TCFResumoMes& r) { r.Mes = 1; },
         {"CFResumoMes: Mês/Ano \"01/2017\" fora do período informado \"01/02/2017 à 28/02/2017\"!"}},
        // A month or year that forms no date is reported, not fatal.
        {"mês 13", [](TCFResumoMes& r) { r.Mes = 13; }, {"CFResumoMes: Mês inválido!"}},
        {"ano zero", [](TCFResumoMes& r) { r.ANo = 0; }, {"CFResumoMes: Ano inválido!"}},
        {"sem produto", [](TCFResumoMes& r) { r.CodProduto = ""; },
         {"CFResumoMes: Informe o Código do Produto!", "CFResumoMes: Produto \"\" não assinalado no Produto!"}},
        {"quantidade zero", [](TCFResumoMes& r) { r.Quantidade = 0; },
         {"CFResumoMes: Quantidade dever ser maior que 0(Zero)!"}},
        {"valor zero", [](TCFResumoMes& r) { r.ValorAcumProduto = Valor(0); },
         {"CFResumoMes: Valor Acumulado dos produtos de ve ser maior que 0(Zero)!"}},
        // The field holds the month's ICMS base: 0 only for goods that bear
        // no ICMS.
        {"base zero com alíquota", [](TCFResumoMes& r) { r.ValorAcumICMS = Valor(0); },
         {"CFResumoMes: Valor do ICMS dos produtos deve ser maior que 0(Zero)!"}},
        {"base zero com substituição",
         [](TCFResumoMes& r) {
             // Zero is accepted here because "F" is not a rate.
             r.ValorAcumICMS = Valor(0);
             r.SitTributaria = "F";
         },
         {}},
        {"base negativa sem tributação",
         [](TCFResumoMes& r) {
             // A status without tax excuses a base of zero but not a negative one, which is
             // reported by the check and again by the numeric field.
             r.ValorAcumICMS = Valor(-1);
             r.SitTributaria = "I";
         },
         {"CFResumoMes: Valor do ICMS dos produtos deve ser maior que 0(Zero)!",
          "Registro 60R: ValorAcumICMS \"-1,00\" negativo em campo numérico!"}},
        {"situação inválida", [](TCFResumoMes& r) { r.SitTributaria = "0"; },
         {"CFResumoMes: Situação Tributária inválida!"}},
    };
    for (const auto& c : casos) {
        SetUp();
        Produto("P001");
        ICFResumoMes r = ResumoMes("P001");
        c.altera(*r);
        auto linhas = Gera();
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        auto r60 = DoTipo(linhas, "60R");
        ASSERT_EQ(r60.size(), 1u) << c.nome;
        // The line keeps its 126 characters even when a value is refused, so a bad summary does
        // not shift the fields after it.
        EXPECT_EQ(r60[0].size(), 126u);
    }
}

TEST_F(Registros6x, MesInvalidoNoResumoDeNotasModelo2EApontado) {
    Produto("P001");
    INFCResumoMes r = ResumoNotas("P001");
    // Both parts are wrong at once and each is reported by itself, without a period message, as
    // the pair forms no date.
    r->Mes = 13;
    r->Ano = 0;
    auto linhas = Gera();
    EXPECT_EQ(erros, (std::vector<std::string>{"NFCResumoMes: Mês informado inválido!",
                                               "NFCResumoMes: Ano Informado inválido!"}));
    auto r61 = DoTipo(linhas, "61R");
    ASSERT_EQ(r61.size(), 1u);
    // Positions 4 to 9 hold the month and the year as given: 13 followed by 0 filled to 0000.
    EXPECT_EQ(r61[0].substr(3, 6), "130000");
}

// ---------------------------------------------------------------------------
// Model-02 invoices

TEST_F(Registros6x, MensagensDasNotasModelo2) {
    // Each row alters an invoice or a monthly summary. The series "D" from the builder, a blank
    // one and "du" in lower case are accepted, while "A" is not. The rate is bounded by its four
    // digits: 99.99 gives 9999 and fits, 100.00 would need 10000.
    struct Caso {
        const char* nome;
        std::function<void(TNFC&, TNFCResumoMes&)> altera;
        std::vector<std::string> mensagens;
    } casos[] = {
        {"limpas", [](TNFC&, TNFCResumoMes&) {}, {}},
        {"série em branco", [](TNFC& n, TNFCResumoMes&) { n.SetSerie(" "); }, {}},
        {"série DU", [](TNFC& n, TNFCResumoMes&) { n.SetSerie("du"); }, {}},
        {"série A", [](TNFC& n, TNFCResumoMes&) { n.SetSerie("A"); }, {"NFC: Serie do Documento invalida \"A\"!"}},
        {"modelo 3", [](TNFC& n, TNFCResumoMes&) { n.ModeloDoc = 3; },
         {"NFC: Modelo de Documento inválido \"3\" para o NFC!"}},
        {"data fora do período", [](TNFC& n, TNFCResumoMes&) { n.DataEmissao = Data(2017, 1, 31); },
         {"NFC: Data \"31/01/2017\" não corresponde ao período informado \"01/02/2017 à 28/02/2017\"!"}},
        {"número final negativo", [](TNFC& n, TNFCResumoMes&) { n.NumFinal = -1; },
         {"NFC: Número Final inválido!", "Registro 61: NumFinal \"-1\" negativo em campo numérico!"}},
        {"isentas negativas", [](TNFC& n, TNFCResumoMes&) { n.IsentasNTrib = Valor(-1); },
         {"NFC: Valor de Isentas/Não Tributadas deve ser maior ou igual a 0(Zero)",
          "Registro 61: IsentasNTrib \"-1,00\" negativo em campo numérico!"}},
        {"alíquota 99,99", [](TNFC& n, TNFCResumoMes&) { n.Aliquota = Valor(99.99); }, {}},
        {"alíquota 100", [](TNFC& n, TNFCResumoMes&) { n.Aliquota = Valor(100); },
         {"NFC: Valor da aliquota inválido!", "Registro 61: Aliquota \"100,00\" não cabe nas 4 posições do campo!"}},
        {"resumo de 2002", [](TNFC&, TNFCResumoMes& r) { r.Ano = 2002; },
         {"NFCResumoMes: Mês/Ano \"02/2002\" fora do período informado \"01/02/2017 à 28/02/2017\"!",
          "NFCResumoMes: Ano Informado inválido!"}},
        {"resumo sem valor bruto", [](TNFC&, TNFCResumoMes& r) { r.ValorBrutoProduto = Valor(0); },
         {"NFCResumoMes: Valor Bruto deve ser maior que 0(Zero)!"}},
        {"resumo com produto fora do 75", [](TNFC&, TNFCResumoMes& r) { r.CodProduto = "P002"; },
         {"NFCResumoMes: Produto \"P002\" não assinalado no Produto!"}},
    };
    for (const auto& c : casos) {
        SetUp();
        Produto("P001");
        // The invoice and the summary are both created clean, so a row that touches one of them
        // also shows that the other adds no message.
        INFC n = NotaModelo2();
        INFCResumoMes r = ResumoNotas("P001");
        c.altera(*n, *r);
        auto linhas = Gera();
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        // The prefix "61" matches the 61 and the 61R, hence two lines for each row, with or
        // without messages.
        EXPECT_EQ(DoTipo(linhas, "61").size(), 2u) << c.nome;
    }
}

// ---------------------------------------------------------------------------
// Diagnostic form

TEST_F(Registros6x, SeparadoresSemReguas) {
    // The switch belongs to the declaration and changes how lines are built, so it is set before
    // Gera.
    s->ExibirSeparadores = true;
    NotaModelo2();
    auto linhas = Gera();
    auto r61 = DoTipo(linhas, "61");
    ASSERT_EQ(r61.size(), 1u);
    // The two runs of blanks and the last blank carry no "|".
    EXPECT_EQ(r61[0].substr(0, 39), "61" + std::string(28, ' ') + "20170215|");
    // The last seven characters are the separator, the rate 1800, its own separator and the
    // closing blank.
    EXPECT_EQ(r61[0].substr(r61[0].size() - 7), "|1800| ");
    EXPECT_EQ(linhas.size(), 4u);   // 10, 11, 61, 90: no ruler in this block
}

} // namespace
