// The carrier of the shell tests' shared precompiled header (tests/CMakeLists.txt); it tests nothing.
#include <gtest/gtest.h>
