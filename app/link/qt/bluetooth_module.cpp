// The Bluetooth device search over Qt Bluetooth, in a module of its own that the program loads
// when a search is first asked for: Qt Bluetooth and what it brings (Qt Network, D-Bus's
// Bluetooth side) are then not loaded at every start.
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QEventLoop>
#include <QTimer>

#include "link/qt/bluetooth_search.h"

extern "C" __attribute__((visibility("default"))) void QuorviSearchBTDevices(
    int timeoutMs, CBluetoothSearchResult* pResult) {
    CBluetoothSearchResult& out = *pResult;
    if (QBluetoothLocalDevice::allDevices().isEmpty()) {
        out.result = -12;  // no adapter: no usable Bluetooth stack
        return;
    }
    QBluetoothLocalDevice local;
    if (!local.isValid()) {
        out.result = -14;
        return;
    }
    if (local.hostMode() == QBluetoothLocalDevice::HostPoweredOff) {
        out.result = -10108;
        return;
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
        return;
    }
    for (const QBluetoothDeviceInfo& info : agent.discoveredDevices()) {
        out.devices.emplace_back(info.name().left(49).toStdU16String(), info.address().toUInt64());
    }
    out.result = out.devices.empty() ? -10109 : 1;
}
