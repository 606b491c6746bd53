// Settings store against libplist on the same 10,000-entry property list:
//   in memory   ours: plist::LoadData + toData
//               libplist: plist_from_xml + plist_to_xml
//   with files  ours: plist(file) + Save()
//               libplist: read the file, convert as above, write it back
//               through QSaveFile, the same atomic (temporary file, flush to
//               disk, rename) write that Save() makes
// The four runs take turns round after round; each prints the median of its
// rounds (the fastest in brackets), and the ratio ours / libplist.
// Usage: settings_bench [rounds]
#include "settings/plist.h"

#include <plist/plist.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// 500 orders of 19 entries each (10,000 entries with the orders): texts (long, some with "&", "<", ">" and
// line breaks), numbers, a date, data and a small array.
QByteArray makeFile()
{
    plist doc;
    plistDict *root = doc.root();
    const QString filler = QStringLiteral("Matte finish, 13x18 cm, borderless & colour-corrected <sRGB> ")
                               .repeated(4);
    for (int o = 0; o < 500; ++o) {
        plistDict *order = root->child(QStringLiteral("Order%1").arg(o, 4, 10, QLatin1Char('0')));
        for (int s = 0; s < 9; ++s) {
            QString text = QStringLiteral("%1 %2: ").arg(o).arg(s) + filler;
            if (s == 8)
                text += QStringLiteral("\nSecond line of the note\nThird line");
            order->SetString(QStringLiteral("Text%1").arg(s), text);
        }
        order->SetInteger(QStringLiteral("Copies"), o * 7);
        order->SetDouble(QStringLiteral("Price"), o * 0.25 + 0.1);
        order->SetBoolean(QStringLiteral("Glossy"), o % 2 == 0);
        order->SetDate(QStringLiteral("Placed"), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
        order->SetData(QStringLiteral("Thumb"),
                       QByteArray(72, char(o)).toBase64());
        order->AddArray(QStringLiteral("Items"));
        plistDict *items = order->child(QStringLiteral("Items"));
        for (int i = 0; i < 4; ++i)
            items->AppendString(QStringLiteral("IMG_%1_%2.jpg").arg(o).arg(i));
    }
    return doc.toData();
}

qint64 entryCount(plistDict *node)
{
    qint64 n = node->count();
    for (qint64 i = 0; i < node->count(); ++i) {
        const QString key = node->keyAt(i);
        const QString type = node->GetType(key);
        if (type == QLatin1String("dict") || type == QLatin1String("array"))
            n += entryCount(node->child(key));
    }
    return n;
}

struct Timing {
    std::function<void()> work;
    std::vector<double> ms;

    void run()
    {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    double median()
    {
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }
    double fastest() { return *std::min_element(ms.begin(), ms.end()); }
};

QByteArray libplistConvert(const QByteArray &xml)
{
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &out, &length);
    QByteArray result(out, length);
    plist_to_xml_free(out);
    plist_free(node);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
    QTemporaryDir dir;
    const QString ours = QDir(dir.path()).filePath(QStringLiteral("ours.plist"));
    const QString theirs = QDir(dir.path()).filePath(QStringLiteral("theirs.plist"));
    const QByteArray bytes = makeFile();
    for (const QString &path : {ours, theirs}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    {
        plist check(ours);
        if (check.loadFailed())
            return 1;
        std::printf("file: %lld bytes, %lld entries\n", qint64(bytes.size()),
                    entryCount(check.root()));
    }

    Timing oursMemory{[&] {
        plist doc;
        doc.LoadData(bytes);
        volatile qsizetype n = doc.toData().size();
        (void)n;
    }, {}};
    Timing libplistMemory{[&] {
        volatile qsizetype n = libplistConvert(bytes).size();
        (void)n;
    }, {}};
    Timing oursFile{[&] {
        plist doc(ours);
        doc.Save();
    }, {}};
    Timing libplistFile{[&] {
        QFile in(theirs);
        in.open(QIODevice::ReadOnly);
        const QByteArray converted = libplistConvert(in.readAll());
        QSaveFile out(theirs);
        out.open(QIODevice::WriteOnly);
        out.write(converted);
        out.commit();
    }, {}};
    Timing *all[] = {&oursMemory, &libplistMemory, &oursFile, &libplistFile};
    for (Timing *t : all)
        t->work(); // warm up
    for (int r = 0; r < rounds; ++r) {
        for (Timing *t : all)
            t->run();
    }

    auto line = [](const char *what, Timing &a, Timing &b) {
        const double ma = a.median();
        const double mb = b.median();
        std::printf("%-11s settings store load+save %7.2f ms (%6.2f)   libplist parse+write "
                    "%7.2f ms (%6.2f)   ratio %.2f\n",
                    what, ma, a.fastest(), mb, b.fastest(), ma / mb);
    };
    line("in memory", oursMemory, libplistMemory);
    line("with files", oursFile, libplistFile);
    return 0;
}
