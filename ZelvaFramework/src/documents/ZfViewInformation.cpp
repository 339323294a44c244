// The information palette's view model: the fixed rows and where each value
// comes from.
#include "ZfViewInformation.h"

#include "ZfApplication.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfImageInformation.h"
#include "ZfStringsManager.h"
#include "ZfTagFormatter.h"

#include "XpPathUtil.h"
#include "XpTiffTagData.h"
#include "XpTiffTagIFD.h"
#include "XpTiffTagManager.h"

#include <strings.h>
#include <utility>

namespace {

// Serves both the fetch of the original pixmap and the lookup of its rectangle, so the fallback
// size belongs to the same level as the pixmap.
constexpr int kFullSizeLevel = 3;
constexpr int kTagImageWidth = 256;
constexpr int kTagImageLength = 257;
constexpr int kTagFlash = 37385;
constexpr int kTagPixelXDimension = 40962;
constexpr int kTagPixelYDimension = 40963;
// The maker note counts colour modes from 0; the strings from 2.
constexpr int kMakerNoteColorModeOffset = 2;

// The rows after the two pixel-size rows, by tag: rows 6 to 18.
const int kCameraRows[] = {274, 271, 272, 37381, 37386, 37377, 33437, 37380, 34850, 37383, 34855, 37384, 41987};
// Rows 22 to 26.
const int kPictureRows[] = {41993, 41992, 41994, 40961, 41990};

// Compares identity, not content. Without a document manager no document counts as active.
bool IsActiveDocument(const XpSharedPtr<ZfDocument>& document) {
    ZfDocumentManager* manager = ZfGetDocumentManager();
    return manager != nullptr && manager->GetActiveDocument().get() == document.get();
}

// The row number is part of the string key: row 6 takes its label from "InformationPanel/6".
// Renumbering a row therefore needs the strings renumbered with it.
XpString Label(int row) {
    XpString key;
    key.Format("InformationPanel/%d", row);
    return ZfGetString(key.c_str());
}

XpString FileTypeText(const ZfDocument& document) {
    switch (document.GetType()) {
    case zfDocumentTypeRaw: {
        // The extension is compared with its dot and without regard to case, so ".WJ2" matches.
        // Every other raw file gets the Wjx text.
        const XpString extension = XpPathGetExtension(document.GetPath());
        if (strcasecmp(extension.c_str(), ".wj2") == 0) return ZfGetString("Strings/FileFilter/Wj2/Type");
        return ZfGetString("Strings/FileFilter/Wjx/Type");
    }
    case zfDocumentTypeJpeg:
        return ZfGetString("Strings/FileFilter/Jpeg/Type");
    case zfDocumentTypeTiff:
        return ZfGetString("Strings/FileFilter/Tiff/Type");
    default:
        return XpString();
    }
}

// The pixel size the file states for itself, else the original's.
void PixelSize(ZfDocument& document, const ZfTagFormatter& formatter, const ZfPixmap& original, int* width,
               int* height) {
    // Zero means "not stated". Raw files, and files without the directory they are looked up in,
    // keep it and so reach the fallback below.
    long long w = 0, h = 0;
    if (document.GetType() == zfDocumentTypeJpeg && formatter.GetExifIfd() != nullptr) {
        w = formatter.GetExifIfd()->GetLong(kTagPixelXDimension, false);
        h = formatter.GetExifIfd()->GetLong(kTagPixelYDimension, false);
    } else if (document.GetType() == zfDocumentTypeTiff && formatter.GetIfd0() != nullptr) {
        w = formatter.GetIfd0()->GetLong(kTagImageWidth, false);
        h = formatter.GetIfd0()->GetLong(kTagImageLength, false);
    }
    // LONG values beyond the int range are no more believable than zero.
    if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
        // One bad dimension replaces both, so width and height come from the same source: a stated
        // 6000 by 0 gives the rectangle's width as well as its height.
        const XpRect rect = document.GetImage(kZfWorkingImage)->GetImageRect(original.GetType(), kFullSizeLevel);
        w = rect.right - rect.left;
        h = rect.bottom - rect.top;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

XpString ColorModeText(ZfDocument& document, const XpSharedPtr<XpTiffTagManager>& tags) {
    int mode = 0;
    if (document.GetType() == zfDocumentTypeRaw) {
        // A raw file's mode comes from its current development parameters and already uses the
        // strings' numbering, so no offset is added. A maker note's 0 becomes 2 below.
        mode = document.GetImageInformation()->GetDevelopmentParameters()->GetCurrentColorMode();
    } else if (tags.get() != nullptr) {
        mode = tags->GetMakerNoteColorMode();
        // A maker note without a colour mode stays negative: no text.
        if (mode >= 0) mode += kMakerNoteColorModeOffset;
    }
    if (mode < 0) return XpString();
    XpString name;
    name.Format("%d", mode);
    return ZfGetString("ColorMode", name.c_str());
}

} // namespace

// Returns a copy made under the lock, so a caller can walk the rows while Rebuild or Clear
// replaces them.
std::vector<ZfViewInformation::TagDataPair> ZfViewInformation::GetRows() const {
    std::lock_guard<std::mutex> lock(m_rowsLock);
    return m_rows;
}

// Appends to the caller's vector and takes no lock. The result is the number of entries in the
// directory, not of rows added: with 10 entries of which 4 have a label, 4 rows are appended and
// 10 is returned.
unsigned ZfViewInformation::AppendTagRows(std::vector<TagDataPair>& rows, const XpTiffTagIFD* ifd,
                                          const char* section) {
    if (ifd == nullptr) return 0;
    ZfApplication* application = ZfGetApplication();
    // Built without tags of its own, because each call below is handed the directory to read.
    const ZfTagFormatter formatter{XpSharedPtr<XpTiffTagManager>()};
    for (unsigned i = 0; i < ifd->GetCount(); ++i) {
        const XpTiffTagDataBase* data = ifd->GetAt(i);
        if (data == nullptr) continue;
        XpString key;
        key.Format("%s/%u", section, static_cast<unsigned>(data->GetTag()));
        // The string table decides what is listed: an entry without a "section/tag" string is
        // skipped, and without an application so is every entry.
        if (application == nullptr || !application->GetStringsManager()->HasString(key.c_str())) continue;
        rows.push_back(TagDataPair{ZfGetString(key.c_str()), formatter.FormatEnumeration(ifd, section, data->GetTag())});
    }
    return ifd->GetCount();
}

void ZfViewInformation::Clear() {
    // Declared before the lock, so the old rows it receives from the swap are destroyed after the
    // lock is released.
    std::vector<TagDataPair> empty;
    std::lock_guard<std::mutex> lock(m_rowsLock);
    m_rows.swap(empty);
}

// Collects the rows in a local vector under the document's read guard and swaps them in once that
// guard is gone, so the two locks are not held together here. With no document, or one not loaded,
// the swap leaves the list empty.
void ZfViewInformation::Rebuild() {
    std::vector<TagDataPair> rows;
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() != nullptr && document->IsLoaded()) {
        ZfDocumentReadGuard read(document);
        const XpSharedPtr<XpTiffTagManager> tags = document->GetImageInformation()->GetTagData();
        const ZfTagFormatter formatter(tags);
        auto add = [&rows](int row, const XpString& value) { rows.push_back(TagDataPair{Label(row), value}); };

        add(0, document->GetName());
        add(1, FileTypeText(*document));
        add(2, formatter.FormatTag(36867));
        add(3, formatter.FormatTag(306));
        XpSharedPtr<ZfPixmap> original = document->GetImage(kZfWorkingImage)->GetOriginalPixmap(kFullSizeLevel);
        // Without an original, rows 4 and 5 are left out but numbering still resumes at 6. A row's
        // position in the vector can then differ from its number: row 6 sits at index 4.
        if (original.get() != nullptr) {
            int width = 0, height = 0;
            PixelSize(*document, formatter, *original, &width, &height);
            XpString text;
            text.Format("%d", width);
            add(4, text);
            text.Format("%d", height);
            add(5, text);
        }
        int row = 6;
        for (int tag : kCameraRows) add(row++, formatter.FormatTag(tag));
        std::vector<XpString> flash;
        if (formatter.GetExifIfd() != nullptr) formatter.FormatFlash(kTagFlash, flash);
        // Pads with empty texts or cuts to exactly three, rows 19 to 21, so that the picture rows
        // start at 22 whatever the flash tag yields.
        flash.resize(3);
        for (const XpString& text : flash) add(row++, text);
        for (int tag : kPictureRows) add(row++, formatter.FormatTag(tag));
        // The counter has reached 27 here, after the five picture rows.
        add(row, ColorModeText(*document, tags));
    }
    std::lock_guard<std::mutex> lock(m_rowsLock);
    m_rows.swap(rows);
}

// 20001, 20005   the active document: attach and rebuild
// 20002          the attached document redrawn (turned, saved): rebuild
// 20004          the attached document closed: detach, no rows
// Each refreshes the palette; none is marked handled.
int ZfViewInformation::OnNotification(XpSharedPtr<ZfNotification> notification) {
    XpSharedPtr<ZfDocument> document = notification->GetDocument();
    if (document.get() == nullptr || document->IsBatchOwned()) return 0;
    switch (notification->GetCode()) {
    case zfNotifyDocumentOpened:
    case zfNotifyDocumentActivated:
        if (!IsActiveDocument(document)) return 0;
        // Must come before Rebuild, which reads the attached document and not the notification's.
        SetDocument(document);
        Rebuild();
        UpdateUI();
        break;
    case zfNotifyRedrawImage:
        if (!IsAttachedDocument(notification)) return 0;
        Rebuild();
        UpdateUI();
        break;
    case zfNotifyDocumentClosed:
        if (!IsAttachedDocument(notification)) return 0;
        // The attachment test above has to run before this detaches the document. UpdateUI comes
        // last, so that a refresh finds the list already emptied.
        SetDocument(XpSharedPtr<ZfDocument>());
        Clear();
        UpdateUI();
        break;
    default:
        break;
    }
    return 0;
}
