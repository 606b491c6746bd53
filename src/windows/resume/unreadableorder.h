// An unfinished order whose order form no longer deciphers with the lab's
// current key (the lab changed it), one of whose pictures cannot be sent
// (it is empty or no picture any more), or whose order data still read as
// an order but are not as they were written: it cannot be resumed, and
// asking again at every start helps nobody. The customer is asked what
// becomes of it, under a title that names what failed:
//   Reload Order  its saved order goes into the main window, to be sent
//                 again as a new order (with a form in the current key,
//                 without the picture); its working folder stays in
//                 "Temp" until the order is kept elsewhere (handed to an
//                 upload or saved, GlobalMethods::
//                 ReloadedOrderKeptElsewhere), and the main window counts
//                 it as not saved, so quitting asks;
//   Cancel Order  it is removed from the lab server and then from "Temp",
//                 as the interrupted-uploads window's Cancel Order does.
// Neither is asked again while the order is back in the main window. A
// failure (the import, the server's removal) keeps the folder and says why.
//
// Registered as the resume's handler (GlobalMethods::
// setOrderFormOtherKeyHandler) by BackBurner::RegisterHooks. GUI thread
// only.
#pragma once

#include "app/core/localized.h"
#include "order/uploadhandoff.h"
#include "windows/resume/orderdeletion.h"

#include <QObject>
#include <QString>
#include <functional>

class QTimer;
class QWidget;

class UnreadableOrder : public QObject {
    Q_OBJECT
public:
    // Undecided: the question was closed without a choice (the program
    // quits); it is asked again at the next resume.
    enum class Choice { Reload, Cancel, Undecided };
    // The question; the default shows it as a modal message box over the
    // main window (tests answer it).
    static std::function<Choice(QWidget *parent, const QString &title, const QString &text)> ask;

    // The resume's handler: asks about the order in workingFolder (why: the
    // resume's sentence, stop: what failed) and carries out the choice. One
    // question per folder at a time.
    static void Handle(const QString &workingFolder, const QString &why, GlobalMethods::ResumeStop stop);

    // Whether a choice is still being carried out (for tests).
    static bool busy();

    K_TEXT(UnreadableOrder, kTitle, "Order Form Cannot Be Read")
    K_TEXT(UnreadableOrder, kPictureTitle, "Picture Cannot Be Sent")
    K_TEXT(UnreadableOrder, kDataTitle, "Order Data Changed")
    K_TEXT(UnreadableOrder, kChoice,
           "\"Reload Order\" brings the order back into the main window, to be sent again.  \"Cancel Order\" deletes it from the lab server and from this computer.")
    // %1 the order's folder name
    K_TEXT(UnreadableOrder, kReloaded,
           "The order \"%1\" is back in the main window, to be sent again. It stays among the incomplete uploads until it is sent or saved.")
    K_TEXT(UnreadableOrder, kNotReloaded,
           "The order \"%1\" could not be brought back into the main window; it has been kept.")

private:
    UnreadableOrder(const QString &workingFolder, Choice choice);
    ~UnreadableOrder() override;
    void start();
    // What the removal was told of its hold on the order's folder.
    void folderAnswered(bool held, GlobalMethods::OrderFolderWork heldBy);
    void refused(GlobalMethods::OrderFolderWork heldBy);
    void tick();
    void finish();
    // At a quit: a removal from the server under way stops at once, its
    // line cut, and the order's hold is given up once its worker has ended
    // (the quit waits for that).
    void stopForQuit();

    const QString m_folder;
    const Choice m_choice;
    QTimer *m_timer = nullptr;
    DeletionFTP m_deletion;
    bool m_importing = false;
    bool m_removing = false;
    GlobalMethods::OrderFolderHold m_hold = 0; // the removal's hold on the order's folder
    qsizetype m_linesBefore = 0;
};
