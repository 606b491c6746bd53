// A stand-in upload window for tests that need only the hand-off of an
// order: it keeps the order and counts as an open upload window for its
// folder while it exists, as the upload window does. It sends nothing.
//
//     HandedOver::Register();                 // the order model's factory
//     ... start or resume an upload ...
//     const UploadHandOff &sent = HandedOver::windows()[0]->handOff();
#pragma once

#include "app/core/globalmethods.h"
#include "order/uploadhandoff.h"

#include <QApplication>
#include <QList>
#include <QWidget>

class HandedOver : public QWidget {
public:
    explicit HandedOver(const UploadHandOff &handOff) : m_handOff(handOff)
    {
        GlobalMethods::UploadWindowOpened(m_handOff.workingFolder);
    }
    ~HandedOver() override { GlobalMethods::UploadWindowClosed(m_handOff.workingFolder); }
    const UploadHandOff &handOff() const { return m_handOff; }

    // Each hand-off opens one, shown.
    static void Register()
    {
        GlobalMethods::setUploadWindowFactory([](const UploadHandOff &handOff) { (new HandedOver(handOff))->show(); });
    }
    static QList<HandedOver *> windows()
    {
        QList<HandedOver *> found;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *upload = dynamic_cast<HandedOver *>(window))
                found << upload;
        return found;
    }

private:
    UploadHandOff m_handOff;
};
