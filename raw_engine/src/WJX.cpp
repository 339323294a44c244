// Facade: name check, reader creation and forwarding.
#include "WJX.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "WJX1.h"
#include "WJX2.h"
#include "WJXBase.h"

namespace voxa_tavik {

namespace {

// Runs one status operation of the reader; a failed allocation inside it
// ends the operation with kRawNotOffered (WJX.h).
template <class Operation>
int Guarded(Operation operation) {
    // Only std::bad_alloc is turned into a status here; another exception passes on to the caller.
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return kRawNotOffered;
    }
}

} // namespace

WJX::WJX() = default;

WJX::~WJX() { Close(); }

// With no reader this is 0, so after a refused name the status returned by Open is the only sign
// of the failure.
int WJX::GetLastError() { return m_reader ? m_reader->GetLastError() : 0; }

int WJX::Open(const char* path) {
    // The previous reader goes before the name is checked, so a refused name leaves no reader at
    // all rather than the one for the old file.
    Close();
    if (!path) return kRawNameRefused;
    size_t n = std::strlen(path);
    // Five characters are one character plus a four-character extension: "a.wjx" passes and ".wjx"
    // alone does not. The lower bound also keeps path + n - 4 inside the string.
    if (n < 5 || n > 1024) return kRawNameRefused;
    const char* ext = path + n - 4;
    const bool sensorFile = strcasecmp(ext, ".wjx") == 0;
    if (!sensorFile && strcasecmp(ext, ".wj2") != 0) return kRawNameRefused;
    return Guarded([&] {
        // The reader is created inside the guard, so a failed allocation gives kRawNotOffered and
        // m_reader stays null from the Close above.
        if (sensorFile) m_reader.reset(new WJX1);
        else m_reader.reset(new WJX2);
        // The reader is kept even when its Open fails, so GetLastError can still tell why. Calls
        // forwarded after that reach an unopened reader, which has to refuse them itself, as WJX1
        // does with m_opened.
        return m_reader->Open(path);
    });
}

int WJX::Close() {
    // Resetting an empty pointer does nothing, so Close may be called twice, and the destructor
    // may call it after an explicit Close.
    m_reader.reset();
    return kRawOk;
}

int WJX::ReadRawData(uint8_t* buffer) {
    if (!m_reader) return kRawNotOffered;
    return Guarded([&] { return m_reader->ReadRawData(buffer); });
}

// Unlike the calls around it, this one is const and reports through the caller's own error
// variable. Without a reader *error is not written, so look at the status first.
int WJX::ReadRawDataRange(uint8_t* buffer, size_t begin, size_t end, int* error) const {
    if (!m_reader) return kRawNotOffered;
    return Guarded([&] { return m_reader->ReadRawDataRange(buffer, begin, end, error); });
}

int WJX::ReadPreview(uint8_t* buffer) {
    if (!m_reader) return kRawNotOffered;
    return Guarded([&] { return m_reader->ReadPreview(buffer); });
}

int WJX::Save(const char* path, int mode) {
    if (!m_reader) return kRawNotOffered;
    return Guarded([&] { return m_reader->Save(path, mode); });
}

void WJX::SetSyncOnSave(bool sync) {
    if (m_reader) m_reader->SetSyncOnSave(sync);
}

// Without a reader *out is left as it was; the caller should give it a value beforehand.
void WJX::GetOrientation(int* out) {
    if (m_reader) m_reader->GetOrientation(out);
}

void WJX::SetOrientation(int quarterTurns) {
    if (m_reader) m_reader->SetOrientation(quarterTurns);
}

Adjuster* WJX::GetCurrentAdjuster() { return m_reader ? m_reader->GetCurrentAdjuster() : nullptr; }

void WJX::SetCurrentAdjuster(const Adjuster* adjuster) {
    if (m_reader) m_reader->SetCurrentAdjuster(adjuster);
}

int WJX::GetToneCurveCount() { return m_reader ? m_reader->GetToneCurveCount() : 0; }
ToneCurveData** WJX::GetToneCurves() { return m_reader ? m_reader->GetToneCurves() : nullptr; }

void WJX::SetToneCurves(ToneCurveData* const* records) {
    if (m_reader) m_reader->SetToneCurves(records);
}

int WJX::GetCurveOption() { return m_reader ? m_reader->GetCurveOption() : 0; }

void WJX::SetCurveOption(int option) {
    if (m_reader) m_reader->SetCurveOption(option);
}

// Without a reader the getters below give 0 or null, so a size of 0 can simply mean that no file
// was opened.
const char* WJX::GetPath() { return m_reader ? m_reader->GetPath() : nullptr; }
int WJX::GetFormatGeneration() { return m_reader ? m_reader->GetFormatGeneration() : 0; }
int WJX::GetModelNumber() { return m_reader ? m_reader->GetModelNumber() : 0; }
const char* WJX::GetModelName() { return m_reader ? m_reader->GetModelName() : nullptr; }
int WJX::GetWidth() { return m_reader ? m_reader->GetWidth() : 0; }
int WJX::GetHeight() { return m_reader ? m_reader->GetHeight() : 0; }
int WJX::GetPreviewWidth() { return m_reader ? m_reader->GetPreviewWidth() : 0; }
int WJX::GetPreviewHeight() { return m_reader ? m_reader->GetPreviewHeight() : 0; }
uint32_t WJX::GetFileSize() { return m_reader ? m_reader->GetFileSize() : 0; }
int WJX::GetRawDataSize() { return m_reader ? m_reader->GetRawDataSize() : 0; }
int WJX::GetPreviewDataSize() { return m_reader ? m_reader->GetPreviewDataSize() : 0; }
Adjuster* WJX::GetFileColorModeAdjuster() { return m_reader ? m_reader->GetFileColorModeAdjuster() : nullptr; }
int WJX::GetFileColorMode() { return m_reader ? m_reader->GetFileColorMode() : 0; }
int WJX::GetAdjusterCount() { return m_reader ? m_reader->GetAdjusterCount() : 0; }
Adjuster** WJX::GetAdjusters() { return m_reader ? m_reader->GetAdjusters() : nullptr; }
int WJX::HasAdjuster(int colorMode) { return m_reader ? m_reader->HasAdjuster(colorMode) : 0; }

} // namespace voxa_tavik
