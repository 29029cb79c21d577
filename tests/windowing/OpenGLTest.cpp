// OpenGL contexts, frames, framebuffers and textures on Mesa's software rasteriser: windows
// share one texture space, frames keep their image in a framebuffer, textures follow their
// images, and every GL object goes when the window manager does.

#include "OpenGLFixture.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MAlphaMask.h"
#include "windowing/gl/MOpenGLTexture.h"
#include "windowing/styles/MStyleBase.h"

#include <epoxy/gl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace thrumwell::test;

namespace
{
// A bitmap whose every pixel differs: (x * 7, y * 11, x + y, 255).
MBitmap Ramp(int32_t width, int32_t height)
{
    MBitmap bitmap(MSize{width, height});
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.Pixel(x, y) = MColor{uint8_t(x * 7), uint8_t(y * 11), uint8_t(x + y), 255};
    return bitmap;
}

bool Same(const MColor& a, const MColor& b, int32_t tolerance = 0)
{
    return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.r - b.r) <= tolerance;
}

// The texture image of level 0 as BGRA pixels (width and height out).
std::vector<MColor> TextureImage(uint32_t name, int32_t& width, int32_t& height)
{
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<MColor> pixels(size_t(width) * size_t(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}
// A style whose veil over waiting windows is half black.
struct VeilStyle : MStyleBase
{
    MColor GetShadeColor() const override { return MColor{0, 0, 0, 128}; }
};
} // namespace

// The veil falls over a window that does not take the keys now: one that is inactive, and one
// that waits for a dialog it owns even while it is the active window.
TEST_F(OpenGLTest, WaitingWindowsAreVeiled)
{
    VeilStyle veil;
    auto win = MakeWindow(MSize{32, 32});
    MDrawerOpenGL* drawer = Drawer(win.get());
    ASSERT_NE(drawer, nullptr) << (Warnings().empty() ? "" : Warnings()[0]);
    win->style = &veil;
    const auto white = [](MDrawerOpenGL& d) {
        d.FillRectangle(MRect{0, 0, 31, 31}, MColor{255, 255, 255, 255}, 12);
    };
    const MColor clear{255, 255, 255, 255}, veiled{127, 127, 127, 255};
    struct Case
    {
        const char* what;
        bool active, dialog;
        MColor expected;
    };
    for (const Case& c :
         {Case{"active", true, false, clear}, Case{"active with a dialog", true, true, veiled},
          Case{"inactive", false, false, veiled}, Case{"inactive with a dialog", false, true, veiled}})
    {
        win->Set(MControlBase::Activated, c.active);
        win->dialogShown = c.dialog;
        const MBitmap kept = Frame(win.get(), white);
        EXPECT_TRUE(Same(kept.Pixel(16, 16), clear)) << c.what << ": the kept frame has no veil";
        MBitmap shown;
        ASSERT_TRUE(drawer->GetScreenShot(shown, true));
        EXPECT_TRUE(Same(shown.Pixel(16, 16), c.expected, 3))
            << c.what << ": " << int(shown.Pixel(16, 16).r) << "," << int(shown.Pixel(16, 16).g);
    }
    win->style = nullptr;
}

TEST_F(OpenGLTest, WindowPaintsThroughItsContextAndTheScreenshotIsUpright)
{
    auto win = MakeWindow(MSize{64, 48});
    ASSERT_NE(Drawer(win.get()), nullptr) << (Warnings().empty() ? "" : Warnings()[0]);
    EXPECT_TRUE(Warnings().empty());
    MBitmap shot = Frame(win.get(), [](MDrawerOpenGL& d) {
        d.FillRectangle(MRect{0, 0, 63, 47}, MColor{0, 0, 0, 255}, 12);
        d.FillRectangle(MRect{0, 0, 9, 4}, MColor{0, 0, 255, 255}, 12);     // red band at the top left
        d.FillRectangle(MRect{60, 40, 63, 47}, MColor{255, 0, 0, 255}, 12); // blue at the bottom right
    });
    Keep(shot, "gl-upright");
    ASSERT_EQ(shot.GetWidth(), 64);
    ASSERT_EQ(shot.GetHeight(), 48);
    EXPECT_TRUE(Same(shot.Pixel(0, 0), MColor{0, 0, 255, 255}));
    EXPECT_TRUE(Same(shot.Pixel(9, 4), MColor{0, 0, 255, 255}));
    EXPECT_TRUE(Same(shot.Pixel(10, 4), MColor{0, 0, 0, 255}));
    EXPECT_TRUE(Same(shot.Pixel(9, 5), MColor{0, 0, 0, 255}));
    EXPECT_TRUE(Same(shot.Pixel(63, 47), MColor{255, 0, 0, 255}));
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(shot.Pixel(x, y).a, 255);
    // The headless window shows what the frame drew.
    EXPECT_TRUE(Same(Native(win.get()).front.Pixel(0, 0), MColor{0, 0, 255, 255}));

    // The window system's paint goes through the same frame.
    win->fill = MColor{0x10, 0xC0, 0x40, 0xFF};
    MBitmap painted;
    ASSERT_TRUE(system->GetScreenShot(win.get(), painted));
    Keep(painted, "gl-window-paint");
    EXPECT_TRUE(Same(painted.Pixel(32, 24), win->fill));
    EXPECT_TRUE(Same(painted.Pixel(1, 0), MColor{0xFF, 0xFF, 0xFF, 0xFF}, 2)) << "the white outline";
    EXPECT_TRUE(Same(painted.Pixel(5, 5), MColor{0x20, 0x20, 0x20, 0xFF}));
}

TEST_F(OpenGLTest, FramebufferKeepsTheFrameAndFollowsThePowerOfTwoRule)
{
    auto win = MakeWindow(MSize{300, 200});
    MDrawerOpenGL* d = Drawer(win.get());
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->m_framebuffer, 0u) << "llvmpipe has framebuffer objects and a large maximum texture size";
    MOpenGLShared& shared = GetOpenGLShared();
    shared.nonPowerOfTwo = false;
    struct Case
    {
        int32_t width, height;
        int32_t answer;
        int32_t textureWidth, textureHeight;
    };
    const Case cases[] = {
        {30, 20, 2, 64, 64}, {30, 20, 1, 64, 64}, {300, 200, 2, 512, 256}, {300, 200, 1, 512, 256}};
    for (const Case& c : cases)
    {
        d->BeginFrame(c.width, c.height, 1.0, 1.0);
        int32_t width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, d->m_framebufferTexture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(width, c.textureWidth) << c.width;
        EXPECT_EQ(height, c.textureHeight) << c.height;
        EXPECT_EQ(win->Has(MControlBase::WholeRepaint), c.answer != 1) << c.width << " answer " << c.answer;
        d->FillRectangle(MRect{0, 0, c.width - 1, c.height - 1}, MColor{0, 0x80, 0, 255}, 12);
        d->EndFrame();
    }
    // A kept framebuffer carries the last frame: a frame that draws only a corner keeps the rest.
    MBitmap shot = Frame(win.get(), [](MDrawerOpenGL& dr) {
        dr.FillRectangle(MRect{0, 0, 3, 3}, MColor{0, 0, 0xFF, 255}, 12);
    });
    EXPECT_FALSE(win->Has(MControlBase::WholeRepaint));
    EXPECT_TRUE(Same(shot.Pixel(0, 0), MColor{0, 0, 0xFF, 255}));
    EXPECT_TRUE(Same(shot.Pixel(200, 150), MColor{0, 0x80, 0, 255})) << "the earlier frame survives";

    // Option "Enable" 2: no framebuffer; every frame starts from opaque black.
    MGUIOptions::enable = 2;
    auto plain = MakeWindow(MSize{40, 30});
    ASSERT_NE(Drawer(plain.get()), nullptr);
    EXPECT_EQ(Drawer(plain.get())->m_framebuffer, 0u);
    Frame(plain.get(), [](MDrawerOpenGL& dr) {
        dr.FillRectangle(MRect{0, 0, 39, 29}, MColor{0xFF, 0xFF, 0xFF, 255}, 12);
    });
    MBitmap cleared = Frame(plain.get(), [](MDrawerOpenGL&) {});
    EXPECT_TRUE(plain->Has(MControlBase::WholeRepaint));
    EXPECT_TRUE(Same(cleared.Pixel(20, 15), MColor{0, 0, 0, 255}));
}

TEST_F(OpenGLTest, TwoWindowsShareOneTexture)
{
    auto first = MakeWindow(MSize{40, 40});
    auto second = MakeWindow(MSize{40, 40}, MPoint{100, 0});
    MBitmap picture = Ramp(16, 16);
    MOpenGLTexture::uploadCount = 0;
    const auto draw = [&](MDrawerOpenGL& d) {
        d.FillRectangle(MRect{0, 0, 39, 39}, MColor{0, 0, 0, 255}, 12);
        d.BitBlt(MRect{4, 4, 19, 19}, &picture, MPoint{0, 0}, 255, 1);
    };
    MBitmap a = Frame(first.get(), draw);
    MBitmap b = Frame(second.get(), draw);
    EXPECT_EQ(MOpenGLTexture::uploadCount, 1) << "the second window draws the texture the first one uploaded";
    auto* texture = static_cast<MOpenGLTexture*>(picture.GetTexture());
    ASSERT_NE(texture, nullptr);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            ASSERT_TRUE(Same(a.Pixel(4 + x, 4 + y), picture.Pixel(x, y))) << x << "," << y;
            ASSERT_TRUE(Same(b.Pixel(4 + x, 4 + y), picture.Pixel(x, y))) << x << "," << y;
        }
    // A changed picture is uploaded again, once.
    picture.Fill(MColor{0x40, 0x50, 0x60, 0xFF});
    MBitmap changed = Frame(second.get(), draw);
    EXPECT_EQ(MOpenGLTexture::uploadCount, 2);
    EXPECT_TRUE(Same(changed.Pixel(10, 10), MColor{0x40, 0x50, 0x60, 0xFF}));
}

TEST_F(OpenGLTest, PowerOfTwoTexturesArePaddedWithTheirLastRowAndColumn)
{
    auto win = MakeWindow(MSize{32, 32});
    GetOpenGLShared().nonPowerOfTwo = false;
    MBitmap wide = Ramp(100, 30);
    MBitmap tiny = Ramp(1, 1), small = Ramp(2, 3);
    MAlphaMask mask;
    mask.SetSize(MSize{3, 1});
    mask.At(0, 0) = 10;
    mask.At(1, 0) = 20;
    mask.At(2, 0) = 30;
    MAlphaMask mask2;
    mask2.SetSize(MSize{20, 9});
    mask2.Fill(7);
    Frame(win.get(), [&](MDrawerOpenGL& d) {
        MRect whole{0, 0, 99, 29};
        MOpenGLTexture* t = MOpenGLTexture::Get(wide, whole, &d, false);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->textureWidth, 128);
        EXPECT_EQ(t->textureHeight, 32);
        EXPECT_DOUBLE_EQ(t->uMax, 100.0 / 128.0);
        EXPECT_DOUBLE_EQ(t->vMax, 30.0 / 32.0);
        int32_t w = 0, h = 0;
        std::vector<MColor> image = TextureImage(t->name, w, h);
        ASSERT_EQ(w, 128);
        ASSERT_EQ(h, 32);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 128; ++x)
                ASSERT_TRUE(
                    Same(image[size_t(y) * 128 + size_t(x)], wide.Pixel(std::min(x, 99), std::min(y, 29))))
                    << x << "," << y;

        MRect one{0, 0, 0, 0}, two{0, 0, 1, 2};
        EXPECT_EQ(MOpenGLTexture::Get(tiny, one, &d, false)->textureWidth, 1);
        MOpenGLTexture* s = MOpenGLTexture::Get(small, two, &d, false);
        EXPECT_EQ(s->textureWidth, 2);
        EXPECT_EQ(s->textureHeight, 4);

        MOpenGLTexture* m = MOpenGLTexture::Get(mask, &d);
        EXPECT_EQ(m->textureWidth, 4);
        EXPECT_EQ(m->textureHeight, 4);
        EXPECT_DOUBLE_EQ(m->uMax, 0.75);
        EXPECT_DOUBLE_EQ(m->vMax, 0.25);
        MOpenGLTexture* m2 = MOpenGLTexture::Get(mask2, &d);
        EXPECT_EQ(m2->textureWidth, 32);
        EXPECT_EQ(m2->textureHeight, 16);

        // A pattern of a bitmap that is not square in powers of two is resampled to repeat.
        MBitmap wide2 = Ramp(100, 30);
        MRect whole2{0, 0, 99, 29};
        MOpenGLTexture* p = MOpenGLTexture::Get(wide2, whole2, &d, true);
        EXPECT_EQ(p->textureWidth, 128);
        EXPECT_DOUBLE_EQ(p->uMax, 1.0);
        EXPECT_DOUBLE_EQ(p->vMax, 1.0);
        // The same bitmap drawn without the pattern gets its padded picture back.
        whole2 = MRect{0, 0, 99, 29};
        p = MOpenGLTexture::Get(wide2, whole2, &d, false);
        EXPECT_DOUBLE_EQ(p->uMax, 100.0 / 128.0);
    });
}

TEST_F(OpenGLTest, SubTexturesAreCutOncePerSourceRectangle)
{
    auto win = MakeWindow(MSize{64, 64});
    MBitmap picture = Ramp(40, 40);
    Frame(win.get(), [&](MDrawerOpenGL& d) {
        MRect source{8, 8, 23, 23};
        MOpenGLTexture* a = MOpenGLTexture::Get(picture, source, &d, true);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(source, (MRect{8, 8, 23, 23})) << "a pattern keeps the caller's rectangle";
        MRect again{8, 8, 23, 23};
        EXPECT_EQ(MOpenGLTexture::Get(picture, again, &d, true), a);
        auto* own = static_cast<MOpenGLTexture*>(picture.GetTexture());
        EXPECT_EQ(own->subTextures.size(), 1u);
        // An oversize bitmap draws from a sub-texture whose rectangle comes back as its own.
        GetOpenGLShared().maxTextureSize = 32;
        MRect part{4, 0, 13, 9};
        MOpenGLTexture* sub = MOpenGLTexture::Get(picture, part, &d, false);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(part, (MRect{0, 0, 9, 9}));
        EXPECT_EQ(own->subTextures.size(), 2u);
        GetOpenGLShared().maxTextureSize = 16384;
        picture.Fill(MColor{1, 2, 3, 255});
        MRect after{8, 8, 23, 23};
        MOpenGLTexture::Get(picture, after, &d, true);
        EXPECT_EQ(own->subTextures.size(), 1u) << "a changed bitmap drops its sub-textures";
    });
    // PatBlt repeats a 16 x 16 source from the destination's top left.
    MBitmap tile = Ramp(16, 16);
    MBitmap shot = Frame(win.get(), [&](MDrawerOpenGL& d) {
        d.FillRectangle(MRect{0, 0, 63, 63}, MColor{0, 0, 0, 255}, 12);
        d.PatBlt(MRect{2, 3, 41, 22}, &tile, MRect{0, 0, 15, 15}, 255, 1);
    });
    Keep(shot, "gl-patblt");
    for (int32_t y = 3; y <= 22; ++y)
        for (int32_t x = 2; x <= 41; ++x)
            ASSERT_TRUE(Same(shot.Pixel(x, y), tile.Pixel((x - 2) % 16, (y - 3) % 16))) << x << "," << y;
    EXPECT_TRUE(Same(shot.Pixel(42, 10), MColor{0, 0, 0, 255}));
}

TEST_F(OpenGLTest, BitBltTrimsTheCallersRectangle)
{
    auto win = MakeWindow(MSize{220, 220});
    MBitmap picture = Ramp(10, 10);
    MBitmap shot = Frame(win.get(), [&](MDrawerOpenGL& d) {
        d.FillRectangle(MRect{0, 0, 219, 219}, MColor{0, 0, 0, 255}, 12);
        d.BitBlt(MRect{100, 100, 199, 199}, &picture, MPoint{4, 0}, 255, 1);
    });
    for (int32_t y = 100; y <= 109; ++y)
        for (int32_t x = 100; x <= 105; ++x)
            ASSERT_TRUE(Same(shot.Pixel(x, y), picture.Pixel(x - 96, y - 100))) << x << "," << y;
    EXPECT_TRUE(Same(shot.Pixel(106, 100), MColor{0, 0, 0, 255}));
    EXPECT_TRUE(Same(shot.Pixel(100, 110), MColor{0, 0, 0, 255}));
}

// The arc blit's wedge on an odd-sized destination, whose axis rays run through pixel centres,
// and circles of negative radius: exactly the pixels the software drawer draws.
TEST_F(OpenGLTest, ArcWedgesAndNegativeCirclesAsTheSoftwareDrawerDrawsThem)
{
    constexpr double kPi = 3.141592653589793;
    auto win = MakeWindow(MSize{40, 40});
    MBitmap white(MSize{21, 21});
    white.Fill(MColor{255, 255, 255, 255});
    const MColor black{0, 0, 0, 255};
    const auto compare = [&](const char* name, const std::function<void(MDrawer&)>& draw) {
        MBitmap software(MSize{40, 40});
        software.Fill(black);
        MDrawerToMBitmap soft(&software);
        draw(soft);
        MBitmap shot = Frame(win.get(), [&](MDrawerOpenGL& d) {
            d.FillRectangle(MRect{0, 0, 39, 39}, black, 12);
            draw(d);
        });
        int32_t differing = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                if (!Same(shot.Pixel(x, y), software.Pixel(x, y), 2))
                {
                    if (differing++ < 5)
                        ADD_FAILURE() << name << ": " << x << "," << y;
                }
        EXPECT_EQ(differing, 0) << name;
    };
    const double rays[] = {kPi / 2, kPi, 3 * kPi / 2, 2 * kPi};
    compare("0 to pi", [&](MDrawer& d) {
        d.StretchBltArc(MRect{5, 5, 25, 25}, &white, MRect{0, 0, 20, 20}, 0, kPi, 255, 12);
    });
    for (const double ray : rays)
    {
        const std::string upper = "up to " + std::to_string(ray), lower = "from " + std::to_string(ray);
        compare(upper.c_str(), [&](MDrawer& d) {
            d.StretchBltArc(MRect{5, 5, 25, 25}, &white, MRect{0, 0, 20, 20}, ray - 0.3, ray, 255, 12);
        });
        compare(lower.c_str(), [&](MDrawer& d) {
            d.StretchBltArc(MRect{5, 5, 25, 25}, &white, MRect{0, 0, 20, 20}, ray, ray + 0.3, 255, 12);
        });
    }
    // Stretched, its centre between pixels, and clipped: the same texels in the same wedge.
    const MBitmap ramp = Ramp(11, 9);
    compare("stretched", [&](MDrawer& d) {
        d.StretchBltArc(MRect{3, 4, 36, 30}, &ramp, MRect{1, 1, 9, 7}, 0.7, 5.1, 255, 12);
    });
    compare("clipped", [&](MDrawer& d) {
        d.SetClipRect(MRect{10, 0, 30, 20});
        d.StretchBltArc(MRect{3, 4, 36, 30}, &ramp, MRect{1, 1, 9, 7}, 4.0, 7.0, 200, 1);
        d.SetClipRect(MRect{0, 0, 39, 39});
    });
    compare("negative radii", [&](MDrawer& d) {
        d.Circle(MPoint{20, 20}, -3, MColor{255, 255, 255, 255}, 1);
        d.FillCircle(MPoint{20, 20}, -5, MColor{255, 255, 255, 255}, 1);
    });
}

// Errors that drawing calls leave in GL must not be read as an upload's failure, which would
// switch the whole process to padded textures.
TEST_F(OpenGLTest, StaleErrorsDoNotFailTheNextUpload)
{
    auto win = MakeWindow(MSize{32, 32});
    MBitmap picture = Ramp(5, 7);
    MBitmap shot = Frame(win.get(), [&](MDrawerOpenGL& d) {
        d.SetClipRect(MRect{10, 10, 5, 5}); // empty: a scissor of negative size
        d.FillRectangle(MRect{0, 0, 31, 31}, MColor{0xFF, 0, 0, 255}, 12);
        d.LineToF();                                                          // no path open
        d.Line(MPoint{0, 0}, MPoint{5, 5}, MPen{MColor{0, 0, 0, 255}, 0, 1}); // width 0
        d.SetClipRect(MRect{0, 0, 31, 31});
        d.BitBlt(MRect{0, 0, 4, 6}, &picture, MPoint{0, 0}, 255, 12);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    });
    EXPECT_TRUE(GetOpenGLShared().nonPowerOfTwo.load());
    auto* texture = static_cast<MOpenGLTexture*>(picture.GetTexture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->textureWidth, 5);
    EXPECT_TRUE(Same(shot.Pixel(4, 6), picture.Pixel(4, 6)));
}

TEST_F(OpenGLTest, MasksRefilledInPlaceAreUploadedAgain)
{
    auto win = MakeWindow(MSize{16, 16});
    MAlphaMask mask;
    mask.SetSize(MSize{8, 8});
    mask.Fill(255);
    const auto draw = [&](MDrawerOpenGL& d) {
        d.FillRectangle(MRect{0, 0, 15, 15}, MColor{0, 0, 0, 255}, 12);
        d.AlphaMask(MRect{0, 0, 7, 7}, &mask, MPoint{0, 0}, MColor{0xFF, 0xFF, 0xFF, 0xFF}, 1);
    };
    EXPECT_TRUE(Same(Frame(win.get(), draw).Pixel(3, 3), MColor{0xFF, 0xFF, 0xFF, 0xFF}));
    mask.Fill(0);
    EXPECT_TRUE(Same(Frame(win.get(), draw).Pixel(3, 3), MColor{0, 0, 0, 0xFF}));
    mask.FillDisc(MPoint{3, 3}, 2, 255);
    EXPECT_TRUE(Same(Frame(win.get(), draw).Pixel(3, 3), MColor{0xFF, 0xFF, 0xFF, 0xFF}));
}

// Texture lookups and drawing use the whole bitmap once as a clamped picture and once as a
// repeating one; without power-of-two-free textures the two are different uploads.
TEST_F(OpenGLTest, PatternAndPlainUsesOfOneBitmapEachGetTheirPicture)
{
    auto win = MakeWindow(MSize{64, 16});
    GetOpenGLShared().nonPowerOfTwo = false;
    MBitmap tile = Ramp(6, 6);
    MBitmap shot = Frame(win.get(), [&](MDrawerOpenGL& d) {
        d.FillRectangle(MRect{0, 0, 63, 15}, MColor{0, 0, 0, 255}, 12);
        d.BitBlt(MRect{0, 0, 5, 5}, &tile, MPoint{0, 0}, 255, 1);
        d.PatBlt(MRect{10, 0, 33, 5}, &tile, MRect{0, 0, 5, 5}, 255, 1);
        d.BitBlt(MRect{40, 0, 45, 5}, &tile, MPoint{0, 0}, 255, 1);
    });
    Keep(shot, "gl-pattern-plain");
    for (int32_t x = 0; x < 6; ++x)
    {
        EXPECT_TRUE(Same(shot.Pixel(x, 2), tile.Pixel(x, 2), 2)) << x;
        EXPECT_TRUE(Same(shot.Pixel(40 + x, 2), tile.Pixel(x, 2), 2)) << x;
    }
    // The repeated picture is the tile resampled to 8 x 8: it must repeat every 6 pixels.
    for (int32_t x = 10; x < 16; ++x)
        EXPECT_TRUE(Same(shot.Pixel(x, 3), shot.Pixel(x + 6, 3), 2)) << x;
}

TEST_F(OpenGLTest, ReleaseLeavesNoTextureAndNoContext)
{
    auto win = MakeWindow(MSize{32, 32});
    MBitmap kept = Ramp(8, 8);
    MAlphaMask mask;
    mask.SetSize(MSize{5, 5});
    mask.Fill(128);
    Frame(win.get(), [&](MDrawerOpenGL& d) {
        d.BitBlt(MRect{0, 0, 7, 7}, &kept, MPoint{0, 0}, 255, 1);
        d.AlphaMask(MRect{10, 10, 14, 14}, &mask, MPoint{0, 0}, MColor{1, 2, 3, 255}, 1);
        d.FillCircle(MPoint{20, 20}, 3, MColor{1, 2, 3, 255}, 1);
    });
    EXPECT_GE(OpenGLTextureCount(), 3);
    win->DestroyNativeWindow();
    module.reset();
    EXPECT_EQ(OpenGLTextureCount(), 0);
    EXPECT_EQ(kept.GetTexture(), nullptr);
    EXPECT_EQ(mask.GetTexture(), nullptr);
    EXPECT_EQ(GetOpenGLShared().globalContext, nullptr);
    EXPECT_EQ(GetOpenGLShared().display, nullptr);
    std::lock_guard<std::mutex> lock(GetOpenGLShared().pendingLock);
    EXPECT_TRUE(GetOpenGLShared().pendingDeletions.empty());
}

// A window whose context cannot be finished gives back what it made and paints in software.
TEST_F(OpenGLTest, FailedSetUpFallsBackToSoftware)
{
    const struct
    {
        int32_t step;
        const char* text;
    } cases[] = {
        {1, "Error opening OpenGL library. "},         {3, "Error retrieving OpenGL pixel format. "},
        {5, "Error creating global OpenGL context. "}, {6, "Error initializing OpenGL pixel format. "},
        {7, "Error creating OpenGL context. "},        {8, "Error joining OpenGL context to global. "}};
    for (const auto& c : cases)
    {
        MGUIOptions::enable = 1;
        Warnings().clear();
        GetOpenGLShared().failStep = c.step;
        auto win = MakeWindow(MSize{40, 30});
        EXPECT_EQ(Record(win.get()).renderer, nullptr) << c.step;
        ASSERT_EQ(Warnings().size(), 1u) << c.step;
        EXPECT_NE(Warnings()[0].find(c.text), std::string::npos) << Warnings()[0];
        EXPECT_EQ(MGUIOptions::enable.load(), 0) << "later windows paint in software at once";
        MBitmap shot;
        ASSERT_TRUE(system->GetScreenShot(win.get(), shot));
        EXPECT_TRUE(Same(shot.Pixel(20, 15), win->fill)) << "painted by the software drawer";
        win->DestroyNativeWindow();
    }
    // After the failures a window gets its context again.
    GetOpenGLShared().failStep = 0;
    MGUIOptions::enable = 1;
    auto win = MakeWindow(MSize{40, 30});
    EXPECT_NE(Drawer(win.get()), nullptr);
}

// Images dropped by worker threads while the GUI thread draws frames: the registry and the
// pending deletions are the only shared structures (run under ThreadSanitizer too).
TEST_F(OpenGLTest, ImagesDestroyedOnWorkersWhileFramesAreDrawn)
{
    auto win = MakeWindow(MSize{64, 64});
    constexpr int32_t kRounds = 20, kPerRound = 16;
    std::vector<std::unique_ptr<MBitmap>> drawn;
    std::atomic<bool> stop{false};
    std::mutex handOver;
    std::vector<std::unique_ptr<MBitmap>> toDrop;
    std::vector<std::thread> workers;
    for (int32_t w = 0; w < 3; ++w)
        workers.emplace_back([&] {
            while (!stop.load())
            {
                std::unique_ptr<MBitmap> victim;
                {
                    std::lock_guard<std::mutex> lock(handOver);
                    if (!toDrop.empty())
                    {
                        victim = std::move(toDrop.back());
                        toDrop.pop_back();
                    }
                }
                if (!victim)
                    std::this_thread::yield();
                // Destroyed here, on the worker.
            }
        });
    MBitmap steady = Ramp(12, 12);
    for (int32_t round = 0; round < kRounds; ++round)
    {
        std::vector<std::unique_ptr<MBitmap>> batch;
        for (int32_t i = 0; i < kPerRound; ++i)
            batch.push_back(std::make_unique<MBitmap>(Ramp(4 + i, 4 + round)));
        MBitmap shot = Frame(win.get(), [&](MDrawerOpenGL& d) {
            for (size_t i = 0; i < batch.size(); ++i)
                d.BitBlt(MRect{int32_t(i) * 4, round, int32_t(i) * 4 + 3, round + 3}, batch[i].get(),
                         MPoint{0, 0}, 255, 1);
            {
                std::lock_guard<std::mutex> lock(handOver);
                for (auto& b : batch)
                    toDrop.push_back(std::move(b));
            }
            d.BitBlt(MRect{40, 40, 51, 51}, &steady, MPoint{0, 0}, 255, 1);
        });
        ASSERT_TRUE(Same(shot.Pixel(45, 45), steady.Pixel(5, 5)));
    }
    for (;;)
    {
        std::lock_guard<std::mutex> lock(handOver);
        if (toDrop.empty())
            break;
    }
    stop = true;
    for (std::thread& t : workers)
        t.join();
    Frame(win.get(), [](MDrawerOpenGL&) {});
    std::lock_guard<std::mutex> lock(GetOpenGLShared().pendingLock);
    EXPECT_TRUE(GetOpenGLShared().pendingDeletions.empty()) << "the next frame deleted the names";
}

// The GL blend factors of every mode, read back from GL, and one pixel of each against the
// factors' formula.
TEST_F(OpenGLTest, BlendFactorsOfEveryMode)
{
    auto win = MakeWindow(MSize{4, 4});
    const MColor dst{220, 150, 100, 255}, src{40, 80, 200, 128};
    for (int32_t mode = 1; mode < kBlendModeCount; ++mode)
    {
        GLint factors[2] = {};
        MBitmap shot = Frame(win.get(), [&](MDrawerOpenGL& d) {
            d.FillRectangle(MRect{0, 0, 3, 3}, dst, int32_t(MBlendMode::Copy));
            d.FillRectangle(MRect{0, 0, 3, 3}, src, mode);
            glGetIntegerv(GL_BLEND_SRC_RGB, &factors[0]);
            glGetIntegerv(GL_BLEND_DST_RGB, &factors[1]);
        });
        GLint want[2] = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        double expected[3];
        const double s[3] = {40, 80, 200}, d[3] = {220, 150, 100}, a = 128.0 / 255.0;
        for (int32_t c = 0; c < 3; ++c)
            switch (MBlendMode(mode))
            {
            case MBlendMode::Modulate: // destination times source colour
                want[0] = GL_ZERO, want[1] = GL_SRC_COLOR, expected[c] = d[c] * s[c] / 255;
                break;
            case MBlendMode::Copy: // the source replaces the destination
                want[0] = GL_ONE, want[1] = GL_ZERO, expected[c] = s[c];
                break;
            case MBlendMode::Invert: // the source times the inverted destination
                want[0] = GL_ONE_MINUS_DST_COLOR, want[1] = GL_ZERO, expected[c] = s[c] * (255 - d[c]) / 255;
                break;
            case MBlendMode::Add: // the source weighted by its alpha added
                want[0] = GL_SRC_ALPHA, want[1] = GL_ONE, expected[c] = std::min(255.0, s[c] * a + d[c]);
                break;
            case MBlendMode::Subtract: // the destination times the inverted source colour
                want[0] = GL_ZERO, want[1] = GL_ONE_MINUS_SRC_COLOR, expected[c] = d[c] * (255 - s[c]) / 255;
                break;
            default: // everything else: plain alpha blending
                expected[c] = s[c] * a + d[c] * (1 - a);
                break;
            }
        EXPECT_EQ(factors[0], want[0]) << kBlendModeNames[mode];
        EXPECT_EQ(factors[1], want[1]) << kBlendModeNames[mode];
        const int32_t got[3] = {shot.Pixel(1, 1).b, shot.Pixel(1, 1).g, shot.Pixel(1, 1).r};
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], expected[c], 1.01) << kBlendModeNames[mode] << " channel " << c;
    }
}

// The tessellations hand GL the vertex counts their shapes need; small fills come from masks.
TEST_F(OpenGLTest, CurvedShapesVertexCountsAndMasks)
{
    auto win = MakeWindow(MSize{200, 200});
    struct Case
    {
        const char* name;
        std::function<void(MDrawerOpenGL&)> draw;
        int32_t vertices;
    };
    const MColor c{10, 20, 30, 255};
    const Case cases[] = {
        {"RoundRectangle r1",
         [&](MDrawerOpenGL& d) {
             d.RoundRectangle(MRect{10, 10, 40, 40}, 1, c, 1);
         },
         12},
        {"Circle r1",
         [&](MDrawerOpenGL& d) {
             d.Circle(MPoint{50, 50}, 1, c, 1);
         },
         8},
        {"FillRoundRectangle r65",
         [&](MDrawerOpenGL& d) {
             d.FillRoundRectangle(MRect{0, 0, 130, 130}, 65, c, 1);
         },
         264},
        {"FillCircle r65",
         [&](MDrawerOpenGL& d) {
             d.FillCircle(MPoint{100, 100}, 65, c, 1);
         },
         530},
        {"FillRoundRectangle r64: masks",
         [&](MDrawerOpenGL& d) {
             d.FillRoundRectangle(MRect{0, 0, 130, 130}, 64, c, 1);
         },
         -1},
        {"FillRoundRectangle r65 on 120 wide: masks",
         [&](MDrawerOpenGL& d) {
             d.FillRoundRectangle(MRect{0, 0, 119, 150}, 65, c, 1);
         },
         -1},
        {"FillCircle r64: a mask",
         [&](MDrawerOpenGL& d) {
             d.FillCircle(MPoint{100, 100}, 64, c, 1);
         },
         -1},
    };
    for (const Case& k : cases)
    {
        Frame(win.get(), [&](MDrawerOpenGL& d) {
            d.m_lastVertexCount = -1;
            k.draw(d);
            EXPECT_EQ(d.m_lastVertexCount, k.vertices) << k.name;
        });
    }
    MDrawerOpenGL* d = Drawer(win.get());
    EXPECT_EQ(d->m_colours.GetCount() >= 530, true);
    EXPECT_EQ(d->m_cornerMasks[63].GetWidth(), 128);
    EXPECT_EQ(d->m_cornerMasks[58].GetWidth(), 118) << "radius 65 on 120 pixels is clamped to 59";
    EXPECT_EQ(d->m_discMasks[63].GetWidth(), 129);
    // Radius 2: a 4 x 4 corner mask with 149 in its four corners.
    Frame(win.get(), [&](MDrawerOpenGL& dr) { dr.FillRoundRectangle(MRect{0, 0, 20, 20}, 2, c, 1); });
    const MAlphaMask& corner = d->m_cornerMasks[1];
    ASSERT_EQ(corner.GetWidth(), 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(corner.Row(y)[x], (x == 0 || x == 3) && (y == 0 || y == 3) ? 149 : 255)
                << x << "," << y;
}

// Point counts the software drawer draws are drawn here too; the interval graph pairs only
// the points both curves hold.
TEST_F(OpenGLTest, ShortPointListsAndUnequalIntervalCurves)
{
    auto win = MakeWindow(MSize{40, 40});
    const MColor white{255, 255, 255, 255};
    MBitmap shot = Frame(win.get(), [&](MDrawerOpenGL& d) {
        d.FillRectangle(MRect{0, 0, 39, 39}, MColor{0, 0, 0, 255}, 12);
        MPointFArray upper, lower;
        for (int32_t x = 0; x < 5; ++x)
            upper.Add(MPointF{double(x * 5), 2.0});
        lower.Add(MPointF{0.0, 10.0});
        lower.Add(MPointF{5.0, 10.0});
        d.m_lastVertexCount = -1;
        d.PaintHorizontalIntervalGraph(upper, lower, white, 1, MPoint{0, 0});
        EXPECT_EQ(d.m_lastVertexCount, 8) << "two pairs (the lower curve has two points) and the end slivers";
        MPointFArray graph;
        graph.Add(MPointF{20.0, 20.0});
        graph.Add(MPointF{30.0, 20.0});
        MGraphColors colours;
        colours.color1 = colours.color2 = white;
        d.PaintHorizontalGraph(graph, 30, colours, 1, MPoint{0, 0});
        MPointArray line;
        line.Add(MPoint{0, 35});
        line.Add(MPoint{15, 35});
        d.PolyLine(line, MPen{white, 1, 1}, MPoint{0, 0});
    });
    EXPECT_TRUE(Same(shot.Pixel(3, 6), MColor{255, 255, 255, 255}, 2))
        << "the one quad of the interval graph";
    EXPECT_TRUE(Same(shot.Pixel(12, 6), MColor{0, 0, 0, 255}, 2)) << "nothing past the shorter curve";
    EXPECT_TRUE(Same(shot.Pixel(25, 25), MColor{255, 255, 255, 255}, 2)) << "a two-point graph";
    EXPECT_GT(shot.Pixel(8, 35).r, 128) << "a two-point poly-line";
}
