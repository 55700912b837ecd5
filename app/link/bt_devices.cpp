/*
 * Sorts Bluetooth devices by name, keeps the table of those seen and turns a search result into
 * text. A search calls BeginSearch once and then Found for each device reported, so records left
 * at found = 0 are the ones it missed. RecorderLabel relies on the kind that RecorderKind picked
 * when it cuts the name at a fixed place. Records are appended and never moved, so an index from
 * Found or IndexOf holds until Clear.
 */
#include "link/bt_devices.h"

#include <cwctype>

namespace {

bool StartsWithQuorvi(const std::u16string& name) {
    static const char16_t kPrefix[] = u"quorvi";
    if (name.size() < 6) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        const char16_t c = name[static_cast<std::size_t>(i)];
        // Folds ASCII capitals only, whatever the locale: 'Q' (81) plus 32 is 'q' (113).
        const char16_t lower = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
        if (lower != kPrefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

CRecorderKind RecorderKind(const std::u16string& name) {
    if (name.size() > 5 && StartsWithQuorvi(name)) {
        return CRecorderKind::kNamed;
    }
    if (name.size() > 5 && name.compare(0, 5, kSerialNamePrefix) == 0) {
        return CRecorderKind::kSerialNumber;
    }
    return CRecorderKind::kOther;
}

std::u16string RecorderLabel(const std::u16string& name) {
    switch (RecorderKind(name)) {
        case CRecorderKind::kNamed:
            // The seventh character is dropped whatever it is, so "Quorvi-A12" gives "Quorvi A12".
            // The size test matters for the bare six-character name, where substr(7) would throw.
            return u"Quorvi " + (name.size() > 7 ? name.substr(7) : std::u16string());
        case CRecorderKind::kSerialNumber:
            return u"QuorviPC SN " + name.substr(5);
        default:
            return name;
    }
}

void CBtDeviceTable::BeginSearch() {
    for (BT_Device_Info& device : m_devices) {
        device.found = 0;
    }
}

int CBtDeviceTable::IndexOf(uint64_t address) const {
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].address == address) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CBtDeviceTable::Found(const std::u16string& nameIn, uint64_t address) {
    const std::u16string name = nameIn.substr(0, 49);
    const int index = IndexOf(address);
    if (index >= 0) {
        BT_Device_Info& device = m_devices[static_cast<std::size_t>(index)];
        device.found = 1;
        if (!name.empty()) {
            device.name = name;
        }
        return index;
    }
    // Tested after the lookup, so a full table still updates the devices it already holds.
    if (static_cast<int>(m_devices.size()) >= kMaxDevices) {
        return -1;
    }
    m_devices.push_back(BT_Device_Info{name, address, 0, 1});
    return static_cast<int>(m_devices.size()) - 1;
}

std::u16string SearchResultText(int32_t result) {
    if (result == 1 || result == -10109) {
        return {};
    }
    if (result == -10108) {
        return u"Cannot start searching procedure. \nYour Bluetooth is turned off";
    }
    if (result == -12 || result == -14) {
        return u"Your Bluetooth is turned off or it is not compatible with  Microsoft Windows "
               u"Bluetooth stack.";
    }
    std::u16string text = u"Cannot start searching procedure. Error code: ";
    for (char c : std::to_string(result)) {
        text += static_cast<char16_t>(c);
    }
    return text;
}
