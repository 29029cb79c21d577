#pragma once

// Body of the expression fuzz target, shared with the params test that replays its corpus.
// Any text (UTF-8) must compile or fail with an MException; a compiled tree stays within the
// depth bound and evaluates for a few variable values.

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "fuzz/FuzzSupport.h"
#include "params/curves/MExpression.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace thrumwell::fuzz
{

inline void CompileExpression(const uint8_t* data, size_t size)
{
    MExpressionVariables variables;
    double* x = variables.Add("x", 0);
    double* y = variables.Add("y", 1);
    variables.Add("SR", 48000);
    std::unique_ptr<MExpression> expression;
    try
    {
        expression.reset(MExpression::Compile(MTextFromUTF8(data, int64_t(size)), variables));
    }
    catch (const MException&)
    {
        return;
    }
    Check(expression && expression->GetDepth() <= MExpression::MaxDepth);
    static const double values[] = {0.0, 0.5, -1.0, 1e300, -0.0};
    for (const double value : values)
    {
        *x = value;
        *y = -value;
        (void)expression->Evaluate(variables);
    }
}

} // namespace thrumwell::fuzz
