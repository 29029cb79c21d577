#pragma once
// Failures of the filter design code. The project's exception type is not available to this
// folder yet; every throw goes through these functions, so switching them over is one place.

#include <cstdint>
#include <stdexcept>

class MDspFailure : public std::runtime_error
{
public:
    MDspFailure(const char* message, int32_t code) : std::runtime_error(message), m_code(code) {}
    int32_t Code() const { return m_code; }

private:
    int32_t m_code;
};

// "Invalid filter type." (code 2)
[[noreturn]] void RaiseInvalidFilterType();
// "Complex division by zero." (code 0)
[[noreturn]] void RaiseComplexDivisionByZero();
