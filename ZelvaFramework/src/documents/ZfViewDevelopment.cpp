// The development view model: the slider conversions, the rule by which a
// changed value becomes a command, white balance, grey point, special
// effect and colour mode, tone curves and the parameter pool, and which
// notifications refresh the copy and the histogram.
#include "ZfViewDevelopment.h"

#include "ZfApplication.h"
#include "ZfCommandColorMode.h"
#include "ZfCommandDevelopment.h"
#include "ZfCommandUnfinished.h"
#include "ZfData.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfImageSelection.h"

#include <climits>
#include <iterator>
#include <new>

const int zfWhiteBalancePresetModes[13] = {4, 4, 4, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const int zfWhiteBalanceModePresets[14] = {4, 4, 4, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 4};
const int zfSpecialEffectModes[6] = {1, 2, 3, 4, 5, 6};

namespace {

using voxa_tavik::Adjuster;

constexpr int kHandled = 1;
constexpr int kInitialPreset = 4;
constexpr int kPresetCount = 13;
constexpr int kWhiteBalanceModeCount = 14;
constexpr int kSpecialEffectCount = 6;
// A curve takes a new point while it has at most this many (so 9 at most).
constexpr int kMaxPointsBeforeAdding = 8;

// White-balance modes of the Adjuster.
constexpr int kWhiteBalanceAsShot = 1;
constexpr int kWhiteBalanceTemperature = 2;
constexpr int kWhiteBalanceGrayPoint = 3;
constexpr int kWhiteBalanceFirstPreset = 4;
constexpr int kWhiteBalanceLastPreset = 12;

// Palette choices of the white-balance radio buttons.
constexpr int kChoiceNone = -1;
constexpr int kChoiceAsShot = 0;
constexpr int kChoiceTemperature = 1;
constexpr int kChoiceGrayPoint = 2;
constexpr int kChoicePreset = 3;

// Kelvin <-> stored colour temperature, and the fine adjustment's scale.
constexpr float kKelvinCentre = 6000.0f;
constexpr float kKelvinPerUnit = 3000.0f;
constexpr float kAdjustPerUnit = 500.0f;
constexpr float kExposureDisplayFactor = 2.0f;
constexpr float kExposureStoreFactor = 0.5f;

// The order list and the histogram curves, front to back: channel, editor
// colour, histogram colour.
struct ChannelColours {
    int channelId;
    uint8_t editor[3];
    uint8_t histogram[3];
};
constexpr ChannelColours kInitialOrder[4] = {
    {XpDevelopmentParameters::kCurveRed, {255, 0, 0}, {255, 120, 120}},
    {XpDevelopmentParameters::kCurveGreen, {0, 255, 0}, {120, 255, 120}},
    {XpDevelopmentParameters::kCurveBlue, {0, 0, 255}, {120, 120, 255}},
    {XpDevelopmentParameters::kCurveY, {0, 0, 0}, {120, 120, 120}},
};

bool IsActiveDocument(const XpSharedPtr<ZfDocument>& document) {
    ZfDocumentManager* manager = ZfGetDocumentManager();
    return manager != nullptr && manager->GetActiveDocument().get() == document.get();
}

// The image whose selection is active: 0, 1, or -1 for none.
int SelectedImage(const XpSharedPtr<ZfDocument>& document) {
    ZfDocumentReadGuard read(document);
    if (document->GetSelection()->IsActiveFor(0)) return 0;
    if (document->GetSelection()->IsActiveFor(1)) return 1;
    return -1;
}

int ChoiceOfMode(int mode) {
    if (mode == kWhiteBalanceAsShot) return kChoiceAsShot;
    if (mode == kWhiteBalanceTemperature) return kChoiceTemperature;
    if (mode == kWhiteBalanceGrayPoint) return kChoiceGrayPoint;
    if (mode == 0 || mode == kWhiteBalanceModeCount - 1) return kChoiceNone;
    return kChoicePreset;
}

} // namespace

ZfViewDevelopment::ZfViewDevelopment() : m_whiteBalancePreset(kInitialPreset), m_selectionHistogram(0) {
    for (const ChannelColours& c : kInitialOrder) {
        m_toneCurveOrders.push_back(orderData{c.channelId, c.editor[0], c.editor[1], c.editor[2]});
        m_histogramImage.AddOrder(c.channelId, c.histogram[0], c.histogram[1], c.histogram[2]);
    }
}

ZfViewDevelopment::~ZfViewDevelopment() { m_pParameters.reset(); }

// ---- Helpers ----

std::unique_ptr<ZfDevelopmentParameters> ZfViewDevelopment::CloneOf(const XpSharedPtr<ZfDocument>& document) {
    ZfImage* image = document.get() != nullptr ? document->GetImage(kZfWorkingImage) : nullptr;
    if (image == nullptr) return nullptr;
    // One copy read under the document's read lock: an image's parameters
    // change only under the write lock, so the set holds still meanwhile.
    // (ZfDevelopmentParameters::Clone takes the set's own lock instead, at
    // the price of a second copy; every slider movement makes this one.)
    ZfDocumentReadGuard read(document);
    if (!read.Held()) return nullptr;
    try {
        return ZfDevelopmentParameters::CopyOf(image->GetDevelopmentParameters());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void ZfViewDevelopment::Execute(const XpSharedPtr<ZfDocument>& document, int kind,
                                std::unique_ptr<ZfDevelopmentParameters> target, bool unfinished) {
    // The clone was made for this command: it becomes the command's new
    // state rather than being copied once more and deleted.
    XpSharedPtr<ZfCommand> command(new ZfCommandDevelopment(document, kind, std::move(target)));
    if (unfinished) command = XpSharedPtr<ZfCommand>(new ZfCommandUnfinished(command));
    ZfExecuteCommand(command);
}

const Adjuster* ZfViewDevelopment::CopyAdjuster() const {
    // The copy is private to this object and changed only under m_cs, which
    // the caller holds: its own lock adds nothing.
    return m_pParameters ? m_pParameters->GetCurrentAdjusterUnlocked() : nullptr;
}

float ZfViewDevelopment::GetStored(float Adjuster::*field) const {
    XpSingleLock lock(&m_cs);
    const Adjuster* adjuster = CopyAdjuster();
    return adjuster != nullptr ? adjuster->*field : 0.0f;
}

void ZfViewDevelopment::SetStored(int kind, float Adjuster::*field, float stored) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr) return;
    std::unique_ptr<ZfDevelopmentParameters> clone = CloneOf(document);
    Adjuster* adjuster = clone ? clone->GetCurrentAdjusterUnlocked() : nullptr;
    if (adjuster == nullptr) return;
    adjuster->*field = stored;
    if (kind == zfCommandKindColorTemperature) adjuster->m_whiteBalanceMode = kWhiteBalanceTemperature;
    Execute(document, kind, std::move(clone), true);
}

// ---- Sliders ----

unsigned ZfViewDevelopment::GetColorTemperature() const {
    XpSingleLock lock(&m_cs);
    const Adjuster* adjuster = CopyAdjuster();
    if (adjuster == nullptr) return 0;
    const double kelvin = adjuster->m_colorTemperature * kKelvinPerUnit + kKelvinCentre + 0.5;
    // A value from a file far outside the slider's range must not turn into
    // an undefined conversion: below 0 K reads as 0, not a wrapped number.
    if (!(kelvin >= 0.0)) return 0;
    if (kelvin >= static_cast<double>(UINT_MAX)) return UINT_MAX;
    return static_cast<unsigned>(kelvin);
}

void ZfViewDevelopment::SetColorTemperature(int kelvin) {
    const unsigned requested = static_cast<unsigned>(kelvin);
    const unsigned current = GetColorTemperature();
    if (requested == current) return;
    // Signed arithmetic: a kelvin below the centre stores a negative value.
    const float stored = (static_cast<float>(requested) - kKelvinCentre) / kKelvinPerUnit;
    SetStored(zfCommandKindColorTemperature, &Adjuster::m_colorTemperature, stored);
}

int ZfViewDevelopment::GetTemperatureAdjust() const {
    XpSingleLock lock(&m_cs);
    const Adjuster* adjuster = CopyAdjuster();
    if (adjuster == nullptr) return 0;
    return static_cast<int>(adjuster->m_temperatureAdjust * kAdjustPerUnit + 500.5) - 500;
}

void ZfViewDevelopment::SetTemperatureAdjust(int value) {
    if (value == GetTemperatureAdjust()) return;
    SetStored(zfCommandKindTemperatureAdjust, &Adjuster::m_temperatureAdjust, static_cast<float>(value) / kAdjustPerUnit);
}

float ZfViewDevelopment::GetExposure() const { return GetStored(&Adjuster::m_exposure) * kExposureDisplayFactor; }

void ZfViewDevelopment::SetExposure(float value) {
    if (value != GetExposure()) SetStored(zfCommandKindExposure, &Adjuster::m_exposure, value * kExposureStoreFactor);
}

// The sliders that show what they store.
#define ZF_PLAIN_SLIDER(Name, field, kind)                                                                            \
    float ZfViewDevelopment::Get##Name() const { return GetStored(&Adjuster::field); }                              \
    void ZfViewDevelopment::Set##Name(float value) {                                                                \
        if (value != Get##Name()) SetStored(kind, &Adjuster::field, value);                                         \
    }

ZF_PLAIN_SLIDER(ColorRendering, m_colorRendering, zfCommandKindColorRendering)
ZF_PLAIN_SLIDER(Saturation, m_saturation, zfCommandKindSaturation)
ZF_PLAIN_SLIDER(Contrast, m_contrast, zfCommandKindContrast)
ZF_PLAIN_SLIDER(ApConGain, m_apConGain, zfCommandKindApConGain)
ZF_PLAIN_SLIDER(OverShoot, m_overShoot, zfCommandKindOverShoot)
ZF_PLAIN_SLIDER(UnderShoot, m_underShoot, zfCommandKindUnderShoot)
ZF_PLAIN_SLIDER(Threshold, m_threshold, zfCommandKindThreshold)
ZF_PLAIN_SLIDER(NrGain, m_nrGain, zfCommandKindNrGain)
ZF_PLAIN_SLIDER(NrRange, m_nrRange, zfCommandKindNrRange)
ZF_PLAIN_SLIDER(Hue, m_hue, zfCommandKindHue)

#undef ZF_PLAIN_SLIDER

void ZfViewDevelopment::FinishEdit() {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || !document->IsLoaded()) return;
    document->GetCommandHistory()->FinishUnfinished();
}

// ---- White balance ----

int ZfViewDevelopment::GetWhiteBalanceMode() const {
    XpSingleLock lock(&m_cs);
    const Adjuster* adjuster = CopyAdjuster();
    return adjuster != nullptr ? ChoiceOfMode(adjuster->m_whiteBalanceMode) : kChoiceNone;
}

void ZfViewDevelopment::SetWhiteBalanceMode(unsigned choice) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr) return;
    std::unique_ptr<ZfDevelopmentParameters> clone = CloneOf(document);
    if (!clone) return;
    Adjuster* target = clone->GetCurrentAdjusterUnlocked();
    bool change = false;
    bool pickGrayPoint = false;
    {
        XpSingleLock lock(&m_cs);
        const Adjuster* shown = CopyAdjuster();
        if (target == nullptr || shown == nullptr) return;
        switch (choice) {
        case kChoiceAsShot:
        case kChoiceTemperature: {
            const int mode = choice == kChoiceAsShot ? kWhiteBalanceAsShot : kWhiteBalanceTemperature;
            if (shown->m_whiteBalanceMode != mode) {
                target->m_whiteBalanceMode = mode;
                change = true;
            }
            break;
        }
        case kChoiceGrayPoint:
            pickGrayPoint = true;
            break;
        case kChoicePreset: {
            const int mode = zfWhiteBalancePresetModes[m_whiteBalancePreset];
            if (shown->m_whiteBalanceMode != mode) {
                target->m_whiteBalanceMode = mode;
                m_whiteBalancePreset = zfWhiteBalanceModePresets[mode];
                change = true;
            }
            break;
        }
        default:
            return;
        }
    }
    // The document's lock comes after m_cs is released: the refresh takes
    // them in the other order.
    if (pickGrayPoint) SetGrayPick(zfGrayPickChosen);
    if (change) Execute(document, zfCommandKindColorTemperature, std::move(clone), choice != kChoicePreset);
}

int ZfViewDevelopment::GetWhiteBalancePreset() const {
    XpSingleLock lock(&m_cs);
    const Adjuster* adjuster = CopyAdjuster();
    if (adjuster == nullptr) return kInitialPreset;
    const int mode = adjuster->m_whiteBalanceMode;
    // A mode from a file outside the table has no preset of its own.
    if (mode >= kWhiteBalanceFirstPreset && mode <= kWhiteBalanceLastPreset) return zfWhiteBalanceModePresets[mode];
    return m_whiteBalancePreset;
}

void ZfViewDevelopment::SetWhiteBalancePreset(int index) {
    if (index < 0 || index >= kPresetCount) return;
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr) return;
    std::unique_ptr<ZfDevelopmentParameters> clone = CloneOf(document);
    Adjuster* target = clone ? clone->GetCurrentAdjusterUnlocked() : nullptr;
    if (target == nullptr) return;
    // Compared with the document's own mode, not with the copy.
    const int mode = zfWhiteBalancePresetModes[index];
    if (target->m_whiteBalanceMode == mode) return;
    target->m_whiteBalanceMode = mode;
    {
        XpSingleLock lock(&m_cs);
        m_whiteBalancePreset = zfWhiteBalanceModePresets[mode];
    }
    Execute(document, zfCommandKindColorTemperature, std::move(clone), false);
}

void ZfViewDevelopment::SetGrayPick(int mode) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr) return;
    ZfDocumentWriteGuard write(document);
    document->GetViewSettings()->SetGrayPickMode(mode);
}

void ZfViewDevelopment::StartGrayPick(bool area) { SetGrayPick(area ? zfGrayPickAreaArmed : zfGrayPickPointArmed); }

void ZfViewDevelopment::CancelGrayPick() { SetGrayPick(zfGrayPickNone); }

int ZfViewDevelopment::GetGrayPickMode() const {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr) return zfGrayPickNone;
    ZfDocumentReadGuard read(document);
    return document->GetViewSettings()->GetGrayPickMode();
}

void ZfViewDevelopment::SetGrayPointColor(const XpSharedPtr<ZfPickUpColorInformation>& color) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || !document->IsLoaded() || color.get() == nullptr) return;
    std::unique_ptr<ZfDevelopmentParameters> clone = CloneOf(document);
    Adjuster* target = clone ? clone->GetCurrentAdjusterUnlocked() : nullptr;
    if (target == nullptr) return;
    target->m_whiteBalanceMode = kWhiteBalanceGrayPoint;
    target->m_spoitY = color->GetY();
    target->m_spoitCb = color->GetCb();
    target->m_spoitCr = color->GetCr();
    Execute(document, zfCommandKindWhiteBalancePoint, std::move(clone), true);
}

// ---- Special effect ----

int ZfViewDevelopment::GetSpecialEffect() const {
    XpSingleLock lock(&m_cs);
    const Adjuster* adjuster = CopyAdjuster();
    if (adjuster == nullptr) return -1;
    const int mode = adjuster->m_effectMode;
    return mode >= zfSpecialEffectModes[0] && mode <= zfSpecialEffectModes[kSpecialEffectCount - 1] ? mode - 1 : -1;
}

void ZfViewDevelopment::SetSpecialEffect(int index) {
    if (index < 0 || index >= kSpecialEffectCount) return;
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || index == GetSpecialEffect()) return;
    std::unique_ptr<ZfDevelopmentParameters> clone = CloneOf(document);
    Adjuster* target = clone ? clone->GetCurrentAdjusterUnlocked() : nullptr;
    if (target == nullptr) return;
    target->m_effectMode = zfSpecialEffectModes[index];
    Execute(document, zfCommandKindSpecialEffect, std::move(clone), false);
}

// ---- Colour mode ----

int ZfViewDevelopment::GetColorModeCount() const {
    if (GetDocument().get() == nullptr) return 0;
    XpSingleLock lock(&m_cs);
    return m_pParameters ? static_cast<int>(m_pParameters->GetColorModeList().size()) : 0;
}

int ZfViewDevelopment::GetColorModeAt(unsigned index) const {
    if (GetDocument().get() == nullptr) return 0;
    XpSingleLock lock(&m_cs);
    if (!m_pParameters) return 0;
    const std::vector<xpColorMode> modes = m_pParameters->GetColorModeList();
    return index < modes.size() ? modes[index] : 0;
}

int ZfViewDevelopment::GetColorMode() const {
    if (GetDocument().get() == nullptr) return 0;
    XpSingleLock lock(&m_cs);
    return m_pParameters ? m_pParameters->GetCurrentColorMode() : 0;
}

int ZfViewDevelopment::SetColorMode(int colorMode) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr) return 0;
    {
        XpSingleLock lock(&m_cs);
        if (CopyAdjuster() == nullptr || m_pParameters->GetCurrentColorMode() == colorMode) return 0;
    }

    auto* prompt = new ZfNotificationInformation(document, zfCommandKindColorMode, XpSharedPtr<ZfObject>());
    XpSharedPtr<ZfNotification> notification(prompt);
    prompt->SetMessage(ZfGetString("Messages/Develop/ChangeColorMode"));
    prompt->SetPromptType(zfPromptYes | zfPromptNo);
    prompt->SetCheckMessage(ZfGetString("Messages/NotDisplayedAgain"));
    prompt->SetSignature("ChangeColorMode");
    // No lock is held here: the answer may take as long as the user does.
    ZfPostNotification(notification);
    if (notification->WaitForAnswer(-1) != 0 || notification->GetAnswer() != zfPromptYes)
        return kResultColorModeRefused;
    ZfExecuteCommand(XpSharedPtr<ZfCommand>(new ZfCommandColorMode(document, colorMode)));
    return 0;
}

// ---- Tone curves ----

XpSharedPtr<ZfDocument> ZfViewDevelopment::LoadedDocument() const {
    XpSharedPtr<ZfDocument> document = GetDocument();
    return document.get() != nullptr && document->IsLoaded() ? document : XpSharedPtr<ZfDocument>();
}

XpToneCurve* ZfViewDevelopment::CopyCurve(int channelId) {
    if (!m_pParameters || channelId < 0 || channelId >= XpDevelopmentParameters::kCurveCount) return nullptr;
    return m_pParameters->GetToneCurve(channelId);
}

XpToneCurve* ZfViewDevelopment::GetCurrentToneCurve() {
    if (LoadedDocument().get() == nullptr) return nullptr;
    XpSingleLock lock(&m_cs);
    return CopyCurve(m_toneCurveOrders.front().channelId);
}

XpToneCurve* ZfViewDevelopment::GetToneCurve(int channelId) {
    XpSingleLock lock(&m_cs);
    return CopyCurve(channelId);
}

XpToneCurve* ZfViewDevelopment::GetToneCurveAt(int position) {
    if (position < 0 || position >= static_cast<int>(m_toneCurveOrders.size())) return nullptr;
    auto order = m_toneCurveOrders.begin();
    std::advance(order, position);
    XpSingleLock lock(&m_cs);
    return CopyCurve(order->channelId);
}

bool ZfViewDevelopment::GetChannelColor(int position, uint8_t& red, uint8_t& green, uint8_t& blue) const {
    if (position < 0 || position >= static_cast<int>(m_toneCurveOrders.size())) return false;
    auto order = m_toneCurveOrders.begin();
    std::advance(order, position);
    red = order->red;
    green = order->green;
    blue = order->blue;
    return true;
}

int ZfViewDevelopment::GetChannelCount() const {
    return LoadedDocument().get() != nullptr ? XpDevelopmentParameters::kCurveCount : 0;
}

void ZfViewDevelopment::SelectToneCurveChannel(int channelId) {
    if (m_toneCurveOrders.front().channelId == channelId) return;
    for (auto order = m_toneCurveOrders.begin(); order != m_toneCurveOrders.end(); ++order) {
        if (order->channelId != channelId) continue;
        m_toneCurveOrders.splice(m_toneCurveOrders.begin(), m_toneCurveOrders, order);
        // The current channel's histogram is drawn last, over the others.
        m_histogramImage.BringOrderToFront(channelId);
        RedrawHistogram();
        return;
    }
}

bool ZfViewDevelopment::CanAddToneCurvePoint() {
    XpSingleLock lock(&m_cs);
    const XpToneCurve* curve = GetCurrentToneCurve();
    return curve != nullptr && curve->GetControlPointCount() <= kMaxPointsBeforeAdding;
}

void ZfViewDevelopment::ApplyToneCurves() {
    XpSharedPtr<ZfDocument> document = LoadedDocument();
    if (document.get() == nullptr) return;
    std::unique_ptr<ZfDevelopmentParameters> clone = CloneOf(document);
    if (!clone) return;
    {
        XpSingleLock lock(&m_cs);
        if (!m_pParameters) return;
        for (int channel = 0; channel < XpDevelopmentParameters::kCurveCount; ++channel)
            clone->GetToneCurve(channel)->CopyFrom(*m_pParameters->GetToneCurve(channel));
    }
    Execute(document, zfCommandKindToneCurve, std::move(clone), true);
}

void ZfViewDevelopment::CommitToneCurves() {
    XpSharedPtr<ZfDocument> document = LoadedDocument();
    if (document.get() == nullptr) return;
    ApplyToneCurves();
    document->GetCommandHistory()->FinishUnfinished();
}

void ZfViewDevelopment::CancelToneCurveEdit() {
    XpSharedPtr<ZfDocument> document = LoadedDocument();
    if (document.get() == nullptr) return;
    document->GetCommandHistory()->DropUnfinished(zfCommandKindToneCurve);
}

void ZfViewDevelopment::ResetCurrentToneCurve() {
    {
        XpSingleLock lock(&m_cs);
        XpToneCurve* curve = GetCurrentToneCurve();
        if (curve == nullptr) return;
        curve->Reset();
    }
    CommitToneCurves();
}

void ZfViewDevelopment::ResetAllToneCurves() {
    if (LoadedDocument().get() == nullptr) return;
    {
        XpSingleLock lock(&m_cs);
        for (int channel = 0; channel < XpDevelopmentParameters::kCurveCount; ++channel)
            if (XpToneCurve* curve = CopyCurve(channel)) curve->Reset();
    }
    CommitToneCurves();
}

// ---- Parameter pool ----

namespace {

ZfConfiguration* Configuration() {
    ZfApplication* application = ZfGetApplication();
    return application != nullptr ? application->GetConfiguration() : nullptr;
}

} // namespace

int ZfViewDevelopment::GetParameterPoolCount() const {
    ZfConfiguration* configuration = Configuration();
    return configuration != nullptr ? configuration->GetParameterPoolCount() : 0;
}

ZfDevelopmentParameters* ZfViewDevelopment::GetParameterPoolEntry(int index) {
    ZfConfiguration* configuration = Configuration();
    return configuration != nullptr ? configuration->GetParameterPoolEntry(index) : nullptr;
}

void ZfViewDevelopment::SaveToParameterPool(const XpString& name) {
    ZfConfiguration* configuration = Configuration();
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (configuration == nullptr || document.get() == nullptr) return;
    std::unique_ptr<ZfDevelopmentParameters> clone = CloneOf(document);
    if (!clone) return;
    clone->SetName(name);
    (void)configuration->AddParameterPoolEntry(*clone);
}

void ZfViewDevelopment::DeleteParameterPoolEntry(unsigned index) {
    ZfConfiguration* configuration = Configuration();
    if (configuration == nullptr || index >= static_cast<unsigned>(configuration->GetParameterPoolCount())) return;
    configuration->RemoveParameterPoolEntry(static_cast<int>(index));
}

void ZfViewDevelopment::ApplyParameterPoolEntry(unsigned index) {
    ZfConfiguration* configuration = Configuration();
    if (configuration == nullptr || index >= static_cast<unsigned>(configuration->GetParameterPoolCount())) return;
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr) return;
    std::unique_ptr<ZfDevelopmentParameters> clone = CloneOf(document);
    const ZfDevelopmentParameters* entry = configuration->GetParameterPoolEntry(static_cast<int>(index));
    if (!clone || entry == nullptr) return;
    clone->CopyCurrentSettingsFrom(*entry);
    Execute(document, zfCommandKindPasteParameters, std::move(clone), false);
}

// ---- Refresh and histogram ----

ZfPixmapCache* ZfViewDevelopment::GetHistogramPixmap() {
    return m_histogramImage.HasSurface() ? &m_histogramImage.GetPixmap() : nullptr;
}

void ZfViewDevelopment::RefreshParameters(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return;
    // Declared first, so destroyed last: contents it takes over are never
    // freed under the locks.
    std::unique_ptr<ZfDevelopmentParameters> fresh;
    ZfDocumentReadGuard read(document);
    if (!read.Held()) return;
    // Under the read lock the document's set holds still (it changes only
    // under the write lock), so it is read directly, in one copy. The copy
    // is made before m_cs is taken: the getters the sliders call on the main
    // thread wait for m_cs only while the contents are exchanged.
    const ZfDevelopmentParameters& source = document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
    try {
        fresh = ZfDevelopmentParameters::CopyOf(source);
    } catch (const std::bad_alloc&) {
        return;  // the copy stays as it was
    }
    {
        XpSingleLock lock(&m_cs);
        // The copy object is kept for the life of this object and only its
        // contents change: the curve objects the editor holds stay valid.
        if (!m_pParameters) {
            m_pParameters = std::move(fresh);
            return;
        }
        m_pParameters->Swap(*fresh);
    }
    // The former contents serve the next refresh's copy.
    ZfDevelopmentParameters::Recycle(std::move(fresh));
}

void ZfViewDevelopment::RedrawHistogram() {
    XpSharedPtr<ZfDocument> attached = GetDocument();
    if (attached.get() == nullptr || !m_histogramImage.HasSurface()) return;
    // The histograms read are those of the histogram image's document,
    // which after another document's update need not be the attached one:
    // that is the document held still while drawing.
    XpSharedPtr<ZfDocument> drawn = m_histogramImage.GetDocument();
    ZfDocumentReadGuard read(drawn.get() != nullptr ? drawn : attached);
    (void)m_histogramImage.Draw();
}

void ZfViewDevelopment::ClearHistogram() {
    if (m_histogramImage.HasSurface()) m_histogramImage.Clear();
}

void ZfViewDevelopment::ChooseHistogramSource(const XpSharedPtr<ZfDocument>& document) {
    const int selected = SelectedImage(document);
    m_selectionHistogram = selected >= 0 ? 1 : 0;
    m_histogramImage.SetDocument(document, selected >= 0 ? selected : 0, selected >= 0);
}

void ZfViewDevelopment::ShowWholeImage(const XpSharedPtr<ZfDocument>& document) {
    m_histogramImage.SetDocument(document, kZfWorkingImage, false);
    RedrawHistogram();
}

// Internal notifications only; notifications about documents a batch run
// owns are ignored, so the palettes never show a batch document's settings.
// 20001, 20005  the active document: attach, refresh the copy, choose the
//               histogram source, draw, post to the palettes, update
// 20004         the attached document closed: detach, clear the histogram
//               (the copy stays until the next refresh)
// 20008         a level-0 update with a complete leaf pixmap while no
//               selection is shown: the whole image's histogram
// 20009         the attached document's parameters changed: refresh the copy
// 20016         no selection left: the whole image's histogram
// 20017         selection histograms ready: the selected area's
// 20018         a picked colour: the grey point
int ZfViewDevelopment::OnNotification(XpSharedPtr<ZfNotification> notification) {
    if (notification->GetType() != zfKindInternal) return 0;
    XpSharedPtr<ZfDocument> document = notification->GetDocument();
    if (document.get() != nullptr && document->IsBatchOwned()) return 0;
    switch (notification->GetCode()) {
    case zfNotifyDocumentOpened:
    case zfNotifyDocumentActivated:
        if (document.get() == nullptr || !IsActiveDocument(document)) return 0;
        SetDocument(document);
        RefreshParameters(document);
        ChooseHistogramSource(document);
        RedrawHistogram();
        (void)PostNotification(notification);
        UpdateUI();
        notification->SetHandled(kHandled);
        break;
    case zfNotifyDocumentClosed:
        if (!IsAttachedDocument(notification)) return 0;
        SetDocument(XpSharedPtr<ZfDocument>());
        m_histogramImage.SetDocument(XpSharedPtr<ZfDocument>(), kZfWorkingImage, false);
        ClearHistogram();
        UpdateUI();
        break;
    case zfNotifyImageUpdated: {
        notification->SetHandled(kHandled);
        const auto* update = dynamic_cast<const ZfUpdateRect*>(notification->GetData().get());
        if (update == nullptr || update->GetLevel() != 0 || document.get() == nullptr || !document->IsLoaded())
            return 0;
        bool complete = false;
        {
            ZfDocumentReadGuard read(document);
            XpSharedPtr<ZfPixmap> leaf = document->GetImage(kZfWorkingImage)->GetLeafPixmap(0);
            complete = leaf.get() != nullptr && leaf->GetTileArray().AreAllTilesValid();
        }
        if (!complete || m_selectionHistogram.load() != 0) return 0;
        ShowWholeImage(document);
        UpdateUI();
        break;
    }
    case zfNotifyDevelopmentChanged:
        // Another open document's change must not put its values into the
        // palettes, nor into the copy the setters compare against.
        if (!IsAttachedDocument(notification)) return 0;
        RefreshParameters(document);
        UpdateUI();
        notification->SetHandled(kHandled);
        break;
    case zfNotifySelectionChanged:
        if (document.get() == nullptr || SelectedImage(document) >= 0) return 0;
        ShowWholeImage(document);
        m_selectionHistogram = 0;
        UpdateUI();
        break;
    case zfNotifySelectionHistogramReady: {
        if (document.get() == nullptr) return 0;
        const int selected = SelectedImage(document);
        if (selected < 0) return 0;
        m_histogramImage.SetDocument(document, selected, true);
        RedrawHistogram();
        m_selectionHistogram = 1;
        UpdateUI();
        break;
    }
    case zfNotifyColorPicked:
        SetGrayPointColor(XpDynamicPtrCast<ZfPickUpColorInformation>(notification->GetData()));
        UpdateUI();
        notification->SetHandled(kHandled);
        break;
    default:
        break;
    }
    return 0;
}
