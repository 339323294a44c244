// The file-system data source's operations that change files on the disk:
// adding a URL to the contents tree, copying and moving files into a folder
// (asking the user about each name that is taken there), moving files to the
// Trash, turning an image, and copying a raw file's development parameters
// to the pasteboard or pasting them into a raw file.
//
// Every operation takes URLs of the scheme "file" and runs on the caller's
// thread (the main thread). None of them changes the contents tree after the
// fact: new, vanished and rewritten files reach the tree through the folder
// watcher. Results are the browser's codes of ZbResult.h (0 = success).
#pragma once

#include <vector>

#include "XpString.h"

class ZbContentsTree;

class ZbFileOperations {
public:
    // 1 when the tree holds the URL afterwards: it held it already, or the
    // URL's path is an existing file or folder and the URL was added with
    // every missing folder above it. 0 otherwise (nothing added).
    [[nodiscard]] static int AddContents(ZbContentsTree& tree, const XpString& url);

    // Copy or move the files and folders into the folder of destinationUrl,
    // replacing what has their names there once the user agreed: each name
    // already taken in the folder is asked about (a waited warning, code
    // 30005: Yes keeps the item, No drops it, Yes to all keeps it and every
    // later one, Cancel drops them all). A destination URL without a final
    // "/" is taken as that folder when it is one. 0 when everything asked
    // for was done (also when nothing was left to do); ZB_E_COPY / ZB_E_MOVE
    // when the destination is not an existing folder (nothing done) or the
    // copy or move failed (the items before the failing one are done).
    [[nodiscard]] static int CopyContents(const std::vector<XpString>& urls, const XpString& destinationUrl);
    [[nodiscard]] static int MoveContents(const std::vector<XpString>& urls, const XpString& destinationUrl);

    // Moves the items to the Trash as one operation. They must all lie in one
    // folder: a list spread over several folders is refused with ZB_E_TRASH
    // and nothing is moved. 0, or ZB_E_TRASH (the items before the failing
    // one are in the Trash).
    [[nodiscard]] static int DeleteContents(const std::vector<XpString>& urls);

    // Adds `rotation` quarter turns to the orientation stored in the image
    // file (1 turns left, 3 right), through an image reader of its own for
    // `fileType` (a ZbFileType). ZB_E_NO_IMAGE_READER for a type without a
    // reader; ZB_E_READ_ONLY / ZB_E_NOT_ACCESSIBLE when the file cannot be
    // written; ZB_E_NOTHING_TO_CHANGE when the file stores no orientation;
    // ZB_E_IMAGE_IO for any other failure. The file is unchanged on failure.
    [[nodiscard]] static int RotateContents(const XpString& url, int fileType, int rotation);

    // Puts the development settings of a ".wjx" or ".wj2" file on the general
    // pasteboard under the development-parameter type. Any other file: 0,
    // nothing done. Otherwise the image reader's code (0 on success).
    [[nodiscard]] static int CopyDevelopmentParameters(const XpString& url);

    // Writes the ".wj2" file again with the development parameters on the
    // general pasteboard, in place (through a complete temporary file and one
    // rename). No parameters there, any other file type (a ".wjx" is never
    // rewritten), or a failed write: nothing changes. Always 0.
    static int PasteDevelopmentParameters(const XpString& url);
};
