// What each image of an order was when its upload first met it, and again
// whenever what its copy on the server holds was recorded (ServerCopies):
// its size, its modification time and a digest of its first and last
// blocks, kept in the order's working folder ("Image Identities"). An image
// that differs on a later run of the same order (the customer edited or
// replaced the file meanwhile) is not continued from what the server holds
// of the old one: the upload sends it again whole, replacing the server's
// copy. An image that is gone keeps the order from being sent until it is
// back. So does a record that cannot be written (a full disk): without it a
// later run could not tell an edited image from the one whose bytes the
// server holds. (The order form is the program's own: "File Digests" holds
// it to what was written, and OrderForm::Keep forgets its copy's record
// whenever it is written anew.)
//
//     QList<ImageIdentity::Seen> seen;         // one an image, by index:
//     ... seen[i].identity = ImageIdentity::Of(images[i].file, &seen[i].why);
//     ImageIdentity::Check check = ImageIdentity::Compare(folder, images, seen);
//     if (!check.gone.isEmpty()) ...           // nothing is sent
//     if (!check.unrecorded.isEmpty()) ...     // nothing is sent
//     ... send, each of check.changed again whole ...
//     ImageIdentity::Update(folder, images, check, sent);
//
// The record is written whole or not at all (SaveFile::WriteWhole). Any
// thread; no widgets.
#pragma once

#include "settings/savefile.h"
#include "upload/curluploadthread.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace ImageIdentity {

// The record's name in the working folder: no order form (".txt") and no
// saved order (".vedErera").
inline constexpr char kFileName[] = "Image Identities";
// The bytes at each end of a file that its digest covers.
inline constexpr qint64 kBlockBytes = 8 * 1024;

struct Identity {
    quint64 size = 0;
    qint64 modifiedMs = 0; // since the epoch
    QByteArray digest;     // SHA-256 of the first and the last block, hex
    bool operator==(const Identity &other) const = default;
};

// The file's identity now; none when it cannot be read (*why then says why).
std::optional<Identity> Of(const QString &file, QString *why = nullptr);

// An image as the upload saw it before sending: its identity (Of), or why
// it has none.
struct Seen {
    std::optional<Identity> identity;
    QString why;
};

struct Check {
    // Each image's identity now (by index; empty where it is gone).
    QList<std::optional<Identity>> now;
    // The images that differ from their record: sent again whole.
    QSet<int> changed;
    // The first image that is gone, and why; empty when every one is there.
    QString gone;
    QString goneWhy;
    // Why the record of images it lacked could not be written, in words,
    // and its cause; empty when it is on disk.
    QString unrecorded;
    SaveFile::Cause unrecordedCause = SaveFile::Cause::None;
};

// Every image as it was seen (seen[i] for images[i]) against the record in
// the working folder; images the record lacks are recorded as they are now,
// and the record is on disk before this returns.
Check Compare(const QString &workingFolder, const QList<UploadImage> &images, const QList<Seen> &seen);

// After a run: the images whose copies it recorded are recorded as they
// were sent.
bool Update(const QString &workingFolder, const QList<UploadImage> &images, const Check &check,
            const QSet<int> &sent);

} // namespace ImageIdentity
