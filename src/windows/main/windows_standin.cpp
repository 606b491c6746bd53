#include "windows/main/windows_standin.h"

#include "app/core/appstate.h"
#include "app/globalmethods.h"
#include "app/transcriptfield.h"
#include "order/orderstate.h"
#include "order/runsheet.h"
#include "order/uploadhandoff.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/mainwindow.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace MainStandins {

InspectorStandin::InspectorStandin(const MainHooks::InspectorRequest &request)
    : m_line(request.line), m_rotation(request.rotationFactor), m_view(new QLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(request.title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setAlignment(Qt::AlignCenter);

    QSize box(1024, 768);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        box = screen->availableGeometry().size() * 0.8;
    resize(box);
    auto *renderer = new ImageRenderer(this);
    renderer->picWidth = box.width();
    renderer->picHeight = box.height();
    renderer->FileLocation = request.fileLocation;
    connect(renderer, &ImageRenderer::pictureReady, this, [this](const QImage &picture) {
        showPicture(GlobalMethods::RotatePicture(picture, palette().color(QPalette::Window), m_rotation));
    });
    renderer->RunPicture();
}

qint64 InspectorStandin::inspectedRow() const
{
    const std::shared_ptr<OrderSummary> line = m_line.lock();
    return line ? GlobalMethods::CollectedOrderData.indexOf(line.get()) : -1;
}

void InspectorStandin::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    const qint64 row = inspectedRow();
    Main *window = Main::existing();
    if (window && row >= 0 && row != window->ListIndex())
        window->setListIndex(row);
}

void InspectorStandin::showPicture(const QImage &picture)
{
    m_picture = picture;
    m_view->setPixmap(QPixmap::fromImage(picture));
}

void InspectorStandin::Flip(double angle)
{
    m_rotation += angle;
    if (!m_picture.isNull())
        showPicture(GlobalMethods::RotatePicture(m_picture, palette().color(QPalette::Window), angle));
}

RunSheetViewerStandin::RunSheetViewerStandin(const QString &text, bool refreshable)
    : m_text(new QPlainTextEdit(this)), m_refresh(new QPushButton(kRefresh(), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle());
    resize(520, 600);
    auto *layout = new QVBoxLayout(this);
    m_text->setReadOnly(true);
    m_text->setPlainText(text);
    layout->addWidget(m_text);
    layout->addWidget(m_refresh, 0, Qt::AlignRight);
    m_refresh->setVisible(refreshable);
    m_refresh->setEnabled(refreshable);
    connect(m_refresh, &QPushButton::clicked, this,
            [this] { m_text->setPlainText(GlobalMethods::CreateRunSheet()); });
}

ServerLogStandin::ServerLogStandin() : m_field(new TranscriptField(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AppState::kServerTranscript());
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_field);
}

void ServerLogStandin::AddToCurrentMessage(const QString &text) { m_field->Update(text); }

BackBurnerStandin::BackBurnerStandin()
    : m_orders(new QListWidget(this)), m_resume(new QPushButton(kResume(), this)), m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle());
    resize(420, 320);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_orders);
    layout->addWidget(m_resume, 0, Qt::AlignRight);
    connect(m_orders, &QListWidget::itemSelectionChanged, this, &BackBurnerStandin::Refill);
    connect(m_resume, &QPushButton::clicked, this, [this] {
        const QList<QListWidgetItem *> chosen = m_orders->selectedItems();
        if (chosen.isEmpty())
            return;
        const QString folder = chosen.constFirst()->data(Qt::UserRole).toString();
        // Read on a worker; an order whose upload window is open is refused
        // by the resume itself. Closing this window does not stop it.
        auto *resumer = new UploadResumer(folder);
        resumer->setAutoDelete(true);
        connect(resumer, &UploadResumer::finished, this, &BackBurnerStandin::Refill);
        resumer->Run();
        Refill();
    });
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &BackBurnerStandin::Refill);
    m_timer->start();
    Refill();
}

void BackBurnerStandin::Refill()
{
    const QDir working(GlobalMethods::WorkingFolder());
    const QStringList folders = working.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList shown;
    for (int i = 0; i < m_orders->count(); ++i)
        shown << m_orders->item(i)->text();
    if (shown != folders) {
        const QSignalBlocker block(m_orders);
        m_orders->clear();
        for (const QString &name : folders) {
            auto *item = new QListWidgetItem(name, m_orders);
            item->setData(Qt::UserRole, working.filePath(name));
        }
    }
    m_resume->setEnabled(!m_orders->selectedItems().isEmpty() && !GlobalMethods::CheckForUploadsInProgress());
}

bool askResumePartial(QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, CrashCatcherTexts::kTitle(), CrashCatcherTexts::kMessage(),
                    QMessageBox::NoButton, parent);
    QPushButton *proceed = box.addButton(AppState::kOK(), QMessageBox::AcceptRole);
    box.addButton(AppState::kCancel(), QMessageBox::RejectRole);
    box.setDefaultButton(proceed);
    box.exec();
    return box.clickedButton() == proceed;
}

} // namespace MainStandins
