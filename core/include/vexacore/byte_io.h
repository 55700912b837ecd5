// Little-endian byte input and output, the one set of helpers for every format the system
// reads and writes (table files, SCP-ECG, HES, TCP messages, recorder frames, the analysis
// records).
//
// - LoadU16 ... StoreI32: a value at a place whose bytes the caller has checked.
// - CByteReader: a cursor over a byte range; every read advances it and says whether the bytes
//   were there (a value that is not wholly inside the range is not read, and the cursor stays).
// - CByteWriter: a cursor over a block of fixed capacity; once a value does not fit, nothing
//   more is written and Overflowed() stays true.
// - AppendU16 ... AppendI32: a value added at the end of a growing byte vector.
// - LoadUnits, StoreUnits, AppendUnits: UTF-16 text as little-endian 16-bit units (no byte-order
//   mark, no terminator).
// No struct is ever cast onto outside bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vexacore {

inline uint16_t LoadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t LoadI16(const uint8_t* p) {
    return static_cast<int16_t>(LoadU16(p));
}
inline uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t LoadI32(const uint8_t* p) {
    return static_cast<int32_t>(LoadU32(p));
}

inline uint64_t LoadU64(const uint8_t* p) {
    return static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}

inline void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreI16(uint8_t* p, int16_t v) {
    StoreU16(p, static_cast<uint16_t>(v));
}
inline void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    p[2] = static_cast<uint8_t>((v >> 16) & 0xFF);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void StoreI32(uint8_t* p, int32_t v) {
    StoreU32(p, static_cast<uint32_t>(v));
}
inline void StoreU64(uint8_t* p, uint64_t v) {
    StoreU32(p, static_cast<uint32_t>(v & 0xFFFFFFFFu));
    StoreU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// n UTF-16 units from 2n bytes, and back.
inline void LoadUnits(const uint8_t* p, std::size_t n, char16_t* units) {
    for (std::size_t i = 0; i < n; ++i) {
        units[i] = static_cast<char16_t>(LoadU16(p + 2 * i));
    }
}
inline void StoreUnits(uint8_t* p, const char16_t* units, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        StoreU16(p + 2 * i, static_cast<uint16_t>(units[i]));
    }
}

inline void AppendU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void AppendI16(std::vector<uint8_t>& out, int16_t v) {
    AppendU16(out, static_cast<uint16_t>(v));
}
inline void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    AppendU16(out, static_cast<uint16_t>(v & 0xFFFF));
    AppendU16(out, static_cast<uint16_t>(v >> 16));
}
inline void AppendI32(std::vector<uint8_t>& out, int32_t v) {
    AppendU32(out, static_cast<uint32_t>(v));
}
inline void AppendUnits(std::vector<uint8_t>& out, std::u16string_view units) {
    const std::size_t at = out.size();
    out.resize(at + 2 * units.size());
    StoreUnits(out.data() + at, units.data(), units.size());
}

// Reads from a byte range.
class CByteReader {
  public:
    CByteReader(const uint8_t* data, std::size_t size, std::size_t pos = 0)
        : m_pData(data), m_nSize(size), m_nPos(pos > size ? size : pos) {}

    // Whether n more bytes are there.
    bool Has(std::size_t n) const { return n <= m_nSize - m_nPos; }
    std::size_t Left() const { return m_nSize - m_nPos; }
    std::size_t Position() const { return m_nPos; }
    std::size_t Size() const { return m_nSize; }
    // The byte at the cursor (only meaningful when Has(1) or to name the place).
    const uint8_t* Here() const { return m_pData + m_nPos; }
    // Moves to a place inside the range (the end at most).
    void Seek(std::size_t pos) { m_nPos = pos > m_nSize ? m_nSize : pos; }

    bool GetU8(uint8_t& v) {
        if (!Has(1)) {
            return false;
        }
        v = m_pData[m_nPos++];
        return true;
    }
    bool GetU16(uint16_t& v) {
        if (!Has(2)) {
            return false;
        }
        v = LoadU16(m_pData + m_nPos);
        m_nPos += 2;
        return true;
    }
    bool GetI16(int16_t& v) {
        if (!Has(2)) {
            return false;
        }
        v = LoadI16(m_pData + m_nPos);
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
    bool GetI32(int32_t& v) {
        if (!Has(4)) {
            return false;
        }
        v = LoadI32(m_pData + m_nPos);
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

  private:
    const uint8_t* m_pData;
    std::size_t m_nSize;
    std::size_t m_nPos;
};

// Writes into a block of fixed capacity.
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
    // Takes the next n bytes for the caller to fill; nullptr (and overflowed) when they do not
    // fit.
    uint8_t* Take(std::size_t n) {
        if (m_bOverflow || n > m_nCapacity - m_nPos) {
            m_bOverflow = true;
            return nullptr;
        }
        uint8_t* taken = m_pData + m_nPos;
        m_nPos += n;
        return taken;
    }
    // UTF-16 units, little-endian, in one step.
    bool PutUnits(const char16_t* units, std::size_t n) {
        if (m_bOverflow || n > (m_nCapacity - m_nPos) / 2) {
            m_bOverflow = true;
            return false;
        }
        StoreUnits(m_pData + m_nPos, units, n);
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

}  // namespace vexacore
