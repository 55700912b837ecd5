#include "link/qt/bluetooth_search.h"

#ifdef QUORVI_HAVE_BLUETOOTH
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QEventLoop>
#include <QTimer>
#endif

CBluetoothSearchResult SearchBTDevices(int timeoutMs) {
    CBluetoothSearchResult out;
#ifdef QUORVI_HAVE_BLUETOOTH
    if (QBluetoothLocalDevice::allDevices().isEmpty()) {
        out.result = -12;  // no adapter: no usable Bluetooth stack
        return out;
    }
    QBluetoothLocalDevice local;
    if (!local.isValid()) {
        out.result = -14;
        return out;
    }
    if (local.hostMode() == QBluetoothLocalDevice::HostPoweredOff) {
        out.result = -10108;
        return out;
    }
    QBluetoothDeviceDiscoveryAgent agent;
    QEventLoop loop;
    int error = 0;
    QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::finished, &loop, &QEventLoop::quit);
    QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, &loop,
                     [&](QBluetoothDeviceDiscoveryAgent::Error e) {
                         error = e == QBluetoothDeviceDiscoveryAgent::PoweredOffError
                                     ? -10108
                                     : -10000 - static_cast<int>(e);
                         loop.quit();
                     });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    agent.start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    loop.exec();
    agent.stop();
    if (error != 0) {
        out.result = error;
        return out;
    }
    for (const QBluetoothDeviceInfo& info : agent.discoveredDevices()) {
        out.devices.emplace_back(info.name().left(49).toStdU16String(), info.address().toUInt64());
    }
    out.result = out.devices.empty() ? -10109 : 1;
#else
    (void)timeoutMs;
    out.result = -12;  // built without Qt Bluetooth
#endif
    return out;
}
