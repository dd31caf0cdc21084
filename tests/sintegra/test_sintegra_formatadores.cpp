// Field formatters, the rate reader and the enumeration codes of the
// Sintegra file.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/DateTime.h"
#include "sintegra/Sintegra.h"

using namespace sintegra;
using core::Currency;

namespace {
using O = TSintegraObject;
// Currency holds ten-thousandths, so Raw(15000) is 1.50 and Raw(50) is 0.005. Building amounts
// from the integer keeps double rounding out of the inputs.
Currency Raw(int64_t r) { return Currency::FromRaw(r); }
} // namespace

// Width counts code points, not bytes: "SEM NÚMERO" has ten characters in eleven UTF-8 bytes and
// still gets two spaces to reach 12. Text over the width loses its tail whichever side is padded,
// while width 0 returns it whole. A true last argument adds '|' after the field, outside the
// width.
TEST(SintegraFormatadores, Preenchimento) {
    // The formatter calls run while this array is being initialised, before any comparison. In the
    // control-character rows, CR LF gives two spaces, but the bytes C2 85 are one code point and
    // give one.
    struct Caso {
        std::string obtido, esperado;
    } casos[] = {
        {O::PreencheDireita("AB", 5, U' '), "AB   "},
        {O::PreencheDireita("ABCDEF", 3, U' '), "ABC"},
        {O::PreencheDireita("ABC", 0, U' '), "ABC"},
        {O::PreencheDireita("", 3, U' '), "   "},
        {O::PreencheDireita("AB", 3, U' ', true), "AB |"},
        {O::PreencheDireita("SEM NÚMERO", 12, U' '), "SEM NÚMERO  "},   // counted in characters
        {O::PreencheDireita("AÇÃOÉ", 3, U' '), "AÇÃ"},
        {O::PreencheDireita("A\r\nB\tC", 6, U' '), "A  B C"},       // no text breaks a line
        {O::PreencheDireita("A\xC2\x85" "B\x7F", 4, U' '), "A B "},   // nor a C1 line break (NEL)
        {O::PreencheEsquerda("12", 5, U'0'), "00012"},
        {O::PreencheEsquerda("1234567", 6, U'0'), "123456"},      // keeps the first characters
        {O::PreencheEsquerda("7", 3, U' ', true), "  7|"},
        {O::FormataInteiro(42, 5, U'0'), "00042"},
        {O::FormataInteiro(-5, 5, U'0'), "000-5"},
        {O::FormataInteiro(100000, 5, U'0'), "10000"},
        {O::FormataInteiro(1, 6, U' '), "     1"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado);
}

// Decimals beyond the requested count are cut, not rounded: 0.999 is raw 9990, and with two
// decimals 9990 / 100 leaves 99. The point is implied, never written. Zeros go in front of the
// sign, so -1.50 in 13 positions is "000000000-150".
TEST(SintegraFormatadores, FormataValorTruncaParaZero) {
    struct Caso {
        Currency valor;
        int largura, decimais;
        const char* esperado;
    } casos[] = {
        {Raw(12345600), 13, 2, "0000000123456"},          // 1234.56
        {Raw(50), 13, 2, "0000000000000"},                // 0.005
        {Raw(9990), 13, 2, "0000000000099"},              // 0.999
        {Raw(123450), 13, 2, "0000000001234"},            // 12.345
        {Raw(-15000), 13, 2, "000000000-150"},            // -1.50
        {Raw(-9999), 13, 2, "0000000000-99"},             // -0.9999 truncates toward zero
        {Raw(999999999999900), 13, 2, "9999999999999"},   // 99999999999.99
        {Raw(300000000000), 16, 2, "0000003000000000"},   // 30 000 000.00
        {Raw(12345678), 12, 3, "000001234567"},           // 1234.5678 with three decimals
        {Raw(12345678), 14, 4, "00000012345678"},
        {Raw(12345678), 8, 0, "00001234"},
        {Raw(15000), 4, 2, "0150"},                        // 1.50 % as a rate field
        {Raw(1000000), 4, 2, "1000"},                      // 100.00 does not fit: first four digits
    };
    // The amount is streamed because the expected text alone does not show which row failed when
    // several share a width.
    for (const auto& c : casos)
        EXPECT_EQ(O::FormataValor(c.valor, c.largura, c.decimais, U'0'), c.esperado) << c.valor.ToString();
    EXPECT_EQ(O::FormataValor(Raw(15000), 13, 2, U'0', true), "0000000000150|");
}

TEST(SintegraFormatadores, FormataDataIgnoraAHora) {
    EXPECT_EQ(O::FormataData(core::TDateTime(0)), "18991230");
    EXPECT_EQ(O::FormataData(core::TDateTime(42794.75)), "20170228");          // 2017-02-28 18:00
    EXPECT_EQ(O::FormataData(core::TDateTime(42794.99999999)), "20170228");    // just before midnight
    EXPECT_EQ(O::FormataData(core::TDateTime(42794.9999999999)), "20170301");  // rounds to midnight
    EXPECT_EQ(O::FormataData(core::TDateTime(43890)), "20200229");
    // Below zero the whole part still selects the day and the fraction still runs forward: -1.5 is
    // noon on 1899-12-29, not noon on the 28th.
    EXPECT_EQ(O::FormataData(core::TDateTime(-1.5)), "18991229");
    EXPECT_EQ(O::FormataData(core::TDateTime(42794), true), "20170228|");
    // 1 February is used because its day and month differ, so swapping them would show.
    EXPECT_EQ(DataCurta(core::TDateTime(42767.5)), "01/02/2017");
}

// Separators carry no meaning: the digits are collected and divided by ten to the power of
// decimais. "17,00" and "17.00" both become 1700 / 100 = 17, while a bare "7" is 0.07. Text
// without digits, such as "F" or "ISS", gives zero and raises no error.
TEST(SintegraFormatadores, TextoParaValorLeOsDigitosComDecimaisImplicitos) {
    struct Caso {
        const char* texto;
        int decimais;
        double esperado;
    } casos[] = {
        {"1700", 2, 17.0}, {"17,00", 2, 17.0}, {"17.00", 2, 17.0}, {"0700", 2, 7.0},  {"7", 2, 0.07},
        {"F", 2, 0.0},     {"ISS", 2, 0.0},    {"", 2, 0.0},       {"   ", 2, 0.0},  {"0000", 2, 0.0},
        {"1250", 3, 1.25}, {"12", 0, 12.0},    {" 18 00 ", 2, 18.0},
        // A minus sign is ignored like any other character that is not a digit.
        {"-1700", 2, 17.0},
    };
    // Two of these locales use a decimal comma, so a conversion that relied on the C locale's
    // point would give different results here.
    const char* locais[] = {"C", "pt_BR.UTF-8", "de_DE.UTF-8"};
    for (const char* local : locais) {
        if (!std::setlocale(LC_ALL, local)) continue;   // the locale may not be installed
        for (const auto& c : casos)
            EXPECT_DOUBLE_EQ(O::TextoParaValor(c.texto, c.decimais), c.esperado) << c.texto << " em " << local;
    }
    // setlocale changes the whole process, so the startup locale is put back before other tests
    // run.
    std::setlocale(LC_ALL, "C");
}

// These strings are the codes themselves and do not always follow a run: the purposes go from "3"
// to "5", and mdfOUTROS is "0" although CIF and FOB are "1" and "2".
TEST(SintegraFormatadores, CodigosDasEnumeracoes) {
    EXPECT_EQ(O::CodIdentificaOperToStr(TCodIdentificaOper::opeInterestaduais), "2");
    EXPECT_EQ(O::CodIdentificaOperToStr(TCodIdentificaOper::opeInterestSubTributaria), "1");
    EXPECT_EQ(O::CodIdentificaOperToStr(TCodIdentificaOper::opeTotal), "3");
    EXPECT_EQ(O::FinalidadeToStr(TCodFinalidade::finNormal), "1");
    EXPECT_EQ(O::FinalidadeToStr(TCodFinalidade::finRetificacaoTotal), "2");
    EXPECT_EQ(O::FinalidadeToStr(TCodFinalidade::finRetificacaoAditiva), "3");
    EXPECT_EQ(O::FinalidadeToStr(TCodFinalidade::finDesfazimento), "5");
    EXPECT_EQ(O::ModDocumentoToStr(TModDocumento::modMaqRegistradora), "2B");
    EXPECT_EQ(O::ModDocumentoToStr(TModDocumento::modPDV), "2C");
    EXPECT_EQ(O::ModDocumentoToStr(TModDocumento::modECF), "2D");
    EXPECT_EQ(O::TipoEmitenteToStr(TTipoEmitente::tpeProprio), "P");
    EXPECT_EQ(O::TipoEmitenteToStr(TTipoEmitente::tpeTerceiros), "T");
    EXPECT_EQ(O::SituacaoToStr(TSituacao::nfNormal), "N");
    EXPECT_EQ(O::SituacaoToStr(TSituacao::nfCancelado), "S");
    EXPECT_EQ(O::SituacaoToStr(TSituacao::nfExtNormal), "E");
    EXPECT_EQ(O::SituacaoToStr(TSituacao::nfExtCancelado), "X");
    EXPECT_EQ(O::ModalidadeFreteToStr(TModalidadeFrete::mdfCIF), "1");
    EXPECT_EQ(O::ModalidadeFreteToStr(TModalidadeFrete::mdfFOB), "2");
    EXPECT_EQ(O::ModalidadeFreteToStr(TModalidadeFrete::mdfOUTROS), "0");
    EXPECT_EQ(O::TipoPosseToStr(TTipoPosse::tpo1), "1");
    EXPECT_EQ(O::TipoPosseToStr(TTipoPosse::tpo2), "2");
    EXPECT_EQ(O::TipoPosseToStr(TTipoPosse::tpo3), "3");
}

// Markers consume the arguments from left to right, and %d takes text just as %s does. "%%" prints
// one percent sign and uses no argument; a marker left without an argument becomes empty text.
TEST(SintegraFormatadores, FormataPreencheMarcadoresEmOrdem) {
    EXPECT_EQ(TSintegra::Formata("A \"%s\" e %d%%", {"x", "7"}), "A \"x\" e 7%");
    EXPECT_EQ(TSintegra::Formata("sem marcador", {}), "sem marcador");
    EXPECT_EQ(TSintegra::Formata("%s-%s", {"só um"}), "só um-");
}

// The raw values are multiplied exactly and divided once, so there is a single rounding. Two raw
// factors carry a scale of 10^8: 15000 × 20000 / 10^4 = 30000, which is 3.0000.
TEST(SintegraFormatadores, ProdutoArredondadoMeioParaOPar) {
    struct Caso { int64_t a, b, divisor, quer; };
    const Caso casos[] = {
        // Multiplica: 10^4 brings the product back to ten-thousandths.
        {15000, 20000, 10000, 30000},     // 1.5 × 2
        {5000, 1, 10000, 0},              // 0.00005: the half goes to the even 0
        {15000, 1, 10000, 2},             // 0.00015 -> 0.0002
        {25000, 1, 10000, 2},             // 0.00025 -> 0.0002
        {-15000, 1, 10000, -2},           // negatives mirror the positives
        {5001, 1, 10000, 1},              // past the half
        // CalculaPercentual: 10^6 also takes the percentage.
        {1000000, 180000, 1000000, 180000},  // 18% of 100
        {1, 50000, 1000000, 0},              // 5% of 0.0001: 0.000005 -> 0
    };
    for (const auto& c : casos)
        EXPECT_EQ(ProdutoArredondado(Currency::FromRaw(c.a), Currency::FromRaw(c.b), c.divisor).Raw(), c.quer)
            << c.a << " " << c.b << " " << c.divisor;
    // 100.00 at 18.00 percent: 1000000 × 180000 / 10^6 = 180000, or 18.00.
    EXPECT_EQ(CalculaPercentual(Currency::FromRaw(1000000), Currency::FromRaw(180000)).Raw(), 180000);
    // The quotient is near 8.5 × 10^33, far beyond int64_t, and must raise an error instead of
    // wrapping to a plausible amount.
    EXPECT_THROW(ProdutoArredondado(Currency::FromRaw(INT64_MAX), Currency::FromRaw(INT64_MAX), 10000),
                 core::EConvertError);
}
