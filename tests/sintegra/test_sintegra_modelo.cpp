// Object model of the Sintegra declaration: normalising setters, lifetime,
// list semantics, computed tax amounts and totals.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

#include "sintegra/Sintegra.h"

using namespace sintegra;
using core::Currency;

namespace {

// The integer part needs at least one digit, since std::stoll throws on empty text: "0.5" works
// and ".5" does not.
Currency C(const char* texto) {
    // "12.3456" to a Currency without going through floating point.
    std::string s = texto;
    // The sign is set aside first because "-0.50" has the integer part "-0", which parses to 0 and
    // would lose it.
    bool negativo = !s.empty() && s[0] == '-';
    if (negativo) s.erase(0, 1);
    size_t ponto = s.find('.');
    // Without a point, ponto is npos and substr takes the whole text, so "0" and "1800" parse as
    // whole numbers.
    std::string inteiro = s.substr(0, ponto);
    std::string fracao = ponto == std::string::npos ? "" : s.substr(ponto + 1);
    // Resizing pads on the right to ten-thousandths: "1" becomes "1000", so "0.1" is raw 1000. It
    // also cuts a fifth digit without rounding, so expected values must have at most four
    // decimals.
    fracao.resize(4, '0');
    int64_t raw = std::stoll(inteiro) * 10000 + std::stoll(fracao);
    return Currency::FromRaw(negativo ? -raw : raw);
}

} // namespace

// Checked at compile time: a handler for core::Exception also catches the Sintegra errors.
static_assert(std::is_base_of_v<core::Exception, ESintegraException>);

// ---------------------------------------------------------------------------
// Setters normalise and never refuse

struct CasoNormalizacao {
    const char* nome;
    // Setter and getter are wrapped together so that properties of different classes fit in one
    // table.
    std::function<std::string(const std::string&)> define;   // sets and reads back
    std::string entrada;
    std::string esperado;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CasoNormalizacao. Without it a failing case would be shown as raw bytes.
void PrintTo(const CasoNormalizacao& c, std::ostream* os) { *os << c.nome; }

class Normalizacao : public ::testing::TestWithParam<CasoNormalizacao> {};

TEST_P(Normalizacao, GuardaOValorNormalizado) {
    const auto& c = GetParam();
    EXPECT_EQ(c.define(c.entrada), c.esperado) << c.nome << " <- \"" << c.entrada << "\"";
}

namespace {

// T is given explicitly, because it decides which object is created; S and G are deduced, so
// setters and getters may differ in parameter and return types.
template <class T, class S, class G>
std::function<std::string(const std::string&)> Propriedade(S set, G get) {
    // The member pointers are captured by copy, since the returned function outlives this call.
    return [set, get](const std::string& v) {
        // A new object for each call keeps one case from seeing a value set by another.
        auto r = std::make_shared<T>();
        ((*r).*set)(v);
        // The explicit std::string makes a copy before r is destroyed, which matters if the getter
        // returns a reference.
        return std::string(((*r).*get)());
    };
}

} // namespace

// Three rules are covered. CNPJ and phone keep ASCII digits, so the full-width digit in "１1 2" is
// dropped and "12" remains. State registrations keep ASCII letters and digits in their given case.
// UF and series fields are upper-cased in the ASCII range alone, leaving "ç" as it is, and are not
// trimmed: " rj " becomes " RJ ".
INSTANTIATE_TEST_SUITE_P(
    SintegraSetters, Normalizacao,
    ::testing::Values(
        CasoNormalizacao{"Empresa.CNPJ", Propriedade<TEmpresa>(&TEmpresa::SetCNPJ, &TEmpresa::GetCNPJ),
                         "12.345.678/0001-95", "12345678000195"},
        CasoNormalizacao{"Empresa.CNPJ sem dígitos", Propriedade<TEmpresa>(&TEmpresa::SetCNPJ, &TEmpresa::GetCNPJ),
                         "abc-/", ""},
        CasoNormalizacao{"Empresa.CNPJ vazio", Propriedade<TEmpresa>(&TEmpresa::SetCNPJ, &TEmpresa::GetCNPJ), "", ""},
        CasoNormalizacao{"Empresa.Fone", Propriedade<TEmpresa>(&TEmpresa::SetFone, &TEmpresa::GetFone),
                         "(11) 3333-4444", "1133334444"},
        CasoNormalizacao{"Empresa.Fone com dígitos não ASCII",
                         Propriedade<TEmpresa>(&TEmpresa::SetFone, &TEmpresa::GetFone), "１1 2", "12"},
        CasoNormalizacao{"Empresa.InscEstadual isento",
                         Propriedade<TEmpresa>(&TEmpresa::SetInscEstadual, &TEmpresa::GetInscEstadual), "isento",
                         "isento"},
        CasoNormalizacao{"Empresa.InscEstadual pontuada",
                         Propriedade<TEmpresa>(&TEmpresa::SetInscEstadual, &TEmpresa::GetInscEstadual),
                         "123.456.789", "123456789"},
        CasoNormalizacao{"Empresa.InscEstadual letra acentuada",
                         Propriedade<TEmpresa>(&TEmpresa::SetInscEstadual, &TEmpresa::GetInscEstadual), "Ág-1 b",
                         "g1b"},
        CasoNormalizacao{"Empresa.UF", Propriedade<TEmpresa>(&TEmpresa::SetUF, &TEmpresa::GetUF), "sp", "SP"},
        CasoNormalizacao{"Empresa.UF não ASCII", Propriedade<TEmpresa>(&TEmpresa::SetUF, &TEmpresa::GetUF), "sç",
                         "Sç"},
        CasoNormalizacao{"Empresa.UF com brancos", Propriedade<TEmpresa>(&TEmpresa::SetUF, &TEmpresa::GetUF),
                         " rj ", " RJ "},
        CasoNormalizacao{"NF.CNPJ", Propriedade<TNF>(&TNF::SetCNPJ, &TNF::GetCNPJ), "123.456.789-09", "12345678909"},
        CasoNormalizacao{"NF.InscEstadual", Propriedade<TNF>(&TNF::SetInscEstadual, &TNF::GetInscEstadual),
                         "ISENTO.", "ISENTO"},
        CasoNormalizacao{"NF.UF", Propriedade<TNF>(&TNF::SetUF, &TNF::GetUF), "mg", "MG"},
        CasoNormalizacao{"NF.Serie", Propriedade<TNF>(&TNF::SetSerie, &TNF::GetSerie), "u", "U"},
        CasoNormalizacao{"NF.SubSerie", Propriedade<TNF>(&TNF::SetSubSerie, &TNF::GetSubSerie), "d1", "D1"},
        CasoNormalizacao{"NF.CargaNFUF", Propriedade<TNF>(&TNF::SetCargaNFUF, &TNF::GetCargaNFUF), "ba", "BA"},
        CasoNormalizacao{"NF.CargaNFCNPJ", Propriedade<TNF>(&TNF::SetCargaNFCNPJ, &TNF::GetCargaNFCNPJ),
                         "11.222.333/0001-81", "11222333000181"},
        CasoNormalizacao{"NF.CargaNFInscEstadual",
                         Propriedade<TNF>(&TNF::SetCargaNFInscEstadual, &TNF::GetCargaNFInscEstadual), "12.345-6",
                         "123456"},
        CasoNormalizacao{"NF.CargaNFSerie", Propriedade<TNF>(&TNF::SetCargaNFSerie, &TNF::GetCargaNFSerie), "a1",
                         "A1"},
        CasoNormalizacao{"NFC.Serie", Propriedade<TNFC>(&TNFC::SetSerie, &TNFC::GetSerie), "du", "DU"},
        CasoNormalizacao{"NFC.SubSerie", Propriedade<TNFC>(&TNFC::SetSubSerie, &TNFC::GetSubSerie), "u", "U"},
        CasoNormalizacao{"GNRE.UFContribuinte",
                         Propriedade<TGNRE>(&TGNRE::SetUFContribuinte, &TGNRE::GetUFContribuinte), "sp", "SP"},
        CasoNormalizacao{"GNRE.UFFavorecido", Propriedade<TGNRE>(&TGNRE::SetUFFavorecido, &TGNRE::GetUFFavorecido),
                         "rj", "RJ"},
        CasoNormalizacao{"Inventario.InscEstadual",
                         Propriedade<TInventario>(&TInventario::SetInscEstadual, &TInventario::GetInscEstadual),
                         "110.042.490.114", "110042490114"}));

// These are plain data members, so assignment runs no code and lower case survives, unlike the UF
// of TEmpresa or TNF.
TEST(SintegraModelo, CamposSemNormalizacaoGuardamOValorComoDado) {
    TInventario inv;
    inv.UF = "sp";
    EXPECT_EQ(inv.UF, "sp");
    TCFReducao z;
    z.NumSerieEquip = "bE0912";
    EXPECT_EQ(z.NumSerieEquip, "bE0912");
}

// ---------------------------------------------------------------------------
// Inventory CNPJ and possession

TEST(SintegraModelo, CNPJDoInventarioDependeDaPosseNoMomentoDaLeitura) {
    struct Caso {
        const char* nome;
        // Each row is a sequence of assignments, because the order of possession and CNPJ is what
        // is being tested.
        std::function<void(TInventario&)> passos;
        const char* esperado;
    } casos[] = {
        {"novo registro, tpo1", [](TInventario& i) { i.SetCNPJ("11.222.333/0001-81"); }, "0"},
        {"tpo3 antes do CNPJ", [](TInventario& i) { i.TipoPosse = TTipoPosse::tpo3; i.SetCNPJ("11.222.333/0001-81"); },
         "11222333000181"},
        {"tpo2 antes do CNPJ", [](TInventario& i) { i.TipoPosse = TTipoPosse::tpo2; i.SetCNPJ("11222333000181"); },
         "11222333000181"},
        // The other party's CNPJ given before the possession is not lost.
        {"CNPJ antes de tpo3", [](TInventario& i) { i.SetCNPJ("11.222.333/0001-81"); i.TipoPosse = TTipoPosse::tpo3; },
         "11222333000181"},
        {"tpo3 e de volta a tpo1", [](TInventario& i) {
             i.TipoPosse = TTipoPosse::tpo3;
             i.SetCNPJ("11222333000181");
             // Going back to tpo1 makes the getter answer "0" even though a CNPJ was set. The
             // choice therefore belongs in GetCNPJ; deciding it in SetCNPJ would break the rows
             // where the possession changes afterwards.
             i.TipoPosse = TTipoPosse::tpo1;
         }, "0"},
    };
    for (const auto& c : casos) {
        // A new record per row, so that a possession left by one sequence cannot affect the next.
        TInventario inv;
        c.passos(inv);
        EXPECT_EQ(inv.GetCNPJ(), c.esperado) << c.nome;
    }
}

// ---------------------------------------------------------------------------
// Defaults

TEST(SintegraModelo, RegistrosNovosComecamNosValoresPadrao) {
    TNF nf;
    EXPECT_EQ(nf.Situacao, TSituacao::nfNormal);
    EXPECT_EQ(nf.TipoEmitente, TTipoEmitente::tpeProprio);
    EXPECT_EQ(nf.ModFrete, TModalidadeFrete::mdfCIF);
    // ASSERT and not EXPECT, since the next line dereferences all four lists.
    ASSERT_TRUE(nf.GetNFICMS() && nf.GetNFItem() && nf.GetNFIPI() && nf.GetNFST());
    EXPECT_EQ(nf.GetNFICMS()->Count() + nf.GetNFItem()->Count() + nf.GetNFIPI()->Count() + nf.GetNFST()->Count(), 0);

    TCFReducao z;
    ASSERT_TRUE(z.GetCFICMS() && z.GetCFResumoDia() && z.GetCFItem());
    EXPECT_EQ(z.GetCFICMS()->GetTotalValorAcumulado(), Currency());
    EXPECT_EQ(z.GetCFResumoDia()->GetTotalAcumulado(), Currency());
    EXPECT_EQ(z.VendaBruta, Currency());

    TCFResumoDia d;
    // "0" has a digit but reads as a zero rate, so a new daily summary yields no ICMS.
    EXPECT_EQ(d.SitTributaria, "0");
    EXPECT_EQ(d.GetValorICMS(), Currency());

    TProduto p;
    // An unset date is TDateTime zero, which formats as 1899-12-30 and not as blank.
    EXPECT_EQ(TSintegraObject::FormataData(p.ValidadeInicial), "18991230");
    EXPECT_EQ(p.AliquotaICMS, Currency());
    EXPECT_EQ(TInventario().TipoPosse, TTipoPosse::tpo1);
}

// ---------------------------------------------------------------------------
// Lifetime and lists

TEST(SintegraModelo, NewAnexaERetornaOMesmoRegistro) {
    auto lista = std::make_shared<TNFLista>();
    INF nf = lista->New();
    ASSERT_EQ(lista->Count(), 1);
    // Compares pointers, not contents: New must hand back the stored object, or edits made through
    // nf would never reach the list.
    EXPECT_EQ(lista->Items(0), nf);
    nf->Numero = 123;
    EXPECT_EQ(lista->GetItem(0)->Numero, 123);
    lista->GetItem(0)->SetUF("pr");
    EXPECT_EQ(nf->GetUF(), "PR");
}

TEST(SintegraModelo, ListaGuardaOsRegistrosAteOClear) {
    auto lista = std::make_shared<TProdutoLista>();
    // A weak_ptr does not keep the record alive, so expired() shows whether an owner remains.
    std::weak_ptr<TProduto> observado;
    {
        // p dies at the end of this block, leaving the list as the owner under test.
        IProduto p = lista->New();
        observado = p;
    }
    EXPECT_FALSE(observado.expired()) << "a lista ainda guarda o registro";
    lista->Clear();
    EXPECT_TRUE(observado.expired()) << "Clear libera o registro que ninguém mais guarda";

    // Second half: a caller now holds its own reference, so Clear empties the list but must not
    // destroy the record.
    IProduto guardado = lista->New();
    observado = guardado;
    lista->Clear();
    EXPECT_FALSE(observado.expired()) << "quem ainda guarda o registro o mantém vivo";
    EXPECT_EQ(lista->Count(), 0);
}

TEST(SintegraModelo, GeradorLiberaAArvoreInteira) {
    std::weak_ptr<TNFICMS> linha;
    std::weak_ptr<TEmpresa> empresa;
    {
        ISintegra s = GetSintegra();
        // The temporaries of this chain are gone when the statement ends, so the line survives
        // only through the tree: generator, document list, document, ICMS list.
        linha = s->GetNF()->New()->GetNFICMS()->New();
        empresa = s->GetEmpresa();
        EXPECT_FALSE(linha.expired());
    }
    // Fails if some object in the tree holds a strong reference back to its parent, because such a
    // cycle would outlive s.
    EXPECT_TRUE(linha.expired());
    EXPECT_TRUE(empresa.expired());
}

TEST(SintegraModelo, ListaSubstituidaECompartilhada) {
    TNF a, b;
    auto compartilhada = std::make_shared<TNFItemLista>();
    // The setter keeps the list it is given instead of copying its records, so both documents see
    // a line added through either one.
    a.SetNFItem(compartilhada);
    b.SetNFItem(compartilhada);
    a.GetNFItem()->New()->CodProduto = "P1";
    ASSERT_EQ(b.GetNFItem()->Count(), 1);
    EXPECT_EQ(b.GetNFItem()->Items(0)->CodProduto, "P1");

    // Given no list, the document gets an empty one instead of a hole.
    a.SetNFItem(nullptr);
    ASSERT_TRUE(a.GetNFItem());
    EXPECT_EQ(a.GetNFItem()->Count(), 0);
    // Replacing the list in a detaches that document alone; the shared list keeps its record.
    EXPECT_EQ(compartilhada->Count(), 1);

    TCFReducao z;
    z.SetCFICMS(nullptr);
    ASSERT_TRUE(z.GetCFICMS());
    ISintegra s = GetSintegra();
    // The generator follows the same rule as the documents: a null list or company is replaced, so
    // callers can use the getters without a null check.
    s->SetProduto(nullptr);
    s->SetEmpresa(nullptr);
    ASSERT_TRUE(s->GetProduto() && s->GetEmpresa());
}

TEST(SintegraModelo, IndiceForaDaListaLevantaErroEDeixaAListaIntacta) {
    auto lista = std::make_shared<TGNRELista>();
    IGNRE g0 = lista->New();
    IGNRE g1 = lista->New();
    // Besides the exception, this checks that a refused call changed nothing: same count, same two
    // records, same order. The ASSERT returns from the lambda only, so later calls to fora still
    // run.
    const auto fora = [&](auto op) {
        EXPECT_THROW(op(), core::EListError);
        ASSERT_EQ(lista->Count(), 2);
        EXPECT_EQ(lista->Items(0), g0);
        EXPECT_EQ(lista->Items(1), g1);
    };
    // With two records the valid indexes are 0 and 1, which makes 2 the first one past the end.
    fora([&] { lista->Items(2); });
    fora([&] { lista->GetItem(-1); });
    fora([&] { lista->Delete(2); });
    // One index is valid and the other is not, so both must be checked before anything moves.
    fora([&] { lista->Exchange(0, 2); });
    fora([&] { lista->SetItem(5, std::make_shared<TGNRE>()); });
    fora([&] { lista->Insert(3, std::make_shared<TGNRE>()); });
    // A null record raises the same error type as a bad index and never enters the list, so
    // readers need not expect holes.
    fora([&] { lista->Add(nullptr); });

    auto vazia = std::make_shared<TGNRELista>();
    EXPECT_THROW(vazia->First(), core::EListError);
    EXPECT_THROW(vazia->Last(), core::EListError);
}

TEST(SintegraModelo, OperacoesDaListaSeguemAOrdemDeInclusao) {
    auto lista = std::make_shared<TCFItemLista>();
    // Declarators in one declaration are evaluated in order, so a, b and c get indexes 0, 1 and 2.
    ICFItem a = lista->New(), b = lista->New(), c = lista->New();
    EXPECT_EQ(lista->First(), a);
    EXPECT_EQ(lista->Last(), c);
    // The list is now c, b, a.
    lista->Exchange(0, 2);
    EXPECT_EQ(lista->Items(0), c);
    EXPECT_EQ(lista->Items(2), a);
    // Remove returns the index the record had, or -1 when it is absent. Afterwards the list is c,
    // a, which is why IndexOf(a) falls from 2 to 1.
    EXPECT_EQ(lista->Remove(b), 1);
    EXPECT_EQ(lista->Remove(b), -1);
    EXPECT_EQ(lista->IndexOf(a), 1);
    lista->Insert(0, b);
    EXPECT_EQ(lista->Items(0), b);
    // Add returns the index of the new record: after b, c, a it is 3.
    EXPECT_EQ(lista->Add(std::make_shared<TCFItem>()), 3);
    lista->Delete(0);
    EXPECT_EQ(lista->Items(0), c);
    // Count is called while the lock is held, so the lock has to be re-entrant; with a plain mutex
    // this test could hang.
    lista->Lock();
    EXPECT_EQ(lista->Count(), 3);   // the same thread may use the list while holding it
    lista->Unlock();
}

TEST(SintegraModelo, ElementoDeOutroTipoFalhaNaLeitura) {
    auto lista = std::make_shared<TNFICMSLista>();
    lista->New();
    // Add accepts a simple record of another type; the mismatch comes out when GetItem converts
    // the element to the list's own type.
    lista->Add(std::make_shared<TProduto>());
    EXPECT_NO_THROW(lista->GetItem(0));
    EXPECT_THROW(lista->GetItem(1), EIntfCastError);
    EXPECT_EQ(lista->Count(), 2);
    EXPECT_NO_THROW(lista->Get(1));   // the untyped read still gives it
}

TEST(SintegraModelo, ObjetoComListasSoEntraEmListaDoSeuTipo) {
    // A document put into its own line list, or the generator into one of
    // its lists, would hold itself: refused, so the tree never forms a cycle.
    auto nf = std::make_shared<TNF>();
    // Here the refusal comes from Add itself, unlike the plain TProduto above, which fails only
    // when read. With shared ownership, a document inside its own line list could never be
    // released.
    EXPECT_THROW(nf->GetNFICMS()->Add(nf), EIntfCastError);
    EXPECT_EQ(nf->GetNFICMS()->Count(), 0);
    ISintegra s = GetSintegra();
    EXPECT_THROW(s->GetProduto()->Add(s), EIntfCastError);
    auto z = std::make_shared<TCFReducao>();
    EXPECT_THROW(z->GetCFItem()->Add(z), EIntfCastError);
    // The same document is accepted by a list of documents, so the check looks at the type and
    // does not ban objects that own lists.
    EXPECT_NO_THROW(s->GetNF()->Add(nf));
}

// ---------------------------------------------------------------------------
// Totals

TEST(SintegraModelo, TotaisDeEntradasESaidasContamLinhasDeICMS) {
    auto lista = std::make_shared<TNFLista>();
    EXPECT_EQ(lista->GetTotalEntradas(), 0);
    EXPECT_EQ(lista->GetTotalSaidas(), 0);
    // The leading digit of the CFOP decides: 1102 and 2102 count as entries, 5102 and 6108 as
    // exits, and 4000 as neither.
    for (int16_t cfop : {1102, 2102, 5102, 6108, 4000}) lista->New()->GetNFICMS()->New()->CFOP = cfop;
    EXPECT_EQ(lista->GetTotalEntradas(), 2);
    EXPECT_EQ(lista->GetTotalSaidas(), 2);

    // Two lines in one document add two, raising entries from 2 to 4, and show that 3101 is an
    // entry as well.
    INF duas = lista->New();
    duas->GetNFICMS()->New()->CFOP = 1102;
    duas->GetNFICMS()->New()->CFOP = 3101;
    lista->New();   // no ICMS line: counts nothing
    // The sign is not dropped: -5102 is not taken for 5102, so exits stay at 2.
    lista->New()->GetNFICMS()->New()->CFOP = -5102;
    lista->New()->GetNFICMS()->New()->CFOP = 0;
    EXPECT_EQ(lista->GetTotalEntradas(), 4);
    EXPECT_EQ(lista->GetTotalSaidas(), 2);
}

TEST(SintegraModelo, TotaisDaReducaoSaoSomasExatas) {
    TCFReducao z;
    // The list total is computed from the lines, so setting a field after New still counts: 10.00
    // + 5.50 = 15.50.
    z.GetCFResumoDia()->New()->ValorAcumulado = C("10.00");
    z.GetCFResumoDia()->New()->ValorAcumulado = C("5.50");
    EXPECT_EQ(z.GetCFResumoDia()->GetTotalAcumulado(), C("15.50"));
    // Ten times 0.1 is exactly 1 in ten-thousandths (it is not in double).
    for (int i = 0; i < 10; ++i) z.GetCFICMS()->New()->ValorAcumulado = C("0.1");
    EXPECT_EQ(z.GetCFICMS()->GetTotalValorAcumulado(), C("1.0"));
}

// ---------------------------------------------------------------------------
// Computed tax amounts: four decimals, a half going to the even neighbour

struct CasoICMS {
    const char* nome;
    // Amounts stay as decimal text and go through C, so no case depends on how a double represents
    // them.
    const char* base;
    const char* situacao;   // tax-status text (60D and 60I); nullptr for 61
    const char* aliquota;   // money rate (61)
    const char* esperado;
};

// Needed for the same reason as the PrintTo above: test output shows the case name instead of the
// struct's bytes.
void PrintTo(const CasoICMS& c, std::ostream* os) { *os << c.nome; }

class ValorICMS : public ::testing::TestWithParam<CasoICMS> {};

// Base times rate must be rounded once, at the fourth decimal. Rounding an intermediate result
// first could create or hide a tie and change the last digit.
TEST_P(ValorICMS, ArredondaUmaVezMetadeParaOPar) {
    const auto& c = GetParam();
    // A null situacao selects the record with a numeric rate. Otherwise the same base and status
    // go through both TCFResumoDia and TCFItem, which must agree to the last digit.
    if (c.situacao) {
        TCFResumoDia d;
        d.BaseCalcICMS = C(c.base);
        // The rate is read from the status text with two implied decimals, so "1800" is 18
        // percent, and "F", "ISS" or "CANC" give zero.
        d.SitTributaria = c.situacao;
        EXPECT_EQ(d.GetValorICMS(), C(c.esperado)) << c.nome << " (60D) deu " << d.GetValorICMS().ToString();
        TCFItem i;
        i.BaseICMS = C(c.base);
        i.SitTributaria = c.situacao;
        EXPECT_EQ(i.GetValorICMS(), C(c.esperado)) << c.nome << " (60I) deu " << i.GetValorICMS().ToString();
    } else {
        TNFC n;
        n.BaseICMS = C(c.base);
        n.Aliquota = C(c.aliquota);
        EXPECT_EQ(n.GetValorICMS(), C(c.esperado)) << c.nome << " (61) deu " << n.GetValorICMS().ToString();
    }
}

// Ties are built on purpose. 0.50 at 0.25 percent is 0.00125 and goes down to 0.0012; 0.70 gives
// 0.00175 and goes up to 0.0018. Just off a tie, 0.0001 at 50.01 percent is 0.00005001 and becomes
// 0.0001, whereas at exactly 50 percent it goes to the even 0. A negative base mirrors the
// positive result.
INSTANTIATE_TEST_SUITE_P(
    SintegraArredondamento, ValorICMS,
    ::testing::Values(
        CasoICMS{"caso simples", "200.00", "1800", nullptr, "36.00"},
        CasoICMS{"sete por cento", "10.00", "0700", nullptr, "0.70"},
        CasoICMS{"situação curta lê os dois últimos como decimais", "10.00", "7", nullptr, "0.007"},
        CasoICMS{"situação com vírgula", "10.00", "17,00", nullptr, "1.70"},
        CasoICMS{"substituição", "999.99", "F", nullptr, "0"},
        CasoICMS{"ISS", "999.99", "ISS", nullptr, "0"},
        CasoICMS{"cancelamento", "999.99", "CANC", nullptr, "0"},
        CasoICMS{"situação vazia", "999.99", "", nullptr, "0"},
        CasoICMS{"empate desce para o par", "0.50", "0025", nullptr, "0.0012"},
        CasoICMS{"empate sobe para o par", "0.70", "0025", nullptr, "0.0018"},
        CasoICMS{"quatro casas sem arredondar", "33.33", "1800", nullptr, "5.9994"},
        CasoICMS{"abaixo do empate", "1.0001", "1250", nullptr, "0.125"},
        CasoICMS{"acima do empate", "0.0001", "5001", nullptr, "0.0001"},
        CasoICMS{"base negativa, empate", "-0.50", "0025", nullptr, "-0.0012"},
        CasoICMS{"modelo 02 simples", "1000.00", nullptr, "18.00", "180.00"},
        CasoICMS{"modelo 02 sem alíquota", "1000.00", nullptr, "0", "0"},
        CasoICMS{"modelo 02 empate no zero fica zero", "0.0001", nullptr, "50.00", "0"},
        CasoICMS{"modelo 02 empate sobe para o par", "0.0003", nullptr, "50.00", "0.0002"},
        CasoICMS{"modelo 02 empate desce para o par", "0.0005", nullptr, "50.00", "0.0002"},
        CasoICMS{"modelo 02 alíquota fracionária", "123.45", nullptr, "12.25", "15.1226"},
        CasoICMS{"modelo 02 valor alto", "900000000.00", nullptr, "25.00", "225000000.00"}));
