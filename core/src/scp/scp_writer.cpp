/*
 * Builds an SCP-ECG file in a fixed memory buffer and saves it in one atomic write. AddSection0
 * must come first, as it clears the buffer and lays out the pointer table; each later section is
 * framed by Begin, which reserves room, and End, which fills in length, checksum and table entry.
 * Running out of room sets an overflow flag that blocks the following sections and makes Finish
 * refuse, so callers may add sections without testing each result. WriteRecordingScpFile feeds
 * this from a ring of interleaved frames, WriteExamScpFile from separate lead arrays.
 */
#include "vexacore/scp_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vexacore/atomic_file.h"
#include "vexacore/byte_io.h"
#include "vexacore/checksums.h"
#include "vexacore/conversions.h"
#include "vexacore/messages.h"

namespace vexacore {

namespace {

constexpr uint8_t kSectionVersion = 13;
constexpr uint8_t kProtocolVersion = 13;
// 16 bytes of section header plus 12 pointer entries of 10 bytes each.
constexpr int32_t kSection0Length = 136;
// A 2-byte checksum followed by the 4-byte file length, both written by Finish.
constexpr int32_t kHeaderLength = 6;
constexpr int kPointerEntries = 12;

// The remainder of a negative index is negative in C++, so it is shifted up by one ring length: -1
// becomes the last slot. The 64-bit parameter leaves room for start plus offset sums.
int RingIndex(int64_t index) {
    int64_t r = index % kScpRingLength;
    if (r < 0) {
        r += kScpRingLength;
    }
    return static_cast<int>(r);
}

}  // namespace

// The buffer size is computed from m_nCapacity, so the class has to declare that member before
// m_pBuffer. The extra byte keeps the allocation non-empty when the capacity is 0 or negative.
ScpFileData::ScpFileData(int32_t capacity)
    : m_nCapacity(std::max<int32_t>(capacity, 0)),
      m_pBuffer(std::make_unique<uint8_t[]>(static_cast<std::size_t>(m_nCapacity) + 1)) {}

ScpFileData::~ScpFileData() = default;

// A byte that does not fit is dropped and the position stays put. The flag remains set until the
// next AddSection0, so one lost byte is enough to stop the file from being saved.
void ScpFileData::Put8(uint8_t v) {
    if (m_nPosition + 1 > m_nCapacity) {
        m_bOverflow = true;
        return;
    }
    m_pBuffer[static_cast<std::size_t>(m_nPosition++)] = v;
}

void ScpFileData::Put16(uint16_t v) {
    uint8_t b[2];
    vexacore::StoreU16(b, v);
    PutBytes(b, 2);
}

void ScpFileData::Put32(uint32_t v) {
    Put16(static_cast<uint16_t>(v & 0xFFFF));
    Put16(static_cast<uint16_t>(v >> 16));
}

void ScpFileData::PutBytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        Put8(p[i]);
    }
}

// Patches a value at an absolute offset without moving the write position. It serves the fields
// that are known only later, such as lengths and checksums.
void ScpFileData::Set16(int32_t at, uint16_t v) {
    if (at < 0 || at + 2 > m_nCapacity) {
        m_bOverflow = true;
        return;
    }
    vexacore::StoreU16(m_pBuffer.get() + at, v);
}

void ScpFileData::Set32(int32_t at, uint32_t v) {
    Set16(at, static_cast<uint16_t>(v & 0xFFFF));
    Set16(at + 2, static_cast<uint16_t>(v >> 16));
}

// Starts a new file: the overflow flag is assigned afresh here, so an earlier overflow is
// forgotten. The checksum of this section stays 0 until Finish, because End keeps changing the
// pointer table inside it.
void ScpFileData::AddSection0() {
    std::memset(m_pBuffer.get(), 0, static_cast<std::size_t>(m_nCapacity));
    m_bOverflow = m_nCapacity < kHeaderLength + kSection0Length;
    if (m_bOverflow) {
        return;
    }
    const int32_t s = kHeaderLength;
    Set16(s + 2, 0);
    Set32(s + 4, kSection0Length);
    m_pBuffer[static_cast<std::size_t>(s) + 8] = kSectionVersion;
    m_pBuffer[static_cast<std::size_t>(s) + 9] = kProtocolVersion;
    std::memcpy(m_pBuffer.get() + s + 10, "SCPECG", 6);
    // Each entry holds a 2-byte section id, a 4-byte length and a 4-byte position. Sections that
    // are never added keep length and position 0.
    for (int k = 0; k < kPointerEntries; ++k) {
        Set16(m_nPointerTableOffset + 10 * k, static_cast<uint16_t>(k));
    }
    Set32(m_nPointerTableOffset + 2, kSection0Length);
    // Positions in the table count bytes from 1, so section 0, right after the 6-byte header, is
    // at 7.
    Set32(m_nPointerTableOffset + 6, kHeaderLength + 1);
    m_nPosition = kHeaderLength + kSection0Length;
    m_nFileLength = m_nPosition;
}

// bodyBytes is an upper bound for the body, not its exact size; End records what was really
// written. On false no byte has been written, and the caller must return without calling End.
bool ScpFileData::Begin(uint16_t id, int32_t bodyBytes) {
    m_nSectionStart = m_nPosition;
    // Adding in 64 bits keeps a large bodyBytes from overflowing before the comparison.
    if (m_bOverflow || static_cast<int64_t>(m_nPosition) + 16 + bodyBytes > m_nCapacity) {
        m_bOverflow = true;
        return false;
    }
    std::memset(m_pBuffer.get() + m_nPosition, 0, 16);
    Set16(m_nPosition + 2, id);
    m_pBuffer[static_cast<std::size_t>(m_nPosition) + 8] = kSectionVersion;
    m_pBuffer[static_cast<std::size_t>(m_nPosition) + 9] = kProtocolVersion;
    m_nPosition += 16;
    return true;
}

// Closes the section opened by the last Begin. After an overflow it moves the position back to the
// section's start and leaves m_nFileLength alone, so the broken section never counts as part of
// the file.
void ScpFileData::End(uint16_t id) {
    if (m_bOverflow) {
        m_nPosition = m_nSectionStart;
        return;
    }
    const int32_t s = m_nSectionStart;
    const int32_t length = m_nPosition - s;
    Set32(s + 4, static_cast<uint32_t>(length));
    // Higher ids have no slot in the table, and writing one would run into the bytes after it.
    if (id < kPointerEntries) {
        Set32(m_nPointerTableOffset + 10 * id + 2, static_cast<uint32_t>(length));
        Set32(m_nPointerTableOffset + 10 * id + 6, static_cast<uint32_t>(s + 1));
    }
    // The checksum covers everything after its own two bytes, so it must come after the length has
    // been stored.
    Set16(s, crypto_crc16_ymodem(m_pBuffer.get() + s + 2, static_cast<uint32_t>(length - 2)));
    m_nFileLength = m_nPosition;
}

// Each field is a tag byte, a 2-byte length and then that many bytes. The age is worked out from
// the passed year and month, not from the system clock.
int ScpFileData::AddSection1(const PatientData* patient, const ExamData* exam, int /*ignored*/,
                             int language, int currentYear, int currentMonth) {
    if (patient == nullptr || exam == nullptr) {
        return 0;
    }
    // Three texts of at most 50 units (each at most 51 bytes) and fixed tags: under 400 bytes.
    if (!Begin(1, 400)) {
        return 0;
    }
    auto putText = [&](uint8_t tag, const char16_t* field, std::size_t capacity) {
        const std::u16string text(field, vexacore::FieldLength(field, capacity));
        // An empty text is stored as a single blank with its terminator, hence length 2.
        if (text.empty()) {
            Put8(tag);
            Put16(2);
            Put8(' ');
            Put8(0);
            return;
        }
        const char* converted = ConvertToChar(text.c_str(), language);
        const std::size_t n = text.size();
        Put8(tag);
        // The length includes the closing zero: a name of 5 units is stored with length 6. The
        // count comes from the UTF-16 text, so this relies on ConvertToChar giving one byte for
        // each unit.
        Put16(static_cast<uint16_t>(n + 1));
        PutBytes(converted, n);
        Put8(0);
    };
    putText(0, patient->szLastName, 50);
    putText(1, patient->szFirstName, 50);
    putText(2, patient->szIdNumber, 50);

    const ARBaseDate& birth = patient->birthDate;
    const bool birthYearKnown = birth.year >= 1881 && birth.year <= 2199;
    int age = 0;
    if (birthYearKnown) {
        age = currentYear - birth.year;
        // Only the month is compared: born in August 1960 and seen in May 2024 gives 64 - 1 = 63.
        if (currentMonth < birth.month) {
            --age;
        }
    }
    // The age field is written even when the birth year is out of range, and then holds 0. The
    // birth date below is left out unless year, month and day all pass their range checks.
    Put8(4);
    Put16(3);
    Put16(static_cast<uint16_t>(age));
    Put8(1);
    if (birthYearKnown && birth.month >= 1 && birth.month <= 12 && birth.day >= 1 &&
        birth.day <= 31) {
        Put8(5);
        Put16(4);
        Put16(static_cast<uint16_t>(birth.year));
        Put8(static_cast<uint8_t>(birth.month));
        Put8(static_cast<uint8_t>(birth.day));
    }
    if (patient->nHeight > 0) {
        Put8(6);
        Put16(3);
        Put16(static_cast<uint16_t>(patient->nHeight));
        Put8(1);
    }
    if (patient->nWeight > 0) {
        Put8(7);
        Put16(3);
        Put16(static_cast<uint16_t>(patient->nWeight));
        Put8(1);
    }
    Put8(8);
    Put16(1);
    Put8(patient->nSex == 1 ? 1 : (patient->nSex == 2 ? 2 : 0));

    // Tag 14: the acquiring device.
    uint8_t device[54] = {};
    device[7] = 255;  // manufacturer: other
    std::memcpy(device + 8, "QV PC", 6);
    device[14] = 13;
    device[15] = 0xA0;
    device[16] = language == 1 ? 3 : 1;
    device[17] = 0xF0;
    device[35] = 5;
    // The revision has to be set with SetAnalysisRevision before this section is built. It may
    // fill all 4 bytes without a terminator, as the zeroed byte behind it ends the text.
    std::memcpy(device + 36, m_analysisRevision, 4);
    std::memcpy(device + 44, "QUORVIPC", 9);
    Put8(14);
    Put16(54);
    PutBytes(device, sizeof(device));

    Put8(26);
    Put16(3);
    Put8(static_cast<uint8_t>(exam->examTime.hour));
    Put8(static_cast<uint8_t>(exam->examTime.minute));
    Put8(static_cast<uint8_t>(exam->examTime.second));
    Put8(25);
    Put16(4);
    Put16(static_cast<uint16_t>(exam->examDate.year));
    Put8(static_cast<uint8_t>(exam->examDate.month));
    Put8(static_cast<uint8_t>(exam->examDate.day));
    Put8(30);
    Put16(1);
    Put8(0);
    Put8(27);
    Put16(2);
    Put16(exam->filters.highPass);
    Put8(28);
    Put16(2);
    Put16(exam->filters.lowPass);
    // The mains filter adds one bit to the base value 8: 60 gives 9, 50 gives 10, and anything
    // else leaves 8.
    uint8_t bitmap = 8;
    if (exam->filters.mains == 60) {
        bitmap |= 1;
    }
    if (exam->filters.mains == 50) {
        bitmap |= 2;
    }
    Put8(29);
    Put16(1);
    Put8(bitmap);
    // Tag 255 with length 0 closes the list of fields.
    Put8(255);
    Put16(0);
    End(1);
    return m_bOverflow ? 0 : 1;
}

// Always describes 8 leads, whatever the unnamed arguments say. Each takes 9 bytes: first sample,
// last sample and lead id. As the first sample is 1, the last one equals the sample count.
// Sections 5 and 6 store their lead data in this same order.
int ScpFileData::AddSection3(char /*leadCount*/, char /*flags*/, int samplesPerLead,
                             const char* /*unused*/) {
    if (!Begin(3, 2 + 8 * 9)) {
        return 0;
    }
    Put8(8);
    Put8(4);
    for (uint8_t lead = 1; lead <= 8; ++lead) {
        Put32(1);
        Put32(static_cast<uint32_t>(samplesPerLead));
        Put8(lead);
    }
    End(3);
    return m_bOverflow ? 0 : 1;
}

// The body is 6 bytes of units and flags, 8 lengths of 2 bytes, then the samples lead after lead.
// With 1000 bytes per lead that is 22 + 8 * 2 * 500 = 8022 bytes. A missing group or lead, or one
// that is too short, is filled up with zeros so the stated lengths still hold.
int ScpFileData::AddSection5(unsigned short multiplier, unsigned short interval, char reserved,
                             unsigned short bytesPerLead, const sig_lead_group* group) {
    const int samples = bytesPerLead / 2;
    if (!Begin(5, 6 + 16 + 8 * 2 * samples)) {
        return 0;
    }
    Put16(multiplier);
    Put16(interval);
    Put8(0);
    Put8(static_cast<uint8_t>(reserved));
    for (int k = 0; k < 8; ++k) {
        Put16(bytesPerLead);
    }
    for (int k = 0; k < 8; ++k) {
        const sig_single_lead* lead = group != nullptr ? group->leads[k] : nullptr;
        for (int i = 0; i < samples; ++i) {
            const int16_t v = (lead != nullptr && lead->samples != nullptr && i < lead->capacity)
                                  ? lead->samples[i]
                                  : int16_t{0};
            Put16(static_cast<uint16_t>(v));
        }
    }
    End(5);
    return m_bOverflow ? 0 : 1;
}

// Writes the part both AddSection6 versions share and leaves the position at the first sample. The
// caller must then store exactly 8 * samples values and call End.
bool ScpFileData::BeginSection6(unsigned short multiplier, unsigned short interval, char bimodal,
                                int samples) {
    if (!Begin(6, 6 + 16 + 8 * 2 * samples)) {
        return false;
    }
    Put16(multiplier);
    Put16(interval);
    Put8(0);
    Put8(static_cast<uint8_t>(bimodal));
    for (int k = 0; k < 8; ++k) {
        Put16(static_cast<uint16_t>(2 * samples));
    }
    return true;
}

int ScpFileData::AddSection6(unsigned short multiplier, unsigned short interval, char bimodal,
                             unsigned long bytesPerLead, const int16_t* ring, int startIndex) {
    // The lead length is stored in 16 bits, so at most 65534 bytes, or 32767 samples, are taken
    // per lead.
    const int samples = static_cast<int>(std::min<unsigned long>(bytesPerLead, 65534UL) / 2);
    if (ring == nullptr || !BeginSection6(multiplier, interval, bimodal, samples)) {
        return 0;
    }
    // Begin made room for the whole body: the samples go straight into the buffer.
    uint8_t* out = m_pBuffer.get() + m_nPosition;
    // The ring holds frames with all leads side by side, while the file wants one lead after the
    // other. So the same frames are walked 8 times, each time from startIndex.
    for (int k = 0; k < 8; ++k) {
        int16_t last = 0;
        int index = RingIndex(static_cast<int64_t>(startIndex));
        for (int i = 0; i < samples; ++i) {
            int status = index + kScpRingStatusValue;
            if (status >= kScpRingLength) {
                status -= kScpRingLength;
            }
            // A frame without the valid flag repeats the lead's last valid value, which avoids a
            // jump in the trace. Before the first valid frame that value is 0.
            if ((static_cast<uint16_t>(ring[status]) & kScpFrameValid) != 0) {
                int at = index + k;
                if (at >= kScpRingLength) {
                    at -= kScpRingLength;
                }
                last = ring[at];
            }
            vexacore::StoreI16(out, last);
            out += 2;
            index += kScpRingFrameValues;
            // One subtraction is enough to wrap, since index was inside the ring and moved by just
            // one frame.
            if (index >= kScpRingLength) {
                index -= kScpRingLength;
            }
        }
    }
    // The samples bypassed Put8, so the position is moved by hand: 8 leads of 2 bytes per sample.
    // End takes the section length from it.
    m_nPosition += 16 * samples;
    End(6);
    return m_bOverflow ? 0 : 1;
}

int ScpFileData::AddSection6(unsigned short multiplier, unsigned short interval, char bimodal,
                             unsigned long bytesPerLead, const sig_lead_group* group) {
    const int samples = static_cast<int>(std::min<unsigned long>(bytesPerLead, 65534UL) / 2);
    if (group == nullptr || !BeginSection6(multiplier, interval, bimodal, samples)) {
        return 0;
    }
    uint8_t* out = m_pBuffer.get() + m_nPosition;
    for (int k = 0; k < 8; ++k) {
        const sig_single_lead* lead = group->leads[k];
        // Samples beyond the lead's capacity, or all of them when the lead is missing, are written
        // as 0.
        const int have =
            (lead != nullptr && lead->samples != nullptr) ? std::min(samples, lead->capacity) : 0;
        for (int i = 0; i < samples; ++i) {
            vexacore::StoreI16(out, i < have ? lead->samples[i] : int16_t{0});
            out += 2;
        }
    }
    m_nPosition += 16 * samples;
    End(6);
    return m_bOverflow ? 0 : 1;
}

int ScpFileData::AddSection7(const ecg_scp_data* scp) {
    if (scp == nullptr) {
        return 0;
    }
    const section7& g = scp->globalMeasurements;
    // Both counts are stored in one byte each, so entries past 255 are left out.
    const std::size_t blocks = std::min<std::size_t>(g.qrs.size(), 255);
    const std::size_t spikes = std::min<std::size_t>(g.spikes.size(), 255);
    // 6 bytes up front, 16 per QRS block, 10 per spike and 11 at the end: one block and three
    // spikes need 6 + 16 + 30 + 11 = 63.
    if (!Begin(7, static_cast<int32_t>(6 + 16 * blocks + 10 * spikes + 11))) {
        return 0;
    }
    Put8(static_cast<uint8_t>(blocks));
    Put8(static_cast<uint8_t>(spikes));
    Put16(g.averageRR);
    Put16(static_cast<uint16_t>(kNotComputed));
    for (std::size_t b = 0; b < blocks; ++b) {
        const qrsMeasurement& q = g.qrs[b];
        for (int16_t v : {q.pOnset, q.pOffset, q.qrsOnset, q.qrsOffset, q.tOffset, q.pAxis,
                          q.qrsAxis, q.tAxis}) {
            Put16(static_cast<uint16_t>(v));
        }
    }
    for (std::size_t s = 0; s < spikes; ++s) {
        Put16(g.spikes[s].time);
        Put16(static_cast<uint16_t>(g.spikes[s].amplitude));
    }
    // The spikes take two passes: time and amplitude of all of them come first, then the 6
    // remaining bytes of each. Merging the loops would change the file layout.
    for (std::size_t s = 0; s < spikes; ++s) {
        Put8(g.spikes[s].type);
        Put8(g.spikes[s].source);
        Put16(g.spikes[s].triggerIndex);
        Put16(g.spikes[s].pulseWidth);
    }
    Put16(0);
    Put16(g.ventricularRate);
    Put16(g.atrialRate);
    Put16(g.QTc);
    Put8(0);
    Put16(0);
    End(7);
    return m_bOverflow ? 0 : 1;
}

// Clears the old text first, so a shorter revision leaves no remains of a longer one. A null
// pointer just clears it. The result has no terminator when the text fills the array.
void ScpFileData::SetAnalysisRevision(const char* revision) {
    std::fill(std::begin(m_analysisRevision), std::end(m_analysisRevision), '\0');
    if (revision != nullptr) {
        std::memcpy(m_analysisRevision, revision, ::strnlen(revision, sizeof(m_analysisRevision)));
    }
}

int ScpFileData::AddSection8(const ecg_scp_data* scp) {
    if (scp == nullptr) {
        return 0;
    }
    const textual_diagnostic& d = scp->statements;
    const std::size_t count = std::min<std::size_t>(d.statements.size(), 255);
    // 9 fixed bytes, then per statement 1 for the sequence, 2 for the length and 1 for the closing
    // zero, plus the text. A text of 3 characters takes 7 bytes and is stored with length 4.
    int64_t body = 9;
    for (std::size_t i = 0; i < count; ++i) {
        body += 4 + static_cast<int64_t>(std::min<std::size_t>(d.statements[i].text.size(), 65534));
    }
    // Capping at the capacity lets the sum fit 32 bits. An oversized body is still refused,
    // because Begin adds its 16 header bytes on top.
    if (!Begin(8, static_cast<int32_t>(std::min<int64_t>(body, m_nCapacity)))) {
        return 0;
    }
    Put8(d.reportType);
    Put16(d.year);
    Put8(d.month);
    Put8(d.day);
    Put8(d.hour);
    Put8(d.minute);
    Put8(d.second);
    Put8(static_cast<uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const statement_field& s = d.statements[i];
        // One below the 16-bit maximum, so that n + 1 still fits the length field.
        const std::size_t n = std::min<std::size_t>(s.text.size(), 65534);
        Put8(s.sequence);
        Put16(static_cast<uint16_t>(n + 1));
        PutBytes(s.text.data(), n);
        Put8(0);
    }
    End(8);
    return m_bOverflow ? 0 : 1;
}

int ScpFileData::AddSection10(const ecg_scp_data* scp) {
    if (scp == nullptr) {
        return 0;
    }
    const lead_measurement_table& t = scp->leadMeasurements;
    const std::size_t count = std::min<std::size_t>(t.fields.size(), 255);
    // Reserves the largest record, 4 + 106 bytes, for each field. Shorter records are fine, as End
    // stores the real length.
    if (!Begin(10, static_cast<int32_t>(4 + count * (4 + 106)))) {
        return 0;
    }
    Put16(static_cast<uint16_t>(count));
    Put16(0);
    for (std::size_t i = 0; i < count; ++i) {
        const measurement_field& f = t.fields[i];
        // A record holds at most the 53 values of a field; a field never given a length holds
        // all of them.
        int length = f.byteLength == 0 ? 106 : std::min<int>(f.byteLength, 106);
        // Values take 2 bytes, so an odd length is rounded down: 7 becomes 6, which is 3 values.
        length &= ~1;
        Put16(f.leadId);
        Put16(static_cast<uint16_t>(length));
        for (int v = 0; v < length / 2; ++v) {
            Put16(static_cast<uint16_t>(f.values[v]));
        }
    }
    End(10);
    return m_bOverflow ? 0 : 1;
}

// Refuses after an overflow, or when AddSection0 has not laid out the start of the file. It can be
// called again, since each field is simply computed anew.
int ScpFileData::Finish() {
    if (m_bOverflow || m_nFileLength < kHeaderLength + kSection0Length) {
        return 0;
    }
    Set32(2, static_cast<uint32_t>(m_nFileLength));
    Set32(kHeaderLength + 4, kSection0Length);
    Set32(m_nPointerTableOffset + 2, kSection0Length);
    Set32(m_nPointerTableOffset + 6, kHeaderLength + 1);
    // Section 0 gets its checksum first because the file checksum on the next step covers those
    // bytes too.
    Set16(kHeaderLength,
          crypto_crc16_ymodem(m_pBuffer.get() + kHeaderLength + 2, kSection0Length - 2));
    Set16(0, crypto_crc16_ymodem(m_pBuffer.get() + 2, static_cast<uint32_t>(m_nFileLength - 2)));
    return 1;
}

int ScpFileData::SaveScpFile(const std::filesystem::path& path) {
    if (Finish() != 1) {
        vexacore::Trace("SaveScpFile: a section did not fit the buffer; nothing written");
        return 0;
    }
    std::string error;
    if (!vexacore::WriteFileAtomically(
            path,
            std::span<const uint8_t>(m_pBuffer.get(), static_cast<std::size_t>(m_nFileLength)),
            &error)) {
        vexacore::Trace("SaveScpFile: " + error);
        return 0;
    }
    return 1;
}

int ScpFileData::SaveScpFile(const std::u16string& path) {
    return SaveScpFile(std::filesystem::path(vexacore::ToUtf8(path)));
}

// --- Writing a fresh recording ---------------------------------------------------------------

int ScanScpRecording(const int16_t* ring, int startIndex, int durationMs, ecg_scp_data* scp) {
    if (ring == nullptr || durationMs <= 0) {
        return 0;
    }
    const int frames = std::min(durationMs / 2, kScpMaxSamplesPerLead);
    int invalidRun = 0;
    int previousSpike = 0;
    for (int i = 0; i < frames; ++i) {
        const int64_t frame = static_cast<int64_t>(startIndex) + 13LL * i;
        const auto status = static_cast<uint16_t>(ring[RingIndex(frame + kScpRingStatusValue)]);
        if ((status & kScpFrameValid) == 0) {
            ++invalidRun;
        } else {
            invalidRun = 0;
        }
        // A flag counts only 50 or more frames (100 ms) after the last accepted one, so a spike
        // flagged over several frames is entered once. As previousSpike starts at 0, flags in the
        // first 50 frames are passed over.
        if ((status & kScpFrameSpike) != 0 && i - previousSpike > 49 && scp != nullptr) {
            section7& g = scp->globalMeasurements;
            // The reader keeps at most 127 spikes; more would not survive a re-read.
            if (g.spikes.size() < 127) {
                spikeMeasurement spike;
                spike.time = static_cast<uint16_t>(i * 2);
                spike.amplitude = 1000;
                g.spikes.push_back(spike);
                g.spikeCount = static_cast<uint8_t>(g.spikes.size());
            }
            previousSpike = i;
        }
        // The fourth invalid frame in a row ends the recording, and those four are included: with
        // 100 to 103 invalid the result is 104.
        if (invalidRun > 3) {
            return i + 1;
        }
    }
    return frames;
}

// Changes its input: the exam's multiplier and interval are replaced by checked values, durationMs
// may shrink, and spikes may be added to in.scp. Returns 1 only when the file was written.
int WriteRecordingScpFile(const std::filesystem::path& path, ScpRecordingInput& in,
                          bool* shortened) {
    if (shortened != nullptr) {
        *shortened = false;
    }
    if (in.exam == nullptr || in.patient == nullptr || in.scp == nullptr || in.ring == nullptr) {
        return 0;
    }
    ExamData& exam = *in.exam;
    exam.nAmplitudeMultiplier = SaneAmplitudeMultiplier(exam.nAmplitudeMultiplier);
    exam.nSampleInterval = SaneSampleInterval(exam.nSampleInterval);

    ScpFileData writer(kScpWriterCapacity);
    writer.AddSection0();
    writer.AddSection1(in.patient, &exam, 0, in.language, in.currentYear, in.currentMonth);
    int frames = std::min(std::max(in.durationMs, 0) / 2, kScpMaxSamplesPerLead);
    // The scan has to run before section 3, which stores the final frame count, and before section
    // 7, which stores the spikes found.
    if (in.interpretation == 0) {
        frames = ScanScpRecording(in.ring, in.firstIndex, in.durationMs, in.scp);
    }
    // Reached when the scan stopped early or the sample limit cut the recording. The caller then
    // finds the stored length in durationMs: 2400 frames give 4800.
    if (frames < in.durationMs / 2) {
        in.durationMs = frames * 2;
        if (shortened != nullptr) {
            *shortened = true;
        }
    }
    writer.AddSection3(8, 4, frames, nullptr);
    if (in.interpretation == 1) {
        writer.AddSection5(in.scp->refBeatMultiplier, in.scp->refBeatInterval, 0, 1000,
                           in.refBeats);
    }
    const auto multiplier = static_cast<unsigned short>(exam.nAmplitudeMultiplier);
    const auto interval = static_cast<unsigned short>(exam.nSampleInterval);
    const unsigned long bytes = static_cast<unsigned long>(frames) * 2UL;
    writer.AddSection6(multiplier, interval, 0, bytes, in.ring, in.firstIndex);
    // Without an interpretation, section 7 is still written if there are spikes to report.
    if (in.interpretation == 1 || !in.scp->globalMeasurements.spikes.empty()) {
        writer.AddSection7(in.scp);
    }
    if (in.interpretation == 1) {
        writer.AddSection8(in.scp);
        writer.AddSection10(in.scp);
    }
    return writer.SaveScpFile(path);
}

// Takes the sample count from the exam, limited to the allowed range, and replaces the exam's
// multiplier and interval by checked values. scp may be null unless withAnalysis is 1.
int WriteExamScpFile(const std::filesystem::path& path, ExamData* exam, const PatientData* patient,
                     const sig_lead_group* group, int withAnalysis, const ecg_scp_data* scp,
                     const sig_lead_group* refBeats, int language, int currentYear,
                     int currentMonth) {
    if (exam == nullptr || patient == nullptr || group == nullptr ||
        (withAnalysis == 1 && scp == nullptr)) {
        return 0;
    }
    exam->nAmplitudeMultiplier = SaneAmplitudeMultiplier(exam->nAmplitudeMultiplier);
    exam->nSampleInterval = SaneSampleInterval(exam->nSampleInterval);
    const int samples = std::clamp(exam->nSamplesPerLead, 0, kScpMaxSamplesPerLead);
    ScpFileData writer(kScpWriterCapacity);
    writer.AddSection0();
    // This must come before AddSection1, which copies the revision into the device field.
    if (withAnalysis == 1 && scp->analysisRevision[0] != 0) {
        writer.SetAnalysisRevision(scp->analysisRevision);
    }
    writer.AddSection1(patient, exam, 0, language, currentYear, currentMonth);
    writer.AddSection3(8, 4, samples, nullptr);
    if (withAnalysis == 1) {
        writer.AddSection5(scp->refBeatMultiplier, scp->refBeatInterval, 0, 1000, refBeats);
    }
    writer.AddSection6(static_cast<unsigned short>(exam->nAmplitudeMultiplier),
                       static_cast<unsigned short>(exam->nSampleInterval), 0,
                       static_cast<unsigned long>(samples) * 2UL, group);
    if (withAnalysis == 1) {
        writer.AddSection7(scp);
        writer.AddSection8(scp);
        writer.AddSection10(scp);
    }
    return writer.SaveScpFile(path);
}

}  // namespace vexacore
