// The unzip of the update package, in a sandbox that ends the run on any change outside its folder: an
// archive unpacks completely or leaves the earlier folder as it was, and never makes a link or writes
// beside the target.

#include "FileGuard.h"
#include "FuzzCheck.h"

#include "foundation/Archive.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string& sandbox()
{
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "fuzz-unzip-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path root = sandbox();
    const fs::path out = root / "out";
    const fs::path target = out / "update";
    fs::remove_all(out);
    fs::create_directories(target);
    std::ofstream(target / "old.txt") << "old";
    std::ofstream(root / "in.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    fuzzguard::changeOnlyUnder(out.string());
    const auto result
        = fnd::archive::unzip((root / "in.zip").string(), target.string(), {64, 1ULL << 20, 4ULL << 20});
    fuzzguard::touchAnything();

    RT_FUZZ_CHECK(namesIn(out) == std::vector<std::string> {"update"});
    if (result != fnd::archive::UnzipResult::Unpacked) {
        RT_FUZZ_CHECK(namesIn(target) == std::vector<std::string> {"old.txt"});
        RT_FUZZ_CHECK(readAll(target / "old.txt") == "old");
        return 0;
    }
    for (const auto& entry : fs::recursive_directory_iterator(target))
        RT_FUZZ_CHECK(entry.is_regular_file() || (entry.is_directory() && !entry.is_symlink()));
    return 0;
}
