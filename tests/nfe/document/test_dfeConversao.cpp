// Code tables of the invoice layout: the generic code-list operations and
// every scheme- and document-level table.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/Text.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeConversaoNFe.h"

using namespace nfe;

namespace {

// ---------------------------------------------------------------------------
// Generic operations over small local lists, so that duplicated codes and
// values (which later tables have) are exercised directly.

enum class TLocal : std::uint8_t { lA, lB, lC, lD };

// Codes are compared without regard to case, so "A" matches both the first entry and the last one,
// "a". The later entry decides, giving lD instead of lB.
TEST(StrToValorEnum, LastMatchingCodeDecides) {
    constexpr auto lista = std::to_array<TCodigoEnum<TLocal>>({
        {"A", TLocal::lB},
        {"B", TLocal::lC},
        {"a", TLocal::lD},
    });
    // Starting from false shows that the conversion itself sets the flag; its success is not just
    // the value the caller passed in.
    bool ok = false;
    EXPECT_EQ(StrToValorEnum(ok, "A", lista), TLocal::lD);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToValorEnum(ok, "b", lista), TLocal::lC);
    EXPECT_TRUE(ok);
}

// The list opens with lC, whose ordinal is 2, while lA holds ordinal 0. A conversion that fell
// back to the zero value would return lA here and be told apart from one that returns the first
// entry.
TEST(StrToValorEnum, FailureGivesFirstEntryNotOrdinalZero) {
    constexpr auto lista = std::to_array<TCodigoEnum<TLocal>>({
        {"7", TLocal::lC},
        {"1", TLocal::lA},
    });
    // "71" and "17" are made of valid codes and " 7" and "7 " only add a space, so matching by
    // prefix, by suffix or after trimming would wrongly accept one of them.
    for (std::string_view texto : {"", "x", "71", "17", " 7", "7 "}) {
        bool ok = true;
        EXPECT_EQ(StrToValorEnum(ok, texto, lista), TLocal::lC) << '"' << texto << '"';
        EXPECT_FALSE(ok) << '"' << texto << '"';
    }
}

// An empty code is an ordinary entry, not an end mark or a missing value: "" succeeds with lB. A
// single space is not trimmed down to it, so it fails and gives the first entry, lA.
TEST(StrToValorEnum, EmptyCodeMatchesOnlyEmptyText) {
    constexpr auto lista = std::to_array<TCodigoEnum<TLocal>>({
        {"X", TLocal::lA},
        {"", TLocal::lB},
    });
    bool ok = false;
    EXPECT_EQ(StrToValorEnum(ok, "", lista), TLocal::lB);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToValorEnum(ok, " ", lista), TLocal::lA);
    EXPECT_FALSE(ok);
}

// The accented entry is second on purpose: a match gives lB and a failure gives lA, so the
// returned value as well as the flag shows which happened. In "ÇÃO" only the final O could fold to
// the listed spelling; the bytes of the other two letters differ.
TEST(StrToValorEnum, CaseFoldingIsAsciiOnly) {
    constexpr auto lista = std::to_array<TCodigoEnum<TLocal>>({
        {"sn", TLocal::lA},
        {"ção", TLocal::lB},
    });
    bool ok = false;
    EXPECT_EQ(StrToValorEnum(ok, "SN", lista), TLocal::lA);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToValorEnum(ok, "ção", lista), TLocal::lB);
    EXPECT_TRUE(ok);
    // Non-ASCII letters are compared as they are, never through the locale.
    EXPECT_EQ(StrToValorEnum(ok, "ÇÃO", lista), TLocal::lA);
    EXPECT_FALSE(ok);
}

// Going from value to code, the last entry for the value wins too: lA is listed with "1" and "3"
// and gives "3". The result for lC is its real, empty code, while lD is absent from the list; both
// come back as "", so a caller cannot tell these cases apart from the text alone.
TEST(ValorEnumToStr, LastEntryOfTheValueDecidesAndMissingValueIsEmpty) {
    constexpr auto lista = std::to_array<TCodigoEnum<TLocal>>({
        {"1", TLocal::lA},
        {"2", TLocal::lB},
        {"3", TLocal::lA},
        {"", TLocal::lC},
    });
    EXPECT_EQ(ValorEnumToStr(TLocal::lA, lista), "3");
    EXPECT_EQ(ValorEnumToStr(TLocal::lB, lista), "2");
    EXPECT_EQ(ValorEnumToStr(TLocal::lC, lista), "");
    EXPECT_EQ(ValorEnumToStr(TLocal::lD, lista), "");
}

// The rules here are the reverse of StrToValorEnum's: the first match decides and a failure gives
// 0 whatever the list holds. "ab" fits positions 1 and 3 when case is ignored and must give 1.
TEST(StrToIndiceEnum, FirstMatchWinsAndFailureGivesOrdinalZero) {
    constexpr std::array<std::string_view, 4> lista{"10", "AB", "10", "ab"};
    struct Caso {
        std::string_view texto;
        // Zero is both the position of "10" and the failure result, so each case needs the flag
        // beside it to be unambiguous.
        int ordinal;
        bool ok;
    };
    for (const Caso& c : std::vector<Caso>{
             {"10", 0, true},
             {"ab", 1, true},
             {"AB", 1, true},
             {"1", 0, false},
             {"010", 0, false},
             {"", 0, false},
             {"zz", 0, false},
         }) {
        // The flag starts as the opposite of what is expected, so a call that left it untouched
        // would fail in the successful and the failing cases alike.
        bool ok = !c.ok;
        EXPECT_EQ(StrToIndiceEnum(ok, c.texto, lista), c.ordinal) << '"' << c.texto << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.texto << '"';
    }
}

// This form of list holds no values: the position of a code is the ordinal of its value, so lC,
// ordinal 2, takes the third code. Reordering either the enumeration or the list would silently
// change the codes.
TEST(IndiceEnumToStr, CodeAtTheValuesOrdinal) {
    constexpr std::array<std::string_view, 3> lista{"110110", "110111", "210200"};
    EXPECT_EQ(IndiceEnumToStr(TLocal::lA, lista), "110110");
    EXPECT_EQ(IndiceEnumToStr(TLocal::lC, lista), "210200");
    // A list shorter than the enumeration never reads past its end.
    EXPECT_EQ(IndiceEnumToStr(TLocal::lD, lista), "");
}

// ---------------------------------------------------------------------------
// Every code table: values in declared order with their codes, and the value
// of the list's first entry (the default of a failed conversion).

struct TabelaCodigos {
    // Also becomes the last part of the generated test name, so it must be unique among the tables
    // and hold only letters, digits and underscores.
    std::string Nome;
    std::vector<int> Ordinais;        // as given, in declared order
    // Runs parallel to Ordinais: index i in both describes the same value.
    std::vector<std::string> Codigos; // code of each value
    // Ordinal returned for an unknown code. It is kept apart from Ordinais because the code list
    // may start with a value that is not declared first.
    int Padrao;
    // Both conversions are wrapped to work on plain ints, which lets tables of different
    // enumerations share one type and one vector.
    std::function<std::string(int)> ToStr;
    std::function<int(bool&, std::string_view)> StrTo;
};

// googletest finds this function through the argument's namespace, so it must stay in the same
// namespace as the struct. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const TabelaCodigos& t, std::ostream* os) { *os << t.Nome; }

// E is deduced from the two function pointers and from padrao; the braced list of pairs cannot
// take part in the deduction. Passing conversions of two different enumerations is therefore a
// compile error.
template <class E>
TabelaCodigos Tabela(std::string nome, std::string (*toStr)(E), E (*strTo)(bool&, std::string_view),
                     std::vector<std::pair<E, std::string>> valores, E padrao) {
    TabelaCodigos t;
    t.Nome = std::move(nome);
    for (auto& [valor, codigo] : valores) {
        t.Ordinais.push_back(static_cast<int>(valor));
        t.Codigos.push_back(codigo);
    }
    t.Padrao = static_cast<int>(padrao);
    // The pointer is captured by value because the wrapper outlives this call.
    t.ToStr = [toStr](int i) { return toStr(static_cast<E>(i)); };
    t.StrTo = [strTo](bool& ok, std::string_view s) { return static_cast<int>(strTo(ok, s)); };
    return t;
}

// Each table gets its own block so that the names brought in by "using enum" stay local to it. The
// pairs must follow the declared order of the enumeration, and a new value needs its pair here,
// since the tests walk only these rows.
std::vector<TabelaCodigos> TodasAsTabelas() {
    std::vector<TabelaCodigos> t;
    {
        using enum TdfeTipoAmbiente;
        // A code is not its ordinal: taProducao has ordinal 0 and code "1".
        t.push_back(Tabela("TdfeTipoAmbiente", TdfeTipoAmbienteToStr, StrToTdfeTipoAmbiente,
                           {{taProducao, "1"}, {taHomologacao, "2"}}, taProducao));
    }
    {
        using enum TdfeTipoEmissao;
        t.push_back(Tabela("TdfeTipoEmissao", TdfeTipoEmissaoToStr, StrToTdfeTipoEmissao,
                           {{teNormal, "1"}, {teContingencia, "2"}, {teSCAN, "3"}, {teDPEC, "4"},
                            {teFSDA, "5"}, {teSVCAN, "6"}, {teSVCRS, "7"}, {teSVCSP, "8"},
                            {teOffLine, "9"}},
                           teNormal));
    }
    {
        using enum TdfeTipoNFe;
        t.push_back(Tabela("TdfeTipoNFe", TdfeTipoNFeToStr, StrToTdfeTipoNFe,
                           {{tnEntrada, "0"}, {tnSaida, "1"}}, tnEntrada));
    }
    {
        using enum TdfeFinalidadeNFe;
        t.push_back(Tabela("TdfeFinalidadeNFe", TdfeFinalidadeNFeToStr, StrToTdfeFinalidadeNFe,
                           {{fnNormal, "1"}, {fnComplementar, "2"}, {fnAjuste, "3"}, {fnDevolucao, "4"}},
                           fnNormal));
    }
    {
        using enum TdfeIndicadorPagamento;
        t.push_back(Tabela("TdfeIndicadorPagamento", TdfeIndicadorPagamentoToStr,
                           StrToTdfeIndicadorPagamento,
                           {{ipVista, "0"}, {ipPrazo, "1"}, {ipOutras, "2"}}, ipVista));
    }
    {
        using enum TdfeTipoImpressao;
        t.push_back(Tabela("TdfeTipoImpressao", TdfeTipoImpressaoToStr, StrToTdfeTipoImpressao,
                           {{tiSemGeracao, "0"}, {tiRetrato, "1"}, {tiPaisagem, "2"},
                            {tiSimplificado, "3"}, {tiNFCe, "4"}, {tiMsgEletronica, "5"}},
                           tiSemGeracao));
    }
    {
        using enum TdfeProcessoEmissao;
        t.push_back(Tabela("TdfeProcessoEmissao", TdfeProcessoEmissaoToStr, StrToTdfeProcessoEmissao,
                           {{peAplicativoContribuinte, "0"}, {peAvulsaFisco, "1"},
                            {peAvulsaContribuinte, "2"}, {peContribuinteAplicativoFisco, "3"}},
                           peAplicativoContribuinte));
    }
    {
        using enum TdfeDestinoOperacao;
        t.push_back(Tabela("TdfeDestinoOperacao", TdfeDestinoOperacaoToStr, StrToTdfeDestinoOperacao,
                           {{doInterna, "1"}, {doInterestadual, "2"}, {doExterior, "3"}}, doInterna));
    }
    {
        using enum TdfeConsumidorFinal;
        t.push_back(Tabela("TdfeConsumidorFinal", TdfeConsumidorFinalToStr, StrToTdfeConsumidorFinal,
                           {{cfNao, "0"}, {cfConsumidorFinal, "1"}}, cfNao));
    }
    {
        using enum TdfePresencaComprador;
        // The codes jump from "5" to "9", so pcOutros has ordinal 6 but code "9".
        t.push_back(Tabela("TdfePresencaComprador", TdfePresencaCompradorToStr,
                           StrToTdfePresencaComprador,
                           {{pcNao, "0"}, {pcPresencial, "1"}, {pcInternet, "2"},
                            {pcTeleatendimento, "3"}, {pcEntregaDomicilio, "4"},
                            {pcPresencialForaEstabelecimento, "5"}, {pcOutros, "9"}},
                           pcNao));
    }
    {
        using enum TdfeindIEDest;
        t.push_back(Tabela("TdfeindIEDest", TdfeindIEDestToStr, StrToTdfeindIEDest,
                           {{inContribuinte, "1"}, {inIsento, "2"}, {inNaoContribuinte, "9"}},
                           inContribuinte));
    }
    {
        using enum TdfeECFModRef;
        // Here the empty text is a valid code and its value is also the failure default. "" and
        // "?" both give ECFModRefVazio, and only the flag separates them.
        t.push_back(Tabela("TdfeECFModRef", TdfeECFModRefToStr, StrToTdfeECFModRef,
                           {{ECFModRefVazio, ""}, {ECFModRef2B, "2B"}, {ECFModRef2C, "2C"},
                            {ECFModRef2D, "2D"}},
                           ECFModRefVazio));
    }
    {
        // Declared with itSomaTotalNFe first; the list starts with
        // itNaoSomaTotalNFe, which is therefore the failure default.
        using enum TdfeIndicadorTotal;
        t.push_back(Tabela("TdfeIndicadorTotal", TdfeIndicadorTotalToStr, StrToTdfeIndicadorTotal,
                           {{itSomaTotalNFe, "1"}, {itNaoSomaTotalNFe, "0"}}, itNaoSomaTotalNFe));
    }
    {
        using enum TdfeIndEscala;
        // An empty text means ieNenhum, but an unknown one falls back to ieRelevante, so the two
        // must not be treated alike.
        t.push_back(Tabela("TdfeIndEscala", TdfeIndEscalaToStr, StrToTdfeIndEscala,
                           {{ieRelevante, "S"}, {ieNaoRelevante, "N"}, {ieNenhum, ""}}, ieRelevante));
    }
    {
        using enum TdfeModalidadeFrete;
        t.push_back(Tabela("TdfeModalidadeFrete", TdfeModalidadeFreteToStr, StrToTdfeModalidadeFrete,
                           {{mfContaEmitente, "0"}, {mfContaDestinatario, "1"}, {mfContaTerceiros, "2"},
                            {mfProprioRemetente, "3"}, {mfProprioDestinatario, "4"}, {mfSemFrete, "9"}},
                           mfContaEmitente));
    }
    {
        using enum TdfeTipoViaTransp;
        // The only table here with two-digit codes: "1" is also the start of "10", "11" and "12",
        // which works because the whole text is compared.
        t.push_back(Tabela("TdfeTipoViaTransp", TdfeTipoViaTranspToStr, StrToTdfeTipoViaTransp,
                           {{tvMaritima, "1"}, {tvFluvial, "2"}, {tvLacustre, "3"}, {tvAerea, "4"},
                            {tvPostal, "5"}, {tvFerroviaria, "6"}, {tvRodoviaria, "7"},
                            {tvConduto, "8"}, {tvMeiosProprios, "9"}, {tvEntradaSaidaFicta, "10"},
                            {tvCourier, "11"}, {tvHandcarry, "12"}},
                           tvMaritima));
    }
    {
        using enum TdfeTipoIntermedio;
        t.push_back(Tabela("TdfeTipoIntermedio", TdfeTipoIntermedioToStr, StrToTdfeTipoIntermedio,
                           {{tiContaPropria, "1"}, {tiContaOrdem, "2"}, {tiEncomenda, "3"}},
                           tiContaPropria));
    }
    {
        using enum TdfeIndicadorProcesso;
        t.push_back(Tabela("TdfeIndicadorProcesso", TdfeIndicadorProcessoToStr,
                           StrToTdfeIndicadorProcesso,
                           {{ipSEFAZ, "0"}, {ipJusticaFederal, "1"}, {ipJusticaEstadual, "2"},
                            {ipSecexRFB, "3"}, {ipOutros, "9"}},
                           ipSEFAZ));
    }
    {
        using enum TdfeTipoOperacao;
        // The value with code "0" is declared last, so a failed conversion gives code "1", not
        // "0".
        t.push_back(Tabela("TdfeTipoOperacao", TdfeTipoOperacaoToStr, StrToTdfeTipoOperacao,
                           {{toVendaConcessionaria, "1"}, {toFaturamentoDireto, "2"},
                            {toVendaDireta, "3"}, {toOutros, "0"}},
                           toVendaConcessionaria));
    }
    {
        using enum TdfeCondicaoVeiculo;
        t.push_back(Tabela("TdfeCondicaoVeiculo", TdfeCondicaoVeiculoToStr, StrToTdfeCondicaoVeiculo,
                           {{cvAcabado, "1"}, {cvInacabado, "2"}, {cvSemiAcabado, "3"}}, cvAcabado));
    }
    {
        using enum TdfeTipoArma;
        t.push_back(Tabela("TdfeTipoArma", TdfeTipoArmaToStr, StrToTdfeTipoArma,
                           {{taUsoPermitido, "0"}, {taUsoRestrito, "1"}}, taUsoPermitido));
    }
    return t;
}

class CodeTable : public ::testing::TestWithParam<TabelaCodigos> {
protected:
    // Ignores case just as the conversions do; an exact comparison would let a differently cased
    // valid code pass for an unknown one.
    bool EhCodigo(std::string_view texto) const {
        for (const auto& c : GetParam().Codigos)
            if (core::SameText(c, texto))
                return true;
        return false;
    }
};

// Ordinals must run 0, 1, 2 and so on without gaps. A swapped pair or one left out of the middle
// shows up here, with the code of the value at fault.
TEST_P(CodeTable, ValuesAreDeclaredInTheLayoutOrder) {
    const auto& t = GetParam();
    for (size_t i = 0; i < t.Ordinais.size(); ++i)
        EXPECT_EQ(t.Ordinais[i], static_cast<int>(i)) << "value with code \"" << t.Codigos[i] << '"';
}

// The round trip also requires codes to be unique within a table, ignoring case: if two values
// shared one, the text could give back only one of them and the other would fail.
TEST_P(CodeTable, EveryValueConvertsToItsCodeAndBack) {
    const auto& t = GetParam();
    for (size_t i = 0; i < t.Ordinais.size(); ++i) {
        const int valor = t.Ordinais[i];
        const std::string& codigo = t.Codigos[i];
        EXPECT_EQ(t.ToStr(valor), codigo) << "ordinal " << valor;
        // For numeric codes the three spellings are identical; the case variants matter for codes
        // with letters, such as "S" and "2B".
        for (const std::string& texto : {codigo, core::LowerCase(codigo), core::UpperCase(codigo)}) {
            bool ok = false;
            EXPECT_EQ(t.StrTo(ok, texto), valor) << '"' << texto << '"';
            EXPECT_TRUE(ok) << '"' << texto << '"';
        }
    }
}

TEST_P(CodeTable, UnknownCodeFailsWithTheListsFirstValue) {
    const auto& t = GetParam();
    std::vector<std::string> textos{"?", "99", "S N", "X"};
    // The empty text counts as unknown only where no value has an empty code, which excludes
    // TdfeECFModRef and TdfeIndEscala.
    if (!EhCodigo(""))
        textos.push_back("");
    // Codes are compared whole: no trimming, no zero padding, no prefixes.
    for (const auto& c : t.Codigos) {
        // From "1" these four lines make " 1", "1 ", "01" and "10". From an empty code they make a
        // lone space and "0", which are still not that code.
        textos.push_back(" " + c);
        textos.push_back(c + " ");
        textos.push_back("0" + c);
        textos.push_back(c + "0");
    }
    for (const auto& texto : textos) {
        // A built text can happen to be a real code: in TdfeTipoViaTransp "1" with a zero added is
        // "10", which must succeed and so is left out here.
        if (EhCodigo(texto))
            continue;
        bool ok = true;
        EXPECT_EQ(t.StrTo(ok, texto), t.Padrao) << '"' << texto << '"';
        EXPECT_FALSE(ok) << '"' << texto << '"';
    }
}

// Runs each CodeTable test once per table; the lambda replaces the default numeric suffix with the
// table's name, so a failure says which table broke.
INSTANTIATE_TEST_SUITE_P(AllTables, CodeTable, ::testing::ValuesIn(TodasAsTabelas()),
                         [](const ::testing::TestParamInfo<TabelaCodigos>& info) { return info.param.Nome; });

// ---------------------------------------------------------------------------
// Notable cases, spelled out.

TEST(CodeTables, WholeTextCaseAndEmptyCodes) {
    bool ok = true;
    EXPECT_EQ(StrToTdfeTipoAmbiente(ok, "2"), TdfeTipoAmbiente::taHomologacao);
    EXPECT_TRUE(ok);
    for (std::string_view texto : {" 2", "02", ""}) {
        ok = true;
        EXPECT_EQ(StrToTdfeTipoAmbiente(ok, texto), TdfeTipoAmbiente::taProducao) << '"' << texto << '"';
        EXPECT_FALSE(ok) << '"' << texto << '"';
    }

    ok = false;
    // A match by prefix would stop at "1" and give tvMaritima.
    EXPECT_EQ(StrToTdfeTipoViaTransp(ok, "10"), TdfeTipoViaTransp::tvEntradaSaidaFicta);
    EXPECT_TRUE(ok);

    EXPECT_EQ(StrToTdfeIndEscala(ok, "s"), TdfeIndEscala::ieRelevante);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToTdfeIndEscala(ok, ""), TdfeIndEscala::ieNenhum);
    EXPECT_TRUE(ok);
    // The same value that "s" gave above, now as the failure default; the flag is what tells a
    // real "S" from an unknown code.
    EXPECT_EQ(StrToTdfeIndEscala(ok, "X"), TdfeIndEscala::ieRelevante);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TdfeIndEscalaToStr(TdfeIndEscala::ieNenhum), "");

    EXPECT_EQ(TdfeECFModRefToStr(TdfeECFModRef::ECFModRefVazio), "");
    ok = false;
    EXPECT_EQ(StrToTdfeECFModRef(ok, ""), TdfeECFModRef::ECFModRefVazio);
    EXPECT_TRUE(ok);

    ok = true;
    // The default has ordinal 1 here, so returning the zero value would give itSomaTotalNFe and
    // fail this check.
    EXPECT_EQ(StrToTdfeIndicadorTotal(ok, "7"), TdfeIndicadorTotal::itNaoSomaTotalNFe);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TdfeIndicadorTotalToStr(TdfeIndicadorTotal::itSomaTotalNFe), "1");
}

// This lookup takes a number and has no success flag: an empty result is the only sign of an
// unknown code, so callers have to test for it.
TEST(CodigoUFParaSiglaTabela, EveryStateAndUnknownCodes) {
    const std::vector<std::pair<int, std::string>> ufs{
        {11, "RO"}, {12, "AC"}, {13, "AM"}, {14, "RR"}, {15, "PA"}, {16, "AP"}, {17, "TO"},
        {21, "MA"}, {22, "PI"}, {23, "CE"}, {24, "RN"}, {25, "PB"}, {26, "PE"}, {27, "AL"},
        {28, "SE"}, {29, "BA"}, {31, "MG"}, {32, "ES"}, {33, "RJ"}, {35, "SP"}, {41, "PR"},
        {42, "SC"}, {43, "RS"}, {50, "MS"}, {51, "MT"}, {52, "GO"}, {53, "DF"},
    };
    for (const auto& [codigo, sigla] : ufs)
        EXPECT_EQ(CodigoUFParaSiglaTabela(codigo), sigla) << codigo;
    // 10 and 54 lie just outside the range of codes, 34 falls in the gap between 33 and 35, and
    // -35 shows that the sign is not dropped to give "SP".
    for (int codigo : {0, 99, -35, 10, 34, 54, 91})
        EXPECT_EQ(CodigoUFParaSiglaTabela(codigo), "") << codigo;
}

} // namespace
