#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A printer on the loopback interface for tests and for tools/testprinter: it
// takes LPD jobs (the receive-job command and its control-file and data-file
// subcommands) on one port and raw streams on another, keeps every job's
// bytes, and misbehaves on request at a given acknowledgement of a given job.
// One connection is one job. Everything runs on one thread of its own, which
// the destructor stops.
class TestPrinter {
public:
    enum class Fault {
        None,
        NoAck,        // never answer: the client's wait runs out
        NonZeroAck,   // answer one byte 0x01
        TwoBytes,     // answer 0x00 0x00 in one send
        Close,        // close the connection instead of answering
        Stall,        // answer 0x00 only after stallSeconds
        StopReading,  // answer 0x00, then never read from the connection again
    };

    // Applies at the step-th acknowledgement (1 = the receive-job command,
    // 2 = the control-file command, 3 = the control file's content, 4 = the
    // data-file command, 5 = the data file's content) of the job-th LPD job
    // (1-based; 0 = every job). Step 0 applies to every raw stream as it is
    // accepted (StopReading and Close only).
    struct FaultRule {
        int job = 0;
        int step = 1;
        Fault fault = Fault::None;
        double stallSeconds = 0;
    };

    struct Job {
        bool lpd = false;
        std::vector<std::uint8_t> bytes;                  // everything received, in order
        std::vector<std::vector<std::uint8_t>> commands;  // LPD command lines, command byte to LF
        std::string queue;                                // LPD receive-job queue name
        std::vector<std::uint8_t> controlFile;            // LPD control file (without its 0x00)
        std::vector<std::uint8_t> data;                   // LPD data file, or the raw stream
        std::vector<std::string> fileNames;               // LPD control and data file names, in order
        bool dataComplete = false;                        // LPD: a counted data file came whole with its 0x00
        bool refused = false;                             // strict mode refused the job
        int acknowledged = 0;                             // acknowledgement points reached
        bool ended = false;                               // the connection is over
        bool closedByPrinter = false;                     // ended by a Close fault
    };

    // Listens on 127.0.0.1; port 0 picks free ports.
    explicit TestPrinter(std::uint16_t lpdPort = 0, std::uint16_t rawPort = 0);
    ~TestPrinter();
    TestPrinter(const TestPrinter&) = delete;
    TestPrinter& operator=(const TestPrinter&) = delete;

    std::uint16_t lpdPort() const { return lpdPort_; }
    std::uint16_t rawPort() const { return rawPort_; }
    // Socket addresses (the bytes form of platform::Socket) of both ports.
    std::vector<std::uint8_t> lpdAddress() const;
    std::vector<std::uint8_t> rawAddress() const;

    void addFault(const FaultRule& rule);
    void clearFaults();

    // Strict, as count-honouring LPD servers are: a data file announced with
    // length 0 is refused (answer 0x02), and a file whose count of bytes is
    // not followed by one 0x00 is refused (answer 0x01) and the connection
    // ended. Off by default (a length-0 data file then runs to the end).
    void setStrict(bool strict);

    // Copies of every job so far, in the order the connections came.
    std::vector<Job> jobs() const;
    std::size_t jobCount() const;
    // Waits (at most seconds) until at least count jobs have ended.
    bool waitForEndedJobs(std::size_t count, double seconds) const;
    // Waits (at most seconds) until the job-th (0-based) job holds at least
    // length bytes of data.
    bool waitForData(std::size_t job, std::size_t length, double seconds) const;
    void clearJobs();

    // Called on the printer's thread each time a job ends.
    void setJobEndedHandler(std::function<void(const Job&)> handler);

private:
    struct Connection;
    void serve();
    void accept(int listenFd, bool lpd);
    void handleInput(Connection& c, const std::uint8_t* bytes, std::size_t length);
    void parseLpd(Connection& c);
    void acknowledge(Connection& c);
    void refuse(Connection& c, std::uint8_t answer);
    void endConnection(Connection& c, bool byPrinter);

    int lpdFd_ = -1;
    int rawFd_ = -1;
    int stopFd_ = -1;
    std::uint16_t lpdPort_ = 0;
    std::uint16_t rawPort_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::shared_ptr<Job>> jobs_;
    std::vector<FaultRule> faults_;
    int lpdJobsSeen_ = 0;
    bool strict_ = false;
    std::function<void(const Job&)> jobEnded_;

    std::vector<Connection*> connections_;  // the server thread's own
    std::thread thread_;
};
