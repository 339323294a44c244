// ZmView and the scroll views of the image panes.
#import <AppKit/AppKit.h>

#include "ZmView.h"

@implementation ZmView

- (void)_initialize:(MyDocumentMembers*)members {
    m_pDocumentMembers = members;
}

@end

@implementation MainImageView

- (ZmView*)view {
    return m_view;
}

@end

@implementation SubImageView
@end
