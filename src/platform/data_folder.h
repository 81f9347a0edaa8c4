// Where the show's own files ("datas/...") are: the current folder's datas/ first (the
// build folder), then datas/ beside the executable, then ../share/zavudoze/datas beside it
// (an installed copy). Paths the viewer types are never looked up here: they keep meaning
// the current folder. Main thread.
#pragma once

#include <filesystem>
#include <string>

// `name` ("datas/pool.3ds") in the folder the show found its data in; unchanged (so it is
// looked for, and named in messages, in the current folder) when none has it.
std::string dataPath(const std::string& name);

// The folder holding datas/ among the three places, given the current folder and the
// executable's folder; empty when none of them has a datas/ folder.
std::filesystem::path findDataRoot(const std::filesystem::path& currentFolder,
                                   const std::filesystem::path& executableFolder);
