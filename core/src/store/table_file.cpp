#include "vexacore/table_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexacore/byte_io.h"
#include "vexacore/checksums.h"

namespace vexacore {

namespace {

// Patient record tags, in the order they are written.
enum PatientTag : uint16_t {
    kTagPatientNumber = 10,
    kTagIdNumber = 11,
    kTagFirstName = 12,
    kTagLastName = 13,
    kTagSpare1 = 14,
    kTagBirthDate = 15,
    kTagSpare2 = 16,
    kTagCity = 17,
    kTagPostalCode = 18,
    kTagStreet = 19,
    kTagHouseNumber = 20,
    kTagSecondLastName = 21,
    kTagHeight = 22,
    kTagWeight = 23,
    kTagSex = 24,
    kTagInsuranceNumber = 25,
    kTagPhone = 26,
    kTagSpareNumber = 27,
    kTagCountry = 28,
    kTagAdditionalInfo = 29,
};

// Examination record tags, in the order they are written.
enum ExamTag : uint16_t {
    kTagExamNumber = 10,
    kTagExamPatient = 11,
    kTagExamTime = 15,
    kTagExamDate = 16,
    kTagExamDuration = 19,
    kTagExamAnalysisStart = 21,
    kTagExamAnalysisState = 23,
    kTagExamKind = 31,
};

// Units stored for a text field: min(length, limit) + 1, so that a text that fills a 50-unit
// field goes whole and without terminator, and the additional information keeps 450 units.
constexpr std::size_t kTextLimit = 49;
constexpr std::size_t kCommentTextLimit = 449;

constexpr uint32_t kLongRecordKind = 11;
constexpr int32_t kLongRecordThresholdMs = 60000;

// --- Writing helpers ---------------------------------------------------------------------------

void PutDate(CByteWriter& w, const ARBaseDate& date) {
    w.PutU32(static_cast<uint32_t>(date.year));
    w.PutU8(static_cast<uint8_t>(date.month));
    w.PutU8(static_cast<uint8_t>(date.day));
    w.PutU8(date.spare[0]);
    w.PutU8(date.spare[1]);
}

void PutTime(CByteWriter& w, const ARBaseTime& time) {
    w.PutU8(static_cast<uint8_t>(time.hour));
    w.PutU8(static_cast<uint8_t>(time.minute));
    w.PutU8(static_cast<uint8_t>(time.second));
}

void PutFieldHeader(CByteWriter& w, uint16_t tag, std::size_t length) {
    w.PutU16(tag);
    w.PutU16(static_cast<uint16_t>(length));
}

void PutTextField(CByteWriter& w, uint16_t tag, const char16_t* text, std::size_t capacity,
                  std::size_t limit) {
    const std::size_t units = std::min(FieldLength(text, capacity), limit) + 1;
    PutFieldHeader(w, tag, units * 2);
    w.PutUnits(text, units);
}

template <std::size_t N>
void PutText(CByteWriter& w, uint16_t tag, const char16_t (&text)[N]) {
    PutTextField(w, tag, text, N, kTextLimit);
}

void PutPatientRecord(CByteWriter& w, const PatientData& p) {
    const std::size_t start = w.Position();
    w.PutU32(0);  // the record length, patched below
    PutFieldHeader(w, kTagPatientNumber, 4);
    w.PutU32(static_cast<uint32_t>(p.nPatientID));
    PutText(w, kTagIdNumber, p.szIdNumber);
    PutText(w, kTagFirstName, p.szFirstName);
    PutText(w, kTagLastName, p.szLastName);
    PutText(w, kTagSpare1, p.szSpare1);
    PutFieldHeader(w, kTagBirthDate, 8);
    PutDate(w, p.birthDate);
    PutText(w, kTagSpare2, p.szSpare2);
    PutText(w, kTagCity, p.szCity);
    PutText(w, kTagPostalCode, p.szPostalCode);
    PutText(w, kTagStreet, p.szStreet);
    PutText(w, kTagHouseNumber, p.szHouseNumber);
    PutText(w, kTagSecondLastName, p.szSecondLastName);
    PutFieldHeader(w, kTagHeight, 2);
    w.PutU16(static_cast<uint16_t>(p.nHeight));
    PutFieldHeader(w, kTagWeight, 2);
    w.PutU16(static_cast<uint16_t>(p.nWeight));
    PutFieldHeader(w, kTagSex, 1);
    w.PutU8(static_cast<uint8_t>(p.nSex));
    PutText(w, kTagInsuranceNumber, p.szInsuranceNumber);
    PutText(w, kTagPhone, p.szPhone);
    PutFieldHeader(w, kTagSpareNumber, 2);
    w.PutU16(static_cast<uint16_t>(p.nSpareNumber));
    PutText(w, kTagCountry, p.szCountry);
    PutTextField(w, kTagAdditionalInfo, p.szAdditionalInfo, std::size(p.szAdditionalInfo),
                 kCommentTextLimit);
    w.PatchU32(start, static_cast<uint32_t>(w.Position() - start));
}

void PutExamRecord(CByteWriter& w, const ExamData& e) {
    const std::size_t start = w.Position();
    w.PutU32(0);
    PutFieldHeader(w, kTagExamNumber, 4);
    w.PutU32(static_cast<uint32_t>(e.nExamID));
    PutFieldHeader(w, kTagExamPatient, 4);
    w.PutU32(static_cast<uint32_t>(e.nPatientID));
    PutFieldHeader(w, kTagExamTime, 3);
    PutTime(w, e.examTime);
    PutFieldHeader(w, kTagExamDate, 8);
    PutDate(w, e.examDate);
    PutFieldHeader(w, kTagExamDuration, 4);
    w.PutU32(static_cast<uint32_t>(e.nDuration));
    PutFieldHeader(w, kTagExamAnalysisStart, 4);
    w.PutU32(static_cast<uint32_t>(e.nAnalysisStart));
    PutFieldHeader(w, kTagExamAnalysisState, 2);
    w.PutU16(static_cast<uint16_t>(e.nAnalysisState));
    PutFieldHeader(w, kTagExamKind, 2);
    w.PutU16(static_cast<uint16_t>(e.nExamType));
    w.PatchU32(start, static_cast<uint32_t>(w.Position() - start));
}

// Adds (or takes off) the key over n bytes, sixteen bytes at a time (eight without SSE2): each
// byte modulo 256, no carry from one byte into the next.
void ApplyKey(uint8_t* bytes, std::size_t n, const uint8_t* key, bool add) {
    std::size_t at = 0;
#if !defined(__SSE2__)
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kLow = ~kHigh;
    uint64_t words[kTableKeySize / 8];
    std::memcpy(words, key, kTableKeySize);
#endif
    for (; at + kTableKeySize <= n; at += kTableKeySize) {
        uint8_t* p = bytes + at;
#if defined(__SSE2__)
        static_assert(kTableKeySize % 16 == 0);
        for (std::size_t i = 0; i < kTableKeySize; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i),
                             add ? _mm_add_epi8(x, k) : _mm_sub_epi8(x, k));
        }
#else
        for (std::size_t w = 0; w < kTableKeySize / 8; ++w) {
            uint64_t x = 0;
            std::memcpy(&x, p + 8 * w, 8);
            const uint64_t k = words[w];
            x = add ? ((x & kLow) + (k & kLow)) ^ ((x ^ k) & kHigh)
                    : ((x | kHigh) - (k & kLow)) ^ ((x ^ ~k) & kHigh);
            std::memcpy(p + 8 * w, &x, 8);
        }
#endif
    }
    for (std::size_t k = 0; at + k < n; ++k) {
        bytes[at + k] = static_cast<uint8_t>(add ? bytes[at + k] + key[k] : bytes[at + k] - key[k]);
    }
}

// Writes the header, lets putRecords write the records, then scrambles and closes the image.
// Returns the image size, or kTableTooLarge when it exceeds maxImage bytes.
// The key twice over, so that the key bytes for any run of up to a key length are contiguous.
using DoubledKey = std::array<uint8_t, 2 * kTableKeySize>;

// Writes to `to` the n bytes from `from` (which may be the same bytes) with the key added, the
// bytes standing keyPos bytes into the key's cycle; sixteen (or eight) bytes at a time.
void CopyAddingKey(uint8_t* to, const uint8_t* from, std::size_t n, const DoubledKey& key,
                   std::size_t keyPos) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kLow = ~kHigh;
    while (n > 0) {
        const std::size_t chunk = std::min(n, kTableKeySize);
        const uint8_t* k = key.data() + keyPos;
        std::size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= chunk; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_add_epi8(x, y));
        }
#endif
        for (; i + 8 <= chunk; i += 8) {
            uint64_t x = 0;
            uint64_t y = 0;
            std::memcpy(&x, from + i, 8);
            std::memcpy(&y, k + i, 8);
            x = ((x & kLow) + (y & kLow)) ^ ((x ^ y) & kHigh);
            std::memcpy(to + i, &x, 8);
        }
        for (; i < chunk; ++i) {
            to[i] = static_cast<uint8_t>(from[i] + k[i]);
        }
        to += chunk;
        from += chunk;
        n -= chunk;
        keyPos = (keyPos + chunk) % kTableKeySize;
    }
}

// Adds the key to n bytes that stand keyPos bytes into the key's cycle.
void AddKeyAt(uint8_t* bytes, std::size_t n, const DoubledKey& key, std::size_t keyPos) {
    CopyAddingKey(bytes, bytes, n, key, keyPos);
}

// Writes the header, lets putRecords write the records (scrambling them as it goes when it
// returns true, else they are scrambled here afterwards), then closes the image. Returns the
// image size, or kTableTooLarge when it exceeds maxImage bytes.
template <typename PutRecords>
int64_t BuildTable(const char* magic, uint32_t lastNumber, uint32_t count, uint8_t* block,
                   std::size_t capacity, std::size_t maxImage, PutRecords putRecords) {
    if (block == nullptr) {
        return kTableTooLarge;
    }
    DoubledKey key{};
    FillTableRandom(key.data(), kTableKeySize);
    std::memcpy(key.data() + kTableKeySize, key.data(), kTableKeySize);
    CByteWriter w(block, std::min(capacity, maxImage));
    w.PutU32(kTableVersion);
    w.PutBytes(magic, kTableMagicSize);
    w.PutBytes(key.data(), kTableKeyHalf);
    w.PutU32(lastNumber);
    w.PutU32(count);
    const bool scrambled = putRecords(w, key);
    if (w.Overflowed()) {
        return kTableTooLarge;
    }
    const std::size_t scrambledEnd = w.Position();
    AddKeyAt(block + kTableScrambleStart,
             (scrambled ? kTableRecordsOffset : scrambledEnd) - kTableScrambleStart, key, 0);
    if (scrambledEnd % 2 != 0) {
        w.PutU8(0);
    }
    std::array<uint8_t, kTableFillerSize> filler{};
    FillTableRandom(filler.data(), filler.size());
    w.PutBytes(filler.data(), filler.size());
    w.PutBytes(key.data() + kTableKeyHalf, kTableKeyHalf);
    const uint16_t crc = crypto_crc16_ymodem(block, static_cast<uint32_t>(w.Position()));
    w.PutU16(crc);
    if (w.Overflowed()) {
        return kTableTooLarge;
    }
    return static_cast<int64_t>(w.Position());
}

// --- Reading helpers ---------------------------------------------------------------------------

// Copies at most sizeof(destination) bytes of field data over a zeroed destination, so that a
// short field fills the low bytes of a number as it did when it was written.
template <std::size_t N>
void TakeBytes(uint8_t (&destination)[N], const uint8_t* data, uint16_t length) {
    std::memset(destination, 0, N);
    std::memcpy(destination, data, std::min<std::size_t>(N, length));
}

uint32_t TakeU32(const uint8_t* data, uint16_t length) {
    uint8_t b[4];
    TakeBytes(b, data, length);
    return LoadU32(b);
}
uint16_t TakeU16(const uint8_t* data, uint16_t length) {
    uint8_t b[2];
    TakeBytes(b, data, length);
    return LoadU16(b);
}

void TakeDate(ARBaseDate& date, const uint8_t* data, uint16_t length) {
    uint8_t b[8];
    TakeBytes(b, data, length);
    date.year = static_cast<int32_t>(LoadU32(b));
    date.month = static_cast<int8_t>(b[4]);
    date.day = static_cast<int8_t>(b[5]);
    date.spare[0] = b[6];
    date.spare[1] = b[7];
}

void TakeTime(ARBaseTime& time, const uint8_t* data, uint16_t length) {
    uint8_t b[3];
    TakeBytes(b, data, length);
    time.hour = static_cast<int8_t>(b[0]);
    time.minute = static_cast<int8_t>(b[1]);
    time.second = static_cast<int8_t>(b[2]);
}

// Fills a text array from field data (little-endian units; an odd last byte is the low byte of
// the last unit). The rest of the array is zero.
void TakeText(char16_t* text, std::size_t capacity, const uint8_t* data, uint16_t length) {
    std::fill(text, text + capacity, u'\0');
    const std::size_t bytes = std::min<std::size_t>(length, capacity * 2);
    const std::size_t units = bytes / 2;
    LoadUnits(data, units, text);
    if (bytes % 2 != 0) {
        text[units] = data[bytes - 1];
    }
}

template <std::size_t N>
void TakeTextField(char16_t (&text)[N], const uint8_t* data, uint16_t length) {
    TakeText(text, N, data, length);
}

void TakePatientField(PatientData& p, uint16_t tag, const uint8_t* data, uint16_t length) {
    switch (tag) {
        case kTagPatientNumber:
            p.nPatientID = static_cast<int32_t>(TakeU32(data, length));
            break;
        case kTagIdNumber:
            TakeTextField(p.szIdNumber, data, length);
            break;
        case kTagFirstName:
            TakeTextField(p.szFirstName, data, length);
            break;
        case kTagLastName:
            TakeTextField(p.szLastName, data, length);
            break;
        case kTagSpare1:
            TakeTextField(p.szSpare1, data, length);
            break;
        case kTagBirthDate:
            TakeDate(p.birthDate, data, length);
            break;
        case kTagSpare2:
            TakeTextField(p.szSpare2, data, length);
            break;
        case kTagCity:
            TakeTextField(p.szCity, data, length);
            break;
        case kTagPostalCode:
            TakeTextField(p.szPostalCode, data, length);
            break;
        case kTagStreet:
            TakeTextField(p.szStreet, data, length);
            break;
        case kTagHouseNumber:
            TakeTextField(p.szHouseNumber, data, length);
            break;
        case kTagSecondLastName:
            TakeTextField(p.szSecondLastName, data, length);
            break;
        case kTagHeight:
            p.nHeight = static_cast<int16_t>(TakeU16(data, length));
            break;
        case kTagWeight:
            p.nWeight = static_cast<int16_t>(TakeU16(data, length));
            break;
        case kTagSex:
            p.nSex = length > 0 ? static_cast<int8_t>(data[0]) : 0;
            break;
        case kTagInsuranceNumber:
            TakeTextField(p.szInsuranceNumber, data, length);
            break;
        case kTagPhone:
            TakeTextField(p.szPhone, data, length);
            break;
        case kTagSpareNumber:
            p.nSpareNumber = static_cast<int16_t>(TakeU16(data, length));
            break;
        case kTagCountry:
            TakeTextField(p.szCountry, data, length);
            break;
        case kTagAdditionalInfo:
            TakeTextField(p.szAdditionalInfo, data, length);
            break;
        default:
            break;  // unknown tags are passed over
    }
}

void TakeExamField(ExamData& e, uint16_t tag, const uint8_t* data, uint16_t length) {
    switch (tag) {
        case kTagExamNumber:
            e.nExamID = static_cast<int32_t>(TakeU32(data, length));
            break;
        case kTagExamPatient:
            e.nPatientID = static_cast<int32_t>(TakeU32(data, length));
            break;
        case kTagExamTime:
            TakeTime(e.examTime, data, length);
            break;
        case kTagExamDate:
            TakeDate(e.examDate, data, length);
            break;
        case kTagExamDuration:
            e.nDuration = static_cast<int32_t>(TakeU32(data, length));
            break;
        case kTagExamAnalysisStart:
            e.nAnalysisStart = static_cast<int32_t>(TakeU32(data, length));
            break;
        case kTagExamAnalysisState:
            e.nAnalysisState = static_cast<int16_t>(TakeU16(data, length));
            break;
        case kTagExamKind:
            e.nExamType = static_cast<int16_t>(TakeU16(data, length));
            break;
        default:
            break;
    }
}

// A version-2 table whose version field alone was damaged must not open as an empty table (the
// next write would replace every record): its check value still matches once the version is 2.
bool IsDamagedVersionTwo(uint8_t* image, std::size_t size, const char* magic) {
    if (size < kEmptyTableSize || std::memcmp(image + 4, magic, kTableMagicSize) != 0) {
        return false;
    }
    uint8_t saved[4];
    std::memcpy(saved, image, 4);
    StoreU32(image, kTableVersion);
    const uint16_t crc = crypto_crc16_ymodem(image, static_cast<uint32_t>(size - 2));
    std::memcpy(image, saved, 4);
    return LoadU16(image + size - 2) == crc;
}

// The older table version: version field 1, and not a version-2 frame whose version field was
// damaged (that one still carries a version-2 magic at offset 4).
bool IsOlderTable(const uint8_t* image, std::size_t size) {
    if (size < 4 + kTableMagicSize || LoadU32(image) != kOlderTableVersion) {
        return false;
    }
    return std::memcmp(image + 4, kPatientTableMagic, kTableMagicSize) != 0 &&
           std::memcmp(image + 4, kExamTableMagic, kTableMagicSize) != 0;
}

// Checks the frame of a table image and unscrambles it in place. On success the cursor of the
// records is at kTableRecordsOffset and the header values are in result.
bool OpenTableImage(uint8_t* image, std::size_t size, const char* magic, const char* tableName,
                    TableReadResult& result) {
    result = TableReadResult{};
    if (image == nullptr || size < 4) {
        result.szError = std::string(tableName) + ": file of " + std::to_string(size) +
                         " bytes has no version field";
        return false;
    }
    if (LoadU32(image) != kTableVersion) {
        if (IsDamagedVersionTwo(image, size, magic)) {
            result.szError = std::string(tableName) + ": version field at offset 0 holds " +
                             std::to_string(LoadU32(image)) +
                             " but the check value is that of a version-2 table";
            return false;
        }
        if (IsOlderTable(image, size)) {
            // A table of the older version, in its own layout, is taken as empty; the next
            // write replaces it.
            result.bVersionMismatch = true;
            result.nResult = 1;
            return false;
        }
        // Any other version field is damage (a zero-filled or 0xFF-filled file, a damaged
        // version-2 table): taken as empty, the next write would replace every record.
        result.szError = std::string(tableName) + ": version field at offset 0 holds " +
                         std::to_string(LoadU32(image)) +
                         ", not a table version this program reads";
        return false;
    }
    if (size < kTableMinimumReadSize) {
        result.szError = std::string(tableName) + ": file of " + std::to_string(size) +
                         " bytes is shorter than the " + std::to_string(kTableMinimumReadSize) +
                         " bytes of a table";
        return false;
    }
    const uint16_t crc = crypto_crc16_ymodem(image, static_cast<uint32_t>(size - 2));
    if (LoadU16(image + size - 2) != crc) {
        result.szError = std::string(tableName) + ": check value at offset " +
                         std::to_string(size - 2) + " does not match the contents";
        return false;
    }
    if (std::memcmp(image + 4, magic, kTableMagicSize) != 0) {
        result.szError = std::string(tableName) + ": magic at offset 4 is not \"" + magic + "\"";
        return false;
    }
    // The scrambled part must at least hold the last number and the record count; a file that
    // passed its check value but is shorter than the empty table cannot.
    if (size < kEmptyTableSize) {
        result.szError = std::string(tableName) + ": file of " + std::to_string(size) +
                         " bytes has no room for the record count";
        return false;
    }
    std::array<uint8_t, kTableKeySize> key{};
    std::memcpy(key.data(), image + kTableKeyOffset, kTableKeyHalf);
    std::memcpy(key.data() + kTableKeyHalf, image + size - 2 - kTableKeyHalf, kTableKeyHalf);
    const std::size_t scrambled = size - kTableScrambleStart - kTableFillerSize - kTableKeyHalf - 2;
    ApplyKey(image + kTableScrambleStart, scrambled, key.data(), false);
    result.nLastNumber = LoadU32(image + kTableScrambleStart);
    result.nRecordCount = LoadU32(image + kTableScrambleStart + 4);
    result.bHeaderRead = true;
    return true;
}

enum class RecordEnd { Complete, Ended, PastEnd };

uint16_t PatientFieldLimit(uint16_t tag) {
    return tag == kTagAdditionalInfo ? kPatientCommentFieldLimit : kPatientFieldLimit;
}

// Reads the fields of one record. `limit` gives the longest field data for a tag; takeField
// copies a known tag into the record.
template <typename Limit, typename TakeField>
RecordEnd ReadRecord(CByteReader& r, Limit limit, TakeField takeField, std::string& error) {
    const std::size_t start = r.Position();
    uint32_t length32 = 0;
    if (!r.GetU32(length32)) {
        error = "record at offset " + std::to_string(start) + ": length runs past the end";
        return RecordEnd::PastEnd;
    }
    const std::size_t length = length32 & 0xFFFF;
    std::size_t consumed = 0;
    while (consumed + 4 < length) {
        const std::size_t fieldAt = r.Position();
        uint16_t tag = 0;
        uint16_t size = 0;
        if (!r.GetU16(tag) || !r.GetU16(size)) {
            error = "field at offset " + std::to_string(fieldAt) + ": header runs past the end";
            return RecordEnd::PastEnd;
        }
        const uint8_t* data = r.Take(size);
        if (data == nullptr) {
            error = "field " + std::to_string(tag) + " at offset " + std::to_string(fieldAt) +
                    ": " + std::to_string(size) + " bytes of data run past the end";
            return RecordEnd::PastEnd;
        }
        if (size > limit(tag)) {
            // A field longer than any member ends its record; the next one starts at the
            // record's start plus its length.
            return RecordEnd::Ended;
        }
        takeField(tag, data, size);
        consumed += 4u + size;
    }
    return RecordEnd::Complete;
}

// Whether any of n little-endian 16-bit units from p is zero; eight units at a time with SSE2.
bool HasZeroUnit(const uint8_t* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(units, zero)) != 0) {
            return true;
        }
    }
#endif
    for (; i < n; ++i) {
        if ((p[2 * i] | p[2 * i + 1]) == 0) {
            return true;
        }
    }
    return false;
}

// The length of the patient record at data when it is exactly what the writer makes of the
// record it reads to (every field in the writer's order and size, each text with nothing after
// its terminator); 0 otherwise.
std::size_t CanonicalPatientRecord(const uint8_t* data, std::size_t available) {
    // Field tags in the writer's order with their data size; 0 marks a text field.
    static constexpr std::pair<uint16_t, uint16_t> kFields[] = {
        {kTagPatientNumber, 4},   {kTagIdNumber, 0},      {kTagFirstName, 0},
        {kTagLastName, 0},        {kTagSpare1, 0},        {kTagBirthDate, 8},
        {kTagSpare2, 0},          {kTagCity, 0},          {kTagPostalCode, 0},
        {kTagStreet, 0},          {kTagHouseNumber, 0},   {kTagSecondLastName, 0},
        {kTagHeight, 2},          {kTagWeight, 2},        {kTagSex, 1},
        {kTagInsuranceNumber, 0}, {kTagPhone, 0},         {kTagSpareNumber, 2},
        {kTagCountry, 0},         {kTagAdditionalInfo, 0}};
    if (available < 4) {
        return 0;
    }
    const uint32_t length = LoadU32(data);
    if (length > available || length > kMaxPatientRecordSize) {
        return 0;
    }
    std::size_t at = 4;
    for (const auto& [tag, fixed] : kFields) {
        if (at + 4 > length || LoadU16(data + at) != tag) {
            return 0;
        }
        const uint16_t size = LoadU16(data + at + 2);
        at += 4;
        if (at + size > length) {
            return 0;
        }
        if (fixed != 0) {
            if (size != fixed) {
                return 0;
            }
        } else {
            const std::size_t most =
                tag == kTagAdditionalInfo ? kCommentTextLimit + 1 : kTextLimit + 1;
            const std::size_t units = size / 2;
            if (size % 2 != 0 || units == 0 || units > most) {
                return 0;
            }
            // No zero unit before the last.
            if (HasZeroUnit(data + at, units - 1)) {
                return 0;
            }
            if (LoadU16(data + at + 2 * (units - 1)) != 0 && units != most) {
                return 0;
            }
        }
        at += size;
    }
    return at == length ? length : 0;
}

// rawSink(record, available) may take a record whole as it stands and return its length (0
// when it does not take it: the record is then read field by field).
template <typename Record, typename Sink, typename Limit, typename TakeField, typename Finish,
          typename RawSink>
TableReadResult ReadTable(uint8_t* image, std::size_t size, const char* magic,
                          const char* tableName, Sink sink, Limit limit, TakeField takeField,
                          Finish finish, RawSink rawSink) {
    TableReadResult result;
    if (!OpenTableImage(image, size, magic, tableName, result)) {
        return result;
    }
    std::size_t pos = kTableRecordsOffset;
    for (uint32_t n = 0; n < result.nRecordCount; ++n) {
        if (pos <= size) {
            const std::size_t taken = rawSink(image + pos, size - pos);
            if (taken > 0) {
                pos += taken;
                continue;
            }
        }
        Record record;
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        CByteReader r(image, size, pos);
        const std::size_t start = pos;
        std::string error;
        const RecordEnd end = ReadRecord(
            r, limit,
            [&](uint16_t tag, const uint8_t* data, uint16_t length) {
                takeField(record, tag, data, length);
            },
            error);
        if (end == RecordEnd::PastEnd) {
            result.szError = std::string(tableName) + ": record " + std::to_string(n + 1) + " of " +
                             std::to_string(result.nRecordCount) + ", " + error;
            return result;
        }
        if (end == RecordEnd::Ended) {
            pos = start + (LoadU32(image + start) & 0xFFFF);
        } else {
            pos = r.Position();
        }
        if (finish(record)) {
            sink(record);
        }
    }
    result.nResult = 1;
    return result;
}

}  // namespace

TableReadResult ReadPatientTable(uint8_t* image, std::size_t size,
                                 const std::function<void(const PatientData&)>& take) {
    return ReadTable<PatientData>(
        image, size, kPatientTableMagic, "patient table", [&take](PatientData& p) { take(p); },
        PatientFieldLimit, TakePatientField, [](PatientData&) { return true; },
        [](const uint8_t*, std::size_t) { return std::size_t{0}; });
}

TableReadResult ReadPatientTable(uint8_t* image, std::size_t size,
                                 const std::function<void(std::span<const uint8_t>)>& takeEncoded,
                                 const std::function<void(const PatientData&)>& take) {
    return ReadTable<PatientData>(
        image, size, kPatientTableMagic, "patient table", [&take](PatientData& p) { take(p); },
        PatientFieldLimit, TakePatientField, [](PatientData&) { return true; },
        [&takeEncoded](const uint8_t* record, std::size_t available) {
            const std::size_t length = CanonicalPatientRecord(record, available);
            if (length > 0) {
                takeEncoded(std::span<const uint8_t>(record, length));
            }
            return length;
        });
}

TableReadResult ReadPatientTable(uint8_t* image, std::size_t size,
                                 std::list<PatientData>& records) {
    return ReadPatientTable(image, size,
                            [&records](const PatientData& p) { records.push_back(p); });
}

void EncodePatientRecord(const PatientData& patient, std::vector<uint8_t>& out) {
    uint8_t buffer[kMaxPatientRecordSize];
    CByteWriter w(buffer, sizeof buffer);
    PutPatientRecord(w, patient);
    out.assign(buffer, buffer + w.Position());
}

bool DecodePatientRecord(const uint8_t* data, std::size_t size, PatientData& patient) {
    std::memset(static_cast<void*>(&patient), 0, sizeof patient);
    CByteReader r(data, size, 0);
    std::string error;
    return ReadRecord(
               r, PatientFieldLimit,
               [&patient](uint16_t tag, const uint8_t* field, uint16_t length) {
                   TakePatientField(patient, tag, field, length);
               },
               error) != RecordEnd::PastEnd;
}

TableReadResult ReadExamTable(uint8_t* image, std::size_t size, bool networkStore,
                              std::list<ExamData>& records) {
    return ReadTable<ExamData>(
        image, size, kExamTableMagic, "examination table",
        [&records](ExamData& e) { records.push_back(e); }, [](uint16_t) { return kExamFieldLimit; },
        TakeExamField,
        [networkStore](ExamData& e) {
            if (e.nDuration < 1) {
                e.nDuration = 1;
            }
            if (networkStore) {
                return e.nExamType == 1 || e.nExamType == static_cast<int16_t>(kLongRecordKind);
            }
            if (e.nExamType < 0) {
                e.nExamType = e.nDuration > kLongRecordThresholdMs
                                  ? static_cast<int16_t>(kLongRecordKind)
                                  : int16_t{1};
            }
            return true;
        },
        [](const uint8_t*, std::size_t) { return std::size_t{0}; });
}

int64_t BuildPatientTable(const std::list<PatientData>& records, uint32_t lastNumber,
                          uint8_t* block, std::size_t capacity) {
    // The patient image must stay below its block size.
    return BuildTable(kPatientTableMagic, lastNumber, static_cast<uint32_t>(records.size()), block,
                      capacity, kPatientBlockSize - 1,
                      [&records](CByteWriter& w, const DoubledKey&) {
                          for (const PatientData& p : records) {
                              PutPatientRecord(w, p);
                              if (w.Overflowed()) {
                                  break;
                              }
                          }
                          return false;
                      });
}

int64_t BuildPatientTableEncoded(uint32_t count, uint32_t lastNumber,
                                 const std::function<std::span<const uint8_t>()>& next,
                                 uint8_t* block, std::size_t capacity) {
    return BuildTable(kPatientTableMagic, lastNumber, count, block, capacity, kPatientBlockSize - 1,
                      [&next, count](CByteWriter& w, const DoubledKey& key) {
                          // Each record is scrambled as it is copied, in one pass.
                          for (uint32_t n = 0; n < count; ++n) {
                              const std::span<const uint8_t> record = next();
                              const std::size_t at = w.Position();
                              uint8_t* to = w.Take(record.size());
                              if (to == nullptr) {
                                  break;
                              }
                              CopyAddingKey(to, record.data(), record.size(), key,
                                            (at - kTableScrambleStart) % kTableKeySize);
                          }
                          return true;
                      });
}

int64_t BuildExamTable(const std::list<ExamData>& records, uint32_t lastNumber, uint8_t* block,
                       std::size_t capacity) {
    return BuildTable(kExamTableMagic, lastNumber, static_cast<uint32_t>(records.size()), block,
                      capacity, kExamBlockSize, [&records](CByteWriter& w, const DoubledKey&) {
                          for (const ExamData& e : records) {
                              PutExamRecord(w, e);
                              if (w.Overflowed()) {
                                  break;
                              }
                          }
                          return false;
                      });
}

// --- examdesc.dat ----------------------------------------------------------------------------

namespace {

constexpr uint16_t kDescTagSpare1 = 11;
constexpr uint16_t kDescTagSpare2 = 12;
constexpr uint16_t kDescTagDescription = 13;

void PutDescText(std::vector<uint8_t>& out, uint16_t tag, const char16_t* text,
                 std::size_t capacity) {
    const std::size_t units = std::min(FieldLength(text, capacity), capacity - 1);
    const std::size_t bytes = (units + 1) * 2;
    const std::size_t at = out.size();
    out.resize(at + 4 + bytes, 0);
    StoreU16(out.data() + at, tag);
    StoreU16(out.data() + at + 2, static_cast<uint16_t>(bytes));
    StoreUnits(out.data() + at + 4, text, units);
}

}  // namespace

std::vector<uint8_t> BuildExamDescFile(const ExamDescription& description) {
    std::vector<uint8_t> out(kExamDescFieldsOffset, 0);
    StoreU32(out.data(), kExamDescVersion);
    std::memcpy(out.data() + 4, kExamDescMagic, kExamDescMagicSize);
    StoreU32(out.data() + 29, 3);
    PutDescText(out, kDescTagSpare1, description.szSpare1, std::size(description.szSpare1));
    PutDescText(out, kDescTagSpare2, description.szSpare2, std::size(description.szSpare2));
    PutDescText(out, kDescTagDescription, description.szDescription,
                std::size(description.szDescription));
    return out;
}

int ReadExamDescFile(const uint8_t* image, std::size_t size, ExamDescription& description) {
    description.Clear();
    if (image == nullptr || size < 8 || LoadU32(image) != kExamDescVersion) {
        return 0;
    }
    CByteReader r(image, size, 29);
    uint32_t count = 0;
    if (!r.GetU32(count)) {
        return 1;  // no field count: nothing to take
    }
    for (uint32_t n = 0; n < count; ++n) {
        uint16_t tag = 0;
        uint16_t length = 0;
        if (!r.GetU16(tag) || !r.GetU16(length)) {
            break;
        }
        const uint8_t* data = r.Take(length);
        if (data == nullptr) {
            break;  // a field that runs past the end ends the reading
        }
        char16_t* text = nullptr;
        std::size_t capacity = 0;
        switch (tag) {
            case kDescTagSpare1:
                text = description.szSpare1;
                capacity = std::size(description.szSpare1);
                break;
            case kDescTagSpare2:
                text = description.szSpare2;
                capacity = std::size(description.szSpare2);
                break;
            case kDescTagDescription:
                text = description.szDescription;
                capacity = std::size(description.szDescription);
                break;
            default:
                break;
        }
        if (text != nullptr && length <= capacity * 2) {
            TakeText(text, capacity, data, length);
        }
    }
    return 1;
}

}  // namespace vexacore
