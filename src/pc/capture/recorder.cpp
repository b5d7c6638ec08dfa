#include "pc/capture/recorder.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/config/paths.h"
#include "pc/capture/encoders/png.h"
#include "io/write_all.h"

namespace pc {

namespace {

// Creates the directory and its missing parents; 0 or the errno.
int make_directories(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    if (stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

Recorder::Recorder(const std::string& record, const std::string& times) : directory_(record), times_path_(times)
{
    if (names_gif(directory_))
        gif_path_.swap(directory_);
}

Recorder::~Recorder()
{
    if (times_ && std::fclose(times_) != 0)
        std::fprintf(stderr, "talvex: frame times stopped: cannot write %s: %s\n", times_path_.c_str(),
                     std::strerror(errno));
}

void Recorder::frame_shown(const unsigned char* frame, long long now_us)
{
    count_++;
    if (!times_path_.empty())
        note_time(now_us);
    if (!directory_.empty())
        record(frame);
    if (!gif_path_.empty())
        record_gif(frame);
}

void Recorder::record_gif(const unsigned char* frame)
{
    std::string why;
    if (!gif_.recording()) {
        // Missing directories on the way are made, as for the PNG frames.
        const std::string parent = directory_of(gif_path_);
        int error = make_directories(parent);
        bool started = false;
        if (error != 0)
            why = parent + ": " + std::strerror(error);
        else
            started = gif_.start(gif_path_, Existing::replace, why, error);
        if (!started) {
            std::fprintf(stderr, "talvex: cannot record the flight: %s\n", why.c_str());
            gif_path_.clear();
            return;
        }
    }
    if (!gif_.add(frame, why)) {
        std::fprintf(stderr, "talvex: recording stopped: %s\n", why.c_str());
        gif_path_.clear();
    }
}

void Recorder::record(const unsigned char* frame)
{
    if (!directory_ready_) {
        const int error = make_directories(directory_);
        if (error != 0) {
            std::fprintf(stderr, "talvex: cannot record frames in %s: %s\n", directory_.c_str(),
                         std::strerror(error));
            directory_.clear();
            return;
        }
        directory_ready_ = true;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/%06ld.png", count_);
    std::string why;
    int error = 0;
    if (!write_frame_png(directory_ + name, frame, Existing::replace, why, error)) {
        // Frames with a gap would mislead whoever assembles them: stop here.
        std::fprintf(stderr, "talvex: recording stopped: %s\n", why.c_str());
        directory_.clear();
    }
}

void Recorder::note_time(long long now_us)
{
    if (!times_) {
        // A link is not followed, nor a FIFO waited on (pc/write_all.h).
        std::string why;
        const int fd = open_to_write(times_path_, why);
        times_ = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (!times_) {
            if (fd >= 0) {
                why = times_path_ + ": " + std::strerror(errno);
                close(fd);
            }
            std::fprintf(stderr, "talvex: cannot write frame times to %s\n", why.c_str());
            times_path_.clear();
            return;
        }
    }
    // Each line is written through at once, so that the file is whole however
    // the program ends and a failed write is known at the frame it failed.
    if (std::fprintf(times_, "%ld %lld\n", count_, now_us) < 0 || std::fflush(times_) != 0) {
        std::fprintf(stderr, "talvex: frame times stopped: cannot write %s: %s\n", times_path_.c_str(),
                     std::strerror(errno));
        std::fclose(times_);
        times_ = nullptr;
        times_path_.clear();
    }
}

}  // namespace pc
