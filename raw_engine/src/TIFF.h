// The TIFF header and its first two directories. Both raw containers keep a
// second directory (the thumbnail's), so a file without IFD1 is refused.
#pragma once

#include <cstdint>
#include <memory>

namespace voxa_tavik {

class IFD;
class TIFFBase;

class TIFF {
public:
    TIFF();
    // Deletes both directories.
    virtual ~TIFF();

    TIFF(const TIFF&) = delete;
    TIFF& operator=(const TIFF&) = delete;

    // Checks the magic 42, parses IFD0 at the offset at 4 and IFD1 at IFD0's
    // next offset. Returns 1 when both parse; otherwise 0 with both
    // directories deleted (null).
    [[nodiscard]] int Parse(TIFFBase* base);

    TIFFBase* GetBase() const { return m_base; }
    // Borrowed; null until a successful Parse.
    IFD* GetIFD0() const { return m_ifd0.get(); }
    IFD* GetIFD1() const { return m_ifd1.get(); }

private:
    void Drop();

    TIFFBase* m_base;
    std::unique_ptr<IFD> m_ifd0;
    std::unique_ptr<IFD> m_ifd1;
};

} // namespace voxa_tavik
