/*
 * Writes the plain text by which a greeting card is recorded in an order, reads it back, and
 * prepares the pictures behind the card window. Writers and readers must agree character for
 * character: what CardDetails appends, CardsInDetails finds again, and the two rewriting functions
 * parse with the one and write with the other. Charging and withdrawing look for an exact copy of
 * a record. No state is kept between calls.
 */
#include "windows/greetingcard/greetingcardmodel.h"

#include <QDir>
#include <QPainter>

#include <functional>

namespace GreetingCardModel {

QString DesignTitle(const QString &entry)
{
    QString title = entry;
    title.replace(QStringLiteral("%20"), QStringLiteral("  "));
    const qsizetype point = title.indexOf(u'.');
    return point < 0 ? title : title.left(point);
}

QString GreetingBlock(const QString &greeting)
{
    return QString::fromUtf16(kGreetingOpening) + greeting + QString::fromUtf16(kGreetingClosing);
}

QString StoredGreeting(const QString &customTypesetting)
{
    const QStringView opening(kGreetingOpening);
    const qsizetype start = customTypesetting.indexOf(opening);
    if (start < 0)
        return {};
    QStringView rest = QStringView(customTypesetting).mid(start + opening.size());
    // A second block is cut off before the closing sequence is looked for, so a first block
    // without one cannot run on into the next.
    if (const qsizetype next = rest.indexOf(opening); next >= 0)
        rest = rest.left(next);
    if (const qsizetype end = rest.indexOf(QStringView(kGreetingClosing)); end >= 0)
        rest = rest.left(end);
    return rest.toString();
}

QString CardDetails(const QStringList &addedNames, const QString &designTitle)
{
    QString text;
    if (!addedNames.isEmpty()) {
        text += u'\n' + GreetingCardTexts::kAdditionalFiles() + QStringLiteral(":\n");
        for (const QString &name : addedNames)
            text += name + u'\n';
    }
    return text + GreetingCardTexts::kUseDesign() + designTitle + u'\n';
}

QList<CardLines> CardsInDetails(const QString &details)
{
    QList<CardLines> cards;
    const QString design = GreetingCardTexts::kUseDesign();
    // Must stay the same text that CardDetails writes, leading line end included, or no list is
    // found and addedNames stays empty.
    const QString list = u'\n' + GreetingCardTexts::kAdditionalFiles() + QStringLiteral(":\n");
    qsizetype searchFrom = 0;
    qsizetype previousEnd = 0;
    for (qsizetype use = details.indexOf(design, searchFrom); use >= 0; use = details.indexOf(design, searchFrom)) {
        const qsizetype lineEnd = details.indexOf(u'\n', use);
        const qsizetype end = lineEnd < 0 ? details.size() : lineEnd + 1;
        CardLines card;
        card.at = use;
        // The list of added images stands directly before, one name a line.
        const qsizetype listAt = details.lastIndexOf(list, use);
        // A list that starts before previousEnd belongs to an earlier card. With the English
        // texts, "Crop\nAdditional Files:\na.jpg\nUse Design:  Pines\n" has listAt 4 and use 29:
        // the names are the 6 characters from 23, and the card starts at 4 and is 44 long.
        if (listAt >= previousEnd && listAt >= 0 && details.at(use - 1) == u'\n') {
            const QString names = details.mid(listAt + list.size(), use - listAt - list.size());
            card.at = listAt;
            card.addedNames = names.split(u'\n', Qt::SkipEmptyParts);
        }
        card.length = end - card.at;
        cards.append(card);
        previousEnd = end;
        searchFrom = end;
    }
    return cards;
}

namespace {

// The instructions with each card that names `name` written anew for the
// names that change makes of its list.
QString rewriteCardsNaming(const QString &details, const QString &name,
                           const std::function<void(QStringList *names)> &change)
{
    QString text = details;
    const QList<CardLines> cards = CardsInDetails(details);
    const QString design = GreetingCardTexts::kUseDesign();
    // From the last card to the first, so that the places found stay right.
    for (qsizetype i = cards.size() - 1; i >= 0; --i) {
        const CardLines &card = cards[i];
        if (!card.addedNames.contains(name))
            continue;
        QStringList names = card.addedNames;
        change(&names);
        const QString lines = text.mid(card.at, card.length);
        QString title = lines.mid(lines.lastIndexOf(design) + design.size());
        if (title.endsWith(u'\n'))
            title.chop(1);
        // With no names left, the list's heading and the line end before it go too, so the design
        // line then follows the instructions directly.
        text.replace(card.at, card.length, CardDetails(names, title));
    }
    return text;
}

} // namespace

QString WithoutAddedImage(const QString &details, const QString &name)
{
    return rewriteCardsNaming(details, name, [&](QStringList *names) { names->removeAll(name); });
}

QString RenamedInCards(const QString &details, const QString &before, const QString &after)
{
    return rewriteCardsNaming(details, before, [&](QStringList *names) {
        for (QString &name : *names) {
            if (name == before)
                name = after;
        }
    });
}

QString AddedImageRecord()
{
    return QStringLiteral("Quantity:  1\n") + GreetingCardTexts::kAdditionalImage() + QStringLiteral("\n---\n");
}

namespace {

// Where the last copy of record stands at a record boundary; -1 for none.
qsizetype lastRecordAt(const QString &orderText, const QString &record)
{
    if (record.isEmpty())
        return -1;
    const QStringView separator(u"---\n");
    // A match that does not start a record is passed over and the search goes on further left. At
    // 0 it has to stop here: a start position of -1 would make lastIndexOf begin again from the
    // end.
    for (qsizetype at = orderText.lastIndexOf(record); at >= 0;
         at = at > 0 ? orderText.lastIndexOf(record, at - 1) : -1) {
        if (at == 0 || QStringView(orderText).left(at).endsWith(separator))
            return at;
    }
    return -1;
}

} // namespace

bool WithdrawRecord(QString *orderText, const QString &record)
{
    const qsizetype at = lastRecordAt(*orderText, record);
    if (at < 0)
        return false;
    orderText->remove(at, record.size());
    return true;
}

bool ChargeGreeting(QString *orderText, const QString &record)
{
    const QStringView separator(u"---\n");
    if (!record.endsWith(separator))
        return false;
    const QString line = QString::fromUtf16(kTypesettingLine);
    // "Typesetting:" is taken from the charge line itself, so a charge counts whatever follows the
    // colon.
    const QString label = line.section(u':', 0, 0) + u':';
    for (QStringView text : QStringView(*orderText).split(u'\n')) {
        if (text.startsWith(label, Qt::CaseInsensitive))
            return false;
    }
    const qsizetype at = lastRecordAt(*orderText, record);
    if (at < 0)
        return false;
    // In a 19-character record the 4-character separator line starts at 15, so the charge goes in
    // at + 15. The charged record is no longer a copy of record, and WithdrawRecord would pass it
    // over.
    orderText->insert(at + record.size() - separator.size(), line);
    return true;
}

QString BackgroundFile(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.contains(QStringLiteral(".bg."), Qt::CaseInsensitive))
            return dir.filePath(name);
    }
    return {};
}

QImage Backdrop(const QImage &background, const QSize &size, int left)
{
    if (background.isNull())
        return {};
    QImage backdrop(size, QImage::Format_RGB32);
    backdrop.fill(Qt::black);
    QPainter painter(&backdrop);
    painter.drawImage(left, 0, background);
    return backdrop;
}

QColor TextColourOver(const QImage &backdrop, const QRect &area)
{
    // Clipping keeps pixel() inside the image; a null backdrop leaves an empty area and gives
    // black.
    const QRect inside = area & backdrop.rect();
    if (inside.isEmpty())
        return Qt::black;
    qint64 sum = 0, count = 0;
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2) {
            sum += qGray(backdrop.pixel(x, y));
            ++count;
        }
    }
    // Compares the average without dividing: greys 127 and 128 sum to 255, below 256, so the text
    // is white.
    return sum < 128 * count ? QColor(Qt::white) : QColor(Qt::black);
}

QImage FitInto(const QImage &picture, const QSize &box)
{
    // A null picture comes back null, and a small one is never enlarged. A picture of 1280 x 460
    // in a box of 640 x 460 becomes 640 x 230.
    if (picture.isNull() || (picture.width() <= box.width() && picture.height() <= box.height()))
        return picture;
    return picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace GreetingCardModel
