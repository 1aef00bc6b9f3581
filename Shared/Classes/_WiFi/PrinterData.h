#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The printer data of one page, gathered whole before any of it is sent, so
// that an LPD data file can announce its real byte count. It stays in memory
// up to a limit; beyond it the bytes go to an unlinked temporary file (a photo
// page in colour runs to tens of megabytes), so memory stays bounded whatever
// the page. Used by one thread at a time.
class PrinterData {
public:
    static constexpr std::size_t kDefaultMemoryLimit = 8u << 20;

    explicit PrinterData(std::size_t memoryLimit = kDefaultMemoryLimit);
    ~PrinterData();
    PrinterData(const PrinterData&) = delete;
    PrinterData& operator=(const PrinterData&) = delete;

    void append(const std::uint8_t* bytes, std::size_t length);
    void append(const std::vector<std::uint8_t>& bytes) { append(bytes.data(), bytes.size()); }

    // Every byte appended so far, wherever it is kept.
    std::size_t size() const { return size_; }
    // The temporary file could not be made or written: the data is incomplete
    // and must not be sent as the page.
    bool failed() const { return failed_; }
    // The bytes went to the temporary file.
    bool spilled() const { return fd_ >= 0; }

    // Hands every byte, in order, to sink in pieces; false when sink answered
    // false, the data failed or the file could not be read back.
    bool forEach(const std::function<bool(const std::uint8_t*, std::size_t)>& sink);
    // A copy of the whole data (tests and small pages).
    std::vector<std::uint8_t> bytes();

private:
    bool spill();
    bool writeOut();

    std::size_t memoryLimit_;
    std::vector<std::uint8_t> memory_;  // all the bytes, or the ones not yet written to the file
    int fd_ = -1;
    std::size_t size_ = 0;
    bool failed_ = false;
};
