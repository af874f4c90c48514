#pragma once

// Helpers of the stream cache tests: test audio made with the ffmpeg command, and a scripted file server on
// the loopback test server whose every response can be spoiled in one of the ways a real server or network
// spoils one.

#include "support/TestEnvironment.h"
#include "support/TestServer.h"

#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AudioStreamerCacheFile;

namespace streamtest {

using support::waitFor;

// A 5 MiB (or a little more) MP3, made once per build folder; empty when ffmpeg failed.
std::string fiveMiBMP3();
// A short MP3 tone (3 s) for the asset source.
std::string shortMP3();
fnd::Data readAll(const std::string& path);
fnd::Data pseudoRandomBytes(std::size_t size, unsigned seed);

// A cache's segments as text: "offset+length" for an unfinished one, "offset+length*" for a finished one.
std::string layout(const AudioStreamerCacheFile& cache);
// Expects every finished segment to hold the file's bytes at its place.
void expectFinishedBytesMatch(const AudioStreamerCacheFile& cache, const fnd::Data& file);
// Waits until no work of the cache runs.
bool ended(const AudioStreamerCacheFile& cache);
// Reads the file as the streamer does: a tick at a time under the cache's lock, starting the work again
// whenever none runs and reading what is there, until every byte from `from` on is read or the cache fails.
fnd::Data readThrough(AudioStreamerCacheFile& cache, std::int64_t from = 0);

// What one response does.
struct Reply {
    enum Kind {
        Normal, // 206 for a range, 200 for the whole file
        IgnoreRange, // 200 with the whole file whatever was asked
        ShiftRange, // 206 starting `bytes` past the asked offset
        LongRange, // 206 at the asked offset, running `bytes` past the asked end (within the file)
        NoLength, // 200, chunked: no Content-Length
        Status, // `bytes` is the status, with a small HTML page
        Html, // the file as text/html
        Truncate, // announces the full length, sends `bytes`, closes
        Stall, // sends `bytes`, then waits at the "stall" gate, then closes
        Drip, // sends `bytes`, then waits at the "drip" gate before sending the rest
        OtherSize, // 206 for a file of another size (Content-Range "/size+1")
        Huge, // 200 announcing 100 MiB, then closing
    };
    Kind kind {Normal};
    std::int64_t bytes {0};
};

class FileServer {
public:
    explicit FileServer(fnd::Data file);
    ~FileServer();

    std::string url() const; // ".../file.mp3"
    // Replies for the next requests, in order; then Normal.
    void script(std::vector<Reply> replies);
    void setFile(fnd::Data file, std::string lastModified);
    // The "Range" header of every request so far ("" for none).
    std::vector<std::string> ranges() const;
    support::Gate& gate(const std::string& name) { return m_server.gate(name); }
    void stop() { m_server.stop(); }

private:
    support::TestReply answer(const support::TestRequest& request);

    support::TestServer m_server;
    mutable fnd::Mutex m_lock;
    std::shared_ptr<const std::string> m_file RT_GUARDED_BY(m_lock);
    std::string m_lastModified RT_GUARDED_BY(m_lock) {"Sun, 06 Nov 1994 08:49:37 GMT"};
    std::deque<Reply> m_script RT_GUARDED_BY(m_lock);
};

} // namespace streamtest
