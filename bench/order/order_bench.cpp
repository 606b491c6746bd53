// Timing of the order model's hot paths: pricing records, re-totalling order
// text, appending listed files, and reading a saved order of 1,000 images.
// Each figure is the best of several runs.
#include "app/core/notifications.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "order/savedorder.h"
#include "order/savedorderreader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kServices = 25;
constexpr int kItemsPerService = 20; // 500 items
constexpr int kRuns = 7;

// Underscores keep the name usable as an XML element name; records() turns them into spaces for
// the order text. Every fifth service takes the suffix, so service(5) is "Service_5_by_Quantity"
// and service(6) is "Service_6".
QString service(int s) { return QStringLiteral("Service_%1").arg(s) + (s % 5 == 0 ? "_by_Quantity" : ""); }
// Sizes run from 4x6 at i = 0 to 23x25 at i = 19, so none repeats within a service.
QString size(int i) { return QStringLiteral("%1x%2").arg(4 + i).arg(6 + i); }

QString priceList()
{
    QString xml = "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"pricesheet.xsl\"?>\n"
                  "<PriceList>\n\t<Version>1</Version>\n\t<Printing>\n";
    for (int s = 0; s < kServices; ++s) {
        xml += "\t\t<" + service(s) + ">\n";
        // Each arg() call fills every occurrence of the lowest marker left, so one number serves
        // two prices. For s = 2 and i = 3 the item is 7x9 with the prices 10.00, 10.50, 8.00 and
        // 8.50.
        for (int i = 0; i < kItemsPerService; ++i)
            xml += QStringLiteral("\t\t\t<Item><Size>%1</Size><price>%2.00</price><price>%2.50</price>"
                                  "<price>%3.00</price><price>%3.50</price><Surfaces>Glossy, Matte</Surfaces></Item>\n")
                       .arg(size(i))
                       .arg(s + i + 5)
                       .arg(s + i + 3);
        xml += "\t\t</" + service(s) + ">\n";
    }
    xml += "\t</Printing>\n\t<Other>\n\t\t<Mounting>\n";
    for (int i = 0; i < kItemsPerService; ++i)
        xml += QStringLiteral("\t\t\t<Item><Size>%1</Size><price>9.00</price><price>7.00</price></Item>\n").arg(size(i));
    xml += "\t\t</Mounting>\n\t\t<Typesetting><Item><Size>Cards</Size><price>15.00</price></Item></Typesetting>\n"
           "\t</Other>\n\t<Crop_Options>Full Frame,Crop to Fit</Crop_Options>\n</PriceList>\n";
    return xml;
}

// Records spread over every service and size, some with a mount or a greeting.
QStringList records(int count)
{
    QStringList result;
    result.reserve(count);
    // A fixed seed gives the same records on each call, so timings from separate runs of the
    // program cover the same work.
    quint32 seed = 12345;
    // The unsigned product wraps at 32 bits, which the generator relies on. The shift drops the
    // low eight bits, whose patterns repeat soonest and would show up in the small remainders
    // taken below.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int r = 0; r < count; ++r) {
        const int s = int(next() % kServices);
        const int i = int(next() % kItemsPerService);
        // Quantities lie between 1 and 60. The service name is written with spaces here, where the
        // price list has underscores.
        QString record = QStringLiteral("Quantity:  %1\n").arg(1 + next() % 60) + QString(service(s)).replace('_', ' ')
            + '\n' + size(i) + "\nGlossy\n";
        // The extras depend on the index and draw no random number, so they leave the sequence of
        // services and sizes alone. Records 0, 77, 154 and so on carry both a mount and a
        // greeting.
        if (r % 7 == 0)
            record += "Mounting:  Gallery Wrap\n";
        if (r % 11 == 0)
            record += "Typesetting:  per instructions\n";
        record += "Full Frame\n";
        result.append(record);
    }
    return result;
}

// Runs setUp before each run but outside the clock, and keeps the smallest time, the one least
// disturbed by other load. The result is for the whole of work; callers divide it by their own
// count.
double bestSeconds(const std::function<void()> &setUp, const std::function<void()> &work)
{
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        setUp();
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

struct PerRecord {
    double pricing;    // seconds per record, PriceRecord
    double retotal;    // seconds per record, ParseOrderString over the whole text (in and out)
};

// The count must be above zero, as both figures are divided by it.
PerRecord measure(int count)
{
    const QStringList list = records(count);
    // join() puts the separator only between records, so the last one gets its own and every
    // record ends the same way.
    const QString text = list.join("---\n") + "---\n";
    PerRecord r;
    r.pricing = bestSeconds([] { CalculateOrder::ClearSummary(); },
                            [&] {
                                for (const QString &record : list)
                                    CalculateOrder::PriceRecord(record, 1);
                            })
        / count;
    // Each run passes the text twice, with 3 and then with -3, hence the factor of two: 1,000
    // records are divided by 2,000.
    r.retotal = bestSeconds([] { CalculateOrder::ClearSummary(); },
                            [&] {
                                CalculateOrder::ParseOrderString(text, 3);
                                CalculateOrder::ParseOrderString(text, -3);
                            })
        / (2.0 * count);
    return r;
}

double listingPerFile(int count)
{
    QList<std::shared_ptr<OrderSummary>> lines;
    return bestSeconds(
               [&] {
                   // State and lines are rebuilt before each run, so the timed appends always
                   // start from a reset order and newly made objects.
                   GlobalMethods::ResetOrderState();
                   lines.clear();
                   for (int i = 0; i < count; ++i) {
                       // For i = 99 the name is IMG_49.JPG, already used at i = 49. A listing of
                       // 2,000 files thus holds 20 repeats.
                       auto l = std::make_shared<OrderSummary>();
                       // One file in a hundred repeats an earlier name.
                       l->MyUploadFolderName = i % 100 == 99 ? QStringLiteral("IMG_%1.JPG").arg(i - 50)
                                                             : QStringLiteral("IMG_%1.JPG").arg(i);
                       lines.append(l);
                   }
               },
               [&] {
                   for (const auto &l : lines)
                       GlobalMethods::AppendOrderLine(l);
               })
        / count;
}

// A saved order of `count` images with thumbnails of 160 x 120 pixels, every
// other image file present.
QString savedOrderFile(const QTemporaryDir &dir, int count)
{
    QImage picture(160, 120, QImage::Format_RGB32);
    QPainter painter(&picture);
    // A new QImage has undefined pixels, so the whole picture is filled before the squares are
    // drawn.
    painter.fillRect(picture.rect(), Qt::darkCyan);
    // The remainders keep each 10-pixel square inside the picture (at most 149 + 10 across and 109
    // + 10 down), and the hue stops at 351, below the limit of 359.
    for (int i = 0; i < 40; ++i)
        painter.fillRect((i * 37) % 150, (i * 23) % 110, 10, 10, QColor::fromHsv(i * 9, 200, 220));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 75);

    SavedOrder order;
    for (int i = 0; i < count; ++i) {
        auto l = std::make_shared<OrderSummary>();
        const QString file = dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i));
        // Odd images keep their path in the order, but no file is created for it.
        if (i % 2 == 0) {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
        l->setFilePath(file);
        l->MyUploadFolderName = QStringLiteral("IMG_%1.JPG").arg(i);
        l->OrderForThisFile = QStringLiteral("Quantity:  %1\nPhoto Print\n4x6\nGlossy\n---\n").arg(1 + i % 5);
        l->myThumbnail = jpeg;
        l->myFileSize = 4'000'000;
        order.lines.append(l);
    }
    const QString file = dir.filePath("order.vedErera");
    // The file is closed, and so flushed, when this object goes out of scope on return, before the
    // caller opens it by name.
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(GlobalMethods::SavedOrderDocument(order));
    return file;
}

struct AsyncRead {
    double run;     // seconds the calling thread spent in Run()
    double longest; // the longest the event loop went without a turn
    double total;   // until finished()
};

// Each field takes its own minimum over the runs, so the three figures may come from different
// runs.
AsyncRead readAsync(const QString &file)
{
    AsyncRead r{1e9, 1e9, 1e9};
    for (int run = 0; run < kRuns; ++run) {
        QEventLoop loop;
        SavedOrderReader reader(file);
        // The wait relies on finished() arriving once the loop is running, since a quit() before
        // exec() is forgotten.
        QObject::connect(&reader, &SavedOrderReader::finished, &loop, &QEventLoop::quit);
        QElapsedTimer sinceTurn;
        double longest = 0;
        QTimer tick;
        // A zero interval fires on each pass of the event loop, so the time between two ticks is
        // what other work held the thread for.
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTurn.nsecsElapsed() / 1e9);
            sinceTurn.restart();
        });
        QElapsedTimer total;
        total.start();
        reader.Run();
        const double inRun = total.nsecsElapsed() / 1e9;
        // Started only after Run() has returned, so that its time counts in the run figure and not
        // as a pause.
        sinceTurn.start();
        tick.start();
        loop.exec();
        r.total = std::min(r.total, total.nsecsElapsed() / 1e9);
        r.run = std::min(r.run, inRun);
        // The lowest of the runs' longest pauses: 4, 6 and 5 ms would give 4.
        r.longest = std::min(r.longest, longest);
    }
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString xml = priceList();
    // Comes before the measurements because it also hands the price list to CalculateOrder, which
    // then prices the records.
    const double parse = bestSeconds([] {}, [&] { CalculateOrder::setXmlstring(xml); });
    std::printf("price list: %d items, %lld characters, one parse %.1f us\n", kServices * kItemsPerService,
                static_cast<long long>(xml.size()), parse * 1e6);

    // Two sizes show how the cost grows: a ratio near 1 means a steady cost per record, while one
    // near 10 means it rises with the number of records.
    const PerRecord small = measure(1000);
    const PerRecord large = measure(10000);
    std::printf("pricing      1,000 records: %.2f us/record   10,000 records: %.2f us/record   ratio %.2f\n",
                small.pricing * 1e6, large.pricing * 1e6, large.pricing / small.pricing);
    std::printf("re-totalling 1,000 records: %.2f us/record   10,000 records: %.2f us/record   ratio %.2f\n",
                small.retotal * 1e6, large.retotal * 1e6, large.retotal / small.retotal);
    std::printf("pricing one record / one parse of the price list: %.4f\n", large.pricing / parse);

    Notifications::instance()->clearHistory();
    const double files2k = listingPerFile(2000);
    const double files20k = listingPerFile(20000);
    std::printf("listing       2,000 files: %.2f us/file      20,000 files: %.2f us/file      ratio %.2f\n",
                files2k * 1e6, files20k * 1e6, files20k / files2k);

    // Deletes its folder when destroyed, so it must outlive all three readings of the saved order.
    QTemporaryDir dir;
    const QString order = savedOrderFile(dir, 1000);
    const double parseOnly = bestSeconds([] {}, [&] { GlobalMethods::ReadSavedOrder(order); });
    const double checked = bestSeconds([] {}, [&] { GlobalMethods::ReadAndCheckSavedOrder(order); });
    const AsyncRead async = readAsync(order);
    std::printf("saved order of 1,000 images (%lld KB): read %.1f ms, read and checked %.1f ms on the calling "
                "thread;\n  through SavedOrderReader: %.3f ms in Run(), longest event-loop pause %.2f ms, "
                "finished after %.1f ms\n",
                static_cast<long long>(QFileInfo(order).size() / 1024), parseOnly * 1e3, checked * 1e3,
                async.run * 1e3, async.longest * 1e3, async.total * 1e3);
    return 0;
}
