// What the interrupted-uploads suites share: the main window's set-up
// (fresh preferences, an empty working folder), unfinished orders made in
// the working folder, the upload windows that a resume opens (stand-ins
// that keep the hand-off), and the interrupted-uploads window opened and
// its tree walked.
#pragma once

#include "handedover.h"
#include "mainfixture.h"

#include "app/core/bletchleypark.h"
#include "app/core/notifications.h"
#include "order/filedigests.h"
#include "order/uploadhandoff.h"
#include "windows/resume/backburner.h"
#include "windows/resume/crashcatcher.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

class ResumeFixture : public MainFixture {
protected:
    static constexpr char kKey[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

    void SetUp() override
    {
        MainFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        BletchleyPark::setKeyTextForTesting(QString::fromLatin1(kKey));
        HandedOver::Register();
    }
    void TearDown() override
    {
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<BackBurner *>(w) || dynamic_cast<HandedOver *>(w))
                windows << w;
        }
        qDeleteAll(windows);
        GlobalMethods::setUploadWindowFactory({});
        BletchleyPark::setKeyTextForTesting(QString());
        MainFixture::TearDown();
    }

    static QList<HandedOver *> uploadWindows() { return HandedOver::windows(); }

    // An unfinished order in the working folder: its saved order (one image,
    // with the order for all images given) and, unless formless, its order
    // form with the run sheet "Run sheet of <name>". The image's upload name
    // is uploadName, or "<name>.jpg".
    QString unfinished(const QString &name, bool withOrderForm = true, const QString &globalOrder = QString(),
                       const QString &uploadName = QString())
    {
        const QString folder = QDir(GlobalMethods::WorkingFolder()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        SavedOrderHeader header;
        header.orderAllFiles = globalOrder.isEmpty() ? prints(2) : globalOrder;
        header.dropShipAddress = QStringLiteral("Name:  ") + name + u'\n';
        header.target = name;
        auto line = std::make_shared<OrderSummary>();
        line->setFilePath(jpeg(name + QStringLiteral(".jpg")));
        line->MyUploadFolderName = uploadName.isEmpty() ? name + QStringLiteral(".jpg") : uploadName;
        line->OrderForThisFile = prints(1);
        // Each recorded as the program writes it.
        EXPECT_TRUE(FileDigests::WriteWhole(folder, GlobalMethods::kOrderDataFileName,
                                            GlobalMethods::SavedOrderDocument(SavedOrder{header, {line}}))
                        .ok);
        if (withOrderForm) {
            EXPECT_TRUE(FileDigests::WriteWhole(
                            folder, "Order-2024-06-01.txt",
                            BletchleyPark().DoEncryption("header\n###########\nRun sheet of " + name).toUtf8())
                            .ok);
        }
        return folder;
    }

    // Rewrites the order form of the unfinished order in folder enciphered
    // with a key that is not the lab's current one (as after the lab changed
    // its key), as the program wrote it then.
    static void formInAnotherKey(const QString &folder)
    {
        BletchleyPark::setKeyTextForTesting(QStringLiteral("ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8="));
        const QByteArray form = BletchleyPark().DoEncryption("header\n###########\nRun sheet").toUtf8();
        BletchleyPark::setKeyTextForTesting(QString::fromLatin1(kKey));
        EXPECT_TRUE(FileDigests::WriteWhole(folder, "Order-2024-06-01.txt", form).ok);
    }

    // A new interrupted-uploads window, shown, its first tree built.
    static BackBurner *openWindow()
    {
        auto *window = new BackBurner;
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([window] { return !window->RootFolder().isEmpty(); }, 5000));
        settled(window);
        return window;
    }

    // Does act to the prompt at start once it waits, modal: at the first
    // turn of the event loop that finds it, since the prompt's reading of
    // the orders runs the loop before the prompt shows.
    static void whenPromptWaits(std::function<void(CrashCatcher *)> act)
    {
        auto *look = new QTimer;
        look->setInterval(1);
        QObject::connect(look, &QTimer::timeout, [look, act = std::move(act)] {
            auto *prompt = qobject_cast<CrashCatcher *>(QApplication::activeModalWidget());
            if (!prompt)
                return;
            look->stop();
            look->deleteLater();
            act(prompt);
        });
        look->start();
    }

    // Waits until the tree shows what a rebuild under way reads (the
    // working folder is read on a worker).
    static void settled(const BackBurner *window)
    {
        EXPECT_TRUE(QTest::qWaitFor([window] {
            return !window->listing() && window->QueueListing()->topLevelItemCount() > 0;
        }, 10000)) << "the interrupted-uploads window never showed its orders";
    }

    // The tree as indented lines: "Temp", "  <order>", "    <file>".
    static QStringList tree(const BackBurner *window)
    {
        settled(window);
        QStringList lines;
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
            lines << QString(depth * 2, u' ') + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < window->QueueListing()->topLevelItemCount(); ++i)
            walk(window->QueueListing()->topLevelItem(i), 0);
        return lines;
    }

    // Selects the node of that path below the root ({} the root itself,
    // {order} an order node, {order, file} a file node); false when there
    // is none.
    static bool select(BackBurner *window, const QStringList &path)
    {
        settled(window);
        QTreeWidgetItem *item = window->QueueListing()->topLevelItem(0);
        for (const QString &name : path) {
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; item && i < item->childCount(); ++i)
                if (item->child(i)->text(0) == name)
                    next = item->child(i);
            item = next;
        }
        if (!item)
            return false;
        window->QueueListing()->clearSelection();
        window->QueueListing()->setCurrentItem(item);
        return true;
    }

    // "Resume Upload", "Reload Order", "View Order", "Cancel Order": which are on.
    static QString buttons(const BackBurner *window)
    {
        QString on;
        on += window->RetrieveButton(0)->isEnabled() ? u'R' : u'-';
        on += window->RetrieveButton(1)->isEnabled() ? u'L' : u'-';
        on += window->ReviewButton()->isEnabled() ? u'V' : u'-';
        on += window->CancelButton()->isEnabled() ? u'C' : u'-';
        return on;
    }
};
