// Recorder kinds and labels by Bluetooth name, the device table across searches, and the texts
// of the search results.
#include <gtest/gtest.h>

#include "link/bt_devices.h"

namespace {

TEST(BtDevices, KindsAndLabelsByName) {
    struct Case {
        std::u16string name;
        CRecorderKind kind;
        std::u16string label;
    };
    const Case cases[] = {
        {u"quorvi 1234", CRecorderKind::kNamed, u"Quorvi 1234"},
        {u"QUORVI-ECG7", CRecorderKind::kNamed, u"Quorvi ECG7"},
        {u"QVRSN0815", CRecorderKind::kSerialNumber, u"QuorviPC SN 0815"},
        {u"qvrsn0815", CRecorderKind::kOther, u"qvrsn0815"},  // the prefix's case matters
        {u"QVRSN", CRecorderKind::kOther, u"QVRSN"},          // not longer than 5
        {u"Phone", CRecorderKind::kOther, u"Phone"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecorderKind(c.name), c.kind);
        EXPECT_EQ(RecorderLabel(c.name), c.label);
    }
}

TEST(BtDevices, TableKeepsOneRecordPerDeviceAndAtMostThirty) {
    CBtDeviceTable table;
    table.BeginSearch();
    EXPECT_EQ(table.Found(u"quorvi 1", 0xA1), 0);
    EXPECT_EQ(table.Found(u"Phone", 0xB2), 1);
    // Second search: the recorder again (without a name this time), the phone gone.
    table.BeginSearch();
    EXPECT_EQ(table.Found(u"", 0xA1), 0);
    ASSERT_EQ(table.Devices().size(), 2u);
    EXPECT_EQ(table.Devices()[0].name, u"quorvi 1");
    EXPECT_EQ(table.Devices()[0].found, 1);
    EXPECT_EQ(table.Devices()[1].found, 0);
    for (uint64_t a = 0; a < 40; ++a) {
        table.Found(u"x", 0x1000 + a);
    }
    EXPECT_EQ(table.Devices().size(), 30u);
    EXPECT_EQ(table.Found(u"late", 0x9999), -1);
}

TEST(BtDevices, SearchResultTexts) {
    EXPECT_TRUE(SearchResultText(1).empty());
    EXPECT_TRUE(SearchResultText(-10109).empty());
    EXPECT_EQ(SearchResultText(-10108),
              u"Cannot start searching procedure. \nYour Bluetooth is turned off");
    EXPECT_EQ(SearchResultText(-12).rfind(u"Your Bluetooth is turned off or it is not", 0), 0u);
    EXPECT_EQ(SearchResultText(-14), SearchResultText(-12));
    EXPECT_EQ(SearchResultText(-10050), u"Cannot start searching procedure. Error code: -10050");
}

}  // namespace
