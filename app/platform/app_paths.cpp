/*
 * Works out where the program keeps its data, settings and lock file, and where it finds its
 * assets. InitAppPaths settles the profile folder once in file-level variables, and the data,
 * settings and lock paths follow from it; an empty profile selects the user's standard locations.
 * The variables have no lock, so InitAppPaths must finish before other threads ask for paths.
 */
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString g_szProfileDir;
bool g_bDemoMode = false;
bool g_bPathsSet = false;

QString CleanFolder(const QString& folder) {
    // A relative folder is resolved against the current directory; the folder need not exist.
    return QDir::cleanPath(QDir(folder).absolutePath());
}

}  // namespace

QString DefaultProgramFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an empty one, and ~/.local/share is used.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return CleanFolder(base + QStringLiteral("/Kestrovia/QuorviPCBase"));
}

int InitAppPaths(const QString& profileDir, bool bDemo) {
    g_bDemoMode = bDemo;
    QString profile = profileDir;
    // The argument wins over QUORVI_PROFILE, which wins over the demo folder, so a demo started
    // with the variable set uses that profile.
    if (profile.isEmpty()) {
        profile = qEnvironmentVariable("QUORVI_PROFILE");
    }
    if (profile.isEmpty() && bDemo) {
        profile = DefaultProgramFolder() + QStringLiteral("/demo");
    }
    g_szProfileDir = profile.isEmpty() ? QString() : CleanFolder(profile);
    // Must be set before ProgramFolder is called below. Otherwise ProfileDir would read the
    // environment again and miss the argument or the demo folder.
    g_bPathsSet = true;
    if (!g_szProfileDir.isEmpty() && !QDir().mkpath(g_szProfileDir)) {
        return 0;
    }
    return QDir().mkpath(ProgramFolder()) ? 1 : 0;
}

QString ProfileDir() {
    if (!g_bPathsSet) {
        const QString env = qEnvironmentVariable("QUORVI_PROFILE");
        return env.isEmpty() ? QString() : CleanFolder(env);
    }
    return g_szProfileDir;
}

bool IsDemoMode() {
    return g_bDemoMode;
}

QString ProgramFolder() {
    const QString profile = ProfileDir();
    if (!profile.isEmpty()) {
        // With the profile /tmp/p the data goes to /tmp/p/data, while the settings and lock files
        // lie in /tmp/p itself.
        return profile + QStringLiteral("/data");
    }
    return DefaultProgramFolder();
}

QString SettingsFilePath() {
    const QString profile = ProfileDir();
    if (profile.isEmpty()) {
        return {};
    }
    return profile + QStringLiteral("/QuorviPCBase.ini");
}

QString LockFilePath() {
    const QString profile = ProfileDir();
    if (!profile.isEmpty()) {
        return profile + QStringLiteral("/QUORVIPCBASE");
    }
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        runtime = QDir::tempPath();
    }
    return CleanFolder(runtime) + QStringLiteral("/QUORVIPCBASE");
}

// The order is the priority, as AssetPath takes the first folder that has the file.
QStringList AssetFolders() {
    QStringList folders;
    const QString env = qEnvironmentVariable("QUORVI_SHARE_DIR");
    if (!env.isEmpty()) {
        folders << CleanFolder(env);
    }
    // applicationDirPath needs the application object, so before that exists this folder is left
    // out.
    if (QCoreApplication::instance() != nullptr) {
        // Installed: <prefix>/bin/quorvi-pc beside <prefix>/share/quorvi-pc; the build tree
        // keeps the same shape (app/quorvi-pc beside share/quorvi-pc).
        folders << CleanFolder(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/../share/quorvi-pc"));
    }
#ifdef QUORVI_BUILD_SHARE_DIR
    folders << CleanFolder(QStringLiteral(QUORVI_BUILD_SHARE_DIR));
#endif
#ifdef QUORVI_INSTALL_SHARE_DIR
    folders << CleanFolder(QStringLiteral(QUORVI_INSTALL_SHARE_DIR));
#endif
    // The first of equal entries is kept, so the priority does not change.
    folders.removeDuplicates();
    return folders;
}

QString AssetPath(const QString& relativeName) {
    // The check is on the text alone, so a name such as "a..png" is refused too.
    if (relativeName.isEmpty() || QDir::isAbsolutePath(relativeName) ||
        relativeName.contains(QStringLiteral(".."))) {
        return {};
    }
    for (const QString& folder : AssetFolders()) {
        const QString path = folder + QLatin1Char('/') + relativeName;
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return {};
}
