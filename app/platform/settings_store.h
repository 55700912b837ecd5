// The program's settings: the registry branch of the current user as QSettings
// ("Kestrovia", "QuorviPCBase"), one group per subkey ("Settings", "DBPaths", "Filters", ...),
// every value stored as a string. Under a profile the settings live in the profile's ini file.
#pragma once

#include <QString>

#include "vexacore/settings.h"

class CQtSettingsStore : public vexacore::CSettingsStore {
  public:
    // The settings of the current profile (or of the user when there is none).
    CQtSettingsStore();
    // The settings in the given ini file (tests, tools).
    explicit CQtSettingsStore(const QString& iniFile);

    std::optional<std::u16string> ReadValue(const std::u16string& subkey,
                                            const std::u16string& name) override;
    bool WriteValue(const std::u16string& subkey, const std::u16string& name,
                    const std::u16string& value) override;
    bool RemoveValue(const std::u16string& subkey, const std::u16string& name) override;

    // true when the subkey holds at least one value.
    bool HasSubkey(const std::u16string& subkey);
    // Text forms for the program's own code.
    QString ReadText(const QString& subkey, const QString& name, bool* pFound = nullptr);
    bool WriteText(const QString& subkey, const QString& name, const QString& value);

  private:
    QString IniFile() const;

    bool m_bFollowProfile = false;  // true: the file of the profile in use at each call
    QString m_szIniFile;            // empty: the native settings of the user
};

// The settings store the program and the library share; built on first use from the profile.
CQtSettingsStore& AppSettingsStore();
