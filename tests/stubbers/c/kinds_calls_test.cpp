// Calls through the generated stubs of the interface with every kind to a server of the same
// stubs in another process, over Sun RPC, record marking and TCP on 127.0.0.1.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "../../runtime/c/server_child.hh"
#include "kinds.h"
#include "kinds_server.h"

extern "C" void kinds_write_handle(int fd, const char* handle) {
  const std::string line = std::string(handle ? handle : "") + "\n";
  (void)!write(fd, line.data(), line.size());
}

namespace {

struct Diamond : testing::Test {
  crun_test::ServerChild server{kinds_serve};
  CORBA_Environment env{};
  std::string diamond_handle, canvas_handle;
  kinds_Diamond diamond = nullptr;
  shapes_Canvas canvas = nullptr;

  void SetUp() override {
    const std::string& handles = server.handle();
    const size_t space = handles.find(' ');
    ASSERT_NE(space, std::string::npos) << handles;
    diamond_handle = handles.substr(0, space);
    canvas_handle = handles.substr(space + 1);
    ASSERT_EQ(diamond_handle.rfind("tev:", 0), 0u) << handles;
    kinds__Initialize();
    diamond = kinds_Diamond__CreateFromSBH(diamond_handle.data(), &env);
    ASSERT_TRUE(TEV_C_SUCCESSFUL(&env));
    ASSERT_NE(diamond, nullptr);
    canvas = shapes_Canvas__CreateFromSBH(canvas_handle.data(), &env);
    ASSERT_TRUE(TEV_C_SUCCESSFUL(&env));
    ASSERT_NE(canvas, nullptr);
  }

  tev_longinteger scalars(CORBA_short a, CORBA_long i, kinds_Colour c, kinds_Colour* oc,
                          kinds_Colour* ic, CORBA_float* ig, CORBA_char* oj) {
    return kinds_Diamond_scalars(diamond, 200, tev_TRUE, 0x263a, 'j', a, i,
                                 tev_longinteger{1} << 40, 60000, 4000000000u,
                                 tev_longcardinal{1} << 50, 2.0, 0.5f, c, oc, ic, ig, oj, &env);
  }
};

TEST_F(Diamond, ScalarsOfEveryWidthArriveInEveryRole) {
  kinds_Colour oc = kinds_red, ic = kinds_red;
  CORBA_float ig = 1.25f;
  CORBA_char oj = 0;
  const tev_longinteger result = scalars(-3, 7, kinds_green, &oc, &ic, &ig, &oj);
  ASSERT_TRUE(TEV_C_SUCCESSFUL(&env)) << CORBA_exception_id(&env);
  EXPECT_EQ(result, (tev_longinteger{1} << 40) + 7 - 3 + 200 + 1000 + 0x263a + 60000 +
                        4000000000LL + (tev_longinteger{1} << 50) + 2);
  EXPECT_EQ(oc, kinds_green);
  EXPECT_EQ(ic, kinds_blue);
  EXPECT_EQ(ig, 3.0f);
  EXPECT_EQ(oj, 'k');
}

TEST_F(Diamond, ExceptionsArriveWithTheirValuesOrWithout) {
  kinds_Colour oc = kinds_red, ic = kinds_red;
  CORBA_float ig = 0;
  CORBA_char oj = 0;
  (void)scalars(-3, 0, kinds_green, &oc, &ic, &ig, &oj);
  ASSERT_EQ(env._major, tev_cardinal{TEV_C_USER_EXCEPTION});
  EXPECT_EQ(CORBA_exception_id(&env), ex_kinds_Small);
  EXPECT_EQ(*static_cast<CORBA_short*>(CORBA_exception_value(&env)), -3);
  CORBA_exception_free(&env);

  (void)scalars(1, 1, kinds_blue, &oc, &ic, &ig, &oj);
  ASSERT_EQ(env._major, tev_cardinal{TEV_C_USER_EXCEPTION});
  EXPECT_EQ(CORBA_exception_id(&env), ex_kinds_Hue);
  EXPECT_EQ(*static_cast<kinds_Colour*>(CORBA_exception_value(&env)), kinds_blue);
  CORBA_exception_free(&env);

  kinds_Cell x{}, z{};
  kinds_Cell* y = nullptr;
  x.label = const_cast<char*>("why");
  z.label = const_cast<char*>("");
  kinds_Cell* result = kinds_Left_left(diamond, &x, &y, &z, &env);
  ASSERT_EQ(env._major, tev_cardinal{TEV_C_USER_EXCEPTION});
  EXPECT_EQ(CORBA_exception_id(&env), ex_kinds_Plain);
  EXPECT_EQ(CORBA_exception_value(&env), nullptr);
  EXPECT_EQ(result, nullptr);
  CORBA_exception_free(&env);

  x._int = 5;
  (void)kinds_Left_left(diamond, &x, &y, &z, &env);
  ASSERT_EQ(env._major, tev_cardinal{TEV_C_USER_EXCEPTION});
  EXPECT_EQ(CORBA_exception_id(&env), ex_kinds_Detail);
  const auto* detail = static_cast<kinds_Cell*>(CORBA_exception_value(&env));
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->_int, -5);
  EXPECT_STREQ(detail->label, "why");
  CORBA_exception_free(&env);
}

TEST_F(Diamond, AnObjectExceptionValueIsTheObject) {
  kinds_Left o = nullptr;
  kinds_Right io = diamond;
  (void)kinds_Diamond_objects(diamond, diamond, &o, &io, canvas, &env);
  ASSERT_EQ(env._major, tev_cardinal{TEV_C_USER_EXCEPTION}) << CORBA_exception_id(&env);
  EXPECT_EQ(CORBA_exception_id(&env), ex_kinds_Culprit);
  EXPECT_EQ(env.freeRoutine, &_TEV_C_FreeObjectValue);
  auto culprit = static_cast<kinds_Base>(CORBA_exception_value(&env));
  ASSERT_NE(culprit, nullptr);
  EXPECT_STREQ(TEV_C_SBHOfObject(culprit), diamond_handle.c_str());
  CORBA_exception_free(&env);

  // The server is still there: raising its own object freed nothing on its side.
  kinds_Text name = kinds_Base_name(diamond, &env);
  ASSERT_TRUE(TEV_C_SUCCESSFUL(&env));
  EXPECT_STREQ(name, "diamond");
  CORBA_free(name);
}

}  // namespace
