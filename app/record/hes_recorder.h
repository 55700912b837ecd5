// The HES writer of a manual recording: a thread that follows the round buffer's write position
// and appends every complete slot's eight recorded leads to the examination's HES file while the
// recording runs. The sample count in the file's header is brought up to date as the file grows
// (at most every half second, after the samples it covers are on disk), so a crash of the
// program or the machine leaves a file that opens with everything but the last moments.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "vexacore/hes_file.h"

class COnlineCom;

class CHesRecorder {
  public:
    struct CTiming {
        int nWakeMs = 100;         // the writer looks for new slots this often
        int nCountUpdateMs = 500;  // the header's sample count is made current this often
    };

    // Reads link's round buffer and position; recording: the recording state (g_nSaveEcg), which
    // it follows while it is 1 or 8. Neither is owned.
    CHesRecorder(const COnlineCom& link, const std::atomic<int32_t>& recording);
    // Joins the thread (the recording state must have left 1 and 8 by then, or Stop is called).
    ~CHesRecorder();
    CHesRecorder(const CHesRecorder&) = delete;
    CHesRecorder& operator=(const CHesRecorder&) = delete;

    void SetTiming(const CTiming& timing) { m_timing = timing; }
    // The file holds at most this many samples; the writer stops adding once it is reached.
    void SetSampleLimit(int64_t samples) { m_nSampleLimit = samples; }

    // Creates the file (exclusive, replacing an old one) with the 1,024-byte header, and starts
    // the thread from the last complete slot. 1, or 0 when the file cannot be created (no
    // thread runs then; the reason is in Error()).
    int Start(const std::filesystem::path& path, const uint8_t* header);
    // Waits until the thread has completed the file (after the recording state changed).
    void Join();
    // Ends the writer now, whatever the recording state, and completes the file.
    void Stop();

    // Samples in the file so far (any thread).
    int64_t SamplesWritten() const { return m_nWritten.load(); }
    // true when the writer ended because the write position went back (the link restarted).
    bool PositionLost() const { return m_bPositionLost.load(); }
    bool Running() const { return m_thread.joinable(); }
    const std::string& Error() const { return m_szError; }
    const std::filesystem::path& Path() const { return m_path; }

  private:
    void Run(int32_t saved);
    bool WriteSlots(int32_t from, int32_t to);

    const COnlineCom& m_link;
    const std::atomic<int32_t>& m_recording;
    CTiming m_timing;
    int64_t m_nSampleLimit = vexacore::kHesMaxSamples;
    vexacore::CHesFileWriter m_writer;
    std::filesystem::path m_path;
    std::string m_szError;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<int64_t> m_nWritten{0};
    std::atomic<bool> m_bPositionLost{false};
};
