/*
 * Expands the header's image list into a constant table, so the table and its count follow that
 * list with no second copy to maintain.
 */
#include "product/ProductSkin.h"

namespace
{
#define THRUMWELL_SKIN_IMAGE(name, width, height, frames, vertical, art)                                     \
    {#name, width, height, frames, vertical, ProductSkinArt::art},
const ProductSkinImage kImages[] = {THRUMWELL_PRODUCT_SKIN_IMAGES(THRUMWELL_SKIN_IMAGE)};
#undef THRUMWELL_SKIN_IMAGE
} // namespace

const ProductSkinImage* GetProductSkinImages(int32_t& count)
{
    count = int32_t(sizeof(kImages) / sizeof(kImages[0]));
    return kImages;
}
