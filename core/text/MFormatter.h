#pragma once

// Builds a text from a pattern with numbered placeholders and a run of typed arguments:
//   MFormatter f("{0:02}:{1:02}"); f.Arg(7).Arg(5);   // f.result is "07:05"
// Placeholder syntax: "{" index options "}"; options are ' ' or '0' followed by a width (fill
// character and minimum digits of an integer), '.' followed by a precision (decimals of a
// real value, 0 rounds to an integer, 10 and up are significant digits), '+' (sign for
// positive values) and 'x' (upper-case hexadecimal); other characters are separators.
// "{{" is a literal '{'; a '}' outside a placeholder takes the next character literally.
// Arguments fill placeholders 0, 1, 2, ... in call order, wherever they stand.

#include "core/text/MString.h"

#include <cstdint>
#include <type_traits>

class MFormatter
{
public:
    static constexpr int32_t MaxPlaceholders = 32;

    struct Placeholder
    {
        int32_t position;  // insertion point in result; -1 while the pattern lacks the index
        uint8_t flags;     // FlagHex, FlagPlus
        int8_t width;      // minimum integer digits; 0 = no padding
        char fill;         // padding character
        uint8_t precision; // how a real value is written
        int8_t order;      // earlier placeholders at the same position
    };
    enum : uint8_t
    {
        FlagHex = 1,
        FlagPlus = 2,
    };

    // Throws "Formatting string ends in an argument specification." for a pattern that ends
    // inside a placeholder.
    explicit MFormatter(MTextRef pattern);

    MFormatter& Arg(MTextRef text);
    MFormatter& Arg(double value);
    MFormatter& ArgSigned(int64_t value);
    MFormatter& ArgUnsigned(uint64_t value);
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) MFormatter& Arg(T value)
    {
        if constexpr (std::is_signed_v<T>)
            return ArgSigned(value);
        else
            return ArgUnsigned(value);
    }

    const MString& GetResult() const { return result; }
    int32_t GetCount() const { return count; }
    const Placeholder& GetPlaceholder(int32_t index) const { return table[index]; }

    // The text built so far; complete once every argument has been given.
    MString result;

private:
    void Parse(MTextRef pattern);
    void Insert(MTextRef text);

    Placeholder table[MaxPlaceholders];
    int32_t count = 0;
    int32_t next = 0;
};

// Reads the small signed number of a placeholder: an optional '-' and decimal digits among at
// most limit characters from text[at]; moves at past the characters used; none gives 0.
// Shared by the formatter and the scanner, which read patterns alike.
int32_t MReadPatternNumber(MTextRef text, int32_t& at, int32_t limit);
