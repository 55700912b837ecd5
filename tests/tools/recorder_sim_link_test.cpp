// End to end over a socket pair: the link object's acquisition loop against the simulated unit,
// streams of minutes faster than real time, faults, the filter hand-shake and the set-up.
#include <gtest/gtest.h>

#include "link/round_buffer.h"
#include "link/simulated_unit_stream.h"
#include "link_test_support.h"

namespace {

using linktest::SimThread;

class SimLinkTest : public testing::Test {
  protected:
    void SetUp() override {
        linktest::ResetFlags(*m_link.link);
        m_link.link->SetTiming(linktest::FastTiming());
    }

    linktest::SocketLink m_link;
};

bool SlotHolds(const int16_t* slot, const recsim::Sample& s) {
    for (int i = 0; i < 8; ++i) {
        if (slot[i] != s.anLeads[i]) {
            return false;
        }
    }
    return (static_cast<uint16_t>(slot[12]) & 0x80) != 0;
}

TEST_F(SimLinkTest, MinutesOfStreamStoredSampleForSampleAcrossBothWraps) {
    constexpr int64_t kFrames =
        70000;  // 140 s: the round buffer wraps once, frame numbers 34 times
    recsim::SimOptions options;
    options.dSpeed = 40.0;
    options.nMaxFrames = kFrames;
    options.bRecordSent = true;
    options.nFirstFrameNumber = 2000;
    SimThread sim(options, {});
    sim.Start(m_link.UnitFd());
    linktest::RunLoopUntil(*m_link.link, 0, sim.Sim(), kFrames, 30000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sim.Stop();

    const auto& sent = sim.Sim().SentSamples();
    ASSERT_EQ(static_cast<int64_t>(sent.size()), kFrames);
    EXPECT_EQ(m_link.link->RoundBufferPosition(), (kFrames - 65000) * 13);
    int mismatches = 0;
    for (int slot = 0; slot < 65000; ++slot) {
        const int64_t sample = slot < kFrames - 65000 ? slot + 65000 : slot;
        const int16_t* words = m_link.buffer.data() + slot * 13;
        if (!SlotHolds(words, sent[static_cast<size_t>(sample)])) {
            ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(m_link.Flags().g_nBreakSave.load(), 0);
    // 259 acknowledgements before the buffer wrap, 19 after it.
    EXPECT_EQ(sim.Sim().Stats().nAcks.load(), 259 + 19);
    EXPECT_EQ(sim.Sim().Stats().nStartCommands.load(), 1);
    EXPECT_EQ(sim.Sim().Stats().nStopCommands.load(), 1);
    EXPECT_EQ(m_link.Flags().g_nGetExamState.load(), 10);
    EXPECT_EQ(m_link.link->HeartRate(), 75);
}

TEST_F(SimLinkTest, ReaderOnAnotherThreadSeesEverySampleOnceAcrossTheWrap) {
    constexpr int64_t kFrames = 68000;
    recsim::SimOptions options;
    options.dSpeed = 40.0;
    options.nMaxFrames = kFrames;
    options.bRecordSent = true;
    SimThread sim(options, {});
    sim.Start(m_link.UnitFd());
    CRoundBufferReader reader(*m_link.link);
    std::vector<int16_t> leadI;
    std::vector<int16_t> v6;
    auto take = [&](const int16_t* slot) {
        leadI.push_back(slot[0]);
        v6.push_back(slot[7]);
    };
    std::thread loop([&]() { m_link.link->MainLoop(0); });
    linktest::WaitFor(
        [&]() {
            reader.ForEachNewSlot(take);
            return static_cast<int64_t>(leadI.size()) >= kFrames;
        },
        30000);
    m_link.Flags().g_nShowOnline.store(0);
    loop.join();
    reader.ForEachNewSlot(take);
    sim.Stop();
    const auto& sent = sim.Sim().SentSamples();
    ASSERT_EQ(static_cast<int64_t>(leadI.size()), kFrames);
    int wrong = 0;
    for (size_t i = 0; i < leadI.size(); ++i) {
        if (leadI[i] != sent[i].anLeads[0] || v6[i] != sent[i].anLeads[7]) {
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(SimLinkTest, FaultsAreFilledFlaggedAndSkipped) {
    constexpr int64_t kFrames = 8000;
    recsim::SimOptions options;
    options.dSpeed = 20.0;
    options.nMaxFrames = kFrames;
    options.bRecordSent = true;
    recsim::FaultOptions faults;
    faults.lostFrames = {{1000, 3}, {5000, 4}};
    faults.badChecksums = {3000};
    faults.garbage = {{6000, 150}};
    SimThread sim(options, faults);
    sim.Start(m_link.UnitFd());
    linktest::RunLoopUntil(*m_link.link, 0, sim.Sim(), kFrames, 20000);
    sim.Stop();

    const auto& sent = sim.Sim().SentSamples();
    EXPECT_EQ(m_link.link->RoundBufferPosition(), kFrames * 13);
    auto zero = [&](int slot) {
        const int16_t* w = m_link.buffer.data() + slot * 13;
        for (int i = 0; i < 13; ++i) {
            if (w[i] != 0) {
                return false;
            }
        }
        return true;
    };
    for (int slot : {1000, 1001, 1002, 3000, 5000, 5001, 5002, 5003}) {
        EXPECT_TRUE(zero(slot)) << slot;
    }
    for (int slot : {999, 1003, 2999, 3001, 4999, 5004, 6100, 7999}) {
        EXPECT_TRUE(SlotHolds(m_link.buffer.data() + slot * 13, sent[static_cast<size_t>(slot)]))
            << slot;
    }
    EXPECT_EQ(m_link.Flags().g_nBreakSave.load(), 1);  // the loss of four in a row
}

TEST_F(SimLinkTest, SilenceEndsTheLoopAndTheStopCommandIsSent) {
    recsim::SimOptions options;
    options.dSpeed = 10.0;
    recsim::FaultOptions faults;
    faults.nSilenceAfter = 1000;
    SimThread sim(options, faults);
    sim.Start(m_link.UnitFd());
    m_link.link->SetTiming(CLinkTiming{2, 20000, 60});
    std::thread loop([&]() { m_link.link->MainLoop(0); });
    EXPECT_TRUE(
        linktest::WaitFor([&]() { return m_link.Flags().g_nGetExamState.load() == -900; }, 10000));
    loop.join();
    EXPECT_TRUE(
        linktest::WaitFor([&]() { return sim.Sim().Stats().nStopCommands.load() == 1; }, 2000));
    EXPECT_EQ(m_link.link->RoundBufferPosition(), 1000 * 13);
}

TEST_F(SimLinkTest, FilterHandShakeWithTheUnit) {
    recsim::SimOptions options;
    options.dSpeed = 4.0;
    SimThread sim(options, {});
    sim.Start(m_link.UnitFd());
    m_link.filters = {12, 150, 60};
    std::thread loop([&]() { m_link.link->MainLoop(0); });
    ASSERT_TRUE(
        linktest::WaitFor([&]() { return m_link.link->RoundBufferPosition() > 1300; }, 5000));
    m_link.Flags().g_nChangeFilters.store(1);
    EXPECT_TRUE(
        linktest::WaitFor([&]() { return m_link.Flags().g_nChangeFilters.load() == 3; }, 5000));
    m_link.Flags().g_nShowOnline.store(0);
    loop.join();
    EXPECT_EQ(sim.Sim().Stats().nLastIsoline.load(), 12);
    EXPECT_EQ(sim.Sim().Stats().nLastLowPass.load(), 150);
    EXPECT_EQ(sim.Sim().Stats().nLastMains.load(), 1);
}

TEST_F(SimLinkTest, PresenceAndSetUp) {
    SimThread sim({}, {});
    sim.Start(m_link.UnitFd());
    EXPECT_EQ(m_link.link->WaitForShow(0), 1);
    EXPECT_EQ(m_link.link->SetParameters(), 1);
    EXPECT_EQ(m_link.Flags().g_nGetExamState.load(), 2);
    EXPECT_TRUE(
        linktest::WaitFor([&]() { return sim.Sim().Stats().nFilterFrames.load() == 1; }, 1000));
    EXPECT_EQ(sim.Sim().Stats().nPresenceQueries.load(), 1);
    EXPECT_EQ(sim.Sim().Stats().nSetupFrames.load(), 1);
    EXPECT_EQ(sim.Sim().Stats().nBadFrames.load(), 0);
    EXPECT_EQ(sim.Sim().Stats().nLastMains.load(), 2);
    EXPECT_EQ(m_link.link->CloseComPort(0), 1);
    EXPECT_EQ(m_link.Flags().g_nGetExamState.load(), 102);
}

TEST_F(SimLinkTest, UnitThatDoesNotAnswer) {
    recsim::FaultOptions faults;
    faults.bIgnoreCommands = true;
    SimThread sim({}, faults);
    sim.Start(m_link.UnitFd());
    EXPECT_EQ(m_link.link->WaitForShow(0), 0);
    EXPECT_EQ(m_link.link->SetParameters(), 0);
    EXPECT_EQ(m_link.Flags().g_nGetExamState.load(), -110);
    m_link.link->CloseComPort(0);
    EXPECT_EQ(m_link.Flags().g_nGetExamState.load(), -111);
}

// Two acquisitions in one process, at once: two simulated units in-process, each on its own socket
// pair, two links on two threads. Each buffer holds exactly its own unit's samples, each link
// has its own heart rate, break flag and filter hand-shake.
TEST(TwoAcquisitions, RunAtOnceWithoutDisturbingEachOther) {
    constexpr int64_t kFrames = 12000;
    struct Acquisition {
        double rate;
        int firstNumber;
        std::vector<recsim::FaultOptions::Range> lost;
        std::vector<int16_t> buffer = std::vector<int16_t>(COnlineCom::kRoundBufferWords, -1);
        vexacore::online_sig_filters filters{25, 35, 50};
        std::unique_ptr<COnlineCom> link;
        std::unique_ptr<CSimulatedUnitStream> unit;
    };
    Acquisition runs[2];
    runs[0].rate = 60;
    runs[0].firstNumber = 1900;
    runs[0].lost = {{3000, 5}};
    runs[1].rate = 120;
    runs[1].firstNumber = 0;
    for (Acquisition& a : runs) {
        recsim::SimOptions options;
        options.dSpeed = 20.0;
        options.nMaxFrames = kFrames;
        options.bRecordSent = true;
        options.nFirstFrameNumber = a.firstNumber;
        recsim::FaultOptions faults;
        faults.lostFrames = a.lost;
        recsim::SignalOptions signal;
        signal.dHeartRate = a.rate;
        a.unit = CSimulatedUnitStream::Start(options, faults,
                                             std::make_unique<recsim::CSyntheticEcg>(signal));
        ASSERT_NE(a.unit, nullptr);
        a.link = std::make_unique<COnlineCom>(a.buffer.data(), &a.filters);
        linktest::ResetFlags(*a.link);
        a.link->SetTiming(linktest::FastTiming());
        a.link->AttachStream(a.unit.get());
    }
    runs[1].link->Flags().g_nChangeFilters.store(1);  // only the second link changes filters

    std::thread loops[2];
    for (int i = 0; i < 2; ++i) {
        loops[i] = std::thread([&runs, i]() { runs[i].link->MainLoop(0); });
    }
    for (Acquisition& a : runs) {
        linktest::WaitFor(
            [&]() { return a.unit->Sim().Stats().nFramesGenerated.load() >= kFrames; }, 30000);
        linktest::WaitFor([&]() { return a.link->RoundBufferPosition() == kFrames * 13; }, 3000);
        a.link->Flags().g_nShowOnline.store(0);
    }
    for (std::thread& t : loops) {
        t.join();
    }
    for (Acquisition& a : runs) {
        a.unit->StopUnit();
    }

    for (const Acquisition& a : runs) {
        const auto& sent = a.unit->Sim().SentSamples();
        ASSERT_EQ(static_cast<int64_t>(sent.size()), kFrames);
        EXPECT_EQ(a.link->RoundBufferPosition(), kFrames * 13);
        int wrong = 0;
        for (int slot = 0; slot < kFrames; ++slot) {
            const int16_t* w = a.buffer.data() + slot * 13;
            bool lost = false;
            for (const auto& r : a.lost) {
                lost = lost || (slot >= r.nFirst && slot < r.nFirst + r.nCount);
            }
            for (int i = 0; i < 8; ++i) {
                if (w[i] != (lost ? 0 : sent[static_cast<size_t>(slot)].anLeads[i])) {
                    ++wrong;
                    break;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << a.rate;
        EXPECT_EQ(a.link->HeartRate(), static_cast<int>(a.rate));
        EXPECT_EQ(a.link->Flags().g_nGetExamState.load(), 10);
    }
    EXPECT_EQ(runs[0].link->Flags().g_nBreakSave.load(), 1);
    EXPECT_EQ(runs[1].link->Flags().g_nBreakSave.load(), 0);
    EXPECT_EQ(runs[0].link->Flags().g_nChangeFilters.load(), 0);
    EXPECT_EQ(runs[1].link->Flags().g_nChangeFilters.load(), 3);
    EXPECT_EQ(runs[0].unit->Sim().Stats().nFilterFrames.load(), 0);
    EXPECT_EQ(runs[1].unit->Sim().Stats().nFilterFrames.load(), 1);
}

}  // namespace
