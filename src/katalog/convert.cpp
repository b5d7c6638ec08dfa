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

constexpr const char* program = "talvex-katalog: ";

// Reads the input through to its end, giving each star to read.keep.
bool read_stars(InputLines& input, InputFormat& format, StarsRead& read, std::string& error)
{
    std::string first;
    bool any = false;
    while ((any = input.next(first)) && is_blank_or_comment(first)) {
    }
    if (input.failed()) {
        error = input.error();
        return false;
    }
    if (!any) {
        error = input.name() + ": unknown format: the file holds no data";
        return false;
    }
    format = detect_format(first);
    switch (format) {
    case InputFormat::kstars:
        return read_kstars(input, first, read, error);
    case InputFormat::hyg_csv:
        return read_hyg_csv(input, first, read, error);
    case InputFormat::unknown:
        break;
    }
    error = input.message("unknown format: neither a KStars stars.dat line nor a CSV header "
                          "naming ra, dec, dist and mag");
    return false;
}

// Whether to repeat the records; false with a message when it was asked
// for and cannot show every star.
bool repeat_records(Repeat repeat, size_t count, bool& repeated, std::string& error)
{
    repeated = repeat == Repeat::on || (repeat == Repeat::automatic && count <= most_stars_shown);
    if (repeat == Repeat::on && count > most_stars_shown) {
        error = "--repeat=on: the viewer shows at most " + std::to_string(most_stars_shown) +
                " stars; " + std::to_string(count) + " were selected (try -n " +
                std::to_string(most_stars_shown) + ")";
        return false;
    }
    return true;
}

// The first chosen star whose position the viewer cannot hold, or null.
const Star* unrepresentable(const std::vector<Star>& stars, const Placement& placement)
{
    const Axes axes = axes_of(placement);
    for (const Star& s : stars)
        if (!representable(place(axes, Position{s.x, s.y, s.z})))
            return &s;
    return nullptr;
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

    InputLines input;
    if (!input.open(options.input, error)) {
        err << program << error << "\n";
        return status_failed;
    }
    Selector selector(options.selection);
    StarsRead read;
    read.keep = [&](const Star& s) { selector.offer(s); };
    InputFormat format = InputFormat::unknown;
    if (!read_stars(input, format, read, error)) {
        err << program << error << "\n";
        return status_failed;
    }
    const std::vector<Star> chosen = selector.take();
    if (chosen.empty()) {
        err << program << options.input << ": no star of known distance within the limits; "
            << options.output << " not written\n";
        return status_failed;
    }
    if (const Star* s = unrepresentable(chosen, options.placement)) {
        err << program
            << input.message(s->line, "position not representable: a coordinate lies beyond " +
                                          std::string("3.4e35 catalogue units, more than the "
                                                      "viewer holds"))
            << "\n";
        return status_failed;
    }
    bool repeated;
    if (!repeat_records(options.repeat, chosen.size(), repeated, error)) {
        err << program << error << "\n";
        return status_usage;
    }

    const std::string title =
        options.title ? *options.title
                      : default_title(options.input, format, options.selection, chosen.size());
    // With the catalogue on standard output, the report goes with the messages.
    std::ostream& report = is_standard_output(options.output) ? err : out;
    if (!write_output(options.output,
                      catalogue_text(title, chosen, options.placement, repeated), error)) {
        err << program << error << "\n";
        return status_failed;
    }
    report << program << "wrote " << chosen.size() << " stars to " << options.output << " (read "
           << read.known + read.unknown_distance << " stars as " << format_name(format) << ", "
           << read.unknown_distance << " of unknown distance)\n";
    const size_t records = repeated ? chosen.size() * sampling_step + 1 : chosen.size();
    const size_t shown = repeated ? chosen.size() : stars_shown(records);
    if (shown < chosen.size())
        err << program << "warning: the viewer will show " << shown << " of the "
            << chosen.size() << " stars written (it takes records 9, 17, 25, ..., at most "
            << most_stars_shown << ")\n";
    return status_done;
}
