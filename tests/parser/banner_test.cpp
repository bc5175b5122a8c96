#include <gtest/gtest.h>
TEST(Banner, Placeholder) {}
