/*
 * Turns the text of a formula into a tree of nodes that is evaluated against a set of variables.
 * Compile strips whitespace and runs a parser that keeps one stack of operands and one of
 * operators per nesting level, joining them into nodes by precedence as it reads. Operator nodes
 * own their operands and point to an entry of the shared operator table. Names become variable
 * indexes during parsing, so evaluation needs a set in the same order. Parsing, evaluation and
 * deletion all recurse, which is why nesting and tree depth are capped.
 */
#include "params/curves/MExpression.h"

#include "core/errors/MException.h"
#include "core/system/ProcessorLevel.h"
#include "core/text/MFormatter.h"

#include <cmath>
#include <vector>

namespace
{
// Truth for the logical operators: anything at least 1e-10 away from 0.
bool IsTrue(double x)
{
    return std::fabs(x) >= 1e-10;
}
// The lower limit is applied last, so it wins when lo lies above hi.
double Clamp01Upper(double x, double hi, double lo)
{
    return std::max(std::min(x, hi), lo);
}

double Negate(const double* a)
{
    return -*a;
}
double Not(const double* a)
{
    return std::fabs(*a) < 1e-10 ? 1.0 : 0.0;
}
double Add(const double* a, const double* b)
{
    return *a + *b;
}
double Subtract(const double* a, const double* b)
{
    return *a - *b;
}
double Multiply(const double* a, const double* b)
{
    return *a * *b;
}
// A divisor nearer to 0 than 1e-10 is replaced by 1e-10 with its sign, so 1 / 0 gives 1e10 instead
// of infinity.
double Divide(const double* a, const double* b)
{
    double d = *b;
    if (std::fabs(d) < 1e-10)
        d = d < 0 ? -1e-10 : 1e-10;
    return *a / d;
}
double Power(const double* a, const double* b)
{
    return std::pow(*a, *b);
}
// The divisor is raised to at least 1e-10, negative ones included. The result takes the sign of a:
// -5 % 3 is -2.
double Modulo(const double* a, const double* b)
{
    return std::fmod(*a, std::max(*b, 1e-10));
}
double Max(const double* a, const double* b)
{
    return *a > *b ? *a : *b;
}
double Min(const double* a, const double* b)
{
    return *a < *b ? *a : *b;
}
// The argument order of min matters for NaN: a NaN x fails the comparison and hi comes out,
// provided hi is not below lo.
double Limit(const double* x, const double* lo, const double* hi)
{
    return std::max(std::min(*hi, *x), *lo);
}
double To01(const double* x, const double* lo, const double* hi)
{
    return Clamp01Upper((*x - *lo) / (*hi - *lo), 1.0, 0.0);
}
double From01(const double* x, const double* lo, const double* hi)
{
    return Clamp01Upper(*lo + (*hi - *lo) * *x, *hi, *lo);
}
// Stretches the clamped 0..1 position, so 5 within 0..10 becomes 2 * 0.5 - 1 = 0.
double ToM11(const double* x, const double* lo, const double* hi)
{
    return 2.0 * To01(x, lo, hi) - 1.0;
}
double FromM11(const double* x, const double* lo, const double* hi)
{
    return Clamp01Upper(*lo + (*hi - *lo) * (0.5 * *x + 0.5), *hi, *lo);
}
double Sqrt(const double* a)
{
    return *a < 0 ? 0.0 : std::sqrt(*a);
}
double Sqr(const double* a)
{
    return *a * *a;
}
double Abs(const double* a)
{
    return std::fabs(*a);
}
double Exp(const double* a)
{
    return std::exp(*a);
}
double Sin(const double* a)
{
    return std::sin(*a);
}
double Cos(const double* a)
{
    return std::cos(*a);
}
double Tan(const double* a)
{
    return std::tan(*a);
}
double Sinh(const double* a)
{
    return std::sinh(*a);
}
double Cosh(const double* a)
{
    return std::cosh(*a);
}
double Tanh(const double* a)
{
    return std::tanh(*a);
}
double Inv(const double* a)
{
    return 1.0 / *a;
}
double Asin(const double* a)
{
    return std::asin(*a);
}
double Acos(const double* a)
{
    return std::acos(*a);
}
double Atan(const double* a)
{
    return std::atan(*a);
}
// Raising the argument to 1e-10 keeps the result from running to minus infinity: 0 and negative
// input give about -23.03.
double Ln(const double* a)
{
    return std::log(std::max(*a, 1e-10));
}
double Log10(const double* a)
{
    return std::log10(std::max(*a, 1e-10));
}
double Log(const double* x, const double* base)
{
    return std::log(std::max(*x, 1e-10)) / std::log(std::max(*base, 1e-10));
}
// Compares with 0 exactly, unlike the logical operators, so 1e-12 has sign 1.
double Sgn(const double* a)
{
    return *a == 0 ? 0.0 : *a < 0 ? -1.0 : 1.0;
}
double Floor(const double* a)
{
    return std::floor(*a);
}
double Ceil(const double* a)
{
    return std::ceil(*a);
}
// Halves go up: 2.5 becomes 3 and -2.5 becomes -2.
double Round(const double* a)
{
    return std::floor(*a + 0.5);
}
// The largest draw would scale to a itself, so it is turned into 0 and the result stays below a
// positive a.
double Rand(const double* a)
{
    const uint32_t r = RandomNext();
    if (r == 4294967295u)
        return 0.0;
    return *a * double(r) * 2.3283064370807974e-10;
}
// A logarithmic position: 20 gives 0, 200 about 0.333 and 20000 gives 1. Input beyond these ends
// is held at 0 or 1.
double F01(const double* a)
{
    return Clamp01Upper(std::log(std::max(*a, 1e-10)) * 0.14476482730108395 - 0.4336766652213271, 1.0, 0.0);
}
double FFrom01(const double* a)
{
    return std::exp(
        Clamp01Upper(*a * 6.907755278982137 + 2.995732273553991, 9.903487552536127, 2.995732273553991));
}
// 1 gives 0 and 10 gives 20; input at or below 1e-10 gives -200.
double ToDb(const double* a)
{
    return std::log(std::max(*a, 1e-10)) * 8.685889638065037;
}
double FromDb(const double* a)
{
    return std::exp(*a * 0.11512925464970228);
}
// This and the five comparisons below share a tolerance of 1e-10: == and <= grant it, while <
// demands a larger gap. So 1 and 1 + 1e-12 are equal, and neither is less than the other.
double Equal(const double* a, const double* b)
{
    return std::fabs(*a - *b) < 1e-10 ? 1.0 : 0.0;
}
double NotEqual(const double* a, const double* b)
{
    return std::fabs(*a - *b) >= 1e-10 ? 1.0 : 0.0;
}
double Less(const double* a, const double* b)
{
    return *a < *b - 1e-10 ? 1.0 : 0.0;
}
double LessEqual(const double* a, const double* b)
{
    return *a <= *b + 1e-10 ? 1.0 : 0.0;
}
double Greater(const double* a, const double* b)
{
    return *b < *a - 1e-10 ? 1.0 : 0.0;
}
double GreaterEqual(const double* a, const double* b)
{
    return *b <= *a + 1e-10 ? 1.0 : 0.0;
}
// Both sides have been evaluated before the call, so nothing is short-circuited.
double And(const double* a, const double* b)
{
    return IsTrue(*a) && IsTrue(*b) ? 1.0 : 0.0;
}
double Or(const double* a, const double* b)
{
    return IsTrue(*a) || IsTrue(*b) ? 1.0 : 0.0;
}
double Xor(const double* a, const double* b)
{
    return IsTrue(*a) != IsTrue(*b) ? 1.0 : 0.0;
}
// x and y have both been evaluated by now, so the branch not chosen still runs, including any rand
// in it.
double Select(const double* c, const double* x, const double* y)
{
    return IsTrue(*c) ? *x : *y;
}

// The builders fill the one function pointer that fits the arity. Nodes are created by arity and
// call that pointer without a check, so the two must agree.
constexpr MExpressionOperator Op1(const char* name, int32_t precedence, int32_t fn,
                                  double (*f)(const double*))
{
    return {1, precedence, fn, name, f, nullptr, nullptr};
}
constexpr MExpressionOperator Op2(const char* name, int32_t precedence, int32_t fn,
                                  double (*f)(const double*, const double*))
{
    return {2, precedence, fn, name, nullptr, f, nullptr};
}
constexpr MExpressionOperator Op3(const char* name, int32_t precedence, int32_t fn,
                                  double (*f)(const double*, const double*, const double*))
{
    return {3, precedence, fn, name, nullptr, nullptr, f};
}
} // namespace

// FindOperator takes the first match in this order. The two unary entries have to stay at indexes
// 0 and 1, because the search starts at 2 where a unary operator cannot stand; that is how - finds
// index 0 or 3. Lower precedence numbers bind tighter. In a?b:c the ? takes no operands and just
// closes the condition, and : takes all three values.
const MExpressionOperator MExpressionOperators::Table[MExpressionOperators::Count] = {
    Op1("-", 0, 0, Negate),
    Op1("!", 0, 0, Not),
    Op2("+", 40, 0, Add),
    Op2("-", 40, 0, Subtract),
    Op2("*", 30, 0, Multiply),
    Op2("/", 30, 0, Divide),
    Op2("^", 20, 0, Power),
    Op2("%", 20, 0, Modulo),
    Op2("max", 10, 1, Max),
    Op2("min", 10, 1, Min),
    Op3("limit", 10, 1, Limit),
    Op3("to01", 10, 1, To01),
    Op3("from01", 10, 1, From01),
    Op3("tom11", 10, 1, ToM11),
    Op3("fromm11", 10, 1, FromM11),
    Op1("sqrt", 10, 1, Sqrt),
    Op1("sqr", 10, 1, Sqr),
    Op1("abs", 10, 1, Abs),
    Op1("exp", 10, 1, Exp),
    Op1("sin", 10, 1, Sin),
    Op1("cos", 10, 1, Cos),
    Op1("tan", 10, 1, Tan),
    Op1("sinh", 10, 1, Sinh),
    Op1("cosh", 10, 1, Cosh),
    Op1("tanh", 10, 1, Tanh),
    Op1("inv", 10, 1, Inv),
    Op1("asin", 10, 1, Asin),
    Op1("acos", 10, 1, Acos),
    Op1("atan", 10, 1, Atan),
    Op1("ln", 10, 1, Ln),
    Op1("log10", 10, 1, Log10),
    Op2("log", 10, 1, Log),
    Op1("sgn", 10, 1, Sgn),
    Op1("floor", 10, 1, Floor),
    Op1("ceil", 10, 1, Ceil),
    Op1("round", 10, 1, Round),
    Op1("rand", 10, 1, Rand),
    Op1("f01", 10, 1, F01),
    Op1("ffrom01", 10, 1, FFrom01),
    Op1("todb", 10, 1, ToDb),
    Op1("fromdb", 10, 1, FromDb),
    Op2("==", 50, 0, Equal),
    Op2("!=", 50, 0, NotEqual),
    Op2("<", 50, 0, Less),
    Op2("<=", 50, 0, LessEqual),
    Op2(">", 50, 0, Greater),
    Op2(">=", 50, 0, GreaterEqual),
    Op2("&&", 60, 0, And),
    Op2("||", 60, 0, Or),
    Op2("^^", 60, 0, Xor),
    {0, 100, 0, "?", nullptr, nullptr, nullptr},
    Op3(":", 100, 0, Select),
};

// ---------------------------------------------------------------------------------------------
// Nodes

double MExpressionConstant::Evaluate(const MExpressionVariables&) const
{
    return value;
}

// The index was fixed during parsing, so the set passed here needs its variables in the order they
// had then.
double MExpressionVariable::Evaluate(const MExpressionVariables& variables) const
{
    return variables.Read(index);
}

// A node can be deleted before SetOperands has run, so first has to start as null.
MExpressionUnary::~MExpressionUnary()
{
    delete first;
}
MExpressionBinary::~MExpressionBinary()
{
    delete first;
    delete second;
}
MExpressionTernary::~MExpressionTernary()
{
    delete first;
    delete second;
    delete third;
}

double MExpressionUnary::Evaluate(const MExpressionVariables& variables) const
{
    const double a = first->Evaluate(variables);
    return entry->function1(&a);
}

// The right operand runs first, which decides which side of rand(1)-rand(1) gets the earlier
// number.
double MExpressionBinary::Evaluate(const MExpressionVariables& variables) const
{
    const double b = second->Evaluate(variables);
    const double a = first->Evaluate(variables);
    return entry->function2(&a, &b);
}

double MExpressionTernary::Evaluate(const MExpressionVariables& variables) const
{
    const double c = third->Evaluate(variables);
    const double b = second->Evaluate(variables);
    const double a = first->Evaluate(variables);
    return entry->function3(&a, &b, &c);
}

namespace
{
[[noreturn]] void ThrowTooDeep()
{
    MFormatter f("Expression is nested more than {0} levels deep.");
    f.Arg(MExpression::MaxDepth);
    throw MException("MExpression", f);
}

// One more than the deepest operand; null operands are not allowed. a+b+c+d nests to the left, so
// each further + adds a level.
int32_t DepthOver(std::initializer_list<const MExpression*> operands)
{
    int32_t d = 0;
    for (const MExpression* e : operands)
        d = std::max(d, e->GetDepth());
    return d + 1;
}
} // namespace

// The operands are taken over first so that the node owns them even when it is too deep;
// the caller then deletes the node with its operands.
void MExpressionUnary::SetOperands(MExpression** operands)
{
    first = operands[0];
    depth = DepthOver({first});
    if (depth > MaxDepth)
        ThrowTooDeep();
}

void MExpressionBinary::SetOperands(MExpression** operands)
{
    first = operands[0];
    second = operands[1];
    depth = DepthOver({first, second});
    if (depth > MaxDepth)
        ThrowTooDeep();
}

void MExpressionTernary::SetOperands(MExpression** operands)
{
    first = operands[0];
    second = operands[1];
    third = operands[2];
    depth = DepthOver({first, second, third});
    if (depth > MaxDepth)
        ThrowTooDeep();
}

// ---------------------------------------------------------------------------------------------
// Variables

MExpressionVariables::~MExpressionVariables()
{
    // The runs start at 0 and at each earlier capacity.
    for (int32_t start = 0; start < capacity; start = start < FirstRun ? FirstRun : start * 2)
        delete[] cells[start];
    delete[] cells;
    delete[] names;
}

// Growing adds a new run of cells and copies just the pointers to the old ones, so addresses
// returned earlier stay valid. A repeated name gets a second cell, but Find returns the first.
double* MExpressionVariables::Add(const MString& name, double initial)
{
    if (count == capacity)
    {
        const int32_t grown = capacity < FirstRun ? FirstRun : capacity * 2;
        MString4* newNames = new MString4[size_t(grown)];
        Cell** newCells = new Cell*[size_t(grown)];
        // The run covers the new part alone. Were FirstRun 8, the runs would hold 8, 8, 16 and 32
        // cells and start at 0, 8, 16 and 32, the steps the destructor follows.
        Cell* run = new Cell[size_t(grown - capacity)];
        for (int32_t i = 0; i < count; ++i)
        {
            newNames[i] = names[i];
            newCells[i] = cells[i];
        }
        for (int32_t i = capacity; i < grown; ++i)
            newCells[i] = &run[i - capacity];
        delete[] names;
        delete[] cells;
        names = newNames;
        cells = newCells;
        capacity = grown;
    }
    Cell* cell = cells[count];
    cell->value = initial;
    cell->source = &cell->value;
    names[count] = name;
    ++count;
    return &cell->value;
}

// A linear search without regard to case; -1 when the name is absent. Indexes follow the order of
// Add, which compiled trees rely on.
int32_t MExpressionVariables::Find(MTextRef name) const
{
    for (int32_t i = 0; i < count; ++i)
        if (names[i].Length() == name.Length() && CompareNoCase(names[i], name) == 0)
            return i;
    return -1;
}

const MString4& MExpressionVariables::GetName(int32_t index) const
{
    return names[index];
}

// ---------------------------------------------------------------------------------------------
// Parser

namespace
{
struct NamedConstant
{
    const char* name;
    double value;
};
// Matched before functions and variables and without regard to case, so a variable named e cannot
// be reached from a formula.
constexpr NamedConstant kConstants[] = {
    {"pi", 3.141592653589793},
    {"e", 2.718281828459045},
    {"ln2", 0.6931471805599453},
    {"sqrt2", 1.4142135623730951},
};

bool IsDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}
bool IsLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool SameName(MTextRef a, const char* b)
{
    const int32_t n = MTextLength(b);
    return a.Length() == n && CompareNoCase(a, MTextRef::Narrow(b, n)) == 0;
}

struct PendingOperator
{
    const MExpressionOperator* entry;
    MExpression* node; // operands still empty
};

// The two stacks of one level; whatever is left in them when the level fails is deleted.
struct LevelStacks
{
    std::vector<MExpression*> operands;
    std::vector<PendingOperator> operators;
    // When a nested Parse throws, the stacks of the outer levels are unwound in the same way.
    ~LevelStacks()
    {
        for (MExpression* e : operands)
            delete e;
        for (PendingOperator& p : operators)
            delete p.node;
    }
};

class Parser
{
public:
    Parser(const MString& text, const MExpressionVariables& variables) : text(text), variables(variables) {}

    MExpression* Parse(int32_t& position, int32_t nesting);

private:
    void Reduce(LevelStacks& stacks, bool lenient, int32_t precedence);
    // Takes ownership of e even when the stack cannot grow, so callers may pass a bare new.
    void PushOperand(LevelStacks& stacks, MExpression* e)
    {
        try
        {
            stacks.operands.push_back(e);
        }
        catch (...)
        {
            delete e;
            throw;
        }
    }
    [[noreturn]] void Fail(const char* pattern) const
    {
        MFormatter f(MTextRef::Narrow(pattern, MTextLength(pattern)));
        f.Arg(text);
        throw MException("MExpression", f);
    }
    const MExpressionOperator* FindOperator(MTextRef token, bool unaryAllowed) const;
    MExpression* NameToOperand(MTextRef token) const;

    const MString& text;
    const MExpressionVariables& variables;
};

const MExpressionOperator* Parser::FindOperator(MTextRef token, bool unaryAllowed) const
{
    for (int32_t i = unaryAllowed ? 0 : 2; i < MExpressionOperators::Count; ++i)
        if (SameName(token, MExpressionOperators::Table[i].name))
            return &MExpressionOperators::Table[i];
    return nullptr;
}

// A name that is not in the set compiles to the constant 0; adding the variable later does not
// change a tree already built.
MExpression* Parser::NameToOperand(MTextRef token) const
{
    const int32_t index = variables.Find(token);
    if (index >= 0)
        return new MExpressionVariable(index);
    return new MExpressionConstant(0.0);
}

// Builds nodes from the top of the stacks for operators that bind at least as tightly as
// precedence. Equal precedence is included, so operators group from the left: 2^3^2 is (2^3)^2 =
// 64, and a?b:c?d:e is (a?b:c)?d:e.
void Parser::Reduce(LevelStacks& stacks, bool lenient, int32_t precedence)
{
    while (!stacks.operators.empty() && stacks.operators.back().entry->precedence <= precedence)
    {
        const PendingOperator top = stacks.operators.back();
        const int32_t arity = top.entry->arity;
        if (int32_t(stacks.operands.size()) < arity)
        {
            // A unary operator may still be waiting for its operand, as the first minus in --x
            // when the second arrives; it then stays on the stack.
            if (lenient && arity < 2)
                return;
            MFormatter f("Not enough arguments for '{0}' in '{1}'.");
            f.Arg(MTextRef::Narrow(top.entry->name, MTextLength(top.entry->name))).Arg(text);
            throw MException("MExpression", f);
        }
        const size_t base = stacks.operands.size() - size_t(arity);
        MExpression* taken[3] = {};
        for (int32_t i = 0; i < arity; ++i)
            taken[i] = stacks.operands[base + size_t(i)];
        // The operands leave the stack before the node takes them, or both would delete them on a
        // failure.
        stacks.operands.resize(base);
        stacks.operators.pop_back();
        // The node owns its operands from here on, also when it turns out too deep.
        try
        {
            if (arity == 1)
                static_cast<MExpressionUnary*>(top.node)->SetOperands(taken);
            else if (arity == 2)
                static_cast<MExpressionBinary*>(top.node)->SetOperands(taken);
            else
                static_cast<MExpressionTernary*>(top.node)->SetOperands(taken);
        }
        catch (...)
        {
            delete top.node;
            throw;
        }
        // Cannot allocate: the operands just left made room.
        stacks.operands.push_back(top.node);
    }
}

// Reads one nesting level and returns its tree, which the caller owns. It stops after the ) or ,
// that closes the level, or at the end of the text, and leaves position past what it read.
MExpression* Parser::Parse(int32_t& position, int32_t nesting)
{
    // Limits the recursion itself; SetOperands checks the depth of the tree being built.
    if (nesting > MExpression::MaxDepth)
        ThrowTooDeep();
    LevelStacks stacks;
    const int32_t length = text.Length();
    bool operatorContext = true; // the previous token was an operator (or the level just began)
    while (position < length)
    {
        const char16_t c = text[position];
        if (c == '(')
        {
            ++position;
            PushOperand(stacks, Parse(position, nesting + 1));
            operatorContext = false;
            continue;
        }
        if (c == ')' || c == ',')
        {
            ++position;
            break;
        }
        // Where an operand is due, a minus before a digit belongs to the number, so -2^2 is 4. In
        // a-1 it is the binary operator.
        if (IsDigit(c) ||
            (c == '-' && operatorContext && position + 1 < length && IsDigit(text[position + 1])))
        {
            const int32_t start = position;
            if (c == '-')
                ++position;
            while (position < length && (IsDigit(text[position]) || text[position] == '.'))
                ++position;
            if (position < length && (text[position] == 'e' || text[position] == 'E'))
            {
                ++position;
                // The exponent needs a sign: 1e+5 is accepted and 1e5 is refused.
                if (position >= length || (text[position] != '+' && text[position] != '-'))
                    throw MException("MExpression", MString("Invalid floating point number."));
                ++position;
                while (position < length && IsDigit(text[position]))
                    ++position;
            }
            PushOperand(stacks, new MExpressionConstant(text.Mid(start, position - start).ToDouble()));
            operatorContext = false;
            continue;
        }
        const int32_t start = position;
        if (IsLetter(c))
        {
            while (position < length && (IsLetter(text[position]) || IsDigit(text[position])))
                ++position;
        }
        else
        {
            // The first character is taken whatever it is, which lets - and ! start a token. The
            // run then stops before a letter, a digit, !, ( or -, so *-b yields * and -
            // separately, while >= stays whole.
            ++position;
            while (position < length)
            {
                const char16_t d = text[position];
                if (IsLetter(d) || IsDigit(d) || d == '!' || d == '(' || d == '-')
                    break;
                ++position;
                if (d == ',')
                    break;
            }
        }
        const MString token = text.Mid(start, position - start);
        if (IsLetter(c))
        {
            bool isConstant = false;
            for (const NamedConstant& k : kConstants)
                if (SameName(token, k.name))
                {
                    PushOperand(stacks, new MExpressionConstant(k.value));
                    isConstant = true;
                    break;
                }
            if (isConstant)
            {
                operatorContext = false;
                continue;
            }
        }
        const bool unaryAllowed = stacks.operands.empty() || operatorContext;
        const MExpressionOperator* entry = FindOperator(token, unaryAllowed);
        if (!entry)
        {
            PushOperand(stacks, NameToOperand(token));
            operatorContext = false;
            continue;
        }
        // Lets operators to the left that bind tighter or equally take their operands first: in
        // a*b+c the + triggers a*b, while in a+b*c the * leaves the + waiting.
        Reduce(stacks, true, entry->precedence);
        if (entry->arity >= 1)
        {
            // The entry goes in with a null node first, so the node belongs to the stack as soon
            // as it exists.
            stacks.operators.push_back({entry, nullptr});
            stacks.operators.back().node =
                entry->arity == 1   ? static_cast<MExpression*>(new MExpressionUnary(entry))
                : entry->arity == 2 ? static_cast<MExpression*>(new MExpressionBinary(entry))
                                    : static_cast<MExpression*>(new MExpressionTernary(entry));
        }
        if (!entry->isFunction)
        {
            operatorContext = true;
            continue;
        }
        if (position >= length || text[position] != '(')
            Fail("Invalid function in '{0}'.");
        ++position;
        // Each call consumes the , or ) after its argument, so in max(a,b) the second call leaves
        // position past the closing parenthesis.
        for (int32_t i = 0; i < entry->arity; ++i)
            PushOperand(stacks, Parse(position, nesting + 1));
        operatorContext = false;
    }
    // Higher than the precedences in the table, so the operator stack is emptied, and a missing
    // operand is now an error.
    Reduce(stacks, false, 65535);
    if (stacks.operands.empty())
        Fail("Expression '{0}' is empty.");
    // More than one operand means values with no operator between them, as in 2(3).
    if (stacks.operands.size() > 1)
        Fail("Expression '{0}' could not be completely parsed.");
    MExpression* result = stacks.operands.back();
    // Keeps the destructor of stacks from deleting the result.
    stacks.operands.clear();
    return result;
}
} // namespace

// The returned tree belongs to the caller. text is a copy because its whitespace is stripped, and
// the length limit applies to what remains.
MExpression* MExpression::Compile(MString text, const MExpressionVariables& variables)
{
    text.RemoveWhitespace();
    if (text.Length() > MaxLength)
    {
        MFormatter f("Expression is longer than {0} characters.");
        f.Arg(MaxLength);
        throw MException("MExpression", f);
    }
    Parser parser(text, variables);
    int32_t position = 0;
    MExpression* root = parser.Parse(position, 0);
    // A ) or , outside parentheses ends Parse early, as in 1)+2, where +2 is left over.
    if (position < text.Length())
    {
        delete root;
        MFormatter f("Expression '{0}' terminated before ending.");
        f.Arg(text);
        throw MException("MExpression", f);
    }
    return root;
}
