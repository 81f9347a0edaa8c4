/*
 * Maps the show's own "datas/..." names to the folder that holds its data, looked for in the
 * current folder, then beside the executable, then in a share folder under the executable's
 * parent. The search runs on the first prefixed lookup only, and its answer is kept for the run;
 * names without the prefix pass through untouched.
 */
#include "platform/data_folder.h"

#include "platform/files.h"

#include <cstdio>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataPrefix = "datas/";

std::optional<fs::path> dataRoot; // decided on the first lookup, kept for the run

// A file-system error, such as no permission, counts as no data, since the error_code overload
// reports instead of throwing.
bool holdsData(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder / "datas", ec);
}

} // namespace

fs::path findDataRoot(const fs::path& currentFolder, const fs::path& executableFolder) {
    if (holdsData(currentFolder))
        return currentFolder;
    // With no executable folder, the remaining candidates would be relative to the current folder,
    // which was just searched.
    if (executableFolder.empty())
        return {};
    if (holdsData(executableFolder))
        return executableFolder;
    const fs::path shared = executableFolder.parent_path() / "share" / "zavudoze";
    if (holdsData(shared))
        return shared.lexically_normal();
    return {};
}

std::string dataPath(const std::string& name) {
    // rfind at position 0 tests only the prefix: "datas/pool.3ds" goes on, while "x/datas/a" is
    // returned as typed.
    if (name.rfind(kDataPrefix, 0) != 0)
        return name;
    if (!dataRoot) {
        std::error_code ec;
        const fs::path here = fs::current_path(ec);
        const fs::path exeFolder = programFolder();
        const fs::path found = findDataRoot(ec ? fs::path(".") : here, exeFolder);
        if (found.empty()) {
            std::fprintf(stderr,
                         "data: no datas/ folder in the current folder, beside the program "
                         "(%s) or in %s\n",
                         exeFolder.string().c_str(),
                         (exeFolder.parent_path() / "share" / "zavudoze").string().c_str());
            // An empty root makes every later lookup return the name unchanged, so the message is
            // printed once.
            dataRoot = fs::path();
        } else if (!ec && found == here) {
            dataRoot = fs::path(); // relative, as the show always named its files
        } else {
            dataRoot = found;
        }
    }
    // With a root of /opt/show, "datas/pool.3ds" becomes "/opt/show/datas/pool.3ds".
    return dataRoot->empty() ? name : (*dataRoot / name).string();
}
