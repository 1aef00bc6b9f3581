/*
 * Collects bytes in memory_ until they exceed the limit, then moves them to a temporary file; from
 * then on memory_ is only the write buffer in front of that file. Reading back flushes this buffer
 * first, so file order equals append order. A failure to create or write the file is permanent:
 * later appends are ignored and forEach refuses.
 */
#include "PrinterData.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace {

// Once the data lives in the file, the engines' many small pieces are gathered
// into writes of this size.
constexpr std::size_t kFileBuffer = 256 * 1024;

// A file with no name: it goes away with its descriptor, also when the
// process dies mid-page.
int unnamedFile() {
    auto folder = platform::Paths::temporaryFolder();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Reached when the folder can't give an unnamed file, for instance on a file system without
    // O_TMPFILE; unlinking at once has the same effect, as the open descriptor keeps the data
    // alive.
    std::string pattern = folder + "/kestrova-page-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

// write() may take only part of the bytes or be interrupted by a signal, so it loops until all are
// out.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

PrinterData::PrinterData(std::size_t memoryLimit) : memoryLimit_(memoryLimit) {}

PrinterData::~PrinterData() {
    if (fd_ >= 0) ::close(fd_);
}

void PrinterData::append(const std::uint8_t* bytes, std::size_t length) {
    if (failed_ || length == 0) return;
    memory_.insert(memory_.end(), bytes, bytes + length);
    size_ += length;
    // Exactly memoryLimit_ bytes still stay in memory; one more spills.
    if (fd_ < 0 && memory_.size() > memoryLimit_ && !spill()) return;
    if (fd_ >= 0 && memory_.size() >= kFileBuffer) writeOut();
}

bool PrinterData::spill() {
    fd_ = unnamedFile();
    if (fd_ < 0) {
        platform::log("No temporary file for the page's printer data ({} bytes)", size_);
        failed_ = true;
        memory_.clear();
        memory_.shrink_to_fit();
        return false;
    }
    bool written = writeOut();
    // Gives back the large block held before the spill; later writeOut calls keep their capacity
    // for reuse.
    memory_.shrink_to_fit();
    return written;
}

bool PrinterData::writeOut() {
    if (memory_.empty()) return true;
    if (!writeAll(fd_, memory_.data(), memory_.size())) {
        platform::log("Writing the page's printer data failed at {} bytes", size_);
        failed_ = true;
    }
    memory_.clear();
    return !failed_;
}

bool PrinterData::forEach(const std::function<bool(const std::uint8_t*, std::size_t)>& sink) {
    if (failed_) return false;
    // With no data the sink isn't called and the answer is true.
    if (fd_ < 0) return memory_.empty() || sink(memory_.data(), memory_.size());
    if (!writeOut()) return false;
    std::vector<std::uint8_t> piece(kFileBuffer);
    std::size_t done = 0;
    while (done < size_) {
        // pread leaves the file position at the end, so the data can be read repeatedly and
        // appended to afterwards.
        ssize_t n = ::pread(fd_, piece.data(), piece.size(), static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (!sink(piece.data(), static_cast<std::size_t>(n))) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The answer of forEach is not passed on: after a failure the vector is shorter than size().
std::vector<std::uint8_t> PrinterData::bytes() {
    std::vector<std::uint8_t> all;
    all.reserve(size_);
    forEach([&](const std::uint8_t* bytes, std::size_t length) {
        all.insert(all.end(), bytes, bytes + length);
        return true;
    });
    return all;
}
