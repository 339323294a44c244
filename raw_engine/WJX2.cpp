/*
 * Defines the constructor and destructor of WJX2 out of line, both defaulted.
 */
#include "WJX2.h"

namespace voxa_tavik {

WJX2::WJX2() = default;
WJX2::~WJX2() = default;

} // namespace voxa_tavik
