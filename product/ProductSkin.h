#pragma once

// The product's skin images as the editor asks for them: name, size and frame count. The
// artwork is drawn at build time (product/skin) and embedded in the MIMG form; registration
// puts every image into the process-wide image map under its name.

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
bool ProductSkinImagesRegistered();
// The image registered under the name (case ignored), or null.
const ProductSkinImage* FindProductSkinImage(const char* name);
