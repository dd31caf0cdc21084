// Content checks of the Sintegra declaration and their code tables.
#include <gtest/gtest.h>

#include <string>

#include "sintegra/Sintegra.h"

using namespace sintegra;

// Feeds fixed samples to the validators for state codes, CFOP, CST, tax situation, CEP, state
// registrations and CPF/CNPJ, and compares each verdict with the expected one. The tests share no
// state and can run in any order. Short checks loop over an accepted and a rejected list, while
// checks that depend on a state use local case tables. Malformed input does not have one uniform
// outcome: some of it yields false and some raises EConvertError, and both outcomes are pinned
// here.
TEST(SintegraVerificacoes, UFExiste) {
    for (const char* uf : {"SP", "AC", "TO", "DF"}) EXPECT_TRUE(UFExiste(uf)) << uf;
    // Matching is exact: lower case, a leading space or an extra letter is enough to reject a
    // code.
    for (const char* uf : {"sp", "EX", "", "S", "SPX", " SP"}) EXPECT_FALSE(UFExiste(uf)) << uf;
}

TEST(SintegraVerificacoes, TabelaDeCFOP) {
    int quantidade = 0;
    // The counter is an int because an int16_t could never exceed 32767, so the loop would not
    // end.
    for (int c = -32768; c <= 32767; ++c)
        if (CFOPExiste(static_cast<int16_t>(c))) ++quantidade;
    // Counting over the whole int16_t range catches a stray or lost table entry that the samples
    // below would miss.
    EXPECT_EQ(quantidade, 523);
    for (int16_t c : {5102, 7949, 1101, 1926, 2925, 5929, 6929, 7358}) EXPECT_TRUE(CFOPExiste(c)) << c;
    for (int16_t c : {5100, 1000, 0, 1927, 2926, 6930, -5102}) EXPECT_FALSE(CFOPExiste(c)) << c;
}

TEST(SintegraVerificacoes, CST) {
    for (const char* cst : {"000", "290", "041", "151", "260", "300", "860"})
        EXPECT_TRUE(TSintegraObject::CSTValido(cst)) << cst;
    // Length, leading digit and the last two digits each matter: 860 passes but 900 fails on its
    // first digit, and 001 fails although 000 passes.
    for (const char* cst : {"00", "0000", "900", "001", "080", "", "0 0", "A00"})
        EXPECT_FALSE(TSintegraObject::CSTValido(cst)) << cst;
}

TEST(SintegraVerificacoes, SituacaoTributaria) {
    for (const char* s : {"1700", "17,00", "0700", "7", "F", "I", "N", "CANC", "DESC", "ISS"})
        EXPECT_TRUE(TSintegraObject::SitTributariaValida(s)) << s;
    // Letter codes are case-sensitive, and an all-zero rate is refused even though 0700 is
    // accepted.
    for (const char* s : {"0000", "FF", "iss", "f", "", "  ", "T"})
        EXPECT_FALSE(TSintegraObject::SitTributariaValida(s)) << s;
}

TEST(SintegraVerificacoes, CEPParaUF) {
    struct Caso {
        const char* cep;
        const char* uf;
        bool valido;
    } casos[] = {
        {"13000000", "SP", true},  {"13000000", "RJ", false}, {"13000-000", "SP", true},
        {"1300000", "SP", false},  {"00100000", "SP", false}, {"00100000", "RS", false},
        {"70000000", "DF", true},  {"70000000", "GO", true},  {"76801000", "RO", true},
        {"78900000", "RO", true},  {"69300000", "RR", true},  {"69300000", "AM", false},
        {"69400000", "AM", true},  {"01310100", "EX", false}, {"", "SP", false},
        {"99999999", "RS", true},  {"01310100", "sp", false},
    };
    // State ranges may overlap or be split: 70000000 fits both DF and GO, while RO accepts both
    // 76801000 and 78900000. A CEP therefore cannot be mapped back to a single state.
    for (const auto& c : casos) EXPECT_EQ(CEPValidoParaUF(c.cep, c.uf), c.valido) << c.cep << " " << c.uf;
    // The first three characters must read as an integer.
    EXPECT_THROW(CEPValidoParaUF("ABC00000", "SP"), core::EConvertError);
    // The prefix is taken before punctuation is dropped, so "01." fails to convert, whereas
    // 13000-000 passes because its hyphen comes after the third character.
    EXPECT_THROW(CEPValidoParaUF("01.310-100", "SP"), core::EConvertError);
}

TEST(SintegraVerificacoes, InscricaoEstadual) {
    struct Caso {
        const char* ie;
        const char* uf;
        bool valida;
        // Printed when the case fails, to tell which rule the row exercises.
        const char* porque;
    } casos[] = {
        {"ISENTO", "SP", true, "isento"},
        {"ISENTO", "EX", true, "isento em qualquer estado"},
        {" ISENTO ", "MG", true, "isento com brancos"},
        {"isento", "SP", false, "isento só em maiúsculas"},
        {"", "SP", true, "vazia"},
        {"PR-qualquer", "SP", true, "começa com PR"},
        {"123456789", "EX", false, "EX não tem regras"},
        {"123456789", "SC", true, "método E"},
        {"123456788", "SC", false, "dígito errado"},
        {"123456789", "SE", true, "SE usa a linha de SC"},
        {"123.456.789", "SC", true, "só os dígitos contam"},
        {"1234567890", "SC", false, "quantidade de dígitos"},
        {"123456785016", "SP", true, "SP, primeira linha, método D com dois dígitos"},
        {"123456785012", "SP", true, "SP, segunda linha"},
        {"123456784016", "SP", false, "SP, primeiro dígito errado"},
        {"110.042.490.114", "SP", true, "SP pontuada"},
        {"1234567890179", "MG", true, "método 2"},
        {"1234567890178", "MG", false, "método 2, segundo dígito errado"},
        {"12345674", "RJ", true, "método E com figura G"},
        {"12345678", "RJ", false, "dígito errado"},
        {"22345672", "RJ", false, "figura G recusa o primeiro algarismo 2"},
        {"240000048", "AL", true, "método 0"},
        {"240000049", "AL", false, "método 0, dígito errado"},
        {"241000009", "AL", false, "figura B recusa o tipo 1"},
        {"030123459", "AP", true, "método 1 com P=0"},
        {"030123458", "AP", false, "método 1, dígito errado"},
        {"240066281", "RR", true, "módulo 9"},
        {"240066282", "RR", false, "módulo 9, dígito errado"},
        {"0100482300112", "AC", true, "AC com treze dígitos"},
        {"00000000625213", "RO", true, "RO com catorze dígitos"},
        {"29010118190", "TO", true, "TO, empresa tipo 01"},
        {"29990118190", "TO", true, "TO, empresa tipo 99"},
        {"29090118190", "TO", false, "TO, tipo 09 não existe"},
        {"29910118190", "TO", false, "TO, tipo 91 não existe"},
        {"29930118190", "TO", false, "TO, tipo 93 não existe"},
        {"12345663", "BA", true, "BA com oito dígitos"},
        {"100000306", "BA", true, "BA com nove dígitos"},
        {"100000307", "BA", false, "BA com nove dígitos, dígito errado"},
        {"0321418-40", "PE", true, "PE com nove dígitos"},
        {"0321418-41", "PE", false, "PE com nove dígitos, dígito errado"},
        {"2000400400", "RN", true, "RN com dez dígitos"},
        {"2000400401", "RN", false, "RN com dez dígitos, dígito errado"},
        {"11222333000181", "CNPJ", true, "CNPJ pela mesma rotina"},
        {"52998224725", "CPF", true, "CPF pela mesma rotina"},
        {"52998224724", "CPF", false, "CPF errado"},
        {"12345678901234567890", "SP", false, "longa demais"},
    };
    // ISENTO, an empty text and the PR prefix pass without any check digit. Otherwise the state's
    // rules decide, as for SC 123456789: weights 9 down to 2 give 156, the remainder by 11 is 2,
    // and 11 - 2 = 9 matches the last digit. In the TO rows, the third and fourth digits change
    // while the final 0 stays, so only the company type decides them.
    for (const auto& c : casos)
        EXPECT_EQ(InscEstadualValida(c.ie, c.uf), c.valida) << c.ie << " " << c.uf << ": " << c.porque;
}

TEST(SintegraVerificacoes, CPFeCNPJ) {
    EXPECT_TRUE(CPFCNPJValido("11222333000181"));
    EXPECT_FALSE(CPFCNPJValido("11222333000182"));
    // Only the first check digit differs from the valid number: the weighted sum 102 leaves 3 by
    // 11, so it must be 8, not 9.
    EXPECT_FALSE(CPFCNPJValido("11222333000191"));
    EXPECT_TRUE(CPFCNPJValido("52998224725"));
    EXPECT_FALSE(CPFCNPJValido("52998224726"));
    // Repeated digits are not refused; zero sums give zero check digits, so the number passes.
    EXPECT_TRUE(CPFCNPJValido("00000000000"));
    EXPECT_FALSE(CPFCNPJValido("112223330001"));
    // Unlike an empty state registration, an empty CPF/CNPJ is invalid.
    EXPECT_FALSE(CPFCNPJValido(""));
    EXPECT_FALSE(CPFCNPJValido("0"));
    // With 14 characters the text has a CNPJ's length, so the letter raises an error instead of
    // returning false.
    EXPECT_THROW(CPFCNPJValido("1122233300A181"), core::EConvertError);
}
