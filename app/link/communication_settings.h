// How the PC reaches the unit, as the communication settings keep it (subkey "Communication",
// every value a decimal text): "ConnectType" (1 serial port, 0 Bluetooth socket), "PortCom"
// (the N of a Windows COMN port; kept as it is stored, since Linux ports have no COM numbers),
// "BluetoothAddr" (the unit's 48-bit address as one 64-bit number), and beside them the serial
// port's system name "PortName" (/dev/ttyUSB0, /dev/rfcomm0, ...) and, for USB adapters, its
// serial number "PortSerialNumber", so that the same adapter is found again when the system
// numbers its ports in another order.
#pragma once

#include <cstdint>
#include <string>

#include "vexacore/settings.h"

struct CCommunicationSettings {
    static constexpr char16_t kSubkey[] = u"Communication";

    int32_t m_nConnectType = 0;
    int32_t m_nPortCom = 0;
    uint64_t m_nBluetoothAddr = 0;
    std::u16string m_szPortName;
    std::u16string m_szPortSerialNumber;

    // FindRightComPort: each value that is stored and readable replaces the default.
    void Load(vexacore::CSettingsStore& store);
    // Writes every value; false when one could not be written.
    bool Save(vexacore::CSettingsStore& store) const;

    bool operator==(const CCommunicationSettings&) const = default;
};
