// The statuses of the raw file operations: the facade's Open, Close,
// ReadRawData, ReadPreview and Save, the readers' operations of the same
// names and WJX1::WriteWj2. The operations return them as int; the values
// are the interface (the imaging library maps them to its result codes), so
// they are never renumbered. The Renderer's statuses are Renderer::Status.
#pragma once

namespace voxa_tavik {

enum RawStatus : int {
    kRawOk = 0,
    // Not offered by this reader (the base answer, or no reader held), or a
    // ".wj2" write whose template preparation failed.
    kRawNotOffered = 2,
    // Opening, sizing, reading or writing the file failed; the reader's
    // GetLastError holds errno.
    kRawFileError = 3,
    // The file's content failed a structure check of its format (also: an
    // operation that needs a successful Open came before one).
    kRawInvalid = 5,
    // The facade's Open refused the name.
    kRawNameRefused = 7,
};

} // namespace voxa_tavik
