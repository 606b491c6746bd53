// Stand-in for the order-entry panel (MainContainer) until the order-entry
// subsystem sets MainHooks::newMainContainer: the panel's controls that the
// main window sets, the PO field, the delivery and destination menus (rows
// from the price list's "Delivery" and "Destination" after the design row),
// the ready-to-send check (busy, no images, an image without an order) and
// the price summary. Choosing and committing services, the ship-to address
// window and the payment are not part of it.
#pragma once

#include "app/core/localized.h"
#include "windows/main/maincontainerkind.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QuantityButtonClass;

class MainContainerStandin : public QWidget, public MainContainerKind {
    Q_OBJECT
public:
    explicit MainContainerStandin(QWidget *parent);

    QWidget *widget() override { return this; }
    void CheckForLegalOrder() override;
    void PrintOrderSummary() override;
    void HoldOrderEntry(bool held) override;
    QLineEdit *QuantityField() override;
    QAbstractButton *AutoQuitButton() override;
    QAbstractButton *SpecialInstructionsButton() override;
    AcceptButtonClass *clearbutton() override { return m_clear; }
    QAbstractButton *AcceptButton(int index) override;
    QAbstractButton *UploadButton() override;
    QAbstractButton *POCheck() override;
    QLineEdit *POfield() override { return m_poField; }
    QComboBox *ShipMenu() override { return m_shipMenu; }
    QComboBox *AddressMenu() override { return m_addressMenu; }

    void ShipMenu_Change();
    void AddressMenu_Change();

    // The status line of the ready-to-send check.
    QLabel *ThumbsUp() const { return m_status; }
    // The price summary: one row per summary line, then the total.
    QListWidget *SummaryList() const { return m_summary; }

    K_TEXT(MainContainer, kPleaseWaitWhilePreviewsRender, "Please wait while previews finish rendering...")
    K_TEXT(MainContainer, kNoFilesChosen, "Not ready to upload.  No files are chosen.")
    K_TEXT(MainContainer, kReadyToSend, "Ready to send.")
    K_TEXT(MainContainer, kOrderIncomplete, "Every image needs an order before you can upload.")
    K_TEXT(MainContainer, kAutoQuit, "Quit when uploads are finished.")
    K_TEXT(MainContainer, kSpecialInstructions, "Special Instructions")
    K_TEXT(MainContainer, kClear, "Clear")
    K_TEXT(MainContainer, kUpload, "Upload")
    K_TEXT(MainContainer, kTotal, "Total")
    K_TEXT(MainContainer, kUsePO, "Use PO/Job#")
    K_TEXT(MainContainer, kDelivery, "Delivery:")
    K_TEXT(MainContainer, kDestination, "Destination:")

private:
    void showStatus(const QString &text, const QColor &colour);

    QuantityButtonClass *m_quantity;
    QCheckBox *m_autoQuit;
    QPushButton *m_special;
    AcceptButtonClass *m_clear;
    QPushButton *m_accept[2];
    QPushButton *m_upload;
    QLabel *m_status;
    QListWidget *m_summary;
    QCheckBox *m_poCheck;
    QLineEdit *m_poField;
    QComboBox *m_shipMenu;
    QComboBox *m_addressMenu;
};
