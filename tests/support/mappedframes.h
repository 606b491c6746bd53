// Where the program's windows stood at the moment they were mapped, as the
// X server has it: under a window manager the frame window around each,
// without one the window itself. Read when the window's map is told of,
// before anything the program does after the map could move it; a window
// shown several times is recorded each time. Nothing is recorded without
// an X server (the offscreen platform).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace testsupport {

class MappedFrames : public QAbstractNativeEventFilter {
public:
    struct Mapping {
        QPointer<QWidget> window;
        QString name;  // the window's object name, or its class
        QRect frame;
    };

    MappedFrames();  // records from now on
    ~MappedFrames() override;

    // Whether windows are mapped on an X server here.
    static bool available();

    const QList<Mapping> &mappings() const { return m_mappings; }
    // The window's frame at its last mapping; a null rectangle where it was
    // not mapped.
    QRect lastOf(const QWidget *window) const;
    // The frame of the window that the X server has now.
    static QRect frameNow(const QWidget *window);

    // Waits until the window manager has carried out every move and resize
    // the program asked of it so far, and the program has taken in the
    // manager's answers: until then a window's size may be one that an
    // earlier request gave it, on a busy machine for a while. The manager
    // handles requests in order, so its answer to a request made after them
    // (the frame extents of a window of the test's own) comes after theirs.
    // At once where no manager runs; false where the manager never answered.
    static bool managerCaughtUp();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override;

private:
    QList<Mapping> m_mappings;
};

} // namespace testsupport
