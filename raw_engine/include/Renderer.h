// The Renderer: develops a rectangle of a raw sensor mosaic into 16-bit
// Cr, Cb, Y (4:4:4) and/or 8-bit R, G, B through the clocked chip model and
// the post-processor, with progress, cancel and completion events.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace voxa_tavik {

class Adjuster;
class Delegate;

// The request of one rendering. Every member is zero after construction;
// nothing is owned.
class Parameter {
public:
    typedef void (*Callback)(Parameter*);

    Parameter();
    virtual ~Parameter();
    virtual void OnEvent(int) {}

    Adjuster* m_pAdjuster;       // working curve table and register image are used
    const uint8_t* m_pRawData;   // width x height big-endian 16-bit samples
    int32_t m_width;
    int32_t m_height;
    int32_t m_left;              // crop rectangle, inclusive
    int32_t m_top;
    int32_t m_right;
    int32_t m_bottom;
    int32_t m_offsetX;           // column / row of the buffer's first sample (0)
    int32_t m_offsetY;
    uint16_t* m_pCrCbY;          // may be null: Cr, Cb, Y per pixel, stride width x 3
    uint8_t* m_pRGB;             // may be null: R, G, B per pixel, stride width x 3
    Delegate* m_pDelegate;       // may be null
    Callback m_pfnBegin;         // each may be null
    Callback m_pfnProgress;
    Callback m_pfnCancelled;
    Callback m_pfnCompleted;
    Callback m_pfnEnd;
};

// Observer of a rendering; called in the rendering thread. Not deleted
// through this interface.
class Delegate {
public:
    virtual void Begin(Parameter* p) = 0;
    virtual void Progress(Parameter* p) = 0;
    virtual void Cancelled(Parameter* p) = 0;
    virtual void Completed(Parameter* p) = 0;
    virtual void End(Parameter* p) = 0;

protected:
    ~Delegate() {}
};

class Renderer {
public:
    // GetStatus: the outcome of the last Render (ran means completed or
    // cancelled). GetCancelResult: 0, or kCancelIdle after a Cancel while
    // nothing was rendering. The values are the interface: never renumbered.
    enum Status : int32_t {
        kStatusRan = 0,
        kStatusBusy = 1,
        kStatusNoParameter = 2,
        kStatusNoRawData = 3,  // also: a mosaic or crop too small to develop
        kStatusNoAdjuster = 4,
        kStatusNoCurves = 5,
        kStatusNoRegisters = 6,
        kCancelIdle = 7,
    };
    static constexpr int32_t kMaxWidth = 4016;
    static constexpr int32_t kMaxHeight = 2640;

    Renderer();
    virtual ~Renderer();

    // Develops p's crop rectangle in the calling thread; the outcome is in
    // GetStatus and the events. Writes register 28 (the feed line length) of
    // p->m_pAdjuster's working register image, so renderings that run at the
    // same time need their own Adjuster copies. Only the pixels WrittenArea
    // names are written (never one outside p's crop rectangle, so renders of
    // neighbouring rectangles may run at the same time on one buffer); the
    // buffers, the mosaic and the Adjuster stay the caller's. A mosaic narrower than 18 or
    // lower than 10 photosites, or an empty crop, gives kStatusNoRawData and no
    // event. An exception (a failed allocation, a throwing callback) leaves
    // the Renderer idle and propagates to the caller.
    virtual void Render(Parameter* p);
    // Any thread: stops a running rendering before its next row, or sets the
    // cancel result to 7 when nothing is rendering.
    virtual void Cancel();
    virtual int32_t IsCancelRequested();
    virtual int32_t IsRunning();
    virtual void SetRunning(int32_t running);
    virtual int32_t GetStatus() const { return m_status.load(std::memory_order_relaxed); }
    virtual int32_t GetCancelResult() const { return m_cancelResult.load(std::memory_order_relaxed); }
    virtual int32_t GetProgress() const { return m_progress.load(std::memory_order_relaxed); }
    virtual int32_t GetCurrentLine() const { return m_currentLine.load(std::memory_order_relaxed); }
    // Hooks, called before the Parameter's callbacks and the Delegate.
    virtual int32_t OnBegin(Parameter*) { return 0; }
    virtual int32_t OnProgress(Parameter*) { return 0; }
    virtual int32_t OnCancelled(Parameter*) { return 0; }
    virtual int32_t OnCompleted(Parameter*) { return 0; }
    virtual int32_t OnEnd(Parameter*) { return 0; }
    virtual void Lock();
    virtual void Unlock();

    // The crop rectangle a Render of p develops, after the Renderer's own
    // rounding and clamps (left and top even, right and bottom odd, inside the
    // margins). False where Render would give status 3 for the geometry.
    static bool DevelopedCrop(const Parameter& p, int32_t* left, int32_t* top, int32_t* right,
                              int32_t* bottom);
    // The part of the output buffers a Render of p writes (inclusive bounds):
    // the developed crop's columns and the rows it produces (which stop two
    // rows short of the crop where the crop meets the mosaic's top or bottom
    // margin), both limited to p's own crop rectangle: the rounding to even
    // and odd bounds widens what is developed, not what is written.
    // Everything else of the buffers keeps what it held. False when a Render
    // of p writes nothing.
    static bool WrittenArea(const Parameter& p, int32_t* left, int32_t* top, int32_t* right,
                            int32_t* bottom);
    // The part of the output buffers a Render of a whole mosaic of width x
    // height photosites writes (inclusive bounds): WrittenArea of a crop
    // rectangle that is the whole mosaic. False, the bounds left as they
    // were, when the engine cannot develop a mosaic of that size whole:
    // wider than kMaxWidth or higher than kMaxHeight (Render takes such a
    // mosaic as one of its largest size, read with that row length, so part
    // of it would never develop), or too small for any pixel to be written.
    // Asks only about the size: no mosaic, buffer or Adjuster is needed.
    static bool WholeMosaicWrittenArea(int32_t width, int32_t height, int32_t* left, int32_t* top,
                                       int32_t* right, int32_t* bottom);

    // The name the framework uses for GetCancelResult.
    int32_t GetCancelStatus() const { return GetCancelResult(); }

    // One output pixel's 8-bit R, G, B from its 16-bit Cr, Cb, Y: y = Y >> 8,
    // u = (Cb >> 8) - 128, v = (Cr >> 8) - 128; R = y + 359 v / 256,
    // G = y + (-88 u - 183 v) / 256, B = y + 454 u / 256, each division
    // truncating toward zero, each result clamped to 0..255.
    static void CrCbYToRgb(uint16_t cr, uint16_t cb, uint16_t y, uint8_t* rgb) {
        const int32_t l = y >> 8, u = (cb >> 8) - 128, v = (cr >> 8) - 128;
        rgb[0] = Clamp255(l + (359 * v) / 256);
        rgb[1] = Clamp255(l + (-88 * u - 183 * v) / 256);
        rgb[2] = Clamp255(l + (454 * u) / 256);
    }

private:
    static uint8_t Clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

    Renderer(const Renderer&);
    Renderer& operator=(const Renderer&);


    std::atomic<int32_t> m_status;
    std::atomic<int32_t> m_cancelResult;
    std::atomic<int32_t> m_progress;
    std::atomic<int32_t> m_currentLine;
    std::atomic<int32_t> m_running;
    std::atomic<int32_t> m_cancelRequested;
    std::mutex m_mutex;
};

} // namespace voxa_tavik
