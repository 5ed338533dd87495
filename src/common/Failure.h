#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vantrel {

// Run-time error numbers, as the toolkit reports them.
enum class FailureNumber : std::int32_t {
    InvalidProcedureCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    InternalError = 51,
    BadFileName = 52,
    FileNotFound = 53,
    InputPastEndOfFile = 62,
    PermissionDenied = 70,
    PathFileAccessError = 75,
};

// The one kind of failure the program knows: a number and a description.
// Platform operations and checked arithmetic throw it; only the two armed
// recovery scopes (and the final report at the program's entry) catch it.
class Failure : public std::runtime_error {
  public:
    Failure(FailureNumber number, const std::string& description)
        : std::runtime_error(description), number_(number) {}

    FailureNumber Number() const { return number_; }
    std::string Description() const { return what(); }

  private:
    FailureNumber number_;
};

}  // namespace vantrel
