/*
 * Defines the constructor and destructor of WJX1 out of line, both defaulted.
 */
#include "WJX1.h"

namespace voxa_tavik {

WJX1::WJX1() = default;
WJX1::~WJX1() = default;

} // namespace voxa_tavik
