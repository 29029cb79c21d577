/*
 * Finds a keyword's index through a hash index of two arrays, each as long as the name list, and
 * defines the keyword lists themselves. The first Find or GetPrefixLength runs Build, which
 * chooses how many leading characters to hash, then fills m_slot with name indices and m_next with
 * the collision chains. Find starts at the slot its text hashes to and follows that chain.
 */
#include "gui/framework/names/MNameTable.h"

#include <climits>
#include <cstring>

// Keeps the pointer without copying, so the array and its strings must outlive the table.
MNameTable::MNameTable(const char* const* names, int32_t count) : m_names(names), m_count(count)
{
}

uint32_t MNameTable::Hash(MTextRef text, int32_t prefix)
{
    const MString s = MString::FromText(text);
    uint32_t h = 1;
    const int32_t n = std::min(s.Length(), prefix);
    for (int32_t i = 0; i < n; ++i)
    {
        char16_t c = s[i];
        // Folding keeps the hash in step with the caseless compare in Find: "Menu" and "menu" must
        // reach the same chain.
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c + 32);
        // Only the low byte counts, with its sign. The position factor separates swapped letters:
        // "ab" hashes to 936, "ba" to 941.
        const int32_t b = int8_t(uint8_t(c));
        h ^= uint32_t(b * (i + 5));
    }
    return h;
}

void MNameTable::Build() const
{
    // With no names the loops do nothing, so the modulo by n is not reached and the prefix stays
    // 1.
    const int32_t n = m_count;
    int32_t longest = 0;
    for (int32_t i = 0; i < n; ++i)
        longest = std::max(longest, int32_t(std::strlen(m_names[i])));
    int64_t best = 1;
    int64_t k = INT_MAX;
    int32_t chosen = -1;
    std::vector<int32_t> counts(size_t(n), 0);
    for (int32_t p = 1; p <= longest && chosen < 0; ++p)
    {
        std::fill(counts.begin(), counts.end(), 0);
        for (int32_t i = 0; i < n; ++i)
            ++counts[Hash(MString::FromCString(m_names[i]), p) % uint32_t(n)];
        // g is the fullest slot's count, c the number of names beyond the first in their slots:
        // counts 3, 2, 0, 0, 0 give g = 3, c = 3 and cost 9.
        int64_t g = 0, c = 0;
        for (const int32_t count : counts)
        {
            g = std::max<int64_t>(g, count);
            if (count > 1)
                c += count - 1;
        }
        const int64_t cost = g * c;
        // A prefix that leaves at most two names per slot ends the search, but it must pass this
        // test too: with k = 20, p = 3, g = 2 and c = 9 give 21 and are passed over.
        if (p + cost < k)
        {
            if (g < 3)
                chosen = p;
            else
            {
                best = p;
                k = cost + p / 4;
            }
        }
    }
    m_prefix = chosen > 0 ? chosen : int32_t(best);
    m_slot.assign(size_t(n), -1);
    // n is one past the last slot and marks the end of a chain.
    m_next.assign(size_t(n), n);
    std::vector<int32_t> home(static_cast<size_t>(n), 0);
    std::vector<bool> placed(size_t(n), false);
    // All home slots are filled before any leftover name is placed, so a leftover never takes
    // another name's home and each chain holds names of one home only.
    for (int32_t i = 0; i < n; ++i)
    {
        home[i] = int32_t(Hash(MString::FromCString(m_names[i]), m_prefix) % uint32_t(n));
        if (m_slot[home[i]] < 0)
        {
            m_slot[home[i]] = i;
            placed[i] = true;
        }
    }
    int32_t free = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        if (placed[i])
            continue;
        // Ends because n names share n slots, and slots are never released, so free need not go
        // back.
        while (m_slot[free] >= 0)
            ++free;
        m_slot[free] = i;
        // Linked in right behind the home slot. With n = 4 and homes 2, 2, 0, 2, the chain from
        // slot 2 runs 2, 3, 1, end, which visits names 0, 3, 1.
        m_next[free] = m_next[home[i]];
        m_next[home[i]] = free;
    }
}

int32_t MNameTable::GetPrefixLength() const
{
    // Without the build this would return the initial 1, not the chosen length.
    std::call_once(m_once, [this] { Build(); });
    return m_prefix;
}

int32_t MNameTable::Find(MTextRef text) const
{
    // Built exactly once; call_once publishes the finished index to every later lookup.
    std::call_once(m_once, [this] { Build(); });
    // Must precede the modulo by m_count below.
    if (m_count == 0)
        return -1;
    const MString wanted = MString::FromText(text);
    if (wanted.IsEmpty())
        return -1;
    int32_t k = int32_t(Hash(wanted, m_prefix) % uint32_t(m_count));
    while (k != m_count)
    {
        const int32_t index = m_slot[k];
        // A chain also holds names that merely collide, so the whole name is compared.
        if (index >= 0 && CompareNoCase(wanted, MString::FromCString(m_names[index])) == 0)
            return index;
        k = m_next[k];
    }
    return -1;
}

namespace MKeywords
{
namespace
{
const char* const kControlTypes[] = {"empty", "nobackground", "window", "panel", "control", "display", "editor",
                                     "static", "button", "captionbutton", "checkbox", "tracker", "vtracker",
                                     "rotator", "knob", "hscrollbar", "vscrollbar", "edit", "switcher", "value",
                                     "selector", "progressbar", "tabset", "menu", "menubar"};
const char* const kFonts[] = {"normal", "bold", "italic", "small", "large1", "large2", "large3", "large4"};
// The index is column + 4 * row, with columns center, left, right and rows center, top, bottom:
// "right,top" is 2 + 4 = 6. "yyy" and "xxx" hold places 3 and 7 to keep that spacing.
const char* const kPlacements[] = {"center,center", "left,center", "right,center", "yyy",
                                   "center,top",    "left,top",    "right,top",    "xxx",
                                   "center,bottom", "left,bottom", "right,bottom"};
const char* const kCaptionTypes[] = {"none", "small", "normal", "large"};
const char* const kIcons[] = {
    "left", "right", "up", "down", "leftthin", "rightthin", "upthin", "downthin", "righttriangle", "lefttriangle",
    "uptriangle", "downtriangle", "add", "delete", "duplicate", "report", "list", "eye", "rotate-left",
    "rotate-right", "reorder", "sort", "sortdown", "minus", "mul", "div", "close", "maximize", "unmaximize",
    "minimize", "help", "collapse", "collapseh", "fullscreen", "showpopup", "load", "save", "saveas", "download",
    "upload", "export", "import", "directory", "directoryup", "drive", "ok", "cancel", "enable", "pencil",
    "selector", "eraser", "hand", "aim", "arrow", "undo", "redo", "snaphorizontal", "snapvertical", "grid",
    "fadeout", "fadein", "lock", "unlock", "clipboardcopy", "clipboardpaste", "play", "mute", "pause", "record",
    "start", "stop", "repeat", "rewindleft", "rewindright", "nextsong", "prevsong", "input", "sidechain", "output",
    "invertphase", "panic", "sound", "zoomin", "zoomout", "zoomdefault", "parallel", "serial", "swap", "feedback",
    "bullet1", "bullet2", "bullet3", "checkboxoff", "checkboxon", "checkboxgrayed", "www", "mail", "message",
    "phone", "video", "audio", "midi", "facebook", "twitter", "youtube", "thumbup", "thumbdown", "starfull",
    "starempty", "heartfull", "heartempty", "presets", "randomize", "process", "settings", "menu", "reset",
    "meters", "metervu", "analyse", "normalize", "search", "dragndrop", "keyboard", "tap", "eq", "graph", "clock",
    "layout", "morphing", "network", "link", "bypass", "user", "signal", "pin", "bell", "stepsequencer"};

template <size_t N> const MNameTable& Table(const char* const (&names)[N])
{
    // There is one static per N, not per array, so every array passed in needs its own length; 25,
    // 8, 11, 4 and 138 all differ.
    static const MNameTable table(names, int32_t(N));
    return table;
}
} // namespace

const MNameTable& ControlTypes()
{
    return Table(kControlTypes);
}
const MNameTable& Fonts()
{
    return Table(kFonts);
}
const MNameTable& LayoutPlacements()
{
    return Table(kPlacements);
}
const MNameTable& CaptionTypes()
{
    return Table(kCaptionTypes);
}
const MNameTable& Icons()
{
    return Table(kIcons);
}
} // namespace MKeywords
