// Registers 50, 51, 53, 54 and 55: the invoices of the month with their
// ICMS, IPI and tax-substitution lines and items, and the GNRE guides.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "SintegraRegistrosTeste.h"

using namespace sintegra_teste;

namespace {

// The layouts of the official manual (Convênio ICMS 57/95), field by field.
const Leiaute kLeiaute50 = {
    {"Tipo", 1, 2, 'N'},       {"CNPJ", 3, 14, 'N'},         {"Inscrição estadual", 17, 14, 'X'},
    {"Data", 31, 8, 'D'},      {"UF", 39, 2, 'X'},           {"Modelo", 41, 2, 'N'},
    {"Série", 43, 3, 'X'},     {"Número", 46, 6, 'N'},       {"CFOP", 52, 4, 'N'},
    {"Emitente", 56, 1, 'X'},  {"Valor total", 57, 13, 'N'}, {"Base de cálculo do ICMS", 70, 13, 'N'},
    {"Valor do ICMS", 83, 13, 'N'}, {"Isenta ou não tributada", 96, 13, 'N'}, {"Outras", 109, 13, 'N'},
    {"Alíquota", 122, 4, 'N'}, {"Situação", 126, 1, 'X'},
};
// No model field here, so the series moves up to position 41, where register 50 has the model, and
// the fields after it shift by two. The twenty blanks bring the situation back to position 126,
// the last of the record.
const Leiaute kLeiaute51 = {
    {"Tipo", 1, 2, 'N'},          {"CNPJ", 3, 14, 'N'},           {"Inscrição estadual", 17, 14, 'X'},
    {"Data", 31, 8, 'D'},         {"UF", 39, 2, 'X'},             {"Série", 41, 3, 'X'},
    {"Número", 44, 6, 'N'},       {"CFOP", 50, 4, 'N'},           {"Valor total", 54, 13, 'N'},
    {"Valor do IPI", 67, 13, 'N'}, {"Isenta ou não tributada - IPI", 80, 13, 'N'}, {"Outras - IPI", 93, 13, 'N'},
    {"Brancos", 106, 20, 'B'},    {"Situação", 126, 1, 'X'},
};
// Identical to register 50 up to the issuer at position 56, then three amounts instead of five.
// The situation therefore falls at 96 rather than 126, and 29 blanks fill the record: 98 + 29 - 1
// = 126.
const Leiaute kLeiaute53 = {
    {"Tipo", 1, 2, 'N'},        {"CNPJ", 3, 14, 'N'},      {"Inscrição estadual", 17, 14, 'X'},
    {"Data", 31, 8, 'D'},       {"UF", 39, 2, 'X'},        {"Modelo", 41, 2, 'N'},
    {"Série", 43, 3, 'X'},      {"Número", 46, 6, 'N'},    {"CFOP", 52, 4, 'N'},
    {"Emitente", 56, 1, 'X'},   {"Base de cálculo ICMS ST", 57, 13, 'N'}, {"ICMS retido", 70, 13, 'N'},
    {"Despesas acessórias", 83, 13, 'N'}, {"Situação", 96, 1, 'X'}, {"Código da antecipação", 97, 1, 'X'},
    {"Brancos", 98, 29, 'B'},
};
// An item line carries neither registration, date, state nor situation. Its money fields are 12
// wide, not 13 as in registers 50, 51 and 53, so the largest amount it can hold is ten times
// smaller. Tests index this table by number (5 CFOP, 7 item number, 9 quantity, 10 product value,
// 11 discount), so inserting or reordering an entry breaks them.
const Leiaute kLeiaute54 = {
    {"Tipo", 1, 2, 'N'},              {"CNPJ", 3, 14, 'N'},          {"Modelo", 17, 2, 'N'},
    {"Série", 19, 3, 'X'},            {"Número", 22, 6, 'N'},        {"CFOP", 28, 4, 'N'},
    {"CST", 32, 3, 'X'},              {"Número do item", 35, 3, 'N'}, {"Código do produto", 38, 14, 'X'},
    {"Quantidade", 52, 11, 'N'},      {"Valor do produto", 63, 12, 'N'},
    {"Valor do desconto/despesa acessória", 75, 12, 'N'}, {"Base de cálculo do ICMS", 87, 12, 'N'},
    {"Base de cálculo do ICMS ST", 99, 12, 'N'}, {"Valor do IPI", 111, 12, 'N'}, {"Alíquota do ICMS", 123, 4, 'N'},
};
// Holds two dates that are easy to swap: the payment date at 31 and the due date at 83. The guide
// number is 'X', text padded on the right, which is what keeps its leading zeros meaningful. The
// GNRE tests read entries 6, 7, 9 and 12 by index.
const Leiaute kLeiaute55 = {
    {"Tipo", 1, 2, 'N'},            {"CNPJ", 3, 14, 'N'},            {"Inscrição estadual", 17, 14, 'X'},
    {"Data da GNRE", 31, 8, 'D'},   {"UF do substituto", 39, 2, 'X'}, {"UF favorecida", 41, 2, 'X'},
    {"Banco", 43, 3, 'N'},          {"Agência", 46, 4, 'N'},         {"Número GNRE", 50, 20, 'X'},
    {"Valor", 70, 13, 'N'},         {"Vencimento", 83, 8, 'D'},      {"Mês e ano de referência", 91, 6, 'N'},
    {"Convênio ou protocolo", 97, 30, 'X'},
};

// Fixture for the whole block. The declaration s, the collected messages erros and the output path
// arquivo come from the base class. The tests fill s, call Gera, and compare the resulting lines
// and messages. The period declared is February 2017 and the informant's state is SP, as the
// expected messages show, so dates and states in the test data are chosen against those two.
class Registros5x : public DeclaracaoTeste {
protected:
    // A sale to a customer of São Paulo, clean: one ICMS line and one item.
    INF Venda() {
        // New both creates the invoice and places it in the declaration; there is no separate add
        // step. Each call to Venda therefore adds one more document to s.
        INF nf = s->GetNF()->New();
        // Given with punctuation on purpose: the record must still come out with the 14 digits
        // alone, as the separator test at the end checks.
        nf->SetCNPJ("11.444.777/0001-61");
        nf->SetInscEstadual("123456785016");
        nf->SetUF("SP");
        nf->Data = Data(2017, 2, 10);
        nf->Modelo = 1;
        nf->SetSerie("1");
        nf->Numero = 10;
        INFICMS icms = nf->GetNFICMS()->New();
        // A CFOP starting with 5 demands the informant's own state, so it goes together with the
        // "SP" above. Change one without the other and each test built on this sale gains a
        // message.
        icms->CFOP = 5102;
        icms->Aliquota = Valor(18);
        icms->ValorTotal = Valor(100);
        icms->BaseICMS = Valor(100);
        icms->ValorICMS = Valor(18);
        INFItem item = nf->GetNFItem()->New();
        item->CFOP = 5102;
        item->CST = "000";
        item->NumItem = 1;
        // The code must match a registered product, so a test that keeps this item has to call
        // Produto("P001") as well, or it gets the message about register 75. The match is
        // case-sensitive: "p001" is not found.
        item->CodProduto = "P001";
        item->Quantidade = 1;
        item->ValorProduto = Valor(100);
        item->BaseICMS = Valor(100);
        item->Aliquota = Valor(18);
        // The invoice already belongs to s; the handle is returned so that a test can spoil or
        // trim it in place before generating.
        return nf;
    }
};

// ---------------------------------------------------------------------------
// A month of invoices, field by field

TEST_F(Registros5x, MesDeNotasCampoACampo) {
    // Both codes used by the items below must be registered for the month to be free of messages.
    // They also account for the two 75 lines at the end of the file.
    Produto("P001");
    Produto("P002");

    // A sale with two CFOP/rate lines, two items, freight and insurance,
    // IPI and tax substitution.
    INF venda = s->GetNF()->New();
    venda->SetCNPJ("11444777000161");
    venda->SetInscEstadual("123456785016");
    venda->SetUF("SP");
    // The hour 15 must leave no trace: the record holds 20170210 only.
    venda->Data = Data(2017, 2, 10, 15);
    venda->Modelo = 1;
    venda->SetSerie("1");
    venda->Numero = 123;
    // Freight and insurance belong to the document, not to an item. They surface in register 54 as
    // extra lines numbered 991 and 992.
    venda->Frete = Valor(10);
    venda->Seguro = Valor(5);
    {
        INFICMS a = venda->GetNFICMS()->New();
        a->CFOP = 5102;
        a->Aliquota = Valor(18);
        // The line adds up: 100 of taxed base plus the 50 under Outras below give 150.
        a->ValorTotal = Valor(150);
        a->BaseICMS = Valor(100);
        a->ValorICMS = Valor(18);
        a->Outras = Valor(50);
        INFICMS b = venda->GetNFICMS()->New();
        // No rate is set on this line, which must then be written as "0000". Being a second
        // CFOP/rate pair, it yields a second register 50 line for the same invoice.
        b->CFOP = 5405;
        b->ValorTotal = Valor(30);
        b->IsentasNTribut = Valor(30);
        INFItem i1 = venda->GetNFItem()->New();
        i1->CFOP = 5102;
        i1->CST = "000";
        i1->NumItem = 1;
        i1->CodProduto = "P001";
        i1->Quantidade = 2.5;
        i1->ValorProduto = Valor(100);
        i1->Desconto = Valor(1.25);
        i1->BaseICMS = Valor(100);
        i1->IPI = Valor(7.5);
        i1->Aliquota = Valor(18);
        INFItem i2 = venda->GetNFItem()->New();
        i2->CFOP = 5405;
        i2->CST = "060";
        i2->NumItem = 2;
        i2->CodProduto = "P002";
        // More decimals than the field has. Rounded to four places it is 1.2346, then cut to three
        // it is 1.234, written as 00000001234; rounding straight to three would give 1.235.
        i2->Quantidade = 1.23456;
        // The item is worth 80 while the ICMS line of the same CFOP totals 30, and no message is
        // expected: the month passes without the two being reconciled.
        i2->ValorProduto = Valor(80);
        i2->BaseICMSST = Valor(40);
        INFIPI ipi = venda->GetNFIPI()->New();
        ipi->CFOP = 5102;
        ipi->Valor = Valor(150);
        ipi->ValorIPI = Valor(7.5);
        // A single cent, to prove that the amount keeps two implied decimals down to the last
        // position: 0000000000001.
        ipi->Outras = Valor(0.01);
        INFST st = venda->GetNFST()->New();
        st->CFOP = 5405;
        st->BaseCalcICMSST = Valor(40);
        st->ICMSRetido = Valor(7.2);
        st->DespAcessoria = Valor(1.5);
    }

    // A purchase from another state, from a supplier without registration.
    INF compra = s->GetNF()->New();
    // No state registration is set for this supplier, so the record must show "ISENTO" padded to
    // 14.
    compra->SetCNPJ("33.444.555/0001-81");
    // Lower case on purpose; the record must carry "RJ". The state also has to differ from the
    // informant's, because the CFOP below starts with 2.
    compra->SetUF("rj");
    // The last day of the period still counts as inside it. The series is left unset as well and
    // must come out as three blanks.
    compra->Data = Data(2017, 2, 28);
    compra->Modelo = 1;
    compra->Numero = 4567;
    // Written as "T" in register 50. The sale leaves this field untouched and gets "P", so the
    // pair covers both the default and the explicit value.
    compra->TipoEmitente = TTipoEmitente::tpeTerceiros;
    // Written as "E", against the "N" that the sale gets without setting it.
    compra->Situacao = TSituacao::nfExtNormal;
    compra->DespAcessoria = Valor(2.5);
    {
        INFICMS a = compra->GetNFICMS()->New();
        a->CFOP = 2102;
        a->Aliquota = Valor(12);
        a->ValorTotal = Valor(1000);
        a->BaseICMS = Valor(1000);
        a->ValorICMS = Valor(120);
        INFItem i = compra->GetNFItem()->New();
        i->CFOP = 2102;
        i->CST = "000";
        i->NumItem = 1;
        i->CodProduto = "P001";
        i->Quantidade = 10;
        i->ValorProduto = Valor(1000);
        i->BaseICMS = Valor(1000);
        i->Aliquota = Valor(12);
    }

    IGNRE g = s->GetGNRE()->New();
    // Month and year are joined into one six-digit field, month first and zero-filled: 022017.
    g->MesRef = 2;
    g->AnoRef = 2017;
    g->NumConvenio = "PROTOCOLO ICMS 41/2008";
    // Due date and payment date differ here so that a swap of the two fields would show: the
    // record's first date must be the 15th, the payment, and the later one the 20th.
    g->Vencimento = Data(2017, 2, 20);
    g->DataPagamento = Data(2017, 2, 15);
    g->SetUFContribuinte("sp");
    g->SetUFFavorecido("rj");
    g->Banco = 1;
    g->Agencia = 1234;
    // Text, not a number: the two leading zeros must survive and the rest of the 20 positions be
    // blanks.
    g->NumeroGNRE = "00123456789";
    g->Valor = Valor(345.67);

    auto linhas = Gera();
    // The streamed erros.front() is evaluated only when the expectation fails, that is, when there
    // is at least one message, so it never reads an empty vector.
    EXPECT_TRUE(erros.empty()) << erros.front();

    // Register 50: the sale's two lines, then the purchase's one.
    auto r50 = DoTipo(linhas, "50");
    // ASSERT rather than EXPECT, because the lines below index r50 and must not run on a shorter
    // result. The other size checks before an index follow the same rule.
    ASSERT_EQ(r50.size(), 3u);
    const std::string ie = Pad("123456785016", 14);
    // Amounts are written in cents, zero-filled: 150.00 becomes 0000000015000. The rate also has
    // two implied decimals, so 18% is 1800.
    EXPECT_EQ(Campos(r50[0], kLeiaute50),
              (std::vector<std::string>{"50", "11444777000161", ie, "20170210", "SP", "01", "1  ", "000123", "5102", "P",
                                        "0000000015000", "0000000010000", "0000000001800", "0000000000000",
                                        "0000000005000", "1800", "N"}));
    EXPECT_EQ(Campos(r50[1], kLeiaute50),
              (std::vector<std::string>{"50", "11444777000161", ie, "20170210", "SP", "01", "1  ", "000123", "5405", "P",
                                        "0000000003000", "0000000000000", "0000000000000", "0000000003000",
                                        "0000000000000", "0000", "N"}));
    // This one line gathers the purchase's special values: ISENTO for the absent registration,
    // upper-case RJ, blank series, "T" for the issuer and "E" for the situation.
    EXPECT_EQ(Campos(r50[2], kLeiaute50),
              (std::vector<std::string>{"50", "33444555000181", Pad("ISENTO", 14), "20170228", "RJ", "01", "   ",
                                        "004567", "2102", "T", "0000000100000", "0000000100000", "0000000012000",
                                        "0000000000000", "0000000000000", "1200", "E"}));

    auto r51 = DoTipo(linhas, "51");
    ASSERT_EQ(r51.size(), 1u);
    // The line comes from the invoice's IPI entry, not from its ICMS lines, hence a single line
    // with CFOP 5102 although the sale has two CFOPs. The purchase has no IPI entry and gives
    // none.
    EXPECT_EQ(Campos(r51[0], kLeiaute51),
              (std::vector<std::string>{"51", "11444777000161", ie, "20170210", "SP", "1  ", "000123", "5102",
                                        "0000000015000", "0000000000750", "0000000000000", "0000000000001",
                                        std::string(20, ' '), "N"}));

    auto r53 = DoTipo(linhas, "53");
    ASSERT_EQ(r53.size(), 1u);
    // Comes from the tax-substitution entry alone. The anticipation code was not given and stays a
    // blank.
    EXPECT_EQ(Campos(r53[0], kLeiaute53),
              (std::vector<std::string>{"53", "11444777000161", ie, "20170210", "SP", "01", "1  ", "000123", "5405", "P",
                                        "0000000004000", "0000000000720", "0000000000150", "N", " ",
                                        std::string(29, ' ')}));

    // Register 54: the sale's items, its freight (991) and insurance (992),
    // then the purchase's item and its other expenses (999). The extra
    // lines carry their value in the discount/accessory-expense field.
    auto r54 = DoTipo(linhas, "54");
    // Two items plus freight and insurance for the sale, one item plus other expenses for the
    // purchase: 4 + 2 = 6.
    ASSERT_EQ(r54.size(), 6u);
    const std::string vazio14(14, ' ');
    // Extra lines leave CST and product blank and quantity, product value, bases, IPI and rate at
    // zero. They do carry a CFOP: 5102, that of the sale's first item and first ICMS line, not the
    // 5405 of the second ones.
    const std::vector<std::vector<std::string>> esperado54 = {
        {"54", "11444777000161", "01", "1  ", "000123", "5102", "000", "001", Pad("P001", 14), "00000002500",
         "000000010000", "000000000125", "000000010000", "000000000000", "000000000750", "1800"},
        {"54", "11444777000161", "01", "1  ", "000123", "5405", "060", "002", Pad("P002", 14), "00000001234",
         "000000008000", "000000000000", "000000000000", "000000004000", "000000000000", "0000"},
        {"54", "11444777000161", "01", "1  ", "000123", "5102", "   ", "991", vazio14, "00000000000",
         "000000000000", "000000001000", "000000000000", "000000000000", "000000000000", "0000"},
        {"54", "11444777000161", "01", "1  ", "000123", "5102", "   ", "992", vazio14, "00000000000",
         "000000000000", "000000000500", "000000000000", "000000000000", "000000000000", "0000"},
        {"54", "33444555000181", "01", "   ", "004567", "2102", "000", "001", Pad("P001", 14), "00000010000",
         "000000100000", "000000000000", "000000100000", "000000000000", "000000000000", "1200"},
        {"54", "33444555000181", "01", "   ", "004567", "2102", "   ", "999", vazio14, "00000000000",
         "000000000000", "000000000250", "000000000000", "000000000000", "000000000000", "0000"},
    };
    for (size_t i = 0; i < r54.size(); ++i) EXPECT_EQ(Campos(r54[i], kLeiaute54), esperado54[i]) << i;

    auto r55 = DoTipo(linhas, "55");
    ASSERT_EQ(r55.size(), 1u);
    // The guide was given no CNPJ or registration, and those expected here are not the ones of
    // either invoice, so taking them from a customer or supplier would fail the test.
    EXPECT_EQ(Campos(r55[0], kLeiaute55),
              (std::vector<std::string>{"55", "11222333000181", Pad("110042490114", 14), "20170215", "SP", "RJ", "001",
                                        "1234", Pad("00123456789", 20), "0000000034567", "20170220", "022017",
                                        Pad("PROTOCOLO ICMS 41/2008", 30)}));

    // The block sits between 11 and 75, groups in the order 50, 51, 53, 54, 55.
    std::vector<std::string> tipos;
    // The first two characters of a line are its register type, so this reduces the file to its
    // sequence of registers.
    for (const std::string& l : linhas) tipos.push_back(l.substr(0, 2));
    EXPECT_EQ(tipos, (std::vector<std::string>{"10", "11", "50", "50", "50", "51", "53", "54", "54", "54", "54", "54",
                                               "54", "55", "75", "75", "90"}));
    // The type "99" counts all the lines, the 90 itself included: 12 lines of the block, plus 10,
    // 11, two of 75 and the 90 make 17. Registers 10, 11 and 90 get no total of their own.
    EXPECT_EQ(Totais90(linhas), (std::vector<std::pair<std::string, int>>{
                                    {"50", 3}, {"51", 1}, {"53", 1}, {"54", 6}, {"55", 1}, {"75", 2}, {"99", 17}}));
}

// ---------------------------------------------------------------------------
// The checks

TEST_F(Registros5x, MensagensDasNotas) {
    // Each case spoils one clean sale and lists the exact messages expected, in order. A value can
    // break two independent rules and then gives two messages: number 1000000 is refused as an
    // invoice number and also as too wide for its six positions.
    struct Caso {
        const char* nome;
        std::function<void(TNF&)> altera;
        std::vector<std::string> mensagens;
    } casos[] = {
        {"nota limpa", [](TNF&) {}, {}},
        {"CFOP 5102 para outro estado",
         [](TNF& nf) {
             // The registration is cleared along with the change of state because it is validated
             // for the invoice's state; the case is meant to show the CFOP message alone.
             nf.SetUF("RJ");
             nf.SetInscEstadual("");
         },
         {"NF: Para CFOP's começados em \"1\" ou \"5\" a UF deve ser igual ao do Informante!"}},
        {"CFOP 6102 no estado do informante",
         [](TNF& nf) {
             // The ICMS line and the item both move to 6102, yet the state rule must be reported
             // once, not once for each.
             nf.GetNFICMS()->GetItem(0)->CFOP = 6102;
             nf.GetNFItem()->GetItem(0)->CFOP = 6102;
         },
         {"NF: Para CFOP's começados em \"2\" ou \"6\" a UF deve ser diferente da do Informante!"}},
        {"CFOP 7102 em SP",
         [](TNF& nf) {
             nf.GetNFICMS()->GetItem(0)->CFOP = 7102;
             nf.GetNFItem()->GetItem(0)->CFOP = 7102;
         },
         {"NF: Para CFOP's começados em \"3\" ou \"7\" a UF deve ser \"EX\"!"}},
        // "EX" marks the exterior: the export passes both the CFOP rule and
        // the state check.
        {"exportação com UF EX",
         [](TNF& nf) {
             // Nothing else changes besides state, registration and CFOP: the 7102 that is refused
             // for SP in the case above is accepted here.
             nf.SetUF("EX");
             nf.SetInscEstadual("");
             nf.GetNFICMS()->GetItem(0)->CFOP = 7102;
             nf.GetNFItem()->GetItem(0)->CFOP = 7102;
         },
         {}},
        {"UF inexistente",
         [](TNF& nf) {
             // An unknown state gives two messages: it is not a valid state, and, not being the
             // informant's, it also breaks the rule for the sale's CFOP 5102.
             nf.SetUF("XX");
             nf.SetInscEstadual("");
         },
         {"NF: UF \"XX\" digitada inválida!",
          "NF: Para CFOP's começados em \"1\" ou \"5\" a UF deve ser igual ao do Informante!"}},
        {"CNPJ com dígito errado", [](TNF& nf) { nf.SetCNPJ("11444777000162"); },
         {"NF: CNPJ/CPF \"11444777000162\" inválido!"}},
        {"inscrição com dígitos de menos", [](TNF& nf) { nf.SetInscEstadual("12345678"); },
         {"NF: Incr. Estadual \"12345678\" Inválida para \"SP\""}},
        {"data fora do período", [](TNF& nf) { nf.Data = Data(2017, 3, 1); },
         {"NF: Data \"01/03/2017\" não corresponde ao período informado \"01/02/2017 à 28/02/2017\"!"}},
        {"último dia do período, à tarde", [](TNF& nf) { nf.Data = Data(2017, 2, 28, 14); }, {}},
        {"número zero", [](TNF& nf) { nf.Numero = 0; }, {"NF: Número da Nota Fiscal inválido!"}},
        {"número de sete dígitos", [](TNF& nf) { nf.Numero = 1000000; },
         {"NF: Número da Nota Fiscal inválido!", "Registros 50 a 54: Numero \"1000000\" não cabe nas 6 posições do campo!"}},
        {"alíquota de 100%", [](TNF& nf) { nf.GetNFICMS()->GetItem(0)->Aliquota = Valor(100); },
         {"NFItem: aliquota inválida!", "Registro 50: Aliquota \"100,00\" não cabe nas 4 posições do campo!"}},
        {"CFOP zero", [](TNF& nf) { nf.GetNFICMS()->GetItem(0)->CFOP = 0; },
         {"NF: CFOP é campo obrigatório!", "NF: Código do CFOP \"0\" digitado Inválido!",
          "NF: Para CFOP's começados em \"3\" ou \"7\" a UF deve ser \"EX\"!"}},
        {"valor total zero", [](TNF& nf) { nf.GetNFICMS()->GetItem(0)->ValorTotal = Valor(0); },
         {"NF: Valor Total para o CFOP/Aliquota é obrigatório!"}},
        {"CFOP fora da tabela", [](TNF& nf) { nf.GetNFICMS()->GetItem(0)->CFOP = 5100; },
         {"NF: Código do CFOP \"5100\" digitado Inválido!"}},
        {"produto sem registro 75", [](TNF& nf) { nf.GetNFItem()->GetItem(0)->CodProduto = "p001"; },
         {"Registro 54: Produto \"p001\" não consta no registro 75!"}},
        {"CST inválido", [](TNF& nf) { nf.GetNFItem()->GetItem(0)->CST = "099"; }, {"NFItem: CST \"099\" inválido!"}},
        {"CFOP do item fora da tabela", [](TNF& nf) { nf.GetNFItem()->GetItem(0)->CFOP = 5100; },
         {"NF: Código do CFOP \"5100\" digitado Inválido!"}},
        {"item 1000", [](TNF& nf) { nf.GetNFItem()->GetItem(0)->NumItem = 1000; },
         {"NFItem: Número do Item inválido", "Registro 54: NumItem \"1000\" não cabe nas 3 posições do campo!"}},
        {"item 0", [](TNF& nf) { nf.GetNFItem()->GetItem(0)->NumItem = 0; }, {"NFItem: Número do Item inválido"}},
        {"IPI com CFOP fora da tabela", [](TNF& nf) { nf.GetNFIPI()->New()->CFOP = 5100; },
         {"NFIPI: Código do CFOP \"5100\" digitado Inválido!"}},
        {"ST com CFOP fora da tabela", [](TNF& nf) { nf.GetNFST()->New()->CFOP = 5100; },
         {"NFST: Código do CFOP \"5100\" digitado Inválido!"}},
        // Several faults come in the order of the walk: the document, its
        // ICMS lines, its items, its IPI lines, its tax-substitution lines.
        {"várias falhas, em ordem",
         [](TNF& nf) {
             // The faults are planted in the reverse of the order expected, so the order of the
             // messages can come only from the generator's walk and not from the order of these
             // statements.
             nf.GetNFST()->New()->CFOP = 1;
             nf.GetNFIPI()->New()->CFOP = 2;
             nf.GetNFItem()->GetItem(0)->CST = "9";
             // A negative total gives two messages, one for not being a proper total, as zero
             // does, and one for being negative in a numeric field. The invoice number below
             // behaves the same way.
             nf.GetNFICMS()->GetItem(0)->ValorTotal = Valor(-1);
             nf.Numero = -5;
         },
         {"NF: Número da Nota Fiscal inválido!", "Registros 50 a 54: Numero \"-5\" negativo em campo numérico!",
          "NF: Valor Total para o CFOP/Aliquota é obrigatório!", "Registro 50: ValorTotal \"-1,00\" negativo em campo numérico!",
          "NFItem: CST \"9\" inválido!", "NFIPI: Código do CFOP \"2\" digitado Inválido!",
          "NFST: Código do CFOP \"1\" digitado Inválido!"}},
    };
    for (const auto& c : casos) {
        // The framework has already called SetUp once for the test; calling it again gives each
        // case a fresh declaration and an empty erros. Without it the invoices would pile up and
        // the counts of one line below would fail.
        SetUp();
        Produto("P001");
        INF nf = Venda();
        // Must come after Venda has filled the invoice and before Gera reads it.
        c.altera(*nf);
        auto linhas = Gera();
        // Compares the whole list, so an extra message, a missing one or a change of order fails
        // the case.
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        // The lines are written whatever the checks said.
        EXPECT_EQ(DoTipo(linhas, "50").size(), 1u) << c.nome;
        EXPECT_EQ(DoTipo(linhas, "54").size(), 1u) << c.nome;
    }
}

// A number the file cannot hold as it is (too wide for its field, or
// negative) is reported naming the register and the field; the field never
// carries another number: a value too wide is marked with "*", a negative
// one keeps its sign.
TEST_F(Registros5x, NumerosQueOCampoNaoComportaSaoApontados) {
    // The cases sit at the edges of the fields. A quantity of 123456789 is 123456789000 in
    // thousandths, 12 digits for 11 positions; 12345678.9 gives 12345678900 and just fits. FromRaw
    // takes ten-thousandths, so 123456789012300 is 12345678901.23, or 13 digits in cents for 12
    // positions. The last case is both negative and too wide: only the width is reported and the
    // field is marked.
    struct Caso {
        const char* nome;
        std::function<void(TNF&)> altera;
        const char* tipo;
        int campo;   // index in the register's layout
        std::string esperado;
        std::string mensagem;
    } casos[] = {
        {"quantidade de nove dígitos", [](TNF& nf) { nf.GetNFItem()->GetItem(0)->Quantidade = 123456789; }, "54", 9,
         std::string(11, '*'), "Registro 54: Quantidade \"123456789,000\" não cabe nas 11 posições do campo!"},
        {"quantidade que ainda cabe", [](TNF& nf) { nf.GetNFItem()->GetItem(0)->Quantidade = 12345678.9; }, "54", 9,
         "12345678900", ""},
        {"valor de onze dígitos inteiros",
         [](TNF& nf) { nf.GetNFItem()->GetItem(0)->ValorProduto = Currency::FromRaw(123456789012300); }, "54", 10,
         std::string(12, '*'), "Registro 54: ValorProduto \"12345678901,23\" não cabe nas 12 posições do campo!"},
        {"base negativa", [](TNF& nf) { nf.GetNFICMS()->GetItem(0)->BaseICMS = Valor(-10); }, "50", 11,
         "00000000-1000", "Registro 50: BaseICMS \"-10,00\" negativo em campo numérico!"},
        {"desconto negativo que não cabe",
         [](TNF& nf) { nf.GetNFItem()->GetItem(0)->Desconto = Valor(-12345678901.0); }, "54", 11, std::string(12, '*'),
         "Registro 54: Desconto \"-12345678901,00\" não cabe nas 12 posições do campo!"},
    };
    for (const auto& c : casos) {
        SetUp();
        Produto("P001");
        INF nf = Venda();
        c.altera(*nf);
        auto linhas = Gera();
        // An empty text in the table means that no message is expected, not that an empty one is.
        EXPECT_EQ(erros, c.mensagem.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.mensagem})
            << c.nome;
        auto registro = DoTipo(linhas, c.tipo);
        ASSERT_EQ(registro.size(), 1u) << c.nome;
        // An oversized value must not push the fields after it: the record stays at 126
        // characters, and reading by position below depends on that.
        ASSERT_EQ(registro[0].size(), 126u) << c.nome;
        // The table holds types 50 and 54 only. A case for another register needs its layout added
        // here, otherwise it would be read with that of register 54.
        const Leiaute& leiaute = std::string(c.tipo) == "50" ? kLeiaute50 : kLeiaute54;
        // Read by position: a marked field is not digits only, as the layout
        // check of Campos would require.
        const CampoLeiaute& campo = leiaute[static_cast<size_t>(c.campo)];
        // Layout positions start at 1 and substr at 0, hence the subtraction. For the base of
        // -10.00 the field reads 00000000-1000: the sign stands right before the digits, after the
        // zero fill.
        EXPECT_EQ(registro[0].substr(campo.posicao - 1, campo.tamanho), c.esperado) << c.nome;
    }
}

TEST_F(Registros5x, NotaSemAliquotasGanhaUmaLinhaComCFOP1000) {
    Produto("P001");
    INF nf = Venda();
    // Leaves the invoice without a single CFOP/rate line while its item remains.
    nf->GetNFICMS()->Clear();
    nf->Frete = Valor(10);
    auto linhas = Gera();
    // The missing lines are reported once for the document, identified by its number; the made-up
    // CFOP 1000 brings no message of its own.
    EXPECT_EQ(erros, std::vector<std::string>{"NF: Informe as alíquotas para a Nota Fiscal \"10\""});
    auto r50 = DoTipo(linhas, "50");
    ASSERT_EQ(r50.size(), 1u);
    auto campos = Campos(r50[0], kLeiaute50);
    EXPECT_EQ(campos[8], "1000");
    // Entries 10 to 14 are the five amounts of register 50, from the total to Outras; entry 15,
    // checked next, is the rate.
    for (int i = 10; i <= 14; ++i) EXPECT_EQ(campos[i], std::string(13, '0')) << i;
    EXPECT_EQ(campos[15], "0000");
    // Its item is written; its freight has no CFOP/rate line to go with and
    // stays out, the document being already reported.
    auto r54 = DoTipo(linhas, "54");
    ASSERT_EQ(r54.size(), 1u);
    // Offset 34 is position 35, the item number: 001 shows that the line is the item and not the
    // freight, which would read 991.
    EXPECT_EQ(r54[0].substr(34, 3), "001");
}

TEST_F(Registros5x, LinhasExtrasSemItemTomamOCFOPDaPrimeiraAliquota) {
    INF nf = Venda();
    // With no item there is no item CFOP to borrow, so the extra lines must fall back on the first
    // ICMS line. No product needs registering either.
    nf->GetNFItem()->Clear();
    nf->Frete = Valor(10);
    nf->DespAcessoria = Valor(0.5);
    auto linhas = Gera();   // no index error: the generation goes through
    EXPECT_TRUE(erros.empty()) << erros.front();
    auto r54 = DoTipo(linhas, "54");
    // Insurance was left at zero and gives no 992 line; only amounts that were set produce one.
    ASSERT_EQ(r54.size(), 2u);
    auto frete = Campos(r54[0], kLeiaute54);
    EXPECT_EQ(frete[5], "5102");
    EXPECT_EQ(frete[7], "991");
    EXPECT_EQ(frete[11], "000000001000");
    auto despesas = Campos(r54[1], kLeiaute54);
    EXPECT_EQ(despesas[7], "999");
    EXPECT_EQ(despesas[11], "000000000050");
}

// The cut to three places is visible in 1234.5678, which gives 1234.567 and not 1234.568, and in
// 0.0009, which becomes zero. Rounding to four places first protects values such as 99999999.999,
// which a double may hold slightly below: it becomes .9990 and is then cut to .999, the largest
// quantity that the 11 positions hold.
TEST_F(Registros5x, QuantidadeDoItemArredondadaAQuatroCasasETruncadaATres) {
    struct Caso {
        double quantidade;
        const char* esperado;
    } casos[] = {
        {2.5, "00000002500"},       {1.23456, "00000001234"},  {0.0009, "00000000000"},
        {1234.5678, "00001234567"}, {99999999.999, "99999999999"},
    };
    Produto("P001");
    INF nf = Venda();
    for (const auto& c : casos) {
        // The same invoice is changed and generated again for each case. This also requires that
        // Gera can run repeatedly on one declaration without lines of the previous run remaining.
        nf->GetNFItem()->GetItem(0)->Quantidade = c.quantidade;
        auto r54 = DoTipo(Gera(), "54");
        ASSERT_EQ(r54.size(), 1u);
        EXPECT_EQ(r54[0].substr(51, 11), c.esperado) << c.quantidade;
    }
}

TEST_F(Registros5x, QuantidadeQueNenhumCampoComportaInterrompeSemArquivo) {
    Produto("P001");
    INF nf = Venda();
    // Unlike the quantity of nine digits, which is marked with asterisks, a value of this size or
    // one that is not a number stops the generation.
    for (double q : {1e20, std::nan("")}) {
        nf->GetNFItem()->GetItem(0)->Quantidade = q;
        // Calls GerarArquivo directly, because here the exception itself is the expected result.
        EXPECT_THROW(s->GerarArquivo(arquivo), ESintegraException) << q;
        // The failure must leave no partial file at the output path.
        EXPECT_FALSE(fs::exists(arquivo)) << q;
    }
}

TEST_F(Registros5x, OnErroQueEsvaziaAsNotasNaoDerrubaAGeracao) {
    Produto("P001");
    // The returned handle is dropped, so nothing in the test holds on to this document once the
    // handler clears the list; finishing it is up to the generator.
    Venda()->Numero = 0;   // fires a message in the middle of the first document
    Venda();
    // This replaces the handler in place, so it has to collect the messages itself for the
    // comparison below to see them.
    s->OnErro = [this](const std::string& e) {
        erros.push_back(e);
        // Empties the list while the generator is walking it. The loop must cope with the list
        // shrinking under it and not go on to the second invoice.
        s->GetNF()->Clear();
    };
    auto linhas = Gera();
    EXPECT_EQ(erros, std::vector<std::string>{"NF: Número da Nota Fiscal inválido!"});
    // The document being written is finished; the one removed is not.
    EXPECT_EQ(DoTipo(linhas, "50").size(), 1u);
    EXPECT_EQ(DoTipo(linhas, "54").size(), 1u);
}

// ---------------------------------------------------------------------------
// Documents of other models

TEST_F(Registros5x, NotaDeModeloSemRegistroEApontada) {
    Produto("P001");
    INF nfe = Venda();
    // Model 55 belongs to none of the registers written here, so the invoice is left out with a
    // message instead of being forced into register 50.
    nfe->Modelo = 55;
    nfe->Numero = 123456;
    auto linhas = Gera();
    EXPECT_EQ(erros, std::vector<std::string>{"NF: Modelo \"55\" da Nota Fiscal \"123456\" não é informado nos "
                                              "registros 50 a 54 nem no 70; documento não gerado!"});
    EXPECT_TRUE(DoTipo(linhas, "50").empty());
    // The item goes with its document: no register 54 line may remain without its register 50.
    EXPECT_TRUE(DoTipo(linhas, "54").empty());
}

TEST_F(Registros5x, ConhecimentoDeTransporteNaoEntraNoBloco) {
    INF cte = Venda();
    // Model 8 is diverted to register 70. It is not a fault, so unlike model 55 it produces no
    // message.
    cte->Modelo = 8;
    // The item is removed, so no product has to be registered.
    cte->GetNFItem()->Clear();
    cte->GetNFICMS()->GetItem(0)->CFOP = 5353;
    auto linhas = Gera();
    EXPECT_TRUE(erros.empty()) << erros.front();
    for (const char* tipo : {"50", "51", "53", "54"}) EXPECT_TRUE(DoTipo(linhas, tipo).empty()) << tipo;
    EXPECT_EQ(DoTipo(linhas, "70").size(), 1u);
}

// ---------------------------------------------------------------------------
// GNRE guides

TEST_F(Registros5x, GuiaGNRESemNotasEGravada) {
    // No invoice is added, which shows that register 55 does not depend on the walk over the
    // invoices. The guide's number and agreement are also left unset and bring no message.
    IGNRE g = s->GetGNRE()->New();
    g->MesRef = 2;
    g->AnoRef = 2017;
    g->Vencimento = Data(2017, 2, 20);
    g->DataPagamento = Data(2017, 2, 20);
    g->SetUFContribuinte("SP");
    g->SetUFFavorecido("MG");
    g->Banco = 237;
    // Shorter than its field, so it must be filled with zeros on the left: 0099.
    g->Agencia = 99;
    g->Valor = Valor(10);
    auto linhas = Gera();
    EXPECT_TRUE(erros.empty()) << erros.front();
    auto r55 = DoTipo(linhas, "55");
    ASSERT_EQ(r55.size(), 1u);
    auto campos = Campos(r55[0], kLeiaute55);
    EXPECT_EQ(campos[6], "237");
    EXPECT_EQ(campos[7], "0099");
    EXPECT_EQ(campos[9], "0000000001000");
    EXPECT_EQ(campos[12], std::string(30, ' '));
    // The four lines are 10, 11, 55 and 90.
    EXPECT_EQ(Totais90(linhas), (std::vector<std::pair<std::string, int>>{{"55", 1}, {"99", 4}}));
}

TEST_F(Registros5x, MensagensDasGuias) {
    // Each case spoils one field of a clean guide. "EX", accepted as the state of an invoice, is
    // refused for the contributor of a guide. Bank 1000 breaks two rules, the range of the code
    // and the width of its field, and gives two messages.
    struct Caso {
        const char* nome;
        std::function<void(TGNRE&)> altera;
        std::vector<std::string> mensagens;
    } casos[] = {
        {"guia limpa", [](TGNRE&) {}, {}},
        {"agência zero", [](TGNRE& g) { g.Agencia = 0; }, {"GNRE: Agência \"0\" inválida!"}},
        {"mês 13", [](TGNRE& g) { g.MesRef = 13; }, {"GNRE: Mês \"13\" de referência inválido"}},
        {"ano zero", [](TGNRE& g) { g.AnoRef = 0; }, {"GNRE: Ano \"0\" de referência inválido"}},
        {"banco 1000", [](TGNRE& g) { g.Banco = 1000; },
         {"GNRE: Código do Banco \"1000\" inválido!", "Registro 55: Banco \"1000\" não cabe nas 3 posições do campo!"}},
        {"UF do contribuinte", [](TGNRE& g) { g.SetUFContribuinte("EX"); },
         {"GNRE: UF \"EX\" Contribuinte inválida!"}},
        {"UF favorecida em branco", [](TGNRE& g) { g.SetUFFavorecido(""); }, {"GNRE: UF \"\" Favorecido inválida!"}},
        {"pago fora do período", [](TGNRE& g) { g.DataPagamento = Data(2017, 3, 2); },
         {"GNRE: Data de pagamento \"02/03/2017\" fora do período informado \"01/02/2017 à 28/02/2017\"!"}},
        {"vencido antes do período", [](TGNRE& g) { g.Vencimento = Data(2017, 1, 31); },
         {"GNRE: Data de vencimento \"31/01/2017\" fora do período informado \"01/02/2017 à 28/02/2017\"!"}},
    };
    for (const auto& c : casos) {
        SetUp();
        // A clean invoice with its product accompanies the guide, so each message collected
        // belongs to the guide.
        Venda();
        Produto("P001");
        IGNRE g = s->GetGNRE()->New();
        g->MesRef = 2;
        g->AnoRef = 2017;
        g->Vencimento = Data(2017, 2, 20);
        g->DataPagamento = Data(2017, 2, 20);
        g->SetUFContribuinte("SP");
        g->SetUFFavorecido("MG");
        g->Banco = 1;
        g->Agencia = 1;
        c.altera(*g);
        auto linhas = Gera();
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        // As with the invoices, a guide with faults is still written; the checks report but do not
        // suppress the line.
        EXPECT_EQ(DoTipo(linhas, "55").size(), 1u) << c.nome;
    }
}

// ---------------------------------------------------------------------------
// Diagnostic form

TEST_F(Registros5x, SeparadoresComReguas) {
    // Turns on the readable form: a ruler line with the field names before a register's lines, and
    // bars between the fields.
    s->ExibirSeparadores = true;
    INF nf = Venda();
    nf->GetNFItem()->Clear();
    auto linhas = Gera();
    EXPECT_TRUE(erros.empty()) << erros.front();
    // Registers 10 and 11, the ruler and line of 50, the rulers of 51 and 54, and the 90. Rulers
    // 51 and 54 appear although they have no lines under them; 53 and 55 have neither. The total
    // asserted at the end is 4, since the three rulers are not counted.
    ASSERT_EQ(linhas.size(), 7u);
    EXPECT_EQ(linhas[2],
              "50CNPJ---------- IE------------ Data---- UF Md Ser Numero CFOP E Valor Total-- Base ICMS---- Valor "
              "ICMS--- Isentas------ Outras------- Aliq S");
    // A bar follows each field except the type, which stays joined to the CNPJ, and the last one.
    // Bars lengthen the line, so the layout tables and Campos do not apply to this form.
    EXPECT_EQ(linhas[3],
              "5011444777000161|123456785016  |20170210|SP|01|1  |000010|5102|P|0000000010000|0000000010000|"
              "0000000001800|0000000000000|0000000000000|1800|N");
    EXPECT_EQ(linhas[4],
              "51CNPJ---------- IE------------ Data---- UF Ser Numero CFOP Valor ------- Valor IPI---- Isentas------ "
              "Outras------- Vazio--------------- S");
    EXPECT_EQ(linhas[5],
              "54CNPJ---------- Md Ser Numero CFOP CST Itm CodProduto---- Quantidade- ValorProduto Desconto---- "
              "BaseICMS---- BaseICMSST-- IPI--------- Aliq");
    // Rulers are not records.
    EXPECT_NE(linhas[6].find("5000000001|9900000004|"), std::string::npos) << linhas[6];
}

} // namespace
