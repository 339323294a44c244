// Private CUPS scheduler for tests: its configuration, PPD, printer list and
// backend are written into a private folder before it starts, so it comes
// up with its one printer and nothing is asked of a system scheduler.
#include "XpTestPrintServer.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "XpTestSupport.h"

namespace xptest {

const char PrivatePrintServer::kPrinterName[] = "XpTestPDF";

namespace {

// How long the scheduler may take to answer on its socket, or a job to come
// out as a PDF file: it only ends a hang (on a loaded machine either takes
// seconds).
constexpr long long kGuardMs = 120000;

// The helper the scheduler starts every backend through ("cups-exec -g gid
// -n nice -u uid profile program argv0 argv..."). The system's drops to the
// user and group asked for and may be root's alone; this one runs the
// program as the scheduler's own user, the one the test runs as.
const char kExec[] =
    "#!/bin/sh\n"
    "while [ $# -gt 0 ]; do\n"
    "  case $1 in -g|-n|-u) shift 2 ;; *) break ;; esac\n"
    "done\n"
    "[ $# -ge 3 ] || exit 1\n"
    "program=$2\n"
    "shift 3\n"
    "exec \"$program\" \"$@\"\n";

// The PPD of the printer: a colour PostScript printer that takes the
// application's PostScript unchanged ("-": no filter), A4 by default and US
// Letter, each with margins of its own.
const char kPpd[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"XPTPDF.PPD\"\n"
    "*Manufacturer: \"Tervalon Tests\"\n"
    "*Product: \"(PDF Writer)\"\n"
    "*ModelName: \"Tervalon Test PDF Writer\"\n"
    "*ShortNickName: \"Test PDF Writer\"\n"
    "*NickName: \"Tervalon Test PDF Writer\"\n"
    "*PSVersion: \"(3010.000) 0\"\n"
    "*LanguageLevel: \"3\"\n"
    "*ColorDevice: True\n"
    "*DefaultColorSpace: RGB\n"
    "*FileSystem: False\n"
    "*Throughput: \"1\"\n"
    "*LandscapeOrientation: Plus90\n"
    "*TTRasterizer: Type42\n"
    "*cupsFilter2: \"application/postscript application/vnd.cups-postscript 0 -\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
    "*PageSize Letter/US Letter: \"<</PageSize[612 792]/ImagingBBox null>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageRegion\n"
    "*DefaultPageRegion: A4\n"
    "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
    "*PageRegion Letter/US Letter: \"<</PageSize[612 792]/ImagingBBox null>>setpagedevice\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: A4\n"
    "*ImageableArea A4/A4: \"36 36 559 806\"\n"
    "*ImageableArea Letter/US Letter: \"18 36 594 756\"\n"
    "*DefaultPaperDimension: A4\n"
    "*PaperDimension A4/A4: \"595 842\"\n"
    "*PaperDimension Letter/US Letter: \"612 792\"\n";

// The backend (argument 6, or standard input, holds the job's PostScript):
// Ghostscript writes the PDF beside its final name with no lossy or
// resampling image filter and no page turned by guesswork, and it is
// renamed into place once complete. Without arguments it answers the
// scheduler's device query.
const char kBackend[] =
    "#!/bin/sh\n"
    "umask 022\n"
    "if [ $# -eq 0 ]; then echo 'file xptestpdf \"Unknown\" \"Test PDF writer\"'; exit 0; fi\n"
    "out=\"${DEVICE_URI#xptestpdf:}\"\n"
    "part=\"$out/.job-$1.part\"\n"
    "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dAutoRotatePages=/None \\\n"
    "   -dColorConversionStrategy=/LeaveColorUnchanged \\\n"
    "   -dAutoFilterColorImages=false -dColorImageFilter=/FlateEncode -dDownsampleColorImages=false \\\n"
    "   -dAutoFilterGrayImages=false -dGrayImageFilter=/FlateEncode -dDownsampleGrayImages=false \\\n"
    "   -o \"$part\" \"${6:--}\" >&2 || { rm -f \"$part\"; exit 1; }\n"
    "exec mv \"$part\" \"$out/job-$1.pdf\"\n";

bool WriteText(const std::string& path, const std::string& text, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out.flush()) return false;
    }
    return chmod(path.c_str(), mode) == 0;
}

void Say(const std::string& text) {
    const std::string line = "PrivatePrintServer: " + text + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
}

// Whether something accepts connections on the Unix socket.
bool Answers(const std::string& socketPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    close(fd);
    return result == 0;
}

// The name of the process's group ("root" when it has none).
std::string GroupName() {
    const group* entry = getgrgid(getgid());
    return entry != nullptr && entry->gr_name != nullptr ? entry->gr_name : "root";
}

// The job number of an output file name "job-<n>.pdf"; -1 for any other name.
long JobNumber(const std::string& name) {
    static const char kPrefix[] = "job-";
    static const char kSuffix[] = ".pdf";
    const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kSuffix) != 0)
        return -1;
    const std::string digits = name.substr(prefix, name.size() - prefix - suffix);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// Runs the program (looked up in PATH) with the arguments and answers what
// it printed on standard output; false when it could not run or did not end
// with status 0.
bool RunForOutput(const std::vector<std::string>& arguments, std::string* output) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output->append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads a binary PPM (P6, maximum 255) as pdftoppm writes it.
bool ParsePpm(const std::vector<unsigned char>& bytes, PdfPage* page) {
    std::string header;
    size_t at = 0;
    int fields[3] = {0, 0, 0};
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return false;
    at = 2;
    for (int& field : fields) {
        while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else {
                ++at;
            }
        }
        if (at >= bytes.size() || !std::isdigit(bytes[at])) return false;
        while (at < bytes.size() && std::isdigit(bytes[at]) && field < 100000) field = field * 10 + (bytes[at++] - '0');
    }
    ++at; // the one white-space byte before the pixels
    const size_t size = static_cast<size_t>(fields[0]) * static_cast<size_t>(fields[1]) * 3;
    if (fields[2] != 255 || fields[0] <= 0 || fields[1] <= 0 || bytes.size() - std::min(at, bytes.size()) < size)
        return false;
    page->width = fields[0];
    page->height = fields[1];
    page->rgb.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
    return true;
}

} // namespace

bool RenderPdfPage(const std::string& pdf, int dpi, PdfPage* page) {
    std::string info;
    if (!RunForOutput({"pdfinfo", pdf}, &info)) return false;
    const size_t pages = info.find("\nPages:");
    page->pages = pages != std::string::npos ? std::atoi(info.c_str() + pages + 8) : 0;
    TempDir dir;
    const std::string prefix = dir.file("page");
    std::string ignored;
    if (!RunForOutput({"pdftoppm", "-f", "1", "-l", "1", "-r", std::to_string(dpi), "-singlefile", pdf, prefix},
                      &ignored))
        return false;
    return ParsePpm(ReadFile(prefix + ".ppm"), page);
}

PrivatePrintServer::PrivatePrintServer() {
    const char* old = std::getenv("CUPS_SERVER");
    m_hadServer = old != nullptr;
    if (old) m_oldServer = old;

    if (m_dir.path().empty()) {
        Say("no private folder");
        return;
    }
    m_folder = m_dir.path();
    m_socket = m_folder + "/cups.sock";
    m_output = m_folder + "/output";
    if (m_socket.size() >= sizeof(sockaddr_un{}.sun_path)) {
        Say("the socket's path is too long for a Unix socket: " + m_socket);
        return;
    }
    if (!WriteConfiguration()) {
        Say("could not write the configuration in " + m_folder);
        return;
    }

    const std::string conf = m_folder + "/conf/cupsd.conf";
    const std::string files = m_folder + "/conf/cups-files.conf";
    const std::string log = m_folder + "/log/stderr";
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        // -f: in the foreground, so that this process ends it.
        execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        Say("could not start cupsd: " + std::string(std::strerror(errno)));
        return;
    }
    m_pid = pid;
    if (!WaitUntilAnswering()) {
        Say("cupsd did not answer on " + m_socket + "; its log:\n" + Log());
        Stop();
        return;
    }
    setenv("CUPS_SERVER", m_socket.c_str(), 1);
    // The print client keeps its server per thread from its first use on.
    cupsSetServer(m_socket.c_str());
    if (!IsTheClientsServer()) Say("the print client does not use " + m_socket + "; nothing will be printed");
}

PrivatePrintServer::~PrivatePrintServer() {
    Stop();
    if (m_hadServer) {
        setenv("CUPS_SERVER", m_oldServer.c_str(), 1);
    } else {
        unsetenv("CUPS_SERVER");
    }
    // Back to what the environment and the client settings name.
    cupsSetServer(nullptr);
}

bool PrivatePrintServer::IsTheClientsServer() const {
    if (m_socket.empty()) return false;
    const char* variable = std::getenv("CUPS_SERVER");
    const char* client = cupsServer();
    return variable != nullptr && m_socket == variable && client != nullptr && m_socket == client;
}

bool PrivatePrintServer::WriteConfiguration() {
    const std::string conf = m_folder + "/conf";
    for (const std::string& dir : {conf, conf + "/ppd", m_folder + "/spool", m_folder + "/spool/tmp",
                                   m_folder + "/cache", m_folder + "/state", m_folder + "/log", m_folder + "/bin",
                                   m_folder + "/bin/backend", m_folder + "/bin/daemon", m_output}) {
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    // The scheduler, when it runs as root, runs its helpers as another user.
    if (chmod(m_folder.c_str(), 0755) != 0) return false;

    std::ostringstream files;
    files << "ServerRoot " << conf << "\n"
          << "ServerBin " << m_folder << "/bin\n"
          << "RequestRoot " << m_folder << "/spool\n"
          << "TempDir " << m_folder << "/spool/tmp\n"
          << "CacheDir " << m_folder << "/cache\n"
          << "StateDir " << m_folder << "/state\n"
          << "ErrorLog " << m_folder << "/log/error_log\n"
          << "AccessLog " << m_folder << "/log/access_log\n"
          << "PageLog " << m_folder << "/log/page_log\n"
          << "FileDevice No\n"
          // The user's own group: no system group is needed.
          << "SystemGroup " << GroupName() << "\n";
    // Only the Unix socket: no network port, no sharing, no announcements.
    std::ostringstream cupsd;
    cupsd << "Listen " << m_socket << "\n"
          << "LogLevel info\n"
          << "Browsing No\n"
          << "WebInterface No\n"
          << "DefaultAuthType None\n"
          << "DefaultShared No\n"
          << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ostringstream printers;
    printers << "<DefaultPrinter " << kPrinterName << ">\n"
             << "Info Test PDF writer\n"
             << "MakeModel Tervalon Test PDF Writer\n"
             << "DeviceURI xptestpdf:" << m_output << "\n"
             << "State Idle\n"
             << "Accepting Yes\n"
             << "Shared No\n"
             << "JobSheets none none\n"
             << "OpPolicy default\n"
             // A job that fails is dropped; the printer stays ready.
             << "ErrorPolicy abort-job\n"
             << "</DefaultPrinter>\n";
    return WriteText(conf + "/cups-files.conf", files.str(), 0644) && WriteText(conf + "/cupsd.conf", cupsd.str(), 0644) &&
           WriteText(conf + "/printers.conf", printers.str(), 0600) &&
           WriteText(conf + "/ppd/" + kPrinterName + ".ppd", kPpd, 0644) &&
           // Only its owner may run it: the scheduler, when root, then asks
           // for root rather than its unprivileged user.
           WriteText(m_folder + "/bin/daemon/cups-exec", kExec, 0755) &&
           WriteText(m_folder + "/bin/backend/xptestpdf", kBackend, 0700);
}

bool PrivatePrintServer::PollUntil(const std::function<bool()>& done) const {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (done()) return true;
        if (m_pid <= 0) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            Say("cupsd ended");
            return false;
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long elapsedMs = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsedMs > kGuardMs) return false;
        const timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

bool PrivatePrintServer::WaitUntilAnswering() const {
    return PollUntil([this] { return Answers(m_socket); });
}

bool PrivatePrintServer::WaitForPrintedFiles(size_t count) const {
    bool stuck = false;
    const bool done = PollUntil([this, count, &stuck] {
        if (PrintedFiles().size() >= count) return true;
        // A job that can no longer come out (stopped, held, aborted) ends
        // the wait: once nothing is pending or printing, the files are all
        // there are.
        stuck = IsTheClientsServer() && !HasJobsUnderWay();
        return stuck;
    });
    if (stuck) Say("no job under way, and fewer than " + std::to_string(count) + " PDF files; its log:\n" + Log());
    return done && PrintedFiles().size() >= count;
}

bool PrivatePrintServer::HasJobsUnderWay() const {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs(&jobs, kPrinterName, 0, CUPS_WHICHJOBS_ALL);
    bool underWay = false;
    for (int i = 0; i < count; ++i)
        if (jobs[i].state == IPP_JSTATE_PENDING || jobs[i].state == IPP_JSTATE_PROCESSING) underWay = true;
    cupsFreeJobs(count, jobs);
    return underWay;
}

void PrivatePrintServer::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

std::vector<std::string> PrivatePrintServer::PrintedFiles() const {
    std::vector<std::pair<long, std::string>> jobs;
    for (const std::string& name : ListFolder(m_output)) {
        const long number = JobNumber(name);
        if (number >= 0) jobs.emplace_back(number, m_output + "/" + name);
    }
    std::sort(jobs.begin(), jobs.end());
    std::vector<std::string> files;
    for (const auto& job : jobs) files.push_back(job.second);
    return files;
}

std::string PrivatePrintServer::Log() const {
    std::string text;
    for (const char* name : {"/log/stderr", "/log/error_log"}) {
        const std::vector<unsigned char> bytes = ReadFile(m_folder + name);
        text.append(bytes.begin(), bytes.end());
    }
    return text;
}

} // namespace xptest
