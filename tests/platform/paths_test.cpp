/*
 * Checks that the directory found from a code address inside the program equals the path in
 * /proc/self/exe cut at its last slash.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

#include "platform_paths.h"

TEST(DirectoryOfCode, IsTheDirectoryOfTheRunningProgram) {
  char self[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string expected(self);
  expected.erase(expected.rfind('/'));
  EXPECT_EQ(plat::directory_of_code(reinterpret_cast<const void*>(&plat::directory_of_code)),
            expected);
}
