# Test sources left out of the Windows test build, each for what it needs of Linux.
set(LINUX_ONLY_TESTS)
