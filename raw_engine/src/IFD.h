// A TIFF image file directory: its entries in file order, read in place
// through a TIFFBase. Values change in the file or block where they already
// lie; AddEntry/RemoveEntry edit the list, and Write lays the count and the
// entries out at the directory's offset (the next-directory offset stays).
#pragma once

#include <cstdint>
#include <memory>

#include "Container.h"
#include "Entry.h"

namespace voxa_tavik {

class TIFFBase;

class IFD {
public:
    IFD();
    virtual ~IFD();

    IFD(const IFD&) = delete;
    IFD& operator=(const IFD&) = delete;

    // Reads the directory at `offset`. Fails (0) when the 16-bit count taken
    // unsigned is above 1023 (a failed read included) or an entry fails to
    // parse; the entries before it stay listed. A next offset that cannot be
    // read is stored as 0xFFFFFFFF. Any previous list is dropped first.
    [[nodiscard]] int Parse(TIFFBase* base, uint32_t offset);

    // Writes the count and every entry in list order; nothing without a base.
    void Write();

    int GetCount() const;
    // Borrowed; null outside 0..count-1.
    Entry* GetEntry(int i) const;
    // The first entry with the tag in list order, or null. Borrowed.
    Entry* FindEntry(uint16_t tag) const;

    // The entry's value field; -1 when the tag is absent.
    int32_t GetValueOffset(uint16_t tag) const;
    // Changes the value field in memory only (the data changes at Write).
    void SetValueOffset(uint32_t value, uint16_t tag);

    int32_t GetValue(uint16_t tag, int index = 0, int placement = Entry::Auto, int size = 0, int count = 0) const;
    void SetValue(uint32_t value, uint16_t tag, int index = 0, int placement = Entry::Auto, int size = 0, int count = 0);
    int32_t GetByte(uint16_t tag, int i) const;
    // new[] text the caller deletes; null when absent or not readable.
    char* GetString(uint16_t tag, int placement = Entry::Auto) const;
    // The entry's count; -1 when absent.
    int32_t GetValueCount(uint16_t tag) const;

    // Makes the tag's entry ASCII with count strlen + 1 and writes the text
    // and its zero at the placement's address (Auto: the value offset when
    // the count exceeds 4). Text put into the value field is reloaded into
    // the entry so a later Write keeps it. Nothing when the tag is absent.
    void SetString(const char* text, uint16_t tag, int placement = Entry::Auto);

    // Rewrites the first entry with the tag in place, or appends a new one at
    // the end (so a directory built this way is in call order), positioned at
    // offset + 2 + 12 x index. Returns the entry (borrowed).
    Entry* AddEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value);

    // Removes the first entry with the tag; later entries move up one slot
    // and get their new positions. 1 when one was removed, else 0.
    int RemoveEntry(uint16_t tag);

    TIFFBase* GetBase() const { return m_base; }
    uint32_t GetNext() const { return m_next; }

    // Points the directory at `offset` of `base` with no entries (for
    // building a directory with AddEntry).
    void Reset(TIFFBase* base, uint32_t offset);

private:
    TIFFBase* m_base;
    uint32_t m_offset;
    uint32_t m_next;
    std::unique_ptr<Container<Entry>> m_entries;
};

} // namespace voxa_tavik
