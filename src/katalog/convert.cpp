#include "katalog/convert.h"

#include <unistd.h>

#include <optional>
#include <string>

#include "katalog/output/catalogue_text.h"
#include "katalog/stars/flight_placement.h"
#include "katalog/input/inputs.h"
#include "katalog/stars/numbers.h"
#include "katalog/options.h"
#include "katalog/output/output_file.h"
#include "katalog/progress.h"
#include "katalog/input/read_inputs.h"
#include "katalog/stars/selection.h"
#include "katalog/output/title.h"
#include "katalog/tap/tap_inputs.h"

namespace katalog {

namespace {

constexpr int status_done = 0;
constexpr int status_failed = 1;
constexpr int status_usage = 2;
constexpr int status_interrupted = 130;  // 128 + SIGINT, as a shell tells it

constexpr const char* program = "talvex-katalog: ";

// Whether to repeat the records; false with a message when it was asked
// for and cannot show every star.
bool repeat_records(Repeat repeat, size_t count, bool& repeated, std::string& error)
{
    // Up to 1999 stars, automatic repeats: 1999 stars make 1999 x 8 + 1 = 15993 records. From 2000
    // on it writes each star once and raises no error; only an explicit on is refused.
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
    // Each star is placed just as record_line will place it, so a null result means that no
    // coordinate is too long to write. A pointer returned leads into stars and lasts no longer
    // than its elements.
    const Axes axes = axes_of(placement);
    for (const Star& s : stars)
        if (!representable(place(axes, Position{s.x, s.y, s.z})))
            return &s;
    return nullptr;
}

// The formats read, in words: one name, or "mixed formats".
std::string formats_text(const std::vector<InputFormat>& formats)
{
    // formats must not be empty, as front() is read after the loop.
    for (const InputFormat f : formats)
        if (f != formats.front())
            return "mixed formats";
    return format_name(formats.front());
}

MagnitudeBand band_of(const std::vector<InputFormat>& formats)
{
    bool v = false, g = false;
    // The conditional yields the flag itself, so the assignment sets g or v. One Gaia file beside
    // one of another format sets both and gives mixed.
    for (const InputFormat f : formats)
        (is_gaia(f) ? g : v) = true;
    return v && g ? MagnitudeBand::mixed : g ? MagnitudeBand::gaia_g : MagnitudeBand::v;
}

// What was read, for the report: "read 13 stars as ..., 1 of unknown distance".
std::string read_text(const InputsRead& read, size_t files, double min_parallax_over_error)
{
    const ReadCounts& c = read.counts;
    std::string text = "read " + std::to_string(c.rows()) + " stars";
    if (files > 1)
        text += " from " + std::to_string(files) + " files";
    text += " as " + formats_text(read.formats) + ", " + std::to_string(c.unknown_distance) +
            " of unknown distance";
    // One Gaia input is enough to bring in the parallax counts, even among other formats.
    bool gaia = false;
    for (const InputFormat f : read.formats)
        gaia = gaia || is_gaia(f);
    if (gaia) {
        text += ", " + std::to_string(c.poor_parallax) + " with a parallax not above 0";
        if (min_parallax_over_error > 0)
            text += " or parallax_over_error below " + number_text(min_parallax_over_error);
        if (c.no_magnitude > 0)
            text += ", " + std::to_string(c.no_magnitude) + " without phot_g_mean_mag";
    }
    return text;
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
    if (options.help || options.version) {
        out << (options.help ? usage_text() : version_text());
        return status_done;
    }
    if (options.title && !title_is_valid(*options.title, error)) {
        err << program << error << "\n";
        return status_usage;
    }

    // A TAP query's parts are its inputs, all read at once (the service
    // runs their jobs side by side); its progress line tells their phases.
    const bool tap = options.tap.given();
    std::vector<InputFile> files;
    std::vector<std::string> notes;
    std::optional<TapRun> tap_run;
    if (tap)
        tap_run.emplace(STDERR_FILENO, options.tap.parts);
    const bool listed = tap ? tap_inputs(options, *tap_run, files, error)
                            : list_inputs(options, files, notes, error) &&
                                  output_is_not_an_input(options.output, files, options.input_lists, error);
    for (const std::string& note : notes)
        err << program << "note: " << note << "\n";
    if (!listed) {
        err << program << error << "\n";
        return status_failed;
    }
    ReadSettings settings{options.selection, options.min_parallax_over_error, 1, false};
    settings = default_parallelism(settings, files.size(), tap ? int(files.size()) : options.jobs);
    uint64_t total_bytes = 0;
    for (const InputFile& f : files)
        total_bytes += f.size;
    ProgressCounts counts;
    InputsRead read;
    {
        std::optional<Progress> progress;
        if (!tap)
            progress.emplace(STDERR_FILENO, counts, total_bytes, int(files.size()));
        const bool ok = read_inputs(files, settings, counts, read);
        if (progress)
            progress->stop();
        if (tap_run)
            tap_run->stop();
        if (tap && tap_interrupted()) {
            const int jobs = tap_run->jobs();
            err << program << "interrupted; nothing written"
                << (jobs == 0 ? "" : jobs == 1 ? " (the TAP job was deleted)"
                                               : " (the TAP jobs were deleted)")
                << "\n";
            return status_interrupted;
        }
        if (!ok) {
            // Of a TAP query's parts, the one that failed first (the others
            // stopped for it).
            const std::string failure = tap_run ? tap_run->failure() : std::string();
            err << program << (failure.empty() ? read.error : failure) << "\n";
            return status_failed;
        }
    }
    const std::vector<Star>& chosen = read.chosen;
    // A TAP query counts as one input, whatever its parts.
    const size_t inputs = tap ? 1 : files.size();
    const std::string input_name = tap ? tap_title_source(options.tap) : files[0].name;
    const std::string source = inputs == 1 ? (tap ? options.tap.url + "'s result" : files[0].name)
                                           : "the " + std::to_string(files.size()) +
                                                 " input files";
    if (chosen.empty()) {
        err << program << source << ": no star of known distance within the limits; "
            << options.output << " not written\n";
        return status_failed;
    }
    bool repeated;
    if (!repeat_records(options.repeat, chosen.size(), repeated, error)) {
        err << program << error << "\n";
        return status_usage;
    }
    Placement placement = options.placement;
    std::string note;
    if (options.place == Place::flight) {
        // Fitted to the stars the viewer shows (to all when it shows none:
        // fewer than 9 records written once).
        std::vector<Star> shown = stars_shown_of(chosen, repeated);
        if (shown.empty())
            shown = chosen;
        const FlightPlacement flight = choose_flight_placement(shown);
        placement = flight.placement;
        note = flight.note;
    }
    if (const Star* s = unrepresentable(chosen, placement)) {
        err << program << files[size_t(s->file)].name << ":" << s->line
            << ": position not representable: a coordinate lies beyond 3.4e35 catalogue units, "
               "more than the viewer holds\n";
        return status_failed;
    }

    const std::string title =
        options.title ? *options.title
                      : default_title(input_name, inputs, formats_text(read.formats),
                                      options.selection, chosen.size());
    // With the catalogue on standard output, the report goes with the messages.
    std::ostream& report = is_standard_output(options.output) ? err : out;
    if (!write_output(options.output,
                      catalogue_text(title, chosen, placement, repeated, band_of(read.formats),
                                     note),
                      error)) {
        err << program << error << "\n";
        return status_failed;
    }
    report << program << "wrote " << chosen.size() << " stars to " << options.output << " ("
           << read_text(read, inputs, options.min_parallax_over_error) << ")\n";
    const size_t records = repeated ? chosen.size() * sampling_step + 1 : chosen.size();
    const size_t shown = repeated ? chosen.size() : stars_shown(records);
    // Said whenever not every star written will show. The flight's default
    // count is the records the viewer samples from: there it is by design,
    // a note rather than a warning.
    const bool sampled_by_design = options.place == Place::flight && !options.count_given &&
                                   chosen.size() == size_t(flight_star_count);
    if (shown < chosen.size())
        err << program << (sampled_by_design ? "note" : "warning") << ": the viewer will show "
            << shown << " of the "
            << chosen.size() << " stars written (it takes records 9, 17, 25, ..., at most "
            << most_stars_shown << ")\n";
    return status_done;
}

}  // namespace katalog
