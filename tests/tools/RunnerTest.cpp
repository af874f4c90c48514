// The runner as a new user meets it: what a failed step says against peers that refuse, stall or answer
// garbage, and how it treats the device root it is given.

#include "ServiceTestSupport.h"

#include "foundation/Files.h"
#include "foundation/PropertyList.h"

#include "support/TemporaryFolder.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace cattest {
namespace {

namespace files = fnd::files;

// The path is relative to the build folder: ChildProcess puts RT_BUILD_DIR and a slash in front of
// it.
const char* const kRunner = "tools/phone/phone";

// GoogleTest builds a new fixture for each test, so no test sees another's device root. The device
// folder itself is only named here; a test hands the runner a path that does not exist yet.
class RunnerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no runner is started with a
    // path inside an invalid folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // The stored ServiceAddress of the device root.
    std::string storedAddress() const
    {
        // This reads the file from disk instead of asking the runner, so it shows what outlived
        // the process. An unreadable file gives an empty string, which equals none of the expected
        // addresses.
        const auto settings = fnd::plist::readFile(device + "/Settings.plist");
        return settings ? (*settings)["ServiceAddress"].stringValue() : std::string();
    }

    // The order of these three members matters: they are initialised from top to bottom, and each
    // path is built from the member above it.
    const support::TemporaryFolder folder {"runner-test"};
    const std::string dir {folder.path()};
    const std::string device {dir + "/device"};
};

// A loopback port on which nothing listens.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets the system choose a free one at bind; getsockname then reads
    // the choice back. Without a call to listen, a connection to it is refused.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is kept in network byte order. Port 8080 is stored as the bytes 1F 90, which a
    // little-endian machine would read as 36895 without the conversion.
    return ntohs(address.sin_port);
}

TEST_F(RunnerTest, AFailedStepSaysWhyInOneLine)
{
    struct Case {
        const char* what;
        bool serve; // false: nothing listens on the port
        const char* fault; // on check_in
        const char* key; // the service's request-hash key; empty: the shared one
        // This is a fragment to look for, not the whole output, so a row may stop in mid-line, as
        // the one ending in "[{" does.
        std::string said; // {port} stands for the service's port
    };
    const Case cases[] = {
        {"refused", false, "", "",
            "  check in: FAILED (connection refused by 127.0.0.1:{port})\n"
            "  log in (type 1): not tried (the service cannot be reached)\n"},
        {"HTTP status", true, "status:500", "", "  check in: FAILED (HTTP status 500)\n"},
        {"not JSON", true, "notjson", "",
            "  check in: FAILED (the reply is not JSON: <html><body><h1>502 Bad "
            "Gateway</h1></body></html>)\n"},
        {"not an object", true, "array", "", "  check in: FAILED (the reply is JSON but not an object: [{"},
        {"the service's code", true, "code:5", "", "  check in: FAILED (code 5, 服务暂时不可用)\n"},
        {"signature", true, "", "other",
            "  check in: FAILED (HTTP status 403: the service refused the request's signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        catsvc::Options options;
        options.hashKey = c.key;
        // The service is built anew for each row because the hash key is an option handed over at
        // construction.
        catsvc::CatalogueService service(options);
        int port = closedPort();
        if (c.serve) {
            ASSERT_TRUE(service.start());
            if (*c.fault)
                service.setFault("check_in", *catsvc::parseFault(c.fault));
            // The service's own port replaces the closed one only when the row serves; the
            // "refused" row keeps the port nobody listens on.
            port = service.port();
        }
        // Each row starts without a device root, so nothing stored by the row before can change
        // what is said.
        std::filesystem::remove_all(device);
        ChildProcess runner(
            kRunner, {"--device", device, "--service", "http://127.0.0.1:" + std::to_string(port), "smoke"});
        // This has to come before the checks on out(): exitStatus reads both pipes to their end,
        // and only then is the output complete.
        EXPECT_EQ(runner.exitStatus(), 1);
        std::string said = c.said;
        if (const auto at = said.find("{port}"); at != std::string::npos)
            said.replace(at, 6, std::to_string(port));
        EXPECT_NE(runner.out().find(said), std::string::npos) << runner.out();
        EXPECT_NE(runner.out().find("smoke: a step failed"), std::string::npos);
    }
}

TEST_F(RunnerTest, APeerThatNeverAnswersShowsTheStepWaiting)
{
    catsvc::CatalogueService service;
    ASSERT_TRUE(service.start());
    service.setFault("check_in", *catsvc::parseFault("stall:0"));
    const std::string address = service.baseAddress();
    ChildProcess runner(kRunner, {"--device", device, "--service", address, "smoke"});
    // waitForOutput gives up after 20 s, less than the 30 s named in the line, so a match proves
    // that the line appears while the request is still waiting.
    EXPECT_TRUE(runner.waitForOutput(
        "  check in: waiting for " + address + " (the request gives up after 30 s without an answer)\n"))
        << runner.out();
    // The runner is ended here because it would otherwise sit out its 30 s. The held request on
    // the service's side is let go afterwards.
    runner.terminate();
    service.releaseStalls();
}

TEST_F(RunnerTest, TheWholeRoadSucceedsAgainstTheService)
{
    catsvc::CatalogueService service;
    ASSERT_TRUE(service.start());
    ChildProcess runner(kRunner, {"--device", device, "--service", service.baseAddress(), "smoke"});
    EXPECT_EQ(runner.exitStatus(), 0) << runner.out() << runner.err();
    EXPECT_NE(runner.out().find("smoke: every step succeeded"), std::string::npos) << runner.out();
    EXPECT_NE(runner.out().find("ServiceAddress = " + service.baseAddress() + " (this run only)"),
        std::string::npos);
    // The address was for that run: the device keeps its own.
    EXPECT_EQ(storedAddress(), "http://127.0.0.1:8808");
}

TEST_F(RunnerTest, AHeadlessStartOpensNeitherTheMediaLibrariesNorTheWindowLibrary)
{
    // They load on first use: a start that plays nothing and shows no window does without them.
    catsvc::CatalogueService service;
    ASSERT_TRUE(service.start());
    const std::string script = dir + "/wait.drive";
    ASSERT_TRUE(files::write(script, std::string("wait 0.5\n")));
    ChildProcess runner(kRunner, {"--device", device, "--service", service.baseAddress(), "drive", script});
    // The script's line in the output shows that the start is over, and the half-second wait keeps
    // the process alive while its mappings are read.
    ASSERT_TRUE(runner.waitForOutput("wait 0.5\n")) << runner.out() << runner.err();
    std::ostringstream maps;
    // Linux lists the files mapped into a process here, shared libraries included. The entry
    // vanishes once the child is reaped, so exitStatus has to come after this read.
    maps << std::ifstream("/proc/" + std::to_string(runner.pid()) + "/maps").rdbuf();
    EXPECT_NE(maps.str().find("libcairo"), std::string::npos)
        << "the drawing library is there from the start";
    // The names carry no suffix, so a library is found whatever version number its file name ends
    // in.
    for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswresample", "libSDL2"})
        EXPECT_EQ(maps.str().find(library), std::string::npos) << library;
    EXPECT_EQ(runner.exitStatus(), 0) << runner.out() << runner.err();
}

TEST_F(RunnerTest, TheServiceAddressIsStoredOnlyWhenAskedTo)
{
    // "tones" opens the device, prints what it holds and ends (without a command the application would run).
    ChildProcess save(kRunner, {"--device", device, "--save-service", "http://127.0.0.1:1234", "tones"});
    EXPECT_EQ(save.exitStatus(), 0) << save.err();
    EXPECT_EQ(storedAddress(), "http://127.0.0.1:1234");
    // A second address, different from the stored one, shows both that --service is not saved and
    // that it does not reset what --save-service wrote.
    ChildProcess once(kRunner, {"--device", device, "--service", "http://127.0.0.1:5678", "tones"});
    EXPECT_EQ(once.exitStatus(), 0) << once.err();
    EXPECT_EQ(storedAddress(), "http://127.0.0.1:1234");
}

TEST_F(RunnerTest, AFolderThatIsNoDeviceRootIsRefused)
{
    ASSERT_TRUE(files::createDirectories(dir + "/photos"));
    ASSERT_TRUE(files::write(dir + "/photos/holiday.jpg", std::string("jpeg")));
    ChildProcess runner(kRunner, {"--device", dir + "/photos", "tones"});
    // Status 2 sets a refused device root apart from status 1, which a failed step gives.
    EXPECT_EQ(runner.exitStatus(), 2);
    EXPECT_NE(runner.err().find("is neither empty nor a device root"), std::string::npos) << runner.err();
    // The exact list shows that the refusal came before anything was written into the foreign
    // folder.
    EXPECT_EQ(files::list(dir + "/photos"), std::vector<std::string> {"holiday.jpg"});

    // The usage says what a device root is.
    ChildProcess help(kRunner, {"--help"});
    EXPECT_EQ(help.exitStatus(), 0);
    EXPECT_NE(help.out().find("A device root is a folder this runner made"), std::string::npos);
}

TEST_F(RunnerTest, ASoundRootGivenByARelativePathIsNotTakenForDamaged)
{
    // The path is relative to this process's working directory. The child inherits that directory,
    // so both mean the same folder.
    const std::string relative = std::filesystem::relative(device).string();
    ASSERT_FALSE(relative.empty() || relative.front() == '/');
    ChildProcess made(kRunner, {"--device", relative, "tones"});
    ASSERT_EQ(made.exitStatus(), 0) << made.err();
    // The first run makes the root and the second finds it already there; only the second can
    // mistake sound settings for damaged ones.
    ChildProcess again(kRunner, {"--device", relative, "tones"});
    EXPECT_EQ(again.exitStatus(), 0) << again.err();
    EXPECT_EQ(again.err().find("damaged"), std::string::npos) << again.err();
    EXPECT_FALSE(files::exists(device + "/Settings.plist.bad"));
}

TEST_F(RunnerTest, ADamagedSettingsFileIsKeptAsideAndReported)
{
    // One case is a property list cut off in the middle, the other an empty file. The trace shows
    // their sizes, 24 and 0.
    for (const std::string& damage : {std::string("<plist><dict><key>broken"), std::string()}) {
        SCOPED_TRACE(damage.size());
        ChildProcess made(kRunner, {"--device", device, "tones"});
        ASSERT_EQ(made.exitStatus(), 0) << made.err();
        ASSERT_TRUE(files::write(device + "/Settings.plist", damage));
        ChildProcess runner(kRunner, {"--device", device, "tones"});
        EXPECT_EQ(runner.exitStatus(), 0) << runner.err();
        EXPECT_NE(runner.err().find("Settings.plist is damaged or empty; it is kept as Settings.plist.bad"),
            std::string::npos)
            << runner.err();
        // readText gives an optional, so a missing file does not equal the empty damage. In the
        // second round this also shows that the older .bad file was replaced.
        EXPECT_EQ(files::readText(device + "/Settings.plist.bad"), damage);
        // After the damage the runner is back at its default address, stored in a settings file
        // that can be read again.
        EXPECT_EQ(storedAddress(), "http://127.0.0.1:8808");
    }
}

} // namespace
} // namespace cattest
