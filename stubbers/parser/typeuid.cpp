/*
 * Derives the id of a type by writing its structure as one canonical text and encoding the digest
 * of that text. compute_type_uid first tries the cached id, then the target of an alias or import,
 * then an explicit repository id, and only after these builds the text. CanonicalText walks the
 * type graph and uses the types' marked fields to tell a first occurrence from a later one. It
 * leaves those marks set, so they must be cleared before each new text. Every character counts: a
 * changed word, order or blank changes the ids.
 */
#include "typeuid.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model.h"
#include "model_walk.h"
#include "uid_encoding.h"

namespace tdf {
namespace {

bool verbose() {
  // Read once at the first call; any value turns it on, even an empty one.
  static const bool on = std::getenv("TEV_TYPE_UID_VERBOSE") != nullptr;
  return on;
}

// I.T, I|B.T for a branded interface, tev.T for the built-in types; cached in the type's names.
const char* full_name(NamedType* type) {
  static constexpr const char* key = "parser:full";
  // The name is built once and kept with the type's name, so a later change of the brand is not
  // seen. Type Cell of interface kinds gives "kinds.Cell", or "kinds|v1.Cell" with brand v1.
  if (const char* cached = name_lang_name(type->name, key)) return cached;
  std::string text;
  if (type->builtin) {
    text = "tev";
  } else {
    text = interface_name(type->interface);
    if (type->interface->brand) text.append("|").append(type->interface->brand);
  }
  text.append(".").append(type_name(type));
  name_set_lang_name(type->name, key, text.c_str());
  // Looked up again because text ends with this function, while the stored name outlives it.
  return name_lang_name(type->name, key);
}

[[noreturn]] void undefined_type(NamedType* type) {
  std::fprintf(stderr, "Undefined type:  %s\n", full_name(type));
  std::exit(1);
}

const char* or_default(const char* text, const char* fallback) { return text ? text : fallback; }

// The metatype names the protocol of a singleton: the first word of its protocol-info string.
std::string metatype(const Class* object) {
  // "_http_1.1" gives "http": leading underscores are skipped and the word ends at the next one. A
  // string of underscores alone is returned whole.
  if (!object->singleton) return object->collectible ? "TEV-collectible" : "TEV-noncollectible";
  std::string_view text = object->singleton;
  const auto start = text.find_first_not_of('_');
  if (start == std::string_view::npos) return std::string(text);
  text.remove_prefix(start);
  return std::string(text.substr(0, text.find('_')));
}

// One canonical text. Every type is written in full at its first occurrence and by its full name
// after that, so shared and recursive types stay finite.
class CanonicalText {
 public:
  const std::string& text() const { return text_; }

  void type(NamedType* t) {
    if (!t) return;
    // A record with two fields of a built-in type named integer shows the rule: the first is
    // written "(integer)", the second "tev.integer".
    if (t->marked) {
      text_ += full_name(t);
      return;
    }
    // Set before the parts are written, so a type that contains itself meets its own mark and ends
    // in its name.
    t->marked = 1;
    // An alias is written as its target the first time and by its own full name after that. If the
    // aliases loop, ur_type returns t, which is marked by now, and the name ends the recursion.
    if (type_kind(t) == kind_alias) {
      type(ur_type(t));
      return;
    }
    if (t->builtin) {
      text_.append("(").append(type_name(t)).append(")");
      return;
    }
    TypeDescription* d = type_description(t);
    switch (d != nullptr ? d->kind : kind_invalid) {
      case kind_enumeration: return enumeration(d);
      case kind_record: return record(d);
      case kind_union: return union_type(d);
      case kind_object: return object(t, d->object);
      case kind_sequence: return sequence(d);
      case kind_array: return array(d);
      case kind_optional: return optional(d);
      default: undefined_type(t);
    }
  }

 private:
  void enumeration(TypeDescription* d) {
    text_ += "(enumeration non-extensible (supertype)";
    // Only the names and their order enter the text, so changing the number behind a name does not
    // change the id.
    for_each<EnumField>(d->values, [&](EnumField* e) { text_.append(" ").append(e->name); });
    text_ += ")";
  }

  void record(TypeDescription* d) {
    text_ += "(record (supertype)";
    // Field types count but field names do not: renaming a field keeps the id, reordering fields
    // of different types changes it.
    for_each<Argument>(d->fields, [&](Argument* field) {
      if (field->type == nullptr) return;
      text_ += " ";
      type(field->type);
    });
    text_ += ")";
  }

  void union_type(TypeDescription* d) {
    text_ += "(union ";
    type(d->discriminator_type);
    text_.append(" ").append(d->others_allowed ? "openended" : "closed").append(" ");
    if (d->default_arm != nullptr)
      arm(d->default_arm);
    else
      text_ += "nodefault";
    for_each<Argument>(d->arms, [&](Argument* a) { arm(a); });
    text_ += ")";
  }

  void arm(Argument* a) {
    text_ += " (";
    type(a->type);
    // The marker stands for "default arm" and is recognised by its address; it is not a list of
    // case values to be walked.
    if (a->values != default_arm_marker())
      for_each<ConstantValue>(a->values, [&](ConstantValue* v) { case_value(v); });
    text_ += ")";
  }

  void case_value(const ConstantValue* v) {
    char number[32];
    switch (v->kind) {
      case kind_boolean:
        text_ += v->b ? " TRUE" : " FALSE";
        return;
      case kind_shortcharacter:
        text_.append(" ").append(v->s);
        return;
      case kind_byte:
      case kind_shortinteger:
      case kind_integer:
      case kind_shortcardinal:
      case kind_cardinal:
        // Peers compare ids made when case values saturated at the signed 32-bit limit.
        std::snprintf(number, sizeof number, " %s%ld", v->sign < 0 ? "-" : "",
                      static_cast<long>(std::min<std::uint32_t>(v->value, INT32_MAX)));
        text_ += number;
        return;
      default:
        std::fputs("Bad value type in union arm\n", stderr);
    }
  }

  void object(NamedType* t, Class* c) {
    // An explicit repository id replaces the whole description, so methods and superclasses then
    // have no influence on the text.
    if (c->corba_rep_id) {
      text_.append("(sealed-object \"").append(c->corba_rep_id).append("\")");
      return;
    }
    Interface* in = t->interface;
    text_.append("(object (attributes) (metatype \"").append(metatype(c)).append("\") ");
    text_.append(type_name(t)).append(" ");
    text_.append(or_default(c->brand, "tev_no_brand")).append(" ");
    text_.append(interface_name(in)).append(" ");
    text_.append(or_default(in->brand, "tev_no_interface_brand")).append(" ");
    text_.append(or_default(c->singleton, "notsingleton")).append(" ");
    text_.append(c->optional ? "optional" : "notoptional").append(" ");
    text_.append(c->collectible ? "collectible" : "notcollectible");
    text_ += " notclosure (supertypes";
    // One blank precedes the first superclass and none is put between them; the methods below are
    // written the same way.
    if (list_size(c->superclasses) > 0) text_ += " ";
    for_each<NamedType>(c->superclasses, [&](NamedType* super) { type(super); });
    text_ += ") (methods";
    if (list_size(c->methods) > 0) text_ += " ";
    for_each<Procedure>(c->methods, [&](Procedure* m) { method(m); });
    text_ += "))";
  }

  void sequence(TypeDescription* d) {
    text_ += "(sequence ";
    type(d->sequence_type);
    // A limit of 0 means unbounded.
    if (d->limit == 0) {
      text_ += " nolimit)";
      return;
    }
    text_.append(" ").append(std::to_string(d->limit)).append(")");
  }

  void array(TypeDescription* d) {
    text_ += "(array ";
    type(d->array_type);
    // The dimensions are kept in the list's data pointers themselves, as numbers and not as
    // addresses, so the pointers are converted and never followed.
    for (ListCell* c = d->dimensions != nullptr ? d->dimensions->head : nullptr; c; c = c->next)
      text_.append(" ").append(std::to_string(static_cast<std::uint32_t>(
          reinterpret_cast<std::intptr_t>(c->data))));
    text_ += ")";
  }

  void optional(TypeDescription* d) {
    text_ += "(optional ";
    type(d->optional_type);
    text_ += ")";
  }

  void method(Procedure* p) {
    // Indexed by the argument's direction, which must therefore be 0, 1 or 2 in this order.
    static constexpr const char* directions[] = {"in", "out", "inout"};
    text_.append("(method ").append(procedure_name(p)).append(" ");
    // The blanks are hashed too: "asynchronous" is followed by two and "synchronous" by one, and
    // evening them out would change existing ids.
    text_.append(p->asynchronous ? "asynchronous " : "synchronous").append(" ");
    text_ += p->functional ? "functional" : "volatile";
    for_each<Argument>(p->arguments, [&](Argument* a) {
      text_ += " (";
      if (a->type != nullptr) {
        text_.append(directions[a->direction]).append(" ");
        text_.append(a->sibling ? " sibling" : "notsibling").append(" ");
        type(a->type);
      }
      text_ += ")";
    });
    text_ += " ";
    // A missing return type and a void one give the same text.
    if (p->return_type && type_kind(p->return_type) != kind_void)
      type(p->return_type);
    else
      text_ += "noreturntype";
    for_each<Exception>(p->exceptions, [&](Exception* e) {
      text_.append(" (").append(exception_name(e)).append(" ");
      // The exception is identified by its own name and its interface's brand; the interface's
      // name is not written.
      text_ += or_default(e->interface->brand, "tev_no_interface_brand");
      if (e->type != nullptr && type_kind(e->type) != kind_void) {
        text_ += " ";
        type(e->type);
      }
      text_ += ")";
    });
    text_ += ")";
  }

  std::string text_;
};

}  // namespace

const char* compute_type_uid(NamedType* t) {
  if (t->uid) return t->uid;
  if (type_kind(t) == kind_alias || t->import_interface) {
    NamedType* target = ur_type(t);
    // ur_type returns t itself when there is nothing further to follow or the chain loops. Without
    // this test the call would recurse on the same type for ever.
    if (target != t) {
      t->uid = tev_strdup(compute_type_uid(target));
      return t->uid;
    }
  } else if (type_kind(t) == kind_object && class_object(t)->corba_rep_id) {
    t->uid = tev_strdup(class_object(t)->corba_rep_id);
    return t->uid;
  }

  // An interface parsed again under a loaded name is not among the loaded ones.
  clear_all_marks();
  clear_marks(t->interface);
  if (verbose() && !t->builtin)
    std::fprintf(stderr, "figuring uid for <%s> %p %s\n", full_name(t), static_cast<void*>(t),
                 or_default(t->import_interface, ""));
  CanonicalText canonical;
  canonical.type(t);
  // Copied because the encoded string is a temporary, while the uid stays with the type.
  t->uid = tev_strdup(uid_of_canonical_text(canonical.text()).c_str());
  if (verbose() && !t->builtin)
    std::fprintf(stderr, "  buffer is <%s>\n  uid is %s\n", canonical.text().c_str(), t->uid);
  return t->uid;
}

}  // namespace tdf
