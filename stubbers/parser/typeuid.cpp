#include "typeuid.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model_access.h"
#include "uid_encoding.h"

namespace tdf {
namespace {

bool verbose() {
  static const bool on = std::getenv("TEV_TYPE_UID_VERBOSE") != nullptr;
  return on;
}

// I.T, I|B.T for a branded interface, tev.T for the built-in types; cached in the type's names.
const char* full_name(NamedType* type) {
  static constexpr const char* key = "parser:full";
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
  return name_lang_name(type->name, key);
}

[[noreturn]] void undefined_type(NamedType* type) {
  std::fprintf(stderr, "Undefined type:  %s\n", full_name(type));
  std::exit(1);
}

const char* or_default(const char* text, const char* fallback) { return text ? text : fallback; }

// The metatype names the protocol of a singleton: the first word of its protocol-info string.
std::string metatype(const Class* object) {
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
    if (t->marked) {
      text_ += full_name(t);
      return;
    }
    t->marked = 1;
    if (type_kind(t) == kind_alias) {
      type(ur_type(t));
      return;
    }
    if (t->builtin) {
      text_.append("(").append(type_name(t)).append(")");
      return;
    }
    TypeDescription* d = type_description(t);
    switch (d ? kind_of(d) : kind_invalid) {
      case kind_enumeration: return enumeration(d);
      case kind_record: return record(d);
      case kind_union: return union_type(d);
      case kind_object: return object(t, object_of(d));
      case kind_sequence: return sequence(d);
      case kind_array: return array(d);
      case kind_optional:
        text_ += "(optional ";
        type(optional_target(d));
        text_ += ")";
        return;
      default: undefined_type(t);
    }
  }

 private:
  void enumeration(TypeDescription* d) {
    text_ += "(enumeration non-extensible (supertype)";
    for (ListCell* c = first(enum_values(d)); c; c = c->next)
      text_.append(" ").append(as<EnumField>(c)->name);
    text_ += ")";
  }

  void record(TypeDescription* d) {
    text_ += "(record (supertype)";
    for (ListCell* c = first(record_fields(d)); c; c = c->next) {
      if (NamedType* field = as<Argument>(c)->type) {
        text_ += " ";
        type(field);
      }
    }
    text_ += ")";
  }

  void union_type(TypeDescription* d) {
    text_ += "(union ";
    type(union_discriminator(d));
    text_.append(" ").append(union_others(d) ? "openended" : "closed").append(" ");
    if (Argument* fallback = union_default_arm(d))
      arm(fallback);
    else
      text_ += "nodefault";
    for (ListCell* c = first(union_arms(d)); c; c = c->next) arm(as<Argument>(c));
    text_ += ")";
  }

  void arm(Argument* a) {
    text_ += " (";
    type(a->type);
    if (a->values && !is_default_arm_marker(a->values)) {
      for (ListCell* c = first(a->values); c; c = c->next) case_value(as<ConstantValue>(c));
    }
    text_ += ")";
  }

  void case_value(const ConstantValue* v) {
    char number[32];
    switch (value_kind(v)) {
      case 3: text_ += value_boolean(v) ? " TRUE" : " FALSE"; return;
      case 5: text_.append(" ").append(value_string(v)); return;
      case 2: case 6: case 7: case 9: case 10:
        // Ids written before wide case values existed hold the number saturated at 32 bits.
        std::snprintf(number, sizeof number, " %s%ld", value_sign(v) < 0 ? "-" : "",
                      static_cast<long>(std::min<unsigned long>(value_magnitude(v), INT_MAX)));
        text_ += number;
        return;
      default: std::fputs("Bad value type in union arm\n", stderr);
    }
  }

  void object(NamedType* t, Class* c) {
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
    if (list_size(c->superclasses) > 0) {
      text_ += " ";
      for (ListCell* s = first(c->superclasses); s; s = s->next) type(as<NamedType>(s));
    }
    text_ += ") (methods";
    if (list_size(c->methods) > 0) {
      text_ += " ";
      for (ListCell* m = first(c->methods); m; m = m->next) method(as<Procedure>(m));
    }
    text_ += "))";
  }

  void method(Procedure* p) {
    static constexpr const char* directions[] = {"in", "out", "inout"};
    text_.append("(method ").append(procedure_name(p)).append(" ");
    text_.append(p->asynchronous ? "asynchronous " : "synchronous").append(" ");
    text_ += p->functional ? "functional" : "volatile";
    for (ListCell* c = first(p->arguments); c; c = c->next) {
      Argument* a = as<Argument>(c);
      text_ += " (";
      if (a->type) {
        text_.append(directions[a->direction]).append(" ");
        text_.append(a->sibling ? " sibling" : "notsibling").append(" ");
        type(a->type);
      }
      text_ += ")";
    }
    text_ += " ";
    if (p->return_type && type_kind(p->return_type) != kind_void)
      type(p->return_type);
    else
      text_ += "noreturntype";
    for (ListCell* c = first(p->exceptions); c; c = c->next) {
      Exception* e = as<Exception>(c);
      text_.append(" (").append(exception_name(e)).append(" ");
      text_ += or_default(e->interface->brand, "tev_no_interface_brand");
      if (e->type && type_kind(e->type) != kind_void) {
        text_ += " ";
        type(e->type);
      }
      text_ += ")";
    }
    text_ += ")";
  }

  std::string text_;
};

}  // namespace

const char* compute_type_uid(NamedType* t) {
  if (t->uid) return t->uid;
  if (type_kind(t) == kind_alias || t->import_interface) {
    NamedType* target = ur_type(t);
    if (target != t) {
      t->uid = tev_strdup(compute_type_uid(target));
      return t->uid;
    }
  } else if (type_kind(t) == kind_object && class_object(t)->corba_rep_id) {
    t->uid = tev_strdup(class_object(t)->corba_rep_id);
    return t->uid;
  }

  clear_all_marks();
  clear_interface_marks(t->interface);
  if (verbose() && !t->builtin)
    std::fprintf(stderr, "figuring uid for <%s> %p %s\n", full_name(t), static_cast<void*>(t),
                 or_default(t->import_interface, ""));
  CanonicalText canonical;
  canonical.type(t);
  t->uid = tev_strdup(uid_of_canonical_text(canonical.text()).c_str());
  if (verbose() && !t->builtin)
    std::fprintf(stderr, "  buffer is <%s>\n  uid is %s\n", canonical.text().c_str(), t->uid);
  return t->uid;
}

}  // namespace tdf
