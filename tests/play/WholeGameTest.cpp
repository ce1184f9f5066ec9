// The whole game played by the swapem program from a recording.
#include <gtest/gtest.h>
