#include "pc/terminal/pixels/run_deflate.h"

#include <algorithm>

#include "pc/capture/encoders/deflate_codes.h"

namespace pc {

namespace {

using namespace deflate;

constexpr int longest_copy = 258;

// The order in which the code lengths of the code length alphabet are sent.
constexpr int length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code of each length 3..258 and of each distance 1..32768, looked up.
struct CodeTables {
    uint8_t length[259];
    uint8_t distance_small[257];  // distances 1..256
    uint8_t distance_large[256];  // distances 257..32768 by (distance - 1) >> 7
    CodeTables()
    {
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
// few kilobytes, so this is done often: no allocation.)
void code_lengths(const uint32_t* given, int n, int limit, uint8_t* lengths)
{
    constexpr int most = 286;
    uint32_t counts[most];
    std::copy(given, given + n, counts);
    int used = 0;
    for (int i = 0; i < n; i++)
        used += counts[i] > 0;
    for (int i = 0; used < 2 && i < n; i++)
        if (counts[i] == 0) {
            counts[i] = 1;
            used++;
        }
    for (;;) {
        // Nodes 0..n-1 are the symbols, n.. the joined ones.
        uint64_t weight[2 * most];
        int parent[2 * most];
        int leaves[most];
        int leaf_count = 0;
        for (int i = 0; i < n; i++)
            if (counts[i] > 0) {
                weight[i] = counts[i];
                leaves[leaf_count++] = i;
            }
        std::sort(leaves, leaves + leaf_count, [&](int a, int b) { return weight[a] < weight[b]; });
        int next_leaf = 0, next_joined = n, joined_end = n;
        const auto lightest = [&]() {
            if (next_leaf < leaf_count && (next_joined == joined_end || weight[leaves[next_leaf]] <= weight[next_joined]))
                return leaves[next_leaf++];
            return next_joined++;
        };
        for (int k = 1; k < leaf_count; k++) {
            const int a = lightest(), b = lightest();
            weight[joined_end] = weight[a] + weight[b];
            parent[a] = parent[b] = joined_end;
            joined_end++;
        }
        const int root = joined_end - 1;
        // Depths from the root down: a joined node comes after its children.
        int depth[2 * most];
        depth[root] = 0;
        for (int node = root - 1; node >= n; node--)
            depth[node] = depth[parent[node]] + 1;
        int longest = 0;
        for (int i = 0; i < n; i++) {
            lengths[i] = counts[i] > 0 ? uint8_t(depth[parent[i]] + 1) : 0;
            longest = std::max(longest, int(lengths[i]));
        }
        if (longest <= limit)
            return;
        // Too deep: flatten the counts and build again.
        for (int i = 0; i < n; i++)
            if (counts[i] > 0)
                counts[i] = counts[i] / 2 + 1;
    }
}

// Canonical codes for the lengths (RFC 1951 3.2.2), bit-reversed for writing
// least significant bit first.
void canonical_codes(const uint8_t* lengths, int n, uint16_t* codes)
{
    int count[16] = {};
    for (int i = 0; i < n; i++)
        count[lengths[i]]++;
    count[0] = 0;
    int next[16] = {};
    int code = 0;
    for (int bits = 1; bits < 16; bits++) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int i = 0; i < n; i++) {
        const int len = lengths[i];
        if (len == 0) {
            codes[i] = 0;
            continue;
        }
        codes[i] = uint16_t(reversed_code(uint32_t(next[len]++), len));
    }
}

}  // namespace

void RunDeflate::begin()
{
    symbols_.clear();
    std::fill(literal_counts_, literal_counts_ + 286, 0u);
    std::fill(distance_counts_, distance_counts_ + 30, 0u);
    position_ = 0;
    last_[0] = last_[1] = last_[2] = 0;
    adler_a_ = 1;
    adler_b_ = 0;
}

void RunDeflate::checksum_byte(uint8_t byte)
{
    adler_a_ = (adler_a_ + byte) % adler_modulus;
    adler_b_ = (adler_b_ + adler_a_) % adler_modulus;
}

void RunDeflate::literal(uint8_t byte)
{
    symbols_.push_back({byte, 0, 0, 0, 1});
    literal_counts_[byte]++;
    checksum_byte(byte);
    last_[0] = last_[1];
    last_[1] = last_[2];
    last_[2] = byte;
    position_++;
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

void RunDeflate::zeros(long n)
{
    if (n <= 0)
        return;
    // Starting a run of zeros, the first ones as literals until a reference
    // one back can repeat them (any byte before is a zero then).
    while (n > 0 && (position_ == 0 || last_[2] != 0 || n < 3)) {
        literal(0);
        n--;
    }
    if (n == 0)
        return;
    copies(n, 1);
    last_[0] = last_[1] = last_[2] = 0;
    // The checksum of n zeros: a stays, b grows by n times a.
    adler_b_ = uint32_t((adler_b_ + uint64_t(n % adler_modulus) * adler_a_) % adler_modulus);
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
    long n = 3 * count;
    // The pixel before may already be this colour; otherwise its three bytes
    // as literals first.
    const bool repeats = position_ >= 3 && last_[0] == colour.r && last_[1] == colour.g && last_[2] == colour.b;
    if (!repeats) {
        literal(colour.r);
        literal(colour.g);
        literal(colour.b);
        n -= 3;
    }
    if (n == 0)
        return;
    copies(n, 3);  // (n is a multiple of three, so at least 3)
    for (long i = 0; i < n / 3; i++) {
        checksum_byte(colour.r);
        checksum_byte(colour.g);
        checksum_byte(colour.b);
    }
    position_ += n;
}

void RunDeflate::finish(std::string& out)
{
    literal_counts_[256] = 1;  // the end of the block
    uint8_t literal_lengths[286], distance_lengths[30];
    code_lengths(literal_counts_, 286, 15, literal_lengths);
    code_lengths(distance_counts_, 30, 15, distance_lengths);
    uint16_t literal_codes[286], distance_codes[30];
    canonical_codes(literal_lengths, 286, literal_codes);
    canonical_codes(distance_lengths, 30, distance_codes);

    int literal_count = 286;
    while (literal_count > 257 && literal_lengths[literal_count - 1] == 0)
        literal_count--;
    int distance_count = 30;
    while (distance_count > 1 && distance_lengths[distance_count - 1] == 0)
        distance_count--;

    // The code lengths of both alphabets in one sequence, run-length coded
    // with the code length alphabet (16: repeat the last 3-6 times, 17: 3-10
    // zeros, 18: 11-138 zeros).
    std::vector<uint8_t> all(literal_lengths, literal_lengths + literal_count);
    all.insert(all.end(), distance_lengths, distance_lengths + distance_count);
    struct LengthSymbol {
        uint8_t symbol, extra;
    };
    std::vector<LengthSymbol> sequence;
    for (size_t i = 0; i < all.size();) {
        const uint8_t len = all[i];
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == len)
            run++;
        if (len == 0 && run >= 3) {
            const size_t take = std::min<size_t>(run, 138);
            if (take >= 11)
                sequence.push_back({18, uint8_t(take - 11)});
            else
                sequence.push_back({17, uint8_t(take - 3)});
            i += take;
        } else if (len != 0 && run >= 4) {
            sequence.push_back({len, 0});
            const size_t take = std::min<size_t>(run - 1, 6);
            sequence.push_back({16, uint8_t(take - 3)});
            i += 1 + take;
        } else {
            sequence.push_back({len, 0});
            i++;
        }
    }
    uint32_t length_counts[19] = {};
    for (const LengthSymbol& s : sequence)
        length_counts[s.symbol]++;
    uint8_t length_lengths[19];
    code_lengths(length_counts, 19, 7, length_lengths);
    uint16_t length_codes[19];
    canonical_codes(length_lengths, 19, length_codes);
    int order_count = 19;
    while (order_count > 4 && length_lengths[length_order[order_count - 1]] == 0)
        order_count--;

    out.reserve(out.size() + symbols_.size() * 2 + 512);
    zlib_header(out);
    BitWriter bits(out);
    bits.put(1, 1);  // the last block
    bits.put(2, 2);  // dynamic Huffman codes
    bits.put(uint32_t(literal_count - 257), 5);
    bits.put(uint32_t(distance_count - 1), 5);
    bits.put(uint32_t(order_count - 4), 4);
    for (int i = 0; i < order_count; i++)
        bits.put(length_lengths[length_order[i]], 3);
    for (const LengthSymbol& s : sequence) {
        bits.put(length_codes[s.symbol], length_lengths[s.symbol]);
        if (s.symbol == 16)
            bits.put(s.extra, 2);
        else if (s.symbol == 17)
            bits.put(s.extra, 3);
        else if (s.symbol == 18)
            bits.put(s.extra, 7);
    }
    for (const Symbol& s : symbols_) {
        // The symbol's bits: its code, the length's extra bits, the
        // distance's code and extra bits.
        uint64_t value = literal_codes[s.code];
        int count = literal_lengths[s.code];
        if (s.code > 256) {
            const int lc = s.code - 257;
            value |= uint64_t(s.length_extra) << count;
            count += length_extra[lc];
            value |= uint64_t(distance_codes[s.distance_code]) << count;
            count += distance_lengths[s.distance_code];
            value |= uint64_t(s.distance_extra) << count;
            count += distance_extra[s.distance_code];
        }
        for (uint32_t r = 0; r < s.repeat; r++)
            bits.put(value, count);
    }
    bits.put(literal_codes[256], literal_lengths[256]);
    bits.flush();
    zlib_trailer(adler_b_ << 16 | adler_a_, out);
}

}  // namespace pc
