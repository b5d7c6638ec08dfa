#include "convert.h"

#include <string>

#include "catalogue_text.h"
#include "hyg_reader.h"
#include "input_file.h"
#include "input_format.h"
#include "kstars_reader.h"
#include "options.h"
#include "output_file.h"
#include "selection.h"
#include "title.h"

namespace {

constexpr int status_done = 0;
constexpr int status_failed = 1;
constexpr int status_usage = 2;

// The viewer samples every 8th record from the 9th on: fewer records than
// this show nothing.
constexpr size_t fewest_records_shown = 9;

constexpr const char* program = "talvex-katalog: ";

bool read_stars(const InputFile& file, InputFormat format, StarsRead& read, std::string& error)
{
    switch (format) {
    case InputFormat::kstars:
        return read_kstars(file, read, error);
    case InputFormat::hyg_csv:
        return read_hyg_csv(file, read, error);
    case InputFormat::unknown:
        break;
    }
    const size_t first = first_content_line(file);
    error = first < file.lines.size()
                ? line_message(file, long(first) + 1,
                               "unknown format: neither a KStars stars.dat line nor a CSV header "
                               "naming ra, dec, dist and mag")
                : file.name + ": unknown format: the file holds no data";
    return false;
}

}  // namespace

int run_katalog(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        err << program << error << "\n" << "Try talvex-katalog --help.\n";
        return status_usage;
    }
    if (options.help) {
        out << usage_text();
        return status_done;
    }
    if (options.title && !title_is_valid(*options.title, error)) {
        err << program << error << "\n";
        return status_usage;
    }

    InputFile file;
    if (!read_input_file(options.input, file, error)) {
        err << program << error << "\n";
        return status_failed;
    }
    const InputFormat format = detect_format(file);
    StarsRead read;
    if (!read_stars(file, format, read, error)) {
        err << program << error << "\n";
        return status_failed;
    }
    const size_t known = read.stars.size();
    const std::vector<Star> chosen = select_stars(std::move(read.stars), options.selection);
    if (chosen.empty()) {
        err << program << options.input << ": no star of known distance within the limits; "
            << options.output << " not written\n";
        return status_failed;
    }

    const std::string title =
        options.title ? *options.title
                      : default_title(options.input, format, options.selection, chosen.size());
    if (!write_whole_file(options.output, catalogue_text(title, chosen, options.placement), error)) {
        err << program << error << "\n";
        return status_failed;
    }
    out << program << "wrote " << chosen.size() << " stars to " << options.output << " (read "
        << known + size_t(read.unknown_distance) << " stars as " << format_name(format) << ", "
        << read.unknown_distance << " of unknown distance)\n";
    if (chosen.size() < fewest_records_shown)
        err << program << "warning: the viewer shows every 8th star from the 9th on; "
            << chosen.size() << " stars show nothing\n";
    return status_done;
}
