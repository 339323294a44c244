// The "layout" model loader: finds the owner's builder for a layout name,
// runs it, hands the top-level objects over and wakes what was built.
#import <AppKit/AppKit.h>

#include "ZmLayoutLoader.h"

#include <unordered_set>

#include "XpAutoreleasePool.h"

namespace {

NSString* const kLayoutType = @"layout";

// Layout names become part of a selector: letters, digits and '_' only,
// not starting with a digit.
bool IsLayoutName(NSString* name) {
    const NSUInteger length = [name length];
    if (length == 0) return false;
    for (NSUInteger i = 0; i < length; ++i) {
        const unichar c = [name characterAtIndex:i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

SEL BuilderSelector(NSString* name) { return NSSelectorFromString([NSString stringWithFormat:@"_build%@Layout:", name]); }

// Every view of a tree, parents before children. A tab view's items are
// walked whether shown or not (only the shown one is a subview).
void CollectViews(NSView* view, std::unordered_set<const void*>& seen, NSMutableArray* into) {
    if (view == nil || !seen.insert(view).second) return;
    [into addObject:view];
    if ([view isKindOfClass:[NSTabView class]]) {
        NSArray* items = [static_cast<NSTabView*>(view) tabViewItems];
        for (NSUInteger i = 0; i < [items count]; ++i) {
            CollectViews([[items objectAtIndex:i] view], seen, into);
        }
        return;
    }
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) {
        CollectViews([subviews objectAtIndex:i], seen, into);
    }
}

void Awake(NSArray* objects) {
    for (NSUInteger i = 0; i < [objects count]; ++i) {
        id object = [objects objectAtIndex:i];
        if ([object respondsToSelector:@selector(awakeFromNib)]) [object awakeFromNib];
    }
}

} // namespace

@implementation ZmLayoutBuild

- (id)initWithOwner:(id)owner {
    self = [super init];
    if (self != nil) {
        m_owner = owner;
        m_topLevelObjects = [[NSMutableArray alloc] init];
    }
    return self;
}

- (void)dealloc {
    [m_topLevelObjects release];
    [super dealloc];
}

- (id)owner {
    return m_owner;
}

- (id)addTopLevelObject:(id)object {
    if (object != nil) [m_topLevelObjects addObject:object];
    return object;
}

- (NSArray*)topLevelObjects {
    return m_topLevelObjects;
}

@end

@implementation ZmLayoutLoader

+ (NSString*)type {
    return kLayoutType;
}

+ (float)priority {
    return 1.0f;
}

// GNUstep asks for a model's data with the marker's path; the layout's
// data is its name.
- (NSData*)dataForFile:(NSString*)fileName {
    NSString* name = [[fileName lastPathComponent] stringByDeletingPathExtension];
    return [name dataUsingEncoding:NSUTF8StringEncoding];
}

- (BOOL)loadModelFile:(NSString*)fileName externalNameTable:(NSDictionary*)context withZone:(NSZone*)zone {
    return [self loadModelData:[self dataForFile:fileName] externalNameTable:context withZone:zone];
}

- (BOOL)loadModelData:(NSData*)data externalNameTable:(NSDictionary*)context withZone:(NSZone*)zone {
    (void)zone;
    XpAutoreleasePool pool;
    if (data == nil) return NO;
    NSString* name = [[[NSString alloc] initWithData:data encoding:NSUTF8StringEncoding] autorelease];
    id owner = [context objectForKey:NSNibOwner];
    if (name == nil || !IsLayoutName(name) || owner == nil) {
        NSLog(@"Layout %@: no owner or not a layout name", name);
        return NO;
    }
    SEL builder = BuilderSelector(name);
    if (![owner respondsToSelector:builder]) {
        NSLog(@"Layout %@: %@ has no builder for it", name, NSStringFromClass([owner class]));
        return NO;
    }

    ZmLayoutBuild* build = [[[ZmLayoutBuild alloc] initWithOwner:owner] autorelease];
    [owner performSelector:builder withObject:build];

    NSArray* topLevel = [build topLevelObjects];
    id asked = [context objectForKey:NSNibTopLevelObjects];
    if ([asked isKindOfClass:[NSMutableArray class]]) [asked addObjectsFromArray:topLevel];

    std::unordered_set<const void*> seen;
    seen.insert(owner);
    NSMutableArray* awake = [NSMutableArray array];
    for (NSUInteger i = 0; i < [topLevel count]; ++i) {
        id object = [topLevel objectAtIndex:i];
        if ([object isKindOfClass:[NSWindow class]]) CollectViews([object contentView], seen, awake);
        if (seen.insert(object).second) [awake addObject:object];
    }
    [awake addObject:owner];
    Awake(awake);
    return YES;
}

@end

BOOL ZmLayoutExists(NSString* name, NSBundle* bundle) {
    if (name == nil || !IsLayoutName(name)) return NO;
    XpAutoreleasePool pool;
    if (bundle == nil) bundle = [NSBundle mainBundle];
    return [bundle pathForResource:name ofType:kLayoutType] != nil ? YES : NO;
}

void ZmRegisterLayoutLoader(void) {
    XpAutoreleasePool pool;
    if ([GSModelLoaderFactory classForType:kLayoutType] == Nil) {
        [GSModelLoaderFactory registerModelLoaderClass:[ZmLayoutLoader class]];
    }
}
