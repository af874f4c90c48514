#include "app/player/StreamTesting.h"

#include "MediaStore.h"

#include "foundation/Files.h"
#include "player/AudioStreamerCacheFile.h"
#include "player/AudioStreamerCacheFileSegment.h"

#include <gtest/gtest.h>
#include <httplib.h>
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
    const std::string partial = folder + "/." + std::to_string(::getpid()) + "." + name;
    std::vector<std::string> argv {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(), {"-f", "mp3", partial});
    // The first process to finish wins; the others keep its file rather than replacing it, so that its
    // modification time (the Last-Modified a test's cache sees) never changes under a running test.
    const bool made = catsvc::runTool(argv);
    const bool linked = made && (::link(partial.c_str(), path.c_str()) == 0 || errno == EEXIST);
    fnd::files::remove(partial);
    return linked ? path : std::string();
}

// "bytes=a-b" or "bytes=a-": the first and last positions within a file of the size.
bool parseRange(const std::string& header, std::int64_t size, std::int64_t& first, std::int64_t& last)
{
    if (header.rfind("bytes=", 0) != 0)
        return false;
    const auto dash = header.find('-', 6);
    if (dash == std::string::npos)
        return false;
    first = std::stoll(header.substr(6, dash - 6));
    last = dash + 1 < header.size() ? std::stoll(header.substr(dash + 1)) : size - 1;
    last = std::min(last, size - 1);
    return first <= last;
}

} // namespace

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
    const auto at = [&] { return from + static_cast<std::int64_t>(got.size()); };
    waitFor([&] {
        std::lock_guard guard(cache.lock());
        if (!cache.isWorkExecuting() && !cache.isFinished()
            && cache.state() != AudioStreamerCacheFile::Failed)
            cache.startWorkWithPosition(at(), false);
        for (;;) {
            const auto bytes = cache.dataWithPosition(at(), 65536);
            if (bytes.empty())
                break;
            got.insert(got.end(), bytes.begin(), bytes.end());
        }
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
    std::mt19937 random(seed);
    fnd::Data bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

FileServer::FileServer(fnd::Data file)
    : m_file(std::make_shared<const fnd::Data>(std::move(file)))
{
    m_server.get("/file.mp3", [this](const httplib::Request& request, httplib::Response& response) {
        Reply reply;
        std::shared_ptr<const fnd::Data> file;
        std::string modified;
        const std::string rangeHeader = request.has_header("Range") ? request.get_header_value("Range") : "";
        {
            std::lock_guard guard(m_lock);
            m_ranges.push_back(rangeHeader);
            if (!m_script.empty()) {
                reply = m_script.front();
                m_script.pop_front();
            }
            file = m_file;
            modified = m_lastModified;
        }
        const auto size = static_cast<std::int64_t>(file->size());
        response.set_header("Connection", "close");
        if (reply.kind == Reply::Status) {
            response.status = static_cast<int>(reply.bytes);
            response.set_content("<html><body>error</body></html>", "text/html");
            return;
        }
        response.set_header("Accept-Ranges", "bytes");
        response.set_header("Last-Modified", modified);
        std::int64_t first = 0;
        std::int64_t last = size - 1;
        const bool ranged = reply.kind != Reply::IgnoreRange && parseRange(rangeHeader, size, first, last);
        if (reply.kind == Reply::ShiftRange)
            first = std::min(first + reply.bytes, last);
        if (reply.kind == Reply::LongRange)
            last = std::min(last + reply.bytes, size - 1);
        if (ranged) {
            response.status = 206;
            const std::int64_t full = reply.kind == Reply::OtherSize ? size + 1 : size;
            response.set_header("Content-Range",
                "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(full));
        }
        const std::string type = reply.kind == Reply::Html ? "text/html" : "audio/mpeg";
        if (reply.kind == Reply::Huge) {
            response.set_content_provider(
                100u << 20, type, [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        const auto length = static_cast<std::size_t>(last - first + 1);
        const char* body = reinterpret_cast<const char*>(file->data()) + first;
        if (reply.kind == Reply::NoLength) {
            response.set_chunked_content_provider(
                type, [file, body, length](size_t offset, httplib::DataSink& sink) {
                    if (offset < length)
                        sink.write(body + offset, length - offset);
                    else
                        sink.done();
                    return true;
                });
            return;
        }
        const auto cut = static_cast<std::size_t>(std::max<std::int64_t>(reply.bytes, 0));
        if (reply.kind == Reply::Truncate || reply.kind == Reply::Stall || reply.kind == Reply::Drip) {
            response.set_content_provider(length, type,
                [this, file, body, length, cut, kind = reply.kind](
                    size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset < cut) {
                        sink.write(body + offset, std::min(cut, length) - offset);
                        return true;
                    }
                    if (kind == Reply::Truncate)
                        return false;
                    if (kind == Reply::Stall) {
                        m_server.gate("stall").pass();
                        return false;
                    }
                    if (!m_server.gate("drip").pass())
                        return false;
                    sink.write(body + offset, length - offset);
                    return true;
                });
            return;
        }
        response.set_content(body, length, type);
    });
    m_server.start();
}

FileServer::~FileServer()
{
    m_server.stop();
}

std::string FileServer::url() const
{
    return m_server.url("/file.mp3");
}

void FileServer::script(std::vector<Reply> replies)
{
    std::lock_guard guard(m_lock);
    m_script.assign(replies.begin(), replies.end());
}

void FileServer::setFile(fnd::Data file, std::string lastModified)
{
    std::lock_guard guard(m_lock);
    m_file = std::make_shared<const fnd::Data>(std::move(file));
    m_lastModified = std::move(lastModified);
}

std::vector<std::string> FileServer::ranges() const
{
    std::lock_guard guard(m_lock);
    return m_ranges;
}

} // namespace streamtest
