#include "product/ProductSkin.h"


namespace
{
// Knob strips hold square frames top to bottom, the buttons and switches two frames, the
// meter strip 16 frames side by side.
const ProductSkinImage kImages[] = {
    {"KNOBA", 128, 7808, 61, true},  {"KNOBB", 85, 5185, 61, true}, {"KNOBC", 257, 15163, 59, true},
    {"L", 45, 90, 2, true},          {"LP", 96, 192, 2, true},      {"metr", 864, 73, 16, false},
    {"plugin", 1600, 1280, 1, true}, {"R", 45, 90, 2, true},        {"SWITCH", 105, 210, 2, true},
};

} // namespace

const ProductSkinImage* GetProductSkinImages(int32_t& count)
{
    count = int32_t(sizeof(kImages) / sizeof(kImages[0]));
    return kImages;
}
