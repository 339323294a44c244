// The two questions a reader asks when a file is shorter than its own
// structure says (a copy that was cut off): may the file be padded so that it
// can be read, and, afterwards, that it was. The image input library calls
// them with the file's path on the reader thread; both wait for the user.
#pragma once

#include "XpString.h"

// Posts the warning "Warnings/DocumentRead/TryCorrect" (with the file's
// display name, no document, Yes and No) and waits for the answer without
// a time limit. True only for Yes; false also without an application.
bool ZfAskRepairDamagedFile(const XpString& path);

// Posts the warning "Warnings/DocumentRead/NotifyCorrected" (display name,
// OK only) and waits for it to be acknowledged.
void ZfNotifyDamagedFileRepaired(const XpString& path);
