#include "windows/main/filedetails.h"

#include "app/core/globalmethods.h"
#include "app/labels.h"
#include "order/sendable.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>

#include <array>
#include <map>
#include <tuple>

namespace FileDetails {

QString Text(const QString &name, const QString &folder, const QString &last)
{
    return name + QLatin1Char('\n') + QDir::toNativeSeparators(folder) + QLatin1Char('\n') + last;
}

namespace {

// The widest a size can read (GlobalMethods::FormatBytes): one line.
const QString kWidestSize = QStringLiteral("1023 bytes");

// Tells, without laying it out, whether a name surely takes one line: the
// sum of its letters' widths (Latin-1 only: other scripts are shaped) with
// room to spare for kerning.
class OneLine {
public:
    OneLine(const QFont &font, int width) : m_room(width - width / 8)
    {
        const QFontMetrics metrics(font);
        for (int c = 0; c < 256; ++c)
            m_advance[c] = metrics.horizontalAdvance(QChar(c));
    }
    bool surely(const QString &text) const
    {
        int width = 0;
        for (const QChar c : text) {
            if (c.unicode() > 0xff)
                return false;
            width += m_advance[c.unicode()];
            if (width > m_room)
                return false;
        }
        return true;
    }

private:
    int m_room;
    std::array<int, 256> m_advance{};
};

} // namespace

QStringList Tallest(const OrderLineList &lines, const WrapAnywhereLabel &label)
{
    const QMargins margins = label.contentsMargins();
    const int width = label.width() - margins.left() - margins.right();
    const OneLine oneLine(label.font(), width);
    const int lineHeight = label.heightOf(kWidestSize, width);
    const auto heightOf = [&](const QString &text) {
        return oneLine.surely(text) ? lineHeight : label.heightOf(text, width);
    };

    // Rows listed together share their folder: it is compared with the
    // previous row's, not made and measured anew.
    using Heights = std::tuple<int, int, int>; // of the name, the folder, the last line
    std::map<Heights, QString> tallest;
    QHash<QString, int> folderHeights;
    QByteArrayView lastPath;
    QString folder;
    int folderHeight = 0;
    for (const auto &line : lines) {
        const QByteArray &path = line->ImageFileInfo;
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArrayView pathFolder(path.constData(), std::max<qsizetype>(0, slash));
        if (pathFolder != lastPath || folder.isNull()) {
            lastPath = pathFolder;
            folder = QFileInfo(line->filePath()).absolutePath();
            auto known = folderHeights.constFind(folder);
            if (known == folderHeights.cend())
                known = folderHeights.insert(folder, heightOf(QDir::toNativeSeparators(folder)));
            folderHeight = *known;
        }
        // As the main window shows the row (Main::CallFile).
        const bool sendable = line->FileProblem.isEmpty();
        const QString name = sendable ? QString::fromUtf8(path.mid(slash + 1)) : line->MyUploadFolderName;
        const QString last = sendable ? kWidestSize : GlobalMethods::RowCannotBeSent(name, line->FileProblem);
        const Heights key{heightOf(name), folderHeight, sendable ? lineHeight : heightOf(last)};
        if (!tallest.contains(key))
            tallest.emplace(key, Text(name, folder, last));
    }
    QStringList texts;
    for (const auto &[heights, text] : tallest)
        texts << text;
    return texts;
}

} // namespace FileDetails
