#pragma once

// Body of the rich-text mark-up fuzz target, shared with the drawer test that replays its
// corpus. The bytes (one character each) are parsed as mark-up; a parse ends in a document
// or an MException, and whatever was built must then lay out, measure, clone and paint
// within the target bitmap.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "graphics/richtext/MRichText.h"
#include "graphics/drawer/MDrawerToMBitmap.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace thrumwell::fuzz
{

// A drawer with one font for every index (when DejaVu Sans Mono is installed), a few style
// colours and small metrics, so that runs, ci boxes and inline images are really laid out.
class RichTextFuzzDrawer : public MDrawerToMBitmap
{
public:
    explicit RichTextFuzzDrawer(MBitmap* target) : MDrawerToMBitmap(target) {}
    MFont* GetFont(int32_t) override { return SharedFont(); }
    MColor GetColor(int32_t index) override
    {
        return index == 0 ? MColor::FromRGBA(20, 20, 20) : MColor::FromRGBA(uint8_t(index * 40), 90, 200);
    }
    int32_t GetMetric(int32_t index) override { return index % 7; }
    MAlphaMask* GetIcon(int32_t) override { return nullptr; }

private:
    static MFont* SharedFont()
    {
        static MFont* font = [] {
            MFont::InitializeLibrary();
            auto* f = new MFont;
            std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
            if (!bytes.empty())
            {
                MMemoryStream stream;
                stream.Write(bytes.data(), int64_t(bytes.size()));
                stream.Seek(0, 0);
                f->SetFromStream(stream, false, false, 9, 0);
            }
            return f;
        }();
        return font;
    }
};

inline void ParseRichText(const uint8_t* data, size_t size)
{
    std::u16string chars(data, data + size);
    const MString markup = MString::FromUTF16(chars.data(), int32_t(chars.size()));
    MRichText document(size > 0 && (data[0] & 1));
    try
    {
        document.SetText(markup);
    }
    catch (const MException&)
    {}
    MBitmap target(MSize{48, 24});
    RichTextFuzzDrawer drawer(&target);
    const MRichTextContext context{&document, &drawer, 0, MColor::FromRGBA(200, 200, 200)};
    int32_t used = 0;
    document.Measure(context, 40, used);
    document.GetMinWidth(context);
    document.GetLineHeight(context);
    document.Layout(context, 48, 24);
    document.Paint(context, MRect{0, 0, 47, 23}, 0);
    std::unique_ptr<MRichTextElement> clone(document.Clone());
    const MRichTextContext cloned{clone.get(), &drawer, 0, MColor{}};
    clone->Layout(cloned, 30, 60);
    clone->Paint(cloned, MRect{-5, 3, 30, 70}, 1);
}

} // namespace thrumwell::fuzz
