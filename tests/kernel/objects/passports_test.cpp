// Identity types, identities and passports.

#include <gtest/gtest.h>

#include <string>

#include "tevkern.h"

namespace {

int freed_count = 0;

void count_free(tev_IdentityInfo, tev_Error* err) {
  ++freed_count;
  TEV_CLER(*err);
}

tev_IdentityInfo owned_identity(tev_IdentityType type) {
  auto* identity = static_cast<tev_IdentityInfo>(tev_malloc(sizeof(tev_IdentityInfo_s)));
  *identity = {type, true, nullptr};
  return identity;
}

TEST(IdentityTypes, NamesAreUniqueAndTheRegistryHoldsTen) {
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_EQ(tev_FindIdentityTypeByName("ConnectionIdentity", &err), &tev_ConnectionIdentity_s);
  EXPECT_EQ(tev_FindIdentityTypeByName("Nobody", &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_success);

  _tev_IdentityType_s again = tev_NoIdentity_s;
  EXPECT_FALSE(tev_RegisterIdentityType(&again, &err));
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 24u);

  static std::string names[8];
  static _tev_IdentityType_s types[8];
  int registered = 0;
  for (int i = 0; i < 8; ++i) {
    names[i] = "Extra" + std::to_string(i);
    types[i] = {names[i].c_str(), nullptr, nullptr, count_free, nullptr, nullptr};
    if (!tev_RegisterIdentityType(&types[i], &err)) break;
    ++registered;
  }
  EXPECT_EQ(registered, 7);  // three are preloaded
  EXPECT_EQ(err.type, tev_ErrorType_imp_limit);
  EXPECT_EQ(err.members.imp_limit.minor, 4u);
  EXPECT_EQ(tev_FindIdentityTypeByName("Extra6", &err), &types[6]);
}

TEST(Identities, StringFormsNeedRoomForTheirTerminator) {
  char peer[] = "10.0.0.1:9";  // ten characters
  tev_IdentityInfo_s connection = {&tev_ConnectionIdentity_s, false, peer};
  tev_Error err = TEV_INIT_NO_ERR;
  char buffer[64];
  EXPECT_EQ(tev_ConnectionIdentity_s.it_stringForm(&connection, buffer, 10, &err), 11u);
  EXPECT_EQ(err.members.bad_param.minor, 19u);
  EXPECT_EQ(tev_ConnectionIdentity_s.it_stringForm(&connection, buffer, 11, &err), 10u);
  EXPECT_STREQ(buffer, peer);

  tev_shortcardinal gids[] = {4, 24};
  char machine[] = "wks";
  tev_SunRPCUnixCredentials unix_ids = {7, 65535, machine, 2, gids};
  tev_IdentityInfo_s unix_identity = {&tev_SunRPCAuthUnixIdentity_s, false, &unix_ids};
  EXPECT_EQ(tev_SunRPCAuthUnixIdentity_s.it_stringForm(&unix_identity, buffer, 17, &err), 18u);
  EXPECT_EQ(tev_SunRPCAuthUnixIdentity_s.it_stringForm(&unix_identity, buffer, 18, &err), 17u);
  EXPECT_STREQ(buffer, "[00007,65535]@wks");

  tev_IdentityInfo copy = tev_CopyIdentity(&unix_identity, &err);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->ii_owned);
  const auto* copied = static_cast<tev_SunRPCUnixCredentials*>(copy->ii_info);
  EXPECT_NE(copied, &unix_ids);
  EXPECT_STREQ(copied->machine_name, "wks");
  EXPECT_EQ(copied->gids[1], 24);
  copy->ii_type->it_freeData(copy, &err);
  tev_free(copy);

  tev_byte* bytes = nullptr;
  tev_cardinal length = 0;
  EXPECT_FALSE(tev_PickleIdentity(&connection, &bytes, &length, &err));
  EXPECT_EQ(err.type, tev_ErrorType_success);
  EXPECT_EQ(tev_UnpickleIdentity(&tev_ConnectionIdentity_s, bytes, 0, &err), nullptr);
}

TEST(Passports, DestroyingFreesOnlyTheOwnedIdentities) {
  static _tev_IdentityType_s counted = {"Counted", nullptr, nullptr, count_free, nullptr, nullptr};
  tev_Error err = TEV_INIT_NO_ERR;
  tev_IdentityInfo_s borrowed = {&tev_ConnectionIdentity_s, false, nullptr};
  tev_Passport passport = tev_CreatePassport(&borrowed, &err);
  ASSERT_NE(passport, nullptr);
  tev_IdentityInfo first = owned_identity(&counted);
  tev_IdentityInfo second = owned_identity(&counted);
  EXPECT_TRUE(tev_AddIdentity(passport, first, &err));
  EXPECT_TRUE(tev_AddIdentity(passport, second, &err));
  EXPECT_EQ(tev_FindIdentity(passport, &counted), first);
  EXPECT_EQ(tev_FindIdentity(passport, &tev_ConnectionIdentity_s), &borrowed);
  EXPECT_EQ(tev_FindIdentity(passport, &tev_NoIdentity_s), nullptr);
  freed_count = 0;
  EXPECT_TRUE(tev_DestroyPassport(passport, &err));
  EXPECT_EQ(freed_count, 2);
}

}  // namespace
