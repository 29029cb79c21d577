#pragma once

// A GUI description read from its XML text with the line each element starts on, so that a
// description that cannot be built says where: "Line 12: ...". Building from a tree made in
// code works the same, only without line numbers.
//
// The reader's limits also live here: nesting deeper than kMaxDepth levels (elements inside
// elements, layouts included) and numbers outside what a GUI can lay out are refused with an
// MException instead of running out of stack or overflowing the layout arithmetic.

#include "core/text/MString.h"

#include <cstdint>
#include <unordered_map>

class MControl;
class MControlTypeFactory;
class MStream;
class MXMLItem;

class MDescriptionSource
{
public:
    static constexpr int32_t kMaxDepth = 200;
    // Sizes, positions, borders, spacings and ratios in style units.
    static constexpr int64_t kMaxCoordinate = 100000;

    // Parses the XML text form into tree (replacing what it held) and records the lines. A
    // syntax error names its line too.
    void Parse(MStream& stream, MXMLItem& tree);
    // The line an element of the parsed tree starts on; 0 when unknown.
    int32_t GetLine(const MXMLItem* item) const;
    // Reads root into control (MControl::ReadDescription) with failures naming their lines.
    void Read(MControl& control, MXMLItem& root) const;

    // Builds one child element through its factory: counts the nesting, and names the line of
    // the element that failed in the exception that leaves (once, at the innermost element).
    static void CreateChild(const MControlTypeFactory& entry, MControl* parent, MXMLItem& child, bool addToLayout);
    // The integer of a key when present, refused outside low..high.
    static bool ReadInt(const MXMLItem& node, const char* key, int32_t& target, int64_t low, int64_t high);
    // Refuses a present key outside low..high without applying anything.
    static void CheckInt(const MXMLItem& node, const char* key, int64_t low, int64_t high);

    // Counts one level of nesting for the reader (throws when too deep).
    class Depth
    {
    public:
        explicit Depth(const MXMLItem& node);
        ~Depth();
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    };

private:
    std::unordered_map<const MXMLItem*, int32_t> m_lines;
};
