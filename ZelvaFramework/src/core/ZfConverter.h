// Converters: one step of a conversion chain, done one tile at a time. A
// convert task hands its converter the document, a source tile and a
// destination tile on a worker thread; the converter writes the destination
// tile's pixels. One converter object serves every tile of its step and is
// called by several workers at once, so whatever a conversion needs for one
// tile lives in the call, and what is shared is read-only or guarded.
//
// Life of a converter: created with new by the builder of a chain, prepared
// once with Prepare before any task uses it, then shared by the step's tasks
// as XpSharedPtr<ZfConverter> and destroyed with the last of them.
#pragma once

#include "XpResult.h"
#include "XpSharedPtr.h"
#include "ZfConvertManager.h"
#include "ZfDocument.h"
#include "ZfObject.h"
#include "ZfTile.h"

// Result codes of converters (and of the tasks that run them).
constexpr int kZfConvertFailed = XP_E_GENERIC;             // 0x8000 missing settings, failed development
constexpr int kZfConvertNoPixmap = kZfResultNoPixmap;      // 0x8402 a tile's pixmap has gone, source not ready
constexpr int kZfConvertColorMatch = XP_E_COLOR_MATCH;     // 0x8800 no profile for the colour space, match failed
constexpr int kZfConvertZoomFinished = 0xC400;             // the zoom converter's status; counts as success
constexpr int kZfConvertNotReady = kZfResultTaskNotReady;  // 0xC401 a tile to read is being written: try again

class ZfConverter : public ZfObject {
public:
    ZfConverter() = default;
    ~ZfConverter() override = default;
    ZfConverter(const ZfConverter&) = delete;
    ZfConverter& operator=(const ZfConverter&) = delete;

    // Called once, before any task uses the converter, with the image index
    // and a converter-specific argument (which the converter does not keep).
    // The base does nothing and returns 0.
    [[nodiscard]] virtual int Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex, const void* argument);
    // Converts one tile; called on a worker thread, concurrently with other
    // calls for other tiles. 0 or a result code of the converter.
    [[nodiscard]] virtual int Convert(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfTile>& source,
                                      const XpSharedPtr<ZfTile>& destination) = 0;
    // Asks running conversions to stop; called from another thread while
    // Convert may run. The base does nothing and returns 0.
    virtual int Cancel();
};
