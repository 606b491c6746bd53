// PerImage: one function for each image of an order, run on several threads
// at once, the results in the images' order. The checks before an upload
// open and read every image; one after the other, a thousand of them keep
// the first byte from leaving for a good part of a second.
//
//     const QList<QString> why = PerImage<QString>(images.size(), [&](qsizetype i) { ... });
//
// The function must be safe to run for different images at the same time.
// The threads are the call's own, not the application's pool, which other
// work (thumbnails) may keep busy.
#pragma once

#include <QList>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>

template <typename Result, typename Function>
QList<Result> PerImage(qsizetype count, const Function &function)
{
    QList<qsizetype> indexes(count);
    std::iota(indexes.begin(), indexes.end(), qsizetype(0));
    // A thread for every 32 images, at most one a core and never more than 8.
    QThreadPool pool;
    pool.setMaxThreadCount(int(std::clamp<qsizetype>(count / 32, 1, std::clamp(QThread::idealThreadCount(), 1, 8))));
    return QtConcurrent::blockingMapped<QList<Result>>(&pool, indexes, [&function](qsizetype i) { return function(i); });
}
