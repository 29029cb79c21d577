// The embedded skin: the generated MIMG files, registered under their names in the
// process-wide image map.

#include "product/ProductSkin.h"

#include "core/threads/MLock.h"
#include "graphics/images/MImageRegistry.h"
#include "storage/resources/MResourceRegistry.h"

#include <atomic>
#include <span>
#include <strings.h>

// Declares the two symbols that enclose an image's bytes: KNOBA gives kProductSkin_KNOBA and
// kProductSkin_KNOBA_end. The other list arguments are dropped.
#define THRUMWELL_SKIN_IMAGE(name, ...)                                                                      \
    extern "C" const unsigned char kProductSkin_##name[];                                                    \
    extern "C" const unsigned char kProductSkin_##name##_end[];
THRUMWELL_PRODUCT_SKIN_IMAGES(THRUMWELL_SKIN_IMAGE)
#undef THRUMWELL_SKIN_IMAGE

namespace
{
struct Embedded
{
    const char* name;
    const unsigned char* begin;
    const unsigned char* end;
};
#define THRUMWELL_SKIN_ENTRY(name, ...) {#name, kProductSkin_##name, kProductSkin_##name##_end},
const Embedded kEmbedded[] = {THRUMWELL_PRODUCT_SKIN_IMAGES(THRUMWELL_SKIN_ENTRY)};
#undef THRUMWELL_SKIN_ENTRY

// ReleaseProductSkinImages leaves this set: it unloads the entries but does not take them out of
// the map.
std::atomic<bool> registered{false};
MCriticalSection registerLock;
} // namespace

bool RegisterProductSkinImages()
{
    // Held over lookup and insertion together, so two threads cannot both find a name absent and
    // add it twice.
    MLockGuard guard(registerLock);
    MImageMap& map = MResourceRegistry::Get().images;
    bool added = false;
    for (const Embedded& image : kEmbedded)
        if (!FindImage(map, MString::FromCString(image.name)))
        {
            RegisterEmbeddedImages(map, image.name, image.begin, int32_t(image.end - image.begin));
            added = true;
        }
    // The exchange comes first so that it runs on every call; with the operands swapped, an added
    // image would skip it and leave the flag unset. A later call gives true only if it had to add
    // a name again.
    return !registered.exchange(true) || added;
}

void DecodeProductSkinAhead()
{
    MImageMap& map = MResourceRegistry::Get().images;
    // A name that is not in the map is skipped without an error.
    for (const Embedded& image : kEmbedded)
        if (MImageEntry* entry = FindImage(map, MString::FromCString(image.name)))
            entry->DecodeAhead();
}

void ReleaseProductSkinImages()
{
    MLockGuard guard(registerLock);
    MImageMap& map = MResourceRegistry::Get().images;
    for (const Embedded& image : kEmbedded)
        if (MImageEntry* entry = FindImage(map, MString::FromCString(image.name)))
            entry->Unload();
}

bool ProductSkinImagesRegistered()
{
    return registered.load();
}

const ProductSkinImage* FindProductSkinImage(const char* name)
{
    // Before registration even a name from the table gives null.
    if (!ProductSkinImagesRegistered())
        return nullptr;
    int32_t count = 0;
    const ProductSkinImage* images = GetProductSkinImages(count);
    // The result points into the constant table, so the caller must not free it.
    for (const ProductSkinImage& image : std::span(images, size_t(count)))
        if (strcasecmp(image.name, name) == 0)
            return &image;
    return nullptr;
}
