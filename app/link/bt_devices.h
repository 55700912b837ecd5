// The Bluetooth devices seen by the searches of a run, and which of them are the maker's
// recorders by their names: "quorvi..." (any case) shows as "Quorvi " and the name from its
// eighth character; a name beginning with the serial-number prefix "QVRSN" (case matters) shows
// as "QuorviPC SN " and the serial number after it; anything else is shown by its name and
// cannot be chosen. The table holds 30 devices; a device seen again keeps its record, one no
// longer seen stays with found = 0; beyond 30 new devices are not taken.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The five-character prefix of the recorders' serial-number names.
inline constexpr char16_t kSerialNamePrefix[] = u"QVRSN";

struct BT_Device_Info {
    std::u16string name;  // at most 49 characters
    uint64_t address = 0;
    int32_t comPort = 0;
    int32_t found = 0;
};

enum class CRecorderKind { kNamed, kSerialNumber, kOther };

// The kind of a device by its name, and the label the settings window shows for it.
CRecorderKind RecorderKind(const std::u16string& name);
std::u16string RecorderLabel(const std::u16string& name);

class CBtDeviceTable {
  public:
    static constexpr int kMaxDevices = 30;

    // A search begins: every device is marked not found.
    void BeginSearch();
    // A device the search saw: its record is updated (the name only when not empty), or a new
    // record appended while there is room. Returns its index, -1 when the table is full.
    int Found(const std::u16string& name, uint64_t address);
    void Clear() { m_devices.clear(); }
    const std::vector<BT_Device_Info>& Devices() const { return m_devices; }
    // The index of the device with that address, -1 when none.
    int IndexOf(uint64_t address) const;

  private:
    std::vector<BT_Device_Info> m_devices;
};

// What the settings window shows for a search result (g_nSearchBTResult); empty for the
// results that show the device list.
std::u16string SearchResultText(int32_t result);
