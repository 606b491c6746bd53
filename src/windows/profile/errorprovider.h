// Error marks on the fields of a window (the profile window's
// ValidationErrorNotifier, the ship-to dialog's ErrorProvider1).
//
// ShowError puts a small error sign on a field: inside a text field at its
// leading or trailing end (so that it never covers a caption beside the
// field), beside any other control. The sign's tool tip, and the field's
// accessible description, carry the message. A field has at most one mark:
// a new ShowError replaces its message. The mark goes by itself as soon as
// the field's text changes (the customer is correcting it); the windows
// never remove a mark themselves.
//
// GUI thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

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

private:
    void removeMark(const QWidget *source);

    struct Mark {
        QPointer<QWidget> field;
        QPointer<QObject> sign; // the QAction inside a text field, or a QLabel beside another control
        QString message;
    };
    QHash<const QWidget *, Mark> m_marks;
};
