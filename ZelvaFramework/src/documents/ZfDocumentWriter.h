// ZfDocumentWriter: writes a document to a file on a thread of its own. The
// document writers fill this class in; until then it is the type a document
// holds its writer by.
#pragma once

#include "ZfObject.h"

class ZfDocumentWriter : public ZfObject {
public:
    ZfDocumentWriter() = default;
    ~ZfDocumentWriter() override = default;
};
