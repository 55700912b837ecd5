// The port list: sorted as the settings window lists it, and the stored choice found again by
// the adapter's serial number or the port's system name when the system numbers ports anew.
#include <gtest/gtest.h>

#include "link/qt/port_list.h"

namespace {

ComPortStruct Port(const QString& name, const QString& serial = {}) {
    ComPortStruct p;
    p.m_szPortName = name;
    p.m_szSystemLocation = QStringLiteral("/dev/") + name;
    p.m_szSerialNumber = serial;
    return p;
}

QStringList Names(const CComPortList& list) {
    QStringList names;
    for (const ComPortStruct& p : list.Ports()) {
        names << p.m_szPortName;
    }
    return names;
}

TEST(PortList, ShorterNamesFirstThenByCharacters) {
    CComPortList list;
    list.SetPorts({Port("COM10"), Port("COM3"), Port("COM1"), Port("ttyUSB1"), Port("ttyS10"),
                   Port("ttyS2"), Port("rfcomm0"), Port("ttyACM0")});
    EXPECT_EQ(Names(list), (QStringList{"COM1", "COM3", "COM10", "ttyS2", "ttyS10", "rfcomm0",
                                        "ttyACM0", "ttyUSB1"}));
}

TEST(PortList, StoredChoiceIsFoundAgainAfterRenumbering) {
    CCommunicationSettings stored;
    stored.m_szPortName = u"/dev/ttyUSB0";
    stored.m_szPortSerialNumber = u"A5XK3";
    CComPortList list;
    // The adapter came back as ttyUSB1; another one took ttyUSB0.
    list.SetPorts({Port("ttyUSB0", "Z9"), Port("ttyUSB1", "A5XK3")});
    ASSERT_EQ(list.FindStoredPort(stored), 1);
    // Without a serial number the system name decides; a missing port is -1.
    stored.m_szPortSerialNumber.clear();
    EXPECT_EQ(list.FindStoredPort(stored), 0);
    stored.m_szPortName = u"/dev/ttyS4";
    EXPECT_EQ(list.FindStoredPort(stored), -1);
}

TEST(PortList, ExtraPortsAreListedWithTheEnumeration) {
    ComPortStruct demo = Port("pts/7");
    demo.m_szDescription = QStringLiteral("Simulated ECG unit");
    CComPortList::AddExtraPort(demo);
    CComPortList list;
    const int count = list.SetCommNameList();
    CComPortList::ClearExtraPorts();
    ASSERT_GE(count, 1);
    bool found = false;
    for (const ComPortStruct& p : list.Ports()) {
        found = found || p.m_szDescription == QStringLiteral("Simulated ECG unit");
    }
    EXPECT_TRUE(found);
}

}  // namespace
