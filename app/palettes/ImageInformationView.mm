// ImageInformationView: its place in the information palette, set-up and
// ending of its view model, and the table's data source.
#import <AppKit/AppKit.h>

#include "ImageInformationView.h"

#include "PlatformMainThread.h"
#include "XpAutoreleasePool.h"

namespace {

NSString* const kNameColumn = @"Name";
NSString* const kValueColumn = @"Value";
constexpr CGFloat kNameWidth = 118.0;

NSString* StringOf(const XpString& text) {
    NSString* string = [NSString stringWithUTF8String:text.c_str()];
    return string != nil ? string : @"";
}

} // namespace

@interface ImageInformationView (Private)
- (void)_takeRows;
- (void)_reload:(id)ignored;
@end

@implementation ImageInformationView

- (id)initWithFrame:(NSRect)frame {
    self = [super initWithFrame:frame];
    if (self != nil) m_pRows = new std::vector<ZfViewInformation::TagDataPair>();
    return self;
}

- (void)dealloc {
    if (m_pViewInformation != nullptr) m_pViewInformation->Dispose();
    m_pViewInformation = nullptr;
    delete m_pRows;
    m_pRows = nullptr;
    [super dealloc];
}

- (ZfViewInformation*)viewInformation {
    return m_pViewInformation;
}

// ---- Place in the palette ----

// In a scroll view filling the palette; the two columns share its width, no
// header (the labels say what each value is).
- (void)_placeInPalette:(NSView*)content {
    NSScrollView* scroll = [[[NSScrollView alloc] initWithFrame:[content bounds]] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setHasHorizontalScroller:NO];
    [scroll setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    const NSSize inside = [scroll contentSize];

    // The small system font: dates and camera names fit a palette's width.
    NSFont* font = [NSFont systemFontOfSize:[NSFont smallSystemFontSize]];
    NSTableColumn* name = [[[NSTableColumn alloc] initWithIdentifier:kNameColumn] autorelease];
    [name setWidth:kNameWidth];
    [name setEditable:NO];
    [[name dataCell] setFont:font];
    NSTableColumn* value = [[[NSTableColumn alloc] initWithIdentifier:kValueColumn] autorelease];
    [value setWidth:inside.width - kNameWidth];
    [value setEditable:NO];
    [[value dataCell] setFont:font];
    [self addTableColumn:name];
    [self addTableColumn:value];
    [self setHeaderView:nil];
    [self setCornerView:nil];
    [self setAllowsColumnReordering:NO];
    [self setRowHeight:[font boundingRectForFont].size.height + 2];
    [self setFrame:NSMakeRect(0, 0, inside.width, inside.height)];
    [self setAutoresizingMask:NSViewWidthSizable];
    [scroll setDocumentView:self];
    [content addSubview:scroll];
}

// ---- Set-up ----

- (void)_initialize {
    if (m_pViewInformation != nullptr) return;
    m_pViewInformation = new ZfViewInformation();
    m_pViewInformation->Connect(ZmPostNotificationCallback, ZmUpdateUICallback, self);
    [self setDataSource:self];
    [self _takeRows];
    // Observing once the view is complete.
    m_pViewInformation->StartObserving();
}

- (void)_takeRows {
    if (m_pViewInformation != nullptr && m_pRows != nullptr) *m_pRows = m_pViewInformation->GetRows();
    [self reloadData];
    [self sizeToFit];
}

// ---- Data source ----

- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView {
    (void)tableView;
    return m_pRows != nullptr ? static_cast<NSInteger>(m_pRows->size()) : 0;
}

- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)tableColumn row:(NSInteger)row {
    (void)tableView;
    if (m_pRows == nullptr || row < 0 || static_cast<size_t>(row) >= m_pRows->size()) return nil;
    const ZfViewInformation::TagDataPair& pair = (*m_pRows)[static_cast<size_t>(row)];
    id identifier = [tableColumn identifier];
    if ([kNameColumn isEqual:identifier]) return StringOf(pair.labelText);
    if ([kValueColumn isEqual:identifier]) return StringOf(pair.valueText);
    return nil;
}

// ---- The view model's plug ----

- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    (void)notification;
    return NO;
}

- (void)UpdateUI {
    XpAutoreleasePool pool;
    platform_layer::PerformOnMainThread(self, @selector(_reload:), nil, false);
}

- (void)_reload:(id)ignored {
    (void)ignored;
    [self _takeRows];
}

@end
