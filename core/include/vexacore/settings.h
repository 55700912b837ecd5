// The settings the library reads and writes: the registry branch of the current user, one group
// per subkey ("Settings", "DBPaths", "Filters", ...), every value a string. The program
// implements this over QSettings; tests use the in-memory form.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vexacore {

class CSettingsStore {
  public:
    virtual ~CSettingsStore() = default;
    // The value, or nothing when it is missing.
    virtual std::optional<std::u16string> ReadValue(const std::u16string& subkey,
                                                    const std::u16string& name) = 0;
    // true when the value was stored.
    virtual bool WriteValue(const std::u16string& subkey, const std::u16string& name,
                            const std::u16string& value) = 0;
    virtual bool RemoveValue(const std::u16string& subkey, const std::u16string& name) = 0;

    // A whole number, or fallback when the value is missing or not a number.
    int ReadInt(const std::u16string& subkey, const std::u16string& name, int fallback);
    bool WriteInt(const std::u16string& subkey, const std::u16string& name, int value);
};

// Settings held in memory: for tests and for the command-line tool.
class CMemorySettingsStore : public CSettingsStore {
  public:
    std::optional<std::u16string> ReadValue(const std::u16string& subkey,
                                            const std::u16string& name) override;
    bool WriteValue(const std::u16string& subkey, const std::u16string& name,
                    const std::u16string& value) override;
    bool RemoveValue(const std::u16string& subkey, const std::u16string& name) override;

    // Every value, keyed "subkey/name".
    const std::map<std::u16string, std::u16string>& Values() const { return m_values; }

  private:
    std::map<std::u16string, std::u16string> m_values;
};

}  // namespace vexacore
