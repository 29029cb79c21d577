// Replays the image reader fuzz targets' regression corpora through the same entry functions.

#include "fuzz/ImageFuzz.h"
#include "support/FuzzCorpus.h"

TEST(FuzzCorpus, ImageReaders)
{
    thrumwell::test::ReplayFuzzCorpus("png_image", thrumwell::fuzz::ReadPNGImage);
    thrumwell::test::ReplayFuzzCorpus("jpeg_image", thrumwell::fuzz::ReadJPEGImage);
    thrumwell::test::ReplayFuzzCorpus("tga_image", thrumwell::fuzz::ReadTGAImage);
    thrumwell::test::ReplayFuzzCorpus("mimg_image", thrumwell::fuzz::ReadMIMGImage);
}
