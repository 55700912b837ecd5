// Recording examinations from the simulated unit on a pseudo-terminal, through the acquisition
// core (the real serial path) and the recorder: the Auto recording sample for sample, the
// Manual rule (30 s resting, 90 s long with its HES file), the HES writer across a wrap of the
// round buffer, a stream that goes silent, too many lost frames, and the manual limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "link/acquisition_core.h"
#include "link/socket_stream.h"
#include "link/termios_stream.h"
#include "record/exam_recorder.h"
#include "record/recording_recovery.h"
#include "recorder_sim/recorder_sim.h"
#include "store_test_support.h"
#include "vexacore/byte_io.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "vexacore/scp_reader.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The eight recorded leads of each sample of a HES file, as its header's count gives them.
struct HesContent {
    int32_t nCount = -1;
    std::vector<std::array<int16_t, 8>> samples;  // what the file holds beyond the header
};

HesContent ReadHes(const fs::path& path) {
    HesContent out;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 1024) {
        return out;
    }
    out.nCount = vexacore::LoadI32(bytes.data() + 1002);
    for (std::size_t p = 1024; p + 16 <= bytes.size(); p += 16) {
        std::array<int16_t, 8> s{};
        for (int k = 0; k < 8; ++k) {
            s[static_cast<std::size_t>(k)] = vexacore::LoadI16(bytes.data() + p + 2 * k);
        }
        out.samples.push_back(s);
    }
    return out;
}

bool SameLeads(const std::array<int16_t, 8>& a, const recsim::Sample& b) {
    for (int k = 0; k < 8; ++k) {
        if (a[static_cast<std::size_t>(k)] != b.anLeads[k]) {
            return false;
        }
    }
    return true;
}

// Where the unit's samples line up with a recorded run: the index of the sent sample equal to
// `first` (the synthetic signal with its noise never repeats eight leads), or -1.
int64_t Align(const std::vector<recsim::Sample>& sent, const std::array<int16_t, 8>& first) {
    for (std::size_t j = 0; j < sent.size(); ++j) {
        if (SameLeads(first, sent[j])) {
            return static_cast<int64_t>(j);
        }
    }
    return -1;
}

// Samples of the run that differ from what the unit sent from `from` on.
int CountMismatches(const std::vector<std::array<int16_t, 8>>& run, int64_t count,
                    const std::vector<recsim::Sample>& sent, int64_t from) {
    int mismatches = 0;
    for (int64_t i = 0; i < count; ++i) {
        const auto j = static_cast<std::size_t>(from + i);
        mismatches +=
            j < sent.size() && SameLeads(run[static_cast<std::size_t>(i)], sent[j]) ? 0 : 1;
    }
    return mismatches;
}

// A folder store with one patient.
class Store {
  public:
    Store() : m_folder("record") {
        m_patients.SetExamBasePtr(&m_exams);
        m_patients.OpenDB(m_folder.Location(), 0);
        m_exams.OpenDB(m_folder.Location(), 0);
        m_patient = quorvi_test::MakePatient(u"Nowak", u"Anna", u"123");
        m_patients.AddPatient(&m_patient);
        m_patients.UpdateDBFile();
    }
    vexacore::CExamBaseLocal& Exams() { return m_exams; }
    const vexacore::PatientData& Patient() const { return m_patient; }
    const fs::path& Path() const { return m_folder.Path(); }
    // The examination table as a fresh open reads it.
    std::vector<vexacore::ExamData> Reread() const {
        vexacore::CExamBaseLocal again(nullptr);
        again.OpenDB(m_folder.Location(), 0);
        return {again.Records().begin(), again.Records().end()};
    }

  private:
    quorvi_test::TempFolder m_folder;
    vexacore::CPatientBaseLocal m_patients{nullptr, false};
    vexacore::CExamBaseLocal m_exams{nullptr};
    vexacore::PatientData m_patient;
};

// The simulated unit on the master side of a pseudo-terminal; the acquisition core opens the
// slave side as a serial port.
class Rig {
  public:
    explicit Rig(double speed, recsim::FaultOptions faults = {}) {
        m_pty.Open();
        m_pty.HoldSlave();
        recsim::SimOptions options;
        options.dSpeed = speed;
        options.bRecordSent = true;
        options.dMaxSeconds = 120;
        recsim::SignalOptions signal;
        signal.dHeartRate = 71;
        signal.dMuscleMv = 0.01;  // every sample differs from its neighbours
        m_pSim = std::make_unique<recsim::CRecorderSim>(
            options, faults, std::make_unique<recsim::CSyntheticEcg>(signal));
        m_simThread = std::thread([this]() { m_pSim->Serve(m_pty.MasterFd()); });
        m_pCore = std::make_unique<CAcquisitionCore>([this]() -> std::unique_ptr<CByteStream> {
            auto port = std::make_unique<CTermiosStream>();
            if (port->Open(m_pty.SlavePath()) != 1) {
                return nullptr;
            }
            return port;
        });
        m_pCore->SetTiming(CLinkTiming{2, 20000, 400}, CCycleTiming{30, 20, 5});
        m_pRecorder = std::make_unique<CExamRecorder>(m_pCore->Link());
        m_pRecorder->SetHesTiming({20, 100});
    }
    ~Rig() { Finish(); }

    CAcquisitionCore& Core() { return *m_pCore; }
    CExamRecorder& Recorder() { return *m_pRecorder; }

    bool Connect() {
        m_pCore->Start();
        m_pCore->RequestConnection();
        return WaitFor([this]() { return m_pCore->ConnectionState() == 10; }, 10000);
    }
    // Waits until the write position passed `slots` slots from the start of the stream.
    bool WaitForSlots(int64_t slots) {
        return WaitFor([&]() { return m_pSim->Stats().nFramesSent.load() >= slots; }, 60000);
    }
    // The online view's tick until the recorder leaves the recording state (or timeoutMs).
    void TickUntilDone(int timeoutMs, int64_t stopAtMs = 0) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pRecorder->Recording() && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int32_t state = m_pCore->ConnectionState();
            if (state < 0) {
                m_pRecorder->StreamLost();
                return;
            }
            if (state == 10) {
                m_pRecorder->Tick();
                if (stopAtMs > 0 && m_pRecorder->Recording() &&
                    m_pRecorder->RecordedLengthMs() >= stopAtMs) {
                    m_pRecorder->StopRecording(stopAtMs);
                }
            }
        }
    }
    // Ends the link and the unit; the unit's samples are then in Sent().
    void Finish() {
        if (m_pCore) {
            m_pCore->CloseOnlineView();
            m_pCore->Stop();
        }
        if (m_simThread.joinable()) {
            m_pSim->Stop();
            m_simThread.join();
        }
    }
    const std::vector<recsim::Sample>& Sent() const { return m_pSim->SentSamples(); }

    template <typename Pred>
    static bool WaitFor(Pred pred, int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred() && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pred();
    }

  private:
    recsim::CPseudoTerminal m_pty;
    std::unique_ptr<recsim::CRecorderSim> m_pSim;
    std::thread m_simThread;
    std::unique_ptr<CAcquisitionCore> m_pCore;
    std::unique_ptr<CExamRecorder> m_pRecorder;
};

// The samples of an SCP-ECG file, lead I..V6.
struct ScpContent {
    vexacore::ExamData exam;
    int nSamples = 0;
    std::vector<std::vector<int16_t>> leads;
};

ScpContent ReadScp(const fs::path& path) {
    ScpContent out;
    vexacore::CLeadStorage storage(150000);
    vexacore::CEcgScpData reader(storage.Group());
    vexacore::ecg_scp_data scp;
    if (reader.ReadScpFile(path, &out.exam, &scp) != 1) {
        return out;
    }
    out.nSamples = out.exam.nSamplesPerLead;
    const int channels[8] = {vexacore::kChannelI,  vexacore::kChannelII, vexacore::kChannelV1,
                             vexacore::kChannelV2, vexacore::kChannelV3, vexacore::kChannelV4,
                             vexacore::kChannelV5, vexacore::kChannelV6};
    for (int channel : channels) {
        const auto* lead = storage.Group()->leads[channel];
        out.leads.emplace_back(lead->samples, lead->samples + out.nSamples);
    }
    return out;
}

TEST(Recording, AutoSavesTheTenSecondsAfterStartSampleForSample) {
    Store store;
    Rig rig(8.0);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.WaitForSlots(1500));
    CExamRecorder& recorder = rig.Recorder();
    ASSERT_EQ(recorder.StartRecording(CRecordingMode::kAuto, &store.Exams(), store.Patient(),
                                      rig.Core().Filters()),
              1);
    rig.TickUntilDone(20000);
    ASSERT_EQ(recorder.SaveEcg(), kSaveSaved);
    rig.Finish();
    // The first slot written after the click, as the round buffer holds it.
    const int16_t* slot = rig.Core().SignalBuffer() + recorder.StartPosition();
    std::array<int16_t, 8> clicked{};
    std::copy(slot, slot + 8, clicked.begin());

    // The record: a resting examination of exactly 10,000 ms, written to the table.
    const std::vector<vexacore::ExamData> exams = store.Reread();
    ASSERT_EQ(exams.size(), 1u);
    EXPECT_EQ(exams[0].nExamType, 1);
    EXPECT_EQ(exams[0].nDuration, 10000);
    EXPECT_EQ(exams[0].nPatientID, store.Patient().nPatientID);
    EXPECT_EQ(exams[0].nExamID, recorder.ExamID());

    // The file holds what the unit sent from the slot of the click on, sample for sample.
    const ScpContent scp = ReadScp(recorder.SignalFile());
    ASSERT_EQ(scp.nSamples, 5000);
    std::vector<std::array<int16_t, 8>> run(5000);
    for (std::size_t i = 0; i < run.size(); ++i) {
        for (std::size_t k = 0; k < 8; ++k) {
            run[i][k] = scp.leads[k][i];
        }
    }
    EXPECT_EQ(run[0], clicked);
    const int64_t from = Align(rig.Sent(), clicked);
    ASSERT_GE(from, 1000);
    EXPECT_EQ(CountMismatches(run, 5000, rig.Sent(), from), 0);
}

// The Manual rule: up to 60 s a resting examination from the round buffer into the record made
// at the start; beyond it a long examination whose HES file holds every sample.
TEST(Recording, ManualIsRestingUpToSixtySecondsAndLongBeyond) {
    struct Case {
        int32_t stopAtMs;
        int16_t kind;
    };
    for (const Case c : {Case{30000, 1}, Case{90000, 11}}) {
        SCOPED_TRACE(c.stopAtMs);
        Store store;
        Rig rig(20.0);
        ASSERT_TRUE(rig.Connect());
        ASSERT_TRUE(rig.WaitForSlots(1000));
        CExamRecorder& recorder = rig.Recorder();
        recorder.SetManualLength(c.stopAtMs);
        ASSERT_EQ(recorder.StartRecording(CRecordingMode::kManual, &store.Exams(), store.Patient(),
                                          rig.Core().Filters()),
                  1);
        // The record is in the table from the start, as a long examination of length 0.
        ASSERT_EQ(store.Reread().size(), 1u);
        EXPECT_EQ(store.Reread()[0].nExamType, 11);
        EXPECT_LE(store.Reread()[0].nDuration, 1);
        rig.TickUntilDone(30000, c.stopAtMs);
        ASSERT_EQ(recorder.SaveEcg(), kSaveSaved);
        rig.Finish();

        const std::vector<vexacore::ExamData> exams = store.Reread();
        ASSERT_EQ(exams.size(), 1u);
        EXPECT_EQ(exams[0].nExamType, c.kind);
        EXPECT_EQ(exams[0].nDuration, c.stopAtMs);
        EXPECT_EQ(exams[0].nExamID, recorder.ExamID());
        if (c.kind == 1) {
            const ScpContent scp = ReadScp(recorder.SignalFile());
            ASSERT_EQ(scp.nSamples, c.stopAtMs / 2);
            std::vector<std::array<int16_t, 8>> run(static_cast<std::size_t>(scp.nSamples));
            for (std::size_t i = 0; i < run.size(); ++i) {
                for (std::size_t k = 0; k < 8; ++k) {
                    run[i][k] = scp.leads[k][i];
                }
            }
            const int64_t from = Align(rig.Sent(), run[0]);
            ASSERT_GE(from, 0);
            EXPECT_EQ(CountMismatches(run, scp.nSamples, rig.Sent(), from), 0);
        } else {
            const HesContent hes = ReadHes(recorder.SignalFile());
            ASSERT_EQ(hes.nCount, c.stopAtMs / 2);
            ASSERT_GE(hes.samples.size(), static_cast<std::size_t>(hes.nCount));
            const int64_t from = Align(rig.Sent(), hes.samples[0]);
            ASSERT_GE(from, 0);
            EXPECT_EQ(CountMismatches(hes.samples, hes.nCount, rig.Sent(), from), 0);
        }
    }
}

TEST(Recording, HesWriterFollowsTheRoundBufferAcrossItsWrap) {
    Store store;
    Rig rig(40.0);
    ASSERT_TRUE(rig.Connect());
    // Start 100 s into the stream: 50 s later the buffer (130 s) wraps.
    ASSERT_TRUE(rig.WaitForSlots(50000));
    CExamRecorder& recorder = rig.Recorder();
    recorder.SetManualLength(70000);
    ASSERT_EQ(recorder.StartRecording(CRecordingMode::kManual, &store.Exams(), store.Patient(),
                                      rig.Core().Filters()),
              1);
    const int32_t startSlot = recorder.StartPosition() / 13;
    ASSERT_GT(startSlot, 45000);
    rig.TickUntilDone(30000, 70000);
    ASSERT_EQ(recorder.SaveEcg(), kSaveSaved);
    EXPECT_LT(rig.Core().RoundBufferPosition() / 13, startSlot);  // the buffer did wrap
    rig.Finish();

    const HesContent hes = ReadHes(recorder.SignalFile());
    ASSERT_EQ(hes.nCount, 35000);
    const int64_t from = Align(rig.Sent(), hes.samples[0]);
    ASSERT_GE(from, 0);
    EXPECT_EQ(CountMismatches(hes.samples, hes.nCount, rig.Sent(), from), 0);
    EXPECT_EQ(store.Reread()[0].nDuration, 70000);
}

TEST(Recording, StreamLostKeepsTheLengthReached) {
    Store store;
    recsim::FaultOptions faults;
    faults.nSilenceAfter = 1000 + 40000;  // the unit goes silent 80 s into the stream
    Rig rig(20.0, faults);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.WaitForSlots(1000));
    CExamRecorder& recorder = rig.Recorder();
    ASSERT_EQ(recorder.StartRecording(CRecordingMode::kManual, &store.Exams(), store.Patient(),
                                      rig.Core().Filters()),
              1);
    rig.TickUntilDone(30000);
    ASSERT_EQ(rig.Core().ConnectionState(), -900);
    ASSERT_TRUE(recorder.StreamWasLost());
    // The user closes the examination: the record takes the break length.
    recorder.CloseOnlineView();
    rig.Finish();

    // Every sample the unit sent after the click is in the file, in order.
    const HesContent hes = ReadHes(recorder.HesFile());
    ASSERT_GT(hes.nCount, 30000);
    const int64_t from = Align(rig.Sent(), hes.samples[0]);
    ASSERT_GE(from, 0);
    const int64_t reached = static_cast<int64_t>(rig.Sent().size()) - from;
    EXPECT_EQ(hes.nCount, reached);
    EXPECT_EQ(CountMismatches(hes.samples, hes.nCount, rig.Sent(), from), 0);
    EXPECT_NEAR(recorder.BreakLengthMs(), reached * 2, 1000);
    const std::vector<vexacore::ExamData> exams = store.Reread();
    ASSERT_EQ(exams.size(), 1u);
    EXPECT_EQ(exams[0].nExamType, 11);
    EXPECT_EQ(exams[0].nDuration, std::min<int64_t>(recorder.BreakLengthMs(), hes.nCount * 2));
}

TEST(Recording, TooManyLostFramesStopAndSaveTheLengthReached) {
    Store store;
    recsim::FaultOptions faults;
    faults.lostFrames.push_back({1000 + 6000, 10});  // 12 s after the start
    Rig rig(20.0, faults);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.WaitForSlots(1000));
    CExamRecorder& recorder = rig.Recorder();
    ASSERT_EQ(recorder.StartRecording(CRecordingMode::kManual, &store.Exams(), store.Patient(),
                                      rig.Core().Filters()),
              1);
    rig.TickUntilDone(30000);
    ASSERT_EQ(recorder.SaveEcg(), kSaveSaved);
    EXPECT_TRUE(recorder.BreakHappened());
    EXPECT_NE(recorder.ProgressText().find(u"Error: Saving has been break."), std::u16string::npos);
    EXPECT_EQ(recorder.ProgressDetail().rfind(u"Signal transmission problem.", 0), 0u);
    EXPECT_EQ(recorder.ProgressPercent(), -1);
    rig.Finish();

    const std::vector<vexacore::ExamData> exams = store.Reread();
    ASSERT_EQ(exams.size(), 1u);
    EXPECT_EQ(exams[0].nExamType, 1);  // about 12 s: a resting examination
    // The length reached, ending where the first lost frame left a gap.
    EXPECT_EQ(exams[0].nDuration, recorder.Exam().nDuration);
    EXPECT_LE(exams[0].nDuration, recorder.RecordedLengthMs());
    EXPECT_GT(exams[0].nDuration, 11000);
    EXPECT_LT(exams[0].nDuration, 20000);
    EXPECT_TRUE(fs::exists(recorder.SignalFile()));
}

TEST(Recording, ManualRecordingStopsByItselfAtTheLimit) {
    Store store;
    Rig rig(40.0);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.WaitForSlots(500));
    CExamRecorder& recorder = rig.Recorder();
    recorder.SetManualLimitForTests(70000);
    ASSERT_EQ(recorder.StartRecording(CRecordingMode::kManual, &store.Exams(), store.Patient(),
                                      rig.Core().Filters()),
              1);
    rig.TickUntilDone(30000);  // no Stop
    ASSERT_EQ(recorder.SaveEcg(), kSaveSaved);
    EXPECT_FALSE(recorder.BreakHappened());
    rig.Finish();
    EXPECT_EQ(ReadHes(recorder.SignalFile()).nCount, 35000);
    const std::vector<vexacore::ExamData> exams = store.Reread();
    ASSERT_EQ(exams.size(), 1u);
    EXPECT_EQ(exams[0].nExamType, 11);
    EXPECT_EQ(exams[0].nDuration, 70000);
}

// A record left at length 0 by a crash takes what its HES file holds when the store opens; a
// file whose count claims more than it holds counts only what it holds.
TEST(Recording, InterruptedRecordingsAreBroughtUpToTheirFiles) {
    Store store;
    struct Case {
        int32_t count;
        int32_t frames;
        int32_t expected;
    };
    const Case cases[] = {{1500, 1500, 3000}, {9000, 2000, 4000}, {0, 700, 1}};
    for (const Case& c : cases) {
        vexacore::ExamData exam = quorvi_test::MakeExam(store.Patient().nPatientID, 0, 11);
        const int number = store.Exams().AddExam(&exam, nullptr, nullptr, nullptr, 0, 0, 0, 0, 1,
                                                 2026, 12, 0, nullptr);
        ASSERT_GT(number, 0);
        std::vector<uint8_t> bytes(1024 + static_cast<std::size_t>(c.frames) * 16, 0);
        vexacore::StoreI32(bytes.data() + 1002, c.count);
        std::ofstream(store.Path() / ("pat" + std::to_string(exam.nPatientID)) /
                          ("ex" + std::to_string(number)) / "ecgdata.hes",
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_EQ(store.Exams().UpdateDBFile(), 1);
    EXPECT_EQ(RecoverInterruptedRecordings(store.Exams()), 2);
    const std::vector<vexacore::ExamData> exams = store.Reread();
    ASSERT_EQ(exams.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(exams[i].nDuration, cases[i].expected) << i;
    }
    EXPECT_EQ(RecoverInterruptedRecordings(store.Exams()), 0);  // nothing left to do
}

}  // namespace
