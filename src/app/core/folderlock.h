// A lock file that one process at a time holds (QLockFile): the program's
// data folder for one running copy of the program (ProgramInstance), an
// order's working folder for the one work on it (GlobalMethods::
// ClaimOrderFolder).
//
// A lock whose holder is gone is taken over, so that a killed program never
// keeps the next one out: its process ended on this machine (QLockFile's own
// test: the process is gone, or another program has its number now), it was
// written before this machine last started (its boot is not this boot), or
// it names this very process, which does not hold it (a number of an earlier
// boot come round again). A lock of a live process stays its own however old
// it is. The file is the owner's only (0600).
//
// One FolderLock per lock file and process; thread-safe between objects.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

class FolderLock {
public:
    enum class Outcome {
        Taken,         // held by this object from now on
        HeldElsewhere, // a live process holds it
        NotMade,       // no lock file could be made (the folder is read-only
                       // or gone, the disk is full)
    };

    explicit FolderLock(QString lockFile);
    ~FolderLock(); // releases it
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock, or a stale one over, without waiting.
    Outcome tryTake();
    // Gives it up: the lock file is removed. Nothing when not held.
    void release();
    bool held() const;
    QString file() const { return m_file; }

    // The process that holds the lock (after HeldElsewhere); 0 when unknown.
    qint64 holderPid() const { return m_holderPid; }

private:
    bool staleBeyondQt() const;

    QString m_file;
    std::unique_ptr<QLockFile> m_lock;
    qint64 m_holderPid = 0;
};
