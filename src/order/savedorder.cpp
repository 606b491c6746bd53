/*
 * Takes the order in memory as a SavedOrder, writes it as an XML document, reads such documents
 * back, and tells by a SHA-256 fingerprint whether the order has changed. SavedOrderDocument() and
 * parseDocument() are the two directions of one format, so they have to change together. Snapshots
 * of the current order are compared with LastSavedOrder and with ReloadedFrom, which also records
 * the working folder the order came from. ParseSavedOrder() and ReadSavedOrder() put parse
 * failures into words, and LoadSavedOrder() also shows them to the user.
 */
#include "order/savedorder.h"

#include "app/core/appstate.h"
#include "app/core/base64lines.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "order/amount.h"
#include "order/orderstate.h"
#include "order/uploadnames.h"
#include "order/xmltree.h"
#include "settings/readfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The value without the characters XML 1.0 cannot hold: lone surrogates,
// U+FFFE, U+FFFF and control characters other than TAB, LF and CR.
QString holdable(const QString &value)
{
    QString text;
    text.reserve(value.size());
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = value[i].unicode();
        // A high surrogate is kept only together with the low one after it, and ++i steps over
        // that second half. Any low surrogate that reaches the test below is therefore unpaired
        // and is dropped there.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(value[i + 1].unicode())) {
                text += value[i];
                text += value[++i];
            }
            continue;
        }
        if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF
            || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'))
            continue;
        text += QChar(c);
    }
    return text;
}

// Appends the value as XML attribute text: the five markup characters as
// entities, TAB/LF/CR as character references (attribute normalisation would
// turn them into blanks), and characters XML 1.0 cannot hold left out.
void appendEscaped(QByteArray &out, const QString &value)
{
    const QString holdableValue = holdable(value);
    QString text;
    text.reserve(holdableValue.size() + 16);
    // Each character of the source is replaced once, in a single pass, so the ampersand of an
    // entity just written is not escaped again.
    for (const QChar ch : holdableValue) {
        switch (ch.unicode()) {
        case u'&': text += QStringLiteral("&amp;"); break;
        case u'<': text += QStringLiteral("&lt;"); break;
        case u'>': text += QStringLiteral("&gt;"); break;
        case u'"': text += QStringLiteral("&quot;"); break;
        case u'\t': text += QStringLiteral("&#9;"); break;
        case u'\n': text += QStringLiteral("&#10;"); break;
        case u'\r': text += QStringLiteral("&#13;"); break;
        default: text += ch; break;
        }
    }
    // Converted only as a whole: the loop copies a surrogate pair one half at a time, and a half
    // by itself has no valid UTF-8 form.
    out += text.toUtf8();
}

// An attribute's text as the writer can write it again: a document in
// another declared encoding may decode to characters XML cannot hold.
QString textOf(const XmlElement &element, QStringView name) { return holdable(element.attribute(name)); }

// Base64 in lines, the line feeds written as character references (an
// attribute's own line breaks would read back as blanks).
void appendBase64(QByteArray &out, const QByteArray &bytes) { out += Base64Lines::encode(bytes, "&#10;"); }

// Line breaks, tabs and blanks in the text are skipped by the decoder.
QByteArray fromBase64(const QString &text) { return QByteArray::fromBase64(text.toLatin1()); }

// The leading blank lets calls follow one another directly after the element name. The attribute
// name is written as given, so it must already be a valid XML name; only the value is escaped.
void attribute(QByteArray &out, const char *name, const QString &value)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value);
    out += '"';
}

// Base64 carries every byte through, including those of characters that holdable() would remove
// from a plain attribute. The reader has to decode it with fromBase64().
void base64Attribute(QByteArray &out, const char *name, const QByteArray &value)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendBase64(out, value);
    out += '"';
}

// The upload names of a loaded order: cleaned, and unique ignoring case.
void cleanNames(OrderLines &lines)
{
    QSet<QString> taken;
    for (const auto &line : lines) {
        const QString clean = GlobalMethods::CleanUploadName(line->MyUploadFolderName);
        QString name = clean;
        // Each try puts the number before the clean name, not before the previous try. If cleaning
        // changes nothing, a.jpg, A.jpg, a.jpg become a.jpg, 1-A.jpg, 2-a.jpg: the third finds
        // 1-a.jpg taken because case is folded.
        for (qint64 n = 1; taken.contains(name.toCaseFolded()); ++n)
            name = QString::number(n) + u'-' + clean;
        taken.insert(name.toCaseFolded());
        line->MyUploadFolderName = name;
    }
}

} // namespace

namespace GlobalMethods {

// The two texts for all images come from the caller, while the purchase order, the delivery
// choices, the address and the lines are read from global state at the moment of the call.
SavedOrder SnapshotCurrentOrder(const QString &globalOrder, const QString &globalInstructions,
                                const QString &target)
{
    SavedOrder order;
    if (const AppState *app = AppState::instance())
        order.header.purchaseOrder = app->PurchaseOrder;
    order.header.deliveryMethod = OrderFormShipIndex;
    order.header.shipOption = OrderFormAddressIndex;
    order.header.dropShipAddress = dropShipAddress;
    order.header.orderAllFiles = globalOrder;
    order.header.instructionsAllFiles = globalInstructions;
    order.header.target = target;
    order.lines = copyOrderLines(CollectedOrderData.lines());
    return order;
}

// The target and the thumbnails are not hashed, so a change to these alone leaves the fingerprint
// as it was, and callers that only compare may pass an empty target. The order of the lines does
// count.
QByteArray OrderFingerprint(const SavedOrder &order)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto add = [&hash](const QByteArray &bytes) {
        // Each value with its length: no two orders run into each other.
        const quint64 size = quint64(bytes.size());
        // "ab" then "c" is hashed as 2, ab, 1, c, but "a" then "bc" as 1, a, 2, bc. The length
        // goes in with the machine's own byte order, so fingerprints compare only where that order
        // is the same.
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
        hash.addData(bytes);
    };
    const SavedOrderHeader &h = order.header;
    for (const QString *text : {&h.purchaseOrder, &h.deliveryMethod, &h.shipOption, &h.dropShipAddress,
                                &h.orderAllFiles, &h.instructionsAllFiles})
        add(text->toUtf8());
    for (const auto &line : order.lines) {
        // Null lines are passed over, as SavedOrderDocument() does, so they do not alter the
        // fingerprint.
        if (!line)
            continue;
        add(line->ImageFileInfo);
        for (const QString *text : {&line->OrderForThisFile, &line->Details, &line->MyUploadFolderName,
                                    &line->CustomTypesetting})
            add(text->toUtf8());
        // The blank keeps the two numbers apart: size 12 with rotation 3 must not read like size 1
        // with rotation 23.
        add(QByteArray::number(line->myFileSize) + ' ' + QByteArray::number(line->myRotationFactor));
    }
    return hash.result();
}

bool OrderHasUnsavedLines()
{
    // Without collected images nothing counts as unsaved, even when the purchase order or the
    // texts for all images are filled in.
    if (CollectedOrderData.isEmpty())
        return false;
    const AppState *app = AppState::instance();
    const SavedOrder now =
        SnapshotCurrentOrder(app ? app->GlobalOrder : QString(), app ? app->GlobalInstructions : QString(), QString());
    // With no fingerprint of an earlier save there is nothing to compare with, so the order counts
    // as unsaved.
    return LastSavedOrder.isEmpty() || OrderFingerprint(now) != LastSavedOrder;
}

QString UnchangedReloadedOrder()
{
    // An order reloaded as a new one gives no folder here, however unchanged it is; its old folder
    // is the concern of ReloadedOrderKeptElsewhere().
    if (CollectedOrderData.isEmpty() || ReloadedFrom.workingFolder.isEmpty() || ReloadedFrom.fingerprint.isEmpty()
        || ReloadedFrom.asNewOrder)
        return {};
    const AppState *app = AppState::instance();
    const SavedOrder now =
        SnapshotCurrentOrder(app ? app->GlobalOrder : QString(), app ? app->GlobalInstructions : QString(), QString());
    // An empty result covers both an order that was changed and one that was not reloaded from a
    // folder.
    return OrderFingerprint(now) == ReloadedFrom.fingerprint ? ReloadedFrom.workingFolder : QString();
}

void ReloadedOrderKeptElsewhere()
{
    if (!ReloadedFrom.asNewOrder || ReloadedFrom.workingFolder.isEmpty())
        return;
    // The path is copied first because the worker and the notification still need it after the
    // record is cleared. Clearing comes before the checks below, so the record is gone even when
    // the folder is in use and stays, and a second call finds nothing to do.
    const QString folder = ReloadedFrom.workingFolder;
    ReloadedFrom = {};
    if (UploadFolderInUse(folder) || OrderFolderClaim(folder) != OrderFolderWork::None)
        return;
    // Its lock is taken, and the folder removed, on a worker (the lock's
    // file waits for the disk); held for the removal, it is refused to a
    // resume or a cancellation that comes meanwhile. One that could not be
    // removed stays whole or in part among the interrupted uploads.
    enum class Removal { Removed, Held, Failed };
    // The watcher has no parent and deletes itself once finished. Its signal arrives through the
    // event loop of the thread that made it, so the notification is sent from there and not from
    // the worker. The connection is made before setFuture(), so that even a removal that ends at
    // once is noticed.
    auto *removing = new QFutureWatcher<Removal>();
    QObject::connect(removing, &QFutureWatcherBase::finished, [removing, folder] {
        removing->deleteLater();
        if (removing->result() == Removal::Failed)
            SendNotification(kGrowlError(), SavedOrderTexts::kOldFolderStays().arg(QFileInfo(folder).fileName()));
    });
    removing->setFuture(QtConcurrent::run([folder] {
        // A folder held by other work is left alone without a message; only a removal that was
        // tried and failed is reported.
        if (!ClaimOrderFolder(folder, OrderFolderWork::Cancel))
            return Removal::Held;
        // The outcome is kept so that the claim is released either way; a folder that could not be
        // removed would otherwise stay claimed.
        const bool removed = RemoveFolder(folder);
        ReleaseOrderFolder(folder, OrderFolderWork::Cancel);
        return removed ? Removal::Removed : Removal::Failed;
    }));
}

bool InWorkingFolder(const QString &file)
{
    // The closing slash keeps neighbours out: a file in "work2" would begin with "work", but does
    // not begin with "work/". The working folder itself does not count as inside.
    const QString temp = QDir(WorkingFolder()).absolutePath() + u'/';
    return QFileInfo(file).absoluteFilePath().startsWith(temp);
}

QByteArray SavedOrderDocument(const SavedOrder &order)
{
    QByteArray out;
    // The header must stay the first child and the images the second, because parseDocument()
    // takes them by position. Attributes are found by name, so their order is free but their names
    // are not.
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Order><Header";
    const SavedOrderHeader &h = order.header;
    attribute(out, "purchaseOrder", h.purchaseOrder);
    attribute(out, "deliveryMethod", h.deliveryMethod);
    attribute(out, "shipOption", h.shipOption);
    // Base64 of the UTF-8 text; parseDocument() undoes the two steps in reverse order.
    base64Attribute(out, "dropShipAddress", h.dropShipAddress.toUtf8());
    attribute(out, "orderAllFiles", h.orderAllFiles);
    attribute(out, "instructionsAllFiles", h.instructionsAllFiles);
    attribute(out, "target", h.target);
    out += "/><Images>";
    for (const auto &line : order.lines) {
        if (!line)
            continue;
        out += "<Image";
        attribute(out, "name", line->MyUploadFolderName);
        base64Attribute(out, "path", line->ImageFileInfo);
        attribute(out, "theOrder", line->OrderForThisFile);
        attribute(out, "instructions", line->Details);
        base64Attribute(out, "theThumbnail", line->myThumbnail);
        attribute(out, "rotation", QString::number(line->myRotationFactor));
        attribute(out, "typesetting", line->CustomTypesetting);
        attribute(out, "fileSize", QString::number(line->myFileSize));
        out += "/>";
    }
    out += "</Images></Order>";
    return out;
}

namespace {

// NoOrder is well-formed XML whose root has fewer than two children. It is kept apart from NotXml
// because only NotXml comes with a reason from the parser, and the callers word the two
// differently.
enum class ParseFailure { None, NotXml, NoOrder };

// The document's order; on failure what kind and, for XML that does not
// parse, the parser's reason in *detail.
std::optional<SavedOrder> parseDocument(const QByteArray &document, ParseFailure *failure, QString *detail)
{
    *failure = ParseFailure::None;
    const auto root = XmlTree::parse(document, detail);
    if (!root) {
        *failure = ParseFailure::NotXml;
        return std::nullopt;
    }
    // Taken by position, whatever the names: the header, then the images.
    if (root->children.size() < 2) {
        *failure = ParseFailure::NoOrder;
        return std::nullopt;
    }
    // Children after the second are ignored, and each child of the second is taken as an image
    // whatever its name. A second child without children still gives an order, one with no lines.
    const XmlElement &header = root->children[0];
    const XmlElement &images = root->children[1];

    SavedOrder order;
    SavedOrderHeader &h = order.header;
    h.purchaseOrder = textOf(header, u"purchaseOrder");
    h.deliveryMethod = textOf(header, u"deliveryMethod");
    h.shipOption = textOf(header, u"shipOption");
    h.dropShipAddress = QString::fromUtf8(fromBase64(header.attribute(u"dropShipAddress")));
    h.orderAllFiles = textOf(header, u"orderAllFiles");
    h.instructionsAllFiles = textOf(header, u"instructionsAllFiles");
    h.target = textOf(header, u"target");

    order.lines.reserve(qsizetype(images.children.size()));
    for (const XmlElement &image : images.children) {
        auto line = std::make_shared<OrderSummary>();
        line->myThumbnail = fromBase64(image.attribute(u"theThumbnail"));
        line->ImageFileInfo = fromBase64(image.attribute(u"path"));
        line->MyUploadFolderName = textOf(image, u"name");
        line->OrderForThisFile = textOf(image, u"theOrder");
        const qint64 size = OrderNumbers::leadingWholeNumber(image.attribute(u"fileSize"));
        // Anything below 1 becomes 0. Without the test the cast would turn -5 into
        // 18446744073709551611.
        line->myFileSize = size > 0 ? quint64(size) : 0;
        line->Details = textOf(image, u"instructions");
        line->myRotationFactor = OrderNumbers::leadingWholeNumber(image.attribute(u"rotation"));
        line->CustomTypesetting = textOf(image, u"typesetting");
        order.lines.append(std::move(line));
    }
    // Runs once all lines are in, since a name is unique only against the others; the first in
    // document order keeps its clean name. A name altered here also alters the order's
    // fingerprint.
    cleanNames(order.lines);
    return order;
}

} // namespace

std::optional<SavedOrder> ParseSavedOrder(const QByteArray &document, QString *error)
{
    // Needs no value here, as parseDocument() sets it before doing anything else.
    ParseFailure failure;
    QString detail;
    std::optional<SavedOrder> order = parseDocument(document, &failure, &detail);
    if (!order && error)
        *error = failure == ParseFailure::NotXml ? SavedOrderTexts::kNotValidXml() + QStringLiteral(": ") + detail
                                                 : SavedOrderTexts::kNoOrderInDocument();
    return order;
}

std::optional<QByteArray> ReadOrderFile(const QString &file, QString *reason)
{
    return ReadFile::ReadWhole(file, reason);
}

std::optional<SavedOrder> ReadSavedOrder(const QString &file, QString *error)
{
    // The messages show the file's name without its folder.
    const QString name = QFileInfo(file).fileName();
    QString reason;
    const std::optional<QByteArray> bytes = ReadOrderFile(file, &reason);
    if (!bytes) {
        if (error)
            *error = SavedOrderTexts::kSavedOrderUnreadable().arg(name, reason);
        return std::nullopt;
    }
    ParseFailure failure;
    QString detail;
    std::optional<SavedOrder> order = parseDocument(*bytes, &failure, &detail);
    // An unreadable file has already returned above, so what remains is text that is not XML, or
    // XML without the two parts of an order.
    if (!order && error)
        *error = failure == ParseFailure::NotXml
                     ? SavedOrderTexts::kNotValidXml() + QStringLiteral(": ") + SavedOrderTexts::kSavedOrderNotXml().arg(name, detail)
                     : SavedOrderTexts::kNotASavedOrder().arg(name);
    return order;
}

std::optional<SavedOrder> LoadSavedOrder(const QString &file, QString *error)
{
    // A reason of its own, not the caller's pointer, so the notification has its text even when
    // the caller passes no error string.
    QString reason;
    std::optional<SavedOrder> order = ReadSavedOrder(file, &reason);
    if (!order) {
        if (error)
            *error = reason;
        SendNotification(kGrowlError(), reason);
    }
    return order;
}

} // namespace GlobalMethods
