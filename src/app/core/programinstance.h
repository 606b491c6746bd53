// One running copy of the program per data folder (the program's folder in
// the user's application-data folder), as desktop programs keep a profile:
// the copy that runs holds the folder's lock ("Program Lock", a FolderLock)
// and listens on a local socket whose name is made from the folder's path,
// so that two data folders are two programs. The socket is this user's only
// (in the user's runtime folder, of mode 0700, where there is one; the
// socket itself owner-only).
//
// A later start on the same folder finds the lock held, hands its documents
// (its command line, made absolute) to the copy that runs, and ends: that
// copy opens them as it would at its own start and comes to the front. A
// lock whose process is gone (the program was killed) is taken over. Where
// the copy that holds the lock does not answer within kHandOverMs, the start
// says in one sentence that the program is already running, and ends.
//
// The start takes the lock before anything touches "Temp" or the
// preferences. GUI thread only.
#pragma once

#include "app/core/localized.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class FolderLock;
class QLocalServer;
class QLocalSocket;

class ProgramInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        First,          // this copy has the data folder (current() holds it)
        HandedOver,     // the running copy took the documents: end (exit 0)
        AlreadyRunning, // the running copy did not answer: message says so
    };
    struct Outcome {
        Start start = Start::First;
        QString message;
    };

    // Takes the data folder for this run, or hands the documents to the copy
    // that has it. First: the object that holds it is a child of parent from
    // now on. A lock that cannot be written (a read-only or full disk, where
    // nothing of an order can be sent either) lets the program run.
    static Outcome Take(const QStringList &documents, QObject *parent);
    // The object that holds this run's data folder; null before Take.
    static ProgramInstance *current();
    ~ProgramInstance() override;

    // The lock file in a program's folder, and the name of its local server.
    static QString LockFile(const QString &programFolder);
    static QString ServerName(const QString &programFolder);

    static constexpr int kHandOverMs = 10000;
    static constexpr char kLockFileName[] = "Program Lock";

    // %1 the program's name, %2 its data folder, %3 the running copy's
    // process id
    K_TEXT(ProgramInstance, kAlreadyRunning,
           "%1 is already running with the data folder \"%2\" (process %3) and did not answer, so nothing was handed to it.")

signals:
    // Documents a later start handed over (absolute paths, as it was given
    // them).
    void documentsHandedOver(const QStringList &documents);

private:
    ProgramInstance(std::unique_ptr<FolderLock> lock, const QString &serverName, QObject *parent);
    void listen(const QString &serverName);
    void newConnection();
    void read(QLocalSocket *socket);

    std::unique_ptr<FolderLock> m_lock;
    QLocalServer *m_server = nullptr;
};
