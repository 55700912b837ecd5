// Helpers of the store window tests: answering modal dialogs and message boxes, temporary
// stores, a real read-only folder.
#pragma once

#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "shell/form_messages.h"

// Runs `act` on the next modal dialog that opens (polled every 20 ms, for at most 5 s).
inline void OnNextModal(std::function<void(QDialog*)> act) {
    auto pTimer = std::make_shared<QTimer>();
    auto nTries = std::make_shared<int>(0);
    pTimer->setInterval(20);
    QObject::connect(pTimer.get(), &QTimer::timeout, [pTimer, nTries, act] {
        auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (pDialog != nullptr && pDialog->isVisible()) {
            pTimer->stop();
            act(pDialog);
            return;
        }
        if (++*nTries > 250) {
            pTimer->stop();
        }
    });
    pTimer->start();
}

// Records the texts of message boxes and answers questions from a script (Yes when the script
// is empty).
struct CMessageRecorder {
    QStringList messages;
    QStringList questions;
    QList<bool> answers;

    CMessageRecorder() {
        SetFormMessageHook(
            [this](QWidget*, const QString& text, const QString&) { messages << text; });
        SetFormQuestionHook([this](QWidget*, const QString& text, const QString&) {
            questions << text;
            return answers.isEmpty() ? true : answers.takeFirst();
        });
    }
    ~CMessageRecorder() {
        SetFormMessageHook({});
        SetFormQuestionHook({});
    }
    CMessageRecorder(const CMessageRecorder&) = delete;
    CMessageRecorder& operator=(const CMessageRecorder&) = delete;
};

// A folder that cannot be written: a read-only bind mount for the superuser (who passes any
// permission), else a folder without write permission. Empty reason() when it is in place.
class CReadOnlyFolder {
  public:
    explicit CReadOnlyFolder(const QString& path) : m_szPath(path) {
        if (::geteuid() == 0) {
            if (QProcess::execute(QStringLiteral("mount"),
                                  {QStringLiteral("--bind"), path, path}) != 0) {
                m_szReason =
                    QStringLiteral("the superuser ignores permissions and a bind mount failed");
                return;
            }
            m_bMounted = true;
            if (QProcess::execute(
                    QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), path}) != 0) {
                m_szReason = QStringLiteral("a read-only remount failed");
            }
        } else {
            QFile::setPermissions(
                path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        }
    }
    ~CReadOnlyFolder() {
        if (m_bMounted) {
            QProcess::execute(QStringLiteral("umount"), {m_szPath});
        } else {
            QFile::setPermissions(m_szPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    CReadOnlyFolder(const CReadOnlyFolder&) = delete;
    CReadOnlyFolder& operator=(const CReadOnlyFolder&) = delete;
    QString reason() const { return m_szReason; }

  private:
    QString m_szPath;
    QString m_szReason;
    bool m_bMounted = false;
};
