// A window painted through OpenGL (Mesa's software rasteriser, surfaceless EGL) is veiled while
// a dialog it owns is shown, and only then: the owner of real controls, its dialog shown and
// hidden as a user opens and closes it.

#include "GuiFixture.h"

#include "graphics/raster/MBitmap.h"
#include "storage/settings/MGUIOptions.h"
#include "windowing/gl/MDrawerOpenGL.h"
#include "windowing/gl/MOpenGLShared.h"
#include "windowing/styles/MStyleBase.h"
#include "windowing/system/MWindowRecord.h"

#include <cstdlib>

using namespace thrumwell::test;

namespace
{
struct VeilStyle : MStyleBase
{
    MColor GetShadeColor() const override { return MColor{0, 0, 0, 128}; }
};

// A window that paints itself light grey.
class GreyWindow : public MControl
{
public:
    using MControl::MControl;
    void PaintContent(MDrawer& drawer) override
    {
        drawer.FillRectangle(MRect{0, 0, 39, 29}, MColor{200, 200, 200, 255}, int32_t(MBlendMode::Copy));
    }
};

class OpenGLDialogVeilTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        MInstallOpenGLRenderer();
        MGUIOptions::enable = 1;
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        MSetWindowRendererFactory(nullptr);
    }
};
} // namespace

TEST_F(OpenGLDialogVeilTest, TheOwnerIsVeiledWhileItsDialogIsShown)
{
    VeilStyle veil;
    // A native window as the fixture makes them, of the given control, owned or not.
    const auto native = [&](MControl* win, MControl* ownerWindow, MSize size) {
        windows.emplace_back(win);
        win->SetFlag(MControl::AutoSaveState, false);
        win->SetFlag(MControl::ResizableRequest, false);
        win->SetFlag(MControl::MoveToScreenCentre, false);
        win->CreateWindow(ownerWindow, win->GetId(), 0, MPoint{100, 100}, size, false);
        win->SetFlag(MControl::ResizableX, true);
        win->SetFlag(MControl::ResizableY, true);
        win->size = size;
        return win;
    };
    MControl* owner = native(new GreyWindow(root.get(), MString("owner")), nullptr, MSize{40, 30});
    MWindowRecord* record = MWindowRecord::Find(owner);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->renderer, nullptr) << "no OpenGL context";
    MDrawerOpenGL* drawer = GetOpenGLDrawer(record->renderer.get());
    ASSERT_NE(drawer, nullptr);
    owner->style = &veil;
    owner->Show();
    owner->Set(MControlBase::Activated, true);
    MControl* dialog = native(new MControl(root.get(), MString("dialog")), owner, MSize{20, 16});

    const auto veiled = [](const MBitmap& kept, const MBitmap& shown) {
        const MColor k = kept.Pixel(20, 15), s = shown.Pixel(20, 15);
        const auto half = [](uint8_t v) { return int32_t(v) * 127 / 255; };
        return std::abs(s.r - half(k.r)) <= 3 && std::abs(s.g - half(k.g)) <= 3 &&
               std::abs(s.b - half(k.b)) <= 3;
    };
    struct Step
    {
        const char* what;
        bool shown;
        bool veiled;
    };
    for (const Step& step : {Step{"before the dialog", false, false}, Step{"dialog shown", true, true},
                             Step{"dialog closed", false, false}})
    {
        if (step.shown)
            dialog->Show();
        else if (dialog->Is(MControl::ShownAsWindow))
            dialog->Hide();
        EXPECT_EQ(owner->HasShownOwnedDialog(), step.shown) << step.what;
        // What the frame drew, and what the window showed of it.
        MBitmap kept, shown;
        ASSERT_TRUE(system->GetScreenShot(owner, kept)) << step.what;
        ASSERT_TRUE(drawer->GetScreenShot(shown, true)) << step.what;
        ASSERT_EQ(kept.GetWidth(), 40) << step.what;
        ASSERT_EQ(kept.Pixel(20, 15).g, 200) << step.what << ": the window's own paint";
        EXPECT_EQ(veiled(kept, shown), step.veiled) << step.what;
    }
    owner->style = nullptr;
}
