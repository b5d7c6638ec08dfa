/*
 * Reads the input files, several at a time where settings allow, and selects the stars for the
 * catalogue. default_parallelism settles how many workers run; read_inputs starts them, and each
 * claims files by index from a shared counter. A file passes through read_file, which opens it,
 * and read_one, which works out its format and hands it to the matching reader. Its stars gather
 * in a selector of the worker's own and join the worker's total only if the file was read without
 * error; the totals are merged at the end.
 */
#include "read_inputs.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "csv_reader.h"
#include "ecsv_header.h"
#include "input_file.h"
#include "kstars_reader.h"

namespace {

struct FileRead {
    InputFormat format = InputFormat::unknown;
    ReadCounts counts;
    std::string error;
};

// Reads one file to its end into selector; false with error set.
bool read_one(InputLines& input, StarsRead& read, InputFormat& format, std::string& error)
{
    std::string_view first;
    bool any = false;
    std::vector<std::string> ecsv_lines;
    long ecsv_first = 0;
    // Goes on to the first line of data, collecting an ECSV header on the way. The loop ends with
    // any true on a data line, which is still in first for the reader, and with any false when
    // next gives no more.
    while ((any = input.next(first))) {
        if (ecsv_lines.empty() && is_ecsv_start(first)) {
            ecsv_first = input.line_number();
            ecsv_lines.emplace_back(first);
            continue;
        }
        if (!ecsv_lines.empty() && !first.empty() && first[0] == '#') {
            ecsv_lines.emplace_back(first);
            continue;
        }
        if (!is_blank_or_comment(first))
            break;
    }
    // next can also end on a read error, so this comes before the test for a file without data.
    if (input.failed()) {
        error = input.error();
        return false;
    }
    if (!any) {
        error = input.name() + ": unknown format: the file holds no data";
        return false;
    }
    EcsvHeader ecsv;
    const bool is_ecsv = !ecsv_lines.empty();
    if (is_ecsv) {
        std::string what;
        size_t at = 0;
        if (!read_ecsv_header(ecsv_lines, ecsv, what, at)) {
            error = input.message(ecsv_first + long(at), what);
            return false;
        }
        if (ecsv.delimiter != ',') {
            error = input.message(ecsv_first, std::string("ECSV header: the delimiter is '") +
                                                  ecsv.delimiter + "'; only ',' is read");
            return false;
        }
    }
    format = detect_format(first, is_ecsv);
    switch (format) {
    case InputFormat::kstars:
        return read_kstars(input, first, read, error);
    case InputFormat::hyg_csv:
    case InputFormat::gaia_csv:
    case InputFormat::hyg_ecsv:
    case InputFormat::gaia_ecsv:
        return read_csv(input, first, is_ecsv ? &ecsv : nullptr, read, error);
    case InputFormat::unknown:
        break;
    }
    error = input.message("unknown format: neither a KStars stars.dat line nor a CSV header "
                          "naming ra, dec, and dist and mag (HYG) or parallax and "
                          "phot_g_mean_mag (Gaia)");
    return false;
}

bool read_file(const InputFile& file, int index, const ReadSettings& settings, Selector& selector,
               ProgressCounts& progress, FileRead& result)
{
    InputLines input;
    if (!input.open(file.name, result.error, &progress.bytes, settings.threaded_gzip))
        return false;
    StarsRead read{selector, index, settings.min_parallax_over_error, {}};
    const bool ok = read_one(input, read, result.format, result.error);
    result.counts = read.counts;
    progress.files.fetch_add(1, std::memory_order_relaxed);
    return ok;
}

int cores_free()
{
    // The cores this process may run on, less the one-minute load: 8 cores at a load of 2.6 give 8
    // - 3 = 5.
    cpu_set_t set;
    int cores = 1;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    double load = 0;
    if (::getloadavg(&load, 1) == 1 && load > 0)
        cores -= int(std::lround(load));
    return std::max(cores, 1);
}

}  // namespace

ReadSettings default_parallelism(ReadSettings settings, size_t files, int jobs_asked)
{
    const int free = cores_free();
    const int jobs = jobs_asked > 0 ? jobs_asked : std::min(free, 16);
    settings.jobs = std::max(1, int(std::min<size_t>(size_t(jobs), files)));
    // When no number was asked for, threaded gzip needs two free cores for each job: with 8 free,
    // 3 files give 6 <= 8 and get it, 5 files give 10 and do not. With jobs_asked set the test
    // holds, as jobs is never above it.
    settings.threaded_gzip = 2 * settings.jobs <= (jobs_asked > 0 ? 2 * jobs_asked : free);
    return settings;
}

bool read_inputs(const std::vector<InputFile>& files, const ReadSettings& settings,
                 ProgressCounts& progress, InputsRead& result)
{
    const int count = int(files.size());
    // One slot for each file, written only by the worker that claimed its index, so the slots need
    // no lock.
    std::vector<FileRead> reads(files.size());
    std::atomic<int> next{0};
    std::atomic<int> first_failure{INT_MAX};
    const int workers = std::max(1, std::min(settings.jobs, count));
    std::vector<std::unique_ptr<Selector>> totals;
    for (int w = 0; w < workers; w++)
        totals.push_back(std::make_unique<Selector>(settings.selection));

    auto work = [&](Selector& total) {
        Selector one(settings.selection);
        for (;;) {
            const int i = next.fetch_add(1);
            // Files after a failing one need not be read: their stars go nowhere.
            if (i >= count || i > first_failure.load())
                return;
            one.clear();
            if (!read_file(files[size_t(i)], i, settings, one, progress, reads[size_t(i)])) {
                // Lowers first_failure to i unless a lower index is there already; a failed
                // exchange reloads seen. Files below it are still read, so the error reported is
                // the first in input order, whatever the timing of the threads.
                int seen = first_failure.load();
                while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
                }
                continue;
            }
            total.merge(one);
        }
    };
    if (workers == 1) {
        work(*totals[0]);
    } else {
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; w++)
            threads.emplace_back(work, std::ref(*totals[size_t(w)]));
        for (std::thread& t : threads)
            t.join();
    }
    if (first_failure.load() != INT_MAX) {
        result.error = reads[size_t(first_failure.load())].error;
        return false;
    }
    for (int w = 1; w < workers; w++)
        totals[0]->merge(*totals[size_t(w)]);
    result.chosen = totals[0]->take();
    // Goes in input order, whichever worker read the file.
    for (const FileRead& r : reads) {
        result.counts.add(r.counts);
        result.formats.push_back(r.format);
    }
    return true;
}
