// Registers 70, 71, 74 and 75: transport documents with the invoices they
// carry, the inventory and the products; and register 90 over a declaration
// that holds every register type.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SintegraRegistrosTeste.h"

using namespace sintegra_teste;

namespace {

// The layouts of the official manual (Convênio ICMS 57/95), field by field.
const Leiaute kLeiaute70 = {
    {"Tipo", 1, 2, 'N'},        {"CNPJ", 3, 14, 'N'},      {"Inscrição estadual", 17, 14, 'X'},
    {"Data", 31, 8, 'D'},       {"UF", 39, 2, 'X'},        {"Modelo", 41, 2, 'N'},
    {"Série", 43, 1, 'X'},      {"Subsérie", 44, 2, 'X'},  {"Número", 46, 6, 'N'},
    {"CFOP", 52, 4, 'N'},       {"Valor total", 56, 13, 'N'}, {"Base de cálculo do ICMS", 69, 14, 'N'},
    {"Valor do ICMS", 83, 14, 'N'}, {"Isenta ou não tributada", 97, 14, 'N'}, {"Outras", 111, 14, 'N'},
    {"CIF/FOB/Outros", 125, 1, 'N'}, {"Situação", 126, 1, 'X'},
};
// The first nine fields, up to position 51, sit where they do in register 70 and describe the
// transport document. From position 52 on come those of the invoice carried, whose series has
// three positions against one for the document's.
const Leiaute kLeiaute71 = {
    {"Tipo", 1, 2, 'N'},              {"CNPJ do tomador", 3, 14, 'N'},  {"Inscrição estadual do tomador", 17, 14, 'X'},
    {"Data de emissão", 31, 8, 'D'},  {"UF do tomador", 39, 2, 'X'},     {"Modelo", 41, 2, 'N'},
    {"Série", 43, 1, 'X'},            {"Subsérie", 44, 2, 'X'},          {"Número", 46, 6, 'N'},
    {"UF da nota fiscal", 52, 2, 'X'}, {"CNPJ da nota fiscal", 54, 14, 'N'},
    {"Inscrição estadual da nota fiscal", 68, 14, 'X'}, {"Data da nota fiscal", 82, 8, 'D'},
    {"Modelo da nota fiscal", 90, 2, 'X'}, {"Série da nota fiscal", 92, 3, 'X'},
    {"Número da nota fiscal", 95, 6, 'N'}, {"Valor total da nota fiscal", 101, 14, 'N'}, {"Brancos", 115, 12, 'B'},
};
// Quantity and value are both 13 digits wide but scale differently: a quantity of 12.5 has three
// decimals (12500) and a value of 250.00 has two (25000).
const Leiaute kLeiaute74 = {
    {"Tipo", 1, 2, 'N'},          {"Data do inventário", 3, 8, 'D'}, {"Código do produto", 11, 14, 'X'},
    {"Quantidade", 25, 13, 'N'},  {"Valor do produto", 38, 13, 'N'}, {"Código de posse", 51, 1, 'X'},
    {"CNPJ do possuidor/proprietário", 52, 14, 'N'}, {"Inscrição estadual do possuidor/proprietário", 66, 14, 'X'},
    {"UF do possuidor/proprietário", 80, 2, 'X'}, {"Brancos", 82, 45, 'B'},
};
// There is no closing run of blanks; the last amount ends the line at 114 + 13 - 1 = 126. The IPI
// rate has five digits and the ICMS rate four, which limits them to 999.99 and 99.99, the bounds
// that MensagensDoProduto tries.
const Leiaute kLeiaute75 = {
    {"Tipo", 1, 2, 'N'},          {"Data inicial", 3, 8, 'D'},  {"Data final", 11, 8, 'D'},
    {"Código do produto", 19, 14, 'X'}, {"Código NCM", 33, 8, 'X'}, {"Descrição", 41, 53, 'X'},
    {"Unidade", 94, 6, 'X'},      {"Alíquota do IPI", 100, 5, 'N'}, {"Alíquota do ICMS", 105, 4, 'N'},
    {"Redução da base de cálculo", 109, 5, 'N'}, {"Base de cálculo do ICMS ST", 114, 13, 'N'},
};

// Fixture with builders for a transport document, the invoice it carries and an inventory line,
// each free of messages in February 2017. Conhecimento and Inventario add to the declaration `s`,
// while Carga fills fields of a document that already exists. Registers 70 and 71 come from the
// same document and are generated independently, so some tests expect one without the other.
class Registros7x : public DeclaracaoTeste {
protected:
    // A clean road transport document with one service line and no cargo.
    INF Conhecimento() {
        // Transport documents go into the same list as ordinary invoices. The last test puts both
        // there, with model 8 for this one and model 1 for the invoice.
        INF c = s->GetNF()->New();
        c->Modelo = 8;
        c->SetCNPJ("11444777000161");
        // The registration is checked against the state, so the two belong together: a test that
        // changes the UF clears the registration to avoid a second message.
        c->SetInscEstadual("123456785016");
        c->SetUF("SP");
        c->Data = Data(2017, 2, 12);
        c->SetSerie("U");
        c->Numero = 3210;
        // Register 70 is written once per ICMS line of the document. Without this line no 70 would
        // come out at all.
        INFICMS l = c->GetNFICMS()->New();
        l->CFOP = 5353;
        l->ValorTotal = Valor(300);
        return c;
    }
    // Fills the fields behind register 71 and must run before a test alters them, since it
    // overwrites each one.
    void Carga(TNF& c) {
        // The state in lower case and the CNPJ with punctuation are given on purpose; the line has
        // to show RJ and the bare digits 33444555000181.
        c.SetCargaNFUF("rj");
        c.SetCargaNFCNPJ("33.444.555/0001-81");
        c.SetCargaNFInscEstadual("12345674");
        c.CargaNFData = Data(2017, 2, 11);
        c.CargaNFModelo = 1;
        c.SetCargaNFSerie("1");
        c.CargaNFNumero = 98765;
        c.CargaNFVlrTotal = Valor(15000.5);
    }
    // The kind of possession is left at its default, the informant's own goods, written as 1; that
    // is why no CNPJ is needed. The product code has to be registered by the test.
    IInventario Inventario(const std::string& produto) {
        IInventario v = s->GetInventario()->New();
        v->CodProduto = produto;
        // A plain field, not a setter: lower case is kept and reported here, whereas SetCargaNFUF
        // turns "rj" into RJ.
        v->UF = "SP";
        v->DataInventario = Data(2017, 2, 28);
        v->Quantidade = 1;
        v->ValorTotal = Valor(10);
        return v;
    }
};

// ---------------------------------------------------------------------------
// Transport documents, inventory and products, field by field

TEST_F(Registros7x, TransporteInventarioEProdutosCampoACampo) {
    INF c = Conhecimento();
    // FOB is written as 2 in the freight position. A document that does not set it gets 1, as the
    // test with separators shows.
    c->ModFrete = TModalidadeFrete::mdfFOB;
    {
        INFICMS l = c->GetNFICMS()->GetItem(0);
        // Base and tax are both given, and the tax is written as given: 36.00 becomes
        // 00000000003600.
        l->BaseICMS = Valor(300);
        l->ValorICMS = Valor(36);
        // The second CFOP makes a second 70 line, which repeats the document's own fields and
        // differs in the CFOP and the amounts. Its 200.00 is split into 150.00 exempt and 50.00
        // other, with base and tax left at zero.
        INFICMS l2 = c->GetNFICMS()->New();
        l2->CFOP = 6353;
        l2->ValorTotal = Valor(200);
        l2->IsentasNTribut = Valor(150);
        l2->Outras = Valor(50);
    }
    Carga(*c);

    IInventario proprio = Inventario("P001");
    // Half a unit checks the three decimals of the quantity: 12.5 becomes 0000000012500.
    proprio->Quantidade = 12.5;
    proprio->ValorTotal = Valor(250);
    IInventario terceiros = s->GetInventario()->New();
    terceiros->SetCNPJ("33.444.555/0001-81");   // given before the kind of possession
    // Goods that are not the informant's own: with tpo3 the CNPJ and the registration reach the
    // line, while the own goods get 14 zeros and 14 blanks.
    terceiros->TipoPosse = TTipoPosse::tpo3;
    terceiros->SetInscEstadual("12345674");
    terceiros->UF = "RJ";
    terceiros->DataInventario = Data(2017, 2, 28);
    terceiros->CodProduto = "P002";
    terceiros->Quantidade = 1;
    terceiros->ValorTotal = Valor(10);

    IProduto p1 = Produto("P001", "CERVEJA LATA 350ML");
    p1->Unidade = "LT";
    // The two percentages and the tax-substitution base each have two decimals: 5 gives 00500,
    // 33.33 gives 03333 and 1.99 gives 0000000000199.
    p1->AliquotaIPI = Valor(5);
    p1->ReducaoBaseCalc = Valor(33.33);
    p1->BaseICMSST = Valor(1.99);
    Produto("P003");   // referred to by nothing
    // Registered after the unused P003, so the expected order of P001 then P002 also shows that
    // taking out the middle entry leaves the rest in sequence.
    Produto("P002");

    auto linhas = Gera();
    EXPECT_TRUE(erros.empty()) << erros.front();

    auto r70 = DoTipo(linhas, "70");
    ASSERT_EQ(r70.size(), 2u);
    const std::string ie = Pad("123456785016", 14);
    // The subseries was not set and is written as two blanks, and the number is filled to six
    // digits, 003210. The last two fields are the freight kind and the status.
    EXPECT_EQ(Campos(r70[0], kLeiaute70),
              (std::vector<std::string>{"70", "11444777000161", ie, "20170212", "SP", "08", "U", "  ", "003210", "5353",
                                        "0000000030000", "00000000030000", "00000000003600", "00000000000000",
                                        "00000000000000", "2", "N"}));
    EXPECT_EQ(Campos(r70[1], kLeiaute70),
              (std::vector<std::string>{"70", "11444777000161", ie, "20170212", "SP", "08", "U", "  ", "003210", "6353",
                                        "0000000020000", "00000000000000", "00000000000000", "00000000015000",
                                        "00000000005000", "2", "N"}));

    // One line for the cargo although the document has two 70 lines: the carried invoice belongs
    // to the document, not to its CFOPs.
    auto r71 = DoTipo(linhas, "71");
    ASSERT_EQ(r71.size(), 1u);
    // The invoice's model is a text field yet comes out as 01, and its total of 15000.5 as
    // 00000001500050.
    EXPECT_EQ(Campos(r71[0], kLeiaute71),
              (std::vector<std::string>{"71", "11444777000161", ie, "20170212", "SP", "08", "U", "  ", "003210", "RJ",
                                        "33444555000181", Pad("12345674", 14), "20170211", "01", "1  ", "098765",
                                        "00000001500050", std::string(12, ' ')}));

    auto r74 = DoTipo(linhas, "74");
    ASSERT_EQ(r74.size(), 2u);
    // The informant's own goods: no CNPJ (zeros) and no registration.
    EXPECT_EQ(Campos(r74[0], kLeiaute74),
              (std::vector<std::string>{"74", "20170228", Pad("P001", 14), "0000000012500", "0000000025000", "1",
                                        std::string(14, '0'), std::string(14, ' '), "SP", std::string(45, ' ')}));
    EXPECT_EQ(Campos(r74[1], kLeiaute74),
              (std::vector<std::string>{"74", "20170228", Pad("P002", 14), "0000000001000", "0000000001000", "3",
                                        "33444555000181", Pad("12345674", 14), "RJ", std::string(45, ' ')}));

    // Register 75: the two products the inventory names, in list order.
    auto r75 = DoTipo(linhas, "75");
    // Three products were registered and two are named by the inventory, so P003 gets no line.
    ASSERT_EQ(r75.size(), 2u);
    // The validity dates, the NCM code and the ICMS rate are not set in this test; the remaining
    // values are those given to p1 above.
    EXPECT_EQ(Campos(r75[0], kLeiaute75),
              (std::vector<std::string>{"75", "20170201", "20170228", Pad("P001", 14), "22030000",
                                        Pad("CERVEJA LATA 350ML", 53), Pad("LT", 6), "00500", "1800", "03333",
                                        "0000000000199"}));
    EXPECT_EQ(r75[1].substr(18, 14), Pad("P002", 14));
    // Generation changes the declaration itself: the unused product leaves the list, which goes
    // from three entries to two. A caller that needs it later has to register it again.
    ASSERT_EQ(s->GetProduto()->Count(), 2);
    EXPECT_EQ(s->GetProduto()->GetItem(0)->CodProduto, "P001");
    EXPECT_EQ(s->GetProduto()->GetItem(1)->CodProduto, "P002");

    // Type 99 counts every line, so to 2 + 1 + 2 + 2 = 7 it adds 10, 11 and 90 and reaches 10.
    EXPECT_EQ(Totais90(linhas), (std::vector<std::pair<std::string, int>>{
                                    {"70", 2}, {"71", 1}, {"74", 2}, {"75", 2}, {"99", 10}}));

    // A second generation writes the same file.
    std::string primeiro = core::ReadFileBytes(arquivo);
    // The product list was already reduced by the first run and the fields were already formatted.
    // Running again over that state must give the same bytes, without new messages.
    Gera();
    EXPECT_EQ(core::ReadFileBytes(arquivo), primeiro);
    EXPECT_TRUE(erros.empty()) << erros.front();
}

// ---------------------------------------------------------------------------
// Register 70

TEST_F(Registros7x, MensagensDoConhecimento) {
    // Each row alters a document without cargo, so its checks run once. The CFOP passes two
    // separate checks: 5102 is in the table but is no transport service and draws one message,
    // while 5100 and 35 fail both and draw two.
    struct Caso {
        const char* nome;
        std::function<void(TNF&)> altera;
        std::vector<std::string> mensagens;
    } casos[] = {
        {"conhecimento limpo", [](TNF&) {}, {}},
        {"CNPJ errado", [](TNF& c) { c.SetCNPJ("11444777000160"); },
         {"NF: CNPJ inválido para o conhecimento número \"003210\""}},
        {"inscrição errada", [](TNF& c) { c.SetInscEstadual("12345678"); },
         {"NF: Inscrição Estadual inválida para o conhecimento número \"003210\""}},
        {"fora do período", [](TNF& c) { c.Data = Data(2017, 1, 31); },
         {"NF: Data de emissão \"31/01/2017\" fora do período \"01/02/2017\" a \"28/02/2017\" no conhecimento "
          "\"003210\"."}},
        {"UF inexistente",
         [](TNF& c) {
             // The registration is emptied with the state, because the one from the builder
             // belongs to SP; the row is then left with the message about the UF alone.
             c.SetUF("XX");
             c.SetInscEstadual("");
         },
         {"NF: UF \"XX\" inválida no conhecimento \"003210\""}},
        {"CFOP de venda", [](TNF& c) { c.GetNFICMS()->GetItem(0)->CFOP = 5102; },
         {"NF: CFOP \"5102\" inválido para prestação de serviço de transporte no conhecimento número \"003210\"."}},
        {"CFOP fora da tabela", [](TNF& c) { c.GetNFICMS()->GetItem(0)->CFOP = 5100; },
         {"NF: CFOP \"5100\" inválido para o conhecimento número \"003210\"",
          "NF: CFOP \"5100\" inválido para prestação de serviço de transporte no conhecimento número \"003210\"."}},
        {"CFOP de dois dígitos", [](TNF& c) { c.GetNFICMS()->GetItem(0)->CFOP = 35; },
         {"NF: CFOP \"35\" inválido para o conhecimento número \"003210\"",
          "NF: CFOP \"35\" inválido para prestação de serviço de transporte no conhecimento número \"003210\"."}},
    };
    for (const auto& c : casos) {
        SetUp();
        // Carga is not called here. With a cargo the same document would be checked again for
        // register 71 and its messages would appear twice.
        INF cte = Conhecimento();
        c.altera(*cte);
        auto linhas = Gera();
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        auto r70 = DoTipo(linhas, "70");
        ASSERT_EQ(r70.size(), 1u) << c.nome;
        // Even a CFOP of two digits leaves the line at 126 characters, so a reported value does
        // not displace the fields after it.
        EXPECT_EQ(r70[0].size(), 126u) << c.nome;
    }
}

TEST_F(Registros7x, ConhecimentoSemAliquotasEApontado) {
    INF c = Conhecimento();
    // Removes the one line made by Conhecimento. Register 70 has nothing left to write, which is
    // reported, while the cargo still gives its 71.
    c->GetNFICMS()->Clear();
    Carga(*c);
    auto linhas = Gera();
    EXPECT_EQ(erros, std::vector<std::string>{"NF: Informe as alíquotas do conhecimento número \"003210\"; sem elas "
                                              "o conhecimento não é gerado no registro 70!"});
    EXPECT_TRUE(DoTipo(linhas, "70").empty());
    // The carried invoice does not depend on the ICMS lines, so its register is written all the
    // same.
    EXPECT_EQ(DoTipo(linhas, "71").size(), 1u);
}

TEST_F(Registros7x, ItensDoConhecimentoSaoApontadosEDescartados) {
    INF c = Conhecimento();
    // An item line on a transport document has no place in the file; it is reported once and then
    // removed from the document.
    INFItem item = c->GetNFItem()->New();
    item->CodProduto = "P009";
    Produto("P009");
    auto linhas = Gera();
    EXPECT_EQ(erros, std::vector<std::string>{"NF: Itens, IPI e substituição tributária do conhecimento número "
                                              "\"003210\" não são informados no arquivo!"});
    // The caller's object is changed by the generation: the item is gone from the document, not
    // merely left out of the file.
    EXPECT_EQ(c->GetNFItem()->Count(), 0);
    // Its product, named by nothing else, is not written and leaves the list.
    EXPECT_TRUE(DoTipo(linhas, "75").empty());
    // The item was the product's one reference. It has to be removed before the products are
    // filtered, otherwise P009 would still count as named and would get a 75 line.
    EXPECT_EQ(s->GetProduto()->Count(), 0);

    // IPI or tax-substitution lines of a transport document stay, and are
    // reported at every generation.
    SetUp();
    // The substitution line is the only thing added to a clean document, so the single message
    // expected below comes from it.
    Conhecimento()->GetNFST()->New()->CFOP = 5353;
    Gera();
    EXPECT_EQ(erros.size(), 1u);
}

// ---------------------------------------------------------------------------
// Register 71

TEST_F(Registros7x, MensagensDaCargaTransportada) {
    struct Caso {
        const char* nome;
        std::function<void(TNF&)> altera;
        std::vector<std::string> mensagens;
        // The number of 71 lines expected. It is 0 when there is no cargo or when the cargo lacks
        // its CNPJ; a CNPJ, date, state or registration that is wrong is reported and the line is
        // still written.
        size_t linhas71;
    } casos[] = {
        {"carga limpa", [](TNF&) {}, {}, 1},
        {"sem carga",
         [](TNF& c) {
             // All eight cargo fields are emptied, which means a document without cargo and draws
             // no message. If just the CNPJ is blank, as in the next row, the cargo counts as
             // present and the CNPJ is demanded.
             c.SetCargaNFCNPJ("");
             c.SetCargaNFUF("");
             c.SetCargaNFInscEstadual("");
             c.CargaNFData = core::TDateTime();
             c.CargaNFModelo = 0;
             c.SetCargaNFSerie("");
             c.CargaNFNumero = 0;
             c.CargaNFVlrTotal = Valor(0);
         },
         {},
         0},
        {"carga sem CNPJ", [](TNF& c) { c.SetCargaNFCNPJ("   "); },
         {"NF: Informe o CNPJ da Nota fiscal transportada no conhecimento número \"003210\""}, 0},
        {"CNPJ da nota errado", [](TNF& c) { c.SetCargaNFCNPJ("33444555000182"); },
         {"NF: CNPJ Nota fiscal inválido para o conhecimento número \"003210\""}, 1},
        {"inscrição da nota errada", [](TNF& c) { c.SetCargaNFInscEstadual("12345678"); },
         {"NF: Inscrição Estadual Nota fiscal inválida para o conhecimento número \"003210\""}, 1},
        {"nota de outro mês", [](TNF& c) { c.CargaNFData = Data(2017, 1, 30); },
         {"NF: Data de emissão \"30/01/2017\" fora do período \"01/02/2017\" a \"28/02/2017\" no conhecimento "
          "\"003210\"."},
         1},
        {"UF da nota inexistente",
         [](TNF& c) {
             // The registration is cleared too, since it was given for RJ, leaving only the
             // message about the state.
             c.SetCargaNFUF("XX");
             c.SetCargaNFInscEstadual("");
         },
         {"NF: UF \"XX\" da Nota fiscal inválida no conhecimento \"003210\""}, 1},
        // The document's own checks run in both blocks.
        {"CNPJ do conhecimento errado", [](TNF& c) { c.SetCNPJ("11444777000160"); },
         {"NF: CNPJ inválido para o conhecimento número \"003210\"",
          "NF: CNPJ inválido para o conhecimento número \"003210\""},
         1},
    };
    for (const auto& c : casos) {
        SetUp();
        INF cte = Conhecimento();
        Carga(*cte);
        // Runs after Carga, so that the altered fields are not overwritten with the clean ones.
        c.altera(*cte);
        auto linhas = Gera();
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        EXPECT_EQ(DoTipo(linhas, "71").size(), c.linhas71) << c.nome;
        // Nothing wrong with the carried invoice keeps the document's own 70 line from being
        // written.
        EXPECT_EQ(DoTipo(linhas, "70").size(), 1u) << c.nome;
    }
}

// ---------------------------------------------------------------------------
// Register 74

TEST_F(Registros7x, MensagensDoInventario) {
    struct Caso {
        const char* nome;
        // The row starts from own goods, for which the CNPJ and the registration are not checked,
        // even when given. They matter once TipoPosse is tpo2 or tpo3. An empty code or state
        // draws two messages: one for being absent and one for not being valid.
        std::function<void(TInventario&)> altera;
        std::vector<std::string> mensagens;
    } casos[] = {
        {"bens próprios, sem CNPJ", [](TInventario&) {}, {}},
        {"bens próprios com CNPJ dado", [](TInventario& v) { v.SetCNPJ("33444555000181"); }, {}},
        {"bens de terceiros",
         [](TInventario& v) {
             // With someone else's goods the CNPJ becomes mandatory; the next row leaves it out
             // and gets the message with an empty CNPJ quoted.
             v.TipoPosse = TTipoPosse::tpo3;
             v.SetCNPJ("33444555000181");
         },
         {}},
        {"bens de terceiros sem CNPJ", [](TInventario& v) { v.TipoPosse = TTipoPosse::tpo2; },
         {"Inventario: CNPJ \"\" digitado inválido!"}},
        {"inscrição de terceiros errada",
         [](TInventario& v) {
             // The possession has to change for the registration to be looked at, and a valid CNPJ
             // is given so that it draws no message of its own.
             v.TipoPosse = TTipoPosse::tpo2;
             v.SetCNPJ("33444555000181");
             v.SetInscEstadual("12345678");
         },
         {"Inventario: Inscrição Estadual \"12345678\" digitada para o produto \"P001\" incorreta!"}},
        // Own goods have no registration in the file, so none is checked.
        {"inscrição dada para bens próprios", [](TInventario& v) { v.SetInscEstadual("12345678"); }, {}},
        {"sem produto", [](TInventario& v) { v.CodProduto = ""; },
         {"Inventario: informe o Código do produto!", "Inventario: Produto \"\" não assinalado no Produto!"}},
        {"sem UF", [](TInventario& v) { v.UF = ""; },
         {"Inventario: Informe a UF para o produto \"P001\"!", "Inventario: UF \"\" digitada inválida!"}},
        {"UF em minúsculas", [](TInventario& v) { v.UF = "sp"; }, {"Inventario: UF \"sp\" digitada inválida!"}},
        {"sem data", [](TInventario& v) { v.DataInventario = core::TDateTime(); },
         {"Inventario: Informe da data do inventário!",
          "Inventario: Data do Inventário \"30/12/1899\" fora do período informado \"01/02/2017 à 28/02/2017\"!"}},
        {"data do fim do ano anterior", [](TInventario& v) { v.DataInventario = Data(2016, 12, 31); },
         {"Inventario: Data do Inventário \"31/12/2016\" fora do período informado \"01/02/2017 à 28/02/2017\"!"}},
        {"produto fora do 75", [](TInventario& v) { v.CodProduto = "P002"; },
         {"Inventario: Produto \"P002\" não assinalado no Produto!"}},
    };
    for (const auto& c : casos) {
        SetUp();
        Produto("P001");
        IInventario v = Inventario("P001");
        c.altera(*v);
        auto linhas = Gera();
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        auto r74 = DoTipo(linhas, "74");
        // Messages do not remove the inventory line; each row still yields one.
        ASSERT_EQ(r74.size(), 1u) << c.nome;
        EXPECT_EQ(r74[0].size(), 126u) << c.nome;
    }
}

// ---------------------------------------------------------------------------
// Register 75 and the products referred to

TEST_F(Registros7x, SoProdutosReferenciadosSaoGravados) {
    for (const char* codigo : {"A", "B", "C", "D"}) Produto(codigo);
    // The single reference, and not to the first product, so keeping the head of the list would
    // not be enough to pass.
    Inventario("C");
    auto linhas = Gera();
    EXPECT_TRUE(erros.empty()) << erros.front();
    auto r75 = DoTipo(linhas, "75");
    ASSERT_EQ(r75.size(), 1u);
    EXPECT_EQ(r75[0].substr(18, 14), Pad("C", 14));
    // The three unused products are also gone from the declaration, whose list shrinks from four
    // to one.
    ASSERT_EQ(s->GetProduto()->Count(), 1);
    EXPECT_EQ(s->GetProduto()->GetItem(0)->CodProduto, "C");
    // Five lines in all: 10, 11, 74, 75 and 90.
    EXPECT_EQ(Totais90(linhas), (std::vector<std::pair<std::string, int>>{{"74", 1}, {"75", 1}, {"99", 5}}));
}

TEST_F(Registros7x, ProdutoReferenciadoPorCadaTipoDeRegistro) {
    struct Caso {
        const char* nome;
        // The row adds one entry that names product X, in a different list of the declaration each
        // time. The entries are otherwise empty, which is why the messages are not compared.
        std::function<void(TSintegra&)> referencia;
    } casos[] = {
        {"resumo do dia da segunda redução",
         [](TSintegra& s) {
             // The first reduction stays without summaries, so the search must go on to the second
             // and not stop at an empty one.
             s.GetCFReducao()->New();
             s.GetCFReducao()->New()->GetCFResumoDia()->New()->CodProduto = "X";
         }},
        {"item de cupom", [](TSintegra& s) { s.GetCFReducao()->New()->GetCFItem()->New()->CodProduto = "X"; }},
        {"resumo mensal do ECF", [](TSintegra& s) { s.GetCFResumoMes()->New()->CodProduto = "X"; }},
        {"resumo mensal de notas modelo 2", [](TSintegra& s) { s.GetNFCResumoMes()->New()->CodProduto = "X"; }},
        {"item de nota fiscal", [](TSintegra& s) { s.GetNF()->New()->GetNFItem()->New()->CodProduto = "X"; }},
        {"linha do inventário", [](TSintegra& s) { s.GetInventario()->New()->CodProduto = "X"; }},
    };
    for (const auto& c : casos) {
        SetUp();
        // Nothing names X yet; without this check a function that simply returned true would pass
        // the one after the reference is added.
        EXPECT_FALSE(s->ProdutoReferenciado("X")) << c.nome;
        c.referencia(*s);
        EXPECT_TRUE(s->ProdutoReferenciado("X")) << c.nome;
        // Codes are compared exactly: neither another case nor a trailing blank counts as the same
        // product.
        EXPECT_FALSE(s->ProdutoReferenciado("x")) << c.nome;
        EXPECT_FALSE(s->ProdutoReferenciado("X ")) << c.nome;
        Produto("X");
        // The counterpart that nothing refers to. It must be left out, so the single 75 line
        // expected has to be that of X.
        Produto("Y");
        auto linhas = Gera();
        auto r75 = DoTipo(linhas, "75");
        ASSERT_EQ(r75.size(), 1u) << c.nome;
        EXPECT_EQ(r75[0].substr(18, 14), Pad("X", 14)) << c.nome;
    }
}

TEST_F(Registros7x, MensagensDoProduto) {
    struct Caso {
        const char* nome;
        // The row also receives the company, because whether the IPI rate is mandatory depends on
        // ContribuinteIPI there. The limits follow the field widths: an IPI of 999.99 fills five
        // digits and passes, 1000.00 needs six; an ICMS of 100.00 needs five where four exist.
        // Such values are reported by the check and again by the field.
        std::function<void(TProduto&, TEmpresa&)> altera;
        std::vector<std::string> mensagens;
    } casos[] = {
        {"produto limpo", [](TProduto&, TEmpresa&) {}, {}},
        {"sem descrição", [](TProduto& p, TEmpresa&) { p.Descricao = " "; },
         {"Produto: Informe a Descrição do produto!"}},
        {"sem unidade", [](TProduto& p, TEmpresa&) { p.Unidade = ""; }, {"Produto: Informe a Unidade do produto!"}},
        {"ICMS de 100%", [](TProduto& p, TEmpresa&) { p.AliquotaICMS = Valor(100); },
         {"Produto: Aliquota de ICMS inválida!", "Registro 75: AliquotaICMS \"100,00\" não cabe nas 4 posições do campo!"}},
        {"IPI de 999,99%", [](TProduto& p, TEmpresa&) { p.AliquotaIPI = Valor(999.99); }, {}},
        {"IPI de 1000%", [](TProduto& p, TEmpresa&) { p.AliquotaIPI = Valor(1000); },
         {"Produto: Alíquota de IPI inválido!", "Registro 75: AliquotaIPI \"1000,00\" não cabe nas 5 posições do campo!"}},
        {"redução negativa", [](TProduto& p, TEmpresa&) { p.ReducaoBaseCalc = Valor(-1); },
         {"Produto: Redução da base de calculo inválida!", "Registro 75: ReducaoBaseCalc \"-1,00\" negativo em campo numérico!"}},
        {"sem validade inicial", [](TProduto& p, TEmpresa&) { p.ValidadeInicial = core::TDateTime(); },
         {"Produto: Informe a Validade inicial do produto \"P001\"!",
          "Produto: Data \"30/12/1899\" não corresponde ao período informado \"01/02/2017 à 28/02/2017\"!"}},
        {"válido desde o mês anterior", [](TProduto& p, TEmpresa&) { p.ValidadeInicial = Data(2017, 1, 1); },
         {"Produto: Data \"01/01/2017\" não corresponde ao período informado \"01/02/2017 à 28/02/2017\"!"}},
        {"válido até o mês seguinte", [](TProduto& p, TEmpresa&) { p.ValidadeFinal = Data(2017, 3, 31); },
         {"Produto: Data \"31/03/2017\" não corresponde ao período informado \"01/02/2017 à 28/02/2017\"!"}},
        {"contribuinte do IPI sem alíquota", [](TProduto&, TEmpresa& e) { e.ContribuinteIPI = true; },
         {"Produto: Alíquota do IPI e obrigatória para empresas Contribuintes do IPI "}},
        {"contribuinte do IPI com alíquota",
         [](TProduto& p, TEmpresa& e) {
             // With the flag set, a rate above zero satisfies the check; the row before sets the
             // flag alone and gets the message.
             e.ContribuinteIPI = true;
             p.AliquotaIPI = Valor(5);
         },
         {}},
    };
    for (const auto& c : casos) {
        SetUp();
        IProduto p = Produto("P001");
        // The inventory line keeps the product in the file. Without a reference it would be
        // dropped and there would be no 75 line to count.
        Inventario("P001");
        c.altera(*p, *s->GetEmpresa());
        auto linhas = Gera();
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        EXPECT_EQ(DoTipo(linhas, "75").size(), 1u) << c.nome;
    }
}

// ---------------------------------------------------------------------------
// Diagnostic form

TEST_F(Registros7x, SeparadoresNoRegistro70) {
    s->ExibirSeparadores = true;
    // Its one service line has CFOP 5353 and a total of 300.00. As no separator follows the CFOP,
    // they appear below as 5353 and 0000000030000 run together.
    Conhecimento();
    auto r70 = DoTipo(Gera(), "70");
    ASSERT_EQ(r70.size(), 1u);
    // UF and CFOP are written without "|".
    EXPECT_NE(r70[0].find("|20170212|SP08|U|  |003210|53530000000030000|"), std::string::npos) << r70[0];
    // The freight kind was not set and is written as 1, and no separator stands between it and the
    // status N that closes the line.
    EXPECT_EQ(r70[0].substr(r70[0].size() - 3), "|1N");
}

// ---------------------------------------------------------------------------
// A declaration with every register type

TEST_F(Registros7x, DeclaracaoComTodosOsTiposFechaORegistro90) {
    Produto("P001");
    // One ordinary invoice supplies several registers: its ICMS line the 50, its IPI line the 51,
    // its substitution line the 53 and its item the 54.
    INF nf = s->GetNF()->New();
    nf->SetCNPJ("11444777000161");
    nf->SetInscEstadual("123456785016");
    nf->SetUF("SP");
    nf->Data = Data(2017, 2, 10);
    nf->Modelo = 1;
    nf->Numero = 1;
    // The freight is written as an extra 54 line beside that of the item, which makes the two
    // lines counted at the end.
    nf->Frete = Valor(1);
    INFICMS icms = nf->GetNFICMS()->New();
    icms->CFOP = 5102;
    icms->ValorTotal = Valor(10);
    INFItem item = nf->GetNFItem()->New();
    item->CFOP = 5102;
    item->CST = "000";
    item->NumItem = 1;
    item->CodProduto = "P001";
    nf->GetNFIPI()->New()->CFOP = 5102;
    nf->GetNFST()->New()->CFOP = 5102;
    // The payment guide supplies register 55; its month, dates and states are filled in so that it
    // draws no message.
    IGNRE g = s->GetGNRE()->New();
    g->MesRef = 2;
    g->AnoRef = 2017;
    g->Vencimento = g->DataPagamento = Data(2017, 2, 10);
    g->SetUFContribuinte("SP");
    g->SetUFFavorecido("RJ");
    g->Banco = g->Agencia = 1;

    ICFReducao z = s->GetCFReducao()->New();
    z->DataEmissao = Data(2017, 2, 10);
    // The sequence number, both COOs and both counters start at 1, because zero is reported for
    // them. Equal COOs are accepted.
    z->NumSequencial = z->COOInicial = z->COOFinal = z->ContReducaoZ = z->ContReinicioOper = 1;
    z->VendaBruta = Valor(10);
    ICFICMS a = z->GetCFICMS()->New();
    // "F" covers the whole sale of 10.00, so the totals agree.
    a->SitTributaria = "F";
    a->ValorAcumulado = Valor(10);
    ICFResumoMes rm = s->GetCFResumoMes()->New();
    rm->Mes = 2;
    rm->ANo = 2017;
    rm->CodProduto = "P001";
    rm->Quantidade = 1;
    rm->ValorAcumProduto = Valor(10);
    // Since "F" is not a rate, the summary's base may stay unset without a message.
    rm->SitTributaria = "F";
    INFC nc = s->GetNFC()->New();
    nc->DataEmissao = Data(2017, 2, 10);
    nc->ModeloDoc = 2;

    INF cte = Conhecimento();
    Carga(*cte);
    // Supplies register 74 and is one more reference to P001, beside the item and the monthly
    // summary.
    Inventario("P001");

    auto linhas = Gera();
    EXPECT_TRUE(erros.empty()) << erros.front();

    // Every type counted from the lines of the file.
    std::map<std::string, int> contados;
    // Counts by the first two characters, independently of the generator, so the subtypes of 60
    // fall under one key as they do in register 90.
    for (const std::string& l : linhas) ++contados[l.substr(0, 2)];
    auto r90 = DoTipo(linhas, "90");
    // Twelve pairs do not fit in one line, which holds nine, so the register takes two lines. Each
    // closes with the number of 90 lines, right-aligned in the last six positions: "     2".
    ASSERT_EQ(r90.size(), 2u);
    for (const std::string& l : r90) EXPECT_EQ(l.substr(120), "     2");
    auto totais = Totais90(linhas);
    // Eleven types and the closing 99.
    ASSERT_EQ(totais.size(), 12u);
    std::vector<std::string> ordem;
    for (const auto& [tipo, quantidade] : totais) {
        ordem.push_back(tipo);
        // The 99 is compared with the whole file, including 10, 11 and both 90 lines. For other
        // types, a total with no matching lines would meet the 0 that the map creates for a new
        // key, and fail.
        if (tipo == "99")
            EXPECT_EQ(quantidade, static_cast<int>(linhas.size()));
        else
            EXPECT_EQ(quantidade, contados[tipo]) << tipo;
    }
    // The types come in ascending order over both lines, with 99 last.
    EXPECT_EQ(ordem, (std::vector<std::string>{"50", "51", "53", "54", "55", "60", "61", "70", "71", "74", "75", "99"}));
    EXPECT_EQ(contados["54"], 2);   // the item and its freight
    EXPECT_EQ(contados["60"], 3);   // 60M, 60A, 60R
    // A pair is two digits of type and eight of count, so nine of them take the 90 positions from
    // 31 to 120 without a blank.
    EXPECT_EQ(r90[0].substr(30, 90).find(' '), std::string::npos);   // nine pairs fill the first line
}

} // namespace
