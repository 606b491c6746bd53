#include "ordertestsupport.h"

#include "order/runsheet.h"

using namespace ordertest;

class RunSheet : public OrderTest {};

TEST_F(RunSheet, WholeOrderReadsExactly)
{
    app->PurchaseOrder = "PO-17";
    app->GlobalOrder = "Quantity:  1\nPhoto Print\n4x6\nGlossy\n---\n";
    app->GlobalInstructions = "Colour correct all.";
    GlobalMethods::dropShipAddress = "Name:  Ann\nCity:  Oslo\n";
    auto a = line("a.jpg");
    a->OrderForThisFile = "Quantity:  2\nCanvas\n11x14\n---\n";
    a->Details = "Crop tight.";
    auto b = line("b.jpg");
    auto c = line("c.jpg");
    c->Details = "Only instructions.";
    GlobalMethods::AppendOrderLine(a);
    GlobalMethods::AppendOrderLine(b);
    GlobalMethods::AppendOrderLine(c);
    CalculateOrder::Summarize("1000", "Photo_Print", "4x6", 3, false);
    CalculateOrder::Summarize("2", "Canvas", "11x14", 1, false);
    CalculateOrder::Summarize("1", "Photo_Print", "5x7", 1, false);
    CalculateOrder::Summarize("1", "Photo_Print", "30x40", 1, false);

    EXPECT_EQ(GlobalMethods::CreateRunSheet(),
              "PO/Job Number:  PO-17\n"
              "\nShip To:\nName:  Ann\nCity:  Oslo\n\n"
              "Totals for this order:\n\n"
              "3000:  Photo Print 4x6 @ 0.35\n\t=1,050.00\n---\n\n"
              "2:  Canvas 11x14 @ 69.00\n\t=138.00\n---\n\n"
              "1:  Photo Print 5x7 @  1.25\n\t=1.25\n---\n\n"
              "1:  Photo Print 30x40 @ 0\n\t=0.00\n---\n\n"
              "\nApproximate Total Sale:  1,189.25\n\n"
              "The following services are applied to ALL FILES IN THE ORDER:\n\n"
              "Quantity:  1\nPhoto Print\n4x6\nGlossy\n---\n\n\n"
              "Special Instructions for ALL FILES IN THE ORDER:\nColour correct all.\n\n"
              "Specific services and/or specific instructions are listed by file name:\n"
              "********\n\na.jpg\nQuantity:  2\nCanvas\n11x14\n---\n\n"
              "Special Instructions:  \n\nCrop tight.\n"
              "********\n\nc.jpg\nSpecial Instructions:  \n\nOnly instructions.\n"
              "\n\nComplete list of all files in this upload folder:\n\n"
              "| a.jpg | b.jpg | c.jpg ");
}

TEST_F(RunSheet, EmptyOrderGivesTheShortForm)
{
    EXPECT_EQ(GlobalMethods::CreateRunSheet(),
              "PO/Job Number:  \n"
              "Totals for this order:\n\n"
              "\nApproximate Total Sale:  0.00\n\n"
              "Specific services and/or specific instructions are listed by file name:\n"
              "\n\nComplete list of all files in this upload folder:\n\n");
}

TEST_F(RunSheet, AGreetingAloneStillReachesTheLab)
{
    auto card = line("card.jpg");
    card->CustomTypesetting = "##### Custom Greeting #####\n\nHappy days\n\n#####";
    GlobalMethods::AppendOrderLine(card);
    const QString sheet = GlobalMethods::CreateRunSheet();
    EXPECT_TRUE(sheet.contains("********\n\ncard.jpg\nSpecial Instructions:  \n\n"
                               "##### Custom Greeting #####\n\nHappy days\n\n#####\n"))
        << qPrintable(sheet);
}

TEST_F(RunSheet, TotalIsTheUnroundedSumFormattedOnce)
{
    // Each line prints 0.01; the sum of the unrounded totals is 0.02.
    GlobalMethods::RunSheetInput in;
    for (const char *item : {"a", "b", "c"})
        in.summary.append({1, "Print", item, "0.005"});
    const QString sheet = GlobalMethods::CreateRunSheet(in);
    EXPECT_EQ(sheet.count("\t=0.01\n"), 3);
    EXPECT_TRUE(sheet.contains("Approximate Total Sale:  0.02\n")) << qPrintable(sheet);

    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    in.summary = {{1234, "Print", "a", "1.5"}};
    EXPECT_TRUE(GlobalMethods::CreateRunSheet(in).contains("\t=1,851.00\n"));
    QLocale::setDefault(QLocale::c());
}
