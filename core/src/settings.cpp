/*
 * Keeps integers as decimal text over a store's string values, with ReadInt and WriteInt passing
 * through ReadValue and WriteValue, and implements those string calls on an in-memory map.
 */
#include "vexacore/settings.h"

#include <charconv>

#include "vexacore/messages.h"

namespace vexacore {

int CSettingsStore::ReadInt(const std::u16string& subkey, const std::u16string& name,
                            int fallback) {
    const auto value = ReadValue(subkey, name);
    if (!value) {
        return fallback;
    }
    const std::string text = ToUtf8(*value);
    int result = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // The whole text has to be one number that fits an int: "12" gives 12, while "12px", " 12",
    // "+12" and an empty string give the fallback, as does a value out of range.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return fallback;
    }
    return result;
}

bool CSettingsStore::WriteInt(const std::u16string& subkey, const std::u16string& name, int value) {
    return WriteValue(subkey, name, FromUtf8(std::to_string(value)));
}

std::optional<std::u16string> CMemorySettingsStore::ReadValue(const std::u16string& subkey,
                                                              const std::u16string& name) {
    // Subkey "View" and name "Zoom" become the key "View/Zoom"; writing and removing must join
    // them the same way.
    const auto it = m_values.find(subkey + u"/" + name);
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool CMemorySettingsStore::WriteValue(const std::u16string& subkey, const std::u16string& name,
                                      const std::u16string& value) {
    m_values[subkey + u"/" + name] = value;
    return true;
}

bool CMemorySettingsStore::RemoveValue(const std::u16string& subkey, const std::u16string& name) {
    // Erasing an absent key does nothing and still counts as success.
    m_values.erase(subkey + u"/" + name);
    return true;
}

}  // namespace vexacore
