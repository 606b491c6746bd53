#include "order/sendable.h"

#include "settings/readfile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

namespace GlobalMethods {

namespace {

// The bytes each kind of picture the lab takes begins with.
bool beginsAsPicture(const QByteArray &head)
{
    return head.startsWith("\xFF\xD8\xFF")                                                        // JPEG
           || head.startsWith("\x89PNG\r\n\x1A\n")                                                  // PNG
           || head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) // TIFF
           || head.startsWith("GIF87a") || head.startsWith("GIF89a");                             // GIF
}

} // namespace

QString WhyNotSendable(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return SendableTexts::kIsNotFound();
    QFile file;
    QString reason;
    if (!ReadFile::OpenRegular(file, path, &reason))
        return SendableTexts::kCannotBeRead().arg(reason);
    if (file.size() == 0)
        return SendableTexts::kIsEmpty();
    if (!beginsAsPicture(file.read(8)))
        return SendableTexts::kNotAPrintablePicture();
    return {};
}

QString CannotBeSent(const QString &name, const QString &why) { return SendableTexts::kCannotBeSent().arg(name, why); }

QString RowCannotBeSent(const QString &name, const QString &why)
{
    return CannotBeSent(name, why) + QLatin1Char(' ') + SendableTexts::kNotCounted();
}

} // namespace GlobalMethods
