#include "shell/start_up.h"

#include <QDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/app_messages.h"
#include "platform/app_paths.h"
#include "platform/hand_over_file.h"
#include "platform/shared_flags.h"
#include "platform/single_instance.h"
#include "shell/language.h"
#include "shell/shell_messages.h"
#include "shell/user_settings.h"
#include "vexacore/atomic_file.h"

QString g_strAppArgument;

namespace {

std::unique_ptr<CSingleInstanceLock> g_pInstanceLock;

}  // namespace

QString AlreadyOpenText(int nLanguage) {
    switch (EffectiveLanguage(nLanguage)) {
        case kLanguagePolish:
            return QStringLiteral("Aplikacja QuorviPC Base lub Ostrel II jest już uruchomiona");
        case kLanguageFrench:
            return QStringLiteral("Le programme (QuorviPC Base, Ostrel II) est déjà ouvert");
        case kLanguageItalian:
            return QStringLiteral("L'applicazione (QuorviPC Base, Ostrel II) è già in esecuzione");
        default:
            return QStringLiteral("Program QuorviPC Base or Ostrel II is already open");
    }
}

int WriteHandOverFile(const QString& folder, const QString& argument) {
    const std::vector<uint8_t> bytes =
        EncodeHandOverText(std::u16string_view(reinterpret_cast<const char16_t*>(argument.utf16()),
                                               static_cast<std::size_t>(argument.size())));
    const QString path = folder + QLatin1Char('/') + QLatin1String(kHandOverFileName);
    return vexacore::WriteFileAtomically(path.toStdString(), bytes) ? 1 : 0;
}

QString ReadHandOverFile(const QString& folder) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(kHandOverFileName);
    std::vector<uint8_t> bytes;
    if (!vexacore::ReadFileBytes(path.toStdString(), bytes, kHandOverReadUnits * 2)) {
        return {};
    }
    const std::u16string name = DecodeHandOverText(bytes);
    return QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
}

int CheckFirstAndArg(const QStringList& arguments) {
    if (!arguments.isEmpty()) {
        std::fprintf(stdout, "%s\n", arguments.first().toLocal8Bit().constData());
        std::fflush(stdout);
    }
    g_strAppArgument = arguments.isEmpty() ? QString() : arguments.first();
    // Both copies change their current directory before the file is opened, so a relative
    // path is made absolute while it still means what the user typed.
    if (!g_strAppArgument.isEmpty() && QDir::isRelativePath(g_strAppArgument)) {
        g_strAppArgument = QDir::current().absoluteFilePath(g_strAppArgument);
    }
    const int language = ReadUserSettings(kSettingLanguage);
    if (language >= 0) {
        g_nLanguage = language;
    }

    auto pLock = std::make_unique<CSingleInstanceLock>(LockFilePath());
    const int locked = pLock->TryAcquire();
    if (locked != 0) {
        // -1: the lock file cannot be made at all (no runtime folder); run rather than refuse.
        if (locked < 0) {
            ShellTrace(
                QStringLiteral("single-instance lock %1 cannot be created").arg(LockFilePath()));
        }
        g_pInstanceLock = std::move(pLock);
        return 1;
    }

    bool bSent = false;
    if (!g_strAppArgument.isEmpty()) {
        QString folder = ReadInstallPath();
        if (folder.isEmpty() || !QDir(folder).exists()) {
            folder = ProgramFolder();
        }
        QDir::setCurrent(folder);
        if (WriteHandOverFile(folder, g_strAppArgument) == 1) {
            bSent = SendAppMessage(kMessageOpenExternFile) == 1;
        }
        ShellTrace(QStringLiteral("hand-over to the running copy: %1")
                       .arg(bSent ? QStringLiteral("sent") : QStringLiteral("not delivered")));
    }
    if (!bSent) {
        ShowShellMessage(nullptr, AlreadyOpenText(g_nLanguage), QStringLiteral("Quorvi PC Base "));
        SendAppMessage(kMessageShowMainWindow);
    }
    return 0;
}

void FinishShutdown(int nScale) {
    g_nAppExit = 1;
    // Nothing to stop for the sockets here; the line is kept for whoever reads the console.
    std::fprintf(stdout, "sockets closed\n");
    std::fflush(stdout);
    QThread::msleep(static_cast<unsigned long>(500 * nScale));
    for (int step = 0; step < 11 && g_nCOMBusy == 1; ++step) {
        QThread::msleep(1000);
    }
    // The analysis memory is freed by the analysis interface when it is destroyed.
    QThread::msleep(static_cast<unsigned long>(1000 * nScale));
}

void ReleaseSingleInstance() {
    g_pInstanceLock.reset();
}
