#!/bin/sh
# Fails, naming the files, when a C or C++ source differs from .clang-format.
# With --fix, rewrites them instead.
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files 'src/*' 'tools/*' 'tests/*' 'bench/*' 'fuzz/*' 'web/*' |
    grep -E '\.(c|cc|cpp|h|hpp)$')
if [ "${1:-}" = "--fix" ]; then
    # shellcheck disable=SC2086
    clang-format -i $files
    exit 0
fi
bad=""
for f in $files; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad="$bad $f"
done
if [ -n "$bad" ]; then
    echo "format: these differ from .clang-format (scripts/check_format.sh --fix rewrites them):" >&2
    for f in $bad; do echo "  $f" >&2; done
    exit 1
fi
echo "format: $(echo "$files" | wc -l) files follow .clang-format" >&2
