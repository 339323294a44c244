// The compressor's data destination over XpAbstractFile and the marker
// writer that replaces the library's. The marker writer keeps its own
// remembered restart interval: the library's private state is not reachable.
#include "XpJpegMarkerWriter.h"

#include <jerror.h>
#include <jpegint.h>

namespace {

// ---- destination ----

struct FileDestination {
    jpeg_destination_mgr pub;  // first member
    XpAbstractFile* file;
    int* result;
    JOCTET* buffer;
};

// Writes `size` bytes unless an earlier write failed; keeps the first
// failure's code.
void WriteOut(FileDestination* dest, size_t size) {
    // The size is 0 when the stream ended exactly on a buffer boundary, because EmptyOutputBuffer
    // has just reset the free count.
    if (size == 0 || *dest->result != 0) return;
    long long written = 0;
    int code = dest->file->Write(dest->buffer, static_cast<long long>(size), &written);
    // A short write that reports success still counts as a failure, so a truncated file is not
    // taken for a complete one.
    if (code == 0 && written != static_cast<long long>(size)) code = XP_E_FILE_WRITE;
    if (code != 0) *dest->result = code;
}

void InitDestination(j_compress_ptr cinfo) {
    FileDestination* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    // The image pool is released after each image, so the buffer is taken anew here while the
    // destination record stays in the permanent pool.
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, XP_JPEG_DESTINATION_BUFFER));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = XP_JPEG_DESTINATION_BUFFER;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    FileDestination* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    // The library calls this with the buffer full, whatever free_in_buffer says.
    WriteOut(dest, XP_JPEG_DESTINATION_BUFFER);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = XP_JPEG_DESTINATION_BUFFER;
    // FALSE would ask for suspension, which EmitByte turns into a library error; a failed write is
    // reported through *result instead.
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    FileDestination* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    // Only the used part is written: with 65000 bytes free, 536 go out.
    WriteOut(dest, XP_JPEG_DESTINATION_BUFFER - dest->pub.free_in_buffer);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = XP_JPEG_DESTINATION_BUFFER;
}

// ---- marker writer ----

struct MarkerWriter {
    jpeg_marker_writer pub;  // first member
    // Interval last announced by a DRI segment, 0 for none; WriteScanHeader compares against it.
    unsigned int lastRestartInterval;
};

// Zigzag position -> natural (row-major) index of an 8x8 block.
const int kNaturalOrder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

void EmitByte(j_compress_ptr cinfo, int value) {
    jpeg_destination_mgr* dest = cinfo->dest;
    *(dest->next_output_byte)++ = static_cast<JOCTET>(value);
    // The buffer is emptied as soon as it fills, not before the next byte, so there is room for
    // one byte on every entry.
    if (--dest->free_in_buffer == 0) {
        if (!(*dest->empty_output_buffer)(cinfo)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
    }
}

// JPEG stores 16-bit fields high byte first: 300 goes out as 0x01, 0x2C. Higher bits are dropped,
// so callers check ranges where a value can be too large.
void Emit16(j_compress_ptr cinfo, unsigned int value) {
    EmitByte(cinfo, static_cast<int>((value >> 8) & 0xFF));
    EmitByte(cinfo, static_cast<int>(value & 0xFF));
}

void EmitMarker(j_compress_ptr cinfo, int code) {
    EmitByte(cinfo, 0xFF);
    EmitByte(cinfo, code);
}

bool IsSixteenBit(const JQUANT_TBL* table) {
    for (int i = 0; i < DCTSIZE2; ++i)
        if (table->quantval[i] > 255) return true;
    return false;
}

// The range is tested before the array is indexed. A bad index or an empty slot leaves through the
// library's error exit, so callers use the result without a null check.
JQUANT_TBL* QuantTable(j_compress_ptr cinfo, int index) {
    JQUANT_TBL* table = index >= 0 && index < NUM_QUANT_TBLS ? cinfo->quant_tbl_ptrs[index] : nullptr;
    if (!table) ERREXIT1(cinfo, JERR_NO_QUANT_TABLE, index);
    return table;
}

// One DQT holding every table the frame components use and that was not
// sent yet, in the order of first use. Nothing when all were sent.
void EmitDqt(j_compress_ptr cinfo) {
    // Cannot overflow: QuantTable rejects indexes out of range and each index is listed once.
    int order[NUM_QUANT_TBLS];
    int count = 0;
    // A segment's length counts its own two bytes but not the marker. Two 8-bit tables give 2 + 65
    // + 65 = 132.
    unsigned int length = 2;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const int index = cinfo->comp_info[c].quant_tbl_no;
        JQUANT_TBL* table = QuantTable(cinfo, index);
        bool listed = false;
        // sent_table is set only in the writing loop below, so components sharing a table, as Cb
        // and Cr usually do, must be caught by this list.
        for (int k = 0; k < count; ++k) listed = listed || order[k] == index;
        if (listed || table->sent_table) continue;
        order[count++] = index;
        length += IsSixteenBit(table) ? 129 : 65;
    }
    if (count == 0) return;
    EmitMarker(cinfo, 0xDB);
    Emit16(cinfo, length);
    for (int k = 0; k < count; ++k) {
        JQUANT_TBL* table = cinfo->quant_tbl_ptrs[order[k]];
        const bool wide = IsSixteenBit(table);
        // The high four bits give the precision, the low four the slot: a 16-bit table in slot 1
        // is 0x11.
        EmitByte(cinfo, order[k] + (wide ? 0x10 : 0));
        for (int i = 0; i < DCTSIZE2; ++i) {
            // The library keeps quantval in row-major order while the file wants zigzag order, so
            // the third value written is quantval[8].
            const unsigned int value = table->quantval[kNaturalOrder[i]];
            if (wide) EmitByte(cinfo, static_cast<int>(value >> 8));
            EmitByte(cinfo, static_cast<int>(value & 0xFF));
        }
        table->sent_table = TRUE;
    }
}

JHUFF_TBL* HuffTable(j_compress_ptr cinfo, int index, bool ac) {
    JHUFF_TBL* table = nullptr;
    if (index >= 0 && index < NUM_HUFF_TBLS) table = ac ? cinfo->ac_huff_tbl_ptrs[index] : cinfo->dc_huff_tbl_ptrs[index];
    if (!table) {
        ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, index);
        // The error handler never returns (it leaves by longjmp or exit);
        // the compiler cannot know that of a function pointer.
        __builtin_unreachable();
    }
    return table;
}

// bits[i] is the number of codes of length i and bits[0] is unused. The sum is also the number of
// symbols to send from huffval.
int CodeCount(const JHUFF_TBL* table) {
    int codes = 0;
    for (int i = 1; i <= 16; ++i) codes += table->bits[i];
    return codes;
}

struct HuffPair {
    int index;
    bool ac;
};

// One DHT segment with the given tables; each is marked as sent.
void EmitDht(j_compress_ptr cinfo, const HuffPair* pairs, int count) {
    unsigned int length = 2;
    // The 17 bytes are the table's class and slot byte plus 16 code counts; a table with 12 codes
    // adds 29. Looking up every table here means a missing one raises its error before the marker
    // is written.
    for (int k = 0; k < count; ++k) length += 17 + CodeCount(HuffTable(cinfo, pairs[k].index, pairs[k].ac));
    if (length > 65535) ERREXIT(cinfo, JERR_BAD_HUFF_TABLE);
    EmitMarker(cinfo, 0xC4);
    Emit16(cinfo, length);
    for (int k = 0; k < count; ++k) {
        JHUFF_TBL* table = HuffTable(cinfo, pairs[k].index, pairs[k].ac);
        const int codes = CodeCount(table);
        EmitByte(cinfo, pairs[k].index + (pairs[k].ac ? 0x10 : 0));
        for (int i = 1; i <= 16; ++i) EmitByte(cinfo, table->bits[i]);
        for (int i = 0; i < codes; ++i) EmitByte(cinfo, table->huffval[i]);
        table->sent_table = TRUE;
    }
}

// Keeps the first-use order and drops repeats, so three components with tables 0, 1 and 1 give
// four pairs, not six. The caller provides room for every distinct pair.
void AddPair(HuffPair* pairs, int* count, int index, bool ac) {
    for (int k = 0; k < *count; ++k)
        if (pairs[k].index == index && pairs[k].ac == ac) return;
    pairs[*count].index = index;
    pairs[*count].ac = ac;
    ++*count;
}

void WriteFileHeader(j_compress_ptr cinfo) {
    MarkerWriter* marker = reinterpret_cast<MarkerWriter*>(cinfo->marker);
    EmitMarker(cinfo, 0xD8);
    if (cinfo->write_JFIF_header) {
        EmitMarker(cinfo, 0xE0);
        // 16 = length 2, identifier with its zero 5, version 2, unit 1, densities 4, and thumbnail
        // width and height 2, both zero.
        Emit16(cinfo, 16);
        EmitByte(cinfo, 'J');
        EmitByte(cinfo, 'F');
        EmitByte(cinfo, 'I');
        EmitByte(cinfo, 'F');
        EmitByte(cinfo, 0);
        EmitByte(cinfo, cinfo->JFIF_major_version);
        EmitByte(cinfo, cinfo->JFIF_minor_version);
        EmitByte(cinfo, cinfo->density_unit);
        Emit16(cinfo, cinfo->X_density);
        Emit16(cinfo, cinfo->Y_density);
        EmitByte(cinfo, 0);
        EmitByte(cinfo, 0);
    }
    if (cinfo->write_Adobe_marker) {
        EmitMarker(cinfo, 0xEE);
        // 14 = length 2, identifier 5, three 16-bit fields 6, transform code 1.
        Emit16(cinfo, 14);
        EmitByte(cinfo, 'A');
        EmitByte(cinfo, 'd');
        EmitByte(cinfo, 'o');
        EmitByte(cinfo, 'b');
        EmitByte(cinfo, 'e');
        Emit16(cinfo, 100);
        Emit16(cinfo, 0);
        Emit16(cinfo, 0);
        // The transform code tells a decoder which colour conversion to undo: 1 for YCbCr, 2 for
        // YCCK, 0 for none.
        EmitByte(cinfo, cinfo->jpeg_color_space == JCS_YCbCr ? 1 : cinfo->jpeg_color_space == JCS_YCCK ? 2 : 0);
    }
    // A start-of-image marker resets the decoder's restart interval to 0, so the remembered value
    // must follow.
    marker->lastRestartInterval = 0;
}

void WriteFrameHeader(j_compress_ptr cinfo) {
    EmitDqt(cinfo);

    int code = 0xC0;
    if (cinfo->arith_code) {
        code = 0xC9;
    } else if (cinfo->progressive_mode) {
        code = 0xC2;
    } else {
        // Baseline needs 8-bit samples, Huffman slots 0 and 1 only, and 8-bit quantisation tables.
        // One component using slot 2 is enough to make the frame SOF1.
        bool baseline = cinfo->data_precision == 8;
        for (int c = 0; c < cinfo->num_components; ++c) {
            const jpeg_component_info& comp = cinfo->comp_info[c];
            if (comp.dc_tbl_no > 1 || comp.ac_tbl_no > 1) baseline = false;
            if (IsSixteenBit(QuantTable(cinfo, comp.quant_tbl_no))) baseline = false;
        }
        if (!baseline) code = 0xC1;
    }

    // The size fields hold 16 bits; a width of 70000 would otherwise be stored as 4464.
    if (cinfo->image_height > 65535 || cinfo->image_width > 65535) ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, 65535);
    EmitMarker(cinfo, code);
    // Three bytes per component plus 8 for the length, precision, height, width and component
    // count: 17 for three components.
    Emit16(cinfo, 3 * static_cast<unsigned int>(cinfo->num_components) + 8);
    EmitByte(cinfo, cinfo->data_precision);
    Emit16(cinfo, cinfo->image_height);
    Emit16(cinfo, cinfo->image_width);
    EmitByte(cinfo, cinfo->num_components);
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        EmitByte(cinfo, comp.component_id);
        // Horizontal factor in the high four bits: 2x1 sampling is 0x21.
        EmitByte(cinfo, (comp.h_samp_factor << 4) + comp.v_samp_factor);
        EmitByte(cinfo, comp.quant_tbl_no);
    }
}

void WriteScanHeader(j_compress_ptr cinfo) {
    MarkerWriter* marker = reinterpret_cast<MarkerWriter*>(cinfo->marker);
    if (!cinfo->arith_code) {
        // Each component adds at most two pairs, one DC and one AC, so this size is enough.
        HuffPair pairs[2 * MAX_COMPS_IN_SCAN];
        int count = 0;
        for (int i = 0; i < cinfo->comps_in_scan; ++i) {
            const jpeg_component_info* comp = cinfo->cur_comp_info[i];
            if (cinfo->progressive_mode) {
                // Ss of 0 marks a DC scan. Its first pass (Ah of 0) needs a DC table; refinement
                // passes send plain bits and need none.
                if (cinfo->Ss == 0) {
                    if (cinfo->Ah == 0) AddPair(pairs, &count, comp->dc_tbl_no, false);
                } else {
                    AddPair(pairs, &count, comp->ac_tbl_no, true);
                }
            } else {
                AddPair(pairs, &count, comp->dc_tbl_no, false);
                AddPair(pairs, &count, comp->ac_tbl_no, true);
            }
        }
        // Tables go out even if sent_table is set, since a progressive image may redefine a slot
        // between scans. With no pairs, as in DC refinement, an empty segment is avoided.
        if (count > 0) EmitDht(cinfo, pairs, count);
    }

    // A change back to 0 is written too, as that is what switches restarts off in the decoder.
    if (cinfo->restart_interval != marker->lastRestartInterval) {
        EmitMarker(cinfo, 0xDD);
        Emit16(cinfo, 4);
        Emit16(cinfo, cinfo->restart_interval);
        marker->lastRestartInterval = cinfo->restart_interval;
    }

    EmitMarker(cinfo, 0xDA);
    // Two bytes per component plus 6 for the length, the count and the three closing bytes: 12 for
    // three components.
    Emit16(cinfo, 2 * static_cast<unsigned int>(cinfo->comps_in_scan) + 6);
    EmitByte(cinfo, cinfo->comps_in_scan);
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        const jpeg_component_info* comp = cinfo->cur_comp_info[i];
        int td = comp->dc_tbl_no;
        int ta = comp->ac_tbl_no;
        if (cinfo->progressive_mode) {
            // A scan uses DC or AC tables only; DC refinement uses none.
            if (cinfo->Ss == 0) {
                ta = 0;
                if (cinfo->Ah != 0 && !cinfo->arith_code) td = 0;
            } else {
                td = 0;
            }
        }
        EmitByte(cinfo, comp->component_id);
        EmitByte(cinfo, (td << 4) + ta);
    }
    EmitByte(cinfo, cinfo->Ss);
    EmitByte(cinfo, cinfo->Se);
    EmitByte(cinfo, (cinfo->Ah << 4) + cinfo->Al);
}

void WriteFileTrailer(j_compress_ptr cinfo) { EmitMarker(cinfo, 0xD9); }

// Quantisation tables are taken from the components' references, Huffman tables from every filled
// slot. Each unsent Huffman table gets a DHT segment of its own, and the sent flags stay set
// afterwards.
void WriteTablesOnly(j_compress_ptr cinfo) {
    EmitMarker(cinfo, 0xD8);
    EmitDqt(cinfo);
    if (!cinfo->arith_code) {
        for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
            for (int ac = 0; ac < 2; ++ac) {
                JHUFF_TBL* table = ac ? cinfo->ac_huff_tbl_ptrs[i] : cinfo->dc_huff_tbl_ptrs[i];
                if (!table || table->sent_table) continue;
                HuffPair pair = {i, ac != 0};
                EmitDht(cinfo, &pair, 1);
            }
        }
    }
    EmitMarker(cinfo, 0xD9);
}

void WriteMarkerHeader(j_compress_ptr cinfo, int code, unsigned int length) {
    // The caller's length excludes the length field itself: 65533 + 2 is the largest value 16 bits
    // can hold.
    if (length > 65533) ERREXIT(cinfo, JERR_BAD_LENGTH);
    EmitMarker(cinfo, code);
    Emit16(cinfo, length + 2);
}

void WriteMarkerByte(j_compress_ptr cinfo, int value) { EmitByte(cinfo, value); }

} // namespace

void XpJpegSetFileDestination(j_compress_ptr cinfo, XpAbstractFile* file, int* result) {
    if (!cinfo->dest) {
        cinfo->dest = static_cast<jpeg_destination_mgr*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(FileDestination)));
    }
    FileDestination* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    dest->file = file;
    dest->result = result;
    dest->buffer = nullptr;
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyOutputBuffer;
    dest->pub.term_destination = TermDestination;
    dest->pub.next_output_byte = nullptr;
    // There is no room until InitDestination supplies the buffer, so this must be called before
    // jpeg_start_compress, which runs that callback and then writes SOI.
    dest->pub.free_in_buffer = 0;
}

void XpJpegInstallMarkerWriter(j_compress_ptr cinfo) {
    // Pool memory is not cleared, so every callback and the remembered interval must be set before
    // the record is put in place below.
    MarkerWriter* marker = static_cast<MarkerWriter*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(MarkerWriter)));
    marker->pub.write_file_header = WriteFileHeader;
    marker->pub.write_frame_header = WriteFrameHeader;
    marker->pub.write_scan_header = WriteScanHeader;
    marker->pub.write_file_trailer = WriteFileTrailer;
    marker->pub.write_tables_only = WriteTablesOnly;
    marker->pub.write_marker_header = WriteMarkerHeader;
    marker->pub.write_marker_byte = WriteMarkerByte;
    // SOI has been written: no restart interval announced yet.
    marker->lastRestartInterval = 0;
    cinfo->marker = &marker->pub;
}

void XpJpegSetWriterDefaults(j_compress_ptr cinfo, int quality) {
    // jpeg_set_defaults and jpeg_set_colorspace set both header flags again, so neither may be
    // called after this.
    cinfo->write_JFIF_header = FALSE;
    cinfo->write_Adobe_marker = FALSE;
    // With values held to 255, EmitDqt writes these tables in the 65-byte form and they do not
    // rule out SOF0.
    jpeg_set_quality(cinfo, quality, TRUE);
    cinfo->dct_method = JDCT_FLOAT;
}
