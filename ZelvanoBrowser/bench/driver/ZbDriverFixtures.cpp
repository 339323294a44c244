// The driver's fixture folder: camera-like JPEGs written by the imaging test
// kit's encoder and Exif builder (pixels of our own: gradients, hard edges
// and mild noise, so a quality-64 thumbnail of them is as large as a real
// one's), raw files by the raw test kit's builder, other files and empty
// sub-folders, all named so that the browser's name order lists the JPEGs
// first and the raw files last.
#include "ZbDriver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ImageFileFixtures.h"
#include "TiffEmitter.h"
#include "WjxBuilder.h"
#include "ZbDatabaseAccessorFileSystem.h"

namespace zbdriver {

namespace {

const unsigned char kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

// A deterministic generator for the noise (the same folder on every run).
uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Gradients crossed by a few hard-edged bars and a disc, with +-6 of noise.
filefix::Bytes Pixels(int width, int height, uint32_t seed) {
    filefix::Bytes rgb(static_cast<size_t>(width) * height * 3);
    uint32_t state = seed * 2654435761u + 1;
    const int cx = width / 3 + static_cast<int>(seed % 97), cy = height / 2, r = height / 4;
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int red = x * 255 / width, green = y * 255 / height, blue = (x + y) * 127 / (width + height) + 64;
            if ((x / (width / 9 + 1)) % 3 == 0 && y > height / 5) red = 255 - red;
            if ((y / (height / 7 + 1)) % 4 == 1) green = 40;
            const int dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy < r * r) blue = 230;
            const int noise = static_cast<int>(Next(state) % 13) - 6;
            rgb[at++] = static_cast<unsigned char>(std::min(255, std::max(0, red + noise)));
            rgb[at++] = static_cast<unsigned char>(std::min(255, std::max(0, green + noise)));
            rgb[at++] = static_cast<unsigned char>(std::min(255, std::max(0, blue - noise)));
        }
    }
    return rgb;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    if (!rawtest::WriteBytes(path, bytes)) {
        std::fprintf(stderr, "driver: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::string Numbered(const char* prefix, int number, int digits, const char* suffix) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%0*d%s", prefix, digits, number, suffix);
    return name;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

} // namespace

const char* KindName(int kind) {
    switch (kind) {
    case kJpegWithExif: return "jpeg_exif_thumbnail";
    case kJpegPlain: return "jpeg";
    case kRaw: return "raw";
    default: return "other";
    }
}

int KindOfName(const std::string& name) {
    if (EndsWith(name, ".wjx")) return kRaw;
    if (!EndsWith(name, ".jpg")) return -1;
    // img_NNNN.jpg: the even numbers carry the Exif thumbnail.
    const int number = std::atoi(name.c_str() + 4);
    return number % 2 == 0 ? kJpegWithExif : kJpegPlain;
}

bool MakeFixtures(const std::string& dir, const FixturePlan& plan) {
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "driver: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
        return false;
    }
    for (int i = 0; i < plan.jpegs; ++i) {
        int width = plan.width, height = plan.height;
        filefix::CameraTags tags;
        if (i % 5 == 4) height = width * 2 / 3;  // 3:2
        if (i % 7 == 6) tags.orientation = 6;    // shown portrait
        filefix::Bytes thumbnail;
        if (i % 2 == 0) {
            const int tw = 160, th = height * 4 == width * 3 ? 120 : 106;
            thumbnail = filefix::EncodeJpeg(Pixels(tw, th, i), tw, th, 75);
            if (thumbnail.empty()) return false;
        }
        const filefix::Bytes tiff = filefix::ExifTiff(tags, width, height, thumbnail);
        filefix::Bytes app1(sizeof kExifHeader + tiff.size());
        std::copy(kExifHeader, kExifHeader + sizeof kExifHeader, app1.begin());
        std::copy(tiff.begin(), tiff.end(), app1.begin() + sizeof kExifHeader);
        const filefix::Bytes jpeg = filefix::EncodeJpeg(Pixels(width, height, i), width, height, 85, app1);
        if (jpeg.empty() || !WriteFile(dir + "/" + Numbered("img_", i, 4, ".jpg"), jpeg)) return false;
    }
    rawtest::WjxPlan raw = rawtest::WjxPlan::Default();
    for (int i = 0; i < plan.raws; ++i) {
        if (!WriteFile(dir + "/" + Numbered("wjx_", i, 3, ".wjx"), rawtest::BuildWjx(raw).bytes)) return false;
    }
    for (int i = 0; i < plan.others; ++i) {
        const std::string text = "a note that is not an image " + std::to_string(i) + "\n";
        if (!WriteFile(dir + "/" + Numbered("note_", i, 2, ".txt"), std::vector<unsigned char>(text.begin(), text.end())))
            return false;
    }
    for (int i = 0; i < plan.subfolders; ++i) {
        const std::string sub = dir + "/" + Numbered("folder_", i, 1, "");
        if (::mkdir(sub.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "driver: cannot make %s: %s\n", sub.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

std::vector<std::string> ListShownFiles(const std::string& dir) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) return names;
    while (dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && ZbDatabaseAccessorFileSystem::IsSupportedFile((dir + "/" + name).c_str()))
            names.push_back(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zbdriver
