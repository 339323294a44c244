// Host queries in place of the Mach host_info and Gestalt calls.
#pragma once

#include <cstdint>

namespace platform_layer {

// CPUs this process may run on (affinity mask, else the online count); at least 1.
int HostProcessorCount();

// Physical memory in bytes, in full 64 bits.
uint64_t HostMemorySize();

// The system-version answer in the packed-BCD form the callers decode
// (0x1049 = 10.4.9). This layer always answers 0x1049.
uint32_t HostSystemVersionBcd();

} // namespace platform_layer
