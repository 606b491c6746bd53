// Shared helpers for the project's GoogleTest suites.
#pragma once

#include "labrun.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

// The test targets compile these paths in (see cmake/Lumbrel.cmake).
#ifndef LUMBREL_SOURCE_DIR
#define LUMBREL_SOURCE_DIR ""
#endif
#ifndef LUMBREL_BINARY_DIR
#define LUMBREL_BINARY_DIR ""
#endif
#ifndef LUMBREL_RESOURCES_DIR
#define LUMBREL_RESOURCES_DIR ""
#endif
#ifndef LUMBREL_EXECUTABLE
#define LUMBREL_EXECUTABLE ""
#endif

namespace testsupport {

inline QString sourceDir() { return QStringLiteral(LUMBREL_SOURCE_DIR); }
inline QString binaryDir() { return QStringLiteral(LUMBREL_BINARY_DIR); }
inline QString resourcesDir() { return QStringLiteral(LUMBREL_RESOURCES_DIR); }
inline QString executable() { return QStringLiteral(LUMBREL_EXECUTABLE); }

// A random token, the same for the whole test process, for the names a test
// leaves on the lab's servers (folders, senders): no earlier run's files are
// ever taken for this run's (a process id comes round again).
QString runToken();

// A fresh, empty application-data folder for the lifetime of the object.
// The program finds its folder through QStandardPaths::GenericDataLocation,
// which follows XDG_DATA_HOME; the previous value is restored afterwards.
class TempAppData {
public:
    TempAppData();
    ~TempAppData();
    TempAppData(const TempAppData &) = delete;
    TempAppData &operator=(const TempAppData &) = delete;

    QString path() const { return m_dir.path(); }
    // The program's own folder inside it ("Tessary Lumbrel Client").
    QString programFolder() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// The local lab's state (lab.json), when the test runs with the lab fixture.
// Empty when no lab is running; tests then GTEST_SKIP(). A lab that was
// started for the run and has ended fails the test as well, naming its log.
struct Lab {
    QString stateDir;
    QJsonObject json;

    static std::optional<Lab> find();
    QString configFile() const { return json.value("config_file").toString(); }
    QString caFile() const { return json.value("ca_file").toString(); }
    QString httpsBase() const { return json.value("https_base").toString(); }
    QString keyText() const { return json.value("key_text").toString(); }
    QJsonObject server(const char *name) const { return json.value(name).toObject(); }
};

inline std::optional<Lab> Lab::find()
{
#ifdef LUMBREL_LAB_RUNS
    const char *runs = LUMBREL_LAB_RUNS;
#else
    const char *runs = nullptr;
#endif
    if (const QString ended = labEnded(runs); !ended.isEmpty()) {
        ADD_FAILURE() << ended.toStdString();
        return std::nullopt;
    }
    const QString dir = labStateDir(runs);
    if (dir.isEmpty())
        return std::nullopt;
    QFile f(QDir(dir).filePath("lab.json"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return std::nullopt;
    return Lab{dir, doc.object()};
}

// A binary property list made by hand, as a short script would: the
// objects' bytes in order (object 0 the top), references of two bytes.
QByteArray binaryList(const std::vector<QByteArray> &objects);
// An array (kind 0xA) of the references, or a dict (0xD) of the keys' and
// then the values' references.
QByteArray binaryContainer(char kind, const std::vector<int> &references);
// The root dict {"k": levels nested one-element arrays}, the innermost empty.
QByteArray nestedBinaryArrays(int levels);

// The process's umask 000 for the lifetime of the object (files and folders
// made meanwhile get every bit the code asks for), the previous one after.
class OpenUmask {
public:
    OpenUmask() : m_previous(::umask(0)) {}
    ~OpenUmask() { ::umask(m_previous); }
    OpenUmask(const OpenUmask &) = delete;
    OpenUmask &operator=(const OpenUmask &) = delete;

private:
    mode_t m_previous;
};

// Writes beyond this many bytes fail while the object lives (the process
// ignores SIGXFSZ meanwhile): a disk that fills up during a write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// A small file system of its own (a tmpfs of that many bytes) mounted on
// a folder for the object's lifetime: a data folder on a disk that fills
// up, the way a real one does (a full disk takes no new block, though a
// write into a block a file has already takes place). Mounting needs root;
// where it is not allowed, mounted() is false and why() says why, for the
// test's skip. The folder is made when missing; what it held before shows
// again once the object is gone. With an owner (a lab server's user, whose
// folder it is) it belongs to that user and may be read by anyone.
class SmallDisk {
public:
    struct Owner {
        uint uid = 0;
        uint gid = 0;
    };
    SmallDisk(const QString &folder, qint64 bytes, const std::optional<Owner> &owner = std::nullopt);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_folder; }
    // Takes every free byte (a file of its own, ".filler"): the next write
    // that needs room fails with "No space left on device". With leaving,
    // that much is given back at once (whole pages: a file of that size
    // still fits, the next one does not).
    bool fill(qint64 leaving = 0);
    // Makes the disk read-only, or writable again, keeping what it holds:
    // a write fails with "Read-only file system".
    bool setReadOnly(bool readOnly);
    // Gives the room back.
    void makeRoom();
    // Makes the disk that large, keeping what it holds.
    bool grow(qint64 bytes);

private:
    QString m_folder;
    QString m_why;
    bool m_mounted = false;
    bool m_readOnlyView = false;
};

// The permission bits of a file or folder, as a number (0600, 0755, ...).
inline int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Writes bytes to a file, creating its folder; returns false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// Quoted-printable (RFC 2045, 6.7) decoded: "=XX" a byte, "=" CR LF nothing.
QByteArray decodeQuotedPrintable(const QByteArray &encoded);

} // namespace testsupport
