#pragma once
// Windows that paint through OpenGL on Mesa's software rasteriser (surfaceless EGL, no
// desktop, no GPU): the headless fixture with the OpenGL side installed.

#include "WindowingFixture.h"

#include "graphics/raster/MBitmap.h"
#include "storage/settings/MGUIOptions.h"
#include "windowing/gl/MDrawerOpenGL.h"
#include "windowing/gl/MOpenGLShared.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace thrumwell::test
{

class OpenGLTest : public HeadlessTest
{
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        MInstallOpenGLRenderer();
        MGUIOptions::enable = 1; // framebuffers allowed
    }
    void TearDown() override
    {
        HeadlessTest::TearDown();
        MSetWindowRendererFactory(nullptr);
        GetOpenGLShared().failStep = 0;
    }

    MDrawerOpenGL* Drawer(MControlBase* win) { return GetOpenGLDrawer(Record(win).renderer.get()); }

    // One frame of the window's size: draw, end, and the screenshot.
    MBitmap Frame(MControlBase* win, const std::function<void(MDrawerOpenGL&)>& draw)
    {
        MWindowRenderer* renderer = Record(win).renderer.get();
        MDrawerOpenGL* drawer = Drawer(win);
        const MSize size = win->GetCurrentSize();
        renderer->BeginFrame(size.width, size.height, 1.0, 1.0);
        draw(*drawer);
        renderer->EndFrame();
        MBitmap shot;
        drawer->GetScreenShot(shot);
        return shot;
    }

};

// Saves a rendering for a person to look at when THRUMWELL_TEST_IMAGES names a folder.
inline void Keep(const MBitmap& bitmap, const std::string& name)
{
    if (const char* folder = std::getenv("THRUMWELL_TEST_IMAGES"))
        bitmap.SavePNG(MString::FromCString((std::string(folder) + "/" + name + ".png").c_str()));
}

} // namespace thrumwell::test
