// ZfViewInformation: the view model of the information palette, 28 rows of
// label and value about the active document (name, file type, dates, pixel
// size, camera settings from the Exif data, colour mode). The pixel-size
// rows are left out when the full-size original is missing. It follows the
// active document (never one a batch run owns), rebuilds on a redraw and
// empties on close.
//
// Threads: the rows are rebuilt on a dispatcher thread into a new list that
// replaces the old one under a lock; the palette reads a copy on the main
// thread.
#pragma once

#include "ZfView.h"

#include "XpString.h"

#include <mutex>
#include <vector>

class XpTiffTagIFD;

class ZfViewInformation : public ZfView {
public:
    struct TagDataPair {
        XpString labelText;
        XpString valueText;
    };

    // No rows.
    ZfViewInformation() = default;
    ~ZfViewInformation() override = default;

    // A copy of the rows in display order.
    std::vector<TagDataPair> GetRows() const;

    // Appends a row for each tag of `ifd` whose key "<section>/<tag>" is in
    // the strings tree (label: that key's text; value: the value's name when
    // the key has an "Other" child, else the raw values joined by ", ").
    // Returns the IFD's tag count (0 for a null IFD).
    static unsigned AppendTagRows(std::vector<TagDataPair>& rows, const XpTiffTagIFD* ifd, const char* section);

    // See the .cpp for the table of codes. Marks nothing handled; returns 0.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

private:
    // Builds the rows of the attached, loaded document (none otherwise) and
    // puts them in place.
    void Rebuild();
    void Clear();

    mutable std::mutex m_rowsLock;
    std::vector<TagDataPair> m_rows;
};
