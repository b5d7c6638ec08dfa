#include "pc/terminal/run_deflate.h"

#include <algorithm>
#include <queue>

namespace pc {

namespace {

constexpr uint32_t adler_modulus = 65521;
constexpr int longest_copy = 258;

// Length codes 257..285: the first length of each and its extra bits.
constexpr int length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance codes 0..29.
constexpr int distance_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                   33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code lengths of the code length alphabet are sent.
constexpr int length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

int length_code(int length)
{
    int c = 28;
    while (length_base[c] > length)
        c--;
    return c;
}

int distance_code(int distance)
{
    int c = 29;
    while (distance_base[c] > distance)
        c--;
    return c;
}

// Huffman code lengths of at most limit bits for the symbols' counts; every
// symbol counted gets a code, and the code is complete (at least two codes,
// the second one made up when only one symbol is used).
void code_lengths(std::vector<uint32_t> counts, int limit, uint8_t* lengths)
{
    const int n = int(counts.size());
    int used = 0;
    for (uint32_t c : counts)
        used += c > 0;
    for (int i = 0; used < 2 && i < n; i++)
        if (counts[size_t(i)] == 0) {
            counts[size_t(i)] = 1;
            used++;
        }
    for (;;) {
        // Nodes 0..n-1 are the symbols, the rest joined pairs.
        std::vector<int> parent(size_t(2 * n), -1);
        using Node = std::pair<uint64_t, int>;
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
        for (int i = 0; i < n; i++)
            if (counts[size_t(i)] > 0)
                queue.push({counts[size_t(i)], i});
        int next = n;
        while (queue.size() > 1) {
            const Node a = queue.top();
            queue.pop();
            const Node b = queue.top();
            queue.pop();
            parent[size_t(a.second)] = next;
            parent[size_t(b.second)] = next;
            queue.push({a.first + b.first, next++});
        }
        int longest = 0;
        for (int i = 0; i < n; i++) {
            int depth = 0;
            if (counts[size_t(i)] > 0)
                for (int p = i; parent[size_t(p)] >= 0; p = parent[size_t(p)])
                    depth++;
            lengths[i] = uint8_t(depth);
            longest = std::max(longest, depth);
        }
        if (longest <= limit)
            return;
        // Too deep: flatten the counts and build again.
        for (uint32_t& c : counts)
            if (c > 0)
                c = c / 2 + 1;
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
        int c = next[len]++;
        int reversed = 0;
        for (int b = 0; b < len; b++) {
            reversed = (reversed << 1) | (c & 1);
            c >>= 1;
        }
        codes[i] = uint16_t(reversed);
    }
}

class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void put(uint32_t value, int bits)
    {
        buffer_ |= uint64_t(value) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_.push_back(char(buffer_ & 0xFF));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    void flush()
    {
        if (count_ > 0)
            out_.push_back(char(buffer_ & 0xFF));
        buffer_ = 0;
        count_ = 0;
    }

private:
    std::string& out_;
    uint64_t buffer_ = 0;
    int count_ = 0;
};

}  // namespace

void RunDeflate::begin()
{
    symbols_.clear();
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
    symbols_.push_back(byte);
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
    while (n > 0) {
        long length = std::min<long>(n, longest_copy);
        if (n > longest_copy && n - longest_copy < 3)
            length = n - 3;
        symbols_.push_back(uint32_t(length) << 16 | uint32_t(distance));
        n -= length;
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
    // How often each symbol is used.
    std::vector<uint32_t> literal_counts(286, 0), distance_counts(30, 0);
    for (uint32_t s : symbols_) {
        if (s < 256) {
            literal_counts[s]++;
        } else {
            literal_counts[size_t(257 + length_code(int(s >> 16)))]++;
            distance_counts[size_t(distance_code(int(s & 0xFFFF)))]++;
        }
    }
    literal_counts[256] = 1;  // the end of the block

    uint8_t literal_lengths[286], distance_lengths[30];
    code_lengths(literal_counts, 15, literal_lengths);
    code_lengths(distance_counts, 15, distance_lengths);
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
    std::vector<uint32_t> length_counts(19, 0);
    for (const LengthSymbol& s : sequence)
        length_counts[s.symbol]++;
    uint8_t length_lengths[19];
    code_lengths(length_counts, 7, length_lengths);
    uint16_t length_codes[19];
    canonical_codes(length_lengths, 19, length_codes);
    int order_count = 19;
    while (order_count > 4 && length_lengths[length_order[order_count - 1]] == 0)
        order_count--;

    out.push_back(char(0x78));  // deflate, 32 kB window
    out.push_back(char(0x01));  // no dictionary, fastest; (0x7801 % 31 == 0)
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
    for (uint32_t s : symbols_) {
        if (s < 256) {
            bits.put(literal_codes[s], literal_lengths[s]);
            continue;
        }
        const int length = int(s >> 16), distance = int(s & 0xFFFF);
        const int lc = length_code(length);
        bits.put(literal_codes[257 + lc], literal_lengths[257 + lc]);
        if (length_extra[lc])
            bits.put(uint32_t(length - length_base[lc]), length_extra[lc]);
        const int dc = distance_code(distance);
        bits.put(distance_codes[dc], distance_lengths[dc]);
        if (distance_extra[dc])
            bits.put(uint32_t(distance - distance_base[dc]), distance_extra[dc]);
    }
    bits.put(literal_codes[256], literal_lengths[256]);
    bits.flush();
    const uint32_t adler = adler_b_ << 16 | adler_a_;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((adler >> shift) & 0xFF));
}

}  // namespace pc
