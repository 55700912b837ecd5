// Little-endian byte helpers of the store files. Writers advance a cursor over a block of fixed
// capacity and remember when a value did not fit; readers advance a cursor over a byte range and
// say whether the value was there. No struct is ever cast onto outside bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vexacore::store {

inline uint16_t LoadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Writes into a block of fixed capacity. Once a value does not fit, nothing more is written and
// Overflowed() stays true.
class CByteWriter {
  public:
    CByteWriter(uint8_t* data, std::size_t capacity) : m_pData(data), m_nCapacity(capacity) {}

    bool PutU8(uint8_t v) { return PutBytes(&v, 1); }
    bool PutU16(uint16_t v) {
        uint8_t b[2];
        StoreU16(b, v);
        return PutBytes(b, 2);
    }
    bool PutU32(uint32_t v) {
        uint8_t b[4];
        StoreU32(b, v);
        return PutBytes(b, 4);
    }
    bool PutBytes(const void* bytes, std::size_t n) {
        if (m_bOverflow || n > m_nCapacity - m_nPos) {
            m_bOverflow = true;
            return false;
        }
        if (n > 0) {
            std::memcpy(m_pData + m_nPos, bytes, n);
        }
        m_nPos += n;
        return true;
    }
    // UTF-16 units, little-endian, in one step.
    bool PutUnits(const char16_t* units, std::size_t n) {
        if (m_bOverflow || n > (m_nCapacity - m_nPos) / 2) {
            m_bOverflow = true;
            return false;
        }
        uint8_t* out = m_pData + m_nPos;
        for (std::size_t i = 0; i < n; ++i) {
            out[2 * i] = static_cast<uint8_t>(units[i]);
            out[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
        }
        m_nPos += 2 * n;
        return true;
    }
    // Overwrites four bytes already written.
    void PatchU32(std::size_t at, uint32_t v) {
        if (!m_bOverflow && at + 4 <= m_nPos) {
            StoreU32(m_pData + at, v);
        }
    }

    std::size_t Position() const { return m_nPos; }
    bool Overflowed() const { return m_bOverflow; }
    uint8_t* Data() const { return m_pData; }

  private:
    uint8_t* m_pData;
    std::size_t m_nCapacity;
    std::size_t m_nPos = 0;
    bool m_bOverflow = false;
};

// Reads from a byte range. A value that is not wholly inside the range is not read.
class CByteReader {
  public:
    CByteReader(const uint8_t* data, std::size_t size, std::size_t pos = 0)
        : m_pData(data), m_nSize(size), m_nPos(pos > size ? size : pos) {}

    bool Has(std::size_t n) const { return n <= m_nSize - m_nPos; }
    bool GetU16(uint16_t& v) {
        if (!Has(2)) {
            return false;
        }
        v = LoadU16(m_pData + m_nPos);
        m_nPos += 2;
        return true;
    }
    bool GetU32(uint32_t& v) {
        if (!Has(4)) {
            return false;
        }
        v = LoadU32(m_pData + m_nPos);
        m_nPos += 4;
        return true;
    }
    bool Skip(std::size_t n) {
        if (!Has(n)) {
            return false;
        }
        m_nPos += n;
        return true;
    }
    // The next n bytes, or null when they are not all there; the cursor moves past them.
    const uint8_t* Take(std::size_t n) {
        if (!Has(n)) {
            return nullptr;
        }
        const uint8_t* p = m_pData + m_nPos;
        m_nPos += n;
        return p;
    }

    std::size_t Position() const { return m_nPos; }
    std::size_t Size() const { return m_nSize; }

  private:
    const uint8_t* m_pData;
    std::size_t m_nSize;
    std::size_t m_nPos;
};

}  // namespace vexacore::store
