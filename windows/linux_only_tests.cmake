# Test sources left out of the Windows test build, each for what it needs of Linux: the
# readers' cases of FIFOs and other file kinds (mkfifo, mkdtemp), the mesh inspector's runs
# of the program as a child (fork, waitpid), the 3DS reader's memory limit (setrlimit) and
# the second exit signal's cases (fork, waitpid). The code they test is the same on Windows
# but for the file access and the signals, which the show's own runs under wine go through.
set(LINUX_ONLY_TESTS asc_mesh_test.cpp exit_signals_test.cpp mesh_info_test.cpp model_3ds_test.cpp)
