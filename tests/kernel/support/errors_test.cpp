#include <gtest/gtest.h>

#include "tevkern.h"

TEST(Placeholder, Links) {
  EXPECT_EQ(tev_GetErrorTypeDetails(45), &tev_ETS_CantCondition);
}
