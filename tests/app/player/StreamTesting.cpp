/*
 * Makes test audio with ffmpeg, serves a file over loopback HTTP with responses spoiled on demand,
 * and inspects what a stream cache made of them. A test gives the file's bytes to the server,
 * queues faults with script() and drives a cache against url(). A request takes the next queued
 * reply, with the current file and date, under the server's lock, and its answer is built after
 * the lock is released. The cache is then judged by its segment layout and by comparing its bytes
 * with the source.
 */
#include "app/player/StreamTesting.h"

#include "MediaStore.h"

#include "foundation/Files.h"
#include "player/AudioStreamerCacheFile.h"
#include "player/AudioStreamerCacheFileSegment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace streamtest {

namespace {

// Made under a name of its own and linked into place, so that test processes running at once share one file.
std::string madeOnce(const std::string& name, const std::vector<std::string>& arguments)
{
    const std::string folder = std::string(RT_BUILD_DIR) + "/test-media";
    const std::string path = folder + "/" + name;
    if (fnd::files::exists(path))
        return path;
    fnd::files::createDirectories(folder);
    // The process id keeps the partial names of concurrent processes apart. Using the same folder
    // keeps both names on one file system, which link() requires.
    const std::string partial = folder + "/." + std::to_string(::getpid()) + "." + name;
    std::vector<std::string> argv {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(), {"-f", "mp3", partial});
    // The first process to finish wins; the others keep its file rather than replacing it, so that its
    // modification time (the Last-Modified a test's cache sees) never changes under a running test.
    const bool made = catsvc::runTool(argv);
    // Unlike rename(), link() refuses to replace an existing name, so EEXIST means another process
    // got there first and its file is used.
    const bool linked = made && (::link(partial.c_str(), path.c_str()) == 0 || errno == EEXIST);
    // This drops just the partial name; after a successful link the audio stays reachable under
    // the final path.
    fnd::files::remove(partial);
    return linked ? path : std::string();
}

} // namespace

// 320 kb/s is 40,000 bytes a second, so 132 s gives about 5,280,000 bytes against the 5,242,880 of
// 5 MiB.
std::string fiveMiBMP3()
{
    // 132 s of noise at 320 kb/s: just over 5 MiB of frames. The seed is fixed so that processes making it
    // at once make the same file.
    return madeOnce("stream-132s.mp3",
        {"-f", "lavfi", "-i", "anoisesrc=d=132:c=pink:r=44100:a=0.3:seed=7", "-ac", "2", "-b:a", "320k"});
}

std::string shortMP3()
{
    return madeOnce(
        "stream-tone.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-b:a", "128k"});
}

// A finished segment of 100 bytes at 0 and an unfinished one of 50 at 200 read "0+100* 200+50".
std::string layout(const AudioStreamerCacheFile& cache)
{
    std::string text;
    for (const auto& segment : cache.segments()) {
        text += text.empty() ? "" : " ";
        text += std::to_string(segment->offset()) + "+" + std::to_string(segment->length())
            + (segment->isFinished() ? "*" : "");
    }
    return text;
}

// Segments without a buffer are skipped, so a cache that holds no finished data passes. `file`
// must reach at least to the end of each compared segment, as the range is formed straight from
// its iterators.
void expectFinishedBytesMatch(const AudioStreamerCacheFile& cache, const fnd::Data& file)
{
    for (const auto& segment : cache.segments()) {
        if (auto bytes = segment->buffer()) {
            EXPECT_EQ(*bytes,
                fnd::Data(
                    file.begin() + segment->offset(), file.begin() + segment->offset() + segment->length()))
                << segment->description();
        }
    }
}

bool ended(const AudioStreamerCacheFile& cache)
{
    return waitFor([&] { return !cache.isWorkExecuting(); });
}

fnd::Data readThrough(AudioStreamerCacheFile& cache, std::int64_t from)
{
    fnd::Data got;
    // The position follows from what was gathered, so work started again resumes at the first
    // missing byte: from 100 with 50 bytes read, it is 150.
    const auto at = [&] { return from + static_cast<std::int64_t>(got.size()); };
    waitFor([&] {
        // Held for the whole tick so that the state checks and the reads agree, and released
        // between ticks.
        fnd::LockGuard guard(cache.lock());
        // A failed cache is not started again, so the return below sees the failure and ends the
        // wait.
        if (!cache.isWorkExecuting() && !cache.isFinished()
            && cache.state() != AudioStreamerCacheFile::Failed)
            cache.startWorkWithPosition(at(), false);
        // An empty result means nothing is available at this position yet, not that the file has
        // ended.
        for (;;) {
            const auto bytes = cache.dataWithPosition(at(), 65536);
            if (bytes.empty())
                break;
            got.insert(got.end(), bytes.begin(), bytes.end());
        }
        // The size counts only once the cache is initialized. After a failure the bytes read so
        // far are still returned, so callers must compare the content.
        return cache.state() == AudioStreamerCacheFile::Failed
            || (cache.isInitialized() && at() == cache.fileSize());
    });
    return got;
}

fnd::Data readAll(const std::string& path)
{
    return fnd::files::read(path).value_or(fnd::Data());
}

fnd::Data pseudoRandomBytes(std::size_t size, unsigned seed)
{
    // The standard fixes mt19937's sequence, so a seed gives the same bytes on every platform; the
    // cast keeps the low 8 bits of each number.
    std::mt19937 random(seed);
    fnd::Data bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

namespace {

std::shared_ptr<const std::string> shared(const fnd::Data& bytes)
{
    return std::make_shared<const std::string>(bytes.begin(), bytes.end());
}

} // namespace

FileServer::FileServer(fnd::Data file)
    : m_file(shared(file))
{
    m_server.get("/file.mp3", [this](const support::TestRequest& request) { return answer(request); });
}

FileServer::~FileServer()
{
    // Members are destroyed in reverse order, the lock, file and script before the server.
    // Stopping it first keeps the handler, which captured `this`, from reaching them.
    m_server.stop();
}

support::TestReply FileServer::answer(const support::TestRequest& request)
{
    using support::TestReply;
    Reply reply;
    std::shared_ptr<const std::string> file;
    std::string modified;
    {
        fnd::LockGuard guard(m_lock);
        if (!m_script.empty()) {
            reply = m_script.front();
            m_script.pop_front();
        }
        file = m_file;
        modified = m_lastModified;
    }
    TestReply answer;
    if (reply.kind == Reply::Status) {
        answer
            = TestReply::text("<html><body>error</body></html>", static_cast<int>(reply.bytes), "text/html");
    } else {
        support::RangeLie lie;
        lie.ignoreRange = reply.kind == Reply::IgnoreRange;
        lie.shiftStart = reply.kind == Reply::ShiftRange ? reply.bytes : 0;
        lie.extendEnd = reply.kind == Reply::LongRange ? reply.bytes : 0;
        lie.otherSize = reply.kind == Reply::OtherSize ? 1 : 0;
        const std::string type = reply.kind == Reply::Html ? "text/html" : "audio/mpeg";
        answer = TestReply::file(file, request, type, modified, lie);
    }
    answer.headers.emplace_back("Connection", "close");
    // These kinds use `bytes` as a position in the body. Clamping comes before the cast because -1
    // would turn into a huge unsigned position.
    const auto cut = static_cast<std::size_t>(std::max<std::int64_t>(reply.bytes, 0));
    switch (reply.kind) {
    case Reply::NoLength:
        answer.framing = TestReply::Framing::Chunked;
        break;
    case Reply::Truncate:
        answer.cutAt = cut;
        break;
    case Reply::Stall:
        // Hold and cut share one position, so nothing more is sent once the gate opens; Drip sets
        // the hold alone and goes on to the rest.
        answer.holds = {cut};
        answer.cutAt = cut;
        answer.gate = "stall";
        break;
    case Reply::Drip:
        answer.holds = {cut};
        answer.gate = "drip";
        break;
    case Reply::Huge:
        answer.length = 0;
        answer.announcedLength = std::uint64_t {100} << 20;
        break;
    default:
        break;
    }
    return answer;
}

std::string FileServer::url() const
{
    return m_server.url("/file.mp3");
}

void FileServer::script(std::vector<Reply> replies)
{
    fnd::LockGuard guard(m_lock);
    // Replaces replies still waiting from an earlier script rather than adding to them.
    m_script.assign(replies.begin(), replies.end());
}

void FileServer::setFile(fnd::Data file, std::string lastModified)
{
    // File and date change under one lock, so no answer pairs new bytes with the old date. An
    // answer already being built keeps the old bytes through its shared pointer.
    fnd::LockGuard guard(m_lock);
    m_file = shared(file);
    m_lastModified = std::move(lastModified);
}

std::vector<std::string> FileServer::ranges() const
{
    std::vector<std::string> ranges;
    for (const auto& request : m_server.seen("/file.mp3"))
        ranges.push_back(request.headerValue("Range"));
    return ranges;
}

} // namespace streamtest
