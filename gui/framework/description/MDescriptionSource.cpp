#include "gui/framework/description/MDescriptionSource.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "storage/settings/MXMLItem.h"
#include "storage/settings/MXMLParser.h"
#include "storage/settings/MXMLTokenizer.h"

#include <vector>

namespace
{
// Initial-exec throughout: the plug-in libraries link the GUI, and their thread-locals must not
// allocate on a new audio thread's first access.
[[gnu::tls_model("initial-exec")]] thread_local int32_t t_depth = 0;
// The description being built on this thread (null: a tree made in code, no lines).
[[gnu::tls_model("initial-exec")]] thread_local const MDescriptionSource* t_source = nullptr;
// Set once the innermost failing element has named its line, so outer levels pass it on.
[[gnu::tls_model("initial-exec")]] thread_local bool t_lineNamed = false;

class CountingLines final : public MXMLLineSource
{
public:
    explicit CountingLines(MXMLSwitchableLineSource& lines) : m_lines(lines) {}
    bool NextLine(MString& line) override
    {
        if (!m_lines.NextLine(line))
            return false;
        ++count;
        return true;
    }
    int32_t count = 0;

private:
    MXMLSwitchableLineSource& m_lines;
};

// Builds the tree as the settings reader does and notes the line of every opening tag, in
// document order (the order the builder makes the items in).
class LineRecorder final : public MXMLHandler
{
public:
    LineRecorder(MXMLItem* root, const CountingLines& lines) : m_builder(root), m_lines(lines) {}
    void OnTagStart() override { m_tagLine = m_lines.count; }
    bool OnElement(const MString& name, MXMLAttributeList& attributes, bool end) override
    {
        // The line of the tag's '<': an element whose attributes run over several lines is
        // named where it opens.
        if (!end)
            starts.push_back(m_tagLine);
        return m_builder.OnElement(name, attributes, end);
    }
    bool OnText(const MString& text) override { return m_builder.OnText(text); }
    const MXMLTreeBuilder& Builder() const { return m_builder; }
    std::vector<int32_t> starts;

private:
    MXMLTreeBuilder m_builder;
    const CountingLines& m_lines;
    int32_t m_tagLine = 0;
};

MException WithLine(const MException& e, int32_t line)
{
    MFormatter message(MString("Line {0}: {1}"));
    message.Arg(line).Arg(e.GetMessage());
    return MException(e.GetContext(), message, e.GetCode());
}

[[noreturn]] void RefuseValue(const char* key, int64_t value)
{
    MFormatter message(MString("The value {0} of \"{1}\" is out of range."));
    message.Arg(value).Arg(MString::FromCString(key));
    throw MException(MString(), message, MException::InvalidArgument);
}
} // namespace

void MDescriptionSource::Parse(MStream& stream, MXMLItem& tree)
{
    m_lines.clear();
    tree.Clear();
    MStreamBuffer reader(&stream, 1024);
    MXMLSwitchableLineSource lines(MTextCodec::FindByName("utf-8"), reader);
    CountingLines counting(lines);
    MXMLTokenizer tokenizer(&counting);
    tokenizer.SetXMLClasses();
    LineRecorder recorder(&tree, counting);
    bool parsed = false;
    try
    {
        parsed = MXMLParser::Parse(recorder, tokenizer, &lines);
    }
    catch (const MException& e)
    {
        tree.Clear();
        throw WithLine(e, counting.count);
    }
    if (!parsed || !recorder.Builder().HasRoot() || !recorder.Builder().IsComplete())
    {
        tree.Clear();
        throw WithLine(
            MException(MString(), "The GUI description is not complete XML.", MException::StreamData),
            counting.count);
    }
    // Pre-order walk without recursion: a deep description must not cost stack here either.
    size_t next = 0;
    for (const MXMLItem* item = &tree; item && next < recorder.starts.size();)
    {
        m_lines.emplace(item, recorder.starts[next++]);
        if (const MXMLItem* child = item->GetFirstSubItem())
        {
            item = child;
            continue;
        }
        while (item && item != &tree && !item->GetNext())
            item = item->GetParent();
        item = item && item != &tree ? item->GetNext() : nullptr;
    }
}

int32_t MDescriptionSource::GetLine(const MXMLItem* item) const
{
    const auto it = m_lines.find(item);
    return it == m_lines.end() ? 0 : it->second;
}

void MDescriptionSource::Read(MControl& control, MXMLItem& root) const
{
    struct Scope
    {
        const MDescriptionSource* source = t_source;
        bool named = t_lineNamed;
        ~Scope()
        {
            t_source = source;
            t_lineNamed = named;
        }
    } scope;
    t_source = this;
    t_lineNamed = false;
    // What the description adds goes again when it fails: no half-built window stays.
    const int32_t children = int32_t(control.GetChildren().size());
    const size_t layouts = control.GetLayouts().size();
    MControl* client = control.GetClientControl();
    try
    {
        control.ReadDescription(root);
    }
    catch (const MException& e)
    {
        while (int32_t(control.GetChildren().size()) > children)
            delete control.GetChildren().back();
        control.DeleteLayouts(layouts);
        control.SetClientControl(client);
        if (t_lineNamed)
            throw;
        throw WithLine(e, GetLine(&root));
    }
}

void MDescriptionSource::CreateChild(const MControlTypeFactory& entry, MControl* parent, MXMLItem& child,
                                     bool addToLayout)
{
    try
    {
        Depth depth(child);
        entry.Create(parent, child, addToLayout);
    }
    catch (const MException& e)
    {
        const int32_t line = t_source && !t_lineNamed ? t_source->GetLine(&child) : 0;
        if (line <= 0)
            throw;
        t_lineNamed = true;
        throw WithLine(e, line);
    }
}

bool MDescriptionSource::ReadInt(const MXMLItem& node, const char* key, int32_t& target, int64_t low,
                                 int64_t high)
{
    const MVariant* value = node.FindValue(MXMLKey(MString::FromCString(key)));
    if (!value)
        return false;
    const int64_t v = value->ToInt64();
    if (v < low || v > high)
        RefuseValue(key, v);
    target = int32_t(v);
    return true;
}

void MDescriptionSource::CheckInt(const MXMLItem& node, const char* key, int64_t low, int64_t high)
{
    int32_t ignored = 0;
    ReadInt(node, key, ignored, low, high);
}

MDescriptionSource::Depth::Depth(const MXMLItem& node)
{
    if (t_depth >= kMaxDepth)
    {
        MFormatter message(MString("The GUI description is nested too deeply at \"{0}\"."));
        message.Arg(node.GetName());
        throw MException(MString(), message, 0);
    }
    ++t_depth;
}

MDescriptionSource::Depth::~Depth()
{
    --t_depth;
}
