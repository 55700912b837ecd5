/*
 * Copies slots from the link's round buffer into an HES file on a thread of its own. Start fixes
 * the first slot, creates the file and launches Run, which wakes periodically, works out what was
 * completed since its last position and hands that range to WriteSlots. The recording state and
 * the stop flag end the loop; one last batch and Finish then complete the file. While the thread
 * runs it alone uses m_writer, and m_szError is not atomic, so read Error() after Join or Stop.
 */
#include "record/hes_recorder.h"

#include <chrono>
#include <vector>

#include "link/online_com.h"
#include "vexacore/messages.h"

namespace {

constexpr int kWords = COnlineCom::kRoundBufferWords;
constexpr int kStride = COnlineCom::kSlotWords;
// A backward step of the write position by less than this is no wrap: the link restarted.
constexpr int kWrapThreshold = kWords - kStride * 1000;

// Start of the newest whole slot: a position of 3 strides gives 2 strides. Position 0 gives minus
// one stride, which Start clamps to 0.
int32_t LastCompleteSlot(int32_t position) {
    return ((position - kStride) / kStride) * kStride;
}

// The end of the complete slots: the write position itself (published after its slot is whole).
int32_t CompleteEnd(int32_t position) {
    return (position / kStride) * kStride;
}

}  // namespace

CHesRecorder::CHesRecorder(const COnlineCom& link, const std::atomic<int32_t>& recording)
    : m_link(link), m_recording(recording) {}

CHesRecorder::~CHesRecorder() {
    Stop();
}

int CHesRecorder::Start(const std::filesystem::path& path, const uint8_t* header) {
    // A thread that has finished by itself stays joinable, so Join or Stop must come before the
    // next Start.
    if (m_thread.joinable()) {
        m_szError = "the writer is already running";
        return 0;
    }
    m_path = path;
    m_nWritten.store(0);
    m_bPositionLost.store(false);
    m_bStop.store(false);
    // Taken before the file is created, so slots that arrive during the creation fall into the
    // first batch.
    const int32_t saved = LastCompleteSlot(m_link.RoundBufferPosition());
    if (m_writer.Create(path, header, &m_szError) != 1) {
        vexacore::Trace("HES writer: " + m_szError);
        return 0;
    }
    m_thread = std::thread([this, saved]() { Run(saved < 0 ? 0 : saved); });
    return 1;
}

void CHesRecorder::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CHesRecorder::Stop() {
    m_bStop.store(true);
    Join();
}

// Expects from <= to, both on slot boundaries. Reaching the sample limit is no failure: the
// surplus slots are dropped and Run goes on following the position.
bool CHesRecorder::WriteSlots(int32_t from, int32_t to) {
    const int16_t* words = m_link.SignalBuffer();
    std::vector<int16_t> frames;
    frames.reserve(static_cast<std::size_t>((to - from) / kStride) * vexacore::kHesLeads);
    int64_t room = m_nSampleLimit - m_writer.SamplesWritten();
    for (int32_t p = from; p < to && room > 0; p += kStride, --room) {
        frames.insert(frames.end(), words + p, words + p + vexacore::kHesLeads);
    }
    const int count = static_cast<int>(frames.size() / vexacore::kHesLeads);
    if (count == 0) {
        return true;
    }
    if (m_writer.AppendFrames(frames.data(), count) != 1) {
        return false;
    }
    m_nWritten.store(m_writer.SamplesWritten());
    return true;
}

void CHesRecorder::Run(int32_t saved) {
    using Clock = std::chrono::steady_clock;
    auto lastCount = Clock::now();
    int64_t counted = 0;
    bool failed = false;
    auto active = [this]() {
        const int32_t state = m_recording.load();
        return !m_bStop.load() && (state == 1 || state == 8);
    };
    // Writes every slot completed since the last batch; false when the position is lost.
    auto batch = [&]() {
        const int32_t current = CompleteEnd(m_link.RoundBufferPosition());
        if (current == saved) {
            return true;
        }
        if (saved < current) {
            failed = !WriteSlots(saved, current);
        } else if (saved - current < kWrapThreshold) {
            vexacore::Trace("-----------save error-----------------");
            m_bPositionLost.store(true);
            return false;
        } else {
            // The buffer wrapped: its tail first, then its head.
            failed = !WriteSlots(saved, kWords) || !WriteSlots(0, current);
        }
        saved = current;
        return true;
    };
    bool positionOk = true;
    while (active() && !failed) {
        positionOk = batch();
        if (!positionOk) {
            break;
        }
        if (m_writer.SamplesWritten() != counted &&
            Clock::now() - lastCount >= std::chrono::milliseconds(m_timing.nCountUpdateMs)) {
            if (m_writer.UpdateCount() == 1) {
                counted = m_writer.SamplesWritten();
            }
            // Reset even when UpdateCount fails; counted then stays behind, so the next attempt
            // comes one interval later.
            lastCount = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_timing.nWakeMs));
    }
    // What arrived since the last wake belongs to the recording too.
    if (positionOk && !failed) {
        batch();
    }
    if (failed) {
        vexacore::Trace("HES writer: a write to " + m_path.string() + " failed");
    }
    vexacore::Trace("nSaveBuffPos =" + std::to_string(saved));
    vexacore::Trace("nSavedFileSize =" + std::to_string(m_writer.SamplesWritten()));
    std::string error;
    // Reached on every way out of the loop, also after a failed write or a lost position.
    if (m_writer.Finish(&error) != 1) {
        m_szError = error;
        vexacore::Trace("HES writer: " + error);
    }
}
