/*
 * Reads and writes the program's stored values through the store that AppSettingsStore() returns.
 * Integer settings pass through a fixed table that turns a kind into a subkey and a value name,
 * and the weekly backup check decides from one of them whether a backup is due. The install path
 * and the practice address bypass that table and are read directly as texts.
 */
#include "shell/user_settings.h"

#include <algorithm>

#include "platform/settings_store.h"
#include "platform/shared_flags.h"

namespace {

constexpr int64_t kBackupInterval = 604800;  // seconds, 7 days

struct CKindName {
    int m_nKind;
    const char16_t* m_szSubkey;
    const char16_t* m_szName;
    bool m_bWritable;
};

// A new kind needs a row here as well as in the enum; without one it reads as 0 and saving it
// writes nothing.
constexpr CKindName kKinds[] = {
    {kSettingLanguage, u"Settings", u"language", true},
    {kSettingBackground, u"Settings", u"background", true},
    {kSettingLogins, u"Settings", u"logins", true},
    {kSettingDBCopyTime, u"Settings", u"dbcopytime", true},
    {kSettingDBFontSize, u"Settings", u"db_font_size", true},
    {kSettingDBFontType, u"Settings", u"db_font_type", true},
    {kSettingTelvoraOn, u"Telvora", u"on", false},
};

const CKindName* FindKind(int nKind) {
    for (const CKindName& kind : kKinds) {
        if (kind.m_nKind == nKind) {
            return &kind;
        }
    }
    return nullptr;
}

}  // namespace

int ReadUserSettings(int nKind) {
    const CKindName* pKind = FindKind(nKind);
    if (pKind == nullptr) {
        return 0;
    }
    const int value = AppSettingsStore().ReadInt(pKind->m_szSubkey, pKind->m_szName, 0);
    return value < 0 ? 0 : value;
}

int SaveUserSettings(int nKind, int nValue) {
    const CKindName* pKind = FindKind(nKind);
    if (pKind != nullptr && pKind->m_bWritable) {
        AppSettingsStore().WriteInt(pKind->m_szSubkey, pKind->m_szName, nValue);
    }
    return 1;
}

QString ReadInstallPath() {
    return AppSettingsStore().ReadText(QStringLiteral("Settings"), QStringLiteral("install_path"));
}

int ReadInstallPath(char16_t* pBuffer, int nSize) {
    if (pBuffer == nullptr || nSize <= 0) {
        return 0;
    }
    // Zeroing the whole buffer first supplies the terminator, since the copy below writes none.
    std::fill(pBuffer, pBuffer + nSize, u'\0');
    const QString value = ReadInstallPath();
    // An nSize of 260 leaves room for 129 characters; 1 to 3 leave none, and the result is then 0.
    const qsizetype room = std::max(0, nSize / 2 - 1);
    const qsizetype count = std::min(value.size(), room);
    std::copy_n(reinterpret_cast<const char16_t*>(value.utf16()), count, pBuffer);
    return count > 0 ? 1 : 0;
}

int ReadRegUserData(vexacore::UserAddressData* pData) {
    CQtSettingsStore& store = AppSettingsStore();
    if (pData == nullptr || !store.HasSubkey(u"Hospital")) {
        return 0;
    }
    constexpr std::size_t kMaxUnits = 50;
    const auto read = [&store](const char16_t* name, std::u16string& field) {
        if (auto value = store.ReadValue(u"Hospital", name)) {
            field = value->substr(0, kMaxUnits);
        }
    };
    read(u"name", pData->name);
    read(u"street", pData->street);
    read(u"zip_code", pData->postalCode);
    read(u"city", pData->city);
    return 1;
}

int CheckWeeklyBackup(int64_t nNow) {
    const int64_t last = ReadUserSettings(kSettingDBCopyTime);
    // With last at 1,000,000, a call at 1,604,800 is not due and one at 1,604,801 is. A clock set
    // back gives a negative difference, which is not due either.
    if (last > 0 && nNow - last <= kBackupInterval) {
        return 0;
    }
    SaveUserSettings(kSettingDBCopyTime, static_cast<int>(nNow));
    g_nDBCopy = 1;
    return 1;
}
