// The SCP-ECG writer (EN 1064, protocol version 1.3): the whole file is assembled in one memory
// buffer, section by section, and written to disk in one piece. docs/formats/scp-ecg.md lays
// the file out byte by byte; the numbers written there are frozen.
//
// Calling order: constructor, AddSection0, the further sections in ascending ID order (1, 3, 5,
// 6, 7, 8, 10, those wanted), SaveScpFile. Sections are appended in call order and the pointer
// table follows from the calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "vexacore/leads.h"
#include "vexacore/records.h"

namespace vexacore {

// Size of the acquisition ring: 65,000 frames of 13 values (I, II, V1 ... V6, III, aVR, aVL,
// aVF, status).
constexpr int kScpRingLength = 845000;
constexpr int kScpRingFrameValues = 13;
constexpr int kScpRingStatusValue = 12;
constexpr uint16_t kScpFrameValid = 0x80;  // bit of the status word's low byte
constexpr uint16_t kScpFrameSpike = 0x20;
// The capacity both callers give the writer.
constexpr int kScpWriterCapacity = 845000;
// The byte count field of section 6 limits a lead to this many samples.
constexpr int kScpMaxSamplesPerLead = 32767;

class ScpFileData {
  public:
    explicit ScpFileData(int32_t capacity);
    ~ScpFileData();
    ScpFileData(const ScpFileData&) = delete;
    ScpFileData& operator=(const ScpFileData&) = delete;

    // Zero-fills the buffer and writes section 0 with an empty pointer table (file length 142).
    void AddSection0();
    // Patient and acquisition data. language: the user-interface language (1 Polish); the
    // current year and month give the age.
    int AddSection1(const PatientData* patient, const ExamData* exam, int ignored, int language,
                    int currentYear, int currentMonth);
    // Lead definition: always 8 leads I, II, V1 ... V6, flags 4; only the sample count is used.
    // The analysing program's revision written into tag 14 of section 1 (at most 4
    // characters, the rest cut; "1.10" until set). Call before AddSection1.
    void SetAnalysisRevision(const char* revision);
    int AddSection3(char leadCount, char flags, int samplesPerLead, const char* unused);
    // Reference beats: the first eight leads of the group, bytesPerLead / 2 samples each.
    int AddSection5(unsigned short multiplier, unsigned short interval, char reserved,
                    unsigned short bytesPerLead, const sig_lead_group* group);
    // Rhythm data from the acquisition ring (kScpRingLength values) from ring index startIndex,
    // bytesPerLead / 2 samples per lead. A sample of a frame without the valid bit repeats the
    // lead's last valid sample (0 before the first).
    int AddSection6(unsigned short multiplier, unsigned short interval, char bimodal,
                    unsigned long bytesPerLead, const int16_t* ring, int startIndex);
    // Rhythm data from the first eight leads of a lead group.
    int AddSection6(unsigned short multiplier, unsigned short interval, char bimodal,
                    unsigned long bytesPerLead, const sig_lead_group* group);
    int AddSection7(const ecg_scp_data* scp);
    int AddSection8(const ecg_scp_data* scp);
    int AddSection10(const ecg_scp_data* scp);

    // Completes section 0 and the file CRC and replaces the file atomically. 1 when written,
    // 0 when the file could not be written or a section did not fit the buffer.
    int SaveScpFile(const std::u16string& path);
    int SaveScpFile(const std::filesystem::path& path);

    // Completes section 0 and the file CRC in the buffer without writing (SaveScpFile does this
    // first). 0 when a section did not fit the buffer.
    int Finish();
    const uint8_t* Data() const { return m_pBuffer.get(); }
    int32_t FileLength() const { return m_nFileLength; }
    // true once a section was refused because it would not fit the buffer.
    bool Overflowed() const { return m_bOverflow; }

  private:
    bool Begin(uint16_t id, int32_t bodyBytes);
    // Starts section 6 with room for eight leads of `samples` values and writes its header;
    // false when it does not fit.
    bool BeginSection6(unsigned short multiplier, unsigned short interval, char bimodal,
                       int samples);
    void End(uint16_t id);
    void Put8(uint8_t v);
    void Put16(uint16_t v);
    void Put32(uint32_t v);
    void PutBytes(const void* data, std::size_t n);
    void Set16(int32_t at, uint16_t v);
    void Set32(int32_t at, uint32_t v);

    int32_t m_nCapacity;
    int32_t m_nPosition = 0;
    int32_t m_nFileLength = 0;
    std::unique_ptr<uint8_t[]> m_pBuffer;
    int32_t m_nPointerTableOffset = 22;
    int32_t m_nSectionStart = 0;
    bool m_bOverflow = false;
    char m_analysisRevision[4] = {'1', '.', '1', '0'};
};

// --- Writing a fresh recording (AddExam) ---------------------------------------------------

// The preparation of a recording: scans up to durationMs / 2 frames of the ring from
// startIndex. A frame with the spike bit more than 49 frames after the previous spike (or
// after frame 0) appends a spike (time 2 ms x frame index, 1000 uV) to scp's spike list, at
// most 127 of them; four consecutive frames without the valid bit end the recording at the
// fourth. Returns the number of frames kept (at most kScpMaxSamplesPerLead).
int ScanScpRecording(const int16_t* ring, int startIndex, int durationMs, ecg_scp_data* scp);

// What AddExam needs to write the SCP-ECG file of a recording.
struct ScpRecordingInput {
    ExamData* exam = nullptr;  // multiplier and interval are made sane in place
    const PatientData* patient = nullptr;
    ecg_scp_data* scp = nullptr;    // spikes are appended; interpretation read
    const int16_t* ring = nullptr;  // kScpRingLength values
    int firstIndex = 0;             // ring index of the first frame
    int durationMs = 0;             // in: recorded duration; out: duration kept
    int interpretation = 0;         // 1: sections 5, 7, 8, 10 and section 6 from group
    int language = 0;
    int currentYear = 0;
    int currentMonth = 0;
    const sig_lead_group* refBeats = nullptr;  // reference beats (interpretation 1)
};

// Steps of AddExam that write the file: section 0; 1; the scan of the recording (interpretation
// 0), which may shorten the duration to 2 ms x frames kept; 3; 5 from refBeats (interpretation
// 1); 6 from the ring; 7 when interpreted or spikes were found; 8 and 10 (interpretation 1);
// then the file is saved to path (replaced atomically). Returns 1 when saved, 0 otherwise;
// input.durationMs holds the duration kept, and *shortened (when given) says whether it changed.
int WriteRecordingScpFile(const std::filesystem::path& path, ScpRecordingInput& input,
                          bool* shortened = nullptr);

// Re-saving or exporting an examination from its lead group (the viewer's SaveExamData):
// sections 0, 1, 3 with the examination's sample count, 5 when withAnalysis (1000 bytes per
// lead of refBeats, the reference multiplier and interval of scp), 6 from the first eight leads
// of group (multiplier and interval made sane in exam first), and 7, 8, 10 when withAnalysis.
// With the analysis, tag 14 names the revision of scp->analysisRevision when it has one.
// Returns 1 when saved, 0 otherwise.
int WriteExamScpFile(const std::filesystem::path& path, ExamData* exam, const PatientData* patient,
                     const sig_lead_group* group, int withAnalysis, const ecg_scp_data* scp,
                     const sig_lead_group* refBeats, int language, int currentYear,
                     int currentMonth);

}  // namespace vexacore
