#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <memory>

#include "platform/app_paths.h"

namespace {

// QSettings objects are cheap and not shared between threads: each call builds its own, and
// QSettings keeps the file itself consistent between them.
std::unique_ptr<QSettings> OpenSettings(const QString& iniFile) {
    if (iniFile.isEmpty()) {
        return std::make_unique<QSettings>(QStringLiteral("Kestrovia"),
                                           QStringLiteral("QuorviPCBase"));
    }
    return std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

// The settings hold network-store passwords (protected) and user data: the file is the user's
// alone. A file that is not there yet is made with mode 0600 before the first write, and every
// write leaves it so, whatever mode an older copy gave it.
void KeepPrivate(const QString& fileName) {
    if (fileName.isEmpty()) {
        return;
    }
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);
    }
}

QString ToQ(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

std::u16string FromQ(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

QString ValueText(const QVariant& value) {
    // A value edited by hand as "a, b" reads back as a list; keep it as the text it was.
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    return value.toString();
}

}  // namespace

CQtSettingsStore::CQtSettingsStore() : m_bFollowProfile(true) {}

CQtSettingsStore::CQtSettingsStore(const QString& iniFile) : m_szIniFile(iniFile) {}

QString CQtSettingsStore::IniFile() const {
    return m_bFollowProfile ? SettingsFilePath() : m_szIniFile;
}

QString CQtSettingsStore::ReadText(const QString& subkey, const QString& name, bool* pFound) {
    const auto settings = OpenSettings(IniFile());
    settings->beginGroup(subkey);
    const bool bFound = settings->contains(name);
    if (pFound != nullptr) {
        *pFound = bFound;
    }
    return bFound ? ValueText(settings->value(name)) : QString();
}

bool CQtSettingsStore::WriteText(const QString& subkey, const QString& name, const QString& value) {
    const auto settings = OpenSettings(IniFile());
    if (!settings->isWritable()) {
        return false;
    }
    KeepPrivate(settings->fileName());
    settings->beginGroup(subkey);
    settings->setValue(name, value);
    settings->endGroup();
    settings->sync();
    KeepPrivate(settings->fileName());
    return settings->status() == QSettings::NoError;
}

std::optional<std::u16string> CQtSettingsStore::ReadValue(const std::u16string& subkey,
                                                          const std::u16string& name) {
    bool bFound = false;
    const QString value = ReadText(ToQ(subkey), ToQ(name), &bFound);
    if (!bFound) {
        return std::nullopt;
    }
    return FromQ(value);
}

bool CQtSettingsStore::WriteValue(const std::u16string& subkey, const std::u16string& name,
                                  const std::u16string& value) {
    return WriteText(ToQ(subkey), ToQ(name), ToQ(value));
}

bool CQtSettingsStore::RemoveValue(const std::u16string& subkey, const std::u16string& name) {
    const auto settings = OpenSettings(IniFile());
    KeepPrivate(settings->fileName());
    settings->beginGroup(ToQ(subkey));
    settings->remove(ToQ(name));
    settings->endGroup();
    settings->sync();
    KeepPrivate(settings->fileName());
    return settings->status() == QSettings::NoError;
}

bool CQtSettingsStore::HasSubkey(const std::u16string& subkey) {
    const auto settings = OpenSettings(IniFile());
    return settings->childGroups().contains(ToQ(subkey));
}

CQtSettingsStore& AppSettingsStore() {
    // Follows the profile that InitAppPaths chose.
    static CQtSettingsStore store;
    return store;
}
