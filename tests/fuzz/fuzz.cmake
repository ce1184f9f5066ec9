# libFuzzer build of the fuzz targets (scripts/fuzz.sh configures build/fuzz with
# clang and SWAPEM_FUZZ=ON). Every source of the build gets the fuzzer's
# coverage and the address and undefined-behaviour sanitizers; each target is
# one executable made of the shared target sources and the libFuzzer entry.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

set(SWAPEM_FUZZ_TARGETS Container Chunks DSText Buffer ByteStream SavedState Bytecode LoadGame Image Text SaveGame
    Recording Ogg Wave Debugger Services Assets Net GameFiles DSMap
    Font)
file(GLOB SWAPEM_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Fuzz_*.cpp)
# The target of the game's own files runs the game through the tests' harness.
find_package(GTest REQUIRED)
foreach(target ${SWAPEM_FUZZ_TARGETS})
  add_executable(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/FuzzMain.cpp ${SWAPEM_FUZZ_SOURCES}
                 ${CMAKE_CURRENT_LIST_DIR}/../game/GameHarness.cpp ${CMAKE_CURRENT_LIST_DIR}/../support/Test_Picture.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/../vm/VmAssembler.cpp)
  target_compile_definitions(fuzz_${target} PRIVATE SWAPEM_FUZZ_TARGET=Fuzz_${target})
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${target} PRIVATE runner gamedata_writer game swapem_description GTest::gtest)
  target_include_directories(fuzz_${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
  target_compile_definitions(fuzz_${target} PRIVATE SWAPEM_BIN_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(fuzz_${target} swapem_data_files)
endforeach()
