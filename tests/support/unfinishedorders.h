// Many unfinished orders of many images waiting in the working folder, as
// interrupted uploads leave them: each its order data and how far its
// upload saw the images arrive.
#pragma once

#include "testsupport.h"

#include "order/savedorder.h"
#include "order/uploadhandoff.h"
#include "upload/imagessent.h"

#include <QDir>

#include <memory>

namespace testsupport {

// count orders "Lind2026-12-17-100000", "-100001", ... in workingFolder,
// each of `images` lines of the one picture (upload names "IMG_0000.jpg",
// "IMG_0001.jpg", ...) with that order, the upload of the nth having seen n
// of its images arrive.
inline void writeUnfinishedOrders(const QString &workingFolder, int count, int images, const QString &picture,
                                  const QString &order)
{
    for (int n = 0; n < count; ++n) {
        const QString name = QStringLiteral("Lind2026-12-17-%1").arg(100000 + n);
        const QString folder = QDir(workingFolder).filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        SavedOrder saved;
        saved.header.target = name;
        for (int i = 0; i < images; ++i) {
            auto line = std::make_shared<OrderSummary>();
            line->setFilePath(picture);
            line->MyUploadFolderName = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            line->OrderForThisFile = order;
            saved.lines << line;
        }
        ASSERT_TRUE(writeFile(QDir(folder).filePath(GlobalMethods::kOrderDataFileName),
                              GlobalMethods::SavedOrderDocument(saved)));
        ASSERT_TRUE(ImagesSent::Write(folder, {n, images}));
    }
}

} // namespace testsupport
