#pragma once

// The product's skin images as the editor asks for them: name, size and frame count. The
// artwork and its decoder come with the editor; until then the table is what is registered.

#include <cstdint>

struct ProductSkinImage
{
    const char* name;
    int32_t width, height;
    int32_t frames;
    bool vertical; // frames stacked top to bottom, else side by side
};

// The nine images in registration order.
const ProductSkinImage* GetProductSkinImages(int32_t& count);
// Registers the images once per process; true on the call that registered them.
bool RegisterProductSkinImages();
// The image registered under the name (case ignored), or null.
const ProductSkinImage* FindProductSkinImage(const char* name);
