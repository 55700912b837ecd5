/*
 * Turns the current communication settings into an open byte stream, or nullptr when nothing is
 * chosen or opening fails. The settings cross threads only as whole copies made under m_lock, so a
 * change made while Open runs takes effect at the next Open.
 */
#include "link/qt/link_opener.h"

#include "link/qt/qt_serial_port.h"
#include "link/socket_stream.h"
#include "vexacore/messages.h"

void CLinkOpener::SetSettings(const CCommunicationSettings& settings) {
    const QMutexLocker lock(&m_lock);
    m_settings = settings;
}

CCommunicationSettings CLinkOpener::Settings() const {
    const QMutexLocker lock(&m_lock);
    return m_settings;
}

std::unique_ptr<CByteStream> CLinkOpener::Open() {
    // The lock is already released when the port or socket opens, so a slow connection does not
    // hold up SetSettings.
    const CCommunicationSettings settings = Settings();
    if (settings.m_nConnectType == 1) {
        if (settings.m_szPortName.empty()) {
            return nullptr;
        }
        auto port = std::make_unique<CQtSerialPort>();
        vexacore::Trace("OpenComPort     port= " +
                        QString::fromStdU16String(settings.m_szPortName).toStdString());
        if (port->Open(QString::fromStdU16String(settings.m_szPortName)) != 1) {
            vexacore::Trace("Nie można otworzyć portu COM");
            return nullptr;
        }
        vexacore::Trace("Open Ok");
        return port;
    }
    if (settings.m_nBluetoothAddr == 0) {
        return nullptr;
    }
    std::string error;
    auto socket = OpenRfcommStream(settings.m_nBluetoothAddr, &error);
    if (!socket) {
        vexacore::Trace("OpenBTConnect: " + error);
    }
    return socket;
}
