// A private print system for tests: a CUPS scheduler of the test's own, with
// its configuration, spool, cache, state and log folders in a private
// temporary folder, listening on a Unix socket there and nowhere else, with
// one printer that turns every job into a PDF file in an output folder.
// While the object lives the client settings of the process point at it
// (CUPS_SERVER names the socket), so the application prints to it through
// the usual print system; afterwards they are put back.
//
// The printer takes PostScript as it comes (no filters) and its backend
// converts each job with Ghostscript, losslessly, into "job-<id>.pdf"; a
// file of that name is complete (it is renamed into place). Its PPD offers
// A4 (the default) and US Letter with margins, so a page's printable area
// is smaller than its paper.
//
// It refuses to run (Running() false, with the reason on stderr) when the
// print client of the calling thread would not reach this server's socket,
// so no test that checks Running() prints anywhere else. Works as root and
// as a normal user: the backend runs as the user the test runs as.
//
// Make, use and end it on one thread (the main thread of a GUI test: the
// print client keeps its server per thread). The scheduler is ended when the
// object goes, and also when that thread ends first.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "XpTestSupport.h"

namespace xptest {

// The first page of a PDF file as pixels (rows top down, RGB), rendered by
// pdftoppm at `dpi` (72: one pixel per point), and how many pages the file
// has (pdfinfo). False when either tool fails.
struct PdfPage {
    int pages = 0;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // The pixel at (x, y), top-left origin; the caller keeps inside.
    const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
bool RenderPdfPage(const std::string& pdf, int dpi, PdfPage* page);

class PrivatePrintServer {
public:
    // The one printer; it is the server's default printer.
    static const char kPrinterName[];

    // Starts the scheduler and waits until it answers on its socket (a
    // guard of two minutes only ends a hang).
    PrivatePrintServer();
    ~PrivatePrintServer();
    PrivatePrintServer(const PrivatePrintServer&) = delete;
    PrivatePrintServer& operator=(const PrivatePrintServer&) = delete;

    // Started, answering, and the print client of the calling thread uses it.
    bool Running() const { return m_pid > 0 && IsTheClientsServer(); }
    // Whether CUPS_SERVER and the print client of the calling thread both
    // name this server's socket.
    bool IsTheClientsServer() const;

    const std::string& Folder() const { return m_folder; }
    const std::string& SocketPath() const { return m_socket; }
    // Where the printer writes its PDF files.
    const std::string& OutputFolder() const { return m_output; }

    // The complete PDF files printed so far (full paths), by job number.
    std::vector<std::string> PrintedFiles() const;
    // Waits until at least `count` PDF files are complete (a guard of two
    // minutes only ends a hang); false when the guard ended the wait, the
    // scheduler is gone, or no job is pending or printing any more and the
    // files are fewer (the reason and the log go to stderr).
    bool WaitForPrintedFiles(size_t count) const;
    // The scheduler's error log, for a failure message.
    std::string Log() const;

private:
    bool WriteConfiguration();
    // Polls `done` until it answers true, the guard ends or cupsd is gone.
    bool PollUntil(const std::function<bool()>& done) const;
    bool WaitUntilAnswering() const;
    // Whether a job of the printer is pending or printing (asked through
    // the calling thread's print client).
    bool HasJobsUnderWay() const;
    void Stop();

    // The private folder (removed with everything in it at the end).
    TempDir m_dir;
    std::string m_folder;
    std::string m_socket;
    std::string m_output;
    pid_t m_pid = -1;
    bool m_hadServer = false;
    std::string m_oldServer;
};

} // namespace xptest
