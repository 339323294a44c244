// Glue between the JPEG library (libjpeg 6b API) and the imaging library,
// shared by the JPEG reader and writer: an error manager whose error exit
// leaves the library by a long jump instead of ending the process, a guard
// that runs one library call under it, and the data source over an
// XpAbstractFile.
//
// Library errors never cross into C++ frames: the jump lands in
// XpJpegGuard, whose callee is a lambda that only calls the library, so no
// destructor is skipped. Messages and warnings are not printed.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "XpAbstractFile.h"

struct XpJpegErrorManager {
    jpeg_error_mgr pub;  // first member: the library sees only this part
    std::jmp_buf jump;
};

// The library's standard manager with the error exit replaced and messages
// silenced; returns &err->pub for the object's `err` field.
jpeg_error_mgr* XpJpegInitErrorManager(XpJpegErrorManager* err);

// Runs call() (library calls only, no objects with destructors). False when
// the library raised an error inside it; the library object must then only
// be destroyed.
template <class Call>
bool XpJpegGuard(XpJpegErrorManager* err, Call call) {
    if (setjmp(err->jump) != 0) return false;
    call();
    return true;
}

// Size of the source's read buffer, taken from the image's memory pool.
enum { XP_JPEG_SOURCE_BUFFER = 65536 };

// Makes `file`, from its current position, the data source of cinfo (the
// source record comes from the library's permanent pool). At the end of the
// data the source supplies an end-of-image marker, without a warning. Call
// it inside a guard: the allocation may fail.
void XpJpegSetFileSource(j_decompress_ptr cinfo, XpAbstractFile* file);

// Reads two bytes at the file's position and seeks back: true for the JPEG
// start-of-image marker 0xFF 0xD8.
bool XpJpegHasStartOfImage(XpAbstractFile* file);
