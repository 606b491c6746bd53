/*
 * Shows a handed-off order in a plain window and keeps its folder counted as being uploaded for as
 * long as the window lives. The constructor opens the count and the destructor closes it, both
 * with the folder from the window's own copy of the hand-off. Register() installs the factory that
 * makes such windows.
 */
#include "windows/main/uploadwindow_standin.h"

#include "app/core/globalmethods.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

UploadWindowStandin::UploadWindowStandin(const UploadHandOff &handOff)
    : m_handOff(handOff), m_images(new QListWidget(this)), m_runSheet(new QPlainTextEdit(this))
{
    // Counted from the first moment, so that nothing starts this order again.
    GlobalMethods::UploadWindowOpened(m_handOff.workingFolder);
    // Closing must destroy the window, not just hide it: only the destructor takes the folder off
    // the count. It also frees the window, which the factory creates without a parent and does not
    // keep.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("UploadWindow"));
    setWindowTitle(kTitle().arg(QFileInfo(m_handOff.workingFolder).fileName()));
    resize(480, 520);
    auto *layout = new QVBoxLayout(this);
    if (m_handOff.resumed)
        layout->addWidget(new QLabel(kResumed(), this));
    for (const auto &line : m_handOff.orders)
        m_images->addItem(line->MyUploadFolderName);
    layout->addWidget(m_images);
    m_runSheet->setReadOnly(true);
    m_runSheet->setPlainText(m_handOff.runSheet);
    layout->addWidget(m_runSheet);
}

UploadWindowStandin::~UploadWindowStandin() { GlobalMethods::UploadWindowClosed(m_handOff.workingFolder); }

void UploadWindowStandin::Register()
{
    GlobalMethods::setUploadWindowFactory([](const UploadHandOff &handOff) {
        auto *window = new UploadWindowStandin(handOff);
        window->show();
    });
}
