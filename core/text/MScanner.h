#pragma once

// The reverse of MFormatter: matches a source text against a pattern in the formatter's
// placeholder syntax and hands out the text at each placeholder as a typed value.
//   int32_t w = 0, h = 0;  MScanner("{0},{1}", "640,480").Get(w).Get(h);
// Matching stops quietly at the first mismatch; a read with no field left leaves its output
// as it was, so callers preset outputs with their defaults. Runs of blanks (codes up to 32)
// in the pattern match runs of blanks in the source; a field ends at the pattern character
// after its placeholder (at a blank when that is a blank or the end of the pattern).

#include "core/text/MString.h"

#include <cstdint>

class MScanner
{
public:
    static constexpr int32_t MaxFields = 32;
    enum : uint8_t
    {
        FlagHex = 1,
    };

    // Throws "Formatting string ends in an argument specification." for a pattern that ends
    // inside a placeholder.
    MScanner(MTextRef pattern, MTextRef source);

    // Integers: an optional '-' and digits (hexadecimal under 'x'), wrapping in the output's
    // width. A 32-, 16- or 8-bit read of a field that starts with neither '-' nor a digit
    // writes 0 and ends all further reads.
    MScanner& Get(int64_t& value);
    MScanner& Get(int32_t& value);
    MScanner& Get(int16_t& value);
    MScanner& Get(int8_t& value);
    // Real values as MString::ToDouble reads them (a comma is a decimal point). A field that
    // holds "nan" or "inf" gives a non-finite value; test with std::isfinite where it matters.
    MScanner& Get(double& value);
    MScanner& Get(float& value);

    int32_t GetMatched() const { return matched; }
    // Whether the whole pattern was met, literals after the last placeholder included (a
    // value typed without its unit matches its number but not the whole pattern).
    bool IsComplete() const { return complete; }
    const MString& GetField(int32_t index) const { return fields[index].text; }

private:
    struct Field
    {
        MString text;
        uint8_t flags = 0;
    };
    void Match(MTextRef pattern);
    // Reads field next as an integer in the given width; false when the read does nothing.
    template <typename T> bool GetInteger(T& value, bool narrow);

    Field fields[MaxFields];
    MString source;
    int32_t matched = 0;
    int32_t next = 0;
    bool complete = false;
};

// The value of a hexadecimal digit (0-9, A-F, a-f); throws "Invalid character to be
// converted to a number." for any other character.
int32_t HexDigitValue(char16_t c);
