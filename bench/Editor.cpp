// The picture editor of the benchmark, registered for image/bmp in the
// benchmark's own XDG folders. It notes when it started, reads the bitmap
// through once as an editor would, keeps a copy for the benchmark to check,
// and ends. Where the notes go comes from the environment:
//   VANTREL_BENCH_MARK  a file that gets "monotonic_ns=<start>" and "argc=<n>"
//   VANTREL_BENCH_COPY  where the bitmap's bytes are copied
//   VANTREL_BENCH_QUIT  when set, the editor ends only once this file exists
//                       (at most a minute later), as one the user works in
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

std::int64_t Now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

std::string ReadAll(const char* path) {
    std::string bytes;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return bytes;
}

// Written under another name and renamed, so that a reader never sees half.
void WriteWhole(const std::string& path, const std::string& bytes) {
    const std::string partial = path + ".part";
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (written) rename(partial.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t started = Now();
    const std::string bitmap = argc > 1 ? ReadAll(argv[1]) : std::string();
    if (const char* copy = std::getenv("VANTREL_BENCH_COPY")) WriteWhole(copy, bitmap);
    if (const char* mark = std::getenv("VANTREL_BENCH_MARK"))
        WriteWhole(mark, "monotonic_ns=" + std::to_string(started) +
                             "\nargc=" + std::to_string(argc) + "\n");
    if (const char* quit = std::getenv("VANTREL_BENCH_QUIT")) {
        for (int waited = 0; waited < 60000 && access(quit, F_OK) != 0; waited += 5) usleep(5000);
        unlink(quit);
    }
    return argc == 2 && !bitmap.empty() ? 0 : 1;
}
