// The filter settings in the settings subkey "Filters": what loads, what keeps the default,
// and what a save leaves behind.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vexacore/filters.h"
#include "vexacore/settings.h"

namespace {

struct LoadCase {
    std::optional<std::u16string> isoline, lowPass, mains;
    uint16_t wantIsoline, wantLowPass, wantMains;
};

TEST(FilterSettings, LoadTakesValidValuesAndKeepsTheDefaultOtherwise) {
    const LoadCase cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 25, 35, 50},  // nothing stored
        {u"12", u"150", u"60", 12, 150, 60},
        {u"0", u"0", u"0", 25, 35, 0},               // 0 is "off" only for the mains filter
        {u"-5", u"-1", u"-1", 25, 35, 50},           // below the condition
        {u"abc", u"35Hz", u"", 25, 35, 50},          // not numbers
        {u" 5", u"25 ", u"+60", 25, 35, 50},         // not plain decimal numbers
        {u"70000", u"65536", u"99999", 25, 35, 50},  // beyond 16 bits
        {u"7", u"36", u"55", 7, 36, 55},             // loaded as stored; the bank selects "off"
        {u"65535", std::nullopt, u"50", 65535, 35, 50},
    };
    for (const auto& c : cases) {
        vexacore::CMemorySettingsStore store;
        if (c.isoline) {
            store.WriteValue(u"Filters", u"isoline", *c.isoline);
        }
        if (c.lowPass) {
            store.WriteValue(u"Filters", u"low_pass_filter", *c.lowPass);
        }
        if (c.mains) {
            store.WriteValue(u"Filters", u"power_supply_filter", *c.mains);
        }
        vexacore::online_sig_filters f;
        ASSERT_EQ(vexacore::LoadFilterSettings(store, &f), 1);
        EXPECT_EQ(f.highPass, c.wantIsoline);
        EXPECT_EQ(f.lowPass, c.wantLowPass);
        EXPECT_EQ(f.mains, c.wantMains);
    }
}

TEST(FilterSettings, ValuesInAnotherSubkeyAreNotRead) {
    vexacore::CMemorySettingsStore store;
    store.WriteValue(u"Settings", u"isoline", u"5");
    vexacore::online_sig_filters f;
    vexacore::LoadFilterSettings(store, &f);
    EXPECT_EQ(f.highPass, 25);
}

TEST(FilterSettings, SaveWritesThreeDecimalStringsThatLoadBack) {
    vexacore::CMemorySettingsStore store;
    vexacore::online_sig_filters f;
    f.highPass = 5;
    f.lowPass = 150;
    f.mains = 0;
    ASSERT_EQ(vexacore::SaveFilterSettings(store, f), 1);
    EXPECT_EQ(store.Values().size(), 3u);
    EXPECT_EQ(*store.ReadValue(u"Filters", u"isoline"), u"5");
    EXPECT_EQ(*store.ReadValue(u"Filters", u"low_pass_filter"), u"150");
    EXPECT_EQ(*store.ReadValue(u"Filters", u"power_supply_filter"), u"0");
    vexacore::online_sig_filters back;
    vexacore::LoadFilterSettings(store, &back);
    EXPECT_EQ(back.highPass, 5);
    EXPECT_EQ(back.lowPass, 150);
    EXPECT_EQ(back.mains, 0);
    // A low-pass saved as off comes back as the default: 0 fails the load condition.
    f.lowPass = 0;
    vexacore::SaveFilterSettings(store, f);
    vexacore::LoadFilterSettings(store, &back);
    EXPECT_EQ(back.lowPass, 35);
}

}  // namespace
