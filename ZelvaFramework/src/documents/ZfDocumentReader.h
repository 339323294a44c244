// ZfDocumentReader: reads a document's file on a thread of its own. The
// document readers fill this class in; until then it is the type a document
// holds its reader by.
#pragma once

#include "ZfObject.h"

class ZfDocumentReader : public ZfObject {
public:
    ZfDocumentReader() = default;
    ~ZfDocumentReader() override = default;
};
