// The text view of the server transcript window. On creation it shows the
// transcript of the run so far; the window then hands it each newly
// written piece through Update(), which appends it and keeps the newest
// text in view. Nothing is ever trimmed or dropped.
//
// GUI thread only: the transcript's writers never touch the field.
#pragma once

#include <QPlainTextEdit>

class TranscriptField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TranscriptField(QWidget *parent = nullptr);

    // Appends the text unchanged (no line break added), scrolls to the end
    // and redraws; an empty text still scrolls and redraws.
    void Update(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Shows the transcript as far as it was handed out to the windows
    // (Transcript::shownText()); the rest follows through Update().
    void Event_Open();
    void scrollToEnd();
};
