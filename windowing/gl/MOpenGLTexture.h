#pragma once

// A GL texture cached on the image it shows: an image's own texture lives in the image's
// texture slot and owns the sub-textures cut out of the same image (patterns and pictures
// larger than the maximum texture size), sorted by their source rectangle.
//
// A texture is built again when the image's content version differs from the one it was
// uploaded from (every change of pixels or size, masks refilled in place included). Textures
// are made and uploaded on the GUI thread inside a frame; they may be destroyed on any thread
// (an image dropped by a worker): the destructor touches GL only through the pending-deletion
// list and leaves the texture registry under its lock.

#include "graphics/images/MImage.h"
#include "graphics/raster/MRect.h"

#include <cstdint>
#include <vector>

class MAlphaMask;
class MBitmap;
class MDrawerOpenGL;

class MOpenGLTexture : public MImageAttachment
{
public:
    enum Flags : uint8_t
    {
        Uploaded = 1,
        Sharp = 2,   // enlarged with nearest filtering
        Pattern = 4, // the picture was made to repeat (resampled to the power-of-two size)
    };

    MOpenGLTexture();
    ~MOpenGLTexture() override;

    // The texture to draw the source rectangle of the bitmap with, or null. May rewrite
    // source to the sub-texture's own rectangle (see the .cpp).
    static MOpenGLTexture* Get(MBitmap& bitmap, MRect& source, MDrawerOpenGL* drawer, bool pattern);
    static MOpenGLTexture* Get(MAlphaMask& mask, MDrawerOpenGL* drawer);

    // Puts the image's own texture in out (made when missing); true when it was (re)described
    // and must be uploaded.
    static bool CreateDescriptor(MImage& image, MOpenGLTexture*& out);
    static MOpenGLTexture* CreateTexture(MBitmap& bitmap, bool pattern);
    static void UploadBitmap(MOpenGLTexture* texture, const MBitmap& bitmap, bool pattern);
    static void UploadAlphaMask(MOpenGLTexture* texture, const MAlphaMask& mask);
    // Throws "Error loading OpenGL texture: ..." when GL reports an error; otherwise sets
    // filtering and wrapping.
    static void FinishUpload(MOpenGLTexture* texture, bool pattern);
    static int32_t FindSubTexture(const std::vector<MOpenGLTexture*>& list, const MRect& key);
    static int32_t AddSubTexture(std::vector<MOpenGLTexture*>& list, MOpenGLTexture* texture);
    // Key order: left, top, right, bottom.
    static bool KeyLess(const MRect& a, const MRect& b);
    // The owning image of an image's own texture (null for a sub-texture).
    MImage* GetOwner() const;

    MImage* owner = nullptr; // the image whose slot holds this texture (own textures)
    MBitmap* bitmap = nullptr;
    MAlphaMask* mask = nullptr;
    uint32_t name = 0;
    uint8_t flags = 0;
    bool subTexture = false;
    uint32_t version = 0;
    int32_t imageWidth = 0, imageHeight = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    double uMax = 1.0, vMax = 1.0;
    MRect key{0, 0, -1, -1};
    std::vector<MOpenGLTexture*> subTextures;
    // Uploads made (the tests count them).
    static int32_t uploadCount;
};
