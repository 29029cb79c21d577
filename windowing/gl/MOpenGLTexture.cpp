/*
 * Turns bitmaps and alpha masks into GL textures, caching one texture on each image and sending
 * pixels again when the image has changed or is needed for another use. A request goes through Get
 * to CreateDescriptor, which decides whether the cached texture is still current, then to an
 * upload routine, and ends in FinishUpload, which checks for errors and sets filtering and
 * wrapping. Rectangles cut from a picture become sub-textures, kept sorted by key and owned by the
 * picture's texture. Construction and upload need a current GL context; destruction does not, as
 * it only queues the name in the shared state.
 */
#include "windowing/gl/MOpenGLTexture.h"

#include "core/errors/MException.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "windowing/gl/MOpenGLCalls.h"
#include "windowing/gl/MOpenGLShared.h"

#include <algorithm>
#include <memory>
#include <vector>

// Counts uploads begun, not uploads that succeeded; a bitmap that is retried with padding counts
// once.
int32_t MOpenGLTexture::uploadCount = 0;

namespace
{
// The power of two at or above v.
int32_t PowerOfTwo(int32_t v)
{
    // For 5 this runs 1, 2, 4 and stops at 8; 4 stays 4, and zero or less gives 1.
    int32_t p = 1;
    while (p < v)
        p *= 2;
    return p;
}
} // namespace

MOpenGLTexture::MOpenGLTexture()
{
    glGenTextures(1, &name);
    MOpenGLShared& shared = GetOpenGLShared();
    std::lock_guard<std::mutex> lock(shared.registryLock);
    // Appending keeps creation order, which ReleaseOpenGL relies on when it searches from the back
    // for the newest texture.
    shared.registry.push_back(this);
}

// Each lock is held in its own block and released before the sub-textures are deleted: their
// destructors take the same two locks, and std::mutex is not recursive, so holding one here would
// deadlock.
MOpenGLTexture::~MOpenGLTexture()
{
    MOpenGLShared& shared = GetOpenGLShared();
    {
        std::lock_guard<std::mutex> lock(shared.registryLock);
        auto it = std::find(shared.registry.begin(), shared.registry.end(), this);
        // The entry can already be gone, because ReleaseOpenGL clears the registry once only
        // sub-textures are left in it.
        if (it != shared.registry.end())
            shared.registry.erase(it);
    }
    {
        // The name is deleted by the next context activation on the GUI thread.
        std::lock_guard<std::mutex> lock(shared.pendingLock);
        // Without a global context no later activation needs the name, so it is not queued.
        if (shared.globalContext && name)
            shared.pendingDeletions.push_back(name);
    }
    for (MOpenGLTexture* sub : subTextures)
        delete sub;
    subTextures.clear();
}

MImage* MOpenGLTexture::GetOwner() const
{
    // A sub-texture belongs to its parent texture and not to an image, so it reports no owner.
    return subTexture ? nullptr : owner;
}

// Strict order by left, top, right, then bottom: {0,0,9,9} comes before {0,5,3,3} because left
// ties and 0 < 5. Both binary searches below depend on this one order.
bool MOpenGLTexture::KeyLess(const MRect& a, const MRect& b)
{
    if (a.left != b.left)
        return a.left < b.left;
    if (a.top != b.top)
        return a.top < b.top;
    if (a.right != b.right)
        return a.right < b.right;
    return a.bottom < b.bottom;
}

int32_t MOpenGLTexture::FindSubTexture(const std::vector<MOpenGLTexture*>& list, const MRect& key)
{
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [](const MOpenGLTexture* t, const MRect& k) { return KeyLess(t->key, k); });
    // The search yields the first key not less than the wanted one, which may be a different
    // rectangle, hence the equality test.
    return it != list.end() && (*it)->key == key ? int32_t(it - list.begin()) : -1;
}

int32_t MOpenGLTexture::AddSubTexture(std::vector<MOpenGLTexture*>& list, MOpenGLTexture* texture)
{
    auto it = std::lower_bound(list.begin(), list.end(), texture->key,
                               [](const MOpenGLTexture* t, const MRect& k) { return KeyLess(t->key, k); });
    // Inserting at the lower bound keeps the list sorted for FindSubTexture. Duplicates are not
    // rejected here; Get looks the key up first.
    return int32_t(list.insert(it, texture) - list.begin());
}

// Returns true when the texture needs new pixels. False has two meanings told apart by out: set,
// the cached texture is current; left untouched, the image is empty or no texture could be made.
// Callers therefore start with a null pointer.
bool MOpenGLTexture::CreateDescriptor(MImage& image, MOpenGLTexture*& out)
{
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return false;
    auto* texture = static_cast<MOpenGLTexture*>(image.GetTexture());
    if (texture && !image.IsChanged() && texture->version == image.GetVersion())
    {
        out = texture;
        return false;
    }
    image.ClearChanged();
    if (!texture)
    {
        try
        {
            texture = new MOpenGLTexture();
        }
        catch (const MException&)
        {
            return false;
        }
        catch (...)
        {
            MTraceSystemException("MOpenGLTexture::CreateDescriptor");
            return false;
        }
        texture->owner = &image;
        image.SetTexture(texture);
    }
    out = texture;
    texture->version = image.GetVersion();
    // Edges are inclusive: a 64 x 32 image gets {0, 0, 63, 31}.
    texture->key = MRect{0, 0, image.GetWidth() - 1, image.GetHeight() - 1};
    texture->flags &= uint8_t(~Uploaded);
    // The cut-outs hold pixels of the old version. Pointers to them from earlier Get calls are
    // invalid after this.
    for (MOpenGLTexture* sub : texture->subTextures)
        delete sub;
    texture->subTextures.clear();
    return true;
}

MOpenGLTexture* MOpenGLTexture::CreateTexture(MBitmap& bitmap, bool pattern)
{
    MOpenGLTexture* texture = nullptr;
    const bool described = CreateDescriptor(bitmap, texture);
    if (!texture)
        return nullptr;
    // A picture padded for clamping differs from one resampled for repeating: a texture
    // asked for with the other use is uploaded again (with any size allowed the picture is the
    // same and only the wrap mode, set per draw, differs).
    const bool otherUse = ((texture->flags & Pattern) != 0) != pattern &&
                          (texture->textureWidth != texture->imageWidth ||
                           texture->textureHeight != texture->imageHeight);
    // The Uploaded test matters when Get refreshed the descriptor only to hang cut-outs on it: the
    // version then matches although the whole picture was never sent.
    if (!described && (texture->flags & Uploaded) && !otherUse)
        return texture;
    try
    {
        texture->bitmap = &bitmap;
        UploadBitmap(texture, bitmap, pattern);
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MOpenGLTexture::Get (create texture)");
    }
    return texture;
}

// A full picture, or a plain part of one that fits the size limit, uses the whole texture and
// leaves source alone. A repeated part needs a texture of its own, since GL repeats whole
// textures, and so does a part of an oversized picture.
MOpenGLTexture* MOpenGLTexture::Get(MBitmap& bitmap, MRect& source, MDrawerOpenGL*, bool pattern)
{
    try
    {
        const MOpenGLShared& shared = GetOpenGLShared();
        if (source.left == 0 && source.top == 0 && source.right == bitmap.GetWidth() - 1 &&
            source.bottom == bitmap.GetHeight() - 1)
            return CreateTexture(bitmap, pattern);
        if (!pattern && bitmap.GetWidth() <= shared.maxTextureSize && bitmap.GetHeight() <= shared.maxTextureSize)
            return CreateTexture(bitmap, false);
        MOpenGLTexture* own = nullptr;
        // The result is ignored because the whole picture is not uploaded here; the call supplies
        // the parent and drops outdated cut-outs.
        CreateDescriptor(bitmap, own);
        if (!own)
            return nullptr;
        if (source.IsEmpty())
            return nullptr;
        const int32_t index = FindSubTexture(own->subTextures, source);
        MOpenGLTexture* sub = nullptr;
        if (index >= 0)
            sub = own->subTextures[size_t(index)];
        else
        {
            sub = new MOpenGLTexture();
            sub->subTexture = true;
            sub->bitmap = &bitmap;
            sub->key = source;
            // Listed before the copying and uploading, which can throw, so the parent already owns
            // it.
            AddSubTexture(own->subTextures, sub);
            MBitmap part(MSize{int32_t(source.Width()), int32_t(source.Height())});
            MRect whole{0, 0, part.GetWidth() - 1, part.GetHeight() - 1};
            part.CopyRect(whole, bitmap, MPoint{source.left, source.top});
            part.SetFlags(uint8_t(part.GetFlags() & ~MImage::FlagSharp));
            UploadBitmap(sub, part, pattern);
        }
        // The caller's rectangle moves into the cut-out's coordinates: {100, 50, 163, 81} becomes
        // {0, 0, 63, 31}.
        if (!pattern)
            source = MRect{0, 0, sub->imageWidth - 1, sub->imageHeight - 1};
        return sub;
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MOpenGLTexture::Get");
    }
    return nullptr;
}

MOpenGLTexture* MOpenGLTexture::Get(MAlphaMask& mask, MDrawerOpenGL*)
{
    MOpenGLTexture* texture = nullptr;
    // False covers both a current texture and a failure, where texture is still null.
    if (!CreateDescriptor(mask, texture))
        return texture;
    try
    {
        texture->mask = &mask;
        UploadAlphaMask(texture, mask);
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MOpenGLTexture::Get (create texture alphamask)");
    }
    return texture;
}

void MOpenGLTexture::UploadBitmap(MOpenGLTexture* texture, const MBitmap& bitmap, bool pattern)
{
    MOpenGLShared& shared = GetOpenGLShared();
    ++uploadCount;
    texture->flags = uint8_t((texture->flags | Uploaded) & ~(Sharp | Pattern));
    if (bitmap.GetFlags() & MImage::FlagSharp)
        texture->flags |= Sharp;
    if (pattern)
        texture->flags |= Pattern;
    glBindTexture(GL_TEXTURE_2D, texture->name);
    texture->imageWidth = texture->textureWidth = bitmap.GetWidth();
    texture->imageHeight = texture->textureHeight = bitmap.GetHeight();
    texture->uMax = texture->vMax = 1.0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // An error another call left behind must not count as this upload's failure.
    DrainGLErrors();
    if (shared.nonPowerOfTwo)
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bitmap.GetWidth(), bitmap.GetHeight(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     bitmap.GetPixels());
        if (glGetError() == GL_NO_ERROR)
        {
            FinishUpload(texture, pattern);
            return;
        }
        // This switch is process-wide: later bitmap uploads go straight to padding until
        // ReleaseOpenGL sets it back.
        shared.nonPowerOfTwo = false;
    }
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    // Sizes 1 and 2 are powers of two already; 100 x 48 becomes 128 x 64.
    texture->textureWidth = width >= 3 ? PowerOfTwo(width) : width;
    texture->textureHeight = height >= 3 ? PowerOfTwo(height) : height;
    MBitmap padded;
    if (pattern)
        padded.ScaleFrom(bitmap, MSize{texture->textureWidth, texture->textureHeight}, 1);
    else
    {
        // The picture sits in the top left corner and its last column and row are repeated
        // outwards, so linear filtering at the edge blends with the same colour.
        padded.SetSizeForOverwrite(MSize{texture->textureWidth, texture->textureHeight});
        for (int32_t y = 0; y < texture->textureHeight; ++y)
        {
            const MColor* row = &bitmap.Pixel(0, std::min(y, height - 1));
            MColor* out = &padded.Pixel(0, y);
            std::copy(row, row + width, out);
            std::fill(out + width, out + texture->textureWidth, row[width - 1]);
        }
        // Texture coordinates must stop where the picture ends: 100 of 128 gives 0.78125 and 48 of
        // 64 gives 0.75. The scaled pattern fills its texture and keeps 1.0.
        texture->uMax = double(width) / texture->textureWidth;
        texture->vMax = double(height) / texture->textureHeight;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->textureWidth, texture->textureHeight, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, padded.GetPixels());
    FinishUpload(texture, pattern);
}

void MOpenGLTexture::UploadAlphaMask(MOpenGLTexture* texture, const MAlphaMask& mask)
{
    ++uploadCount;
    texture->flags = uint8_t((texture->flags | Uploaded) & ~(Sharp | Pattern));
    if (mask.GetFlags() & MImage::FlagSharp)
        texture->flags |= Sharp;
    glBindTexture(GL_TEXTURE_2D, texture->name);
    const int32_t width = mask.GetWidth(), height = mask.GetHeight();
    texture->imageWidth = width;
    texture->imageHeight = height;
    // Masks are padded whatever nonPowerOfTwo says. The minimum of 4 makes every
    // one-byte-per-pixel row a multiple of the unpack alignment set below; a width of 3 gives 4,
    // and 5 gives 8.
    texture->textureWidth = std::max(PowerOfTwo(width), 4);
    texture->textureHeight = std::max(PowerOfTwo(height), 4);
    texture->uMax = double(width) / texture->textureWidth;
    texture->vMax = double(height) / texture->textureHeight;
    std::vector<uint8_t> buffer(size_t(texture->textureWidth) * size_t(texture->textureHeight));
    for (int32_t y = 0; y < texture->textureHeight; ++y)
    {
        const uint8_t* row = mask.Row(std::min(y, height - 1));
        uint8_t* out = buffer.data() + size_t(y) * size_t(texture->textureWidth);
        std::copy(row, row + width, out);
        std::fill(out + width, out + texture->textureWidth, row[width - 1]);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    DrainGLErrors();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, texture->textureWidth, texture->textureHeight, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, buffer.data());
    FinishUpload(texture, false);
}

// Expects the texture still bound and the error of the last glTexImage2D unread. It unbinds on
// both ways out and throws on an error, which the Get and CreateTexture callers catch.
void MOpenGLTexture::FinishUpload(MOpenGLTexture* texture, bool pattern)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        glBindTexture(GL_TEXTURE_2D, 0);
        MString text("Error loading OpenGL texture: ");
        text.Append(GLErrorText(error));
        throw MException(MString(), text);
    }
    (void)texture;
    // GL's default minifying filter expects mipmaps; with only level 0 loaded the texture would
    // count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = pattern ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glBindTexture(GL_TEXTURE_2D, 0);
}
