// The guard that keeps a second copy of the program from running: a lock file named
// QUORVIPCBASE (LockFilePath()), held for the life of the process. A lock left behind by a copy
// that crashed is taken over, because its process no longer runs.
#pragma once

#include <QLockFile>
#include <QString>

class CSingleInstanceLock {
  public:
    explicit CSingleInstanceLock(const QString& lockFile);
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // 1 when this process now holds the lock (it is the first copy), 0 when another running
    // copy holds it, -1 when the lock file cannot be created at all.
    int TryAcquire();
    bool IsHeld() const { return m_bHeld; }
    void Release();

  private:
    QLockFile m_lock;
    bool m_bHeld = false;
};
