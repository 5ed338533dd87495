#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

// Nearest integer, an exact half going to the even neighbour; a result outside
// the 32-bit signed range (or a value that is not a number) is an overflow.
std::int32_t RoundToInt32(double value);

// 32-bit signed sums and differences that fail instead of wrapping.
std::int32_t CheckedAdd(std::int32_t a, std::int32_t b);
std::int32_t CheckedSub(std::int32_t a, std::int32_t b);

// Integer division truncating toward zero; dividing by 0 or INT32_MIN / -1 fails.
std::int32_t DivTrunc(std::int32_t dividend, std::int32_t divisor);

// The longest leading decimal number of a text: blanks and tabs anywhere are
// skipped, an optional sign, digits, an optional "." fraction and an optional
// exponent. The separator is always ".", whatever the locale. No number gives 0.
double ParseLeadingNumber(std::string_view text);

}  // namespace vantrel
