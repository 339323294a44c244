// ZfViewDevelopment: the one view model behind every development palette
// (white balance, exposure, contrast, hue, saturation, sharpness, noise
// reduction, colour mode, special effect, tone curve, parameter pool). The
// palette manager makes one and hands it to every palette and to the
// tone-curve editor.
//
// It follows the active document (never one a batch run owns) and keeps a
// private copy of image 0's development parameters of the document it was
// last refreshed from; every getter answers from that copy. A setter that
// changes a value clones the document's own parameters, writes the value
// into the clone and executes a development command on the document; while
// a control is dragged the command is wrapped so that one drag is one undo
// entry (FinishEdit ends the drag). The command makes the controller post
// 20009, on which the copy is refreshed. The tone-curve editor edits the
// copy's curves in place and the view model carries them into the document
// the same way; it also keeps the order in which the four channel curves are
// drawn and the histogram drawn behind them.
//
// Threads: the palettes call on the main thread; notifications arrive on the
// dispatcher threads. m_cs guards the copy and the remembered preset. Lock
// order: a document's read lock before m_cs; m_cs is never held while a
// command executes, a prompt waits or a document lock is taken.
#pragma once

#include "ZfDevelopmentParameters.h"
#include "ZfHistogramImage.h"
#include "ZfPixelInformation.h"
#include "ZfView.h"

#include "XpString.h"
#include "XpSyncObject.h"
#include "XpToneCurve.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

// White-balance preset index (0 to 12) -> white-balance mode.
extern const int zfWhiteBalancePresetModes[13];
// White-balance mode (0 to 13) -> preset index.
extern const int zfWhiteBalanceModePresets[14];
// Special-effect pop-up index (0 to 5) -> effect mode.
extern const int zfSpecialEffectModes[6];

class ZfViewDevelopment : public ZfView {
public:
    // One tone-curve channel in the draw order: the curve's index in the
    // development parameters (0 red, 1 green, 2 blue, 3 Y) and the colour the
    // editor draws it in.
    struct orderData {
        int channelId;
        uint8_t red;
        uint8_t green;
        uint8_t blue;
    };

    // SetColorMode: the user did not confirm the change.
    static constexpr int kResultColorModeRefused = 0x8000;

    // Red, green, blue, Y in this order (red current); the histogram image
    // gets the four curves in the same order. No document, no copy, preset 4.
    ZfViewDevelopment();
    // Deletes the copy. Owners call Dispose instead (see ZfView).
    ~ZfViewDevelopment() override;

    // ---- Sliders (palette tags 6 to 18). Getters answer 0 without a copy or
    // without a current Adjuster in it. A setter does nothing without an
    // attached document, when the value equals its getter's, or when the
    // document's parameters cannot be cloned or have no current Adjuster;
    // otherwise it executes a wrapped (unfinished) command of its kind.

    // Kelvin: stored x 3000 + 6000, rounded half up; a stored value below
    // the range gives 0.
    unsigned GetColorTemperature() const;
    // Stores (kelvin - 6000) / 3000 and white-balance mode 2 (kind 10006).
    void SetColorTemperature(int kelvin);
    // trunc(stored x 500 + 500.5) - 500.
    int GetTemperatureAdjust() const;
    // Stores value / 500 (kind 10007).
    void SetTemperatureAdjust(int value);
    float GetColorRendering() const;
    void SetColorRendering(float value);
    float GetSaturation() const;
    void SetSaturation(float value);
    float GetContrast() const;
    void SetContrast(float value);
    // Stored x 2.
    float GetExposure() const;
    // Stores value x 0.5.
    void SetExposure(float value);
    float GetApConGain() const;
    void SetApConGain(float value);
    float GetOverShoot() const;
    void SetOverShoot(float value);
    float GetUnderShoot() const;
    void SetUnderShoot(float value);
    float GetThreshold() const;
    void SetThreshold(float value);
    float GetNrGain() const;
    void SetNrGain(float value);
    float GetNrRange() const;
    void SetNrRange(float value);
    float GetHue() const;
    void SetHue(float value);

    // The release of a control: with an attached, loaded document the
    // unfinished entry on top of its history becomes the command it wraps.
    void FinishEdit();

    // ---- White balance, grey point, special effect, colour mode.

    // Palette choice of the copy's white-balance mode: 1 -> 0, 2 -> 1,
    // 3 -> 2, 0 and 13 -> -1, any other -> 3; -1 without a copy or Adjuster.
    int GetWhiteBalanceMode() const;
    // Choice 0 (as shot) and 1 (colour temperature): a wrapped command of
    // kind 10006 when the mode changes; 2 (grey point): only the document's
    // grey pick becomes "chosen"; 3 (preset): the remembered preset's mode
    // as a finished command when it changes. Other choices do nothing.
    void SetWhiteBalanceMode(unsigned choice);
    // The preset index of a copy in a preset mode (4 to 12), else the
    // remembered preset; 4 without a copy or Adjuster.
    int GetWhiteBalancePreset() const;
    // Applies the preset's mode as a finished command of kind 10006 unless
    // the document is in that mode already. An index outside 0 to 12 does
    // nothing.
    void SetWhiteBalancePreset(int index);
    // The attached document's grey pick mode (zfGrayPickMode): area armed
    // (3) or point armed (2), none (0). Nothing (0) without a document.
    void StartGrayPick(bool area);
    void CancelGrayPick();
    int GetGrayPickMode() const;
    // White-balance mode 3 with the picked colour as the grey point: a
    // wrapped command of kind 10019, made without comparing. Nothing without
    // an attached, loaded document or without a colour.
    void SetGrayPointColor(const XpSharedPtr<ZfPickUpColorInformation>& color);
    // Pop-up index 0 to 5 of the copy's effect mode 1 to 6; -1 for any
    // other mode or without a copy or Adjuster.
    int GetSpecialEffect() const;
    // A finished command of kind 10022 with zfSpecialEffectModes[index];
    // nothing for an index outside 0 to 5 or equal to the current one.
    void SetSpecialEffect(int index);
    // The copy's colour modes, ascending; 0 without a document or copy.
    int GetColorModeCount() const;
    // The index-th of them; 0 when the index is not below the count.
    int GetColorModeAt(unsigned index) const;
    // The copy's current colour mode; 0 without a document or copy.
    int GetColorMode() const;
    // Asks the user (information prompt, Yes and No, suppressible) and
    // waits; Yes executes a colour-mode command. 0 when done or nothing to
    // do, kResultColorModeRefused for any other answer.
    [[nodiscard]] int SetColorMode(int colorMode);

    // ---- Notifications (see the .cpp for the table of codes). Returns 0.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;
    // The copy takes image 0's parameters of `document`, read under the
    // document's read lock. The first refresh makes the copy; later ones
    // assign to it, so what was handed out of it stays valid. Nothing for an
    // empty document.
    void RefreshParameters(const XpSharedPtr<ZfDocument>& document);

    // ---- Tone curves. The curves handed out are those of the copy: the
    // editor edits them in place and ApplyToneCurves carries them into the
    // document. They stay valid for the life of this object (a refresh
    // assigns new values to the same curves). Read and edit them through a
    // ToneCurveAccess, which holds off refreshes meanwhile; release it before
    // applying, committing, cancelling or resetting.

    // The front channel's curve; null unless an attached document is loaded
    // and a copy exists.
    XpToneCurve* GetCurrentToneCurve();
    // Channel 0 red, 1 green, 2 blue, 3 Y; null without a copy or for
    // another id.
    XpToneCurve* GetToneCurve(int channelId);
    // The curve of the channel at that position of the draw order (0 =
    // front); null without a copy or outside 0 to 3.
    XpToneCurve* GetToneCurveAt(int position);
    // The editor colour at that position; false (and nothing written)
    // outside 0 to 3.
    bool GetChannelColor(int position, uint8_t& red, uint8_t& green, uint8_t& blue) const;
    // 4 with an attached, loaded document, else 0.
    int GetChannelCount() const;
    // Brings the channel to the front of the draw order and of the
    // histogram's curves and redraws; nothing when it is in front already.
    void SelectToneCurveChannel(int channelId);
    // The current curve exists and has at most 8 points (so at most 9).
    bool CanAddToneCurvePoint();
    // The copy's four curves into the document as an unfinished command of
    // kind 10021, without comparing. Nothing without an attached, loaded
    // document or without a copy.
    void ApplyToneCurves();
    // Applies, then finishes the entry (the release of an edit).
    void CommitToneCurves();
    // Drops an unfinished tone-curve entry from the top of the history
    // without undoing it (a press and release that changed nothing).
    void CancelToneCurveEdit();
    // The current curve, or all four, back to the identity, committed as
    // one entry.
    void ResetCurrentToneCurve();
    void ResetAllToneCurves();

    // Holds m_cs for its lifetime, so that the curves it hands out are not
    // reassigned by a refresh while the editor reads or edits them. Main
    // thread; take no document lock and execute nothing while holding it.
    class ToneCurveAccess {
    public:
        explicit ToneCurveAccess(ZfViewDevelopment& view) : m_view(view), m_lock(&view.m_cs) {}
        XpToneCurve* GetCurrentToneCurve() { return m_view.GetCurrentToneCurve(); }
        XpToneCurve* GetToneCurveAt(int position) { return m_view.GetToneCurveAt(position); }
        bool CanAddToneCurvePoint() { return m_view.CanAddToneCurvePoint(); }
        ToneCurveAccess(const ToneCurveAccess&) = delete;
        ToneCurveAccess& operator=(const ToneCurveAccess&) = delete;

    private:
        ZfViewDevelopment& m_view;
        XpSingleLock m_lock;
    };
    ToneCurveAccess AccessToneCurves() { return ToneCurveAccess(*this); }

    // ---- The parameter pool of the configuration (main thread). Changes
    // stay in memory until the configuration is saved.
    int GetParameterPoolCount() const;
    // The entry (owned by the configuration); null outside the pool.
    ZfDevelopmentParameters* GetParameterPoolEntry(int index);
    // The document's whole parameter set under `name`, appended; nothing
    // without an attached document.
    void SaveToParameterPool(const XpString& name);
    // Nothing for an index not below the count.
    void DeleteParameterPoolEntry(unsigned index);
    // The entry's settings and curves into the current colour mode of the
    // document (the mode stays) as a finished command of kind 10023,
    // without comparing; nothing for an index not below the count.
    void ApplyParameterPoolEntry(unsigned index);

    // ---- The histogram drawn behind the tone-curve editor.
    // ZfHistogramImage::Resize: 0 or the pixmap's creation code.
    [[nodiscard]] int ResizeHistogram(int width, int height) { return m_histogramImage.Resize(width, height); }
    // The surface (owned by this object), null without one.
    ZfPixmapCache* GetHistogramPixmap();
    ZfHistogramImage& GetHistogramImage() { return m_histogramImage; }
    // True while the histogram shows a selection's histograms.
    bool ShowsSelectionHistogram() const { return m_selectionHistogram.load() != 0; }
    // Draws under the drawn document's read lock; nothing without an
    // attached document or a surface.
    void RedrawHistogram();
    void ClearHistogram();

    // The draw order, front (current channel) first. Main thread only.
    const std::list<orderData>& GetToneCurveOrders() const { return m_toneCurveOrders; }

    ZfViewDevelopment(const ZfViewDevelopment&) = delete;
    ZfViewDevelopment& operator=(const ZfViewDevelopment&) = delete;

private:
    // The curve of `channelId` in the copy; the caller holds m_cs.
    XpToneCurve* CopyCurve(int channelId);
    // An attached document that is loaded; empty otherwise.
    XpSharedPtr<ZfDocument> LoadedDocument() const;
    // Clone of image 0's parameters of `document`, owned by the caller;
    // null when there is none.
    static std::unique_ptr<ZfDevelopmentParameters> CloneOf(const XpSharedPtr<ZfDocument>& document);
    // Executes a development command of `kind` on `document` that takes
    // `target` over as its new state, wrapped when `unfinished`. The caller
    // holds no lock.
    static void Execute(const XpSharedPtr<ZfDocument>& document, int kind,
                        std::unique_ptr<ZfDevelopmentParameters> target, bool unfinished);
    // The copy's current Adjuster, or null; the caller holds m_cs.
    const voxa_tavik::Adjuster* CopyAdjuster() const;
    // A slider's stored float; 0 without a copy or Adjuster.
    float GetStored(float voxa_tavik::Adjuster::*field) const;
    // The setter rule once the value differs from the getter's: `stored`
    // written into a clone of the document's parameters (with
    // white-balance mode 2 for the colour temperature), executed unfinished.
    void SetStored(int kind, float voxa_tavik::Adjuster::*field, float stored);
    // Sets the attached document's grey pick mode under its write lock.
    void SetGrayPick(int mode);
    // The histogram source after an attach: the image whose selection is
    // active, else image 0's whole image.
    void ChooseHistogramSource(const XpSharedPtr<ZfDocument>& document);
    void ShowWholeImage(const XpSharedPtr<ZfDocument>& document);

    std::list<orderData> m_toneCurveOrders;
    std::unique_ptr<ZfDevelopmentParameters> m_pParameters;
    int m_whiteBalancePreset;
    ZfHistogramImage m_histogramImage;
    std::atomic<int32_t> m_selectionHistogram;
    mutable XpCriticalSection m_cs;
};
