/*
 * Supplies input bytes through one read call, whether they come from a plain descriptor, a piece
 * of a file, a gzip stream or a string. open_byte_source takes up to two bytes off the descriptor,
 * chooses the source by them and hands them over, and that source must use them before it reads
 * on. Both gzip sources rest on Inflater; the threaded one runs it on a worker that fills a short
 * queue, which read empties. A read may give fewer bytes than asked for, so only a count of zero
 * means the end.
 */
#include "katalog/input/byte_source.h"

#include "io/read_some.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace katalog {

namespace {

// Read or inflated at a time.
constexpr size_t block_size = katalog_block_bytes;

// Reads the descriptor (at offset with pread, when one is given), retrying
// interrupted reads.
ssize_t read_some(int fd, char* buffer, size_t size, off_t offset = -1)
{
    // A negative offset stands for the descriptor's own position, which the read moves on; pread
    // leaves that position alone.
    return offset < 0 ? pc::read_some(fd, buffer, size) : pc::read_some_at(fd, buffer, size, offset);
}

std::string read_failure(const std::string& name, int error_number)
{
    return "cannot read " + name + ": " + std::strerror(error_number);
}

class PlainSource : public ByteSource {
public:
    PlainSource(int fd, std::string name, std::atomic<uint64_t>* consumed, std::string first)
        : fd_(fd), name_(std::move(name)), consumed_(consumed), first_(std::move(first))
    {
    }
    ~PlainSource() override { ::close(fd_); }

    bool read(char* buffer, size_t size, size_t& got, std::string& error) override
    {
        got = 0;
        // These bytes are given out by themselves, so the first read of a large file returns just
        // 2. They were added to consumed when they were read, so they are not counted again here.
        if (!first_.empty()) {  // the bytes looked at to tell gzip apart
            got = std::min(size, first_.size());
            std::memcpy(buffer, first_.data(), got);
            first_.erase(0, got);
            return true;
        }
        const ssize_t n = read_some(fd_, buffer, size);
        if (n < 0) {
            error = read_failure(name_, errno);
            return false;
        }
        got = size_t(n);
        // Relaxed order is enough: the counter is a running total and no other data is published
        // through it.
        if (consumed_)
            consumed_->fetch_add(got, std::memory_order_relaxed);
        return true;
    }

private:
    int fd_;
    std::string name_;
    std::atomic<uint64_t>* consumed_;
    std::string first_;
};

// Keeps its own position in at_ and never reads past the piece, so the caller sees an end of input
// where the piece ends.
class RangeSource : public ByteSource {
public:
    RangeSource(int fd, std::string name, uint64_t from, uint64_t length,
                std::atomic<uint64_t>* consumed)
        : fd_(fd), name_(std::move(name)), at_(from), left_(length), consumed_(consumed)
    {
    }
    ~RangeSource() override { ::close(fd_); }

    bool read(char* buffer, size_t size, size_t& got, std::string& error) override
    {
        got = 0;
        if (left_ == 0)
            return true;
        // With 100 bytes left and room for 4096, 100 are asked for.
        const ssize_t n = read_some(fd_, buffer, size_t(std::min<uint64_t>(size, left_)), off_t(at_));
        if (n < 0) {
            error = read_failure(name_, errno);
            return false;
        }
        if (n == 0)
            left_ = 0;  // the file got shorter while read: its end is here
        got = size_t(n);
        at_ += got;
        left_ -= std::min<uint64_t>(left_, got);
        if (consumed_)
            consumed_->fetch_add(got, std::memory_order_relaxed);
        return true;
    }

private:
    int fd_;
    std::string name_;
    uint64_t at_, left_;
    std::atomic<uint64_t>* consumed_;
};

// Inflates a gzip file block by block.
class Inflater {
public:
    // first must fit in input_, which holds block_size bytes.
    Inflater(int fd, std::string name, std::atomic<uint64_t>* consumed, const std::string& first)
        : fd_(fd), name_(std::move(name)), consumed_(consumed), input_(block_size),
          first_size_(first.size())
    {
        // zlib has to see the bytes already taken off the descriptor, as they begin the gzip
        // header. They count as the first input block, and fill() replaces them once they are used
        // up.
        std::memcpy(input_.data(), first.data(), first.size());
        stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream_.avail_in = uInt(first.size());
        // 16 + MAX_WBITS: the gzip wrapper only, with its header and CRC.
        ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
    }
    ~Inflater()
    {
        // Also runs when inflateInit2 failed: stream_ starts out zeroed, and zlib answers a stream
        // without state with an error code.
        inflateEnd(&stream_);
        ::close(fd_);
    }
    // A copy would close fd_ and free the zlib state a second time.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills buffer with up to size inflated bytes; got 0 at the end.
    // The bytes inflated before a fault come first; the fault is told at
    // the next call.
    bool inflate_some(char* buffer, size_t size, size_t& got, std::string& error)
    {
        got = 0;
        // pending_error_ is never cleared, so every call after a fault fails with the same
        // message.
        if (!pending_error_.empty()) {
            error = pending_error_;
            return false;
        }
        // If 1000 bytes come out before the damage, this call returns true with got 1000 and the
        // next one returns false. With nothing inflated the fault is told at once.
        if (!inflate_into(buffer, size, got, pending_error_) && got == 0) {
            error = pending_error_;
            return false;
        }
        return true;
    }

private:
    bool inflate_into(char* buffer, size_t size, size_t& got, std::string& error)
    {
        got = 0;
        // got follows from the room left in buffer, so this must run before each return once
        // avail_out is set; without it the bytes before a fault would be lost.
        auto produced = [&] { got = size - stream_.avail_out; };
        if (!ready_) {
            error = name_ + ": cannot start zlib";
            return false;
        }
        stream_.next_out = reinterpret_cast<Bytef*>(buffer);
        stream_.avail_out = uInt(size);
        while (stream_.avail_out > 0 && !finished_) {
            // Filled only when empty, because fill() overwrites input_ from its start and would
            // destroy bytes still waiting.
            if (stream_.avail_in == 0 && !end_of_file_ && !fill(error)) {
                produced();
                return false;
            }
            if (stream_.avail_in == 0 && end_of_file_ && !in_member_) {
                finished_ = true;  // the end falls between members: done
                break;
            }
            // A gzip member starts with 1f, so a zero here cannot begin one. Inside a member zeros
            // are ordinary data, hence the test of in_member_.
            if (!in_member_ && stream_.avail_in > 0 && stream_.next_in[0] == 0) {
                // Zeros after the last member (tape blocks, some archivers
                // pad so): passed over to the end, as gzip does.
                if (!skip_padding(error)) {
                    produced();
                    return false;
                }
                continue;
            }
            in_member_ = true;
            // Inflated even with no input left: zlib may hold output that an
            // earlier, full buffer had no room for.
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                // A member ends; another may follow right after it.
                in_member_ = false;
                // inflateReset leaves next_in and avail_in as they are, so the rest of the block
                // goes on into the next member.
                if (inflateReset(&stream_) != Z_OK) {
                    error = name_ + ": cannot restart zlib";
                    produced();
                    return false;
                }
                continue;
            }
            // Z_BUF_ERROR means that zlib could make no progress, which is not damage in itself.
            // There is room for output here, so what is lacking is input, and at the end of the
            // file none will come.
            if (status == Z_BUF_ERROR && stream_.avail_in == 0) {
                if (!end_of_file_)
                    continue;  // needs more input
                error = name_ + ": gzip data cut short at byte " + std::to_string(offset()) +
                        " (the file ends inside a compressed stream)";
                produced();
                return false;
            }
            if (status != Z_OK) {
                // zlib does not set msg for every status, so the number stands in for it.
                error = name_ + ": damaged gzip data at byte " + std::to_string(offset()) + " (" +
                        (stream_.msg ? stream_.msg : "zlib error " + std::to_string(status)) +
                        ")";
                produced();
                return false;
            }
        }
        produced();
        return true;
    }

    // Zero bytes to the end of the file; false when anything else follows them.
    bool skip_padding(std::string& error)
    {
        // The zeros may run over several blocks, so the search goes on after each fill until a
        // nonzero byte or the end of the file.
        for (;;) {
            while (stream_.avail_in > 0 && stream_.next_in[0] == 0) {
                stream_.next_in++;
                stream_.avail_in--;
            }
            if (stream_.avail_in > 0) {
                error = name_ + ": damaged gzip data at byte " + std::to_string(offset()) +
                        " (not zero after the zeros that follow the last member)";
                return false;
            }
            if (end_of_file_) {
                // Ends the loop in inflate_into and makes later calls return true with got 0.
                finished_ = true;
                return true;
            }
            if (!fill(error))
                return false;
        }
    }

    bool fill(std::string& error)
    {
        const ssize_t n = read_some(fd_, input_.data(), input_.size());
        if (n < 0) {
            error = read_failure(name_, errno);
            return false;
        }
        // An empty read only notes the end. The callers decide whether it falls between members or
        // cuts one short.
        if (n == 0)
            end_of_file_ = true;
        read_so_far_ += uint64_t(n);
        if (consumed_)
            consumed_->fetch_add(uint64_t(n), std::memory_order_relaxed);
        stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream_.avail_in = uInt(n);
        return true;
    }
    // The file's byte where inflating stands: read so far, less what waits.
    uint64_t offset() const { return read_so_far_ + first_size_ - stream_.avail_in; }

    int fd_;
    std::string name_;
    std::atomic<uint64_t>* consumed_;
    std::vector<char> input_;
    z_stream stream_{};
    bool ready_ = false;
    bool end_of_file_ = false;
    bool in_member_ = false;  // between a member's first byte and its end
    bool finished_ = false;
    // Leaves out the bytes passed to the constructor. With 262144 read, 2 of those and 100
    // waiting, offset() gives 262144 + 2 - 100 = 262046.
    uint64_t read_so_far_ = 0;
    uint64_t first_size_;  // the bytes looked at before, put first in input_
    std::string pending_error_;  // a fault found after some bytes were inflated
};

class GzipSource : public ByteSource {
public:
    GzipSource(int fd, const std::string& name, std::atomic<uint64_t>* consumed,
               const std::string& first)
        : inflater_(fd, name, consumed, first)
    {
    }
    bool read(char* buffer, size_t size, size_t& got, std::string& error) override
    {
        return inflater_.inflate_some(buffer, size, got, error);
    }

private:
    Inflater inflater_;
};

// Inflating on a thread of its own, a few blocks ahead of the reader.
class ThreadedGzipSource : public ByteSource {
public:
    ThreadedGzipSource(int fd, const std::string& name, std::atomic<uint64_t>* consumed,
                       const std::string& first)
        : inflater_(fd, name, consumed, first)
    {
        // Started in the body, not in the initializer list, because run() uses the mutex, the
        // condition and the queue, which are declared after worker_ and would not exist yet.
        worker_ = std::thread([this] { run(); });
    }
    ~ThreadedGzipSource() override
    {
        {
            // stop_ is set under the mutex so that the worker cannot miss it between testing its
            // condition and going to sleep.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        // Waits for a block being inflated to finish. The join must come before the members go,
        // since the worker uses them to its last step.
        worker_.join();
    }

    bool read(char* buffer, size_t size, size_t& got, std::string& error) override
    {
        got = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || done_; });
        // error_ is looked at only when the queue is empty, so blocks inflated before a fault are
        // still handed out first.
        if (ready_.empty()) {
            if (!error_.empty()) {
                error = error_;
                return false;
            }
            return true;  // the end
        }
        Block& block = ready_.front();
        // A block may serve several reads: 262144 bytes read 100000 at a time give 100000, 100000
        // and 62144.
        got = std::min(size, block.size - block.taken);
        std::memcpy(buffer, block.bytes.data() + block.taken, got);
        block.taken += got;
        if (block.taken == block.size) {
            // The emptied buffer goes back to the worker, which saves an allocation for each
            // block.
            spare_.push_back(std::move(block.bytes));
            ready_.pop_front();
            lock.unlock();
            // Wakes the worker if it waits for room. The lock is released first so that it need
            // not wait again for the mutex.
            changed_.notify_all();
        }
        return true;
    }

private:
    struct Block {
        std::vector<char> bytes;
        size_t size = 0, taken = 0;
    };
    // Only the worker adds blocks, and one at a time after testing for room, so the queue never
    // holds more than 4, or 1 MiB with blocks of 256 KiB.
    static constexpr size_t blocks_ahead = 4;

    void run()
    {
        for (;;) {
            std::vector<char> bytes;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || ready_.size() < blocks_ahead; });
                if (stop_)
                    return;
                if (!spare_.empty()) {
                    bytes = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            bytes.resize(block_size);
            size_t got = 0;
            std::string error;
            // Done without the lock so that read can take finished blocks meanwhile. Once the
            // worker runs, nothing else touches inflater_.
            const bool ok = inflater_.inflate_some(bytes.data(), bytes.size(), got, error);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (got > 0)
                    ready_.push_back(Block{std::move(bytes), got, 0});
                if (!ok || got == 0) {
                    // Left empty at an ordinary end, which is how read tells the end from a fault.
                    error_ = error;
                    done_ = true;
                }
            }
            changed_.notify_all();
            if (!ok || got == 0)
                return;
        }
    }

    Inflater inflater_;
    std::thread worker_;
    // Guards ready_, spare_, error_, done_ and stop_.
    std::mutex mutex_;
    // Serves both sides: read waits on it for a block or the end, the worker for room or the stop.
    std::condition_variable changed_;
    std::deque<Block> ready_;
    std::vector<std::vector<char>> spare_;
    std::string error_;
    bool done_ = false, stop_ = false;
};

// Holds a copy of the text, so the caller's string may go away before the source does.
class TextSource : public ByteSource {
public:
    explicit TextSource(const std::string& text) : text_(text) {}
    bool read(char* buffer, size_t size, size_t& got, std::string&) override
    {
        got = std::min(size, text_.size() - at_);
        std::memcpy(buffer, text_.data() + at_, got);
        at_ += got;
        return true;
    }

private:
    std::string text_;
    size_t at_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> open_byte_source(int fd, const std::string& name,
                                             std::atomic<uint64_t>* consumed, bool threaded)
{
    // The first two bytes tell gzip (1f 8b) from anything else. They are
    // read here and handed on, so that pipes and FIFOs work too.
    char magic[2];
    size_t have = 0;
    // A pipe may deliver a single byte at a time, so one read is not enough to tell.
    while (have < 2) {
        const ssize_t n = read_some(fd, magic + have, 2 - have);
        if (n <= 0)
            break;  // an error shows again at the next read
        have += size_t(n);
    }
    if (consumed)
        consumed->fetch_add(have, std::memory_order_relaxed);
    const std::string first(magic, have);
    // A file of fewer than two bytes goes to PlainSource with whatever was read; an empty one
    // gives 0 at its first read.
    if (have == 2 && gzip_magic((unsigned char)magic[0], (unsigned char)magic[1])) {
        if (threaded)
            return std::make_unique<ThreadedGzipSource>(fd, name, consumed, first);
        return std::make_unique<GzipSource>(fd, name, consumed, first);
    }
    return std::make_unique<PlainSource>(fd, name, consumed, first);
}

std::unique_ptr<ByteSource> range_byte_source(int fd, const std::string& name, uint64_t from,
                                              uint64_t length, std::atomic<uint64_t>* consumed)
{
    return std::make_unique<RangeSource>(fd, name, from, length, consumed);
}

// The name goes unused because a read from memory has no failure to report.
std::unique_ptr<ByteSource> text_byte_source(const std::string& text, const std::string&)
{
    return std::make_unique<TextSource>(text);
}

}  // namespace katalog
