// The notification titles and the few other texts that the whole program
// shares through GlobalMethods (key "GlobalMethods.<name>").
//
//     GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), message);
#pragma once

#include "app/core/localized.h"

// K_TEXT for a namespace: inline, so that a file that uses only some of
// the texts compiles without warnings.
#define GLOBALMETHODS_TEXT(Name, English)                                     \
    inline QString Name() { return Localized::text("GlobalMethods", #Name, English); }

namespace GlobalMethods {

// Titles of notifications
GLOBALMETHODS_TEXT(kGrowlError, "Error")
GLOBALMETHODS_TEXT(kGrowlSuccess, "Success")
GLOBALMETHODS_TEXT(kGrowlUpdateCheck, "Check for update")
GLOBALMETHODS_TEXT(kGrowlPaused, "Upload Paused")
GLOBALMETHODS_TEXT(kGrowlOrderDeleted, "Order Deleted")
GLOBALMETHODS_TEXT(kGrowlFilesRenamed, "Files to be Renamed")
GLOBALMETHODS_TEXT(kGrowlSessionCompleted, "Session Completed")

// Messages. kCouldNotApplyGlobally ends in two blanks; kRejectionReason
// follows it directly.
GLOBALMETHODS_TEXT(kGrowlDuplicateFound,
       "Your order contains identically-named files.  They will be renamed for this order.")
GLOBALMETHODS_TEXT(kCouldNotApplyGlobally, "This order could not be applied to all files:  ")
GLOBALMETHODS_TEXT(kRejectionReason, "Only jpegs are accepted for this service.")

// Heading of the ship-to block of the run sheet
GLOBALMETHODS_TEXT(kShipTo, "Ship To:")
// The language folder of the help page "readme.html" in the resources folder
GLOBALMETHODS_TEXT(kmyReadMeFolder, "English")

} // namespace GlobalMethods

#undef GLOBALMETHODS_TEXT
