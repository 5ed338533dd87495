/*
 * Table-driven tests of the number, text and text-file helpers. They cover rounding doubles to 32
 * bits, overflow-checked add, subtract and divide, reading the leading number of a field, adding a
 * path separator, trimming at a null, and reading or writing a one-number file. Checked turns an
 * Overflow failure into nullopt, so one optional compares both a result and an expected overflow.
 * Each loop streams its input so a failing case names itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "common/Numbers.h"
#include "common/Text.h"
#include "platform/TextFile.h"

namespace vantrel {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Runs a checked operation; nullopt when it failed with an overflow.
template <typename Op>
std::optional<std::int32_t> Checked(Op op) {
    // A Failure with any number other than Overflow still returns nullopt, but the EXPECT_EQ first
    // records a test failure.
    try {
        return op();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), FailureNumber::Overflow);
        return std::nullopt;
    }
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. 2147483647.4 rounds down to kMax,
// but 2147483647.5 rounds to 2147483648 and overflows. -2147483648.5 rounds to -2147483648, which
// fits. NaN and infinity both count as overflow.
TEST(Numbers, RoundsHalfToEvenAndFailsOutsideThirtyTwoBits) {
    const struct {
        double value;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-2.5, -2},
        {0.49, 0},
        {1023.5, 1024},
        {2147483647.0, kMax},
        {2147483647.4, kMax},
        {2147483647.5, {}},
        {2147483648.0, {}},
        {-2147483648.5, kMin},
        {-2147483649.0, {}},
        {std::nan(""), {}},
        {HUGE_VAL, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Checked([&] { return RoundToInt32(c.value); }), c.expected) << c.value;
    }
}

TEST(Numbers, SumsDifferencesAndDivisionsFailInsteadOfWrapping) {
    EXPECT_EQ(Checked([] { return CheckedAdd(kMax - 1, 1); }), kMax);
    EXPECT_EQ(Checked([] { return CheckedAdd(kMax, 1); }), std::nullopt);
    EXPECT_EQ(Checked([] { return CheckedAdd(kMin, -1); }), std::nullopt);
    EXPECT_EQ(Checked([] { return CheckedSub(1024, 1); }), 1023);
    EXPECT_EQ(Checked([] { return CheckedSub(kMin, 1); }), std::nullopt);
    EXPECT_EQ(Checked([] { return CheckedSub(kMax, -1); }), std::nullopt);
    // 0 - kMin would be 2^31, one past kMax.
    EXPECT_EQ(Checked([] { return CheckedSub(0, kMin); }), std::nullopt);

    // Quotients truncate toward zero: -999/1000 gives 0, where flooring would give -1.
    const struct {
        std::int32_t dividend, divisor, quotient;
    } divisions[] = {{2999, 1000, 2},   {999, 1000, 0}, {-999, 1000, 0},
                     {-1000, 1000, -1}, {1366, 2, 683}, {-1, 2, 0}};
    for (const auto& d : divisions) {
        EXPECT_EQ(DivTrunc(d.dividend, d.divisor), d.quotient) << d.dividend << "/" << d.divisor;
    }
    // kMin / -1 would be 2^31, so it overflows. Division by zero at the next line is only required
    // to throw some Failure, whatever its number.
    EXPECT_EQ(Checked([] { return DivTrunc(kMin, -1); }), std::nullopt);
    EXPECT_THROW(DivTrunc(1, 0), Failure);
}

// Blanks and tabs inside the number are skipped ("7 5\t0" is 750). An exponent with no digits is
// dropped ("12e+" is 12). Reading stops at the first character that cannot continue the number
// ("3,5" is 3). The result is a double, so 2147483648 is kept beyond the 32-bit range.
TEST(Numbers, LeadingNumberOfAField) {
    const struct {
        const char* field;
        double value;
    } cases[] = {
        {"750", 750},    {"   750 ms", 750},
        {"7 5\t0", 750}, {"1e3", 1000},
        {"1E+3x", 1000}, {"2.5", 2.5},
        {"-20", -20},    {"+12", 12},
        {".5", 0.5},     {"5.", 5},
        {"12e", 12},     {"12e+", 12},
        {"abc", 0},      {"", 0},
        {"-", 0},        {"3,5", 3},
        {"1.5.6", 1.5},  {"2147483648", 2147483648.0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseLeadingNumber(c.field), c.value) << c.field;
}

// The separator is added only when the last character is not that same separator. A different one
// at the end does not count ("a/" with '\\' gains a '\\'). Empty input gives just the separator.
TEST(Text, AddSeparator) {
    const struct {
        const char* in;
        char separator;
        const char* out;
    } cases[] = {
        {"C:\\Tools", '\\', "C:\\Tools\\"},
        {"D:\\", '\\', "D:\\"},
        {"", '\\', "\\"},
        {"a/", '\\', "a/\\"},
        {"/run/u", '/', "/run/u/"},
        {"/", '/', "/"},
        {"", '/', "/"},
        {"C:\\", '/', "C:\\/"},
    };
    for (const auto& c : cases) EXPECT_EQ(AddSeparator(c.in, c.separator), c.out) << c.in;
}

// The s suffix keeps embedded nulls in each std::string; a plain literal would end at the first
// one. The result keeps only the text before the first null.
TEST(Text, TrimAtNull) {
    using namespace std::string_literals;
    const struct {
        std::string in;
        std::string out;
    } cases[] = {{"C:\\a.tmp\0\0\0"s, "C:\\a.tmp"},
                 {"abc"s, "abc"},
                 {"\0abc"s, ""},
                 {""s, ""},
                 {"a\0b\0"s, "a"}};
    for (const auto& c : cases) EXPECT_EQ(TrimAtNull(c.in), c.out) << c.in;
}

// Leading blanks go, and the field ends at a comma or line break. Quotes are removed, and commas
// inside them stay. An unclosed quote runs to the end. A file that starts with a line break gives
// "". Blank bytes give "", but no bytes at all throw.
TEST(TextFile, FirstFieldOfAFile) {
    const struct {
        const char* bytes;
        const char* field;
    } cases[] = {
        {"750\r\n", "750"},   {"  750 ms\r\n", "750 ms"}, {"12,34", "12"}, {"\"750\"\r\n", "750"},
        {"\"1,5\",9", "1,5"}, {"\"open", "open"},         {"1\n2", "1"},   {"  ", ""},
        {"\r\n750", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstField(c.bytes), c.field) << c.bytes;
    EXPECT_THROW(FirstField(""), Failure);
}

// Every form ends in CRLF and has no plus sign; kMin is written in full.
TEST(TextFile, NumberLineIsTheOneNormalisedForm) {
    EXPECT_EQ(NumberLine(750), "750\r\n");
    EXPECT_EQ(NumberLine(0), "0\r\n");
    EXPECT_EQ(NumberLine(-20), "-20\r\n");
    EXPECT_EQ(NumberLine(kMin), "-2147483648\r\n");
}

}  // namespace
}  // namespace vantrel
