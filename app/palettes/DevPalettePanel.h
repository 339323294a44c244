// DevPalettePanel: the base of the development palettes (white balance,
// exposure, sharpness, noise reduction, contrast, hue, saturation, colour
// mode, special effect). A palette turns its sliders, text fields, step and
// reset buttons and pop-ups into the setters of the one development view
// model the palette manager owns, and shows the view model's values again
// whenever the manager passes its refresh on (_updateControls).
//
// A value setting is a group of controls sharing the setting's tag (the
// development command kind - 10000) inside one superview: a slider, a text
// field, a minus and a plus button and a reset button. Sliders run in slider
// units: the value x 100 (x 99 for the exposure, kelvin for the colour
// temperature).
//
// Made by the "Panels" layout, kept by the palette manager. Main thread only.
#pragma once

#ifndef __OBJC__
#error "DevPalettePanel.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "PaletteBasePanel.h"

class DevDragPacer;
class ZfViewDevelopment;

// Posted on the main thread by an image pane whenever a developed piece of
// its picture arrives to be shown: a development palette then applies the
// step of a slider drag it held back meanwhile (DevDragPacer).
extern NSString* const ZmPictureArrivedNotification;

// The value settings' tags.
enum : int {
    kDevTagColorTemperature = 6,
    kDevTagTemperatureAdjust = 7,
    kDevTagColorRendering = 8,
    kDevTagSaturation = 9,
    kDevTagContrast = 10,
    kDevTagExposure = 11,
    kDevTagApConGain = 12,
    kDevTagOverShoot = 13,
    kDevTagUnderShoot = 14,
    kDevTagThreshold = 15,
    kDevTagNrGain = 16,
    kDevTagNrRange = 17,
    kDevTagHue = 18,
    kDevTagGrayPoint = 19,
    kDevTagSpecialEffect = 22,
    kDevTagColorMode = 24,
};

// The sliders of the values stored from -1 to 1 run from -100 to 100 slider
// units.
constexpr double kDevValueSliderMax = 100.0;

// The colour temperature a reset goes back to (kelvin).
constexpr int kDevResetColorTemperature = 6000;

// The plus and minus buttons' grid: n steps of (max - min) / n slider units
// (integer division; at least one unit) from min. Minus goes to the grid
// line below value, plus to the one above, also from between two lines; the
// answer stays within [min, max].
int DevPaletteStepDown(int value, int min, int max, int steps);
int DevPaletteStepUp(int value, int min, int max, int steps);

@interface DevPalettePanel : PaletteBasePanel {
@protected
    // The palette manager's view model (not owned; null while the palette
    // works without one, when every action does nothing).
    ZfViewDevelopment* m_pViewDevelopment;
    // A revalidation the drag of a slider put off until the drag ends.
    BOOL m_commandUIPending;
    // The pace of a slider drag's steps (owned), and the slider whose step
    // is held.
    DevDragPacer* m_pDragPacer;
    NSSlider* m_heldSlider;
    // The value field typed into since its value was last applied (not
    // retained: one of the palette's own controls); nil when none.
    NSTextField* m_typedField;
}

// The palette set-up of PaletteBasePanel, then the view model is kept and
// the controls show its values. What a palette sets up beyond that (colours,
// fixed pop-up items) its content builder does.
- (void)_initialize:(PaletteManager*)manager withView:(ZfViewDevelopment*)view;
- (ZfViewDevelopment*)viewDevelopment;

// Shows the view model's values in the controls; nothing in the base.
- (void)_updateControls;

// The first NSSlider among the superview's subviews carrying the tag; nil
// when there is none.
- (NSSlider*)_findSlider:(NSView*)superView tag:(int)tag;
// The slider's value to the setter of its tag: tags 6 and 7 as integers,
// 8 to 18 divided by _multiplyEditValue:; other tags do nothing.
- (void)_updateDevelopment:(NSSlider*)slider;
// Ends the edit in progress (one undo step), then revalidates the commands.
- (void)_applyDevelopment:(NSSlider*)slider;
// Steps of the plus and minus buttons (20) and slider units per value unit
// (100) of a tag.
- (int)_numDivide:(int)tag;
- (int)_multiplyEditValue:(int)tag;

// Slider moved: the setter; the release of the mouse also ends the edit and
// revalidates. While the mouse drags the knob the commands are revalidated
// once after the drag (the slider tracks the mouse in a run loop mode of its
// own), not at every step; other moves revalidate at once. A step of a drag
// that comes before the picture of the step before has arrived (or a
// quarter of a second has passed) is held: the slider's value then goes to
// the setter when the picture comes; the release always goes at once.
- (void)receiveSlider:(id)sender;
// Text entered: the value, clamped to the slider of the field's tag, goes to
// that slider and the setter, and the edit ends. A field without such a
// slider beside it is ignored.
- (void)receiveEditDirect:(id)sender;
// The value fields' delegate: a field typed into and left otherwise than by
// Return (Tab, a click on another control, the palette losing the keyboard)
// applies its text as Return does; one left untouched changes nothing.
- (void)controlTextDidChange:(NSNotification*)notification;
- (void)controlTextDidEndEditing:(NSNotification*)notification;
// One grid step down or up (DevPaletteStepDown/Up) of the slider of the
// button's tag, the setter and the end of the edit.
- (void)receiveMinus:(id)sender;
- (void)receivePlus:(id)sender;
// The button's setting back to its neutral value (colour temperature
// 6000 K, the others 0; sharpness and noise reduction reset all their
// settings together), then revalidation.
- (void)receiveReset:(id)sender;
// Special effect (tag 22) and colour mode (tag 24) pop-ups. The colour mode
// is changed only once the user agreed; otherwise the pop-up shows the old
// mode again.
- (void)receivePopup:(id)sender;
// The tag of the selected item of a pop-up sender; NO (tag untouched) when
// the sender is no pop-up, nothing is selected or there is no view model.
- (BOOL)_choiceOfPopup:(id)sender tag:(int*)tag;
// Asks the application to revalidate every command tag (also serving a
// revalidation put off by a drag).
- (void)_updateCommandUI;

// For subclasses. receiveEditDirect: with the field's number multiplied by
// scale into slider units.
- (void)_editDirect:(NSTextField*)field scale:(double)scale;
// Puts the view model's value of a value tag into its slider (slider units)
// and its text field (formatted); either may be nil.
- (void)_showValue:(int)tag slider:(NSSlider*)slider field:(NSTextField*)field;

@end

// The height a value group takes, gap below included, and the palettes'
// content width and margin (points).
constexpr CGFloat kDevValueGroupHeight = 48.0;
constexpr CGFloat kDevPaletteWidth = 256.0;
constexpr CGFloat kDevPaletteMargin = 8.0;

// Content builders' help: one value group (label, text field and reset
// button above; minus button, slider and plus button below) with the tag and
// the slider's range in slider units, the palette as target, laid out in
// superView with its top-left corner at (left, top), kDevValueGroupHeight
// high. The label is left out when label is nil. The slider and field go to
// the two pointers (either may be null).
void DevBuildValueGroup(NSView* superView, DevPalettePanel* target, int tag, NSString* label, double minimum,
                           double maximum, CGFloat left, CGFloat top, CGFloat width, NSSlider** slider,
                           NSTextField** field);
// Selects the pop-up's item with the tag; NO (selection unchanged) when it
// has none. An item already selected is left as it is unless
// `evenIfSelected` (items just built again).
BOOL DevSelectPopupItem(NSPopUpButton* popup, int tag, bool evenIfSelected = false);
// The palette's content takes the palettes' width and the height.
void DevSetContentHeight(DevPalettePanel* panel, CGFloat height);
