#pragma once

// Small formulas typed by users (macro mappings, link transformations, curve formulas):
//   MExpressionVariables vars;  double* x = vars.Add("x", 0);
//   MExpression* e = MExpression::Compile("limit(x*2, 0, 1)", vars);
//   *x = 0.3;  double y = e->Evaluate(vars);  delete e;
// Compiling happens once, on a non-audio thread; evaluation allocates nothing, takes no lock
// and never throws, so it may run on the audio thread. Because formulas come from presets,
// compiling refuses texts longer than MaxLength characters and trees deeper than MaxDepth
// nodes, so neither compiling nor evaluating recurses further than those bounds.

#include "core/text/MString.h"

#include <cstdint>

class MExpressionVariables;

// One entry of the operator and function table.
struct MExpressionOperator
{
    int32_t arity;      // 0 to 3
    int32_t precedence; // smaller binds tighter
    int32_t isFunction; // 1 for named functions written name(args)
    const char* name;
    double (*function1)(const double* a);
    double (*function2)(const double* a, const double* b);
    double (*function3)(const double* a, const double* b, const double* c);
};

// The static table, searched in array order.
struct MExpressionOperators
{
    static constexpr int32_t Count = 52;
    static const MExpressionOperator Table[Count];
};

class MExpression
{
public:
    // Longest accepted text (after whitespace removal) and deepest accepted tree.
    static constexpr int32_t MaxLength = 16384;
    static constexpr int32_t MaxDepth = 256;

    virtual ~MExpression() = default;
    virtual double Evaluate(const MExpressionVariables& variables) const = 0;

    // Nodes on the longest path from this node to a leaf, the node included.
    int32_t GetDepth() const { return depth; }

    // Compiles a text; the caller owns the returned root. Throws MException on malformed text.
    static MExpression* Compile(MString text, const MExpressionVariables& variables);

protected:
    int32_t depth = 1;
};

class MExpressionConstant final : public MExpression
{
public:
    explicit MExpressionConstant(double value) : value(value) {}
    double Evaluate(const MExpressionVariables& variables) const override;
    double value;
};

class MExpressionVariable final : public MExpression
{
public:
    explicit MExpressionVariable(int32_t index) : index(index) {}
    double Evaluate(const MExpressionVariables& variables) const override;
    int32_t index;
};

class MExpressionUnary final : public MExpression
{
public:
    explicit MExpressionUnary(const MExpressionOperator* entry) : entry(entry) {}
    ~MExpressionUnary() override;
    double Evaluate(const MExpressionVariables& variables) const override;
    void SetOperands(MExpression** operands);
    const MExpressionOperator* entry;
    MExpression* first = nullptr;
};

class MExpressionBinary final : public MExpression
{
public:
    explicit MExpressionBinary(const MExpressionOperator* entry) : entry(entry) {}
    ~MExpressionBinary() override;
    double Evaluate(const MExpressionVariables& variables) const override;
    void SetOperands(MExpression** operands);
    const MExpressionOperator* entry;
    MExpression* first = nullptr;
    MExpression* second = nullptr;
};

class MExpressionTernary final : public MExpression
{
public:
    explicit MExpressionTernary(const MExpressionOperator* entry) : entry(entry) {}
    ~MExpressionTernary() override;
    double Evaluate(const MExpressionVariables& variables) const override;
    void SetOperands(MExpression** operands);
    const MExpressionOperator* entry;
    MExpression* first = nullptr;
    MExpression* second = nullptr;
    MExpression* third = nullptr;
};

// Named variables. Cells are allocated a run at a time (each run as long as the table was
// before it grew, the first sixteen) and never move, so the pointers that Add returns stay
// valid however many variables the table holds. Names are short ("x", "y1", "mp3"): each
// keeps up to three characters inline.
class MExpressionVariables
{
public:
    struct Cell
    {
        double value = 0;
        const double* source = nullptr; // what evaluation reads; the cell's own value at first
        int64_t reserved = 0;
    };

    MExpressionVariables() = default;
    ~MExpressionVariables();
    MExpressionVariables(const MExpressionVariables&) = delete;
    MExpressionVariables& operator=(const MExpressionVariables&) = delete;

    // Appends a variable and returns its value cell's value, which the caller writes before
    // each evaluation.
    double* Add(const MString& name, double initial);
    int32_t GetCount() const { return count; }
    // Index of the first variable of that name (ignoring ASCII case and accents), or -1.
    int32_t Find(MTextRef name) const;
    const MString4& GetName(int32_t index) const;
    Cell& GetCell(int32_t index) { return *cells[index]; }
    double Read(int32_t index) const { return index >= 0 && index < count ? *cells[index]->source : 0.0; }

private:
    static constexpr int32_t FirstRun = 16;
    MString4* names = nullptr;
    Cell** cells = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
