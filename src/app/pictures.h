// The program's pictures, loaded from the image files of the resources
// folder (ProgramInfo::resourcesFolder()) on first use and shared for the
// rest of the run.
//
// A picture with two resolutions holds "<Name>.png" and "<Name>@2x.png";
// image() and pixmap() pick the version that suits a device pixel ratio.
// When its files cannot be read an accessor returns nullptr and caches
// nothing, so the next call tries again.
//
// The accessors may be called from any thread; a Picture never changes once
// made. Its pixmap() is for the GUI thread only (QPixmap), image() for any.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace Pictures {

class Picture {
public:
    // Reads the files (first the normal scale, then an "@2x" one); a picture
    // is null when the first file cannot be read.
    static Picture fromFiles(const QStringList &paths);

    bool isNull() const { return m_normal.isNull(); }
    // The size in device-independent pixels (that of the normal version).
    QSize size() const { return m_normal.size(); }
    // The version for a device pixel ratio: the "@2x" image (with pixel
    // ratio 2) above ratio 1 when there is one, else the normal image.
    QImage image(qreal devicePixelRatio = 1.0) const;
    QPixmap pixmap(qreal devicePixelRatio = 1.0) const;
    // Both versions, for buttons and rows that pick their own.
    QIcon icon() const;
    bool hasDoubleScale() const { return !m_double.isNull(); }

private:
    QImage m_normal;
    QImage m_double;
};

// Splash-screen backdrop (450 x 300)
const Picture *SplashScreen1();
// The lab's logo (200 x 135)
const Picture *CompanyLogo();
// Row icons of the interrupted-uploads tree (single resolution, JPEG)
const Picture *Document();
const Picture *Folder();
// The rotate arrows (30 x 30)
const Picture *Clockwise();
const Picture *CounterClockwise();
// Drawn over the greeting-card previews
const Picture *Watermark();

// Tests only: forgets every loaded picture, so the next use loads it again
// (pictures handed out before stay valid).
void forgetAllForTesting();

} // namespace Pictures
