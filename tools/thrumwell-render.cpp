// Renders the product's editor without any window, through the software drawer:
//
//   thrumwell-render [--scale S] [--bypass] out.png
//
// S is the editor's size as a share of its natural size (1: 800 by 640); --bypass renders
// it with the plug-in bypassed (controls that hide on bypass hidden). Exit code 0 on success.

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/editor/MEditorGUI.h"
#include "gui/editor/MEditorRender.h"
#include "gui/editor/MEditorRootControl.h"
#include "gui/editor/MPluginWindow.h"
#include "plugin/MAudioPlugin.h"
#include "product/CustomPlugin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: thrumwell-render [--scale S] [--bypass] out.png\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    double scale = 1.0;
    bool bypass = false;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            scale = std::strtod(argv[++i], &end);
            if (!end || *end || !std::isfinite(scale) || scale < 0.25 || scale > 4.0)
                return Usage();
        }
        else if (std::strcmp(argv[i], "--bypass") == 0)
            bypass = true;
        else if (!out && argv[i][0] != '-')
            out = argv[i];
        else
            return Usage();
    }
    if (!out)
        return Usage();
    MFont::InitializeLibrary();
    MEditorGUI::ForceHeadless(true);
    int result = 0;
    try
    {
        auto plugin = std::make_unique<CustomPlugin>(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"});
        plugin->Initialize();
        plugin->sampleRate = 48000;
        plugin->Setup();
        if (bypass && !plugin->IsBypassed())
            plugin->ToggleBypass();
        if (!plugin->CreateEditor())
            throw MException(MString(), MString("The editor could not be built."));
        auto* root = static_cast<MEditorRootControl*>(plugin->GetEditorRoot());
        MPluginWindow& window = *root->GetWindow();
        int32_t width = 0, height = 0;
        root->GetSize(width, height);
        root->SetSize(int32_t(std::lrint(width * scale)), int32_t(std::lrint(height * scale)));
        MBitmap picture;
        MRenderEditor(window, picture);
        picture.SavePNG(MString::FromCString(out));
        std::printf("%s: %dx%d\n", out, picture.GetWidth(), picture.GetHeight());
        plugin->DestroyPluginWindow();
    }
    catch (const MException& e)
    {
        const MBuffer text = e.GetMessage().ToUTF8(true);
        std::fprintf(stderr, "thrumwell-render: %s\n", reinterpret_cast<const char*>(text.GetData()));
        result = 1;
    }
    MFont::ShutdownLibrary();
    return result;
}
