// Builds SCP-ECG files byte by byte for reader tests: sections from their bodies, with correct
// lengths, pointer table and CRCs unless a test spoils them afterwards.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "vexacore/byte_io.h"
#include "vexacore/checksums.h"

namespace quorvi_test {

class ScpBytes {
  public:
    ScpBytes& U8(int v) {
        m_bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ScpBytes& U16(int v) {
        vexacore::AppendU16(m_bytes, static_cast<uint16_t>(v));
        return *this;
    }
    ScpBytes& U32(uint32_t v) {
        vexacore::AppendU32(m_bytes, v);
        return *this;
    }
    ScpBytes& Text(const std::string& s) {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    ScpBytes& Bytes(const std::vector<uint8_t>& b) {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    const std::vector<uint8_t>& Get() const { return m_bytes; }

  private:
    std::vector<uint8_t> m_bytes;
};

inline void PutLe16(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    vexacore::StoreU16(b.data() + at, static_cast<uint16_t>(v & 0xFFFF));
}
inline void PutLe32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    vexacore::StoreU32(b.data() + at, v);
}
inline uint32_t GetLe32(const std::vector<uint8_t>& b, std::size_t at) {
    return vexacore::LoadU32(b.data() + at);
}
inline uint16_t GetLe16(const std::vector<uint8_t>& b, std::size_t at) {
    return vexacore::LoadU16(b.data() + at);
}

// A whole file: sections by pointer-table position, in ascending order, contiguous after
// section 0. The file and section CRCs are correct.
inline std::vector<uint8_t> BuildScpFile(const std::map<int, std::vector<uint8_t>>& bodies,
                                         int entries = 12) {
    std::vector<uint8_t> file(6 + 16 + 10 * static_cast<std::size_t>(entries), 0);
    const std::size_t s0 = 6;
    PutLe16(file, s0 + 2, 0);
    PutLe32(file, s0 + 4, 16 + 10 * static_cast<uint32_t>(entries));
    file[s0 + 8] = 13;
    file[s0 + 9] = 13;
    for (int i = 0; i < 6; ++i) {
        file[s0 + 10 + static_cast<std::size_t>(i)] = static_cast<uint8_t>("SCPECG"[i]);
    }
    for (int k = 0; k < entries; ++k) {
        PutLe16(file, 22 + 10 * static_cast<std::size_t>(k), static_cast<uint32_t>(k));
    }
    PutLe32(file, 24, 16 + 10 * static_cast<uint32_t>(entries));
    PutLe32(file, 28, 7);
    for (const auto& [k, body] : bodies) {
        const std::size_t s = file.size();
        file.resize(s + 16, 0);
        PutLe16(file, s + 2, static_cast<uint32_t>(k));
        file[s + 8] = 13;
        file[s + 9] = 13;
        file.insert(file.end(), body.begin(), body.end());
        const auto length = static_cast<uint32_t>(16 + body.size());
        PutLe32(file, s + 4, length);
        if (k < entries) {
            PutLe32(file, 22 + 10 * static_cast<std::size_t>(k) + 2, length);
            PutLe32(file, 22 + 10 * static_cast<std::size_t>(k) + 6, static_cast<uint32_t>(s + 1));
        }
        PutLe16(file, s, vexacore::crypto_crc16_ymodem(file.data() + s + 2, length - 2));
    }
    PutLe16(file, s0, vexacore::crypto_crc16_ymodem(file.data() + s0 + 2, 16 + 10 * entries - 2));
    PutLe32(file, 2, static_cast<uint32_t>(file.size()));
    PutLe16(file, 0,
            vexacore::crypto_crc16_ymodem(file.data() + 2, static_cast<uint32_t>(file.size() - 2)));
    return file;
}

// Recomputes the file CRC after a test changed bytes.
inline void FixFileCrc(std::vector<uint8_t>& file) {
    PutLe16(file, 0, vexacore::crypto_crc16_ymodem(file.data() + 2, GetLe32(file, 2) - 2));
}

// Section 3 body: leads with the given codes, samples 1..n each.
inline std::vector<uint8_t> Section3(std::initializer_list<int> codes, int samples, int flags = 4) {
    ScpBytes b;
    b.U8(static_cast<int>(codes.size())).U8(flags);
    for (int code : codes) {
        b.U32(1).U32(static_cast<uint32_t>(samples)).U8(code);
    }
    return b.Get();
}

// Section 6 body, uncompressed: one vector of samples per lead position.
inline std::vector<uint8_t> Section6(const std::vector<std::vector<int16_t>>& leads,
                                     int multiplier = 500, int interval = 2000, int mode = 0,
                                     int bimodal = 0) {
    ScpBytes b;
    b.U16(multiplier).U16(interval).U8(mode).U8(bimodal);
    for (const auto& lead : leads) {
        b.U16(static_cast<int>(lead.size() * 2));
    }
    for (const auto& lead : leads) {
        for (int16_t v : lead) {
            b.U16(static_cast<uint16_t>(v));
        }
    }
    return b.Get();
}

// Packs a string of '0' and '1' (spaces ignored) into bytes, most significant bit first.
inline std::vector<uint8_t> Bits(const std::string& bits) {
    std::vector<uint8_t> out;
    int n = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') {
            continue;
        }
        if (n % 8 == 0) {
            out.push_back(0);
        }
        if (c == '1') {
            out.back() = static_cast<uint8_t>(out.back() | (0x80 >> (n % 8)));
        }
        ++n;
    }
    return out;
}

}  // namespace quorvi_test
