#pragma once
// The "Expression" value mode of a multiparameter: a text template whose placeholders in
// braces hold an expression of x (the value) and SR (the sample rate) and an optional format
// after ";" (a number of decimals or a unit kind), and a reverse expression that turns a typed
// number back into a value. Rebuilt only when the multiparameter's texts change; the caller's
// re-entry guard keeps two threads from rebuilding one object at once.

#include "core/text/MString.h"

#include <memory>
#include <vector>

class MExpression;
class MExpressionVariables;

class MValueModeExpression
{
public:
    MValueModeExpression();
    ~MValueModeExpression();
    MValueModeExpression(const MValueModeExpression&) = delete;
    MValueModeExpression& operator=(const MValueModeExpression&) = delete;

    // The text of x; a template that does not parse shows its error message.
    MString Format(const MString& pattern, double x, double sampleRate);
    // A typed number through the reverse expression, limited to 0..1; without one the number.
    double ParseText(const MString& reverse, const MString& text, double sampleRate);

private:
    struct Placeholder
    {
        std::unique_ptr<MExpression> expression;
        int32_t position = 0;
        int32_t digits = 2;
        int32_t kind = 0;
    };
    void Parse(const MString& pattern);

    MString templateSource, reverseSource;
    bool parsed = false, reverseParsed = false;
    std::unique_ptr<MExpressionVariables> variables;
    double* xCell = nullptr;
    double* srCell = nullptr;
    MString literal;
    std::vector<Placeholder> placeholders; // from the last position to the first
    std::unique_ptr<MExpression> reverseExpression;
};
