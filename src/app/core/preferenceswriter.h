// The one writer of the preferences file: a save of the run's preferences
// document on a worker, its answer on the GUI thread.
//
// The GUI thread never waits for the disk, so a window that must know the
// preferences are on disk before it goes on (the profile's Continue, a
// payment choice kept for future sessions, the quit) asks here and waits,
// live, for the answer:
//
//     setSaving(true);
//     PreferencesWriter::Save(this, [this](const PreferencesWriter::Saved &saved) {
//         setSaving(false);
//         if (!saved.ok)
//             tell(saved.reason);   // names the file and what happened
//     });
//
// Saves are written one at a time, in the order they were asked. Each takes
// its copy of the document on the GUI thread when its turn comes, not when
// it was asked, so the last save writes the latest values, and what an
// earlier save's answer put into the document (a payment choice stored once
// its copy was on disk) is in every later one.
//
// GUI thread only.
#pragma once

#include <QString>

#include <functional>

class QObject;
class plistDict;

namespace PreferencesWriter {

struct Saved {
    // The file holds the document; also true when there was nothing to
    // write (Options::onlyWhereTheFileIs and no file).
    bool ok = false;
    // The file was written.
    bool written = false;
    // Why not, when !ok: the document's error message (it names the file),
    // else AppState::kUnknownError().
    QString reason;
};

struct Options {
    // Applied to the copy that is written, never to the run's document.
    std::function<void(plistDict *root)> change;
    // Writes only where the document's file exists: a run without a
    // preferences file creates none.
    bool onlyWhereTheFileIs = false;
};

using Done = std::function<void(const Saved &saved)>;

// Saves the run's preferences document (AppState::LumbrelPreferences),
// without what stays out of the file (Preferences::Save), after every save
// asked before. done is called on the GUI thread once the file is written
// or the write failed; with a context, only while the context exists. A
// failure is also recorded in the run's document (its errorMessage()).
void Save(QObject *context, Done done, Options options = {});

// A save asked here has not answered yet.
bool Busy();

} // namespace PreferencesWriter
