#include <gtest/gtest.h>
TEST(P, N) {}
