// The HES writer on its own over a link fed frame by frame: a write position that steps back by
// less than a buffer wrap (the link restarted) ends the file with what was written, and the
// count in its header says so.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "link_test_support.h"
#include "record/hes_recorder.h"
#include "store_test_support.h"
#include "vexacore/byte_io.h"

namespace {

void SendFrames(linktest::SocketLink& link, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        link.SendFromUnit(linktest::SampleFrame(
            i % 2048, linktest::MakeSample(static_cast<int16_t>(i), static_cast<int16_t>(-i))));
    }
}

std::thread StartLoop(linktest::SocketLink& link) {
    link.Flags().g_nShowOnline.store(1);
    link.SendFromUnit(recsim::EncodeUnitFrame(1, 0, {47, 0, 0}));
    return std::thread([&link]() { link.link->MainLoop(0); });
}

void StopLoop(linktest::SocketLink& link, std::thread& loop) {
    link.Flags().g_nShowOnline.store(0);
    link.SendFromUnit(recsim::EncodeUnitFrame(1, 0, {48, 0, 0}));
    loop.join();
}

TEST(HesRecorder, AWritePositionThatStepsBackEndsTheFile) {
    quorvi_test::TempFolder folder("hes-recorder");
    linktest::SocketLink link;
    linktest::ResetFlags(*link.link);
    link.link->SetTiming(CLinkTiming{1, 20000, 200});
    std::thread loop = StartLoop(link);
    SendFrames(link, 0, 2000);
    ASSERT_TRUE(
        linktest::WaitFor([&]() { return link.link->RoundBufferPosition() == 2000 * 13; }, 5000));

    std::atomic<int32_t> recording{1};
    CHesRecorder hes(*link.link, recording);
    hes.SetTiming({10, 50});
    uint8_t header[1024] = {};
    vexacore::StoreI32(header + 1002, 5000);  // replaced by the real count
    const auto path = folder.Path() / "ecgdata.hes";
    ASSERT_EQ(hes.Start(path, header), 1);
    SendFrames(link, 2000, 500);
    ASSERT_TRUE(linktest::WaitFor([&]() { return hes.SamplesWritten() == 501; }, 5000));

    // The link restarts: its position begins again at 0.
    StopLoop(link, loop);
    loop = StartLoop(link);
    SendFrames(link, 0, 100);
    ASSERT_TRUE(linktest::WaitFor([&]() { return hes.PositionLost(); }, 5000));
    hes.Join();
    StopLoop(link, loop);

    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 1024u + 501u * 16u);
    EXPECT_EQ(vexacore::LoadI32(bytes.data() + 1002), 501);
    // From the last slot complete at the start (1999) to the last before the restart (2499).
    EXPECT_EQ(vexacore::LoadI16(bytes.data() + 1024), 1999);
    EXPECT_EQ(vexacore::LoadI16(bytes.data() + 1024 + 2), -1999);
    EXPECT_EQ(vexacore::LoadI16(bytes.data() + 1024 + 500 * 16), 2499);
}

}  // namespace
