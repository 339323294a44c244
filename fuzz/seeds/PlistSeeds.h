// The property-list seeds: one settings-like tree written by GNUstep in each
// of its property-list forms (XML, binary, OpenStep and GNUstep text).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace xpfuzz {

// (name, bytes) of each form.
std::vector<std::pair<std::string, std::vector<unsigned char>>> PlistSeeds();

} // namespace xpfuzz
