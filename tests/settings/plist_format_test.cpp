#include "settings/plist.h"

#include <gtest/gtest.h>

TEST(PlistFormat, RoundTripSmoke)
{
    plist doc;
    doc.root()->SetString("Company", "Lab & Co <North>");
    doc.root()->SetBoolean("AutoUpdate", true);
    plist again;
    again.LoadData(doc.toData());
    EXPECT_FALSE(again.loadFailed());
    EXPECT_EQ(again.root()->GetString("company"), "Lab & Co <North>");
}
