/*
 * Merges the ports Qt reports with those the program added, sorts them and looks up the stored
 * choice in the result. The added ports are one list for the whole process, guarded by
 * g_extraLock; m_ports belongs to each object and has no lock. An index from FindStoredPort holds
 * only until the list is next set.
 */
#include "link/qt/port_list.h"

#include <QMutex>
#include <QSerialPortInfo>
#include <algorithm>

namespace {

QMutex g_extraLock;
// Hands out a reference to the shared list, so the caller holds g_extraLock while using it.
QList<ComPortStruct>& ExtraPorts() {
    static QList<ComPortStruct> ports;
    return ports;
}

}  // namespace

bool ComPortStruct::operator<(const ComPortStruct& other) const {
    if (m_szPortName.size() != other.m_szPortName.size()) {
        return m_szPortName.size() < other.m_szPortName.size();
    }
    return m_szPortName < other.m_szPortName;
}

void CComPortList::AddExtraPort(const ComPortStruct& port) {
    const QMutexLocker lock(&g_extraLock);
    ExtraPorts().append(port);
}

void CComPortList::ClearExtraPorts() {
    const QMutexLocker lock(&g_extraLock);
    ExtraPorts().clear();
}

int CComPortList::SetCommNameList() {
    QList<ComPortStruct> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ComPortStruct port;
        port.m_szPortName = info.portName();
        port.m_szDescription = info.description().left(50);
        port.m_szManufacturer = info.manufacturer();
        port.m_szSystemLocation = info.systemLocation();
        port.m_szSerialNumber = info.serialNumber();
        ports.append(port);
    }
    {
        const QMutexLocker lock(&g_extraLock);
        ports.append(ExtraPorts());
    }
    SetPorts(std::move(ports));
    return static_cast<int>(m_ports.size());
}

void CComPortList::SetPorts(QList<ComPortStruct> ports) {
    // Ports with equal names keep their input order, so an enumerated port stays ahead of an added
    // one.
    std::stable_sort(ports.begin(), ports.end());
    m_ports = std::move(ports);
}

int CComPortList::FindStoredPort(const CCommunicationSettings& settings) const {
    const QString serial = QString::fromStdU16String(settings.m_szPortSerialNumber);
    // Many ports have no serial number; without this test an empty stored one would match the
    // first of them.
    if (!serial.isEmpty()) {
        for (int i = 0; i < m_ports.size(); ++i) {
            if (m_ports[i].m_szSerialNumber == serial) {
                return i;
            }
        }
    }
    const QString name = QString::fromStdU16String(settings.m_szPortName);
    for (int i = 0; i < m_ports.size(); ++i) {
        if (!name.isEmpty() && m_ports[i].m_szSystemLocation == name) {
            return i;
        }
    }
    return -1;
}
