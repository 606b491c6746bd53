#include "app/core/transcript.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <vector>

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
        {"auth plain AGxhYgBzZWNyZXQ=\n", "auth plain ******\n"},
        {"> AUTH CRAM-MD5\n", "> AUTH CRAM-MD5\n"}, // the mechanism is no secret
        {"AUTH LOGIN Y29uZmlybQ==\r\n", "AUTH LOGIN ******\n"},
        {"250-AUTH PLAIN LOGIN\n", "250-AUTH PLAIN LOGIN\n"}, // a server's offer, not a secret
        {"< 331 Password required for USER\n", "< 331 Password required for USER\n"},
        {"STOR file.jpg\nPASS x\n", "STOR file.jpg\nPASS ******\n"},
        {"pass hunter2\n", "pass ******\n"},
        // Text that begins with the word of a command is no command.
        {"Pass 2 of 3 finished\n", "Pass 2 of 3 finished\n"},
        {"User profile saved at 10:02\n", "User profile saved at 10:02\n"},
        {"Auth method chosen: LOGIN\n", "Auth method chosen: LOGIN\n"},
        {"Passive mode entered\n", "Passive mode entered\n"},
    };
    for (const auto &c : cases) {
        Transcript::instance()->clear();
        Transcript::instance()->append(c.in);
        EXPECT_EQ(Transcript::instance()->text(), QString(c.out)) << c.in;
    }
}

// Only lines that began PASS, USER or AUTH were masked: the Base64 user name
// and password that follow AUTH LOGIN on lines of their own, and the
// credentials of a two-step AUTH PLAIN or a CRAM-MD5 response, were shown.
//
// Each authentication exchange as a client writes it, line by line: what it
// sent (">") and what the server replied ("<"), with the line it must show
// for each sent line.
struct DialogueLine {
    char direction;
    const char *text;
    const char *shown; // for sent lines
};

struct Exchange {
    const char *name;
    std::vector<DialogueLine> lines;
};
void PrintTo(const Exchange &exchange, std::ostream *os) { *os << exchange.name; }

class TranscriptDialogueMasking : public ::testing::TestWithParam<Exchange> {};

TEST_P(TranscriptDialogueMasking, CredentialsAfterAuthUntilTheFinalReplyAreMasked)
{
    Transcript::instance()->clear();
    TranscriptDialogue dialogue;
    QString expected;
    for (const DialogueLine &line : GetParam().lines) {
        const QString text = QString::fromLatin1(line.text) + QStringLiteral("\r\n");
        if (line.direction == '>') {
            dialogue.sent(text);
            expected += QString::fromLatin1(line.shown) + u'\n';
        } else {
            dialogue.received(text);
            expected += QString::fromLatin1(line.text) + u'\n';
        }
    }
    EXPECT_EQ(Transcript::instance()->text(), expected);
    EXPECT_FALSE(dialogue.authenticating());
    Transcript::instance()->clear();
}

INSTANTIATE_TEST_SUITE_P(
    Mechanisms, TranscriptDialogueMasking,
    ::testing::Values(
        // AUTH LOGIN: user name and password on the lines after the command.
        Exchange{"AuthLogin", {{'>', "AUTH LOGIN", "AUTH LOGIN"},
                                  {'<', "334 VXNlcm5hbWU6", ""},
                                  {'>', "Y29uZmlybUBsb2NhbGhvc3Q=", "******"},
                                  {'<', "334 UGFzc3dvcmQ6", ""},
                                  {'>', "c2VjcmV0", "******"},
                                  {'<', "235 2.7.0 Authentication successful", ""},
                                  {'>', "MAIL FROM: <orders@localhost>", "MAIL FROM: <orders@localhost>"}}},
        // AUTH PLAIN in two steps: the credentials after the empty challenge.
        Exchange{"AuthPlainInTwoSteps", {{'>', "AUTH PLAIN", "AUTH PLAIN"},
                                  {'<', "334 ", ""},
                                  {'>', "AGNvbmZpcm0Ac2VjcmV0", "******"},
                                  {'<', "235 2.7.0 Authentication successful", ""},
                                  {'>', "MAIL FROM: <orders@localhost>", "MAIL FROM: <orders@localhost>"}}},
        // AUTH PLAIN with an initial response.
        Exchange{"AuthPlainWithInitialResponse", {{'>', "AUTH PLAIN AGNvbmZpcm0Ac2VjcmV0", "AUTH PLAIN ******"},
                                  {'<', "235 2.7.0 Authentication successful", ""},
                                  {'>', "QUIT", "QUIT"}}},
        // CRAM-MD5: the response to the challenge.
        Exchange{"CramMd5", {{'>', "AUTH CRAM-MD5", "AUTH CRAM-MD5"},
                                  {'<', "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+", ""},
                                  {'>', "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw", "******"},
                                  {'<', "235 2.7.0 Authentication successful", ""},
                                  {'>', "MAIL FROM: <orders@localhost>", "MAIL FROM: <orders@localhost>"}}},
        // A refusal ends the exchange too; what follows is shown.
        Exchange{"RefusedLogin", {{'>', "AUTH LOGIN", "AUTH LOGIN"},
                                  {'<', "334 VXNlcm5hbWU6", ""},
                                  {'>', "Y29uZmlybQ==", "******"},
                                  {'<', "334 UGFzc3dvcmQ6", ""},
                                  {'>', "d3Jvbmc=", "******"},
                                  {'<', "535 5.7.8 Authentication credentials invalid", ""},
                                  {'>', "QUIT", "QUIT"}}},
        // Only the last line of a multi-line reply ends it.
        Exchange{"MultiLineReply", {{'>', "AUTH PLAIN", "AUTH PLAIN"},
                                  {'<', "250-not the end", ""},
                                  {'>', "AGNvbmZpcm0Ac2VjcmV0", "******"},
                                  {'<', "235 done", ""},
                                  {'>', "RSET", "RSET"}}}),
    [](const ::testing::TestParamInfo<Exchange> &info) { return std::string(info.param.name); });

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

TEST(Transcript, AWorkersLinesWaitForMoreAndComeInFewDeliveries)
{
    Transcript *transcript = Transcript::instance();
    transcript->clear();
    QCoreApplication::processEvents();
    QString handedOut;
    int deliveries = 0;
    QObject receiver;
    QObject::connect(transcript, &Transcript::appended, &receiver, [&](const QString &text) {
        handedOut += text;
        ++deliveries;
    });
    // A worker writing line after line, as an upload does, while the GUI
    // thread's event loop turns.
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> written{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < 1000; ++i) {
            Transcript::instance()->append(QStringLiteral("< 226 Transfer complete %1\n").arg(i));
            QThread::usleep(500);
        }
        written = true;
    }));
    worker->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.load(); }, 120000));
    worker->wait();
    const qint64 writing = clock.elapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handedOut.size() == transcript->text().size(); }, 5000));
    EXPECT_EQ(handedOut, transcript->text());
    // At most one delivery a twentieth of a second, however the loop turned.
    EXPECT_LE(deliveries, 2 + writing / 50) << "in " << writing << " ms";
    transcript->clear();
}
