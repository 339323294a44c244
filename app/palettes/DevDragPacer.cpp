// The pace of a slider drag's steps (see the header).
#include "DevDragPacer.h"

bool DevDragPacer::Step() {
    if (m_awaiting) {
        m_held = true;
        return false;
    }
    m_awaiting = true;
    return true;
}

bool DevDragPacer::WaitOver() {
    if (m_held) {
        m_held = false;
        m_awaiting = true;
        return true;
    }
    m_awaiting = false;
    return false;
}

void DevDragPacer::End() {
    m_awaiting = false;
    m_held = false;
}
