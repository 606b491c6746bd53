// The main window's 150 x 150 preview (Main::Thumbnailviewer): the selected
// image's thumbnail, centred at its own size. The rotate arrows beside it are
// shown only while it shows the image's own picture. A click opens the large preview of the
// selected image (one window per image; image files only).
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QWidget>

class Main;

class ThumbnailHolder : public QWidget {
    Q_OBJECT
public:
    ThumbnailHolder(Main *window, QWidget *parent);

    // The picture shown; a null image shows nothing.
    const QImage &myImage() const { return m_image; }
    void setMyImage(const QImage &picture);
    // Whether it shows an image's own picture (not nothing, not the
    // placeholder of an image that cannot be shown): the arrows show then.
    bool showsPicture() const;

    // The thumbnail of order line index (Main::ThumbnailPicture) decoded
    // into the preview (nothing when it has none yet), then redrawn; a
    // negative index only redraws; an index past the last line does nothing.
    void Repaint(qint64 index);
    // Redraws the preview and sets the arrows' visibility from it.
    void refresh();
    // Opens, or brings to the front, the large preview of order line index.
    // A negative index, or a file that is not one of the image types, opens
    // nothing.
    void ShowInspector(qint64 index);
    // Whether the file is one of the image types the program previews.
    static bool CheckNativeDrawing(const QString &path);

    // A thumbnail's JPEG bytes as a picture; null for empty or broken bytes.
    static QImage decodeThumbnail(const QByteArray &jpeg);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void syncArrows();

    Main *m_window;
    QImage m_image;
};
