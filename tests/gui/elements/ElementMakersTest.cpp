// Every element whose control class exists today is made as that class once the standard
// controls are installed; the rest stay plain controls of their listed type.

#include "core/streams/MMemoryStream.h"
#include "gui/controls/MStandardControls.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/buttons/MRepeaterButton.h"
#include "gui/controls/caption/MCaptionControl.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/progress/MProgressBar.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "gui/framework/control/MControl.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

namespace
{
// Builds one control for each listed element name and checks its class, id and type. Make() wraps
// the name in a small XML description and lets a fresh window read it, and the case's predicate
// then judges the child that results. The standard controls must be installed before the first
// window reads its description. A negative controlType in a case skips the type check.
struct MakerCase
{
    const char* element;
    std::function<bool(MControl*)> isExpected;
    int32_t controlType;
};

// Accepts derived classes too, and is false for null.
template <class T> bool Is(MControl* c)
{
    return dynamic_cast<T*>(c) != nullptr;
}
// Rejects derived classes. The plain "control" cases need this, since Is<MControl> would accept
// whatever control was made.
template <class T> bool Exactly(MControl* c)
{
    return c && typeid(*c) == typeid(T);
}

MControl* Make(MControl* window, const std::string& element)
{
    const std::string text = "<W><" + element + " id=\"made\"/></W>";
    MMemoryStream stream;
    stream.Write(text.data(), int64_t(text.size()));
    // Writing leaves the position at the end, so the stream is rewound before parsing.
    stream.Seek(0, 0);
    MXMLItem tree;
    tree.ParseText(stream);
    window->ReadDescription(tree);
    // The window is new for each case, so its last child is the element just made. Null means that
    // nothing was made.
    return window->GetChildren().empty() ? nullptr : window->GetChildren().back();
}
} // namespace

TEST(ElementMakers, StandardControlsBackTheirElements)
{
    MStandardControls::Install();
    const MakerCase cases[] = {
        {"static", Exactly<MStatic>, 7},
        {"label", Exactly<MLabel>, 7},
        {"multilinestatic", Is<MCaptionControl>, 7},
        {"panel", Exactly<MPanel>, MControl::TypePanel},
        {"container", Exactly<MPanel>, MControl::TypeEmpty},
        {"button", Exactly<MButton>, 8},
        {"repeaterbutton", Exactly<MRepeaterButton>, 8},
        {"checkbox", Exactly<MCheckBox>, 10},
        {"progressbar", Exactly<MProgressBar>, 21},
        {"scrollbar", Exactly<MScrollBar>, -1},
        {"zoomer", Exactly<MZoomer>, -1},
        // No class of their own: the framework's plain control of the listed type.
        {"control", Exactly<MControl>, -1},
        {"display", Exactly<MControl>, 5},
        {"editor", Exactly<MControl>, 6},
    };
    auto root = MControl::CreateRoot(nullptr);
    for (const MakerCase& c : cases)
    {
        // The window ends with its pass, before the root it stands on.
        MControl window(root.get(), MString("W"));
        MControl* made = Make(&window, c.element);
        ASSERT_NE(made, nullptr) << c.element;
        EXPECT_TRUE(c.isExpected(made)) << c.element << " made " << typeid(*made).name();
        EXPECT_EQ(made->GetId(), MString("made")) << c.element;
        if (c.controlType >= 0)
        {
            EXPECT_EQ(made->controlType, c.controlType) << c.element;
        }
    }
}
