/*
 * Builds the order form's text, keeps it enciphered in the working folder, and edits the plain
 * text of a form that already exists. CreateOrderHeader yields the profile and payment lines,
 * PlainText sets them among the rest, and Write enciphers the result and hands it to Keep. The
 * functions that add or remove the card code and rename the folder find their place by searching
 * for captions, so those captions must match what the building functions write.
 */
#include "upload/orderform.h"

#include "app/core/bletchleypark.h"
#include "app/core/prefkeys.h"
#include "order/filedigests.h"
#include "order/uploadhandoff.h"
#include "settings/plistdict.h"
#include "upload/servercopies.h"
#include "upload/uploadtexts.h"

#include <QDir>
#include <QFileInfo>

namespace OrderForm {

QString FileName(const QDate &date)
{
    return QStringLiteral("Order-") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
}

QString CreateOrderHeader(plistDict *root)
{
    // Cash on delivery wins: card details still in the preferences are then left out of the form.
    if (Prefs::value(root, PrefKeys::COD))
        return CreateOrderHeader(root, QStringLiteral("COD"));
    // The ", V-Code:  " here must stay equal to kCodeCaption, or the code can no longer be found
    // and cut out.
    return CreateOrderHeader(root, Prefs::value(root, PrefKeys::CardType) + u' '
                                       + Prefs::value(root, PrefKeys::CardNumber) + QStringLiteral(", Expires ")
                                       + Prefs::value(root, PrefKeys::Expires) + QStringLiteral(", V-Code:  ")
                                       + Prefs::value(root, PrefKeys::Vcode));
}

QString CreateOrderHeader(plistDict *root, const QString &paymentTerms)
{
    QString header;
    if (root && Prefs::exists(root, PrefKeys::CustomerContactInfo)) {
        plistDict *profile = Prefs::child(root, PrefKeys::CustomerContactInfo);
        for (qint64 i = 0; i < profile->count(); ++i) {
            const QString key = profile->keyAt(i);
            header += key + QStringLiteral(":  ") + profile->GetString(key) + u'\n';
        }
    }
    // The first line end closes the payment line, the other two make the empty lines after it.
    header += QStringLiteral("Payment terms:  ") + paymentTerms + QStringLiteral("\n\n\n");
    return header;
}

namespace {

const QString kCodeCaption = QStringLiteral(", V-Code:  ");
const QString kTermsCaption = QStringLiteral("Payment terms:  ");

// The range of the first payment line, without its line end; from < 0 when
// there is none.
std::pair<qsizetype, qsizetype> termsLine(const QString &plain)
{
    // The caption counts only at the start of a line, so a profile value that contains it further
    // along is not taken for the payment line.
    qsizetype from = plain.startsWith(kTermsCaption) ? 0 : plain.indexOf(u'\n' + kTermsCaption);
    if (from < 0)
        return {-1, -1};
    // A match past the start of the text begins at the preceding line end, which is stepped over.
    if (plain.at(from) == u'\n')
        ++from;
    qsizetype end = plain.indexOf(u'\n', from);
    if (end < 0)
        end = plain.size();
    return {from, end};
}

} // namespace

QString TermsAtRest(const QString &paymentTerms)
{
    // A card's text is cut right after the caption, so "X, V-Code:  123" becomes "X, V-Code:  ";
    // "COD" has no caption and passes unchanged.
    const qsizetype code = paymentTerms.lastIndexOf(kCodeCaption);
    return code < 0 ? paymentTerms : paymentTerms.left(code + kCodeCaption.size());
}

bool LacksCardCode(const QString &plain)
{
    const auto [from, end] = termsLine(plain);
    return from >= 0 && QStringView(plain).mid(from, end - from).endsWith(kCodeCaption);
}

QString WithCardCode(const QString &plain, const QString &code)
{
    // Once a code is in, the line no longer ends with the caption, so a second call does not add
    // another.
    if (!LacksCardCode(plain))
        return plain;
    QString filled = plain;
    filled.insert(termsLine(plain).second, code);
    return filled;
}

QString WithoutCardCode(const QString &plain)
{
    const auto [from, end] = termsLine(plain);
    if (from < 0)
        return plain;
    const qsizetype code = plain.lastIndexOf(kCodeCaption, end - 1);
    // A caption before the payment line belongs to other text, and one that ends the line has no
    // code after it. With the 11-character caption at 100 and the line's end at 114, the three
    // characters from 111 are removed.
    if (code < from || code + kCodeCaption.size() >= end)
        return plain;
    QString kept = plain;
    kept.remove(code + kCodeCaption.size(), end - code - kCodeCaption.size());
    return kept;
}

QString WithFolderName(const QString &plain, const QString &was, const QString &now)
{
    // The folder's line, before the run sheet: its caption (as the form was
    // written, perhaps in another language) then the name, at the line's
    // end.
    const qsizetype runSheet = plain.indexOf(QLatin1String(GlobalMethods::kOrderFormSeparator));
    // Only the text before the separator is searched, so a run sheet line that looks the same is
    // never renamed. As the head starts where the plain text does, positions found in it hold for
    // both.
    const QStringView head = QStringView(plain).left(runSheet < 0 ? plain.size() : runSheet);
    // The line end makes the name match to its last character: "Job" is not found in "Job 2".
    const QString line = was + u'\n';
    qsizetype at = head.indexOf(u'\n' + UploadWindowTexts::kFolderName() + line);
    if (at >= 0) {
        at += 1 + UploadWindowTexts::kFolderName().size();
    } else {
        // With a caption in another language only the space before the name is left to go by; the
        // last match is taken because the folder's line comes after the profile lines.
        at = head.lastIndexOf(u' ' + line);
        if (at < 0)
            return plain;
        ++at;
    }
    QString renamed = plain;
    renamed.replace(at, was.size(), now);
    return renamed;
}

QString PlainText(const Parts &p)
{
    using T = UploadWindowTexts;
    QString s;
    s += p.company + u' ' + T::kVEDEreraPlaced() + p.date.toString(QStringLiteral("yyyy-MM-dd")) + u'\n';
    s += T::kLogonFromIP() + p.ipAddress + T::kByLumbrel() + p.version + QStringLiteral(" (") + p.system
         + QStringLiteral(")\n");
    s += QStringLiteral(" \n\n");
    s += p.header;
    // WithFolderName relies on this line being exactly the caption, the name and a line end.
    s += T::kFolderName() + p.folderName + u'\n';
    s += T::kThereShouldBe() + QString::number(p.imageCount) + (p.imageCount >= 2 ? T::kFiles() : T::kFile())
         + T::kInThisOrderFolder() + u'\n';
    s += u'\n';
    s += QLatin1String(GlobalMethods::kOrderFormSeparator) + u'\n';
    s += p.runSheet;
    return s;
}

SaveFile::Outcome Keep(const QString &folder, const QString &name, const QByteArray &cipher)
{
    QString why;
    // Forgetting after the write could, on a failure between the two, leave the new form beside a
    // record of the old one's copy.
    if (!ServerCopies::Forget(folder, name, &why))
        return SaveFile::Outcome{false, true, why, SaveFile::Cause::Other};
    // Recorded as it is written: a resume sends no form but this one.
    return FileDigests::WriteWhole(folder, name, cipher);
}

QString NotWritten(const QString &fileName, const QString &reason)
{
    return Texts::kNotWritten() + QStringLiteral(" (") + fileName + QStringLiteral(": ") + reason + u')';
}

QString Write(const QString &folder, const Parts &parts, QString *error)
{
    const QString name = FileName(parts.date);
    const QFileInfo where(folder);
    if (!where.isDir() || !where.isWritable()) {
        // A folder that is gone or read-only is told so; one that gives no
        // such cause in the words the form's design has for it.
        const SaveFile::Cause cause = SaveFile::CauseOf(folder, 0);
        if (error)
            *error = cause == SaveFile::Cause::Other ? Texts::kNotWritable()
                                                     : Texts::kNotWrittenBecause().arg(name, SaveFile::Words(cause));
        return {};
    }
    // The header is enciphered as it comes; leaving out the card code is up to whoever builds it,
    // with TermsAtRest.
    const QString plain = PlainText(parts);
    const QString cipher = BletchleyPark().DoEncryption(plain);
    // The plain text is never empty, so an empty cipher can only mean failure, and nothing has
    // been touched in the folder yet.
    if (cipher.isEmpty()) {
        if (error)
            *error = NotWritten(name, Texts::kNoCipher());
        return {};
    }
    const SaveFile::Outcome saved = Keep(folder, name, cipher.toUtf8());
    if (!saved.ok) {
        if (error)
            *error = saved.cause == SaveFile::Cause::Other ? NotWritten(name, saved.reason)
                                                           : Texts::kNotWrittenBecause().arg(name, saved.reason);
        return {};
    }
    return QDir(folder).filePath(name);
}

} // namespace OrderForm
