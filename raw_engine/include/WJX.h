// The facade over the two raw formats: Open picks the reader by the file
// name's extension (".wjx" -> WJX1, ".wj2" -> WJX2, any letter case) and
// every other operation is forwarded to it. Status values (RawStatus.h):
// kRawOk, kRawNotOffered (also: no reader held), kRawFileError
// (GetLastError holds errno), kRawInvalid, kRawNameRefused.
//
// Ownership: the facade owns its reader; pointers returned by the getters
// (also the arrays of GetAdjusters and GetToneCurves) are borrowed from the
// reader and live until Close, the next Open or the facade's destruction.
//
// Allocation failure: the engine allocates with new and std::vector, which
// throw; nothing is sized from a file before the file was checked to hold
// it. Open, ReadRawData, ReadRawDataRange, ReadPreview and Save catch std::bad_alloc and
// return kRawNotOffered, the status a failed allocation has always come to
// at the imaging library's raw input: a reader whose Open stopped that way
// keeps what it had filled, as after any other failed step, and a Save that
// stopped leaves the target as it was. The other operations let it pass
// (SetCurrentAdjuster then leaves the current Adjuster unchanged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "RawStatus.h"
#include "ToneCurveData.h"

namespace voxa_tavik {

class Adjuster;
class WJXBase;

class WJX {
public:
    // Slots of the array GetAdjusters returns; unused slots are null.
    static constexpr int kMaxAdjusters = 5;

    WJX();
    // Closes the reader.
    virtual ~WJX();

    WJX(const WJX&) = delete;
    WJX& operator=(const WJX&) = delete;

    // The reader's last error; 0 without a reader.
    virtual int GetLastError();
    // Closes any previous reader. Names shorter than 5 or longer than 1024
    // characters, or not ending in ".wjx"/".wj2", return 7 and leave no
    // reader. Otherwise the new reader is kept whatever its Open returns,
    // and its status is returned.
    [[nodiscard]] virtual int Open(const char* path);
    // Deletes the reader; returns kRawOk.
    virtual int Close();

    // Forwarded; without a reader the status operations return 2, getters 0
    // or null, and setters do nothing.
    [[nodiscard]] virtual int ReadRawData(uint8_t* buffer);
    [[nodiscard]] virtual int ReadPreview(uint8_t* buffer);
    // Bytes [begin, end) of what ReadRawData fills, into buffer + begin
    // (`buffer` is the whole raw-data buffer); `begin` a multiple of
    // kRawDataRangeAlignment, begin < end <= GetRawDataSize(). Leaves the
    // reader unchanged (errno of a file error goes to *error when given),
    // so that several threads may read disjoint ranges at the same time;
    // nothing may Open or Close the facade meanwhile. Statuses as
    // ReadRawData's (kRawInvalid also for a range outside those limits).
    [[nodiscard]] int ReadRawDataRange(uint8_t* buffer, size_t begin, size_t end, int* error) const;
    static constexpr size_t kRawDataRangeAlignment = 1024;
    [[nodiscard]] virtual int Save(const char* path, int mode);
    virtual void GetOrientation(int* out);
    virtual void SetOrientation(int quarterTurns);
    virtual Adjuster* GetCurrentAdjuster();
    virtual void SetCurrentAdjuster(const Adjuster* adjuster);
    virtual int GetToneCurveCount();
    virtual ToneCurveData** GetToneCurves();
    virtual void SetToneCurves(ToneCurveData* const* records);
    virtual int GetCurveOption();
    virtual void SetCurveOption(int option);
    virtual const char* GetPath();
    virtual int GetFormatGeneration();
    virtual int GetModelNumber();
    virtual const char* GetModelName();
    virtual int GetWidth();
    virtual int GetHeight();
    virtual int GetPreviewWidth();
    virtual int GetPreviewHeight();
    virtual uint32_t GetFileSize();
    virtual int GetRawDataSize();
    virtual int GetPreviewDataSize();
    virtual Adjuster* GetFileColorModeAdjuster();
    virtual int GetFileColorMode();
    virtual int GetAdjusterCount();
    virtual Adjuster** GetAdjusters();
    virtual int HasAdjuster(int colorMode);

    // The reader's SetSyncOnSave (after Open; nothing without a reader).
    void SetSyncOnSave(bool sync);

    // The reader (borrowed), null before Open, after Close or a refused name.
    WJXBase* GetReader() const { return m_reader.get(); }

private:
    std::unique_ptr<WJXBase> m_reader;
};

} // namespace voxa_tavik
