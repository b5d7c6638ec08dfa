#include "katalog/input/inputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace katalog {

namespace {

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

uint64_t size_of(const std::string& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
}

// What an entry that is no regular file is, for the note that passes it over.
const char* kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

// A directory's catalogue files. An entry with a catalogue's name that
// cannot be reached (a symbolic link to nothing, a loop of links) is
// refused as an unreadable file is: the stars it should give would be lost
// unseen. One that is no file (a directory, a FIFO, a socket, a device) is
// passed over with a note: it is no catalogue, and a FIFO would wait for a
// writer that may never come.
bool add_directory(const std::string& directory, std::vector<InputFile>& files,
                   std::vector<std::string>& notes, std::string& error)
{
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) {
        error = "cannot read " + directory + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> paths;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (is_catalogue_name(name))
            paths.push_back(ends_with(directory, "/") ? directory + name : directory + "/" + name);
    }
    ::closedir(dir);
    std::sort(paths.begin(), paths.end());
    const size_t before = files.size();
    for (const std::string& path : paths) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            const int cause = errno;
            struct stat link;
            const bool dangling = cause == ENOENT && ::lstat(path.c_str(), &link) == 0 &&
                                  S_ISLNK(link.st_mode);
            error = "cannot read " + path + ": " + std::strerror(cause) +
                    (dangling ? " (a symbolic link to a file that is not there)" : "");
            return false;
        }
        if (S_ISREG(st.st_mode))
            files.push_back(InputFile{path, uint64_t(st.st_size), {}});
        else
            notes.push_back("passed over " + path + ": " + kind_of(st.st_mode) +
                            ", not a catalogue file");
    }
    if (files.size() == before) {
        error = directory + ": no catalogue files in the directory (*.csv, *.ecsv or *.dat, "
                            "each maybe .gz)";
        return false;
    }
    return true;
}

bool add_input(const std::string& name, std::vector<InputFile>& files,
               std::vector<std::string>& notes, std::string& error)
{
    struct stat st;
    if (name != standard_input && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return add_directory(name, files, notes, error);
    files.push_back(InputFile{name, name == standard_input ? 0 : size_of(name), {}});
    return true;
}

// The file an input name stands for, by device and inode (standard input's
// by its descriptor); false when there is none to be had.
bool identity_of(const std::string& name, struct stat& st)
{
    return name == standard_input ? ::fstat(0, &st) == 0 : ::stat(name.c_str(), &st) == 0;
}

// A file given more than once (by the same or another name, or by a
// directory and by name) is read once, at its first place: its stars would
// otherwise come in twice.
void drop_repeated_files(std::vector<InputFile>& files, std::vector<std::string>& notes)
{
    std::vector<InputFile> kept;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const InputFile& f : files) {
        struct stat st {};
        const bool known = identity_of(f.name, st);
        const auto same = std::find(seen.begin(), seen.end(), std::make_pair(st.st_dev, st.st_ino));
        if (known && same != seen.end()) {
            const std::string& first = kept[size_t(same - seen.begin())].name;
            notes.push_back(f.name == first ? first + " is given more than once; read once"
                                            : f.name + " is the same file as " + first +
                                                  "; read once");
            continue;
        }
        kept.push_back(f);
        seen.emplace_back(known ? st.st_dev : dev_t(-1), known ? st.st_ino : ino_t(-1));
    }
    files = std::move(kept);
}

}  // namespace

bool is_catalogue_name(const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    const std::string plain = ends_with(name, ".gz") ? name.substr(0, name.size() - 3) : name;
    for (const char* end : {".csv", ".ecsv", ".dat"})
        if (ends_with(plain, end) && plain.size() > std::strlen(end))
            return true;
    return false;
}

bool list_inputs(const Options& options, std::vector<InputFile>& files,
                 std::vector<std::string>& notes, std::string& error)
{
    files.clear();
    for (const std::string& name : options.inputs)
        if (!add_input(name, files, notes, error))
            return false;
    for (const std::string& list : options.input_lists) {
        std::ifstream in(list, std::ios::binary);
        if (!in) {
            error = "cannot open " + list + ": " + std::strerror(errno);
            return false;
        }
        // One name a line; blank lines and "#" comments are passed over, and
        // a relative name is taken from the list's own directory.
        const size_t slash = list.find_last_of('/');
        const std::string base = slash == std::string::npos ? "" : list.substr(0, slash + 1);
        std::string line;
        size_t before = files.size();
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line[0] == '#')
                continue;
            if (!add_input(line[0] == '/' ? line : base + line, files, notes, error))
                return false;
        }
        if (in.bad()) {
            error = "cannot read " + list + ": " + std::strerror(errno);
            return false;
        }
        if (files.size() == before) {
            error = list + ": the list names no input file";
            return false;
        }
    }
    drop_repeated_files(files, notes);
    return true;
}

bool output_is_not_an_input(const std::string& output, const std::vector<InputFile>& files,
                            const std::vector<std::string>& lists, std::string& error)
{
    if (output == "-")
        return true;
    struct stat out;
    if (::stat(output.c_str(), &out) != 0)
        return true;  // not there yet (or not reachable): nothing to clash with
    auto same = [&](const std::string& name) {
        struct stat in;
        return identity_of(name, in) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
    };
    for (const InputFile& f : files)
        if (same(f.name)) {
            error = "the output " + output + " is the input " + f.name +
                    " (the same file); refusing to overwrite what is read";
            return false;
        }
    for (const std::string& list : lists)
        if (same(list)) {
            error = "the output " + output + " is the input list " + list +
                    " (the same file); refusing to overwrite it";
            return false;
        }
    return true;
}

}  // namespace katalog
