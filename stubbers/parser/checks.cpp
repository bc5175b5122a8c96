/*
 * Checks a completed interface for undefined names, names that differ only in case, broken
 * inheritance attributes and constants that do not fit their type, and prints what it finds to
 * standard error. A Checker lives for one call of check_interface, whose run method goes through
 * the checks in a fixed order. They all report through fail, which clears the one flag that run
 * returns. A failure does not stop the later checks, so a single run can report several problems.
 */
#include "checks.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "model_walk.h"
#include "support.h"

namespace tdf {
namespace {

// Borrows the interface and keeps a pointer to its filename, so the interface must outlive the
// checker and have its filename set beforehand.
class Checker {
 public:
  explicit Checker(Interface* interface) : interface_(interface), file_(interface->filename) {}

  bool run() {
    types();
    exceptions();
    inheritance(&Class::collectible, "collectible type", "non-collectible");
    inheritance(&Class::optional, "optional class", "non-optional");
    for_each<Constant>(interface_->constants, [&](Constant* constant) { this->constant(constant); });
    return passed_;
  }

 private:
  // The attribute lets the compiler check callers' arguments against the format. The hidden this
  // pointer counts as parameter 1, so the format is 2 and the first variadic argument 3.
  void fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    note_error();
    passed_ = false;
  }

  // Names that differ only in case would collide in generated code.
  template <class Record>
  void case_clashes(ItemList* records, const char* what) {
    // Tries every ordered pair, so the cost grows with the square of the list and a clash is
    // reported at both definitions: Foo and foo give one message at each line. Entries without a
    // defining line are left out.
    for_each<Record>(records, [&](Record* x) {
      if (x->def == 0) return;
      for_each<Record>(records, [&](Record* y) {
        if (y == x || y->def == 0) return;
        const char* a = x->name->base;
        const char* b = y->name->base;
        if (tev_strcasecmp(a, b) == 0 && std::strcmp(a, b) != 0)
          fail("%s:%ld:  %s \"%s\" redefined as \"%s\"\n", file_, static_cast<long>(x->def), what,
               b, a);
      });
    });
  }

  void types() {
    for_each<NamedType>(interface_->types, [&](NamedType* type) {
      // A def of 0 means that no declaration was reached. That is normal for builtins and for
      // references into another interface, so only the remaining types count as undefined.
      if (type->def != 0 || type->builtin || type->import_interface != nullptr) return;
      fail("%s:*:  undefined type \"%s\".\n", file_, type_name(type));
      // After the general message, one more for each use; Grammar::used recorded these lines while
      // parsing.
      for_each_line(type->refs, [&](long line) {
        fail("%s:%ld:  %s \"%s\".\n", file_, line, "undefined type", type_name(type));
      });
    });
    case_clashes<NamedType>(interface_->types, "type");
  }

  void exceptions() {
    for_each<Exception>(interface_->exceptions, [&](Exception* exception) {
      if (exception->def != 0 || exception->builtin || exception->import_interface != nullptr)
        return;
      fail("%s:  undefined exception %s\n", file_, exception_name(exception));
      // These lines were recorded by Grammar::raised.
      for_each_line(exception->refs, [&](long line) {
        fail("%s:%ld:  %s \"%s\".\n", file_, line, "undefined exception", exception_name(exception));
      });
    });
    case_clashes<Exception>(interface_->exceptions, "exception");
  }

  // Whether every object-type superclass of type, at any depth, has the attribute; aliases and
  // scoped references among the superclasses are not looked into.
  static bool superclasses_have(NamedType* type, std::int32_t Class::*attribute,
                                std::unordered_set<NamedType*>& entered) {
    bool all = true;
    for_each<NamedType>(class_object(type)->superclasses, [&](NamedType* super) {
      // The loop still visits the rest of the list after a failure, and testing all turns those
      // visits into no-ops.
      if (!all || type_kind(super) != kind_object) return;
      if (!(type_description(super)->object->*attribute))
        all = false;
      else if (entered.insert(super).second)
        all = superclasses_have(super, attribute, entered);
    });
    return all;
  }

  // A class without the attribute demands nothing of its superclasses. If A and B have it, A
  // inherits from B, and B from C which lacks it, then both A and B fail, as the walk from A
  // reaches C through B.
  void inheritance(std::int32_t Class::*attribute, const char* subtype, const char* lacking) {
    for_each<NamedType>(interface_->classes, [&](NamedType* type) {
      if (!(class_object(type)->*attribute)) return;
      std::unordered_set<NamedType*> entered;
      if (!superclasses_have(type, attribute, entered))
        fail("%s:%ld:  %s %s inherits from %s superclasses.\n", type_interface(type)->filename,
             static_cast<long>(type->def), subtype, type_name(type), lacking);
    });
  }

  void constant(Constant* constant) {
    const ConstantValue* value = constant->value;
    // A missing value becomes kind_invalid, which fails the kind tests below without the pointer
    // being followed.
    const TypeKind v = value != nullptr ? value->kind : kind_invalid;
    // Sign and magnitude are stored apart, so the magnitude alone cannot show a negative number. A
    // zero written with a minus sign also counts as negative.
    const bool negative = v == kind_integer && value->sign < 0;
    const std::uint32_t magnitude = v == kind_integer ? value->value : 0;
    const char* name = name_base_name(constant->name);
    const char* type = type_name(constant->type);
    const long line = constant->def;
    const auto complain = [&](const char* problem) {
      fail("%s:%ld:  %s: constants of type \"%s\" %s.\n", file_, line, name, type, problem);
    };

    switch (type_ur_kind(constant->type)) {
      case kind_byte:
      case kind_shortcardinal:
      case kind_cardinal:
      case kind_longcardinal:
        if (v != kind_integer) return complain("must have an associated integer value");
        if (negative) return complain("may not be negative");
        if (type_ur_kind(constant->type) == kind_byte && magnitude >= 256)
          return complain("must be less than 255");
        if (type_ur_kind(constant->type) == kind_shortcardinal && magnitude > 65535)
          return fail("%s:%ld:  %s: constants of type \"%s\" must be less than %lu.\n", file_,
                      line, name, type, 65535UL);
        return;
      case kind_boolean:
        if (v != kind_boolean) complain("must have an associated boolean value");
        return;
      case kind_shortinteger:
        return signed_constant(constant, -32768, 32767);
      case kind_integer:
        // A 32-bit INTEGER cannot hold every magnitude a constant may now be written with.
        return signed_constant(constant, INT32_MIN, INT32_MAX);
      case kind_longinteger:
        if (v != kind_integer) complain("must have an associated integer value");
        // Whatever an integer value can hold, from -4294967295 to 4294967295, is accepted.
        return;
      case kind_real:
      case kind_shortreal:
      case kind_longreal:
        // An integer literal will do for a real constant, so 3 is as good as 3.0.
        if (v != kind_real && v != kind_integer)
          complain("must have an associated real or integer value");
        return;
      case kind_sequence:
      case kind_enumeration:
        // Grammar::string_value gives string literals this kind. Whether the text suits the
        // particular sequence or enumeration is not tested here.
        if (v != kind_shortcharacter) complain("must have an associated string value");
        return;
      default:
        complain("not allowed");
    }
  }

  // Both bounds are inclusive.
  void signed_constant(Constant* constant, long low, long high) {
    const ConstantValue* value = constant->value;
    const char* name = name_base_name(constant->name);
    const char* type = type_name(constant->type);
    const long line = constant->def;
    if (value == nullptr || value->kind != kind_integer) {
      fail("%s:%ld:  %s: constants of type \"%s\" must have an associated integer value.\n", file_,
           line, name, type);
      return;
    }
    // Widening before negating keeps the result exact: a negative 2147483648 becomes INT32_MIN and
    // passes, while the positive one exceeds INT32_MAX and fails. Negating the unsigned value
    // itself would wrap around.
    const long long signed_value = value->sign < 0 ? -static_cast<long long>(value->value)
                                                   : static_cast<long long>(value->value);
    if (signed_value < low || signed_value > high)
      fail("%s:%ld:  %s: constants of type \"%s\" must be between %ld and %ld.\n", file_, line,
           name, type, low, high);
  }

  Interface* interface_;
  const char* file_;
  // Goes from true to false and never back.
  bool passed_ = true;
};

}  // namespace

bool check_interface(Interface* interface) { return Checker(interface).run(); }

}  // namespace tdf
