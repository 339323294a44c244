// DevPalettePanel: the value settings' table (getters, setters, resets),
// the actions of the value groups and pop-ups, the plus and minus grid and
// the value group builder the palettes' layouts share.
#import <AppKit/AppKit.h>

#include "DevPalettePanel.h"

#include <algorithm>
#include <cmath>

#include "DevDragPacer.h"
#include "PlatformMainThread.h"
#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZfViewDevelopment.h"
#include "ZmApplication.h"

namespace {

// The float settings of the view model by tag.
struct FloatSetting {
    int tag;
    float (ZfViewDevelopment::*get)() const;
    void (ZfViewDevelopment::*set)(float);
};

const FloatSetting kFloatSettings[] = {
    {kDevTagColorRendering, &ZfViewDevelopment::GetColorRendering, &ZfViewDevelopment::SetColorRendering},
    {kDevTagSaturation, &ZfViewDevelopment::GetSaturation, &ZfViewDevelopment::SetSaturation},
    {kDevTagContrast, &ZfViewDevelopment::GetContrast, &ZfViewDevelopment::SetContrast},
    {kDevTagExposure, &ZfViewDevelopment::GetExposure, &ZfViewDevelopment::SetExposure},
    {kDevTagApConGain, &ZfViewDevelopment::GetApConGain, &ZfViewDevelopment::SetApConGain},
    {kDevTagOverShoot, &ZfViewDevelopment::GetOverShoot, &ZfViewDevelopment::SetOverShoot},
    {kDevTagUnderShoot, &ZfViewDevelopment::GetUnderShoot, &ZfViewDevelopment::SetUnderShoot},
    {kDevTagThreshold, &ZfViewDevelopment::GetThreshold, &ZfViewDevelopment::SetThreshold},
    {kDevTagNrGain, &ZfViewDevelopment::GetNrGain, &ZfViewDevelopment::SetNrGain},
    {kDevTagNrRange, &ZfViewDevelopment::GetNrRange, &ZfViewDevelopment::SetNrRange},
    {kDevTagHue, &ZfViewDevelopment::GetHue, &ZfViewDevelopment::SetHue},
};

const FloatSetting* FindFloatSetting(int tag) {
    for (const FloatSetting& setting : kFloatSettings)
        if (setting.tag == tag) return &setting;
    return nullptr;
}

// Settings that a reset sends back together.
const int kSharpnessTags[] = {kDevTagApConGain, kDevTagOverShoot, kDevTagUnderShoot, kDevTagThreshold};
const int kNoiseReductionTags[] = {kDevTagNrGain, kDevTagNrRange};

// The grid's step: at least one slider unit, so that a range narrower than
// its number of steps still steps.
int GridStep(int min, int max, int steps) {
    const int step = steps > 0 ? (max - min) / steps : 0;
    return std::max(step, 1);
}

// The user's formatting of numbers (decimal separator).
NSString* LocalizedFormat(NSString* format, ...) {
    NSDictionary* locale = [[NSUserDefaults standardUserDefaults] dictionaryRepresentation];
    va_list args;
    va_start(args, format);
    NSString* text = [[[NSString alloc] initWithFormat:format locale:locale arguments:args] autorelease];
    va_end(args);
    return text;
}

// Layout of a value group (points).
constexpr CGFloat kRowHeight = 20.0;
constexpr CGFloat kRowGap = 2.0;
static_assert(2 * kRowHeight + kRowGap < kDevValueGroupHeight, "a value group leaves a gap below");
constexpr CGFloat kFieldWidth = 64.0;
constexpr CGFloat kResetWidth = 48.0;
constexpr CGFloat kStepWidth = 20.0;
constexpr CGFloat kInnerGap = 4.0;

} // namespace

int DevPaletteStepDown(int value, int min, int max, int steps) {
    const int step = GridStep(min, max, steps);
    const int down = min + step * ((value - min - 1) / step);
    return std::min(std::max(down, min), max);
}

int DevPaletteStepUp(int value, int min, int max, int steps) {
    const int step = GridStep(min, max, steps);
    const int up = min + step * ((value + step - min) / step);
    return std::min(std::max(up, min), max);
}

NSString* const ZmPictureArrivedNotification = @"ZmPictureArrivedNotification";

namespace {

// How long a held step of a drag waits for the picture of the step before
// (a step that changes nothing shown brings none).
constexpr NSTimeInterval kDragStepWait = 0.25;

} // namespace

@interface DevPalettePanel (DeferredCommandUI)
- (void)_putOffCommandUI;
- (void)_pendingCommandUI;
@end

@interface DevPalettePanel (DragPace)
- (void)_dragStep:(NSSlider*)slider;
- (void)_dragWaitOver:(id)ignored;
- (void)_awaitPicture;
- (void)_endDrag;
@end

@implementation DevPalettePanel

- (void)_initialize:(PaletteManager*)manager withView:(ZfViewDevelopment*)view {
    [super _initialize:manager];
    m_pViewDevelopment = view;
    [self _updateControls];
    if (m_pDragPacer == nullptr) {
        m_pDragPacer = new DevDragPacer;
        [[NSNotificationCenter defaultCenter] addObserver:self
                                                 selector:@selector(_dragWaitOver:)
                                                     name:ZmPictureArrivedNotification
                                                   object:nil];
    }
}

// The value fields below the view let go of the palette as their delegate
// (they may outlive it by an autorelease).
static void DropFieldDelegates(NSView* view, id palette) {
    if ([view isKindOfClass:[NSTextField class]] && [static_cast<NSTextField*>(view) delegate] == palette)
        [static_cast<NSTextField*>(view) setDelegate:nil];
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) DropFieldDelegates([subviews objectAtIndex:i], palette);
}

- (void)dealloc {
    DropFieldDelegates([self contentView], self);
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [NSObject cancelPreviousPerformRequestsWithTarget:self];
    delete m_pDragPacer;
    m_pDragPacer = nullptr;
    [m_heldSlider release];
    [super dealloc];
}

- (ZfViewDevelopment*)viewDevelopment {
    return m_pViewDevelopment;
}

- (void)_detachFromManager {
    [super _detachFromManager];
    [self _endDrag];
    m_pViewDevelopment = nullptr;
}

- (void)_updateControls {
}

- (NSSlider*)_findSlider:(NSView*)superView tag:(int)tag {
    NSArray* subviews = [superView subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) {
        id view = [subviews objectAtIndex:i];
        if ([view isKindOfClass:[NSSlider class]] && [view tag] == tag) return view;
    }
    return nil;
}

- (void)_updateDevelopment:(NSSlider*)slider {
    if (m_pViewDevelopment == nullptr || slider == nil) return;
    const int tag = static_cast<int>([slider tag]);
    switch (tag) {
    case kDevTagColorTemperature:
        m_pViewDevelopment->SetColorTemperature([slider intValue]);
        return;
    case kDevTagTemperatureAdjust:
        m_pViewDevelopment->SetTemperatureAdjust([slider intValue]);
        return;
    default:
        break;
    }
    if (const FloatSetting* setting = FindFloatSetting(tag)) {
        const float value = [slider floatValue] / static_cast<float>([self _multiplyEditValue:tag]);
        (m_pViewDevelopment->*setting->set)(value);
    }
}

- (void)_applyDevelopment:(NSSlider*)slider {
    (void)slider;
    if (m_pViewDevelopment != nullptr) m_pViewDevelopment->FinishEdit();
    [self _updateCommandUI];
}

- (int)_numDivide:(int)tag {
    (void)tag;
    return 20;
}

- (int)_multiplyEditValue:(int)tag {
    (void)tag;
    return 100;
}

- (void)receiveSlider:(id)sender {
    XpAutoreleasePool pool;
    if (![sender isKindOfClass:[NSSlider class]]) return;
    const NSEventType type = [[NSApp currentEvent] type];
    if (type == NSLeftMouseDown || type == NSLeftMouseDragged)
        [self _dragStep:sender];
    else
        [self _updateDevelopment:sender];
    // The release of the knob ends the drag's edit: one undo step.
    if (type == NSLeftMouseUp) {
        [self _endDrag];
        [self _applyDevelopment:sender];
    } else if (type == NSLeftMouseDown || type == NSLeftMouseDragged) {
        // Each step of a drag would revalidate every registered control (and
        // redraw those it touches) between two mouse events; the commands a
        // step changes are revalidated once, when the slider's tracking loop
        // has given the default modes back.
        [self _putOffCommandUI];
    } else {
        [self _updateCommandUI];
    }
}

// ---- The pace of a drag ----

- (void)_dragStep:(NSSlider*)slider {
    if (m_pDragPacer == nullptr || m_pDragPacer->Step()) {
        [self _updateDevelopment:slider];
        [self _awaitPicture];
        return;
    }
    if (m_heldSlider != slider) {
        [m_heldSlider release];
        m_heldSlider = [slider retain];
    }
}

- (void)_dragWaitOver:(id)ignored {
    (void)ignored;
    if (m_pDragPacer == nullptr || !m_pDragPacer->Awaiting()) return;
    NSSlider* held = [[m_heldSlider retain] autorelease];
    if (!m_pDragPacer->WaitOver()) return;
    if (held == nil) {
        m_pDragPacer->End();
        return;
    }
    // The held step goes with the slider's value as it is now (the newest
    // step), and its own picture is awaited.
    [m_heldSlider release];
    m_heldSlider = nil;
    [self _updateDevelopment:held];
    [self _awaitPicture];
}

// A picture is awaited from now on: the wait ends with it or, at the latest,
// after kDragStepWait.
- (void)_awaitPicture {
    [NSObject cancelPreviousPerformRequestsWithTarget:self selector:@selector(_dragWaitOver:) object:nil];
    [self performSelector:@selector(_dragWaitOver:)
               withObject:nil
               afterDelay:kDragStepWait
                  inModes:platform_layer::MainThreadPerformModes()];
}

- (void)_endDrag {
    if (m_pDragPacer != nullptr) m_pDragPacer->End();
    [m_heldSlider release];
    m_heldSlider = nil;
    [NSObject cancelPreviousPerformRequestsWithTarget:self selector:@selector(_dragWaitOver:) object:nil];
}

- (void)_putOffCommandUI {
    if (m_commandUIPending) return;
    m_commandUIPending = YES;
    [self performSelector:@selector(_pendingCommandUI)
               withObject:nil
               afterDelay:0
                  inModes:[NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, nil]];
}

- (void)_pendingCommandUI {
    if (m_commandUIPending) [self _updateCommandUI];
}

- (void)_editDirect:(NSTextField*)field scale:(double)scale {
    NSSlider* slider = [self _findSlider:[field superview] tag:static_cast<int>([field tag])];
    if (slider == nil) return;
    double value = [field doubleValue] * scale;
    if (!std::isfinite(value)) value = [slider doubleValue];
    value = std::min(std::max(value, [slider minValue]), [slider maxValue]);
    [slider setDoubleValue:value];
    [self _updateDevelopment:slider];
    [self _applyDevelopment:slider];
    [self _updateControls];
}

- (void)receiveEditDirect:(id)sender {
    XpAutoreleasePool pool;
    if (![sender isKindOfClass:[NSTextField class]]) return;
    [self _editDirect:sender scale:1.0];
}

- (void)controlTextDidChange:(NSNotification*)notification {
    id field = [notification object];
    if ([field isKindOfClass:[NSTextField class]]) m_typedField = field;
}

- (void)controlTextDidEndEditing:(NSNotification*)notification {
    XpAutoreleasePool pool;
    id field = [notification object];
    if (![field isKindOfClass:[NSTextField class]]) return;
    const BOOL typed = m_typedField == field;
    m_typedField = nil;
    // Return sends the field's action, which applies the text.
    if ([[[notification userInfo] objectForKey:@"NSTextMovement"] intValue] == NSReturnTextMovement) return;
    // Tab, a click elsewhere: the text typed takes effect all the same (the
    // field then shows the value in force, as after Return); a text left
    // as the palette showed it is not read back (it is rounded).
    if (typed) [self receiveEditDirect:field];
}

// A value typed into a field and not yet applied takes effect as the
// palette loses the keyboard (a click into the image window, another
// palette): the field's editing ends here.
- (void)resignKeyWindow {
    [super resignKeyWindow];
    if (m_typedField != nil && [m_typedField currentEditor] != nil && [m_typedField window] == self)
        [self makeFirstResponder:self];
}

// One grid step of the slider beside the button; down or up.
- (void)_step:(id)sender up:(BOOL)up {
    if (![sender isKindOfClass:[NSView class]]) return;
    const int tag = static_cast<int>([sender tag]);
    NSSlider* slider = [self _findSlider:[sender superview] tag:tag];
    if (slider == nil) return;
    const int min = static_cast<int>([slider minValue]);
    const int max = static_cast<int>([slider maxValue]);
    const int steps = [self _numDivide:tag];
    const int value = [slider intValue];
    [slider setIntValue:up ? DevPaletteStepUp(value, min, max, steps) : DevPaletteStepDown(value, min, max, steps)];
    [self _updateDevelopment:slider];
    [self _applyDevelopment:slider];
}

- (void)receiveMinus:(id)sender {
    XpAutoreleasePool pool;
    [self _step:sender up:NO];
}

- (void)receivePlus:(id)sender {
    XpAutoreleasePool pool;
    [self _step:sender up:YES];
}

- (void)receiveReset:(id)sender {
    XpAutoreleasePool pool;
    if (m_pViewDevelopment == nullptr || ![sender respondsToSelector:@selector(tag)]) return;
    const int tag = static_cast<int>([sender tag]);
    ZfViewDevelopment* view = m_pViewDevelopment;
    auto resetAll = [view](const int* tags, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (const FloatSetting* setting = FindFloatSetting(tags[i])) (view->*setting->set)(0.0f);
    };
    switch (tag) {
    case kDevTagColorTemperature:
        view->SetColorTemperature(kDevResetColorTemperature);
        break;
    case kDevTagTemperatureAdjust:
        view->SetTemperatureAdjust(0);
        break;
    case kDevTagApConGain:
    case kDevTagOverShoot:
    case kDevTagUnderShoot:
    case kDevTagThreshold:
        resetAll(kSharpnessTags, sizeof kSharpnessTags / sizeof kSharpnessTags[0]);
        break;
    case kDevTagNrGain:
    case kDevTagNrRange:
        resetAll(kNoiseReductionTags, sizeof kNoiseReductionTags / sizeof kNoiseReductionTags[0]);
        break;
    default:
        if (const FloatSetting* setting = FindFloatSetting(tag)) (view->*setting->set)(0.0f);
        break;
    }
    [self _updateCommandUI];
}

- (BOOL)_choiceOfPopup:(id)sender tag:(int*)tag {
    if (m_pViewDevelopment == nullptr || ![sender isKindOfClass:[NSPopUpButton class]]) return NO;
    NSMenuItem* item = [sender selectedItem];
    if (item == nil) return NO;
    *tag = static_cast<int>([item tag]);
    return YES;
}

- (void)receivePopup:(id)sender {
    XpAutoreleasePool pool;
    int chosen = 0;
    if (![self _choiceOfPopup:sender tag:&chosen]) return;
    switch ([sender tag]) {
    case kDevTagSpecialEffect:
        m_pViewDevelopment->SetSpecialEffect(chosen);
        break;
    case kDevTagColorMode: {
        const int previous = m_pViewDevelopment->GetColorMode();
        // The view model asks the user first and waits for the answer.
        if (m_pViewDevelopment->SetColorMode(chosen) != 0) DevSelectPopupItem(sender, previous);
        break;
    }
    default:
        break;
    }
    [self _updateCommandUI];
}

- (void)_updateCommandUI {
    m_commandUIPending = NO;
    [ZmGetApplication() _checkCommandUI:self];
}

// The palettes are refreshed after every change of the document's settings
// (each step of a drag): a control is only set when what it shows changes,
// as every setting redraws it and what lies around it.
- (void)_showValue:(int)tag slider:(NSSlider*)slider field:(NSTextField*)field {
    if (m_pViewDevelopment == nullptr) return;
    ZfViewDevelopment* view = m_pViewDevelopment;
    NSString* text = nil;
    double position = 0;
    switch (tag) {
    case kDevTagColorTemperature: {
        const int kelvin = static_cast<int>(view->GetColorTemperature());
        position = kelvin;
        text = [NSString stringWithFormat:@"%dK", kelvin];
        break;
    }
    case kDevTagTemperatureAdjust: {
        const int adjust = view->GetTemperatureAdjust();
        position = adjust;
        text = [NSString stringWithFormat:@"%+dK", adjust];
        break;
    }
    case kDevTagExposure: {
        const float exposure = view->GetExposure();
        position = exposure * [self _multiplyEditValue:tag];
        text = LocalizedFormat(@"%+.2fEV", static_cast<double>(exposure));
        break;
    }
    default: {
        const FloatSetting* setting = FindFloatSetting(tag);
        if (setting == nullptr) return;
        position = static_cast<double>((view->*setting->get)()) * [self _multiplyEditValue:tag];
        text = [NSString stringWithFormat:@"%d", static_cast<int>(std::floor(position + 0.5))];
        break;
    }
    }
    // A slider whose drag step is held stays where the mouse put it (the
    // value is the step before's).
    if (slider != m_heldSlider) {
        if (tag == kDevTagColorTemperature || tag == kDevTagTemperatureAdjust) {
            if ([slider intValue] != static_cast<int>(position)) [slider setIntValue:static_cast<int>(position)];
        } else if ([slider doubleValue] != position) {
            [slider setDoubleValue:position];
        }
    }
    // A field the user is typing into keeps the text typed until it is
    // applied or left (a refresh meanwhile would throw it away).
    if (field != m_typedField && ![[field stringValue] isEqualToString:text]) [field setStringValue:text];
}

@end

void DevBuildValueGroup(NSView* superView, DevPalettePanel* target, int tag, NSString* label, double minimum,
                           double maximum, CGFloat left, CGFloat top, CGFloat width, NSSlider** sliderOut,
                           NSTextField** fieldOut) {
    // Top row: label, text field, reset button.
    const CGFloat upper = top - kRowHeight;
    const CGFloat resetLeft = left + width - kResetWidth;
    const CGFloat fieldLeft = resetLeft - kInnerGap - kFieldWidth;
    if (label != nil) {
        NSTextField* text =
            [[[NSTextField alloc] initWithFrame:NSMakeRect(left, upper, fieldLeft - kInnerGap - left, kRowHeight)]
                autorelease];
        [text setStringValue:label];
        [text setEditable:NO];
        [text setSelectable:NO];
        [text setBezeled:NO];
        [text setBordered:NO];
        [text setDrawsBackground:NO];
        [superView addSubview:text];
    }
    NSTextField* field = [[[NSTextField alloc] initWithFrame:NSMakeRect(fieldLeft, upper, kFieldWidth, kRowHeight)]
        autorelease];
    [field setTag:tag];
    [field setAlignment:NSRightTextAlignment];
    [field setTarget:target];
    [field setAction:@selector(receiveEditDirect:)];
    [field setDelegate:static_cast<id>(target)];
    [superView addSubview:field];

    NSButton* reset = [[[NSButton alloc] initWithFrame:NSMakeRect(resetLeft, upper, kResetWidth, kRowHeight)]
        autorelease];
    [reset setTitle:ZfGetString("Strings/Palette/Reset").GetNSString()];
    [reset setFont:[NSFont systemFontOfSize:10.0]];
    [reset setTag:tag];
    [reset setTarget:target];
    [reset setAction:@selector(receiveReset:)];
    [superView addSubview:reset];

    // Bottom row: minus, slider, plus.
    const CGFloat lower = upper - kRowGap - kRowHeight;
    NSButton* minus = [[[NSButton alloc] initWithFrame:NSMakeRect(left, lower, kStepWidth, kRowHeight)] autorelease];
    [minus setTitle:@"-"];
    [minus setTag:tag];
    [minus setTarget:target];
    [minus setAction:@selector(receiveMinus:)];
    [superView addSubview:minus];

    const CGFloat sliderLeft = left + kStepWidth + kInnerGap;
    const CGFloat sliderWidth = width - 2 * (kStepWidth + kInnerGap);
    NSSlider* slider =
        [[[NSSlider alloc] initWithFrame:NSMakeRect(sliderLeft, lower, sliderWidth, kRowHeight)] autorelease];
    [slider setMinValue:minimum];
    [slider setMaxValue:maximum];
    [slider setDoubleValue:std::min(std::max(0.0, minimum), maximum)];
    [slider setContinuous:YES];
    [slider setTag:tag];
    [slider setTarget:target];
    [slider setAction:@selector(receiveSlider:)];
    [superView addSubview:slider];

    NSButton* plus = [[[NSButton alloc] initWithFrame:NSMakeRect(left + width - kStepWidth, lower, kStepWidth,
                                                                 kRowHeight)] autorelease];
    [plus setTitle:@"+"];
    [plus setTag:tag];
    [plus setTarget:target];
    [plus setAction:@selector(receivePlus:)];
    [superView addSubview:plus];

    if (sliderOut != nullptr) *sliderOut = slider;
    if (fieldOut != nullptr) *fieldOut = field;
}

void DevSetContentHeight(DevPalettePanel* panel, CGFloat height) {
    [panel setContentSize:NSMakeSize(kDevPaletteWidth, height)];
}

BOOL DevSelectPopupItem(NSPopUpButton* popup, int tag, bool evenIfSelected) {
    const NSInteger index = [popup indexOfItemWithTag:tag];
    if (index < 0) return NO;
    // Selecting again redraws the pop-up (its title laid out anew) at every
    // development step.
    if (!evenIfSelected && [popup indexOfSelectedItem] == index) return YES;
    [popup selectItemAtIndex:index];
    [popup synchronizeTitleAndSelectedItem];
    return YES;
}
