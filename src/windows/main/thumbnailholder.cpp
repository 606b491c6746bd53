/*
 * Keeps one picture for the preview and paints it centred. A new picture comes in through
 * setMyImage() or, by order line, through Repaint(); both end in refresh(), which schedules the
 * painting and sets the rotate arrows from the same m_image, so the two cannot disagree. A mouse
 * press passes the window's current row to ShowInspector(), which tracks the opened previews in
 * the main window's list rather than here.
 */
#include "windows/main/thumbnailholder.h"

#include "app/buttons.h"
#include "app/globalmethods.h"
#include "order/orderstate.h"
#include "windows/main/filelist.h"
#include "windows/main/filetypes.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

ThumbnailHolder::ThumbnailHolder(Main *window, QWidget *parent) : QWidget(parent), m_window(window) {}

QImage ThumbnailHolder::decodeThumbnail(const QByteArray &jpeg)
{
    if (jpeg.isEmpty())
        return QImage();
    return QImage::fromData(jpeg, "JPEG");
}

void ThumbnailHolder::setMyImage(const QImage &picture)
{
    m_image = picture;
    refresh();
}

void ThumbnailHolder::refresh()
{
    update();
    syncArrows();
}

bool ThumbnailHolder::showsPicture() const
{
    return !m_image.isNull() && !m_window->IsPlaceholder(m_image);
}

void ThumbnailHolder::syncArrows()
{
    const bool shown = showsPicture();
    for (int i = 0; i < 2; ++i) {
        // RotateCanvas() may give null; that arrow is passed over.
        if (RotateArrowCanvas *arrow = m_window->RotateCanvas(i))
            arrow->setVisible(shown);
    }
}

void ThumbnailHolder::Repaint(qint64 index)
{
    const OrderLineList &lines = GlobalMethods::CollectedOrderData;
    if (index >= lines.size())
        return;
    if (index >= 0)
        m_image = m_window->ThumbnailPicture(index);
    refresh();
}

void ThumbnailHolder::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    // Half the spare room, rounded: a picture 101 wide in a preview 150 wide gives 49 * 0.5 =
    // 24.5, so x is 25. A picture larger than the preview gives a negative offset and is cut at
    // both sides.
    const int x = qRound((width() - m_image.width()) * 0.5);
    const int y = qRound((height() - m_image.height()) * 0.5);
    painter.drawImage(QPoint(x, y), m_image);
}

void ThumbnailHolder::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_window->FileList()->count() == 0)
        return;
    ShowInspector(m_window->ListIndex());
}

bool ThumbnailHolder::CheckNativeDrawing(const QString &path)
{
    return FileTypes::IsImageType(FileTypes::TypeOf(path));
}

void ThumbnailHolder::ShowInspector(qint64 index)
{
    const OrderLineList &lines = GlobalMethods::CollectedOrderData;
    if (index < 0 || index >= lines.size())
        return;
    const OrderSummary &line = *lines[index];
    const QFileInfo file(line.filePath());
    if (!file.exists() || !CheckNativeDrawing(file.filePath()))
        return;
    QList<QPointer<QWidget>> &open = m_window->inspectors();
    // Grown to one slot per order line, so open[index] exists once the range check above has
    // passed. The slots are QPointers: a destroyed preview reads as null, and the next click opens
    // a new one.
    if (open.size() <= index)
        open.resize(lines.size());
    if (open[index]) {
        GlobalMethods::BringToFront(open[index]);
        return;
    }
    m_window->setInspector(index, MainHooks::newInspectorWindow({file.fileName(), line.filePath(),
                                                                  double(line.myRotationFactor), index,
                                                                  lines[index]}));
}
