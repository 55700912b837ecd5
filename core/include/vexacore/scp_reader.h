// The SCP-ECG reader: parses an examination's SCP-ECG file into the SCP record, the examination
// record and the examination's lead group. It reads the files the writer (scp_writer.h) makes
// and SCP-ECG files of other origin: uncompressed or Huffman-coded rhythm data (the default
// table or the file's own section 2 tables), difference coding, and the high-compression forms
// (reference-beat subtraction, decimation with bimodal compression), which are decoded back
// into the ECG. It never reads outside the bytes read, whatever the file says, and keeps no
// state outside its object: the interpretation lead group (the reference beats of section 5)
// is the one handed to it.
//
// What the viewer does with the records afterwards (the lead choice for display and printing,
// clearing the record) is the program's (records/exam_records.h).
#pragma once

#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vexacore/huffman.h"
#include "vexacore/leads.h"
#include "vexacore/records.h"

namespace vexacore {

constexpr int kScpFileBufferSize = 1200000;
constexpr int kScpDecodeBufferSamples = 100000;
constexpr int kScpSectionBuffers = 14;
constexpr int kAnaLeadCapacity = 10000;

// Result codes of ReadScpFile.
constexpr int kScpReadOk = 1;
constexpr int kScpReadRefused = 0;
constexpr int kScpReadCannotOpen = -2;

// What the reader found about one pointer entry of section 0.
struct ScpSectionReport {
    int entry = 0;          // position in the pointer table: the section's meaning
    uint16_t id = 0;        // the ID the section's header carries
    uint32_t length = 0;    // from the pointer entry
    uint32_t index = 0;     // first byte counted from 1
    bool bPresent = false;  // read and handled
    bool bCrcOk = false;    // the section CRC matches its bytes
    uint16_t storedCrc = 0;
    uint16_t computedCrc = 0;
    std::string note;  // why an entry was treated as absent
};

// Everything ReadScpFile learned beyond the records, for the caller and `scp info`.
struct ScpReadReport {
    int result = kScpReadRefused;
    uint32_t bytesRead = 0;
    uint32_t storedLength = 0;  // the file length at offset 2
    bool bFileCrcOk = false;
    uint16_t storedCrc = 0;
    uint16_t computedCrc = 0;
    std::vector<ScpSectionReport> sections;
    std::string error;                  // why the file was refused, naming the field
    std::vector<std::string> warnings;  // what was read but looked wrong
    int leadCount = 0;
    int huffmanTables = 0;  // 0 uncompressed
    int differenceMode = 0;
    bool bReferenceBeatSubtraction = false;
    bool bBimodal = false;
    int declaredSamples = 0;  // per lead, as section 3 says
};

// A buffer whose contents are left as they come: its memory is taken when it is first used,
// and its pages are touched only where it is used. Only what was written is ever read.
template <typename T>
class CScpRawBuffer {
  public:
    explicit CScpRawBuffer(std::size_t size) : m_nSize(size) {}
    T* data() { return Take(); }
    const T* data() const { return Take(); }
    std::size_t size() const { return m_nSize; }
    T& operator[](std::size_t i) { return Take()[i]; }

  private:
    T* Take() const {
        if (!m_pData) {
            m_pData.reset(new T[m_nSize]);
        }
        return m_pData.get();
    }

    mutable std::unique_ptr<T[]> m_pData;
    std::size_t m_nSize;
};

class CEcgScpData {
  public:
    // group: the examination's 12 leads (not owned); its capacity bounds what is read.
    // anaGroup: the interpretation lead group that takes the reference beats of section 5 (not
    // owned; twelve leads of at least kAnaLeadCapacity samples, as CLeadStorage makes them).
    // Without one the reader keeps a group of its own (AnaLeadGroup()).
    explicit CEcgScpData(sig_lead_group* group, sig_lead_group* anaGroup = nullptr);
    ~CEcgScpData();
    CEcgScpData(const CEcgScpData&) = delete;
    CEcgScpData& operator=(const CEcgScpData&) = delete;

    // 1 when sections 3 and 6 were read without error, 0 when the file is not a usable SCP-ECG
    // file (LastReport().error says why), -2 when it cannot be opened. What was read up to an
    // error stays in the records.
    int ReadScpFile(const std::u16string& path, ExamData* exam, ecg_scp_data* scp);
    int ReadScpFile(const std::filesystem::path& path, ExamData* exam, ecg_scp_data* scp);
    // The same rules over bytes already in memory (at most kScpFileBufferSize of them are used).
    int ReadScpBytes(const uint8_t* data, std::size_t size, ExamData* exam, ecg_scp_data* scp);

    // Writes the bytes of the last file read, unchanged. 1 when written, else 0.
    int SaveToFile(const std::filesystem::path& path) const;
    int SaveToFile(const std::u16string& path) const;

    // Forgets the bytes of the last file read (SaveToFile then writes nothing).
    void ForgetFile() { m_nFileBytes = 0; }

    // Tells that the group's leads hold nothing but zeros (fresh from CLeadStorage), so that the
    // next read clears nothing beyond its own samples. Without it the first read clears each
    // lead up to its capacity.
    void LeadsAreZero() { m_nDirtySamples = 0; }

    const ScpReadReport& LastReport() const { return m_report; }
    sig_lead_group* LeadGroup() const { return m_pGroup; }
    sig_lead_group* AnaLeadGroup() const { return m_pAnaGroup; }
    // 1 when the file last read holds Huffman-coded data, else 0.
    int HuffmanTable() const { return m_nHuffmanTable; }
    const std::vector<section_data>& Sections() const { return m_sections; }

  private:
    struct Parse;
    int ReadLoaded(ExamData* exam, ecg_scp_data* scp);

    sig_lead_group* m_pGroup;
    std::unique_ptr<CLeadStorage> m_pOwnAnaLeads;  // when no interpretation group is given
    sig_lead_group* m_pAnaGroup;
    int m_nHuffmanTable = 0;
    std::vector<section_data> m_sections;
    std::vector<CScpRawBuffer<int16_t>> m_decode;
    CScpRawBuffer<uint8_t> m_fileBuffer{kScpFileBufferSize};
    int32_t m_nFileBytes = 0;
    int m_nDirtySamples = INT32_MAX;  // samples per lead that may hold an earlier file's values
    ScpReadReport m_report;
};

}  // namespace vexacore
