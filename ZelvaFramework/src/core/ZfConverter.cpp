/*
 * Supplies do-nothing defaults, so a converter overrides only what it needs.
 */
#include "ZfConverter.h"

int ZfConverter::Prepare(const XpSharedPtr<ZfDocument>&, int, const void*) { return XP_OK; }

int ZfConverter::Cancel() { return XP_OK; }
