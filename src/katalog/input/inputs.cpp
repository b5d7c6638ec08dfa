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

bool add_directory(const std::string& directory, std::vector<InputFile>& files,
                   std::string& error)
{
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) {
        error = "cannot read " + directory + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!is_catalogue_name(name))
            continue;
        const std::string path =
            ends_with(directory, "/") ? directory + name : directory + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(path);
    }
    ::closedir(dir);
    if (names.empty()) {
        error = directory + ": no catalogue files in the directory (*.csv, *.ecsv or *.dat, "
                            "each maybe .gz)";
        return false;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        files.push_back(InputFile{name, size_of(name), {}});
    return true;
}

bool add_input(const std::string& name, std::vector<InputFile>& files, std::string& error)
{
    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return add_directory(name, files, error);
    files.push_back(InputFile{name, size_of(name), {}});
    return true;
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

bool list_inputs(const Options& options, std::vector<InputFile>& files, std::string& error)
{
    files.clear();
    for (const std::string& name : options.inputs)
        if (!add_input(name, files, error))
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
            if (!add_input(line[0] == '/' ? line : base + line, files, error))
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
        return ::stat(name.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
               in.st_ino == out.st_ino;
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
