// How many of an order's images its upload has seen whole on the server: a
// small file in the order's working folder ("Images Sent"), written by the
// upload window as each image arrives, so that the prompt about unfinished
// uploads and Interrupted Uploads can say how much of an order is left, also
// after the program was killed.
//
//     3 10
//
// (three of ten images). Only a report, never a guard: a resume asks the
// server what it holds, whatever this says, and a record that is missing,
// cannot be read or could not be written says nothing. It may lag behind by
// the images that arrived after its last write. Any thread; no widgets.
#pragma once

#include <QString>

#include <optional>

namespace ImagesSent {

// The record's name in the working folder: no order form (".txt") and no
// saved order (".vedErera").
inline constexpr char kFileName[] = "Images Sent";

struct Count {
    int sent = 0;
    int images = 0;
    bool operator==(const Count &other) const = default;
};

// Replaces the record; false where it cannot be written.
bool Write(const QString &workingFolder, Count count);
// The record of the order in the working folder; none where there is none
// or it does not read as a count.
std::optional<Count> Read(const QString &workingFolder);

} // namespace ImagesSent
