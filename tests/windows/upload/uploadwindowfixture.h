// What the upload-window suites share: the main-window fixture (run-wide
// state, preferences, working folder, the real order-entry panel), the real
// upload window registered as the order model's upload window, answered
// hooks, and orders handed over the way the main window hands them.
#pragma once

#include "../../windows/main/mainfixture.h"

#include "app/core/bletchleypark.h"
#include "handover.h"
#include "app/core/notificationtexts.h"
#include "app/menubars.h"
#include "app/windowhooks.h"
#include "order/orderwriter.h"
#include "order/uploadhandoff.h"
#include "windows/upload/mailthread.h"
#include "windows/upload/uploadwindow.h"
#include "windows/upload/uploadwindowhooks.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

class UploadWindowFixture : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        ASSERT_TRUE(CalculateOrder::setXmlstring(priceList()));
        UploadWindow::RegisterHooks();
        UploadWindowHooks::askStopUploads = [this](QWidget *) {
            ++stopQuestions;
            return stopAnswer;
        };
        UploadWindowHooks::quit = [this] { ++programQuits; };
        Prefs::setValue(PrefKeys::COD, true);
        plistDict *profile = Prefs::child(Prefs::root(), PrefKeys::CustomerContactInfo);
        profile->SetString(QStringLiteral("First Name"), QStringLiteral("Zoë"));
        profile->SetString(QStringLiteral("Last Name"), QStringLiteral("Lind"));
        profile->SetString(QStringLiteral("E-Mail"), QStringLiteral("zoe@example.org"));
    }
    void TearDown() override
    {
        UploadWindow::EndAllUploads();
        EXPECT_FALSE(GlobalMethods::CheckForUploadsInProgress());
        UploadWindowHooks::resetToDefaults();
        WindowHooks::resetToDefaults();
        GlobalMethods::setUploadWindowFactory({});
        MainFixture::TearDown();
        CalculateOrder::setXmlstring(QString());
    }

    // A JPEG followed by extra bytes, so that the file is of about that size
    // (a picture viewer stops at the picture's end).
    QString bigJpeg(const QString &relative, qsizetype extraBytes)
    {
        const QString file = jpeg(relative);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::Append));
        QByteArray tail(extraBytes, Qt::Uninitialized);
        QRandomGenerator generator{quint32(extraBytes)};
        for (qsizetype i = 0; i < extraBytes; ++i)
            tail[i] = char(generator.bounded(256));
        f.write(tail);
        return file;
    }

    // Order lines for the files, each with an order of its own, as the main
    // window has them when its Upload button starts the upload.
    OrderLines linesFor(const QStringList &files)
    {
        OrderLines lines;
        int n = 0;
        for (const QString &file : files) {
            auto line = std::make_shared<OrderSummary>();
            line->setFilePath(file);
            line->MyUploadFolderName = QFileInfo(file).fileName();
            line->myFileSize = quint64(QFileInfo(file).size());
            line->OrderForThisFile = prints(++n);
            lines.append(line);
        }
        return lines;
    }

    // Hands an order to a new upload window; returns the window.
    UploadWindow *handOver(const QString &folderName, const OrderLines &lines,
                           const QString &runSheet = QStringLiteral("Run sheet"))
    {
        const qsizetype before = UploadWindow::openWindows().size();
        const QString folder = QDir(GlobalMethods::WorkingFolder()).filePath(folderName);
        EXPECT_TRUE(testsupport::handOverAndWait(lines, folder, runSheet));
        const QList<UploadWindow *> open = UploadWindow::openWindows();
        EXPECT_EQ(open.size(), before + 1);
        return open.isEmpty() ? nullptr : open.constLast();
    }

    // Presses Upload in the main window and waits for its answer: the files
    // that changed since their check are read again on a worker first, so
    // that the order may go later than the press. The upload window it
    // opened; null when the order stayed in the main window.
    static UploadWindow *uploadInMainWindow(Main *window)
    {
        const QList<UploadWindow *> before = shownUploadWindows();
        window->UploadInitiator_Action();
        EXPECT_TRUE(waitIdle(window)) << "the Upload never answered";
        for (UploadWindow *shown : shownUploadWindows()) {
            if (!before.contains(shown))
                return shown;
        }
        return nullptr;
    }
    // The upload windows on screen, in the queue or not (a failed order's
    // window leaves the queue and stays until the customer closes it).
    static QList<UploadWindow *> shownUploadWindows()
    {
        QList<UploadWindow *> shown;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<UploadWindow *>(widget); window && window->isVisible())
                shown.append(window);
        }
        return shown;
    }

    static bool isOpen(UploadWindow *window) { return UploadWindow::openWindows().contains(window); }
    static bool closes(UploadWindow *window, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([window] { return !isOpen(window); }, timeoutMs);
    }
    // Waits until the window's kick-off is over: it queues, uploads, or
    // stopped its order.
    static bool preparedOrStopped(UploadWindow *window, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([window] {
            return !isOpen(window) || window->UploadTimer()->isActive() || !window->stopReason().isEmpty();
        }, timeoutMs);
    }

    int stopQuestions = 0;
    bool stopAnswer = true;
    int programQuits = 0;
};
