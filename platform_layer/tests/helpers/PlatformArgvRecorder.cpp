// Test helper: writes the arguments it was started with (argv[1] on, each
// followed by a NUL byte) to the file or FIFO named by $PL_ARGV_RECORD, so a
// test sees exactly what a started program received.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* target = std::getenv("PL_ARGV_RECORD");
    if (target == nullptr) return 2;
    std::string record;
    for (int i = 1; i < argc; ++i) {
        record.append(argv[i]);
        record.push_back('\0');
    }
    const int fd = open(target, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return 3;
    size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = write(fd, record.data() + done, record.size() - done);
        if (n <= 0) return 4;
        done += size_t(n);
    }
    close(fd);
    return 0;
}
