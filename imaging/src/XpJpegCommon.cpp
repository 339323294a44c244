// Error manager, call guard and file data source for the JPEG library.
#include "XpJpegCommon.h"

namespace {

// Feeds libjpeg's decompressor from an XpAbstractFile and turns its fatal errors into a jump to
// the caller's guard. XpJpegSetFileSource fills in the callbacks; the library then runs InitSource
// to get a buffer and FillInputBuffer whenever its bytes run out, and SkipInputData refills by the
// same path. ErrorExit jumps unconditionally, so setjmp must have armed the jump buffer first.
void ErrorExit(j_common_ptr cinfo) {
    XpJpegErrorManager* err = reinterpret_cast<XpJpegErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}

struct FileSource {
    jpeg_source_mgr pub;  // first member
    XpAbstractFile* file;
    JOCTET* buffer;
};

void InitSource(j_decompress_ptr cinfo) {
    FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
    src->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, XP_JPEG_SOURCE_BUFFER));
    src->pub.next_input_byte = src->buffer;
    // Zero bytes with a valid pointer makes the library call FillInputBuffer before it decodes
    // anything.
    src->pub.bytes_in_buffer = 0;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
    long long got = 0;
    src->file->Read(src->buffer, XP_JPEG_SOURCE_BUFFER, &got);
    if (got <= 0) {
        // No more data (end or read error): end the image; the library makes
        // what it can of the rest.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    size_t left = static_cast<size_t>(count);
    // Skipping 100000 bytes with 65536 buffered refills once and then steps 34464 into the new
    // data. The loop ends even past the end of the file, as each refill supplies at least the two
    // marker bytes.
    while (left > src->bytes_in_buffer) {
        left -= src->bytes_in_buffer;
        FillInputBuffer(cinfo);
    }
    src->next_input_byte += left;
    src->bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr) {}

} // namespace

jpeg_error_mgr* XpJpegInitErrorManager(XpJpegErrorManager* err) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = ErrorExit;
    err->pub.output_message = OutputMessage;
    return &err->pub;
}

void XpJpegSetFileSource(j_decompress_ptr cinfo, XpAbstractFile* file) {
    // A record already present is reused, so it must have been made here: the fields set below lie
    // beyond the public part.
    if (!cinfo->src) {
        cinfo->src = static_cast<jpeg_source_mgr*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(FileSource)));
    }
    FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
    src->file = file;
    src->buffer = nullptr;
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
}

bool XpJpegHasStartOfImage(XpAbstractFile* file) {
    if (!file) return false;
    const long long position = file->Tell();
    unsigned char soi[2] = {0, 0};
    long long got = 0;
    file->Read(soi, 2, &got);
    file->Seek(position, 0);
    return got == 2 && soi[0] == 0xFF && soi[1] == 0xD8;
}
