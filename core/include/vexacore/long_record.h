// The long-record reader: a HES file seen through a window of 300 seconds. Only the window
// (2.4 MB) and the examination's lead group are in memory, whatever the recording's length.
//
// Positions are milliseconds from the start of the recording; at 500 samples per second a
// sample index is position / 2, and the total length T is 2 x N milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "vexacore/hes_file.h"
#include "vexacore/leads.h"
#include "vexacore/records.h"

namespace vexacore {

// Where the long record of a network store comes from: the network patient base answers the
// requests on its own worker and keeps the bytes of its last answer.
class CHesRemoteSource {
  public:
    virtual ~CHesRemoteSource() = default;
    // Asks the store for the examination's file (header and first window); 1 when asked.
    virtual int RequestHesFile(const ExamData* exam) = 0;
    // The 1024-byte header of the last answer, or null; length set to its size.
    virtual const uint8_t* HeaderBytes(std::size_t* length) = 0;
    // The sample bytes of the window last received, and the window they cover.
    virtual const uint8_t* WindowBytes(std::size_t* length) = 0;
    virtual bool HoldsWindow(int32_t windowStart, int32_t windowEnd) = 0;
    // Asks for the window [start, end] in milliseconds; 1 when asked.
    virtual int RequestWindow(const ExamData* exam, int32_t windowStart, int32_t windowEnd) = 0;
};

class CLongMData {
  public:
    static constexpr int32_t kWindowSamples = 150000;             // 300 seconds
    static constexpr int32_t kWindowLength = 2 * kWindowSamples;  // ms
    static constexpr int32_t kWindowBufferBytes = 2400020;
    static constexpr int32_t kWindowReadBytes = kWindowSamples * vexacore::kHesFrameBytes;
    static constexpr int32_t kShortReadTolerance = 8000;  // bytes a load may lack
    static constexpr int kFetchPending = -5;

    CLongMData();
    virtual ~CLongMData();
    CLongMData(const CLongMData&) = delete;
    CLongMData& operator=(const CLongMData&) = delete;

    // Opens a local file, reads its header and loads the first window. 1 when the first
    // window was loaded, 0 otherwise. `filters` is not used: samples are stored filtered.
    int OpenHesFile(const std::filesystem::path& path, ExamData* exam, ecg_scp_data* scp,
                    online_sig_filters* filters, int storeKind, CHesRemoteSource* remote);
    // Network store (kind 8) only: marks the examination as a long record and asks the store
    // for the file; FinishOpenHesFile follows when the answer has arrived. 1 when asked.
    int OpenHesFileTCP(ExamData* exam, ecg_scp_data* scp, online_sig_filters* filters,
                       int storeKind, CHesRemoteSource* remote);
    // Reads the header into the records and loads the window at 0. 1 when it was loaded.
    int FinishOpenHesFile(ExamData* exam, ecg_scp_data* scp, online_sig_filters* filters);
    // Fills the lead group with the samples from position P on (twelve leads, III, aVR, aVL,
    // aVF derived), loading another window when P leaves the one held; the first sample of
    // the answer is always sample P / 2. 1, 0 on failure, kFetchPending while a network window
    // is being fetched. A position outside the recording, or a span [P, P + L) of more
    // samples than the window holds (L above kWindowLength, or L = kWindowLength from an odd
    // P), is refused with 0.
    int SetScreenData(int position, int length, ExamData* exam, online_sig_filters* filters);
    int CloseHesFile();

    sig_lead_group* Group() { return m_leads.Group(); }
    int32_t TotalLength() const { return m_nTotalLength; }
    int32_t WindowStart() const { return m_nWindowStart; }
    int32_t WindowEnd() const { return m_nWindowEnd; }
    int32_t WindowBytes() const { return m_nWindowBytes; }
    int NumberOfLeads() const { return m_nLeadsInFile; }
    const uint8_t* Header() const { return m_header; }
    // From the last header read into the records: false when its birth date lies outside
    // day 1-31, month 1-12, year 1800-2200 (the records keep what was read).
    bool BirthDateValid() const { return m_bBirthDateValid; }

  private:
    int LoadWindow(int64_t position, int64_t length, bool forced, const ExamData* exam);

    CLeadStorage m_leads;
    int32_t m_nStoreType = 0;
    CHesRemoteSource* m_pRemote = nullptr;
    std::FILE* m_pFile = nullptr;
    struct FreeWindow {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], FreeWindow> m_pWindow;
    uint8_t m_header[vexacore::kHesHeaderSize] = {};
    int32_t m_nTotalLength = 0;
    int32_t m_nWindowStart = 0;
    int32_t m_nWindowEnd = kWindowLength - 1;
    int32_t m_nWindowBytes = 0;
    int m_nLeadsInFile = vexacore::kHesLeads;
    bool m_bBirthDateValid = false;
};

}  // namespace vexacore
