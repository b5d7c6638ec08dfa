/*
 * Turns the TAP options into one input per part, each of which runs its own query when it is
 * opened. Nothing is sent here: the options are checked, one choice between a job and a
 * synchronous query is made for all parts, and the parameters are stored in each input's open
 * function.
 */
#include "katalog/tap/tap_inputs.h"

#include "katalog/tap/adql.h"
#include "katalog/tap/http/tap_result.h"

namespace katalog {

bool tap_inputs(const Options& options, TapRun& run, std::vector<InputFile>& files,
                std::string& error)
{
    const TapOptions& tap = options.tap;
    if (!check_tap_options(tap, error))
        return false;
    const bool default_query = tap.adql.empty();
    // In automatic mode only the default query, in one part and of at most most_sync_rows rows,
    // runs synchronously; a query given by the user or a split becomes a job.
    const bool async = tap.mode == TapMode::async ||
                       (tap.mode == TapMode::automatic &&
                        !(default_query && tap.parts == 1 &&
                          options.selection.max_count <= most_sync_rows));
    const std::vector<SourceIdRange> ranges = source_id_ranges(tap.parts);
    files.clear();
    for (int p = 0; p < tap.parts; p++) {
        TapQuery query;
        query.service = tap.url;
        query.async = async;
        query.name = tap.url;
        if (tap.parts > 1)
            query.name += " (part " + std::to_string(p + 1) + " of " + std::to_string(tap.parts) + ")";
        // Points into run, so run must outlive the inputs.
        query.status = &run.part(p);
        query.params = {{"REQUEST", "doQuery"}, {"LANG", "ADQL"}, {"FORMAT", "csv"}};
        if (default_query) {
            // The local bool hides the function of the same name, hence the qualified call. Each
            // part asks for the full max_count, since one range could hold every row wanted.
            query.params.push_back({"QUERY", katalog::default_query(options.selection,
                                                           options.min_parallax_over_error,
                                                           ranges[size_t(p)])});
            // A service's own row limit may be lower than the query's TOP.
            query.params.push_back({"MAXREC", std::to_string(options.selection.max_count)});
        } else {
            query.params.push_back({"QUERY", tap.adql});
        }
        InputFile file;
        file.name = query.name;
        // query is captured by value because the loop's variable is gone when the input is opened.
        file.open = [query](std::string& error) { return open_tap_result(query, error); };
        files.push_back(std::move(file));
    }
    return true;
}

}  // namespace katalog
