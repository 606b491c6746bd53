/*
 * Keeps one program-wide flag, created on first use, and emits changed() only when a call really
 * flips it.
 */
#include "labdata/labcontact.h"

LabContact *LabContact::instance()
{
    static LabContact contact;
    return &contact;
}

void LabContact::unanswered() { set(true); }

void LabContact::answered() { set(false); }

void LabContact::set(bool fromLastStart)
{
    if (m_fromLastStart == fromLastStart)
        return;
    m_fromLastStart = fromLastStart;
    emit changed();
}
