// Error marks on the fields of a window (the profile window's
// ValidationErrorNotifier, the ship-to dialog's ErrorProvider1).
//
// ShowError puts a small error sign on a field: inside a text field at its
// leading or trailing end (so that it never covers a caption beside the
// field), beside any other control. The sign's tool tip, and the field's
// accessible description, carry the message, and the message shows as text
// right under the field's row, from the row's caption to the field's end
// (one line of text for all marked fields of a row): the form makes room
// for it, moving what stands below. A field has at most one mark: a new
// ShowError replaces its message. The mark and its message go by
// themselves as soon as the field's text changes (the customer is
// correcting it), and the form gives back the room they took; the windows
// never remove a mark themselves.
//
// GUI thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

class ErrorProvider : public QObject {
    Q_OBJECT
public:
    explicit ErrorProvider(QObject *parent = nullptr);
    ~ErrorProvider() override;

    // Marks source with message. placementToLeft: the sign stands at the
    // field's leading end (else its trailing end); centerVertically: beside
    // a control that is no text field, the sign is centred on its height
    // (else aligned with its top).
    void ShowError(QWidget *source, const QString &message, bool centerVertically, bool placementToLeft);

    // Whether the field carries a mark, and its message (empty without one).
    bool hasError(const QWidget *source) const;
    QString errorMessage(const QWidget *source) const;
    // The text under the field's row that shows its message; nullptr when
    // the field has no mark.
    QLabel *messageLabel(const QWidget *source) const;

private:
    void removeMark(const QWidget *source);
    // Shows the messages of the row's marked fields in the row's label.
    void showRow(qsizetype row);

    struct Mark {
        QPointer<QWidget> field;
        QPointer<QObject> sign; // the QAction inside a text field, or a QLabel beside another control
        QString message;
        qsizetype row = -1;
    };
    // One line of message text under a row of the form.
    struct Row {
        QPointer<QWidget> form;
        int top = 0;
        int bottom = 0;
        QPointer<QLabel> label;
        QList<const QWidget *> fields;
    };
    QHash<const QWidget *, Mark> m_marks;
    QList<Row> m_rows;
};
