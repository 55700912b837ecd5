// The Bluetooth search runs through its module: Qt Bluetooth is loaded by the first search,
// not with the program, and a search answers with one of the window's results.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "link/qt/bluetooth_search.h"

namespace {

bool Loaded(const char* library) {
    void* handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

TEST(BluetoothSearch, QtBluetoothIsLoadedByTheFirstSearchOnly) {
#ifndef QUORVI_TEST_BLUETOOTH_MODULE
    GTEST_SKIP() << "built without Qt Bluetooth";
#else
    EXPECT_FALSE(Loaded("libQt6Bluetooth.so.6"));
    const CBluetoothSearchResult found = SearchBTDevices(300);
    EXPECT_TRUE(Loaded("libQt6Bluetooth.so.6"));
    // Without an adapter (a build machine) the stack is reported missing; with one, the
    // search finishes or reports an error of the stack.
    EXPECT_TRUE(found.result == 1 || found.result < 0) << found.result;
    EXPECT_EQ(found.result == 1, !found.devices.empty());
#endif
}

}  // namespace
