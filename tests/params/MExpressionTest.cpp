/*
 * Compiles short expression texts with MExpression::Compile and checks either the number Evaluate
 * returns or the message of the MException thrown. The helpers cover both outcomes: Eval returns
 * the value, CompileError the message or "(no error)". Successful results and malformed texts sit
 * in tables, while variables, the random function and the length and depth bounds have tests of
 * their own. Variables live in an MExpressionVariables that is handed to Compile and again to
 * Evaluate, so a test can change a value between two evaluations.
 */
#include "params/curves/MExpression.h"

#include "core/errors/MException.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
double Eval(const char* text, MExpressionVariables& vars)
{
    // Compile hands over ownership of the expression, so the unique_ptr frees it even if Evaluate
    // throws.
    std::unique_ptr<MExpression> e(MExpression::Compile(MString::FromCString(text), vars));
    return e->Evaluate(vars);
}

double Eval(const char* text)
{
    // The variable set is empty here, so a name such as foo is unknown; "foo+1" gives 1 because an
    // unknown name counts as 0.
    MExpressionVariables vars;
    return Eval(text, vars);
}

std::string CompileError(const std::string& text)
{
    MExpressionVariables vars;
    try
    {
        // Only the exception matters. A successful compile is deleted at once, and a throwing one
        // returns nothing to delete.
        delete MExpression::Compile(MString::FromCString(text.c_str()), vars);
    }
    catch (const MException& e)
    {
        return thrumwell::test::Str(e.GetMessage());
    }
    return "(no error)";
}
} // namespace

// The rows fix some unusual rules. Powers group from the left, so 2^3^2 is 8^2 = 64. A leading
// minus binds tighter than a power, so -2^2 is 4, while the subtraction in 0-2^2 gives -4. A
// divisor too close to zero becomes 1e-10 with its sign kept, hence 1/0 = 1e10; for % a negative
// divisor also becomes 1e-10.
TEST(MExpression, TableOfResults)
{
    struct Case
    {
        const char* text;
        double expected;
    } cases[] = {
        {"1 + 2 * 3", 7},
        {"(1+2)*3", 9},
        {"2^3^2", 64},
        {"8-2-1", 5},
        {"-2^2", 4},
        {"0-2^2", -4},
        {"2*-3", -6},
        {"2*-2^2", 8},
        {"--1", 1},
        {"MAX(1,2)", 2},
        {"min(4,3)", 3},
        {"Pi", 3.141592653589793},
        {"ln2", 0.6931471805599453},
        {"1/0", 1e10},
        {"-1/0", -1e10},
        {"1/(0-0.00000000001)", -1e10},
        {"5%0", std::fmod(5.0, 1e-10)},
        {"5%-2", std::fmod(5.0, 1e-10)},
        {"7%4", 3},
        {"ln(0)", std::log(1e-10)},
        {"sqrt(-4)", 0},
        {"sqrt(16)", 4},
        {"sgn(-3)", -1},
        {"sgn(0)", 0},
        {"1==1.00000000001", 1},
        {"1<1.00000000001", 0},
        {"1<=1", 1},
        {"2>1", 1},
        {"1>=2", 0},
        {"1!=2", 1},
        {"1?2:3", 2},
        {"0?2:3", 3},
        {"1?2:0?4:5", 4},
        {"foo+1", 1},
        {"(1", 1},
        {"1)", 1},
        {"1e+2", 100},
        {"2.5e-1", 0.25},
        {"!0", 1},
        {"!3", 0},
        {"1&&0", 0},
        {"1||0", 1},
        {"1^^1", 0},
        {"limit(5,0,2)", 2},
        {"to01(5,0,10)", 0.5},
        {"from01(0.5,10,20)", 15},
        {"tom11(5,0,10)", 0},
        {"fromm11(0,10,20)", 15},
        {"round(2.5)", 3},
        {"floor(-1.5)", -2},
        {"ceil(1.2)", 2},
        {"log(8,2)", 3},
        {"log10(1000)", 3},
        {"todb(10)", 20},
        {"fromdb(20)", 10},
        {"f01(20)", 0},
        {"f01(20000)", 1},
        {"ffrom01(0)", 20},
        {"ffrom01(1)", 20000},
        {"abs(-2)+sqr(3)", 11},
        {"rand(0)", 0},
    };
    // The tolerance grows with the expected value: 1e-9 for results up to 1, but 10 for 1e10,
    // where an absolute 1e-9 would be finer than a double can resolve.
    for (const Case& c : cases)
        EXPECT_NEAR(Eval(c.text), c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected))) << c.text;
}

TEST(MExpression, VariablesAreReadAtEvaluation)
{
    MExpressionVariables vars;
    double* x = vars.Add("x", 0);
    double* sr = vars.Add("SR", 48000);
    // "e" is the constant even when a variable has that name.
    double* e = vars.Add("e", 5);
    // At SR = 48000 the middle term is 48. The pointers returned by Add are the inputs: writing
    // through them changes later results without a new compile.
    std::unique_ptr<MExpression> expr(MExpression::Compile("x*2 + SR/1000 + e", vars));
    *x = 3;
    EXPECT_NEAR(expr->Evaluate(vars), 6 + 48 + 2.718281828459045, 1e-12);
    *x = -1;
    *sr = 44100;
    *e = 100;
    EXPECT_NEAR(expr->Evaluate(vars), -2 + 44.1 + 2.718281828459045, 1e-12);

    // Cells never move, however many variables follow (short names and long ones).
    std::vector<double*> added;
    // Even numbers make "v0", "v2" and so on, odd ones "value1", "value3". The cells 0 to 2 belong
    // to x, SR and e, so variable i lands in cell 3 + i.
    for (int i = 0; i < 70; ++i)
    {
        MString name = i % 2 ? MString("value") : MString("v");
        name.Append(MString::FromInteger(i, 10, 0, ' '));
        added.push_back(vars.Add(name, i));
    }
    *x = 10;
    EXPECT_NEAR(expr->Evaluate(vars), 20 + 44.1 + 2.718281828459045, 1e-12);
    EXPECT_EQ(vars.GetCell(0).source, x);
    for (int i = 0; i < 70; ++i)
    {
        EXPECT_EQ(*added[size_t(i)], double(i));
        EXPECT_EQ(vars.GetCell(3 + i).source, added[size_t(i)]);
    }
    // The variable was added as "value69", so this lookup also shows that case is ignored.
    EXPECT_EQ(vars.Find("VALUE69"), 3 + 69);
    EXPECT_EQ(vars.Find("v68"), 3 + 68);
    // Compiled before the cell is changed: value67 then reads 0.5 and v2 still holds 2, which
    // makes 2.5.
    std::unique_ptr<MExpression> late(MExpression::Compile("value67 + v2", vars));
    *added[67] = 0.5;
    EXPECT_DOUBLE_EQ(late->Evaluate(vars), 2.5);
}

TEST(MExpression, RandStaysInRange)
{
    for (int i = 0; i < 1000; ++i)
    {
        // The upper bound is exclusive: 10 itself must not come out.
        const double r = Eval("rand(10)");
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 10);
    }
}

// The messages are compared in full, so a change of wording breaks this test. A closing
// parenthesis too many is accepted at the very end ("1)" gives 1 in the table above) but not when
// more text follows, as in "1)+2".
TEST(MExpression, MalformedInputThrows)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"1)+2", "Expression '1)+2' terminated before ending."},
        {"", "Expression '' is empty."},
        {"()", "Expression '()' is empty."},
        {"1e2", "Invalid floating point number."},
        {".5", "Expression '.5' could not be completely parsed."},
        {"(1,2)", "Expression '(1,2)' could not be completely parsed."},
        {"2(3)", "Expression '2(3)' could not be completely parsed."},
        {"max(1)", "Expression 'max(1)' is empty."},
        {"max(1,2,3)", "Expression 'max(1,2,3)' could not be completely parsed."},
        {"sin 1", "(no error)"}, // sin1 is a name found nowhere
        {"sin+1", "Invalid function in 'sin+1'."},
        {"*3", "Not enough arguments for '*' in '*3'."},
        {"1:2", "Not enough arguments for ':' in '1:2'."},
        {"2*", "Not enough arguments for '*' in '2*'."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompileError(c.text), c.message) << c.text;
}

TEST(MExpression, DeepInputIsRejectedWithoutRecursingOverIt)
{
    // 100,000 levels of parentheses: refused for its length before any parsing.
    std::string deep(100000, '(');
    deep += "1";
    deep += std::string(100000, ')');
    EXPECT_EQ(CompileError(deep), "Expression is longer than 16384 characters.");

    // Within the length bound, nesting, operator chains and unary chains are bounded.
    std::string nested = std::string(1000, '(') + "1" + std::string(1000, ')');
    // This text has 2001 characters, far below the length bound, so the depth bound is what
    // refuses it.
    EXPECT_EQ(CompileError(nested), "Expression is nested more than 256 levels deep.");
    std::string chain = "1";
    // An operator chain has no parentheses, yet each further operator counts towards the same
    // depth bound.
    for (int i = 0; i < 2000; ++i)
        chain += "+1";
    EXPECT_EQ(CompileError(chain), "Expression is nested more than 256 levels deep.");
    EXPECT_EQ(CompileError(std::string(3000, '!') + "1"), "Expression is nested more than 256 levels deep.");
    std::string functions;
    // The parentheses stay open on purpose. A missing closing one is no error, as "(1" shows, so
    // the depth must be what fails.
    for (int i = 0; i < 1000; ++i)
        functions += "abs(";
    functions += "1";
    EXPECT_EQ(CompileError(functions), "Expression is nested more than 256 levels deep.");

    // Just inside the bounds still works.
    std::string ok = "1";
    // 200 additions to the first 1 give 201, and stay below the 256 levels.
    for (int i = 0; i < 200; ++i)
        ok += "+1";
    EXPECT_EQ(Eval(ok.c_str()), 201);
    EXPECT_EQ(Eval((std::string(200, '(') + "2" + std::string(200, ')')).c_str()), 2);
}
