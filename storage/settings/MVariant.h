#pragma once

// The typed value of settings trees: an integer of one of four widths, a single or double
// precision number, a text, or a byte block that may be stored zlib-compressed. Every kind
// converts to every other, so a value written as text and the same value written as a
// number read alike. The empty variant is an empty text. The byte-block operations live in
// MVariantBuffer.cpp, the binary form beside its reader in MBXData.cpp.

#include "core/text/MString.h"
#include "storage/settings/MXMLText.h"

#include <cstdint>
#include <cstring>

class MBuffer;
class MStream;
class MBXData;
class MBXWriter;

class MVariant
{
public:
    enum Kind : int32_t
    {
        Int64 = 0,
        Int32 = 1,
        Int16 = 2,
        Int8 = 3,
        Float = 4,
        Double = 5,
        Text = 6,
        Bytes = 7,
    };

    MVariant() = default;
    MVariant(const MVariant& other);
    MVariant& operator=(const MVariant& other);
    ~MVariant();

    void SetInt64(int64_t value);
    void SetInt(int32_t value);
    void SetInt16(int16_t value);
    void SetInt8(int8_t value);
    void SetFloat(float value);
    void SetDouble(double value);
    void SetText(const MString& text);
    // A byte block copied as it is; compressed marks its bytes as a zlib stream.
    void SetBlock(const void* data, int64_t size, bool compressed);

    int32_t GetKind() const { return m_kind; }
    bool IsCompressed() const { return m_kind == Bytes && m_compressed != 0; }
    // The block of a byte-block variant, else null.
    const MBuffer* GetBlock() const { return Block(); }
    // The text of a text variant (empty for the other kinds); valid while the variant is unchanged.
    MTextRef GetText() const { return m_text.Ref(); }

    void Swap(MVariant& other) noexcept;

    // TakeNumberMBX for a 'd' code: the number of nearly every stored parameter.
    void TakeDoubleMBX(const uint8_t* bytes) noexcept
    {
        m_kind = Double;
        std::memcpy(&m_value.d, bytes, 8);
    }
    // A new variant takes the number of a fixed-width code of the binary form ('1', '2', '4',
    // '8', 'f', 'd') from the bytes after the code, which the caller has checked are there;
    // false, with nothing changed, for the other codes. ReadMBX without the call and checks.
    bool TakeNumberMBX(uint8_t code, const uint8_t* bytes) noexcept
    {
        switch (code)
        {
        case 'd':
            TakeDoubleMBX(bytes);
            return true;
        case '8':
            m_kind = Int64;
            std::memcpy(&m_value.i64, bytes, 8);
            return true;
        case '4':
            m_kind = Int32;
            m_value.i64 = 0;
            std::memcpy(&m_value.i32, bytes, 4);
            return true;
        case 'f':
            m_kind = Float;
            m_value.i64 = 0;
            std::memcpy(&m_value.f, bytes, 4);
            return true;
        case '2':
            m_kind = Int16;
            m_value.i64 = 0;
            m_value.i16 = int16_t(bytes[0] | (bytes[1] << 8));
            return true;
        case '1':
            m_kind = Int8;
            m_value.i64 = 0;
            m_value.i8 = int8_t(bytes[0]);
            return true;
        default:
            return false;
        }
    }

    // Back to the empty text; the block is returned.
    void Clear();
    // True for an empty block or an empty text; never for a number.
    bool IsEmpty() const;

    bool ToBool() const;
    int16_t ToInt16() const;
    int32_t ToInt() const;
    int64_t ToInt64() const;
    float ToFloat() const;
    // Inline for the stored numbers loads read by the thousand.
    double ToDouble() const { return m_kind == Double ? m_value.d : OtherToDouble(); }
    MString ToString() const;

    // Negative, 0 or positive as this orders before, with or after other.
    int32_t Compare(const MVariant& other) const;

    // A non-text becomes the text; a text gets the characters appended.
    void AppendText(MTextRef text);

    // Stores bytes as a byte block, zlib-compressed at level 100 when asked; a size below 1
    // leaves the empty text.
    void SetBuffer(const void* data, int64_t size, bool compress);
    // Writes the variant's bytes (decompressed where stored compressed; a text is read as
    // Base64 or hexadecimal) into stream, at most limit bytes; returns the count written.
    // Compressed bytes that inflate beyond maxInflated fail with "Decompressed data exceeds the
    // allowed size." before more than that is held.
    int64_t GetBuffer(MStream& stream, bool decompress, bool marked, int64_t limit,
                      int64_t maxInflated = INT64_MAX) const;

    // The typed value of the binary settings form.
    void WriteMBX(MBXWriter& writer) const;
    // Decodes the typed value whose code byte is at offset; returns the offset after it.
    int64_t ReadMBX(const MBXData& data, int64_t offset);

private:
    double OtherToDouble() const;
    // Block objects of byte-block variants.
    static MBuffer* NewBlockObject();
    static void FreeBlockObject(MBuffer* block);
    void ReleaseBlock();
    MBuffer* Block() const { return m_kind == Bytes ? m_value.block : nullptr; }
    // The rarer codes of ReadMBX; at is the offset after the code byte.
    int64_t ReadOtherMBX(const MBXData& data, int64_t at, uint8_t code);
    // Takes a block object made for this variant; the variant must be cleared.
    void TakeBlock(MBuffer* block, bool compressed);

    // Small, for the many attributes of a tree: a number or the block in one word, a short
    // text inside the value (see MXMLText). Only the member of the kind is meaningful.
    union {
        int64_t i64;
        int32_t i32;
        int16_t i16;
        int8_t i8;
        float f;
        double d;
        MBuffer* block;
    } m_value{};
    uint8_t m_kind = Text;
    uint8_t m_compressed = 0;
    MXMLText<22> m_text;
};
