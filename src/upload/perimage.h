// PerImage: one function for each image of an order, run on several threads
// at once, the results in the images' order. The checks before an upload
// open and read every image; one after the other, a thousand of them keep
// the first byte from leaving for a good part of a second.
//
//     const QList<QString> why = PerImage<QString>(images.size(), [&](qsizetype i) { ... });
//
// The function must be safe to run for different images at the same time.
#pragma once

#include <QList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

template <typename Result, typename Function>
QList<Result> PerImage(qsizetype count, const Function &function)
{
    QList<Result> results(count);
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            results[i] = function(i);
    };
    // A thread for every 32 images, at most one a core and never more than 8.
    const qsizetype threads = std::clamp<qsizetype>(count / 32, 1, std::clamp(QThread::idealThreadCount(), 1, 8));
    std::vector<std::thread> helpers;
    for (qsizetype t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
    return results;
}
