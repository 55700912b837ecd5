// The serial ports present on the computer (Qt Serial Port's port information: /dev/ttyS*,
// ttyUSB*, ttyACM*, rfcomm* ...) with ports added by the program itself (the demo's simulated
// unit), in the order the settings window lists them: a shorter name first, names of equal
// length by their characters (ttyS2 before ttyS10).
#pragma once

#include <QList>
#include <QString>

#include "link/communication_settings.h"

struct ComPortStruct {
    QString m_szPortName;     // shown in the list: "ttyUSB0", "pts/3"
    QString m_szDescription;  // "Simulated ECG unit", the adapter's description ...
    QString m_szManufacturer;
    QString m_szSystemLocation;  // what is opened: "/dev/ttyUSB0"
    QString m_szSerialNumber;    // a USB adapter's serial number, else empty

    bool operator<(const ComPortStruct& other) const;
};

class CComPortList {
  public:
    // SetCommNameList: the present ports with the added ones, sorted. Returns the count.
    int SetCommNameList();
    const QList<ComPortStruct>& Ports() const { return m_ports; }

    // A port the program provides itself, listed with every enumeration from now on.
    static void AddExtraPort(const ComPortStruct& port);
    static void ClearExtraPorts();

    // The index of the stored choice: the adapter with the stored serial number, else the port
    // with the stored system name; -1 when neither is present.
    int FindStoredPort(const CCommunicationSettings& settings) const;
    // Sets the list explicitly (tests, and callers that enumerate elsewhere); sorted.
    void SetPorts(QList<ComPortStruct> ports);

  private:
    QList<ComPortStruct> m_ports;
};
