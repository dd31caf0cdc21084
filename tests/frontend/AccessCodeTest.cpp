// The access code of the login, computed from the typed password.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "frontend/U_Usuario.h"

using frontend::PasswordToAccessCode;

TEST(PasswordToAccessCode, Table) {
    struct Case {
        const char* password;
        const char* code;
    };
    const Case cases[] = {
        {"1234", "617005"},          // 1234 * 5 * 100 + 4 div 2 + 3
        {"12", "3604"},
        {"-5", "-1496"},             // negative: division truncates toward zero
        {"+7", "2104"},
        {"1", ""},                   // no swap: no conversion, empty code
        {"1 2", ""},                 // no word of two characters
        {"", ""},
        {"4294967", "-230"},         // the product wraps in 32 bits
        {"2147483647", "-1092"},
        {"123456789", "191227611"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordToAccessCode(c.password, c.password), c.code) << c.password;
}

TEST(PasswordToAccessCode, EmptyPWithTypedPasswordUsesZero) {
    // After an empty-entry message P is empty: V counts as 0 and only the
    // position remains.
    EXPECT_EQ(PasswordToAccessCode("1234", ""), "5");
    EXPECT_EQ(PasswordToAccessCode("abcdef", ""), "6");
}

TEST(PasswordToAccessCode, TextThatIsNotANumberFailsOnlyWhenACandidateIsComputed) {
    for (const char* p : {"12 34", "ab", " 12", "12a", "2147483648", "-2147483649", "+-1"})
        EXPECT_THROW(PasswordToAccessCode(p, p), core::EConvertError) << p;
    // One character: never converted, not even a lone sign.
    for (const char* p : {"x", "+", "-"})
        EXPECT_EQ(PasswordToAccessCode(p, p), "") << p;
}

TEST(PasswordToAccessCode, LastCandidateOfSeveralWords) {
    // "12 3456" with P "7": the last swap is in the second word, at left
    // position 6 after moving on.
    EXPECT_EQ(PasswordToAccessCode("12 3456", "7"), std::to_string(7 * 2 * 100 + 6 + 2));
}
