// The communication settings: defaults when nothing is stored, each readable value taken, and
// the stored choice written back as decimal texts; the demo unit answers on its pseudo-terminal.
#include <gtest/gtest.h>

#include "link/communication_settings.h"
#include "link/demo_unit.h"
#include "link/online_com.h"
#include "link/termios_stream.h"

namespace {

// The same settings object is loaded twice, first from an empty store and then from one holding
// four values. A value that cannot be read has to leave a usable number behind: "x4" gives port 0,
// not 4.
TEST(CommunicationSettings, DefaultsReadValuesAndRoundTrip) {
    vexacore::CMemorySettingsStore store;
    CCommunicationSettings settings;
    settings.Load(store);
    EXPECT_EQ(settings, CCommunicationSettings());

    store.WriteValue(u"Communication", u"ConnectType", u"1");
    store.WriteValue(u"Communication", u"PortCom", u"x4");  // unreadable: stays 0
    store.WriteValue(u"Communication", u"BluetoothAddr", u"206863939874305");
    store.WriteValue(u"Communication", u"PortName", u"/dev/ttyUSB0");
    settings.Load(store);
    EXPECT_EQ(settings.m_nConnectType, 1);
    EXPECT_EQ(settings.m_nPortCom, 0);
    // The address needs more than 32 bits, so a narrower conversion anywhere between text and
    // field would change it.
    EXPECT_EQ(settings.m_nBluetoothAddr, 206863939874305ull);
    EXPECT_EQ(settings.m_szPortName, u"/dev/ttyUSB0");

    settings.m_szPortSerialNumber = u"A5XK3";
    ASSERT_TRUE(settings.Save(store));
    EXPECT_EQ(*store.ReadValue(u"Communication", u"BluetoothAddr"), u"206863939874305");
    CCommunicationSettings again;
    again.Load(store);
    // Comparing whole objects also covers the serial number, which was set only in memory and so
    // must have gone through the store.
    EXPECT_EQ(again, settings);
}

TEST(DemoUnit, AnswersOnItsPseudoTerminal) {
    CDemoUnit unit;
    ASSERT_EQ(unit.Start(), 1);
    CTermiosStream port;
    ASSERT_EQ(port.Open(unit.PortPath()), 1) << port.ErrorText();
    std::vector<int16_t> buffer(COnlineCom::kRoundBufferWords);
    vexacore::online_sig_filters filters{25, 35, 50};
    COnlineCom link(buffer.data(), &filters);
    link.AttachStream(&port);
    EXPECT_EQ(link.WaitForShow(port.ConnectType()), 1);
    EXPECT_EQ(link.SetParameters(), 1);
    // The link was given a bare pointer to the port, so it is detached before the port is closed.
    link.AttachStream(nullptr);
    port.Close();
}

}  // namespace
