// Directory list handling. Entries are never sorted: callers rely on file
// order and on AddEntry's call order.
#include "IFD.h"

#include <cstring>

#include "TIFFBase.h"

namespace voxa_tavik {

// Keeps owned entries in a list over a borrowed base and answers tag requests by scanning from the
// front, then passing the work to the entry found. Parse or Reset must attach a base and offset
// before Write does anything or AddEntry can place entries. An entry's position follows from its
// list index, so adding and removing recompute it. List edits reach the data only through Write,
// whereas SetValue and SetString write at once.
IFD::IFD() : m_base(nullptr), m_offset(0), m_next(0), m_entries(new Container<Entry>) {}

IFD::~IFD() = default;

// Clearing deletes the entries, so pointers got earlier from GetEntry or FindEntry are dead
// afterwards.
void IFD::Reset(TIFFBase* base, uint32_t offset) {
    m_entries->Clear();
    m_base = base;
    m_offset = offset;
    m_next = 0;
}

int IFD::Parse(TIFFBase* base, uint32_t offset) {
    Reset(base, offset);
    if (!base) return 0;
    int32_t n = base->ReadInt16(offset);
    // The unsigned cast turns a negative n into a huge number, so one test covers both ends: -1
    // becomes 0xFFFFFFFF and fails, while 1023 still passes.
    if (static_cast<uint32_t>(n) > 1023) return 0;
    for (int32_t i = 0; i < n; ++i) {
        uint64_t pos = uint64_t(offset) + 2 + 12 * uint64_t(i);
        if (pos > 0xFFFFFFFFull) return 0;
        Entry* e = new Entry;
        m_entries->Append(e); // owned by the list from here on
        if (!e->Parse(base, static_cast<uint32_t>(pos))) {
            // Only the failed entry goes; m_next keeps the 0 that Reset gave it.
            m_entries->RemoveAt(m_entries->GetCount() - 1);
            return 0;
        }
    }
    uint64_t nextAt = uint64_t(offset) + 2 + 12 * uint64_t(n);
    m_next = nextAt > 0xFFFFFFFFull ? 0xFFFFFFFFu : base->ReadUInt32(static_cast<uint32_t>(nextAt));
    return 1;
}

void IFD::Write() {
    if (!m_base) return;
    m_base->WriteUInt(m_offset, 2, static_cast<uint32_t>(m_entries->GetCount()));
    for (int32_t i = 0; i < m_entries->GetCount(); ++i) m_entries->Get(i)->Write();
}

int IFD::GetCount() const { return m_entries->GetCount(); }

Entry* IFD::GetEntry(int i) const { return m_entries->Get(i); }

Entry* IFD::FindEntry(uint16_t tag) const {
    for (int32_t i = 0; i < m_entries->GetCount(); ++i) {
        Entry* e = m_entries->Get(i);
        if (e->tag == tag) return e;
    }
    return nullptr;
}

int32_t IFD::GetValueOffset(uint16_t tag) const {
    Entry* e = FindEntry(tag);
    return e ? static_cast<int32_t>(e->value) : -1;
}

void IFD::SetValueOffset(uint32_t value, uint16_t tag) {
    if (Entry* e = FindEntry(tag)) e->value = value;
}

int32_t IFD::GetValue(uint16_t tag, int index, int placement, int size, int count) const {
    Entry* e = FindEntry(tag);
    return e ? e->GetValue(index, placement, size, count) : -1;
}

void IFD::SetValue(uint32_t value, uint16_t tag, int index, int placement, int size, int count) {
    if (Entry* e = FindEntry(tag)) e->SetValue(value, index, placement, size, count);
}

int32_t IFD::GetByte(uint16_t tag, int i) const {
    Entry* e = FindEntry(tag);
    return e ? e->GetByte(i) : -1;
}

char* IFD::GetString(uint16_t tag, int placement) const {
    Entry* e = FindEntry(tag);
    return e ? e->GetString(placement) : nullptr;
}

int32_t IFD::GetValueCount(uint16_t tag) const {
    Entry* e = FindEntry(tag);
    return e ? static_cast<int32_t>(e->count) : -1;
}

void IFD::SetString(const char* text, uint16_t tag, int placement) {
    Entry* e = FindEntry(tag);
    if (!e || !text || !e->base) return;
    size_t len = std::strlen(text);
    if (len >= 0xFFFFFFFFu) return;
    uint32_t n = static_cast<uint32_t>(len) + 1;
    uint64_t start;
    switch (placement) {
    // The new length decides, not the entry's old count: "abc" takes 4 bytes with its zero and
    // goes inline, "abcd" takes 5 and goes to the offset in value.
    case Entry::Auto: start = n > 4 ? uint64_t(e->value) : uint64_t(e->position) + 8; break;
    case Entry::Inline: start = uint64_t(e->position) + 8; break;
    case Entry::Offset: start = e->value; break;
    default: return;
    }
    if (start + n > 0xFFFFFFFFull) return;
    // Type and count change in memory only, so the directory needs a Write to match the text.
    e->type = 2;
    e->count = n;
    for (uint32_t i = 0; i < n; ++i)
        e->base->WriteUInt(static_cast<uint32_t>(start + i), 1, static_cast<uint8_t>(text[i]));
    if (start == uint64_t(e->position) + 8) {
        int32_t v = e->base->ReadUInt(e->position + 8, 4);
        e->value = static_cast<uint32_t>(v);
    }
}

Entry* IFD::AddEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    Entry* e = FindEntry(tag);
    if (!e) {
        e = new Entry;
        m_entries->Append(e); // owned by the list from here on
    }
    int32_t index = -1;
    // Finds the slot by pointer, so a rewritten entry keeps its place and a new one gets the last.
    for (int32_t i = 0; i < m_entries->GetCount(); ++i)
        if (m_entries->Get(i) == e) index = i;
    if (index < 0) return nullptr;
    e->base = m_base;
    e->tag = tag;
    e->type = type;
    e->count = count;
    e->value = value;
    e->position = m_offset + 2 + 12 * static_cast<uint32_t>(index);
    return e;
}

int IFD::RemoveEntry(uint16_t tag) {
    for (int32_t i = 0; i < m_entries->GetCount(); ++i) {
        if (m_entries->Get(i)->tag != tag) continue;
        m_entries->RemoveAt(i);
        // Starts at i because the next entry has already moved into that slot: with the directory
        // at 8, removing index 1 takes the old index 2 from position 34 to 22.
        for (int32_t k = i; k < m_entries->GetCount(); ++k)
            m_entries->Get(k)->position = m_offset + 2 + 12 * static_cast<uint32_t>(k);
        return 1;
    }
    return 0;
}

} // namespace voxa_tavik
