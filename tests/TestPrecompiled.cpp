// The unit that makes the test binaries' shared precompiled header (tests/CMakeLists.txt, test_pch):
// the header is its product, the unit itself holds nothing.
