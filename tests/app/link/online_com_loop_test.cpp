// The acquisition loop over a socket pair, the test playing the unit byte for byte: slots,
// derived leads, status words, gap filling, acknowledgements, filter hand-shake, silence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link_test_support.h"

namespace {

using linktest::MakeSample;
using linktest::SampleFrame;
using linktest::ScriptedLoop;
using Bytes = std::vector<uint8_t>;

// A filled slot is zero in its status word too, while a received sample has 0x80 set there. Even a
// sample whose leads are all 0 is therefore not taken for a filled slot.
bool IsZeroSlot(const int16_t* slot) {
    for (int i = 0; i < COnlineCom::kSlotWords; ++i) {
        if (slot[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(OnlineComLoop, FirstFrameGoesToSlotZeroWithDerivedLeads) {
    ScriptedLoop loop;
    loop.Start();
    // Number 5 still goes to slot 0: the first frame sets the starting number, and frames 0 to 4
    // do not count as lost.
    loop.Link().SendFromUnit(SampleFrame(5, MakeSample(100, 300)));
    ASSERT_TRUE(loop.WaitForPosition(13));
    // Finish joins the loop, so the slots are read only after it has stopped writing to them.
    loop.Finish();
    const int16_t* slot = loop.Slot(0);
    EXPECT_EQ(slot[0], 100);
    EXPECT_EQ(slot[1], 300);
    EXPECT_EQ(slot[2], 102);
    EXPECT_EQ(slot[7], 107);
    // With I = 100 and II = 300, III is II - I = 200, aVR is -(I + II) / 2 = -200, aVL is I - II /
    // 2 = -50 and aVF is II - I / 2 = 250.
    EXPECT_EQ(slot[8], 200);   // III
    EXPECT_EQ(slot[9], -200);  // aVR
    EXPECT_EQ(slot[10], -50);  // aVL
    EXPECT_EQ(slot[11], 250);  // aVF
    EXPECT_EQ(static_cast<uint16_t>(slot[12]), 0x0080);
    EXPECT_EQ(loop.Link().link->RoundBufferPosition(), 13);
    EXPECT_EQ(loop.Link().Flags().g_nGetExamState.load(), 10);
    // Start first, stop last.
    const auto frames = linktest::SplitPcFrames(loop.SentByPc());
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames.front().type, 1);
    EXPECT_EQ(frames.front().payload, (Bytes{47, 0, 0}));
    EXPECT_EQ(frames.back().type, 1);
    EXPECT_EQ(frames.back().payload, (Bytes{48, 0, 0}));
}

TEST(OnlineComLoop, DerivedLeadsTruncateTowardZero) {
    ScriptedLoop loop;
    loop.Start();
    loop.Link().SendFromUnit(SampleFrame(0, MakeSample(-3, 5)));
    loop.Link().SendFromUnit(SampleFrame(1, MakeSample(32767, 32767)));
    ASSERT_TRUE(loop.WaitForPosition(26));
    loop.Finish();
    EXPECT_EQ(loop.Slot(0)[8], 8);
    EXPECT_EQ(loop.Slot(0)[9], -1);   // -(2)/2
    EXPECT_EQ(loop.Slot(0)[10], -5);  // -3 - 2
    // Here -3 / 2 is -1; rounding down would give -2 and a lead value of 7.
    EXPECT_EQ(loop.Slot(0)[11], 6);   // 5 - (-1)
    // The sum 65534 does not fit in 16 bits, so it has to be formed in a wider type before it is
    // halved.
    EXPECT_EQ(loop.Slot(1)[9], static_cast<int16_t>(-32767));
    EXPECT_EQ(loop.Slot(1)[10], static_cast<int16_t>(32767 - 16383));
}

struct GapCase {
    const char* name;
    std::vector<int> numbers;
    std::vector<bool> received;  // per slot: a received sample (true) or a filled one
    int breakSave;
};

TEST(OnlineComLoop, LostFramesAreFilled) {
    // Up to three lost frames are filled without raising the break flag, and four raise it: 10
    // then 14 loses three, 10 then 15 loses four. The distance is taken modulo 2048, so 2040 then
    // 3 is 11 steps with ten frames lost. A jump of 2000 is flagged but not filled, and a repeated
    // number gets a slot of its own.
    const GapCase cases[] = {
        {"consecutive", {7, 8, 9}, {true, true, true}, 0},
        {"10 then 14", {10, 14}, {true, false, false, false, true}, 0},
        {"10 then 15", {10, 15}, {true, false, false, false, false, true}, 1},
        {"2047 then 0", {2047, 0}, {true, true}, 0},
        {"2040 then 3",
         {2040, 3},
         {true, false, false, false, false, false, false, false, false, false, false, true},
         1},
        {"2047 then 1", {2047, 1}, {true, false, true}, 0},
        {"a jump of 2000", {10, 2010}, {true, true}, 1},
        {"a repeated number", {10, 10, 11}, {true, true, true}, 0},
    };
    for (const GapCase& c : cases) {
        ScriptedLoop loop;
        loop.Start();
        for (size_t i = 0; i < c.numbers.size(); ++i) {
            loop.Link().SendFromUnit(
                SampleFrame(c.numbers[i], MakeSample(static_cast<int16_t>(1000 + i), 7)));
        }
        const auto words = static_cast<int32_t>(c.received.size() * 13);
        ASSERT_TRUE(loop.WaitForPosition(words)) << c.name;
        loop.Finish();
        EXPECT_EQ(loop.Link().link->RoundBufferPosition(), words) << c.name;
        for (size_t slot = 0; slot < c.received.size(); ++slot) {
            if (c.received[slot]) {
                EXPECT_EQ(static_cast<uint16_t>(loop.Slot(static_cast<int>(slot))[12]) & 0x80, 0x80)
                    << c.name << " slot " << slot;
            } else {
                EXPECT_TRUE(IsZeroSlot(loop.Slot(static_cast<int>(slot))))
                    << c.name << " slot " << slot;
            }
        }
        EXPECT_EQ(loop.Link().Flags().g_nBreakSave.load(), c.breakSave) << c.name;
    }
}

// A dropout of k frames whose frame numbers lie just before the 2047 -> 0 wrap (the next frame
// received is 0), across it, just after it (the lost run starts at 0), or far from it: in every
// place the same k zero slots stand where the lost samples belong, the same break flag is raised,
// and every received sample sits at its own place on the time axis.
TEST(OnlineComLoop, DropoutsAcrossTheFrameNumberWrapAreFilledAndFlagged) {
    constexpr int kLeadIn = 300;   // frames received before the dropout
    constexpr int kLeadOut = 300;  // frames received after it
    struct Placement {
        const char* name;
        int (*firstLost)(int k);  // frame number of the first lost frame
    };
    // In the third placement half of the run, rounded up, lies before the wrap: for k = 3 it
    // starts at 2046 and loses 2046, 2047 and 0. With k = 1 only 2047 is lost, the same as in the
    // second placement.
    const Placement placements[] = {
        {"away from the wrap", [](int) { return 500; }},
        {"just before the wrap", [](int k) { return 2048 - k; }},
        {"across the wrap", [](int k) { return 2048 - (k + 1) / 2; }},
        {"just after the wrap", [](int) { return 0; }},
    };
    for (const int k : {1, 3, 4, 100, 1000}) {
        for (const Placement& place : placements) {
            const std::string name = std::string(place.name) + ", " + std::to_string(k) + " lost";
            // Adding 2048 before the remainder is taken keeps it from turning negative: a run that
            // starts at 0 needs 0 - 300 + 2048 = 1748 as its first frame number.
            const int firstNumber = (place.firstLost(k) - kLeadIn + 2048) % 2048;
            const int slots = kLeadIn + k + kLeadOut;
            ScriptedLoop loop;
            loop.Start();
            Bytes stream;
            for (int index = 0; index < slots; ++index) {
                if (index >= kLeadIn && index < kLeadIn + k) {
                    continue;  // lost on the way
                }
                const Bytes f = SampleFrame((firstNumber + index) % 2048,
                                            MakeSample(static_cast<int16_t>(index + 1), 0));
                stream.insert(stream.end(), f.begin(), f.end());
            }
            loop.Link().SendFromUnit(stream);
            ASSERT_TRUE(loop.WaitForPosition(slots * 13)) << name;
            loop.Finish();
            EXPECT_EQ(loop.Link().link->RoundBufferPosition(), slots * 13) << name;
            // Mismatches are counted rather than reported per slot, because one shift could
            // otherwise give a message for many of up to 1600 slots.
            int misplaced = 0;
            for (int index = 0; index < slots; ++index) {
                const bool lost = index >= kLeadIn && index < kLeadIn + k;
                const int16_t* slot = loop.Slot(index);
                if (lost ? !IsZeroSlot(slot) : slot[0] != index + 1) {
                    ++misplaced;
                }
            }
            EXPECT_EQ(misplaced, 0) << name;
            EXPECT_EQ(loop.Link().Flags().g_nBreakSave.load(), k > 3 ? 1 : 0) << name;
        }
    }
}

struct StatusCase {
    uint8_t electrodesOff;
    uint8_t status;  // status byte as sent, frame number bits included
    uint16_t word;
    int inop;
};

TEST(OnlineComLoop, StatusWordAndElectrodeDisplay) {
    // The word holds the electrode byte in its upper half and 0x80 | (status & 0x58) in its lower
    // half: 0x3F gives 0x80 | 0x18 = 0x98. The display flag is set by an electrode bit or by
    // status bit 0x40, not by bits 3 and 4.
    const StatusCase cases[] = {
        {0x00, 0x00, 0x0080, 0},
        {0x00, 0x40, 0x00C0, 1},
        {0x80, 0x00, 0x8080, 1},
        {0x01, 0x00, 0x0180, 1},
        {0x00, 0x3F, 0x0098, 0},  // bits 3 and 4 pass, bit 5 and the
                                  // number bits are cleared
        {0xFF, 0xFF, 0xFFD8, 1},
    };
    for (const StatusCase& c : cases) {
        ScriptedLoop loop;
        loop.Start();
        Bytes data = recsim::SampleFrameData(MakeSample(1, 2), 0);
        // The data begins after type and number, so its bytes 16 and 17 are bytes 18 and 19 of the
        // decoded body. They are changed before encoding so that CRC and escapes fit the new
        // values.
        data[16] = c.electrodesOff;
        data[17] = static_cast<uint8_t>(c.status);
        loop.Link().SendFromUnit(recsim::EncodeUnitFrame(4, 9, data));
        ASSERT_TRUE(loop.WaitForPosition(13));
        loop.Finish();
        EXPECT_EQ(static_cast<uint16_t>(loop.Slot(0)[12]), c.word) << int(c.status);
        EXPECT_EQ(loop.Link().Flags().g_bShowInop.load(), c.inop)
            << int(c.electrodesOff) << " " << int(c.status);
    }
}

TEST(OnlineComLoop, AcknowledgementEvery250Samples) {
    // The first acknowledgement comes with sample 252 and the next ones 250 samples apart, at 502
    // and 752. The counts 251 and 501 stand just below a step.
    const std::pair<int, int> cases[] = {{251, 0}, {252, 1}, {501, 1}, {502, 2}, {752, 3}};
    for (const auto& [samples, acks] : cases) {
        ScriptedLoop loop;
        loop.Start();
        Bytes stream;
        for (int i = 0; i < samples; ++i) {
            const Bytes f = SampleFrame(i % 2048, MakeSample(0, 0));
            stream.insert(stream.end(), f.begin(), f.end());
        }
        loop.Link().SendFromUnit(stream);
        ASSERT_TRUE(loop.WaitForPosition(samples * 13));
        loop.Finish();
        EXPECT_EQ(linktest::CountFrames(linktest::SplitPcFrames(loop.SentByPc()), 3, 47), acks)
            << samples << " samples";
    }
}

TEST(OnlineComLoop, BadChecksumIsSkippedAndTheNextFrameFound) {
    ScriptedLoop loop;
    loop.Start();
    // The stream goes on behind the bad frame (the loop re-synchronises only with at least 100
    // bytes ahead, as it always has in a live stream).
    for (int n = 1; n <= 12; ++n) {
        loop.Link().SendFromUnit(SampleFrame(n, MakeSample(static_cast<int16_t>(n), 0), n == 3));
    }
    // Only five slots are awaited although twelve frames are sent; the later frames serve as the
    // bytes ahead that re-synchronising needs.
    ASSERT_TRUE(loop.WaitForPosition(5 * 13));
    loop.Finish();
    EXPECT_EQ(loop.Slot(0)[0], 1);
    EXPECT_EQ(loop.Slot(1)[0], 2);
    EXPECT_TRUE(IsZeroSlot(loop.Slot(2)));  // frame 3 counts as lost
    EXPECT_EQ(loop.Slot(3)[0], 4);
    EXPECT_EQ(loop.Slot(4)[0], 5);
    EXPECT_EQ(loop.Link().Flags().g_nBreakSave.load(), 0);
}

TEST(OnlineComLoop, GarbageBurstIsSkipped) {
    ScriptedLoop loop;
    loop.Start();
    Bytes stream;
    for (int n = 0; n < 200; ++n) {
        if (n == 50) {
            for (int k = 0; k < 300; ++k) {
                // Since 37 is odd, the first 256 steps run through every byte value, delimiter and
                // escape byte included, and the burst is the same on each run.
                stream.push_back(static_cast<uint8_t>((k * 37 + 11) & 0xFF));
            }
        }
        const Bytes f = SampleFrame(n, MakeSample(static_cast<int16_t>(n), 0));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    loop.Link().SendFromUnit(stream);
    // The full 200 slots are reached even if the burst hides some frames, because the frame
    // numbers tell the loop how many slots to fill in.
    ASSERT_TRUE(loop.WaitForPosition(200 * 13));
    loop.Finish();
    // Every frame after the burst is stored at its own place; the few the burst hid are zero.
    for (int n = 60; n < 200; ++n) {
        EXPECT_EQ(loop.Slot(n)[0], n) << n;
    }
    EXPECT_EQ(loop.Slot(49)[0], 49);
}

TEST(OnlineComLoop, FrameSplitAcrossReadsIsKept) {
    ScriptedLoop loop;
    loop.Start();
    const Bytes f = SampleFrame(0, MakeSample(4321, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));  // start answer consumed
    loop.Link().SendFromUnit(Bytes(f.begin(), f.begin() + 9));
    // The pause makes the loop meet nine bytes without a closing delimiter, which it has to keep
    // until the rest arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    loop.Link().SendFromUnit(Bytes(f.begin() + 9, f.end()));
    loop.Link().SendFromUnit(SampleFrame(1, MakeSample(4322, 0)));
    ASSERT_TRUE(loop.WaitForPosition(26));
    loop.Finish();
    EXPECT_EQ(loop.Slot(0)[0], 4321);
    EXPECT_EQ(loop.Slot(1)[0], 4322);
}

TEST(OnlineComLoop, FilterHandShakeReachesThree) {
    ScriptedLoop loop;
    loop.Start();
    loop.Link().SendFromUnit(SampleFrame(0, MakeSample(0, 0)));
    ASSERT_TRUE(loop.WaitForPosition(13));
    // The value 1 asks the loop to send the filters, 2 means the frame has gone out, and 3 that
    // the unit has echoed it.
    loop.Link().Flags().g_nChangeFilters.store(1);
    ASSERT_TRUE(linktest::WaitFor(
        [&]() { return loop.Link().Flags().g_nChangeFilters.load() == 2; }, 2000));
    const Bytes sent = loop.Link().ReceivedByUnit(20);
    const auto frames = linktest::SplitPcFrames(sent);
    ASSERT_EQ(linktest::CountFrames(frames, 1, 27), 1);
    for (const auto& f : frames) {
        if (f.type == 1 && f.payload[0] == 27) {
            EXPECT_EQ(f.payload, (Bytes{27, 2, 0, 25, 0, 28, 2, 0, 35, 0, 29, 1, 0, 2}));
        }
    }
    // An echo with other content is ignored; the echoed entries finish the hand-shake.
    loop.Link().SendFromUnit(recsim::EncodeUnitFrame(3, 1, {47, 0, 0}));
    // A value that must stay the same cannot be waited for, so a fixed pause gives the loop time
    // to handle the echo.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(loop.Link().Flags().g_nChangeFilters.load(), 2);
    loop.Link().SendFromUnit(
        recsim::EncodeUnitFrame(3, 2, {27, 2, 0, 25, 0, 28, 2, 0, 35, 0, 29, 1, 0, 2}));
    EXPECT_TRUE(linktest::WaitFor(
        [&]() { return loop.Link().Flags().g_nChangeFilters.load() == 3; }, 2000));
    loop.Finish();
}

TEST(OnlineComLoop, SilenceEndsTheLoopWithStreamLost) {
    ScriptedLoop loop;
    loop.Start();
    // One frame comes before the silence, so the loop loses a stream that was already running.
    loop.Link().SendFromUnit(SampleFrame(0, MakeSample(0, 0)));
    ASSERT_TRUE(linktest::WaitFor(
        [&]() { return loop.Link().Flags().g_nGetExamState.load() == -900; }, 6000));
    loop.Finish();  // the loop has already left; this joins it
    const auto frames = linktest::SplitPcFrames(loop.SentByPc());
    // The stop command still goes out once, although the unit no longer answers.
    EXPECT_EQ(linktest::CountFrames(frames, 1, 48), 1);
}

TEST(OnlineComLoop, ResetRequestEndsTheLoop) {
    ScriptedLoop loop;
    loop.Start();
    loop.Link().SendFromUnit(SampleFrame(0, MakeSample(0, 0)));
    ASSERT_TRUE(loop.WaitForPosition(13));
    loop.Link().Flags().g_nResetConn.store(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    loop.Link().Flags().g_nResetConn.store(0);
    loop.Finish();
    // There is one stop command in all, although Finish is called after the reset request as well.
    EXPECT_EQ(linktest::CountFrames(linktest::SplitPcFrames(loop.SentByPc()), 1, 48), 1);
    // A requested reset leaves the state at 10, unlike silence, which sets it to -900.
    EXPECT_EQ(loop.Link().Flags().g_nGetExamState.load(), 10);
}

}  // namespace
