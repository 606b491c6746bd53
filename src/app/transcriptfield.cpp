#include "app/transcriptfield.h"

#include "app/core/transcript.h"

#include <QScrollBar>
#include <QTextCursor>

TranscriptField::TranscriptField(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(false);
    // Read at creation: everything handed out so far; what is still on its
    // way comes through Update(), neither missed nor shown twice.
    Event_Open();
}

void TranscriptField::Event_Open() { Update(Transcript::instance()->shownText()); }

void TranscriptField::Update(const QString &text)
{
    if (!text.isEmpty()) {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    scrollToEnd();
    viewport()->update();
}

void TranscriptField::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TranscriptField::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    scrollToEnd();
}
