// PaletteManager without its palettes' layout: the group flags only.
#import <Foundation/Foundation.h>

#include "PaletteManager.h"

@implementation PaletteManager

- (void)_initialize:(id)parent {
    m_parent = parent;
    m_visiblePalettes = YES;
    m_activePalettes = NO;
}

- (void)_toggleVisible:(int)tag {
    (void)tag;
}

- (BOOL)_isVisibleByTag:(int)tag {
    (void)tag;
    return NO;
}

- (BOOL)_isSupportedByTag:(int)tag withDocumentType:(int)type {
    (void)tag;
    (void)type;
    return NO;
}

- (BOOL)_isVisiblePalettes {
    return m_visiblePalettes;
}

- (void)_showVisiblePalettes:(BOOL)show {
    m_visiblePalettes = show;
}

- (BOOL)_isActivePalettes {
    return m_activePalettes;
}

- (void)_activePalettes:(BOOL)active {
    m_activePalettes = active;
}

@end
