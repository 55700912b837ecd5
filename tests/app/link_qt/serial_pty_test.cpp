// The serial path end to end: QSerialPort on the slave side of a pseudo-terminal, the simulated
// unit on its master side, the acquisition loop in between.
#include <gtest/gtest.h>

#include "link/qt/qt_serial_port.h"
#include "link_test_support.h"

namespace {

// Fixture whose members are declared in dependency order: m_link is built on raw pointers to
// m_buffer and m_filters and is attached to m_port, so it comes last and is destroyed first.
class SerialPtyTest : public testing::Test {
  protected:
    void SetUp() override {
        // The pseudo-terminal has to be open before the port, which is opened by the slave path. A
        // failed ASSERT here ends SetUp, and gtest then skips the test body.
        ASSERT_EQ(m_pty.Open(), 1);
        m_link = std::make_unique<COnlineCom>(m_buffer.data(), &m_filters);
        linktest::ResetFlags(*m_link);
        ASSERT_EQ(m_port.Open(QString::fromStdString(m_pty.SlavePath())), 1) << m_port.ErrorText();
        m_link->AttachStream(&m_port);
    }
    void TearDown() override { m_port.Close(); }

    recsim::CPseudoTerminal m_pty;
    // Filled with -1 so that a slot never written cannot pass for a lost frame, which is expected
    // as zeros.
    std::vector<int16_t> m_buffer = std::vector<int16_t>(COnlineCom::kRoundBufferWords, -1);
    vexacore::online_sig_filters m_filters{25, 35, 50};
    CQtSerialPort m_port;
    std::unique_ptr<COnlineCom> m_link;
};

TEST_F(SerialPtyTest, StreamWithFaultsOverTheSerialPort) {
    constexpr int64_t kFrames = 12000;  // 24 s of signal, frame numbers wrap five times
    recsim::SimOptions options;
    options.dSpeed = 12.0;
    options.nMaxFrames = kFrames;
    options.bRecordSent = true;
    recsim::FaultOptions faults;
    faults.lostFrames = {{2100, 3}};
    faults.badChecksums = {4000};
    linktest::SimThread sim(options, faults);
    sim.Start(m_pty.MasterFd());

    EXPECT_EQ(m_link->WaitForShow(1), 1);
    EXPECT_EQ(m_link->SetParameters(), 1);
    m_link->SetTiming(linktest::FastTiming());
    linktest::RunLoopUntil(*m_link, 1, sim.Sim(), kFrames, 20000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sim.Stop();

    const auto& sent = sim.Sim().SentSamples();
    // 12000 frames of 13 words give 156000: the three lost frames and the damaged one still take
    // their slots, so later samples keep their place in time.
    EXPECT_EQ(m_link->RoundBufferPosition(), kFrames * 13);
    int wrong = 0;
    for (int slot = 0; slot < kFrames; ++slot) {
        const int16_t* w = m_buffer.data() + slot * 13;
        // Zeros are expected in slots 2100, 2101, 2102 and 4000. The slot index does not wrap, so
        // the buffer must hold the whole run.
        const bool lost = (slot >= 2100 && slot < 2103) || slot == 4000;
        for (int i = 0; i < 8; ++i) {
            const int16_t expected = lost ? 0 : sent[static_cast<size_t>(slot)].anLeads[i];
            if (w[i] != expected) {
                ++wrong;
                // Counts a frame once, however many of its leads differ.
                break;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(m_link->Flags().g_nBreakSave.load(), 0);
    // One acknowledgement per 3250 words, or 250 frames: 11999 * 13 / 3250 gives 47, so the
    // boundary reached by the very last frame is not counted.
    EXPECT_EQ(sim.Sim().Stats().nAcks.load(), static_cast<int>((kFrames - 1) * 13 / 3250));
    EXPECT_EQ(sim.Sim().Stats().nStopCommands.load(), 1);
    EXPECT_EQ(sim.Sim().Stats().nSetupFrames.load(), 1);
    EXPECT_EQ(sim.Sim().Stats().nBadFrames.load(), 0);
}

TEST_F(SerialPtyTest, SilenceOverTheSerialPortEndsWithStreamLost) {
    recsim::SimOptions options;
    options.dSpeed = 5.0;
    recsim::FaultOptions faults;
    faults.nSilenceAfter = 500;
    linktest::SimThread sim(options, faults);
    sim.Start(m_pty.MasterFd());
    m_link->SetTiming(CLinkTiming{20, 1000, 60});
    std::thread loop([&]() { m_link->MainLoop(1); });
    // EXPECT rather than ASSERT, since returning before the join would destroy a joinable thread
    // and terminate the program.
    EXPECT_TRUE(
        linktest::WaitFor([&]() { return m_link->Flags().g_nGetExamState.load() == -900; }, 8000));
    loop.join();
    EXPECT_TRUE(
        linktest::WaitFor([&]() { return sim.Sim().Stats().nStopCommands.load() == 1; }, 2000));
    // The 500 frames received before the silence stay counted: 6500 words.
    EXPECT_EQ(m_link->RoundBufferPosition(), 500 * 13);
}

TEST_F(SerialPtyTest, RealTimeStreamKeepsPaceWithDefaultTiming) {
    recsim::SimOptions options;  // 500 frames per second, the unit's own pace
    // 1500 frames last 3 s at this pace; SetTiming is not called, so the link's defaults apply.
    options.nMaxFrames = 1500;
    linktest::SimThread sim(options, {});
    sim.Start(m_pty.MasterFd());
    linktest::RunLoopUntil(*m_link, 1, sim.Sim(), 1500, 6000);
    EXPECT_EQ(m_link->RoundBufferPosition(), 1500 * 13);
    EXPECT_EQ(m_link->Flags().g_nBreakSave.load(), 0);
}

}  // namespace
