#pragma once

// The product's skin images as the editor asks for them: name, size and frame count. The
// artwork is drawn at build time (product/skin) and embedded in the MIMG form; registration
// puts every image into the process-wide image map under its name.

#include <cstdint>

// What the skin maker draws into an image.
enum class ProductSkinArt : uint8_t
{
    Background,
    Knob,
    PowerSwitch,
    LowPassButton,
    LeftArrow,
    RightArrow,
    Meter
};

struct ProductSkinImage
{
    const char* name;
    int32_t width, height;
    int32_t frames;
    bool vertical; // frames stacked top to bottom, else side by side
    ProductSkinArt art;
};

// Every image once, in registration order: name (also the embedded symbol's), width, height,
// frames, vertical, art. Knob strips hold square frames top to bottom, the buttons and
// switches two frames, the meter strip 16 frames side by side.
#define THRUMWELL_PRODUCT_SKIN_IMAGES(X)                                                                     \
    X(KNOBA, 128, 7808, 61, true, Knob)                                                                      \
    X(KNOBB, 85, 5185, 61, true, Knob)                                                                       \
    X(KNOBC, 257, 15163, 59, true, Knob)                                                                     \
    X(L, 45, 90, 2, true, LeftArrow)                                                                         \
    X(LP, 96, 192, 2, true, LowPassButton)                                                                   \
    X(metr, 864, 73, 16, false, Meter)                                                                       \
    X(plugin, 1600, 1280, 1, true, Background)                                                               \
    X(R, 45, 90, 2, true, RightArrow)                                                                        \
    X(SWITCH, 105, 210, 2, true, PowerSwitch)

// The nine images in registration order.
const ProductSkinImage* GetProductSkinImages(int32_t& count);
// Registers the images once per process; true on the call that registered them.
bool RegisterProductSkinImages();
// Starts decoding every registered skin image on workers (the editor paints them all); an
// editor's build and window take about as long as the largest strip's decoding.
void DecodeProductSkinAhead();
// Forgets the decoded skin images (and their scaled copies): the last instance has gone, and a
// host keeps the library loaded. The next editor decodes them again, ahead, as the first did.
void ReleaseProductSkinImages();
bool ProductSkinImagesRegistered();
// The image registered under the name (case ignored), or null.
const ProductSkinImage* FindProductSkinImage(const char* name);
