// Reader of the camera's ".wjx" sensor files (format generation 1).
#pragma once

#include "WJXBase.h"

namespace voxa_tavik {

class WJX1 : public WJXBase {
public:
    WJX1();
    ~WJX1() override;
};

} // namespace voxa_tavik
