#include "pc/terminal/pixels/run_deflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/capture/encoders/deflate_codes.h"

namespace pc {

namespace {

using namespace deflate;

constexpr int longest_copy = 258;

// A literal's distance code: none (its entry in the tables below is no bits).
constexpr uint16_t no_distance = 30;

// The order in which the code lengths of the code length alphabet are sent.
constexpr int length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code of each length 3..258 and of each distance 1..32768, looked up.
struct CodeTables {
    uint8_t length[259];
    uint8_t distance_small[257];  // distances 1..256
    uint8_t distance_large[256];  // distances 257..32768 by (distance - 1) >> 7
    uint8_t reversed[256];        // each byte's bits turned round
    CodeTables()
    {
        for (int b = 0; b < 256; b++)
            reversed[b] = uint8_t(reversed_code(uint32_t(b), 8));
        for (int len = 3; len <= 258; len++)
            length[len] = uint8_t(length_code(len));
        for (int d = 1; d <= 256; d++)
            distance_small[d] = uint8_t(distance_code_of(d));
        for (int i = 2; i < 256; i++)
            distance_large[i] = uint8_t(distance_code_of((i << 7) + 1));
    }
};

const CodeTables code_tables;

int distance_code(int distance)
{
    return distance <= 256 ? code_tables.distance_small[distance] : code_tables.distance_large[(distance - 1) >> 7];
}

// Huffman code lengths of at most limit bits for the symbols' counts; every
// symbol counted gets a code, and the code is complete (at least two codes,
// the second one made up when only one symbol is used). The leaves sorted
// by count and the joined nodes, which come in order, are two queues: the
// two lightest of their fronts are joined next. (A band of a picture is a
// few kilobytes, so this is done often: no allocation.) The symbols given a
// code, in order, go to symbol (at most 286); returns their number.
int code_lengths(const uint32_t* given, int n, int limit, uint8_t* lengths, int* symbol)
{
    constexpr int most = 286;
    // The symbols used, and their counts: leaves 0..used-1.
    uint32_t counts[most];
    int used = 0;
    for (int i = 0; i < n; i++) {
        // (Without a branch: most are not used.)
        symbol[used] = i;
        counts[used] = given[i];
        used += given[i] > 0;
    }
    for (int i = 0; used < 2 && i < n; i++)
        if (given[i] == 0) {
            symbol[used] = i;
            counts[used++] = 1;
        }
    if (used == 2 && symbol[1] < symbol[0]) {
        std::swap(symbol[0], symbol[1]);
        std::swap(counts[0], counts[1]);
    }
    std::fill(lengths, lengths + n, uint8_t(0));
    for (;;) {
        // Nodes 0..used-1 are the leaves, used.. the joined ones.
        uint64_t weight[2 * most];
        int parent[2 * most];
        int leaves[most];
        for (int k = 0; k < used; k++) {
            weight[k] = counts[k];
            leaves[k] = k;
        }
        std::sort(leaves, leaves + used, [&](int a, int b) { return weight[a] < weight[b]; });
        int next_leaf = 0, next_joined = used, joined_end = used;
        const auto lightest = [&]() {
            if (next_leaf < used && (next_joined == joined_end || weight[leaves[next_leaf]] <= weight[next_joined]))
                return leaves[next_leaf++];
            return next_joined++;
        };
        for (int k = 1; k < used; k++) {
            const int a = lightest(), b = lightest();
            weight[joined_end] = weight[a] + weight[b];
            parent[a] = parent[b] = joined_end;
            joined_end++;
        }
        const int root = joined_end - 1;
        // Depths from the root down: a joined node comes after its children.
        int depth[2 * most];
        depth[root] = 0;
        for (int node = root - 1; node >= used; node--)
            depth[node] = depth[parent[node]] + 1;
        int longest = 0;
        for (int k = 0; k < used; k++) {
            lengths[symbol[k]] = uint8_t(depth[parent[k]] + 1);
            longest = std::max(longest, int(lengths[symbol[k]]));
        }
        if (longest <= limit)
            return used;
        // Too deep: flatten the counts and build again.
        for (int k = 0; k < used; k++)
            counts[k] = counts[k] / 2 + 1;
    }
}

// Canonical codes for the lengths of the symbols given (in order, those of
// a length other than 0) (RFC 1951 3.2.2), bit-reversed for writing least
// significant bit first. The codes of other symbols are left as they were.
void canonical_codes(const uint8_t* lengths, const int* symbol, int count_of_symbols, uint16_t* codes)
{
    int count[16] = {};
    for (int k = 0; k < count_of_symbols; k++)
        count[lengths[symbol[k]]]++;
    int next[16] = {};
    int code = 0;
    for (int bits = 1; bits < 16; bits++) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int k = 0; k < count_of_symbols; k++) {
        const int i = symbol[k];
        const int len = lengths[i];
        const uint32_t c = uint32_t(next[len]++);
        codes[i] = uint16_t((uint32_t(code_tables.reversed[c & 255]) << 8 | code_tables.reversed[c >> 8]) >> (16 - len));
    }
}

// Writes bits least significant first into a buffer sized beforehand (with
// eight bytes to spare at its end): each put stores eight bytes and moves on
// by the whole bytes filled, without a branch.
struct BitPacker {
    uint8_t* at;
    uint64_t buffer = 0;
    int filled = 0;  // bits in buffer not yet passed, fewer than 8 between puts

    // At most 48 bits at a time.
    void put(uint64_t value, int count)
    {
        buffer |= value << filled;
        filled += count;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(at, &buffer, sizeof buffer);
        } else {
            for (int i = 0; i < 8; i++)
                at[i] = uint8_t(buffer >> (8 * i));
        }
        const int bytes = filled >> 3;
        at += bytes;
        buffer = bytes == 0 ? buffer : buffer >> (8 * bytes);
        filled &= 7;
    }

    // The last byte, its unused bits zero; where the stream ends.
    uint8_t* flush()
    {
        if (filled > 0)
            *at++ = uint8_t(buffer);
        buffer = 0;
        filled = 0;
        return at;
    }
};

// The Adler-32 sums after count pixels of one colour: a grows by the sum of
// a pixel's bytes each pixel, b by the running a after each byte, summed in
// closed form.
void checksum_pixels(const Rgb& colour, long count, uint32_t& a, uint32_t& b)
{
    const uint64_t m = adler_modulus;
    // (A run is at most a row of the picture: fewer pixels than the modulus,
    // so that the terms below need no reducing on the way.)
    if (count >= long(m)) {
        checksum_pixels(colour, count / 2, a, b);
        checksum_pixels(colour, count - count / 2, a, b);
        return;
    }
    const uint64_t n = uint64_t(count);
    const uint64_t sum = uint64_t(colour.r) + colour.g + colour.b;             // a grows by this a pixel
    const uint64_t weighted = 3 * uint64_t(colour.r) + 2 * colour.g + colour.b;  // b, beyond 3 a, a pixel
    const uint64_t pairs = n * (n - 1) / 2 % m;                                 // count (count - 1) / 2
    b = uint32_t((b + 3 * n * a + 3 * sum * pairs + n * weighted) % m);
    a = uint32_t((a + n * sum) % m);
}

}  // namespace

void RunDeflate::begin()
{
    symbols_.clear();
    std::fill(literal_counts_, literal_counts_ + 286, 0u);
    std::fill(distance_counts_, distance_counts_ + 30, 0u);
    position_ = 0;
    last_[0] = last_[1] = last_[2] = 0;
    repeat_distance_ = 0;
    copy_ = 0;
    zeros_ = 0;
    zero_before_ = false;
    unsummed_zeros_ = 0;
    adler_a_ = 1;
    adler_b_ = 0;
}

void RunDeflate::literal(uint8_t byte)
{
    symbols_.push_back({byte, 0, no_distance, 0, 1});
    literal_counts_[byte]++;
}

void RunDeflate::copies(long n, int distance)
{
    // Back-references of at most 258 bytes, none shorter than 3: a remainder
    // of one or two is taken from the reference before it.
    const int dc = distance_code(distance);
    const uint16_t distance_extra = uint16_t(distance - distance_base[dc]);
    long longest = n / longest_copy;
    long rest = n % longest_copy;
    if (longest > 0 && rest > 0 && rest < 3) {
        longest--;
        rest += longest_copy;  // 259 or 260: taken as two below
    }
    if (longest > 0) {
        symbols_.push_back({285, 0, uint16_t(dc), distance_extra, uint32_t(longest)});
        literal_counts_[285] += uint32_t(longest);
        distance_counts_[dc] += uint32_t(longest);
    }
    while (rest > 0) {
        const long length = rest > longest_copy ? rest - 3 : rest;
        const int lc = code_tables.length[length];
        symbols_.push_back({uint16_t(257 + lc), uint16_t(length - length_base[lc]), uint16_t(dc), distance_extra, 1});
        literal_counts_[257 + lc]++;
        distance_counts_[dc]++;
        rest -= length;
    }
}

void RunDeflate::write_zeros()
{
    long n = zeros_;
    zeros_ = 0;
    if (n == 0)
        return;
    // After a byte that is not zero (or at the start) the first zero is a
    // literal; then a reference one back repeats it.
    if (!zero_before_) {
        literal(0);
        n--;
    }
    if (n >= 3) {
        copies(n, 1);
    } else {
        for (; n > 0; n--)
            literal(0);
    }
}

void RunDeflate::write_copy()
{
    if (copy_ == 0)
        return;
    // The zeros after it that its last reference of 258 bytes has room for
    // go with it (the bytes that far back are the same zeros).
    const long room = (longest_copy - copy_ % longest_copy) % longest_copy;
    const long taken = std::min(zeros_, room);
    if (taken > 0) {
        copy_ += taken;
        zeros_ -= taken;
        zero_before_ = true;
    }
    copies(copy_, int(repeat_distance_));
    copy_ = 0;
}

void RunDeflate::repeat_from(long distance)
{
    write_copy();
    repeat_distance_ = distance > 0 && distance <= 32768 && distance <= position_ ? distance : 0;
}

void RunDeflate::sum_zeros()
{
    // The checksum of n zeros: a stays, b grows by n times a.
    adler_b_ = uint32_t((adler_b_ + uint64_t(unsummed_zeros_ % adler_modulus) * adler_a_) % adler_modulus);
    unsummed_zeros_ = 0;
}

void RunDeflate::zeros(long n)
{
    if (n <= 0)
        return;
    if (zeros_ == 0)
        zero_before_ = position_ > 0 && last_[2] == 0;
    zeros_ += n;
    unsummed_zeros_ += n;
    if (n >= 3) {
        last_[0] = last_[1] = last_[2] = 0;
    } else {
        for (long i = 0; i < n; i++) {
            last_[0] = last_[1];
            last_[1] = last_[2];
            last_[2] = 0;
        }
    }
    position_ += n;
}

void RunDeflate::pixels(const Rgb& colour, long count)
{
    if (count <= 0)
        return;
    if (colour.r == 0 && colour.g == 0 && colour.b == 0) {
        zeros(3 * count);
        return;
    }
    const long n = 3 * count;
    if (repeat_distance_ > 0) {
        // The same bytes as that far back: one back-reference over them,
        // and over the zeros between them and the pixels before while
        // those are short.
        if (copy_ > 0 && zeros_ <= longest_copy) {
            copy_ += zeros_;
            zeros_ = 0;
        } else {
            write_copy();
            write_zeros();
        }
        copy_ += n;
    } else {
        // The pixel before may already be this colour; otherwise its three
        // bytes as literals first.
        const bool repeats = position_ >= 3 && last_[0] == colour.r && last_[1] == colour.g && last_[2] == colour.b;
        write_zeros();
        long rest = n;
        if (!repeats) {
            literal(colour.r);
            literal(colour.g);
            literal(colour.b);
            rest -= 3;
        }
        if (rest > 0)
            copies(rest, 3);  // (a multiple of three, so at least 3)
    }
    sum_zeros();
    checksum_pixels(colour, count, adler_a_, adler_b_);
    last_[0] = colour.r;
    last_[1] = colour.g;
    last_[2] = colour.b;
    position_ += n;
}

void RunDeflate::finish(std::string& out)
{
    write_copy();
    write_zeros();
    sum_zeros();
    literal_counts_[256] = 1;  // the end of the block
    uint8_t literal_lengths[286], distance_lengths[30];
    int literal_symbols[286], distance_symbols[30];
    const int literals_used = code_lengths(literal_counts_, 286, 15, literal_lengths, literal_symbols);
    const int distances_used = code_lengths(distance_counts_, 30, 15, distance_lengths, distance_symbols);
    uint16_t literal_codes[286] = {}, distance_codes[30] = {};  // (those of unused symbols stay 0)
    canonical_codes(literal_lengths, literal_symbols, literals_used, literal_codes);
    canonical_codes(distance_lengths, distance_symbols, distances_used, distance_codes);

    int literal_count = 286;
    while (literal_count > 257 && literal_lengths[literal_count - 1] == 0)
        literal_count--;
    int distance_count = 30;
    while (distance_count > 1 && distance_lengths[distance_count - 1] == 0)
        distance_count--;

    // The code lengths of both alphabets in one sequence, run-length coded
    // with the code length alphabet (16: repeat the last 3-6 times, 17: 3-10
    // zeros, 18: 11-138 zeros).
    uint8_t all[286 + 30];
    const int all_count = literal_count + distance_count;
    std::copy(literal_lengths, literal_lengths + literal_count, all);
    std::copy(distance_lengths, distance_lengths + distance_count, all + literal_count);
    struct LengthSymbol {
        uint8_t symbol, extra;
    };
    LengthSymbol sequence[286 + 30];
    int sequence_count = 0;
    for (int i = 0; i < all_count;) {
        const uint8_t len = all[i];
        int run = 1;
        while (i + run < all_count && all[i + run] == len)
            run++;
        if (len == 0 && run >= 3) {
            const int take = std::min(run, 138);
            if (take >= 11)
                sequence[sequence_count++] = {18, uint8_t(take - 11)};
            else
                sequence[sequence_count++] = {17, uint8_t(take - 3)};
            i += take;
        } else if (len != 0 && run >= 4) {
            sequence[sequence_count++] = {len, 0};
            const int take = std::min(run - 1, 6);
            sequence[sequence_count++] = {16, uint8_t(take - 3)};
            i += 1 + take;
        } else {
            sequence[sequence_count++] = {len, 0};
            i++;
        }
    }
    uint32_t length_counts[19] = {};
    for (int i = 0; i < sequence_count; i++)
        length_counts[sequence[i].symbol]++;
    uint8_t length_lengths[19];
    int length_symbols[19];
    const int lengths_used = code_lengths(length_counts, 19, 7, length_lengths, length_symbols);
    uint16_t length_codes[19];
    canonical_codes(length_lengths, length_symbols, lengths_used, length_codes);
    int order_count = 19;
    while (order_count > 4 && length_lengths[length_order[order_count - 1]] == 0)
        order_count--;
    constexpr int sequence_extra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

    // The block's size in bits, known from the counts: the buffer is made
    // that large at once.
    uint64_t bits_total = 3 + 5 + 5 + 4 + 3 * uint64_t(order_count);
    for (int i = 0; i < sequence_count; i++)
        bits_total += length_lengths[sequence[i].symbol] + sequence_extra[sequence[i].symbol];
    for (int k = 0; k < literals_used; k++) {
        const int i = literal_symbols[k];
        bits_total += uint64_t(literal_counts_[i]) * (literal_lengths[i] + (i > 256 ? length_extra[i - 257] : 0));
    }
    for (int k = 0; k < distances_used; k++) {
        const int i = distance_symbols[k];
        bits_total += uint64_t(distance_counts_[i]) * (distance_lengths[i] + distance_extra[i]);
    }

    zlib_header(out);
    const size_t start = out.size();
    out.resize(start + size_t(bits_total / 8) + 16);
    BitPacker bits{reinterpret_cast<uint8_t*>(out.data()) + start};
    bits.put(1, 1);  // the last block
    bits.put(2, 2);  // dynamic Huffman codes
    bits.put(uint32_t(literal_count - 257), 5);
    bits.put(uint32_t(distance_count - 1), 5);
    bits.put(uint32_t(order_count - 4), 4);
    for (int i = 0; i < order_count; i++)
        bits.put(length_lengths[length_order[i]], 3);
    for (int i = 0; i < sequence_count; i++) {
        const LengthSymbol& s = sequence[i];
        bits.put(length_codes[s.symbol], length_lengths[s.symbol]);
        bits.put(s.extra, sequence_extra[s.symbol]);
    }
    // Each symbol's bits from tables (a literal's distance is no bits): its
    // code and the length's extra bits, then the distance's code and extra
    // bits, at most 48 in all.
    uint8_t literal_bits[286], distance_bits[31];
    for (int i = 0; i < 286; i++)
        literal_bits[i] = uint8_t(literal_lengths[i] + (i > 256 ? length_extra[i - 257] : 0));
    for (int i = 0; i < 30; i++)
        distance_bits[i] = uint8_t(distance_lengths[i] + distance_extra[i]);
    uint16_t distance_codes_and_none[31];
    uint8_t distance_lengths_and_none[31];
    std::copy(distance_codes, distance_codes + 30, distance_codes_and_none);
    std::copy(distance_lengths, distance_lengths + 30, distance_lengths_and_none);
    distance_codes_and_none[no_distance] = 0;
    distance_lengths_and_none[no_distance] = 0;
    distance_bits[no_distance] = 0;
    for (const Symbol& s : symbols_) {
        const uint64_t distance = distance_codes_and_none[s.distance_code] |
                                  uint64_t(s.distance_extra) << distance_lengths_and_none[s.distance_code];
        const int count = literal_bits[s.code];
        const uint64_t one = (literal_codes[s.code] | uint64_t(s.length_extra) << literal_lengths[s.code]) |
                             distance << count;
        const int width = count + distance_bits[s.distance_code];
        uint32_t r = s.repeat;
        if (r < 4) {
            for (; r > 0; r--)
                bits.put(one, width);
            continue;
        }
        // Short symbols repeated (black's back-references) go several to a
        // put: the symbol doubled while it fits 48 bits.
        uint64_t several = one;
        int several_width = width;
        uint32_t per_put = 1;
        while (2 * several_width <= 48) {
            several |= several << several_width;
            several_width *= 2;
            per_put *= 2;
        }
        for (; r >= per_put; r -= per_put)
            bits.put(several, several_width);
        for (; r > 0; r--)
            bits.put(one, width);
    }
    bits.put(literal_codes[256], literal_lengths[256]);
    out.resize(size_t(bits.flush() - reinterpret_cast<uint8_t*>(out.data())));
    zlib_trailer(adler_b_ << 16 | adler_a_, out);
}

}  // namespace pc
