// The tests read the generated datas/ and write their scratch files where CTest runs them:
// in the build folder. Started by hand from anywhere else (the repository root, say), the
// test binary moves there first, so it finds the same files.
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

const bool inBuildFolder = [] {
    std::error_code ec;
    std::filesystem::current_path(TEST_BINARY_DIR, ec);
    if (ec)
        std::fprintf(stderr, "tests: cannot enter %s: %s\n", TEST_BINARY_DIR, ec.message().c_str());
    return !ec;
}();

} // namespace
