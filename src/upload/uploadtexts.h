// The upload window's texts, looked up under "UploadWindow.<name>". They
// live here, apart from the window, because the upload worker and the order
// form use them too; the window class derives from UploadWindowTexts, so
// they read as UploadWindow::kTitle() there.
//
// Fragments that are joined to numbers and names carry their own blanks.
#pragma once

#include "app/core/localized.h"

struct UploadWindowTexts {
    K_TEXT(UploadWindow, kUploadSize, "Total to upload:")
    // Named for the state in which they show: kHideTriangle while the
    // details are hidden offers to show them.
    K_TEXT(UploadWindow, kHideTriangle, "Show Order Details")
    K_TEXT(UploadWindow, kShowTriangle, "Hide Order Details")
    // Followed directly by the window's place in the queue.
    K_TEXT(UploadWindow, QueueNotice, "Waiting my turn.  I am upload #")
    K_TEXT(UploadWindow, kTitle, "Uploading Order")
    K_TEXT(UploadWindow, kStatus, "Status")
    K_TEXT(UploadWindow, kEmailNotice, "E-mailing alert to lab...")
    K_TEXT(UploadWindow, kPreviewPlaceHolder, "Preview Image Not Drawn")
    K_TEXT(UploadWindow, kPause, "Pause")
    K_TEXT(UploadWindow, kPauseMessage, "Pause the order to finish later.  The partial upload stays on the server.")
    K_TEXT(UploadWindow, kReassurance, "I was unable to email the lab, but your order was sent alright.")
    K_TEXT(UploadWindow, kGrowlPauseMessage,
           "Upload stopped, and disconnected.  The partial upload is still on the server.  It may be resumed from the point left off.")
    // A new order paused before any of it reached the server.
    K_TEXT(UploadWindow, kGrowlPausedBeforeSending,
           "Upload stopped before anything was sent.  The order is kept among the interrupted uploads (Window > Incomplete Uploads) and may be sent from there.")
    // A resumed order paused before this run sent anything or learned what the server holds.
    K_TEXT(UploadWindow, kGrowlPausedNothingMore,
           "Upload stopped before anything more was sent.  Whatever an earlier session sent is still on the server, and the upload may be resumed from the point left off.")
    K_TEXT(UploadWindow, kGrowlEmailSuccess, "E-mail notification to the lab was successful.")
    K_TEXT(UploadWindow, kGrowlUploadSuccessMessage, "Your order was successfully uploaded.")
    K_TEXT(UploadWindow, kCreatingOrderForm, "Creating Order Form...")
    // The order form
    K_TEXT(UploadWindow, kVEDEreraPlaced, "FTP Order Placed")
    K_TEXT(UploadWindow, kLogonFromIP, "Logon from IP ")
    K_TEXT(UploadWindow, kByLumbrel, " by Lumbrel ")
    K_TEXT(UploadWindow, kFiles, " files ")
    K_TEXT(UploadWindow, kFile, " File ")
    K_TEXT(UploadWindow, kThereShouldBe, "There should be ")
    K_TEXT(UploadWindow, kInThisOrderFolder, "in this order folder.")
    K_TEXT(UploadWindow, kFolderName, "The name of the folder enclosing this order is ")
    // "Sending file 3 of 12"
    K_TEXT(UploadWindow, kSendingNotice1, "Sending file ")
    K_TEXT(UploadWindow, kSendingNotice2, " of ")
    // "Contacting " + the lab's company + " Server…"
    K_TEXT(UploadWindow, kLoggingInto, "Contacting ")
    K_TEXT(UploadWindow, kServer, " Server\u2026")
    K_TEXT(UploadWindow, kSendingOrderForm, "Sending Order Form\u2026")
    // Follows the program's name directly.
    K_TEXT(UploadWindow, kGrowlAutoQuitMessage, " automatically quit after successfully completing all uploads.")
    K_TEXT(UploadWindow, kCustomLoginError, "Check your FTP account info with the lab.  Will use default settings.")
    K_TEXT(UploadWindow, kNetworkError,
           "There is a connection problem with the server right now.  This may be only temporary.   Please contact the lab if it persists.")
};
