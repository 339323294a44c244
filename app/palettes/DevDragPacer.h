// DevDragPacer: the pace of a slider drag's steps. Each step develops the
// image again and drops the development the step before started; when the
// steps come faster than a development shows its first piece of picture
// (on a machine with few cores), the picture would stand still for as long
// as the drag goes on. So a step is applied while no picture is awaited; a
// step that comes while one is, is held (a newer one replaces it) and
// applied when the picture arrives or the wait runs out. The release of the
// knob is applied at once by the palette, whatever is held.
//
// Pure bookkeeping: the palette applies the slider's value, watches the
// picture and keeps the time. Main thread only.
#pragma once

class DevDragPacer {
public:
    // A step of the drag: true when it is applied now (a picture is then
    // awaited), false when it is held.
    bool Step();
    // The awaited picture arrived or the wait ran out: true when the held
    // step is applied now (and its picture awaited); false when nothing was
    // held (nothing is awaited any more).
    bool WaitOver();
    // The drag ended: nothing held, nothing awaited.
    void End();

    bool Awaiting() const { return m_awaiting; }
    bool Holding() const { return m_held; }

private:
    bool m_awaiting = false;
    bool m_held = false;
};
