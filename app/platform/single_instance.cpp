#include "platform/single_instance.h"

#include <QDir>
#include <QFileInfo>

CSingleInstanceLock::CSingleInstanceLock(const QString& lockFile) : m_lock(lockFile) {
    // Never stale by age: the program runs all day. A lock whose process has ended is stale.
    m_lock.setStaleLockTime(0);
}

CSingleInstanceLock::~CSingleInstanceLock() {
    Release();
}

int CSingleInstanceLock::TryAcquire() {
    if (m_bHeld) {
        return 1;
    }
    QDir().mkpath(QFileInfo(m_lock.fileName()).absolutePath());
    if (m_lock.tryLock(0)) {
        m_bHeld = true;
        return 1;
    }
    return m_lock.error() == QLockFile::LockFailedError ? 0 : -1;
}

void CSingleInstanceLock::Release() {
    if (m_bHeld) {
        m_lock.unlock();
        m_bHeld = false;
    }
}
