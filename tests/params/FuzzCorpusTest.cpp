// Replays the expression fuzz target's regression corpus through the same entry function.

#include "support/FuzzCorpus.h"
#include "fuzz/ExpressionFuzz.h"

TEST(FuzzCorpus, Expressions)
{
    thrumwell::test::ReplayFuzzCorpus("expression", thrumwell::fuzz::CompileExpression);
}
