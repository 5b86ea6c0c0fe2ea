/*
 * Fetches one task's URL into a partial file on a background thread, over parallel ranged requests
 * or one plain request, and renames the file once it is complete. Start() launches the thread,
 * which probes the server, plans blocks, lets workers claim them and ends in Finish(), or waits
 * for a stop when the run was halted. The Shared struct holds the state of a run and outlives the
 * Transfer object while the thread needs it. The atomics can be polled without a lock; a change of
 * `state` happens under `lock`, which is taken before `knobsLock` where both are held.
 */
#include "standins/dk/DkTransfer.h"

#include "net/XlEngineApi.h"

#include <curl/curl.h>

// After curl: winsock2.h comes before windows.h.
#include "base/CurlEasyHandle.h"
#include "base/Handles.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace dk {

namespace {

constexpr uint64_t kMinBlock = 1ull << 20;
constexpr uint64_t kMaxBlock = 16ull << 20;
constexpr int kTriesPerRange = 3;

// Aims at four blocks per connection, rounded up to 64 KiB and kept between 1 and 16 MiB. For
// 100,000,000 bytes over 4 connections: 6,250,000 rounds up to 6,291,456, which makes 16 blocks.
// Size 0 still gives 1 MiB, so later divisions by the block size hold. `connections` must be at
// least 1.
uint64_t BlockSizeFor(uint64_t size, int connections)
{
    uint64_t block = size / (static_cast<uint64_t>(connections) * 4);
    block = (block + 0xFFFF) & ~uint64_t{0xFFFF};
    if (block < kMinBlock) block = kMinBlock;
    if (block > kMaxBlock) block = kMaxBlock;
    return block;
}

// Cuts the last extension only: "a.tar.gz" gives "a.tar". A name that merely starts with a dot,
// such as ".cfg", stays whole rather than becoming empty.
std::string Stem(const std::string& name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The partial file's owner.
using FileHandle = base::UniqueFileHandle;

// Writes at an explicit offset, so workers can share one file handle without depending on its file
// position. The 64-bit offset is split for OVERLAPPED: 0x140000000 becomes OffsetHigh 1 and Offset
// 0x40000000. WriteFile takes a 32-bit count, hence the 1 GiB chunks, and a write of zero bytes
// counts as a failure because the loop would otherwise not end.
bool WriteAt(HANDLE file, uint64_t offset, const char* data, size_t size)
{
    while (size > 0) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        if (!WriteFile(file, data, chunk, &written, &at) || written == 0) return false;
        offset += written;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

// Jointly owned by the Transfer object and the running thread, which holds its own shared_ptr.
// Neither side may assume that the other still exists.
struct Transfer::Shared {
    TaskRecord record;
    std::function<void()> onDone;

    // The knobs of the current run: taken at the start and read again
    // before each range, so that a test may change them while it runs.
    std::mutex knobsLock;
    Knobs knobs;
    // Answers a copy, so the caller works on one consistent set of knobs and holds no lock while
    // it uses them. It may be called with `lock` held, but `lock` must not be taken while
    // `knobsLock` is held.
    Knobs CurrentKnobs()
    {
        std::lock_guard<std::mutex> guard(knobsLock);
        return knobs;
    }
    void SetKnobs(const Knobs& next)
    {
        std::lock_guard<std::mutex> guard(knobsLock);
        knobs = next;
    }

    std::atomic<uint8_t> state{kXlStateCreated};
    std::atomic<uint64_t> total{0};
    std::atomic<uint64_t> received{0};  // finished ranges plus bytes in flight
    std::atomic<bool> stop{false};      // Stop() was called
    // A stall sets `halt` but not `stop`. Run() relies on that difference to keep a stalled task
    // waiting until Stop() is called.
    std::atomic<bool> halt{false};      // connections end now (stop, stall, failure)
    std::atomic<bool> running{false};

    std::mutex lock;  // guards the fields below
    std::condition_variable changed;
    // True before the first start as well, so WaitEnded() on a transfer that was never started
    // answers at once and Start() knows that it must launch a thread.
    bool threadEnded = true;
    bool restart = false;  // started again while the stopped run winds down
    Knobs restartKnobs;
    std::thread thread;

    // Ranges: block b is [b*block, min(size, (b+1)*block)).
    uint64_t block = 0;
    std::vector<uint8_t> done;
    // The next block to look at. It moves only forward within a run, so a block is handed to one
    // worker at most.
    size_t cursor = 0;
    bool failed = false;

    std::wstring target, partial, config;
    FileHandle file;

    void Begin(const Knobs& runKnobs);
    void Run();
    bool Probe(bool& ranges, uint64_t& size);
    bool LoadConfig(uint64_t size);
    void SaveConfig();
    bool FetchRange(CURL* curl, uint64_t first, uint64_t last);
    bool FetchWhole(uint64_t size);
    void Worker();
    void Finish();
    void Fail(const char* why);
    void CheckThresholds();
    void Setup(CURL* curl, const std::string& range);
};

// --- curl plumbing ------------------------------------------------------------

namespace {

// What one request may write and where. The `limit` stays 0 for a plain fetch, whose size may be
// unknown; Write() then checks no upper bound.
struct Sink {
    Transfer::Shared* shared = nullptr;
    CURL* curl = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    uint64_t offset = 0;      // where the next byte goes
    uint64_t limit = 0;       // bytes expected
    uint64_t got = 0;         // bytes taken
    long expectStatus = 206;  // 0: any 2xx
    bool writeFailed = false;
};

// A non-zero answer makes curl_easy_perform() return with an error. libcurl calls this while no
// data arrives too, so a halt also ends an idle connection.
int Abort(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* shared = static_cast<Transfer::Shared*>(userdata);
    return shared->halt.load() ? 1 : 0;
}

// Answering less than `n` makes libcurl end the request with a write error. Bytes are counted in
// `got` and `received` only after they are on file, by the same amount, so FetchRange() can take
// back exactly what a failed attempt added.
size_t Write(char* data, size_t size, size_t count, void* userdata)
{
    auto* sink = static_cast<Sink*>(userdata);
    const size_t n = size * count;
    if (sink->shared->halt.load()) return 0;
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    // A server that answers a range request with 200 sends the file from its start; those bytes
    // must not land at the range's offset.
    if (sink->expectStatus != 0 && status != sink->expectStatus) return 0;
    // Bytes beyond the range would overwrite the next block, which another worker may already have
    // finished.
    if (sink->limit != 0 && sink->got + n > sink->limit) return 0;
    if (!WriteAt(sink->file, sink->offset, data, n)) {
        sink->writeFailed = true;
        return 0;
    }
    sink->offset += n;
    sink->got += n;
    sink->shared->received += n;
    sink->shared->CheckThresholds();
    return n;
}

struct ProbeReply {
    std::string contentRange;
    size_t bodyBytes = 0;
};

// libcurl hands over one header line per call. The name is compared without regard to case, and
// the 14 characters of "Content-Range:" are cut off, leaving for example " bytes 0-0/5000".
size_t ProbeHeader(char* data, size_t size, size_t count, void* userdata)
{
    auto* reply = static_cast<ProbeReply*>(userdata);
    std::string line(data, size * count);
    if (line.size() > 14 && _strnicmp(line.c_str(), "Content-Range:", 14) == 0) reply->contentRange = line.substr(14);
    return size * count;
}

size_t ProbeBody(char*, size_t size, size_t count, void* userdata)
{
    auto* reply = static_cast<ProbeReply*>(userdata);
    reply->bodyBytes += size * count;
    // A whole body instead of the one byte asked for: enough is known.
    return reply->bodyBytes > 1 ? 0 : size * count;
}

}  // namespace

// Common options for the probe and the fetches. The reset wipes whatever was set before, so
// callers add their write callbacks after this call; it keeps open connections, so a worker's next
// range can reuse its connection. An empty `range` asks for the whole file.
void Transfer::Shared::Setup(CURL* curl, const std::string& range)
{
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, record.url.c_str());
    // Without this libcurl may use signals for its timeouts, which does not work with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = CurrentKnobs().ca_file;  // libcurl keeps its own copy
    if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
    // The progress callback runs only while NOPROGRESS is 0, and Abort() depends on it.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Abort);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    if (!range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
}

// --- the transfer -----------------------------------------------------------

void Transfer::Shared::CheckThresholds()
{
    const uint64_t size = total.load();
    if (size == 0) return;
    int failAt, stopAt, stallAt;
    {
        // The values are copied and the lock dropped before anything else, since Fail() takes
        // `lock` and then `knobsLock`; holding this one here would reverse that order.
        std::lock_guard<std::mutex> guard(knobsLock);
        failAt = knobs.fail_at;
        stopAt = knobs.stop_at;
        stallAt = knobs.stall_at;
    }
    const double percent = static_cast<double>(received.load()) * 100.0 / static_cast<double>(size);
    auto reached = [percent](int at) { return at >= 0 && percent >= at; };
    if (reached(failAt)) {
        Fail("failure knob");
    } else if (reached(stopAt)) {
        // Several connections can cross the threshold together; the exchange lets one of them
        // write the log line.
        if (!halt.exchange(true))
            Log("task " + std::to_string(record.id) + " stopped by knob at " + std::to_string(stopAt) + "%");
        // Under the lock, as Stop() does: a start at this moment sees it.
        std::lock_guard<std::mutex> guard(lock);
        state = kXlStateStopped;
        stop = true;
    } else if (reached(stallAt)) {
        if (!halt.exchange(true))
            Log("task " + std::to_string(record.id) + " stalls at " + std::to_string(stallAt) + "%");
    }
}

// Must be called without `lock`. The first failure counts and later ones return silently. With
// `stay_running` the run ends all the same, but the task keeps reading as running.
void Transfer::Shared::Fail(const char* why)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (failed) return;
        failed = true;
        if (!CurrentKnobs().stay_running) state = kXlStateFailed;
    }
    halt = true;
    Log("task " + std::to_string(record.id) + " failed: " + why);
}

// Asks for the first byte alone to learn whether ranges work and how large the file is. A 206
// carries the size after the slash: "bytes 0-0/5000" gives 5000. A 200 means no ranges, and its
// size is the content length, or 0 when the server names none.
bool Transfer::Shared::Probe(bool& ranges, uint64_t& size)
{
    base::UniqueCurlEasy owner(curl_easy_init());
    if (!owner) return false;
    CURL* const curl = owner.get();
    ProbeReply reply;
    Setup(curl, "0-0");
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ProbeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ProbeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    owner.reset();
    if (status == 206) {
        size_t slash = reply.contentRange.find('/');
        if (code != CURLE_OK || slash == std::string::npos) return false;
        size = std::strtoull(reply.contentRange.c_str() + slash + 1, nullptr, 10);
        ranges = true;
        return true;
    }
    // A write error is expected here: ProbeBody() breaks off once more than one byte of a full
    // body has come.
    if (status == 200 && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
        ranges = false;
        size = length > 0 ? static_cast<uint64_t>(length) : 0;
        return true;
    }
    Log("task " + std::to_string(record.id) + " probe: status " + std::to_string(status) + ", " +
        curl_easy_strerror(code));
    return false;
}

// Takes over an earlier run's finished blocks, provided that the URL and size still match. On
// false, `block` and `done` are left as they were and Run() plans afresh.
bool Transfer::Shared::LoadConfig(uint64_t size)
{
    std::ifstream in(std::filesystem::path(config), std::ios::binary);
    if (!in) return false;
    std::string line, url, ranges;
    uint64_t cfgSize = 0, cfgBlock = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("url=", 0) == 0)
            url = line.substr(4);
        else if (line.rfind("size=", 0) == 0)
            cfgSize = std::strtoull(line.c_str() + 5, nullptr, 10);
        else if (line.rfind("block=", 0) == 0)
            cfgBlock = std::strtoull(line.c_str() + 6, nullptr, 10);
        else if (line.rfind("done=", 0) == 0)
            ranges = line.substr(5);
    }
    if (url != record.url || cfgSize != size || cfgBlock == 0) return false;
    // The saved block size replaces the computed one. The finished ranges were cut along it, and
    // another connection count would give other borders.
    block = cfgBlock;
    done.assign(static_cast<size_t>((size + block - 1) / block), 0);
    std::stringstream list(ranges);
    std::string item;
    while (std::getline(list, item, ',')) {
        size_t dash = item.find('-');
        if (dash == std::string::npos) continue;
        uint64_t first = std::strtoull(item.c_str(), nullptr, 10);
        uint64_t last = std::strtoull(item.c_str() + dash + 1, nullptr, 10);
        // Only blocks that lie wholly inside the saved range count. With block 1,048,576 and the
        // range 500-2097151, the start rounds up to block 1, which is marked; block 0 misses its
        // first 500 bytes and is fetched again.
        for (uint64_t b = (first + block - 1) / block; b < done.size(); ++b) {
            uint64_t end = std::min(size, (b + 1) * block) - 1;
            if (b * block < first || end > last) break;
            done[static_cast<size_t>(b)] = 1;
        }
    }
    return true;
}

void Transfer::Shared::SaveConfig()
{
    // Called with `lock` held. Finished blocks are written as merged ranges.
    const uint64_t size = total.load();
    std::string ranges;
    // With 1 MiB blocks, a size of 3,670,016 and blocks 0, 1 and 3 done, this yields
    // "0-2097151,3145728-3670015". The ends are inclusive, and the last one is cut to the file
    // size.
    for (size_t b = 0; b < done.size();) {
        if (!done[b]) {
            ++b;
            continue;
        }
        size_t e = b;
        while (e < done.size() && done[e]) ++e;
        if (!ranges.empty()) ranges += ',';
        ranges += std::to_string(b * block) + "-" + std::to_string(std::min(size, e * block) - 1);
        b = e;
    }
    // Written beside the config and then moved over it, so an interrupted write leaves the earlier
    // config whole. A save that fails costs only the repeated fetch of blocks it would have named.
    const std::wstring temp = config + L".tmp";
    {
        std::ofstream out(std::filesystem::path(temp), std::ios::binary | std::ios::trunc);
        out << "url=" << record.url << "\r\nsize=" << size << "\r\nblock=" << block << "\r\ndone=" << ranges << "\r\n";
        if (!out.flush()) return;
    }
    MoveFileExW(temp.c_str(), config.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool Transfer::Shared::FetchRange(CURL* curl, uint64_t first, uint64_t last)
{
    Sink sink;
    sink.shared = this;
    sink.curl = curl;
    sink.file = file.get();
    sink.offset = first;
    sink.limit = last - first + 1;
    sink.expectStatus = 206;
    Setup(curl, std::to_string(first) + "-" + std::to_string(last));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK && sink.got == sink.limit) return true;
    // The count must fall back before the next attempt, or the repeated bytes would be counted
    // twice; downloaded() can therefore go down.
    received -= sink.got;  // the range is fetched again as a whole
    if (sink.writeFailed) Fail("partial file not writable");
    return false;
}

// Claims blocks until none is left or the run halts. Each worker has its own curl handle, since
// one handle must not be used by two threads at once. When all workers leave without a halt, every
// block is done, which is what Run() needs before Finish().
void Transfer::Shared::Worker()
{
    base::UniqueCurlEasy owner(curl_easy_init());
    if (!owner) {
        Fail("no curl handle");
        return;
    }
    CURL* const curl = owner.get();
    const uint64_t size = total.load();
    while (!halt.load()) {
        // Knobs changed while the task runs apply from its next range on.
        SetKnobs(ReadKnobs());
        size_t b;
        {
            std::lock_guard<std::mutex> guard(lock);
            while (cursor < done.size() && done[cursor]) ++cursor;
            if (cursor >= done.size()) break;
            b = cursor++;
        }
        const uint64_t first = b * block;
        const uint64_t last = std::min(size, first + block) - 1;
        bool ok = false;
        // A halt ends the attempts early and is not counted as a failure of this range.
        for (int attempt = 0; attempt < kTriesPerRange && !ok && !halt.load(); ++attempt)
            ok = FetchRange(curl, first, last);
        if (!ok) {
            if (!halt.load()) Fail("range kept failing");
            break;
        }
        // The block is marked after its bytes are written, so the config does not name a range
        // that is still missing. The lock covers both the flag and the save, which reads all
        // flags.
        std::lock_guard<std::mutex> guard(lock);
        done[b] = 1;
        SaveConfig();
    }
}

// The fetch for servers without ranges. Nothing goes into the config, so a later start begins at
// byte 0. With an unknown size, whatever arrived becomes the total.
bool Transfer::Shared::FetchWhole(uint64_t size)
{
    base::UniqueCurlEasy owner(curl_easy_init());
    if (!owner) return false;
    CURL* const curl = owner.get();
    Sink sink;
    sink.shared = this;
    sink.curl = curl;
    sink.file = file.get();
    sink.expectStatus = 200;
    Setup(curl, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    CURLcode code = curl_easy_perform(curl);
    owner.reset();
    if (code != CURLE_OK || (size != 0 && sink.got != size)) return false;
    total = sink.got;
    return true;
}

void Transfer::Shared::Finish()
{
    const Knobs knobs = CurrentKnobs();
    const uint64_t size = total.load();
    bool renamed = false;
    {
        // The file takes its final name and the task reads done in one step
        // under the lock, as Stop() takes it: a stop either comes first, and
        // the task stays stopped with its partial file to resume, or finds
        // the task done. Else a stop at this moment reported a complete file
        // as stopped, and a poll that saw the end logged could still read
        // the task running.
        std::lock_guard<std::mutex> guard(lock);
        if (stop.load()) return;
        // Flips bits in the middle byte (offset 500 of 1,000), so the size stays right while the
        // content is wrong.
        if (knobs.corrupt_byte && size > 0) {
            char byte = 0;
            OVERLAPPED at = {};
            at.Offset = static_cast<DWORD>(size / 2);
            at.OffsetHigh = static_cast<DWORD>((size / 2) >> 32);
            DWORD n = 0;
            if (ReadFile(file.get(), &byte, 1, &n, &at) && n == 1) {
                byte = static_cast<char>(byte ^ 0x5A);
                WriteAt(file.get(), size / 2, &byte, 1);
            }
        }
        // The handle was opened without delete sharing, so the file cannot be renamed while it is
        // open.
        file.reset();
        std::wstring final = target;
        if (!knobs.finish_as.empty()) {
            std::string name = knobs.finish_as;
            // The first "{stem}" is replaced: "{stem}(1).exe" for "setup.exe" gives
            // "setup(1).exe".
            size_t at = name.find("{stem}");
            if (at != std::string::npos) name.replace(at, 6, Stem(record.file_name));
            final = Widen(record.save_dir) + L"\\" + Widen(name);
        }
        renamed = MoveFileExW(partial.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
        if (renamed) {
            // Only after the rename: if that fails, the partial file still has the config it needs
            // to resume.
            DeleteFileW(config.c_str());
            received = size;
            if (!knobs.stay_running) state = kXlStateDone;
        }
    }
    if (!renamed) {
        Fail("partial file not renamed");
        return;
    }
    // Called after `lock` is released, so the callback may call Stop() without a deadlock. The
    // state has already been set by then.
    if (onDone) onDone();
    Log("task " + std::to_string(record.id) + " done, " + std::to_string(size) + " bytes");
}

// One pass from probe to finish. It returns early on a failure or a halt; the thread's loop in
// Start() then decides whether another pass follows.
void Transfer::Shared::Run()
{
    const std::wstring folder = Widen(record.save_dir);
    target = folder + L"\\" + Widen(record.file_name);
    partial = target + Widen(kXlPartialSuffix);
    config = target + Widen(kXlPartialConfigSuffix);

    bool ranges = false;
    uint64_t size = 0;
    if (!Probe(ranges, size)) {
        if (!halt.load()) Fail("probe failed");
        return;
    }
    if (halt.load()) return;
    total = size;
    const int connections = ranges ? CurrentKnobs().connections : 1;

    bool resume = false;
    // A config without its partial file would mark blocks as finished whose bytes are gone, so the
    // partial file has to exist first.
    if (ranges && size > 0 && GetFileAttributesW(partial.c_str()) != INVALID_FILE_ATTRIBUTES) resume = LoadConfig(size);
    if (!resume) {
        block = BlockSizeFor(size, connections);
        done.assign(static_cast<size_t>((size + block - 1) / block), 0);
    }
    file.reset(CreateFileW(partial.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           resume ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        Fail("partial file not created");
        return;
    }
    // No worker runs yet, so `done` is read without the lock. The last block may be short: for
    // 2,500,000 bytes in blocks of 1,048,576 it has 402,848.
    uint64_t already = 0;
    for (size_t b = 0; b < done.size(); ++b)
        if (done[b]) already += std::min(size, (b + 1) * block) - b * block;
    received = already;
    Log("task " + std::to_string(record.id) + " fetching " + std::to_string(size) + " bytes over " +
        std::to_string(connections) + (ranges ? " ranged" : " plain") + " connection(s)" +
        (resume ? ", resuming with " + std::to_string(already) + " bytes" : ""));
    if (ranges) {
        {
            std::lock_guard<std::mutex> guard(lock);
            cursor = 0;
            // Saved before any worker starts, so even a run stopped in its first range leaves a
            // config with the right block size.
            SaveConfig();
        }
        std::vector<std::thread> workers;
        for (int i = 0; i < connections; ++i) workers.emplace_back([this] { Worker(); });
        for (auto& w : workers) w.join();
    } else if (!FetchWhole(size) && !halt.load()) {
        Fail("transfer failed");
    }
    if (halt.load()) {
        // Stopped, stalled or failed: a stall holds the task running until
        // it is stopped.
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return stop.load() || failed; });
        return;
    }
    Finish();
}

// --- the object -------------------------------------------------------------

Transfer::Transfer(TaskRecord record, std::function<void()> onDone) : shared_(std::make_shared<Shared>())
{
    shared_->record = std::move(record);
    shared_->onDone = std::move(onDone);
}

Transfer::~Transfer()
{
    // A thread that has ended is joined, and one still winding down is detached, because
    // destroying a joinable std::thread ends the process. Its shared_ptr keeps Shared alive until
    // it returns.
    Stop();
    std::unique_lock<std::mutex> guard(shared_->lock);
    if (shared_->thread.joinable()) {
        if (shared_->threadEnded)
            shared_->thread.join();
        else
            shared_->thread.detach();
    }
}

// Called with `lock` held, before a run.
void Transfer::Shared::Begin(const Knobs& runKnobs)
{
    // The totals are not reset here: total() and downloaded() show the former run's values until
    // Run() sets them.
    SetKnobs(runKnobs);
    stop = false;
    halt = false;
    failed = false;
    state = kXlStateRunning;
}

void Transfer::Start(const Knobs& knobs)
{
    std::unique_lock<std::mutex> guard(shared_->lock);
    if (!shared_->threadEnded) {
        // A run that is stopping or failing still has its connections to
        // end: the thread runs again once they have, from the ranges that
        // are finished by then. A run that goes on (or stalls) is left be.
        if (!shared_->stop.load() && !shared_->failed) return;
        shared_->restart = true;
        shared_->restartKnobs = knobs;
        shared_->state = kXlStateRunning;
        return;
    }
    // Joining with `lock` held cannot deadlock: `threadEnded` was seen as true under it, so the
    // thread is past its last use of the lock.
    if (shared_->thread.joinable()) shared_->thread.join();
    shared_->Begin(knobs);
    shared_->threadEnded = false;
    std::shared_ptr<Shared> shared = shared_;
    shared_->thread = std::thread([shared] {
        for (;;) {
            shared->Run();
            // Closed before another pass, which opens the same partial file for writing; while
            // this handle is open, its sharing mode would refuse that.
            shared->file.reset();
            std::lock_guard<std::mutex> ended(shared->lock);
            // Decided under the lock: Start() either leaves its request before this check, or
            // finds the thread ended and launches a new one.
            if (shared->restart) {
                shared->restart = false;
                shared->Begin(shared->restartKnobs);
                continue;
            }
            shared->threadEnded = true;
            shared->changed.notify_all();
            return;
        }
    });
}

void Transfer::Stop()
{
    // Under the lock: a run that starts again at this moment must see the
    // stop, not reset it.
    std::lock_guard<std::mutex> guard(shared_->lock);
    // Cancels a restart that Start() has asked for but the thread has not yet begun.
    shared_->restart = false;
    shared_->stop = true;
    shared_->halt = true;
    shared_->changed.notify_all();
    // A finished or failed task keeps its end state; stopping it changes only the flags.
    const uint8_t s = shared_->state.load();
    if (!shared_->CurrentKnobs().stay_running && s != kXlStateDone && s != kXlStateFailed)
        shared_->state = kXlStateStopped;
}

bool Transfer::WaitEnded(unsigned milliseconds)
{
    std::unique_lock<std::mutex> guard(shared_->lock);
    return shared_->changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                     [this] { return shared_->threadEnded; });
}

uint8_t Transfer::state() const
{
    return shared_->state.load();
}
uint64_t Transfer::total() const
{
    return shared_->total.load();
}
uint64_t Transfer::downloaded() const
{
    return shared_->received.load();
}
bool Transfer::stopped() const
{
    return shared_->stop.load();
}

}  // namespace dk
