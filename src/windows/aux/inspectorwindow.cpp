/*
 * Keeps one turned but unscaled picture and derives from it the fitted copy that the canvas
 * paints. The constructor builds the controls and then starts the renderer, whose result reaches
 * pictureArrived and from there Flip, the same method that serves later turns. A turn replaces
 * m_picture, while a resize only fits m_picture to the canvas again. A null m_picture is the
 * loading state that Flip and the resize handler test first.
 */
#include "windows/aux/inspectorwindow.h"

#include "app/buttons.h"
#include "app/globalmethods.h"
#include "app/menubars.h"
#include "app/onscreen.h"
#include "order/orderstate.h"
#include "windows/aux/auxform.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/mainwindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
// The area that the positions below are designed for: the canvas is 410 wide between margins of
// 20, which makes 450.
constexpr QSize kContent(450, 453);
} // namespace

void InspectorCanvas::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void InspectorCanvas::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);
}

InspectorWindow::InspectorWindow(const MainHooks::InspectorRequest &request)
    : m_line(request.line), myIndex(request.index), RotationFactor(request.rotationFactor),
      FileLocation(request.fileLocation)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The order matters: CreateControls makes the canvas that a finished picture is drawn on, so
    // it comes before Canvas1_Open, and the requested title replaces Layout's placeholder before
    // the title bar is measured.
    Layout();
    CreateControls();
    setWindowTitle(request.title);
    // As wide as the image's name needs in the title bar: the picture is
    // scaled to the canvas, which widens with the window.
    resize(std::max(width(), OnScreen::TitleBarWidth(this)), height());
    Canvas1_Open();
}

// Covers a window deleted without being closed. Left to the deletion of child objects, the
// renderer would outlive this class's members.
InspectorWindow::~InspectorWindow() { stopRendering(); }

void InspectorWindow::Layout()
{
    setObjectName(QStringLiteral("InspectorWindow"));
    setWindowTitle(QStringLiteral("Picture Name Here"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
}

void InspectorWindow::CreateControls()
{
    auto *form = new AuxForm::LockedLayout(this, kContent);
    form->setMenuBar(specialMenu::instance()->buildFor(this));

    m_canvas = new InspectorCanvas(this);
    m_canvas->setObjectName(QStringLiteral("Canvas1"));
    form->place(m_canvas, QRect(20, 14, 410, 377), AuxForm::LockAll);

    for (int index : {0, 1}) {
        // The word "class" is needed because the accessor RotateButton(int) hides the type's name.
        auto *arrow = new class RotateButton(index, this);
        placeRotateButton(arrow, index);
        m_arrows[index] = arrow;
    }
    resize(form->totalSizeHint());
}

void InspectorWindow::placeRotateButton(RotateArrowCanvas *arrow, int index)
{
    // Arrow 0 spans 322 to 362 and arrow 1 starts at 390, a gap of 28.
    const QRect designed(index == 0 ? 322 : 390, 403, 40, 40);
    if (auto *form = dynamic_cast<AuxForm::LockedLayout *>(layout()))
        form->place(arrow, designed, AuxForm::LockRight | AuxForm::LockBottom);
    else
        arrow->setGeometry(designed);
    connect(arrow, &BackdropCanvas::mouseDown, this, [this, arrow] { RotateButton_MouseDown(arrow); });
}

InspectorWindow::RotateButton::RotateButton(int index, QWidget *window) : RotateArrowCanvas(index, window)
{
    setObjectName(QStringLiteral("RotateButton"));
}

InspectorWindow::RotateButton::RotateButton(QWidget *window) : RotateArrowCanvas(0, window)
{
    setObjectName(QStringLiteral("RotateButton"));
    if (auto *inspector = qobject_cast<InspectorWindow *>(window))
        inspector->placeRotateButton(this, 0);
    else
        setGeometry(322, 403, 40, 40);
}

qint64 InspectorWindow::inspectedRow() const
{
    // The locked pointer keeps the line alive during the search; an expired one gives -1.
    const std::shared_ptr<OrderSummary> line = m_line.lock();
    return line ? GlobalMethods::CollectedOrderData.indexOf(line.get()) : -1;
}

void InspectorWindow::Canvas1_Open()
{
    auto *renderer = new ImageRenderer(this);
    // Stands in when there is no primary screen.
    QSize screen(1024, 768);
    if (QScreen *main = QGuiApplication::primaryScreen())
        screen = main->geometry().size();
    renderer->picWidth = screen.width();
    renderer->picHeight = screen.height();
    renderer->FileLocation = FileLocation;
    // The large picture makes way for the window and the uploads.
    renderer->setPriority(QThread::LowPriority);
    // Connected and stored before RunPicture, so that a result finds its receiver and
    // stopRendering finds the renderer.
    connect(renderer, &ImageRenderer::pictureReady, this, &InspectorWindow::pictureArrived);
    myOpener = renderer;
    renderer->RunPicture();
}

void InspectorWindow::stopRendering()
{
    // Null once the renderer is gone, so the destructor may call this again after closeEvent.
    if (!myOpener)
        return;
    myOpener->disconnect(this);
    myOpener->Cancel();
    delete myOpener.data();
}

void InspectorWindow::pictureArrived(const QImage &picture)
{
    m_picture = picture;
    // m_arrows holds just the two from CreateControls; the search also finds an arrow added to the
    // window later.
    for (RotateArrowCanvas *arrow : findChildren<RotateArrowCanvas *>(Qt::FindDirectChildrenOnly))
        arrow->setEnabled(true);
    // m_picture must be set by now, or Flip would store the angle instead of turning. Opened at 90
    // with one more +90 while loading, the picture turns by 180; nothing is recorded, as the line
    // has these turns already.
    Flip(RotationFactor + m_turnsWhileLoading, false);
    m_turnsWhileLoading = 0;
    if (myOpener)
        myOpener->deleteLater();
}

void InspectorWindow::Flip(double angle, bool alsoRecord)
{
    if (m_picture.isNull()) {
        if (!alsoRecord)
            m_turnsWhileLoading += angle;
        return;
    }
    // The angle is relative to the picture as it stands, so successive turns add up.
    m_picture = GlobalMethods::DoPictureFlip(m_picture, backColor(), angle, this, alsoRecord);
    m_canvas->setPicture(ScalePictureForCanvas(m_canvas->width(), m_canvas->height(), m_picture, backColor()));
}

QImage InspectorWindow::ScalePictureForCanvas(int width, int height, const QImage &source, const QColor &fill)
{
    if (width <= 0 || height <= 0 || source.isNull())
        return QImage();
    const double w = source.width();
    const double h = source.height();
    // The smaller ratio lets both sides fit. An 820 x 400 source on a 410 x 377 canvas gives
    // min(0.5, 0.9425) = 0.5, so it is drawn 410 x 200 at x 0, y 89 (88.5 rounded).
    const double f = std::min(width / w, height / h);
    QImage scaled(width, height, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(fill);
    const int x = qRound((width - w * f) * 0.5);
    const int y = qRound((height - h * f) * 0.5);
    // Sizes round down, so the picture never spills past the canvas; a
    // sliver of a picture still gets one pixel.
    const int drawnWidth = std::max(1, int(w * f));
    const int drawnHeight = std::max(1, int(h * f));
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(x, y, drawnWidth, drawnHeight), source);
    painter.end();
    return scaled;
}

void InspectorWindow::RotateButton_MouseDown(RotateArrowCanvas *arrow)
{
    // Tests the painted picture, so a press has no effect while the canvas shows nothing.
    if (scaledPicture().isNull())
        return;
    Flip(arrow->Index() == 0 ? 90.0 : -90.0, true);
}

void InspectorWindow::Event_Resizing()
{
    if (m_picture.isNull())
        return;
    // Scaled from m_picture and not from the last fitted copy, so repeated resizing loses no
    // detail.
    m_canvas->setPicture(ScalePictureForCanvas(m_canvas->width(), m_canvas->height(), m_picture, backColor()));
}

void InspectorWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Event_Resizing();
}

void InspectorWindow::Event_Activate()
{
    const qint64 row = inspectedRow();
    Main *main = Main::existing();
    // Selecting a row that is already current is skipped, as is a line that has left the order
    // (row -1).
    if (main && row >= 0 && row < main->FileList()->count() && row != main->ListIndex())
        main->setListIndex(row);
}

void InspectorWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The event comes on losing activation too, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Event_Activate();
}

void InspectorWindow::closeEvent(QCloseEvent *event)
{
    stopRendering();
    QWidget::closeEvent(event);
}
