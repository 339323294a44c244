// ZfObject: the root of the framework's shared objects (documents,
// notifications and their payloads, commands, pixmaps, tiles, transactions,
// converters). It carries no data; its only duty is a virtual destructor so
// that an XpSharedPtr<ZfObject> releases any derived object completely.
#pragma once

class ZfObject {
public:
    ZfObject() = default;
    ZfObject(const ZfObject&) = default;
    ZfObject& operator=(const ZfObject&) = default;
    virtual ~ZfObject() = default;
};
