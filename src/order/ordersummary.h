// One order line: everything the program keeps about one image of the
// current order between choosing it and sending it.
//
// A plain record with public fields. Lines are shared by reference
// (OrderLines); the current order's list lives in
// GlobalMethods::CollectedOrderData (order/orderstate.h) and is touched on
// the GUI thread only. Workers and upload windows get copies.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

struct OrderSummary;

// Lines held by identity, not by name: the lines whose texts name a line
// (the greeting cards that list it among their images). A line that has
// gone counts no more. Equal when they hold the same living lines in order.
class LinesByIdentity {
public:
    void add(const std::shared_ptr<OrderSummary> &line);
    void remove(const OrderSummary *line);
    bool contains(const OrderSummary *line) const;
    // The lines still alive, in the order they were added.
    QList<std::shared_ptr<OrderSummary>> alive() const;
    bool operator==(const LinesByIdentity &other) const;

private:
    QList<std::weak_ptr<OrderSummary>> m_lines;
};

struct OrderSummary {
    // The file the line stands for: its absolute path as UTF-8 bytes.
    QByteArray ImageFileInfo;
    // The order records for this image alone, each closed by "---" and a
    // line feed (format: order/labmodule.h).
    QString OrderForThisFile;
    // The special instructions for this image.
    QString Details;
    // The file's size in bytes when the line was made.
    quint64 myFileSize = 0;
    // The name under which the image is listed and stored on the lab's
    // server: cleaned (order/uploadnames.h) and unique within the order.
    QString MyUploadFolderName;
    // Carried along; nothing fills it and saved orders do not hold it.
    QString MetaData;
    // JPEG data of the preview; empty until rendered.
    QByteArray myThumbnail;
    // No preview can be made of the file (it is missing, or no picture): the
    // main window shows its placeholder, which is never stored here, and
    // renders the file again only once it is found readable again. Saved
    // orders do not hold it.
    bool myThumbnailFailed = false;
    // Why the file cannot be sent as a picture (GlobalMethods::WhyNotSendable)
    // as last found, by the listing or when the row was shown; empty when
    // it can. Saved orders do not hold it.
    QString FileProblem;
    // The file's size and modification time (ms since the epoch) when
    // FileProblem was found (GlobalMethods::CheckLineFile); -1 before. A
    // file that no longer looks so is checked again before it is sent.
    // Saved orders do not hold them.
    qint64 CheckedSize = -1;
    qint64 CheckedModified = -1;
    // The preview's rotation in degrees, the running sum of +90/-90 turns.
    qint64 myRotationFactor = 0;
    // The custom greeting of a greeting-card order, empty when none.
    QString CustomTypesetting;
    // The lines whose greeting cards name this image (by its upload name):
    // a rename of this line renames it in their cards too
    // (GlobalMethods::setLineRenamedHandler), and a card's withdrawal finds
    // its images by this link. Saved orders do not hold it (a loaded order
    // is linked by its names again).
    LinesByIdentity NamedByCards;

    // Whether the line counts in the order's totals: a file that cannot be
    // sent is listed, but not charged.
    bool charged() const { return FileProblem.isEmpty(); }

    // The file the line stands for, as a path.
    QString filePath() const { return QString::fromUtf8(ImageFileInfo); }
    void setFilePath(const QString &path) { ImageFileInfo = path.toUtf8(); }

    bool operator==(const OrderSummary &) const = default;
};

using OrderLines = QList<std::shared_ptr<OrderSummary>>;

// How many of the lines are charged (OrderSummary::charged): the count that
// the order for all images is priced by.
qint64 chargedLines(const OrderLines &lines);

// New line objects holding copies of the given lines' fields, in order.
OrderLines copyOrderLines(const OrderLines &lines);
