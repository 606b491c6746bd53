/*
 * Gives files a type name by looking up their extension in one registry shared by the whole
 * program. The entries are constants defined further down; the Initialize() functions register
 * pointers to them, and Register() indexes their extensions. Look-ups find nothing until that has
 * happened. A read-write lock lets several threads look up at once while a registration excludes
 * them.
 */
#include "windows/main/filetypes.h"

#include "app/core/programinfo.h"

#include <QFileInfo>
#include <QHash>
#include <QReadWriteLock>

QStringList FileType::extensionList() const
{
    // Skipping empty parts gives an entry with no extensions an empty list rather than one empty
    // text, which matches() would find at the end of any name.
    return Extensions.split(u';', Qt::SkipEmptyParts);
}

bool FileType::matches(const QString &fileName) const
{
    for (const QString &extension : extensionList()) {
        if (fileName.endsWith(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString FileType::nameFilter() const
{
    QStringList patterns;
    for (const QString &extension : extensionList()) {
        patterns << u'*' + extension;
        // ".gif" yields "image/gif (*.gif *.GIF)"; an extension already in capitals adds a single
        // pattern.
        const QString upper = u'*' + extension.toUpper();
        if (!patterns.contains(upper))
            patterns << upper;
    }
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    return Name + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

namespace FileTypes {

namespace {

struct Registry {
    QReadWriteLock lock;
    QList<const FileType *> types;
    // Lower-case extension without its point -> the first entry listing it.
    QHash<QString, const FileType *> byExtension;
};

Registry &registry()
{
    // Built on first use, which C++ makes thread-safe, so it does not depend on the order in which
    // globals are set up.
    static Registry r;
    return r;
}

// The extension of a file name, lower case, without its point; empty when
// the name has none.
QString extensionOf(const QString &fileName)
{
    const qsizetype point = fileName.lastIndexOf(u'.');
    // "README" and "scan." have no extension, "a.b.JPG" gives "jpg", and ".gif" gives "gif" since
    // a leading point counts.
    if (point < 0 || point == fileName.size() - 1)
        return {};
    return fileName.mid(point + 1).toLower();
}

} // namespace

void Register(const FileType *type)
{
    if (!type)
        return;
    Registry &r = registry();
    QWriteLocker locker(&r.lock);
    // Compared by address: two separate entries of the same name would both be kept, and Find()
    // would return the earlier one.
    if (r.types.contains(type))
        return;
    r.types.append(type);
    for (const QString &extension : type->extensionList()) {
        // Brought to the form extensionOf() returns, without point and in lower case, or the
        // look-up would miss it.
        const QString key = extension.mid(extension.startsWith(u'.') ? 1 : 0).toLower();
        if (!key.isEmpty() && !r.byExtension.contains(key))
            r.byExtension.insert(key, type);
    }
}

QList<const FileType *> Registered()
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    // Returned by value, so the caller can walk the list after the lock is released.
    return r.types;
}

const FileType *Find(const QString &name)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    for (const FileType *type : r.types) {
        if (type->Name == name)
            return type;
    }
    return nullptr;
}

QString TypeOfName(const QString &fileName)
{
    const QString extension = extensionOf(fileName);
    if (extension.isEmpty())
        return {};
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    // An unknown extension gives a null pointer here, hence the test below.
    const FileType *type = r.byExtension.value(extension);
    return type ? type->Name : QString();
}

QString TypeOf(const QString &path)
{
    const QFileInfo info(path);
    // Asked before the extension, so a folder called "scans.jpg" is not taken for an image. A path
    // that does not exist goes on by its name.
    if (info.isDir())
        return Find(kFolder) ? QString(kFolder) : QString();
    return TypeOfName(info.fileName());
}

bool IsImageType(const QString &typeName)
{
    // The same four names as imageFileTypes::All(); a new format has to be added to both.
    return typeName == kJpeg || typeName == kPng || typeName == kTiff || typeName == kGif;
}

void InitializeAll()
{
    // The order decides ties, as an extension stays with the entry that registered it first. A
    // second run changes nothing.
    MyFileTypes::Initialize();
    imageFileTypes::Initialize();
    macImageFileTypes::Initialize();
}

} // namespace FileTypes

namespace {

// The entries of a set, created once and alive for the whole run; fields
// set in the order Name, Extensions, MacType, MacCreator, MimeType,
// Imported, ConformsTo, UTI.
FileType makeType(const char *name, const char *extensions, const char *macType,
                  const char *macCreator, bool imported, const char *uti)
{
    FileType t;
    t.Name = QString::fromLatin1(name);
    t.Extensions = QString::fromLatin1(extensions);
    t.MacType = QString::fromLatin1(macType);
    t.MacCreator = QString::fromLatin1(macCreator);
    t.MimeType = QString();
    t.Imported = imported;
    t.ConformsTo = QString();
    t.UTI = QString::fromLatin1(uti);
    return t;
}

} // namespace

namespace MyFileTypes {

namespace {
const FileType pAny = makeType("special/any", "", "????", "????", true, "");
// Without extensions this entry cannot come out of TypeOfName(); TypeOf() finds it by name.
const FileType pSpecialFolder = makeType("special/folder", "", "fold", "MACS", true, "");
// Its name and extension are the program's (ProgramInfo).
FileType savedOrderType()
{
    // The empty name and extensions are filled in by the next two lines, before the entry is
    // stored as a constant.
    FileType t = makeType("", "", "wqZx", "Wqzx", false, "com.vandrisk.vedErera");
    t.Name = ProgramInfo::savedOrderType();
    t.Extensions = ProgramInfo::savedOrderExtension();
    return t;
}
const FileType pApplicationLumbrel = savedOrderType();
} // namespace

void Initialize()
{
    FileTypes::Register(&pAny);
    FileTypes::Register(&pSpecialFolder);
    FileTypes::Register(&pApplicationLumbrel);
}

const FileType &ApplicationLumbrel()
{
    // The very object that Initialize() registers, so its address equals the registry's pointer.
    return pApplicationLumbrel;
}

} // namespace MyFileTypes

namespace imageFileTypes {

namespace {
// Four extensions lead to one entry: "x.JPE" and "x.jfif" are both "image/jpeg".
const FileType pJpeg = makeType("image/jpeg", ".jfif;.jpe;.jpeg;.jpg", "JPEG", "prvw", true, "public.jpeg");
const FileType pPng = makeType("image/png", ".png", "PNGf", "ogle", true, "public.png");
const FileType pImageTiff = makeType("image/tiff", ".jfx;.tif;.tiff", "TIFF", "????", true, "public.tiff");
const FileType pImageGif = makeType("image/gif", ".gif", "GIFf", "prvw", true, "com.compuserve.gif");
} // namespace

void Initialize()
{
    FileTypes::Register(&pJpeg);
    FileTypes::Register(&pPng);
    FileTypes::Register(&pImageTiff);
    FileTypes::Register(&pImageGif);
}

QString All()
{
    return pJpeg.Name + u';' + pPng.Name + u';' + pImageTiff.Name + u';' + pImageGif.Name + u';';
}

} // namespace imageFileTypes

namespace macImageFileTypes {

namespace {
// A ".psd" file thus gets a type name, yet IsImageType() answers false for it.
const FileType pApplicationPhtoshop = makeType("application/photoshop", ".psd", "PSD", "", true, "");
} // namespace

void Initialize()
{
    FileTypes::Register(&pApplicationPhtoshop);
}

} // namespace macImageFileTypes
