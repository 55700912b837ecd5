#include "link/qt/bluetooth_search.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

using CSearch = void (*)(int, CBluetoothSearchResult*);

// The search of the Bluetooth module (bluetooth_module.cpp), loaded once on the first search
// from the program's library folder: <folder of the executable>/../QUORVI_BLUETOOTH_MODULE.
// Null when the program was built without Qt Bluetooth or the module cannot be loaded.
CSearch ModuleSearch() {
#ifdef QUORVI_BLUETOOTH_MODULE
    static std::once_flag once;
    static CSearch search = nullptr;
    std::call_once(once, [] {
        std::error_code error;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            return;
        }
        const std::filesystem::path module =
            exe.parent_path().parent_path() / QUORVI_BLUETOOTH_MODULE;
        // The module stays loaded for the rest of the run.
        void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
            search = reinterpret_cast<CSearch>(::dlsym(handle, "QuorviSearchBTDevices"));
        }
    });
    return search;
#else
    return nullptr;
#endif
}

}  // namespace

CBluetoothSearchResult SearchBTDevices(int timeoutMs) {
    CBluetoothSearchResult out;
    if (const CSearch search = ModuleSearch(); search != nullptr) {
        search(timeoutMs, &out);
    } else {
        out.result = -12;  // no usable Bluetooth stack
    }
    return out;
}
