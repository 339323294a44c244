// What every fuzz target shares: a private folder for the targets whose
// parser reads only from a path, GNUstep's start-up for the targets that
// reach Objective-C++ code, an autorelease pool around each input, and the
// property-list load (whose NSData wrapping is Objective-C++).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class XpIniDict;

namespace xpfuzz {

// A folder made for this process under $TMPDIR (or /tmp), removed with its
// contents at exit. Aborts when it cannot be made: a target without it
// would test nothing.
const std::string& PrivateDir();

// Writes the bytes as PrivateDir()/name (created or truncated) and returns
// the path. Aborts when the write fails.
std::string WriteTemp(const char* name, const uint8_t* data, size_t size);

// Makes the calling (main) thread known to GNUstep. Called once, from
// LLVMFuzzerInitialize.
void StartGnustep();

// An autorelease pool for one input: PushPool before, PopPool after.
void* PushPool();
void PopPool(void* pool);

// XpIniDict::LoadFromData on an NSData over the bytes (no copy); when that
// succeeds, the tree is saved with SaveToData and the result loaded into
// `again`. The first load's code.
int LoadPlist(XpIniDict* dict, XpIniDict* again, const uint8_t* data, size_t size);

} // namespace xpfuzz
