// The compressor side of the JPEG library glue: the data destination over an
// XpAbstractFile and this system's own marker writer, which replaces the
// library's so that every JPEG written here has one DQT segment with all its
// quantisation tables and one DHT segment per scan.
//
// Both are installed on a compressor created with XpJpegInitErrorManager
// (XpJpegCommon.h); library errors leave through its long jump, so call the
// functions here inside XpJpegGuard.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include "XpAbstractFile.h"

// Size of the destination's buffer, taken from the image's memory pool.
enum { XP_JPEG_DESTINATION_BUFFER = 65536 };

// Makes `file`, from its current position, the data destination of cinfo.
// Every full buffer is written whole; the remainder when compression ends.
// The library is always told that a write succeeded: the first failing
// write's code goes to *result (a caller's variable that must outlive the
// compressor) and later buffers are dropped, so the file holds an unbroken
// prefix of the stream. *result is never set back to 0.
void XpJpegSetFileDestination(j_compress_ptr cinfo, XpAbstractFile* file, int* result);

// Replaces the marker writer of a compressor between jpeg_start_compress
// (which has written SOI) and the first jpeg_write_scanlines: frame header,
// scan header, trailer, tables-only stream, marker header and marker byte
// become this system's own. The record comes from the image pool, so it
// lives until the compressor is finished or aborted.
//
// What it writes: DQT with every table the frame uses, each once, 8-bit
// tables in 65 bytes and tables with a value above 255 in 129; SOF0 for
// 8-bit Huffman baseline, else SOF1, SOF2 (progressive) or SOF9
// (arithmetic); per scan one DHT with the scan's tables (none for
// arithmetic coding), DRI when the restart interval changes, SOS; EOI.
// Marker payloads above 65533 bytes are the library's bad-length error.
void XpJpegInstallMarkerWriter(j_compress_ptr cinfo);

// The compressor settings every JPEG of this system shares, after
// jpeg_set_defaults: no JFIF APP0, no Adobe APP14, floating-point DCT and
// the quality with the baseline limit (quantisation values at most 255).
void XpJpegSetWriterDefaults(j_compress_ptr cinfo, int quality);
