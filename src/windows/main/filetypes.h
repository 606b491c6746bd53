// The program's named file types: what the whole program calls a file by
// its extension ("image/jpeg", "application/lumbrel", ...).
//
// Three sets are registered once at start-up, before any window opens, in
// this order:
//     MyFileTypes::Initialize();        // special/any, special/folder, application/lumbrel
//     imageFileTypes::Initialize();     // image/jpeg, image/png, image/tiff, image/gif
//     macImageFileTypes::Initialize();  // application/photoshop
// (FileTypes::InitializeAll() does the three; tests call it too.)
//
// A file's type name is the name of the registered entry whose extension
// list holds the file's extension, compared without regard to letter case
// ("IMG_0001.JPG" is "image/jpeg"); a folder is "special/folder"; anything
// else has no type name (empty text).
//
// Registration runs on the GUI thread at start-up; the look-ups may be made
// from any thread (the thumbnail workers choose their decoder by type).
#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

// One registered type. Names are MIME-like texts of the program's own, not
// MIME types; MimeType and ConformsTo stay empty. The Mac type and creator
// codes, the Imported flag and the UTI are kept as given and otherwise unused
// on this platform.
struct FileType {
    QString Name;        // "application/lumbrel"
    QString Extensions;  // with their leading ".", separated by ";": ".jfif;.jpe;.jpeg;.jpg"
    QString MacType;     // "JPEG"
    QString MacCreator;  // "prvw"; "????" matches any
    QString MimeType;    // empty
    bool Imported = true;
    QString ConformsTo;  // empty
    QString UTI;         // "public.jpeg"; empty when not set

    // The extensions one by one, as written: {".jfif", ".jpe", ".jpeg", ".jpg"}.
    QStringList extensionList() const;
    // Whether the file name ends with one of the extensions (letter case ignored).
    bool matches(const QString &fileName) const;
    // A filter for QFileDialog::setNameFilter offering files of this type:
    // "application/lumbrel (*.vedErera *.VEDERERA)" (name first, then the
    // patterns as written and in capitals, since Linux dialogs match
    // patterns with case). A type without extensions offers every file.
    QString nameFilter() const;
};

namespace FileTypes {

// The type names the program relies on. The saved order's,
// "application/lumbrel", is ProgramInfo::savedOrderType().
inline constexpr QLatin1String kAny{"special/any"};
inline constexpr QLatin1String kFolder{"special/folder"};
inline constexpr QLatin1String kJpeg{"image/jpeg"};
inline constexpr QLatin1String kPng{"image/png"};
inline constexpr QLatin1String kTiff{"image/tiff"};
inline constexpr QLatin1String kGif{"image/gif"};
inline constexpr QLatin1String kPhotoshop{"application/photoshop"};

// Registers an entry with the program's registry; a later registration of
// the same entry does nothing. The entry must live for the whole run.
void Register(const FileType *type);
// The registered entries, in registration order.
QList<const FileType *> Registered();
// The registered entry of that name, or nullptr.
const FileType *Find(const QString &name);

// The type name of a file by its name alone (no disk access): the name of
// the first registered entry whose extensions hold the name's extension,
// letter case ignored; empty when none does.
QString TypeOfName(const QString &fileName);
// The type name of the file or folder at path: "special/folder" for a
// folder (when registered), else TypeOfName of its file name.
QString TypeOf(const QString &path);
// Whether the type name is one of the image types the program renders
// (one of imageFileTypes::All()).
bool IsImageType(const QString &typeName);

// The three sets' Initialize() in start-up order.
void InitializeAll();

} // namespace FileTypes

// "special/any", "special/folder" and the program's saved-order document
// "application/lumbrel" (".vedErera").
namespace MyFileTypes {
void Initialize();
// The saved-order entry (for the Import Order and Save Order dialogs).
const FileType &ApplicationLumbrel();
} // namespace MyFileTypes

// The four image formats the program renders and previews.
namespace imageFileTypes {
void Initialize();
// Exactly "image/jpeg;image/png;image/tiff;image/gif;" (each name followed by ";").
QString All();
} // namespace imageFileTypes

// "application/photoshop" (".psd"): registered, used by nothing else.
namespace macImageFileTypes {
void Initialize();
} // namespace macImageFileTypes
