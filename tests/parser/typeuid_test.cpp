// Type ids of parsed interfaces against canonical texts written out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "parser_fixture.h"
#include "uid_encoding.h"

namespace {

using parser_test::Directory;
using parser_test::interface_named;
using parser_test::type_named;

// Compares the id ParseFile stored in a type with the hash of a canonical text written by hand. A
// mismatch shows only two hashes, so the text itself has to be compared through the verbose trace
// tested at the end.
class TypeIds : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TEVPATH");
    directory_.enter();
  }

  // Parses the files written so far, starting with name, and returns the interface name.
  Interface* parse(const char* name) {
    ItemList* interfaces = ParseFile(name);
    // Records the failure but goes on, so callers still have to check for NULL before they use the
    // result.
    EXPECT_NE(interfaces, nullptr) << name;
    return interfaces ? interface_named(interfaces, name) : nullptr;
  }

  // The text is hashed as it stands, so each blank counts, even the doubled ones in some of the
  // texts below.
  static std::string id_of(const char* canonical_text) {
    return tdf::uid_of_canonical_text(canonical_text);
  }

  Directory directory_;
};

// Node is written out once as the whole object; where Child returns it, the text has just
// tree.Node, which ends the recursion. Of the exceptions, Bad carries its type and Empty has none
// to write.
TEST_F(TypeIds, RecursiveObjectTypeWithExceptionsWritesItselfByFullNameInside) {
  directory_.write("tree.tdf", R"(INTERFACE tree;
EXCEPTION Empty;
EXCEPTION Bad : INTEGER;
TYPE Node = OBJECT METHODS
    Child (IN which : CARDINAL) : Node RAISES Empty, Bad END,
    Prune ()
  END;
)");
  Interface* tree = parse("tree");
  ASSERT_NE(tree, nullptr);
  // id_of returns a std::string, so EXPECT_EQ compares characters here, not addresses.
  EXPECT_EQ(type_named(tree, "Node")->uid,
            id_of("(object (attributes) (metatype \"TEV-noncollectible\") Node tev_no_brand tree "
                  "tev_no_interface_brand notsingleton notoptional notcollectible notclosure "
                  "(supertypes) (methods (method Child synchronous volatile (in notsibling "
                  "(cardinal)) tree.Node (Empty tev_no_interface_brand) (Bad "
                  "tev_no_interface_brand (integer)))(method Prune synchronous volatile "
                  "noreturntype)))"));
}

// The default arm's boolean comes first, in full, and when its turn comes among the arms it is
// written by name as tev.boolean. The same holds for cardinal, already written as the tag type.
// With OTHERS and no default arm, closed becomes openended nodefault.
TEST_F(TypeIds, UnionWithDefaultArmWritesThatArmFirstAndAgainInItsPlace) {
  directory_.write("u.tdf", R"(INTERFACE u;
TYPE Pick = CARDINAL UNION
    small : BYTE = 1, 2 END,
    flag : BOOLEAN = DEFAULT,
    word : CARDINAL = 3 END
  END;
TYPE Wide = CARDINAL UNION a : BYTE = 4000000000 END END OTHERS;
)");
  Interface* u = parse("u");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(type_named(u, "Pick")->uid,
            id_of("(union (cardinal) closed  ((boolean)) ((byte) 1 2) (tev.boolean) "
                  "(tev.cardinal 3))"));
  // A case value beyond the signed 32-bit range keeps the id it had when values saturated.
  EXPECT_EQ(type_named(u, "Wide")->uid,
            id_of("(union (cardinal) openended nodefault ((byte) 2147483647))"));
}

// An alias leaves no trace in the text: P has the id of shapes.Point, and Screen's text speaks of
// Canvas.
TEST_F(TypeIds, TypesOfAnImportedBrandedInterfaceCarryItsBrand) {
  directory_.write("shapes.tdf", R"(INTERFACE shapes BRAND "acme.com";
TYPE Point = RECORD x : REAL, y : REAL END;
TYPE Pair = RECORD a : Point, b : Point END;
TYPE Canvas = OBJECT BRAND "v2" SINGLETON "sunrpc_2_0x31000400_1"
  METHODS Draw (IN p : Point) END;
)");
  directory_.write("user.tdf", R"(INTERFACE user IMPORTS shapes END;
TYPE P = shapes.Point;
TYPE Twice = SEQUENCE OF shapes.Pair LIMIT 8;
TYPE Screen = shapes.Canvas;
)");
  Interface* user = parse("user");
  ASSERT_NE(user, nullptr);
  // The second REAL is a repeat and so appears as tev.real.
  const std::string point = id_of("(record (supertype) (real) tev.real)");
  EXPECT_EQ(type_named(user, "P")->uid, point);
  EXPECT_EQ(type_named(GetInterface("shapes", nullptr), "Point")->uid, point);
  // In Pair, the first Point is written in full and the second by name, with the brand between
  // interface and type. The limit 8 closes the sequence.
  EXPECT_EQ(type_named(user, "Twice")->uid,
            id_of("(sequence (record (supertype) (record (supertype) (real) tev.real) "
                  "shapes|acme.com.Point) 8)"));
  // The brands of the type and of the interface replace the two placeholders for no brand, and the
  // singleton text also turns the metatype into sunrpc.
  EXPECT_EQ(type_named(user, "Screen")->uid,
            id_of("(object (attributes) (metatype \"sunrpc\") Canvas v2 shapes acme.com "
                  "sunrpc_2_0x31000400_1 notoptional notcollectible notclosure (supertypes) "
                  "(methods (method Draw synchronous volatile (in notsibling (record "
                  "(supertype) (real) tev.real)) noreturntype)))"));
}

TEST_F(TypeIds, BuiltInAliasSealedAndFlaggedTypes) {
  directory_.write("misc.tdf", R"(INTERFACE misc;
TYPE Count = INTEGER;
TYPE Sealed = OBJECT TYPEID "IDL:misc/Sealed:1.0";
TYPE Holder = RECORD s : Sealed, grid : Grid, next : MaybeHolder END;
TYPE MaybeHolder = OPTIONAL Holder;
TYPE Grid = ARRAY 3, 4 OF BYTE;
TYPE Maybe = OPTIONAL Count;
TYPE Colour = ENUMERATION red, green = 5, blue END;
TYPE Busy = OBJECT COLLECTIBLE METHODS
    ASYNCHRONOUS Poke (IN other : SIBLING Busy),
    FUNCTIONAL Get () : Colour
  END;
)");
  Interface* misc = parse("misc");
  ASSERT_NE(misc, nullptr);
  EXPECT_EQ(type_named(misc, "integer")->uid, id_of("(integer)"));
  EXPECT_EQ(type_named(misc, "Count")->uid, id_of("(integer)"));
  // An id given with TYPEID is taken over literally and not hashed. Within Holder, the text of a
  // sealed object consists of that id alone.
  EXPECT_STREQ(type_named(misc, "Sealed")->uid, "IDL:misc/Sealed:1.0");
  EXPECT_EQ(type_named(misc, "Grid")->uid, id_of("(array (byte) 3 4)"));
  EXPECT_EQ(type_named(misc, "Maybe")->uid, id_of("(optional (integer))"));
  // Only the names enter the text, so the value 5 of green has no effect on the id.
  EXPECT_EQ(type_named(misc, "Colour")->uid,
            id_of("(enumeration non-extensible (supertype) red green blue)"));
  // Busy uses the collectible metatype, and its own name inside Poke is scoped, as with Node
  // above. Colour is written in full because this text has not met it before.
  EXPECT_EQ(type_named(misc, "Busy")->uid,
            id_of("(object (attributes) (metatype \"TEV-collectible\") Busy tev_no_brand misc "
                  "tev_no_interface_brand notsingleton notoptional collectible notclosure "
                  "(supertypes) (methods (method Poke asynchronous  volatile (in  sibling "
                  "misc.Busy) noreturntype)(method Get synchronous functional (enumeration "
                  "non-extensible (supertype) red green blue))))"));
  // Holder is reached again through its own field and then written by name.
  EXPECT_EQ(type_named(misc, "Holder")->uid,
            id_of("(record (supertype) (sealed-object \"IDL:misc/Sealed:1.0\") (array (byte) 3 "
                  "4) (optional misc.Holder))"));
}

// ParseFile itself ends the process here, so an interface with such a type yields no model at all.
TEST(TypeIdsDeath, PipeTypesCannotBeWrittenAndEndTheProcess) {
  Directory directory;
  directory.enter();
  directory.write("p.tdf", "INTERFACE p;\nTYPE Feed = SOURCE OF BYTE;\n");
  EXPECT_EXIT(ParseFile("p"), ::testing::ExitedWithCode(1), "Undefined type:  p.Feed\n");
}

TEST(TypeIdsTrace, TheVerboseVariableTracesEveryDefinedTypeWithItsTextAndId) {
  Directory directory;
  directory.enter();
  directory.write("v.tdf", "INTERFACE v;\nTYPE R = RECORD a : INTEGER END;\nTYPE S = R;\n");
  // The variable is read once, so the trace is seen in a process of its own.
  EXPECT_EXIT(
      {
        setenv("TEV_TYPE_UID_VERBOSE", "1", 1);
        std::exit(ParseFile("v") == nullptr);
      },
      ::testing::ExitedWithCode(0),
      "figuring uid for <v\\.R> [0-9a-fx]+ \n"
      "  buffer is <\\(record \\(supertype\\) \\(integer\\)\\)>\n"
      "  uid is tev:[a-zA-Z0-9+-]{27}\n$");
}

}  // namespace
