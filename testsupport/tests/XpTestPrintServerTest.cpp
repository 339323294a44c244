// The private print server: a job sent to its printer through the print
// client comes out as a PDF page with the job's marks where they were, the
// client reaches only the newest server of the thread, and nothing of a
// server is left once it is gone.
#include "XpTestPrintServer.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "XpTestSupport.h"

namespace {

using xptest::PdfPage;
using xptest::PrivatePrintServer;

// One A4 page: a red square of 100 points with its lower-left corner at
// (100, 200) in PostScript's bottom-up points.
const char kJob[] =
    "%!PS-Adobe-3.0\n"
    "%%BoundingBox: 0 0 595 842\n"
    "%%Pages: 1\n"
    "%%EndComments\n"
    "%%Page: 1 1\n"
    "<< /PageSize [595 842] >> setpagedevice\n"
    "1 0 0 setrgbcolor 100 200 100 100 rectfill\n"
    "showpage\n"
    "%%EOF\n";

bool Answers(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

TEST(PrivatePrintServer, AJobComesOutAsAPdfPageWithItsMarksInPlace) {
    PrivatePrintServer server;
    ASSERT_TRUE(server.Running()) << server.Log();

    // The client sees the one printer, as the default.
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests(&dests);
    ASSERT_EQ(1, count);
    EXPECT_STREQ(PrivatePrintServer::kPrinterName, dests[0].name);
    EXPECT_TRUE(dests[0].is_default);
    cupsFreeDests(count, dests);

    xptest::TempDir dir;
    const std::string job = dir.file("job.ps");
    ASSERT_TRUE(xptest::WriteFile(job, std::vector<unsigned char>(kJob, kJob + sizeof kJob - 1)));
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(cupsPrintFile(PrivatePrintServer::kPrinterName, job.c_str(), "job", 0, nullptr), 0)
            << cupsLastErrorString();
        ASSERT_TRUE(server.WaitForPrintedFiles(static_cast<size_t>(i))) << server.Log();
    }
    const std::vector<std::string> files = server.PrintedFiles();
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ(server.OutputFolder() + "/job-1.pdf", files[0]);
    EXPECT_EQ(server.OutputFolder() + "/job-2.pdf", files[1]);

    PdfPage page;
    ASSERT_TRUE(xptest::RenderPdfPage(files[1], 72, &page));
    EXPECT_EQ(1, page.pages);
    ASSERT_EQ(595, page.width);
    ASSERT_EQ(842, page.height);
    // Rows top down: the square spans x 100..199 and y 842-300..842-201.
    struct Probe {
        int x, y;
        bool red;
    } const probes[] = {{101, 543, true},  {198, 640, true},  {150, 590, true},  {98, 590, false},
                       {201, 590, false}, {150, 540, false}, {150, 643, false}, {5, 5, false}};
    for (const Probe& p : probes) {
        const unsigned char* px = page.At(p.x, p.y);
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(p.red ? std::vector<int>({255, 0, 0}) : std::vector<int>({255, 255, 255}),
                  std::vector<int>({px[0], px[1], px[2]}));
    }
}

TEST(PrivatePrintServer, TheClientReachesOnlyTheNewestServerAndGetsTheOldOneBack) {
    xptest::ScopedEnv outside("CUPS_SERVER", "/nonexistent/cups.sock");
    std::string firstSocket;
    {
        PrivatePrintServer first;
        ASSERT_TRUE(first.Running()) << first.Log();
        firstSocket = first.SocketPath();
        {
            PrivatePrintServer second;
            ASSERT_TRUE(second.Running()) << second.Log();
            EXPECT_NE(first.SocketPath(), second.SocketPath());
            EXPECT_NE(first.OutputFolder(), second.OutputFolder());
            // The first would print to the second's printer: it refuses.
            EXPECT_FALSE(first.Running());
            // A client pointed elsewhere: neither runs.
            setenv("CUPS_SERVER", "/elsewhere/cups.sock", 1);
            EXPECT_FALSE(second.Running());
            setenv("CUPS_SERVER", second.SocketPath().c_str(), 1);
            EXPECT_TRUE(second.Running());
            cupsSetServer("/elsewhere/cups.sock");
            EXPECT_FALSE(second.Running());
            cupsSetServer(second.SocketPath().c_str());
        }
        EXPECT_TRUE(first.Running());
        EXPECT_STREQ(first.SocketPath().c_str(), cupsServer());
        EXPECT_TRUE(Answers(first.SocketPath()));
        EXPECT_TRUE(xptest::FileExists(first.Folder()));
    }
    // Gone: the scheduler, its folder, and the client is back where it was.
    EXPECT_FALSE(Answers(firstSocket));
    EXPECT_FALSE(xptest::FileExists(firstSocket));
    EXPECT_STREQ("/nonexistent/cups.sock", std::getenv("CUPS_SERVER"));
    EXPECT_STREQ("/nonexistent/cups.sock", cupsServer());
}

} // namespace
