// Reader and in-place writer of the developed ".wj2" files (format
// generation 2).
#pragma once

#include "WJXBase.h"

namespace voxa_tavik {

class WJX2 : public WJXBase {
public:
    WJX2();
    ~WJX2() override;
};

} // namespace voxa_tavik
