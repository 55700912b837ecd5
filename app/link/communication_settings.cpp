/*
 * Loads and saves the communication settings as text values in the settings store. Numbers pass
 * through ReadNumber, which changes its target only when the whole text is a valid number, so a
 * damaged value leaves the member as it was.
 */
#include "link/communication_settings.h"

#include <charconv>

namespace {

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        // A character outside ASCII becomes '?', which the number parser then rejects.
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

template <typename T>
void ReadNumber(vexacore::CSettingsStore& store, const char16_t* name, T* out) {
    const auto text = store.ReadValue(CCommunicationSettings::kSubkey, name);
    if (!text) {
        return;
    }
    const std::string narrow = Narrow(*text);
    T value{};
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    // The whole text must be used up: "12" is taken, while "12x", an empty text or a number too
    // large for the type is not.
    if (error == std::errc() && end == narrow.data() + narrow.size() && !narrow.empty()) {
        *out = value;
    }
}

}  // namespace

void CCommunicationSettings::Load(vexacore::CSettingsStore& store) {
    ReadNumber(store, u"ConnectType", &m_nConnectType);
    ReadNumber(store, u"PortCom", &m_nPortCom);
    ReadNumber(store, u"BluetoothAddr", &m_nBluetoothAddr);
    // A stored empty text also replaces the member; an absent value does not.
    if (const auto name = store.ReadValue(kSubkey, u"PortName")) {
        m_szPortName = *name;
    }
    if (const auto serial = store.ReadValue(kSubkey, u"PortSerialNumber")) {
        m_szPortSerialNumber = *serial;
    }
}

bool CCommunicationSettings::Save(vexacore::CSettingsStore& store) const {
    bool ok = store.WriteValue(kSubkey, u"ConnectType", Widen(std::to_string(m_nConnectType)));
    // The write stands before "&& ok", so the later values are still written after one has failed.
    ok = store.WriteValue(kSubkey, u"PortCom", Widen(std::to_string(m_nPortCom))) && ok;
    ok = store.WriteValue(kSubkey, u"BluetoothAddr", Widen(std::to_string(m_nBluetoothAddr))) && ok;
    ok = store.WriteValue(kSubkey, u"PortName", m_szPortName) && ok;
    ok = store.WriteValue(kSubkey, u"PortSerialNumber", m_szPortSerialNumber) && ok;
    return ok;
}
