#include "shell/start_up.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/app_messages.h"
#include "platform/app_paths.h"
#include "platform/shared_flags.h"
#include "platform/single_instance.h"
#include "shell/language.h"
#include "shell/shell_messages.h"
#include "shell/user_settings.h"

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

QString UnopenableFileText(int nLanguage, const QString& path, bool bMissing) {
    const QString shown = QDir::toNativeSeparators(path);
    switch (EffectiveLanguage(nLanguage)) {
        case kLanguagePolish:
            return (bMissing ? QStringLiteral("Plik nie istnieje:\n%1")
                             : QStringLiteral("Nie można odczytać pliku:\n%1"))
                .arg(shown);
        case kLanguageFrench:
            return (bMissing ? QStringLiteral("Le fichier n'existe pas :\n%1")
                             : QStringLiteral("Impossible de lire le fichier :\n%1"))
                .arg(shown);
        case kLanguageItalian:
            return (bMissing ? QStringLiteral("Il file non esiste:\n%1")
                             : QStringLiteral("Impossibile leggere il file:\n%1"))
                .arg(shown);
        default:
            return (bMissing ? QStringLiteral("The file does not exist:\n%1")
                             : QStringLiteral("The file cannot be read:\n%1"))
                .arg(shown);
    }
}

int CheckOpenableFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        return kFileMissing;
    }
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        return kFileUnreadable;
    }
    return kFileReadable;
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

    // The path travels in the message itself, to the copy of this user and this profile only.
    bool bSent = false;
    if (!g_strAppArgument.isEmpty()) {
        bSent = SendHandOver(g_strAppArgument) == 1;
        ShellTrace(QStringLiteral("hand-over to the running copy: %1")
                       .arg(bSent ? QStringLiteral("sent") : QStringLiteral("not delivered")));
    }
    if (!bSent) {
        ShowShellMessage(nullptr, AlreadyOpenText(g_nLanguage), QStringLiteral("Quorvi PC Base "));
        SendAppMessage(kMessageShowMainWindow);
    }
    return 0;
}

int WaitUntil(const std::function<bool()>& condition, int nMaxMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition()) {
            return 1;
        }
        const qint64 left = nMaxMs - clock.elapsed();
        if (left <= 0) {
            return 0;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kWaitStepMs)));
    }
}

void FinishShutdown(int nScale, const std::function<bool()>& linkBusy) {
    g_nAppExit = 1;
    // Nothing to stop for the sockets here; the line is kept for whoever reads the console.
    std::fprintf(stdout, "sockets closed\n");
    std::fflush(stdout);
    // The communication thread lets the serial port go once it sees g_nAppExit: at most 500 ms
    // and then eleven steps of a second.
    const auto portReleased = [&linkBusy] { return !linkBusy || !linkBusy(); };
    if (WaitUntil(portReleased, 500 * nScale + 11000) != 1) {
        ShellTrace(QStringLiteral("the serial port was not released"));
    }
    // The analysis memory is freed by the analysis interface when it is destroyed. A recording
    // that is still being saved gets up to a second to end.
    WaitUntil([] { return g_nSaveEcg == 0; }, 1000 * nScale);
}

void ReleaseSingleInstance() {
    g_pInstanceLock.reset();
}
