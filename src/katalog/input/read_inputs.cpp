#include "katalog/input/read_inputs.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "katalog/formats/csv_reader.h"
#include "katalog/formats/ecsv_header.h"
#include "katalog/input/input_file.h"
#include "katalog/formats/kstars_reader.h"

namespace katalog {

namespace {

// A plain file of at least smallest_cut_file bytes is read in pieces, each
// by a reader of its own, cut just after a line end: four of them, but for
// pieces of at most 64 MiB. Where the cuts fall depends on the file alone,
// so the result does not depend on how many readers there are. Each piece
// selects on its own (its first 16001 rows are all taken in full), so a
// piece much smaller than that costs more than it gains: measured on rows
// of Gaia's length, four readers gained nothing on an 8 MB file, and half
// the time on one of 16 MB.
constexpr uint64_t smallest_cut_file = 12000000;
constexpr uint64_t pieces_of_a_file = 4;
constexpr uint64_t largest_piece = uint64_t(64) << 20;

// The size of a file's pieces, or 0 when it is read whole. For the tests,
// TALVEX_KATALOG_PIECE_BYTES sets a piece size of its own, so that small
// files are cut too (those of at least two pieces).
uint64_t piece_size(uint64_t file_size)
{
    const char* bytes = std::getenv("TALVEX_KATALOG_PIECE_BYTES");
    const long long n = bytes ? std::atoll(bytes) : 0;
    if (n > 0)
        return file_size >= 2 * uint64_t(n) ? uint64_t(n) : 0;
    if (file_size < smallest_cut_file)
        return 0;
    return std::min(largest_piece, (file_size + pieces_of_a_file - 1) / pieces_of_a_file);
}

// One piece of the input: a whole file, or the bytes from..from + length of one.
struct Piece {
    int file;
    bool whole = true;
    uint64_t from = 0, length = 0;
    int first_of_file = 0;  // the file's first piece
};

// What a file's first lines told, for the pieces after its first.
struct FileHeader {
    InputFormat format = InputFormat::unknown;
    std::string first_line;  // the CSV header line
    bool is_ecsv = false;
    EcsvHeader ecsv;
};

struct PieceRead {
    InputFormat format = InputFormat::unknown;
    ReadCounts counts;
    long lines = 0;
    std::string error;
};

// Reads the lines before the data: comments, an ECSV header, and the first
// line that is neither (a CSV header or a stars.dat line), telling the
// format. False with error set.
bool read_header(InputLines& input, FileHeader& header, std::string_view& first,
                 std::string& error)
{
    bool any = false;
    std::vector<std::string> ecsv_lines;
    size_t ecsv_bytes = 0;
    long ecsv_first = 0;
    // An ECSV header's lines are held until it ends: no more of them than
    // its limits allow.
    auto hold = [&](std::string_view line) {
        ecsv_lines.emplace_back(line);
        ecsv_bytes += line.size();
        const std::string too_long = ecsv_header_too_long(ecsv_lines.size(), ecsv_bytes);
        if (!too_long.empty())
            error = input.message("ECSV header: " + too_long);
        return too_long.empty();
    };
    while ((any = input.next(first))) {
        if (ecsv_lines.empty() && is_ecsv_start(first)) {
            ecsv_first = input.line_number();
            hold(first);
            continue;
        }
        if (!ecsv_lines.empty() && !first.empty() && first[0] == '#') {
            if (!hold(first))
                return false;
            continue;
        }
        if (!is_blank_or_comment(first))
            break;
    }
    if (input.failed()) {
        error = input.error();
        return false;
    }
    if (!any) {
        error = input.name() + ": unknown format: the file holds no data";
        return false;
    }
    header.is_ecsv = !ecsv_lines.empty();
    if (header.is_ecsv) {
        std::string what;
        size_t at = 0;
        if (!read_ecsv_header(ecsv_lines, header.ecsv, what, at)) {
            error = input.message(ecsv_first + long(at), what);
            return false;
        }
        if (header.ecsv.delimiter != ',' && header.ecsv.delimiter != ' ') {
            error = input.message(ecsv_first, std::string("ECSV header: the delimiter is '") +
                                                  header.ecsv.delimiter +
                                                  "'; ECSV's are ' ' and ','");
            return false;
        }
    }
    header.format = detect_format(first, header.is_ecsv, header.is_ecsv ? header.ecsv.delimiter : ',');
    header.first_line = first;
    if (header.format == InputFormat::unknown) {
        // An ECSV header that names no delimiter means a space: say so
        // when the line is cut by the other one.
        const char other = header.ecsv.delimiter == ' ' ? ',' : ' ';
        const bool other_delimiter = header.is_ecsv && detect_format(first, true, other) !=
                                                           InputFormat::unknown;
        error = input.message("unknown format: neither a KStars stars.dat line nor a CSV header "
                              "naming ra, dec, and dist and mag (HYG) or parallax and "
                              "phot_g_mean_mag (Gaia)" +
                              std::string(!other_delimiter ? ""
                                          : header.ecsv.delimiter == ' '
                                              ? " (the ECSV header names no delimiter, or ' ', "
                                                "but the line is cut by ',': add \"# delimiter: "
                                                "','\")"
                                              : " (the ECSV header names the delimiter ',', but "
                                                "the line is cut by spaces)"));
        return false;
    }
    return true;
}

// Reads the data lines of a file (or of a piece of it) from first on.
bool read_body(InputLines& input, const FileHeader& header, std::string_view first,
               StarsRead& read, std::string& error)
{
    if (header.format == InputFormat::kstars)
        return read_kstars(input, first, read, error);
    return read_csv(input, first, header.is_ecsv ? &header.ecsv : nullptr, read, error);
}

// The first byte after a line end at or after offset, or 0 when none is
// near (the lines there are too long to be a catalogue's: the piece before
// then reads through them and says so).
uint64_t line_start_after(int fd, uint64_t offset)
{
    std::vector<char> window(longest_input_line + 2);
    const ssize_t n = ::pread(fd, window.data(), window.size(), off_t(offset));
    if (n <= 0)
        return 0;
    const void* lf = std::memchr(window.data(), '\n', size_t(n));
    return lf ? offset + uint64_t(static_cast<const char*>(lf) - window.data()) + 1 : 0;
}

// The pieces of the inputs: a plain regular file large enough (see
// piece_size) whose header reads is cut; every other file is one piece.
void plan_pieces(const std::vector<InputFile>& files, std::vector<Piece>& pieces,
                 std::vector<FileHeader>& headers)
{
    headers.resize(files.size());
    for (size_t f = 0; f < files.size(); f++) {
        const int first = int(pieces.size());
        const InputFile& file = files[f];
        std::vector<uint64_t> cuts;
        const uint64_t piece_size = katalog::piece_size(file.size);
        if (piece_size > 0) {
            const int fd = ::open(file.name.c_str(), O_RDONLY | O_CLOEXEC);
            unsigned char magic[2] = {0, 0};
            const bool plain = fd >= 0 && ::pread(fd, magic, 2, 0) == 2 &&
                               !gzip_magic(magic[0], magic[1]);
            if (plain) {
                InputLines input;
                std::string error;
                std::string_view line;
                if (input.open(file.name, error) && read_header(input, headers[f], line, error))
                    for (uint64_t at = piece_size; at + piece_size / 2 < file.size;
                         at += piece_size) {
                        const uint64_t cut = line_start_after(fd, at);
                        if (cut > (cuts.empty() ? 0 : cuts.back()) && cut < file.size)
                            cuts.push_back(cut);
                    }
            }
            if (fd >= 0)
                ::close(fd);
        }
        if (cuts.empty()) {
            pieces.push_back(Piece{int(f), true, 0, 0, first});
            continue;
        }
        uint64_t from = 0;
        cuts.push_back(file.size);
        for (const uint64_t cut : cuts) {
            pieces.push_back(Piece{int(f), false, from, cut - from, first});
            from = cut;
        }
    }
}

int cores_free()
{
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
    // Each reader holds a selection of its own and its blocks: by default
    // no more readers than keep them within about 12 MB, and at most 8.
    const double reader_bytes = double(settings.selection.max_count) * Selector::bytes_per_star() +
                                double(InputLines::buffer_bytes());
    const int by_memory = std::max(1, int(12e6 / reader_bytes));
    settings.jobs = jobs_asked > 0 ? jobs_asked : std::min({free, 8, by_memory});
    // A core for inflating beside each reader, where there are enough: as
    // many readers as files at most (a gzip file is one piece).
    const int readers = int(std::min<size_t>(size_t(settings.jobs), std::max<size_t>(files, 1)));
    settings.threaded_gzip = 2 * readers <= std::max(free, jobs_asked);
    return settings;
}

bool read_inputs(const std::vector<InputFile>& files, const ReadSettings& settings,
                 ProgressCounts& progress, InputsRead& result)
{
    std::vector<Piece> pieces;
    std::vector<FileHeader> headers;
    plan_pieces(files, pieces, headers);
    const int count = int(pieces.size());
    std::vector<PieceRead> reads(pieces.size());
    std::vector<std::atomic<int>> pieces_left(files.size());
    for (const Piece& p : pieces)
        pieces_left[size_t(p.file)]++;

    // Which pieces are done (read, failed or passed over), for the line
    // numbers of a later piece's messages.
    std::mutex done_mutex;
    std::condition_variable done_changed;
    std::vector<char> done(pieces.size(), 0);
    auto finish = [&](int i) {
        {
            std::lock_guard<std::mutex> lock(done_mutex);
            done[size_t(i)] = 1;
        }
        done_changed.notify_all();
    };
    auto lines_before = [&](int i) {
        std::unique_lock<std::mutex> lock(done_mutex);
        const int first = pieces[size_t(i)].first_of_file;
        done_changed.wait(lock, [&] {
            for (int q = first; q < i; q++)
                if (!done[size_t(q)])
                    return false;
            return true;
        });
        long lines = 0;
        for (int q = first; q < i; q++)
            lines += reads[size_t(q)].lines;
        return lines;
    };

    std::atomic<int> next{0};
    std::atomic<int> first_failure{INT_MAX};
    const int workers = std::max(1, std::min(settings.jobs, count));
    Selector total(settings.selection);  // every piece's stars join it
    std::mutex total_mutex;

    auto read_piece = [&](int i, Selector& selector) {
        const Piece& piece = pieces[size_t(i)];
        const InputFile& file = files[size_t(piece.file)];
        PieceRead& out = reads[size_t(i)];
        InputLines input;
        const bool opened =
            file.open ? input.open_stream(file.name, file.open, out.error)
            : piece.whole
                ? input.open(file.name, out.error, &progress.bytes, settings.threaded_gzip)
                : input.open_range(file.name, piece.from, piece.length,
                                   [&, i] { return lines_before(i); }, out.error, &progress.bytes);
        if (!opened)
            return false;
        StarsRead read{selector, i, settings.min_parallax_over_error, {}};
        bool ok;
        if (i == piece.first_of_file) {
            FileHeader header;
            std::string_view first;
            ok = read_header(input, header, first, out.error) &&
                 read_body(input, header, first, read, out.error);
            out.format = header.format;
        } else {
            // A later piece: the header is the file's; its first line is data.
            const FileHeader& header = headers[size_t(piece.file)];
            std::string_view first;
            ok = true;
            if (header.format == InputFormat::kstars) {
                if (input.next(first))
                    ok = read_body(input, header, first, read, out.error);
                else if (input.failed()) {
                    out.error = input.error();
                    ok = false;
                }
            } else {
                ok = read_body(input, header, header.first_line, read, out.error);
            }
            out.format = header.format;
        }
        out.counts = read.counts;
        out.lines = input.line_number();
        return ok;
    };

    auto work = [&] {
        Selector one(settings.selection);
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= count)
                return;
            // Pieces after a failing one need not be read: their stars go nowhere.
            if (i > first_failure.load()) {
                finish(i);
                continue;
            }
            one.clear();
            const bool ok = read_piece(i, one);
            if (--pieces_left[size_t(pieces[size_t(i)].file)] == 0)
                progress.files.fetch_add(1, std::memory_order_relaxed);
            finish(i);
            if (!ok) {
                int seen = first_failure.load();
                while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
                }
                continue;
            }
            std::lock_guard<std::mutex> lock(total_mutex);
            total.merge(one);
        }
    };
    if (workers == 1) {
        work();
    } else {
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; w++)
            threads.emplace_back(work);
        for (std::thread& t : threads)
            t.join();
    }
    if (first_failure.load() != INT_MAX) {
        result.error = reads[size_t(first_failure.load())].error;
        return false;
    }
    result.chosen = total.take();
    // From pieces back to files, and lines counted in the whole file.
    std::vector<long> base(pieces.size(), 0);
    for (size_t i = 0; i < pieces.size(); i++)
        if (int(i) != pieces[i].first_of_file)
            base[i] = base[i - 1] + reads[i - 1].lines;
    for (Star& s : result.chosen) {
        s.line += base[size_t(s.file)];
        s.file = pieces[size_t(s.file)].file;
    }
    result.formats.assign(files.size(), InputFormat::unknown);
    for (size_t i = 0; i < pieces.size(); i++) {
        result.counts.add(reads[i].counts);
        if (int(i) == pieces[i].first_of_file)
            result.formats[size_t(pieces[i].file)] = reads[i].format;
    }
    return true;
}

}  // namespace katalog
