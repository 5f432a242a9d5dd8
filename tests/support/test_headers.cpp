// The compile that makes the tests' precompiled header (CMakeLists.txt).
