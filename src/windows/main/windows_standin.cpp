#include "windows/main/windows_standin.h"

#include "app/core/appstate.h"
#include "app/globalmethods.h"
#include "order/orderstate.h"
#include "windows/main/imagerenderer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace MainStandins {

InspectorStandin::InspectorStandin(const MainHooks::InspectorRequest &request)
    : m_index(request.index), m_rotation(request.rotationFactor), m_view(new QLabel(this))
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

void foldGlobalOrderIntoLines()
{
    AppState *state = AppState::instance();
    if (!state)
        return;
    for (const auto &line : GlobalMethods::CollectedOrderData) {
        line->OrderForThisFile += state->GlobalOrder;
        line->Details += state->GlobalInstructions;
    }
    state->GlobalOrder.clear();
    state->GlobalInstructions.clear();
}

void askGlobalOrderAddition(QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, AdditionCheckerTexts::kTitle(), AdditionCheckerTexts::kDialog(),
                    QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(AppState::kYes(), QMessageBox::YesRole);
    QPushButton *no = box.addButton(AppState::kNo(), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.exec();
    if (box.clickedButton() != yes)
        foldGlobalOrderIntoLines();
}

} // namespace MainStandins
