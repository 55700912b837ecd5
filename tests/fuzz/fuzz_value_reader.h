// Shared by the analysis fuzz targets: the input read as a stream of values, each past the end
// read as 0, so that any input makes a whole (if short) set of parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CFuzzValueReader {
  public:
    CFuzzValueReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    // Two bytes, low byte first, as a signed value.
    int Int16() {
        int16_t v = 0;
        if (m_nPos + 2 <= m_nSize) {
            std::memcpy(&v, m_pData + m_nPos, 2);
            m_nPos += 2;
        }
        return v;
    }
    int Byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
    bool Done() const { return m_nPos >= m_nSize; }

  private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};
