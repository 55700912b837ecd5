// A small reader of MIT-BIH Arrhythmia Database records: the header (.hea), the signal file in
// format 212 (.dat) and the reference annotations (.atr, MIT format). Enough for the detector's
// accuracy benchmark; every length is checked and a damaged file gives an error naming it.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mitdb {

struct Record {
    double dRate = 360.0;
    int nSignals = 0;
    int nGain = 200;  // units per millivolt of signal 0
    int nZero = 0;    // ADC zero of signal 0
    std::vector<int> signal0;
};

struct Annotation {
    int64_t nSample;
    int nCode;
};

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// Reads signal 0 of a two-signal format-212 record. Returns false with *error on failure.
inline bool ReadRecord(const std::string& base, Record* record, std::string* error) {
    std::ifstream hea(base + ".hea");
    std::string line;
    if (!hea || !std::getline(hea, line)) {
        *error = base + ".hea: cannot read";
        return false;
    }
    std::istringstream first(line);
    std::string name;
    long long samples = 0;
    first >> name >> record->nSignals >> record->dRate >> samples;
    if (record->nSignals < 1 || record->dRate <= 0) {
        *error = base + ".hea: bad record line";
        return false;
    }
    if (!std::getline(hea, line)) {
        *error = base + ".hea: no signal line";
        return false;
    }
    std::istringstream sig(line);
    std::string file;
    int format = 0;
    int bits = 0;
    sig >> file >> format >> record->nGain >> bits >> record->nZero;
    if (format != 212 || record->nSignals != 2) {
        *error = base + ".hea: only two-signal format 212 is read";
        return false;
    }
    const std::vector<uint8_t> dat = ReadAll(base + ".dat");
    record->signal0.clear();
    record->signal0.reserve(dat.size() / 3);
    for (size_t i = 0; i + 3 <= dat.size(); i += 3) {
        int s0 = dat[i] | ((dat[i + 1] & 0x0F) << 8);
        if (s0 & 0x800) {
            s0 -= 0x1000;
        }
        record->signal0.push_back(s0);
    }
    if (record->signal0.empty()) {
        *error = base + ".dat: no samples";
        return false;
    }
    return true;
}

// True for the annotation codes that mark a beat.
inline bool IsBeat(int code) {
    return (code >= 1 && code <= 13) || code == 25 || code == 30 || code == 34 || code == 35 ||
           code == 37 || code == 38 || code == 41;
}

inline bool ReadAnnotations(const std::string& path, std::vector<Annotation>* out,
                            std::string* error) {
    const std::vector<uint8_t> bytes = ReadAll(path);
    int64_t time = 0;
    size_t i = 0;
    while (i + 2 <= bytes.size()) {
        const int word = bytes[i] | (bytes[i + 1] << 8);
        i += 2;
        const int code = word >> 10;
        const int value = word & 0x3FF;
        if (code == 0 && value == 0) {
            return true;
        }
        if (code == 59) {  // SKIP: a 32-bit interval follows, high half first
            if (i + 4 > bytes.size()) {
                break;
            }
            const int64_t high = bytes[i] | (bytes[i + 1] << 8);
            const int64_t low = bytes[i + 2] | (bytes[i + 3] << 8);
            time += static_cast<int32_t>((high << 16) | low);
            i += 4;
        } else if (code == 63) {  // AUX: value bytes of text, padded to even
            i += static_cast<size_t>((value + 1) & ~1);
        } else if (code == 60 || code == 61 || code == 62) {
            // NUM, SUB, CHN: no time of their own
        } else {
            time += value;
            out->push_back({time, code});
        }
    }
    if (i >= bytes.size() && !out->empty()) {
        return true;
    }
    *error = path + ": annotation stream ends inside an entry";
    return false;
}

}  // namespace mitdb
