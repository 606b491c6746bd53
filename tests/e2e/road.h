// One road of an order, as the end-to-end test and the customer it plays in
// a child process both read it: the road's folder holds "road.json" (what
// the customer enters), the customer's home, the images, and what the
// customer writes down on the way (the run sheet handed to the upload, the
// order's folder name, the transcript).
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace e2e {

// The argument that makes the test executable play the customer.
inline constexpr char kPhaseArgument[] = "--e2e-phase";
// Phases: the first start up to the upload of an order, and a later start
// that answers the prompt about unfinished uploads. Once the test writes
// kPauseFile, the first start's customer presses Pause in the upload
// window, checks the notice of the pause when the window has closed, and
// closes the main window.
inline constexpr char kOrderPhase[] = "order";
inline constexpr char kResumePhase[] = "resume";
// A later start that only opens the main window and waits until "Temp" is
// empty and no upload window is open (it answers the prompt about
// unfinished uploads with OK, should it come), then ends the program.
inline constexpr char kRestartPhase[] = "restart";
// A later start whose resumed card order asks for the card's code: the
// customer leaves the payment window open (noting kCardWindowFile) until
// the test ends the program with a signal.
inline constexpr char kCardWindowPhase[] = "card-window";
// A copy of the program that later starts hand their documents to: it
// enters the profile (once the test has written kProfileGoFile, should the
// profile window come), shows the main window and writes down what it
// lists; it minimizes its main window when the test writes kMinimizeFile,
// and runs until the test ends it with a signal.
inline constexpr char kHostPhase[] = "host";
// A later start on the data folder of a running copy, with documents (the
// arguments after the phase): it must hand them over and end.
inline constexpr char kSecondPhase[] = "second";
// The environment variable naming the road's folder in a phase.
inline constexpr char kRoadVariable[] = "LUMBREL_E2E_ROAD";
// The environment variable naming the process among the road's processes
// (its transcript and the host's notes carry it); the phase when unset.
inline constexpr char kLabelVariable[] = "LUMBREL_E2E_LABEL";
// Set to a folder: every window the road passes is saved there as a PNG.
inline constexpr char kScreenshotsVariable[] = "LUMBREL_E2E_SCREENSHOTS";

struct Road {
    QString name;          // "ftp", "sftp": file names of screenshots and notes
    QString imageFolder;   // the folder the customer lists
    QString company;       // the profile's company: the order folders' names begin with it
    QString email;         // the customer's address, the confirmation's copy goes there
    QString priceSheetKey; // typed in the profile window
    bool card = false;     // pays by card, else COD
    bool quitWhenDone = false; // ticks "Quit when uploads are finished."
    // What the customer types.
    QString greeting;
    QString instructionsThisImage;
    QString instructionsAllImages;
    QString cardType; // as the payment window's popup names it
    QString cardNumber;
    QString cardExpiry;
    QString cardCode;
    // The lab's public-address page for this road's upload; empty: the
    // configuration's.
    QString ipAddressPage;

    QJsonObject toJson() const
    {
        return {{"name", name}, {"imageFolder", imageFolder}, {"company", company}, {"email", email},
                {"priceSheetKey", priceSheetKey}, {"card", card}, {"quitWhenDone", quitWhenDone},
                {"greeting", greeting}, {"instructionsThisImage", instructionsThisImage},
                {"instructionsAllImages", instructionsAllImages}, {"cardType", cardType}, {"cardNumber", cardNumber},
                {"cardExpiry", cardExpiry}, {"cardCode", cardCode},
                {"ipAddressPage", ipAddressPage}};
    }
    static Road fromJson(const QJsonObject &o)
    {
        Road r;
        r.name = o.value("name").toString();
        r.imageFolder = o.value("imageFolder").toString();
        r.company = o.value("company").toString();
        r.email = o.value("email").toString();
        r.priceSheetKey = o.value("priceSheetKey").toString();
        r.card = o.value("card").toBool();
        r.quitWhenDone = o.value("quitWhenDone").toBool();
        r.greeting = o.value("greeting").toString();
        r.instructionsThisImage = o.value("instructionsThisImage").toString();
        r.instructionsAllImages = o.value("instructionsAllImages").toString();
        r.cardType = o.value("cardType").toString();
        r.cardNumber = o.value("cardNumber").toString();
        r.cardExpiry = o.value("cardExpiry").toString();
        r.cardCode = o.value("cardCode").toString();
        r.ipAddressPage = o.value("ipAddressPage").toString();
        return r;
    }
};

// The customer's notes in the road's folder.
inline constexpr char kRoadFile[] = "road.json";
inline constexpr char kRunSheetFile[] = "runsheet.txt";     // the run sheet the upload window got
inline constexpr char kOrderFolderFile[] = "folder.txt";    // the order's working-folder name
inline constexpr char kCardWindowFile[] = "cardwindow.txt"; // the payment window asks for the code
inline constexpr char kPauseFile[] = "pause.txt";           // the test: press Pause now
inline constexpr char kTranscriptPrefix[] = "transcript-";  // + label + ".txt", written as it grows
// The notes of a process, each + "-" + label + ".txt":
inline constexpr char kHandedOverNote[] = "handed-over";    // the start handed over and ended
inline constexpr char kProfileOpenNote[] = "profile-open";  // the host's profile window is up
inline constexpr char kProfileGoNote[] = "profile-go";      // the test: enter the profile now
inline constexpr char kWaitingNote[] = "waiting";           // what waited while the profile was up
inline constexpr char kReadyNote[] = "ready";               // the host's main window is shown (its pid)
inline constexpr char kListedNote[] = "listed";             // the host's list once settled, then "shown"/"minimized"
inline constexpr char kMinimizeNote[] = "minimize";         // the test: minimize the main window
inline constexpr char kMinimizedNote[] = "minimized";       // the host's main window is minimized
inline QString noteFile(const char *note, const QString &label) { return QStringLiteral("%1-%2.txt").arg(QLatin1String(note), label); }

// The customer's part of the test (phases.cpp): plays one phase and returns
// the process's exit code.
int runPhase(int &argc, char **argv, const QString &phase);

} // namespace e2e
