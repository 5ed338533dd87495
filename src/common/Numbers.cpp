#include "common/Numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/Failure.h"

namespace vantrel {
namespace {

[[noreturn]] void ThrowOverflow() {
    throw Failure(FailureNumber::Overflow, "Overflow");
}

std::int32_t FitInt32(std::int64_t wide) {
    if (wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max()) {
        ThrowOverflow();
    }
    return static_cast<std::int32_t>(wide);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Appends the digits that follow, returns how many there were.
int TakeDigits(std::string_view text, std::size_t& at, std::string& out) {
    int count = 0;
    while (at < text.size() && IsDigit(text[at])) {
        out += text[at++];
        ++count;
    }
    return count;
}

// Appends an exponent ("e", optional sign, digits) only when it is complete.
void TakeExponent(std::string_view text, std::size_t& at, std::string& out) {
    if (at >= text.size() || (text[at] != 'e' && text[at] != 'E')) return;
    std::size_t probe = at + 1;
    std::string exponent = "e";
    if (probe < text.size() && (text[probe] == '+' || text[probe] == '-')) {
        exponent += text[probe++];
    }
    if (TakeDigits(text, probe, exponent) == 0) return;
    out += exponent;
    at = probe;
}

}  // namespace

std::int32_t RoundToInt32(double value) {
    // nearbyint rounds half to even in the default rounding mode.
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) ThrowOverflow();
    return static_cast<std::int32_t>(rounded);
}

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
    return FitInt32(static_cast<std::int64_t>(a) + b);
}

std::int32_t CheckedSub(std::int32_t a, std::int32_t b) {
    return FitInt32(static_cast<std::int64_t>(a) - b);
}

std::int32_t DivTrunc(std::int32_t dividend, std::int32_t divisor) {
    if (divisor == 0) throw Failure(FailureNumber::InvalidProcedureCall, "Division by zero");
    if (dividend == std::numeric_limits<std::int32_t>::min() && divisor == -1) ThrowOverflow();
    return dividend / divisor;  // C++ division truncates toward zero
}

double ParseLeadingNumber(std::string_view text) {
    std::string compact;
    for (char c : text) {
        if (!IsBlank(c)) compact += c;
    }
    std::string number;
    std::size_t at = 0;
    if (at < compact.size() && (compact[at] == '+' || compact[at] == '-')) number += compact[at++];
    int digits = TakeDigits(compact, at, number);
    if (at < compact.size() && compact[at] == '.') {
        number += compact[at++];
        digits += TakeDigits(compact, at, number);
    }
    if (digits == 0) return 0.0;
    TakeExponent(compact, at, number);
    // strtod would honour the C locale's separator; the program never changes
    // the C locale from "C", so "." is the separator here.
    return std::strtod(number.c_str(), nullptr);
}

}  // namespace vantrel
