// ZfDocument: one open image file with its images, settings and command
// history. The document model fills this class in; until then it is the type
// that notifications, transactions and commands name their document by.
// Documents are identified by the address of their shared object.
#pragma once

#include "ZfObject.h"

class ZfDocument : public ZfObject {
public:
    ZfDocument() = default;
    ~ZfDocument() override = default;
};
