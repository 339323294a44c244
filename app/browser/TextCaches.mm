// TextCaches: the browser pane's cache of laid-out cell texts, and the
// shortening of a text too wide for its place (the text system here clips
// such a text at the edge instead of shortening it in the middle).
#import <AppKit/AppKit.h>

#include "TextCaches.h"

namespace {

const CGFloat kExtraHeight = 100;

// The attributes of a cell text: white or black, and a paragraph that
// shortens a long line in the middle.
NSDictionary* TextAttributes(int selected) {
    NSMutableParagraphStyle* paragraph = [[[NSParagraphStyle defaultParagraphStyle] mutableCopy] autorelease];
    [paragraph setLineBreakMode:NSLineBreakByTruncatingMiddle];
    NSColor* colour = (selected & 1) != 0 ? [NSColor whiteColor] : [NSColor blackColor];
    return [NSDictionary dictionaryWithObjectsAndKeys:colour, NSForegroundColorAttributeName, paragraph,
                                                      NSParagraphStyleAttributeName, nil];
}

CGFloat WidthOf(NSString* text, NSDictionary* attributes) {
    NSAttributedString* measured = [[[NSAttributedString alloc] initWithString:text attributes:attributes] autorelease];
    return [measured size].width;
}

// `keep` characters of text around an ellipsis: the first half (rounded up)
// before it, the rest after it, never splitting a composed character.
NSString* Shortened(NSString* text, NSUInteger keep) {
    const NSUInteger length = [text length];
    NSUInteger head = (keep + 1) / 2;
    NSUInteger tailStart = length - keep / 2;
    if (head > 0) head = NSMaxRange([text rangeOfComposedCharacterSequenceAtIndex:head - 1]);
    if (tailStart < length) tailStart = [text rangeOfComposedCharacterSequenceAtIndex:tailStart].location;
    if (tailStart < head) tailStart = head;
    return [NSString stringWithFormat:@"%@%C%@", [text substringToIndex:head], static_cast<unichar>(0x2026),
                                      [text substringFromIndex:tailStart]];
}

// text as it fits into width: itself when it fits, else the longest middle
// shortening that fits (at least the ellipsis).
NSString* FittingText(NSString* text, NSDictionary* attributes, CGFloat width) {
    if ([text length] == 0 || WidthOf(text, attributes) <= width) return text;
    NSUInteger low = 0;
    NSUInteger high = [text length] - 1;
    while (low < high) {
        const NSUInteger mid = (low + high + 1) / 2;
        if (WidthOf(Shortened(text, mid), attributes) <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return Shortened(text, low);
}

NSTextContainer* ContainerOf(NSTextStorage* storage) {
    NSArray* managers = [storage layoutManagers];
    if ([managers count] == 0) return nil;
    NSArray* containers = [[managers objectAtIndex:0] textContainers];
    return [containers count] > 0 ? [containers objectAtIndex:0] : nil;
}

} // namespace

TextCaches::TextCaches() = default;

TextCaches::~TextCaches() {
    Clear();
}

void TextCaches::Clear() {
    XpSingleLock lock(&m_lock);
    for (auto& entry : m_cache) {
        for (auto& state : entry.second) [state.second release];
        [entry.first release];
    }
    m_cache.clear();
}

size_t TextCaches::GetCount() {
    XpSingleLock lock(&m_lock);
    size_t count = 0;
    for (const auto& entry : m_cache) count += entry.second.size();
    return count;
}

bool TextCaches::GetTextStorage(NSTextStorage** storage, NSString* text, int selected, const XpRect& rect) {
    if (storage == nullptr) return false;
    *storage = nil;
    if (text == nil) return false;
    XpSingleLock lock(&m_lock);
    const NSSize size = NSMakeSize(rect.Width(), rect.Height() + kExtraHeight);

    auto entry = m_cache.find(text);
    if (entry != m_cache.end()) {
        auto state = entry->second.find(selected);
        if (state != entry->second.end()) {
            NSTextStorage* found = state->second;
            NSTextContainer* container = ContainerOf(found);
            if (container != nil && static_cast<int>([container containerSize].width) != rect.Width()) {
                [container setContainerSize:size];
                // The shortening depends on the width.
                NSString* fitting = FittingText(text, TextAttributes(selected), size.width);
                if (![fitting isEqualToString:[found string]])
                    [found replaceCharactersInRange:NSMakeRange(0, [found length]) withString:fitting];
            }
            *storage = [[found retain] autorelease];
            return true;
        }
    }

    NSDictionary* attributes = TextAttributes(selected);
    NSTextStorage* made =
        [[NSTextStorage alloc] initWithString:FittingText(text, attributes, size.width) attributes:attributes];
    NSLayoutManager* manager = [[[NSLayoutManager alloc] init] autorelease];
    NSTextContainer* container = [[[NSTextContainer alloc] initWithContainerSize:size] autorelease];
    [container setLineFragmentPadding:0.0];
    [manager addTextContainer:container];
    [made addLayoutManager:manager];

    if (entry == m_cache.end()) entry = m_cache.emplace([text copy], StateMap()).first;
    entry->second[selected] = made;
    *storage = [[made retain] autorelease];
    return false;
}
