// Stand-in for the main window's file types until that subsystem provides
// "windows/main/filetypes.h": the three sets the bootstrap has built, with
// the same names. Included by the bootstrap only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace FileTypesStandin {

struct FileType {
    QString name;           // "application/lumbrel"
    QStringList extensions; // {".vedErera"}
};

inline QList<FileType> &registry()
{
    static QList<FileType> types;
    return types;
}

inline void add(const QString &name, const QStringList &extensions)
{
    registry().append({name, extensions});
}

} // namespace FileTypesStandin

namespace MyFileTypes {
inline void Initialize()
{
    FileTypesStandin::add(QStringLiteral("special/any"), {});
    FileTypesStandin::add(QStringLiteral("special/folder"), {});
    FileTypesStandin::add(QStringLiteral("application/lumbrel"), {QStringLiteral(".vedErera")});
}
} // namespace MyFileTypes

namespace imageFileTypes {
inline void Initialize()
{
    FileTypesStandin::add(QStringLiteral("image/jpeg"), {".jfif", ".jpe", ".jpeg", ".jpg"});
    FileTypesStandin::add(QStringLiteral("image/png"), {".png"});
    FileTypesStandin::add(QStringLiteral("image/tiff"), {".jfx", ".tif", ".tiff"});
    FileTypesStandin::add(QStringLiteral("image/gif"), {".gif"});
}
} // namespace imageFileTypes

namespace macImageFileTypes {
inline void Initialize() { FileTypesStandin::add(QStringLiteral("application/photoshop"), {".psd"}); }
} // namespace macImageFileTypes
