#include "app/core/transcript.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

TEST(Transcript, LineEndingsBecomeLineFeeds)
{
    Transcript::instance()->clear();
    Transcript::instance()->append("a\r\nb\rc\n");
    Transcript::instance()->append("");
    EXPECT_EQ(Transcript::instance()->text(), QString("a\nb\nc\n"));
}

TEST(Transcript, CredentialsAreMaskedWhateverTheWriterDid)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"> PASS hunter2\n", "> PASS ******\n"},
        {"USER lab-user\r\n", "USER ******\n"},
        {"auth plain AGxhYgBzZWNyZXQ=\n", "auth ******\n"},
        {"> AUTH CRAM-MD5\n", "> AUTH ******\n"},
        {"250-AUTH PLAIN LOGIN\n", "250-AUTH PLAIN LOGIN\n"}, // a server's offer, not a secret
        {"< 331 Password required for USER\n", "< 331 Password required for USER\n"},
        {"STOR file.jpg\nPASS x\n", "STOR file.jpg\nPASS ******\n"},
    };
    for (const auto &c : cases) {
        Transcript::instance()->clear();
        Transcript::instance()->append(c.in);
        EXPECT_EQ(Transcript::instance()->text(), QString(c.out)) << c.in;
    }
}

TEST(Transcript, AppendsFromWorkerThreadsLandWhole)
{
    Transcript::instance()->clear();
    const QString piece = QString("x").repeated(50) + "\n";
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([&] {
            for (int i = 0; i < 200; ++i)
                Transcript::instance()->append(piece);
        });
        threads.last()->start();
    }
    for (auto *t : threads) {
        t->wait();
        delete t;
    }
    const QString text = Transcript::instance()->text();
    EXPECT_EQ(text.size(), 4 * 200 * piece.size());
    EXPECT_EQ(text.count('\n'), 800);
}

TEST(Transcript, TextOfTwoWorkersIsHandedOutOnceInStoredOrder)
{
    Transcript *transcript = Transcript::instance();
    transcript->clear();
    QCoreApplication::processEvents();
    QString handedOut;
    bool onGuiThread = true;
    QObject receiver; // on the GUI thread, as the application object is
    QObject::connect(transcript, &Transcript::appended, &receiver, [&](const QString &text) {
        handedOut += text;
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
    });
    QList<QThread *> threads;
    for (const char *name : {"a", "b"}) {
        threads << QThread::create([name] {
            for (int i = 0; i < 3000; ++i)
                Transcript::instance()->append(QStringLiteral("< %1 %2\n").arg(name).arg(i));
        });
    }
    for (auto *t : threads)
        t->start();
    for (auto *t : threads) {
        t->wait();
        delete t;
    }
    // Nothing is handed out before the GUI thread's event loop turns.
    EXPECT_TRUE(transcript->shownText().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return handedOut.size() == transcript->text().size(); }, 5000));
    EXPECT_EQ(handedOut, transcript->text());
    EXPECT_EQ(transcript->shownText(), transcript->text());
    EXPECT_EQ(handedOut.count('\n'), 6000);
    EXPECT_TRUE(onGuiThread);

    // Written on the GUI thread: handed out at once.
    transcript->append("> QUIT\n");
    EXPECT_TRUE(handedOut.endsWith("< b 2999\n> QUIT\n") || handedOut.endsWith("< a 2999\n> QUIT\n"));
    EXPECT_EQ(handedOut, transcript->text());
    transcript->clear();
}
