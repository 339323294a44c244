// ICC fixture builder: profiles through Little CMS, hand-made profile bytes,
// a command runner for reference tools and a private X server.
#include "IccFixtures.h"

#include <lcms2.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace iccfix {

namespace {

// Takes over h: the profile is closed here, so a caller must finish its own tag changes first and
// must not use the handle afterwards.
Bytes ToBytes(cmsHPROFILE h, double version, const char* description) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsSetProfileVersion(h, version);
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call fills a buffer of
    // that length.
    cmsSaveProfileToMem(h, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

// Frees curve before returning, so a caller can pass a freshly built one and forget it. One curve
// serves red, green and blue, hence one free and not three.
cmsHPROFILE MakeRgb(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return h;
}

} // namespace

Bytes SrgbV2() {
    return ToBytes(cmsCreate_sRGBProfile(), 2.1, "Fixture sRGB");
}

Bytes AdobeCompatibleV2() {
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsHPROFILE h = MakeRgb(d65, primaries, cmsBuildGamma(nullptr, 563.0 / 256.0));
    // As in the published version 2 profile: media white D65, no adaptation
    // tag, so absolute colorimetric matching sees the D65 white.
    cmsCIEXYZ white;
    cmsxyY2XYZ(&white, &d65);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, &white);
    // Writing a null pointer removes the tag.
    cmsWriteTag(h, cmsSigChromaticAdaptationTag, nullptr);
    return ToBytes(h, 2.1, "Fixture Adobe RGB");
}

// Overwrites bytes 12 to 15, the device class field of an ICC header; a profile shorter than 16
// bytes comes back unchanged. The parameter is a copy, so the caller's own bytes stay as they
// were.
Bytes WithDeviceClass(Bytes profile, const char* four) {
    for (int i = 0; i < 4 && profile.size() >= 16; ++i) profile[12 + i] = static_cast<unsigned char>(four[i]);
    return profile;
}

Bytes SrgbV4() {
    return ToBytes(cmsCreate_sRGBProfile(), 4.3, "Fixture sRGB v4");
}

// ICC numbers are big-endian: 0x0233 is stored as 02 33. Bits above the low 16 are dropped.
void PutU16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

void PutU32(Bytes& b, uint32_t v) {
    PutU16(b, v >> 16);
    PutU16(b, v & 0xFFFF);
}

// Reads exactly four characters, so shorter names must carry their padding, as "XYZ " does.
void PutSig(Bytes& b, const char* four) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(four[i]));
}

namespace {
// The eight bytes that begin a tag element: the type signature, then four reserved zero bytes.
Bytes Start(const char* type) {
    Bytes b;
    PutSig(b, type);
    PutU32(b, 0);
    return b;
}
} // namespace

// count is written as given and not derived from text, so the two can be made to disagree. No
// terminating zero is added; text must contain it if the element is to have one.
Bytes DescElement(uint32_t count, const std::string& text) {
    Bytes b = Start("desc");
    PutU32(b, count);
    b.insert(b.end(), text.begin(), text.end());
    // Unicode and ScriptCode parts, empty.
    PutU32(b, 0);
    PutU32(b, 0);
    PutU16(b, 0);
    b.push_back(0);
    // The Macintosh description has a fixed length of 67 bytes even when empty. Without the text
    // the element is 8 + 4 + 4 + 4 + 2 + 1 + 67 = 90 bytes.
    b.resize(b.size() + 67, 0);
    return b;
}

Bytes TextElement(const std::string& text) {
    Bytes b = Start("text");
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

Bytes CurvElement(uint32_t count, const std::vector<uint16_t>& entries) {
    Bytes b = Start("curv");
    PutU32(b, count);
    for (uint16_t e : entries) PutU16(b, e);
    return b;
}

// raws are 16.16 fixed point: 65536 is 1.0, and -65536 is stored as FF FF 00 00.
Bytes ParaElement(uint16_t function, const std::vector<int32_t>& raws) {
    Bytes b = Start("para");
    PutU16(b, function);
    PutU16(b, 0);
    for (int32_t r : raws) PutU32(b, static_cast<uint32_t>(r));
    return b;
}

Bytes Sf32Element(const std::vector<int32_t>& raws) {
    Bytes b = Start("sf32");
    for (int32_t r : raws) PutU32(b, static_cast<uint32_t>(r));
    return b;
}

Bytes XyzElement(const std::vector<int32_t>& raws) {
    Bytes b = Start("XYZ ");
    for (int32_t r : raws) PutU32(b, static_cast<uint32_t>(r));
    return b;
}

Bytes MlucElement() {
    Bytes b = Start("mluc");
    PutU32(b, 1);   // records
    PutU32(b, 12);  // record size
    PutSig(b, "enUS");
    PutU32(b, 4);
    // Offset of the text from the start of the element: 8 + 4 + 4 + 12 = 28. The length before it
    // counts bytes, so two UTF-16 units give 4.
    PutU32(b, 28);
    PutU16(b, 'h');
    PutU16(b, 'i');
    return b;
}

ProfileBuilder::ProfileBuilder() : m_header(128, 0) {
    HeaderSig(36, "acsp");
}

// There is no range check: offset may be at most 124. A value put at offset 0 does not last,
// because Build writes the file size there.
ProfileBuilder& ProfileBuilder::Header32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) m_header[offset + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    return *this;
}

ProfileBuilder& ProfileBuilder::HeaderSig(size_t offset, const char* four) {
    for (int i = 0; i < 4; ++i) m_header[offset + i] = static_cast<unsigned char>(four[i]);
    return *this;
}

ProfileBuilder& ProfileBuilder::Tag(const char* signature, const Bytes& data) {
    m_entries.push_back({signature, data, false, 0, 0});
    return *this;
}

// Adds a table entry whose offset and size go out exactly as given, with no data behind them, so
// an entry can point outside the file or into another tag.
ProfileBuilder& ProfileBuilder::RawEntry(const char* signature, uint32_t offset, uint32_t size) {
    m_entries.push_back({signature, Bytes(), true, offset, size});
    return *this;
}

// Replaces the tag count in the file only; Build still writes every entry and places the data by
// the real number.
ProfileBuilder& ProfileBuilder::Count(uint32_t n) {
    m_count = n;
    return *this;
}

Bytes ProfileBuilder::Build() const {
    Bytes out = m_header;
    PutU32(out, m_count >= 0 ? static_cast<uint32_t>(m_count) : static_cast<uint32_t>(m_entries.size()));
    // Header, count and table come first: with two entries 128 + 4 + 24 = 156, always a multiple
    // of 4.
    size_t dataStart = out.size() + 12 * m_entries.size();
    Bytes data;
    for (const Entry& e : m_entries) {
        PutSig(out, e.signature.c_str());
        if (e.raw) {
            PutU32(out, e.offset);
            PutU32(out, e.size);
            continue;
        }
        while (data.size() % 4) data.push_back(0);
        // Padding goes in before an element and is not part of its size. With a 10-byte first
        // element at 156, the second starts at 156 + 12 = 168.
        PutU32(out, static_cast<uint32_t>(dataStart + data.size()));
        PutU32(out, static_cast<uint32_t>(e.data.size()));
        data.insert(data.end(), e.data.begin(), e.data.end());
    }
    out.insert(out.end(), data.begin(), data.end());
    uint32_t size = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(size >> (24 - 8 * i));
    return out;
}

bool Save(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// The command goes through the shell, so pipes and redirections work and paths need quoting. The
// exit status is dropped, and a failed start looks like empty output.
std::string RunCommand(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return std::string();
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

PrivateXServer::PrivateXServer() {
    const char* old = std::getenv("DISPLAY");
    m_hadDisplay = old != nullptr;
    if (old) m_oldDisplay = old;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        // With -displayfd the server picks a free display and writes its number and a newline to
        // the pipe. -noreset keeps root properties alive after the last client disconnects, which
        // SetRootProperty relies on.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "32x32x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    m_pid = pid;
    // The parent must drop its copy of the write end, or a server that fails to start would never
    // produce end of file on the read end.
    close(fds[1]);
    std::string number;
    struct pollfd pfd = {fds[0], POLLIN, 0};
    // The 20 seconds apply to each byte, not to the whole number. A failed fork skips the loop.
    while (pid > 0 && poll(&pfd, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
    }
}

PrivateXServer::~PrivateXServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    // An unset DISPLAY and an empty one differ, so the variable is removed when there was none
    // before.
    if (m_hadDisplay) {
        setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

bool PrivateXServer::SetRootProperty(const char* name, const Bytes& bytes) {
    Display* dpy = XOpenDisplay(m_display.c_str());
    if (!dpy) return false;
    Atom atom = XInternAtom(dpy, name, False);
    XChangeProperty(dpy, DefaultRootWindow(dpy), atom, XA_CARDINAL, 8, PropModeReplace, bytes.data(),
                    static_cast<int>(bytes.size()));
    // Waits until the server has handled the request, so the property is in place when the caller
    // goes on.
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return true;
}

} // namespace iccfix
