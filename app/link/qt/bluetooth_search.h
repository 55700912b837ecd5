// One Bluetooth device search of the settings window (SearchBTDevices), through Qt Bluetooth.
// Run blocks for the search (several seconds) and must never be called on the user-interface
// thread: the settings window runs it on its search worker. The result is as the window maps it
// (bt_devices.h): 1 finished, -10109 nothing found, -10108 the adapter is switched off, -12 no
// adapter, other negative values the stack's errors.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CBluetoothSearchResult {
    int32_t result = -12;
    std::vector<std::pair<std::u16string, uint64_t>> devices;  // name, address
};

CBluetoothSearchResult SearchBTDevices(int timeoutMs = 15000);
