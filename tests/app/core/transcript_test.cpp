#include "app/core/transcript.h"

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
