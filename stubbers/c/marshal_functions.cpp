// The marshalling functions of the constructed types an interface defines: output, size-of,
// input, free, buffer allocator and allocator.
#include <cstring>
#include <functional>

#include "files.h"
#include "identifiers.h"
#include "items.h"
#include "names.h"
#include "predicates.h"
#include "report.h"
#include "type_order.h"

namespace cgen {
namespace {

using stubs::format;
using stubs::Items;

// Prints, as C text, the functions that send, measure, read, free and allocate values of one
// constructed type. write_marshalling_functions picks the functions a type needs and calls a
// Writer, whose methods append them to the output of the context. The printed functions share
// their conventions: _val is the value, _ref is storage the caller may offer, and *_err is tested
// after runtime calls. Output, SizeOf and Input must visit the parts of a value in the same order,
// which is why they share the walkers for arms, fields and array loops. Input relies on the
// printed Free function to undo a read that failed halfway.
constexpr const char* size_check = "  if (TEV_ERRNOK(*_err)) return 0;\n";
// What the functions but the input one print of a discriminant that no arm takes.
constexpr const char* bad_value = "Bad value %lu in discriminant.";
// The cast makes the argument match the %lu of bad_value, whatever the type of the discriminant.
constexpr const char* bad_value_of = "(unsigned long) _val->_d";

// The default arm is known by the identity of its list, not by its content, so this test has to
// come before a walk over the values.
bool is_default_arm(Argument* arm) {
  return arm->values == tevparser_DefaultArm();
}

// The member name of a union arm.
std::string arm_name(Argument* arm) {
  // An arm may have no name of its own; its member is then named after its type. The union_arms
  // walker uses this name in all four functions that switch over a union.
  if (arm->name != nullptr && name_base_name(arm->name) != nullptr) return c_argument_name(arm);
  return stubs::fix_c_identifier(type_name(arm->type));
}

// Strips nested optionals down to the first type that isn't one: an optional of an optional of T
// gives T, so the printed code deals with a single presence flag and a single pointer. The
// argument must itself be optional, as its optional_type is read without a test.
NamedType* optional_payload(NamedType* t) {
  NamedType* u = ur_type(type_description(t)->optional_type);
  while (type_kind(u) == kind_optional) u = ur_type(type_description(u)->optional_type);
  return u;
}

// Prints the functions of one type. It keeps references to the context and its output, so both
// must outlive it, and the C name and description are looked up once for all methods.
class Writer {
 public:
  Writer(Context& context, NamedType* type)
      : context_(context),
        out_(context.out),
        type_(type),
        t_(c_type_name(type)),
        d_(type_description(type)) {}

  void output_function();
  void sizeof_function();
  void input_function();
  void free_function();
  void allocators();
  void cstring_functions();

 private:
  void labels(Argument* arm);
  void bad_discriminant_default(const char* function, const char* message, const char* value);
  // The switch over the arms: each arm's labels, its statements, and a break.
  void union_arms(const std::function<void(NamedType* arm, const std::string& member)>& statements);
  void each_field(const std::function<void(NamedType* field, const std::string& member)>& fn);
  void open_loops(int levels);
  void close_loops(int levels);
  // Braces around the body of the innermost of levels loops, so that its failure test stays in it.
  void open_body(int levels);
  void close_body(int levels);
  std::string indexed(const std::string& base, int levels) const;
  // The statements of one element, in loops over every dimension and in braces of their own.
  void element_loops(int levels, const std::function<void()>& statements);
  bool array_blocks(const char* statement, const char* family, const char* failed);
  void array_output();
  void array_sizeof();
  void array_input();
  void input_cleanup();
  void null_refused(const char* result);

  Context& context_;
  stubs::Output& out_;
  NamedType* type_;
  const char* t_;
  TypeDescription* d_;
};

// Prints one case line for each value of the arm, so an arm for 1 and 2 gets two labels in front
// of the same statements. The default arm has no values to list and gets the default label
// instead.
void Writer::labels(Argument* arm) {
  if (is_default_arm(arm)) {
    out_.put("    default:\n");
    return;
  }
  NamedType* discriminator = ur_type(d_->discriminator_type);
  for (ConstantValue* value : Items<ConstantValue>(arm->values)) {
    if (value->kind == kind_boolean) {
      out_.put("    case tev_%s:\n", value->b ? "TRUE" : "FALSE");
    } else if (value->kind == kind_integer) {
      // The sign is kept apart from the value: a negative sign with the value 5 prints case -5.
      out_.put("    case %s%ld:\n", value->sign < 0 ? "-" : "", static_cast<long>(value->value));
    } else if (value->kind == kind_shortcharacter) {
      // An enumeration constant carries the name of the interface that defines the discriminator's
      // type, which need not be the one being written. With interface M and value red the label is
      // M_red.
      out_.put("    case %s_%s:\n", c_interface_name(type_home_interface(discriminator)),
               stubs::fix_c_identifier(value->s).c_str());
    } else {
      error_report("illegal discriminator value\n");
    }
  }
}

void Writer::bad_discriminant_default(const char* function, const char* message,
                                      const char* value) {
  // The labels method has already printed a default label for such a union, and C refuses a second
  // one in the same switch.
  if (d_->default_arm != nullptr) return;
  // Values outside the arms are legal here and carry no member, so the printed switch passes over
  // them silently.
  if (d_->others_allowed) {
    out_.put("    default:\n      break;\n");
    return;
  }
  out_.put("    default:\n");
  // Stubs clear every value before reading it, so a union that was never read (its request
  // ended first) has the discriminant 0; when 0 names no arm, it holds nothing to free.
  if (std::strcmp(function, "Free") == 0) out_.put("      if (%s != 0)\n  ", value);
  // The message goes in through %s, so its own %lu reaches the printed fprintf unchanged and is
  // filled in when the stub runs. In the Free function this line becomes the body of the if
  // printed above it, while the break below stays outside.
  out_.put("      fprintf (stderr, \"_%s__%s:  %s\\n\", %s);\n", t_, function, message, value);
  out_.put("      break;\n");
}

// Leaves the printed switch open. The caller has to add the case for unknown values with
// bad_discriminant_default and then print the closing brace.
void Writer::union_arms(
    const std::function<void(NamedType* arm, const std::string& member)>& statements) {
  out_.put("  switch (_val->_d) {\n");
  for (Argument* arm : Items<Argument>(d_->arms)) {
    labels(arm);
    statements(ur_type(arm->type), "_val->_u." + arm_name(arm));
    out_.put("      break;\n");
  }
}

// Fields are visited in the order of the list, which fixes their order on the wire. Reordering
// them for one printed function alone would make sender and receiver disagree.
void Writer::each_field(
    const std::function<void(NamedType* field, const std::string& member)>& fn) {
  for (Argument* field : Items<Argument>(d_->fields))
    fn(ur_type(field->type), std::string("_val->") + c_argument_name(field));
}

// A NULL value that the type does not allow is refused, so that the values after it keep their
// places.
void Writer::null_refused(const char* result) {
  // The result is pasted straight after return, so it is either empty for a void function or
  // starts with a space, as in " 0".
  out_.put("  if (_val == NULL) {\n");
  out_.put("    (void) TEV_ERR_CONS1(bad_param, _err, minor, 0, 0);\n");
  out_.put("    return%s;\n  }\n\n", result);
}

// Opens one block for each level, holding a counter and a for without a brace of its own. For
// dimensions 3 and 4 with two levels, _i0 runs below 3 and, inside it, _i1 runs below 4. The body
// of the innermost for is the single statement printed next, so several statements need open_body
// first. Zero levels print nothing, and levels must not exceed the number of dimensions.
void Writer::open_loops(int levels) {
  for (int k = 0; k < levels; ++k) {
    out_.blanks(2 * k + 2);
    out_.put("{\n");
    out_.blanks(2 * k + 4);
    out_.put("register int _i%u;\n", static_cast<unsigned>(k));
    out_.blanks(2 * k + 4);
    const std::vector<unsigned long> dimensions = array_dimensions(type_);
    out_.put("for (_i%u = 0;  _i%u < %lu;  _i%u += 1)\n", static_cast<unsigned>(k),
             static_cast<unsigned>(k), dimensions[static_cast<size_t>(k)],
             static_cast<unsigned>(k));
  }
}

// Closes the blocks of open_loops from the innermost outwards, so it needs the same number of
// levels.
void Writer::close_loops(int levels) {
  for (int k = levels - 1; k >= 0; --k) {
    out_.blanks(2 * k + 2);
    out_.put("}\n");
  }
}

void Writer::open_body(int levels) {
  // Without loops the statements stand directly in the function body and need no braces.
  if (levels == 0) return;
  out_.blanks(2 * levels + 4);
  out_.put("{\n");
}

void Writer::close_body(int levels) {
  if (levels == 0) return;
  out_.blanks(2 * levels + 4);
  out_.put("}\n");
}

// With base _val and two levels this gives _val[_i0][_i1], using the counters that open_loops
// declares. Zero levels return the base unchanged.
std::string Writer::indexed(const std::string& base, int levels) const {
  std::string e = base;
  for (int k = 0; k < levels; ++k) e += format("[_i%u]", static_cast<unsigned>(k));
  return e;
}

void Writer::element_loops(int levels, const std::function<void()>& statements) {
  open_loops(levels);
  open_body(levels);
  statements();
  close_body(levels);
  close_loops(levels);
}

// These are the kinds that the runtime moves as a whole run of elements instead of one at a time.
bool is_block_kind(TypeKind k) {
  return k == kind_byte || k == kind_shortcharacter || k == kind_character;
}

// An array of bytes or characters goes as blocks of its last dimension, in loops over the others:
// each block by the runtime's family function ("Output" or "SizeOf"), its result kept by statement
// and its failure ended by failed. False for an array of any other element.
bool Writer::array_blocks(const char* statement, const char* family, const char* failed) {
  const std::vector<unsigned long> dims = array_dimensions(type_);
  const int n = static_cast<int>(dims.size());
  const TypeKind k = type_kind(ur_type(array_element(type_)));
  if (!is_block_kind(k)) return false;
  // Indexing all but the last dimension yields one row. A byte array of 3 by 8 prints one loop
  // over _i0 below 3, whose body passes _val[_i0] with the length 8. An array of one dimension has
  // no loop and passes _val itself.
  const std::string row = indexed("_val", n - 1);
  element_loops(n - 1, [&] {
    if (k == kind_character) {
      out_.blanks(2 * n + 2);
      out_.put("%stev_%sWStringVec (_call, %s, %lu, _err);", statement, family, row.c_str(),
               dims[n - 1]);
    } else {
      out_.blanks(2 * n);
      out_.put("%stev_%s%s (_call, (%s), %lu, _err);", statement, family,
               k == kind_byte ? "Opaque" : "StringVec", row.c_str(), dims[n - 1]);
    }
    // The test shares a line with the call but is a second statement, so it depends on the braces
    // that element_loops puts around the loop body.
    out_.put(" if (TEV_ERRNOK(*_err)) %s;\n", failed);
  });
  out_.put("  tev_EndArray (_call, _err);\n");
  return true;
}

// Dimensions 3 and 4 give 12, the total announced to the runtime before the elements.
unsigned long element_count(const std::vector<unsigned long>& dims) {
  unsigned long product = 1;
  for (unsigned long d : dims) product *= d;
  return product;
}

void Writer::array_output() {
  // When the block form applies, it has printed its end call as well, so nothing may follow it
  // here.
  if (array_blocks("", "Output", "goto marshalError")) return;
  const std::vector<unsigned long> dims = array_dimensions(type_);
  const int n = static_cast<int>(dims.size());
  NamedType* e = ur_type(array_element(type_));
  out_.put("  tev_OutputArray (_call, %lu, _err);  if (TEV_ERRNOK(*_err)) return;\n",
           element_count(dims));
  // The start call is printed once, outside the loops, with the full count; then each element is
  // written in row order. Compound elements are passed by address, the others by value.
  element_loops(n, [&] {
    emit_output_statement(context_, e, indexed(is_compound(e) ? "&_val" : "_val", n), 2 * n + 6);
  });
  out_.put("  tev_EndArray (_call, _err);\n");
}

void Writer::array_sizeof() {
  // The calls add to size because there is one for each row; sizeof_function has set it to 0
  // first.
  if (array_blocks("size += ", "SizeOf", "return 0")) return;
  const std::vector<unsigned long> dims = array_dimensions(type_);
  const int n = static_cast<int>(dims.size());
  NamedType* e = ur_type(array_element(type_));
  out_.put("  size = tev_SizeOfArray (_call, %lu, _err);\n", element_count(dims));
  out_.put("%s", size_check);
  open_loops(n);
  out_.blanks(2 * n + 4);
  // The sum and its test sit in braces printed on this one line, so open_loops can be used without
  // open_body.
  out_.put("{ size += ");
  emit_sizeof_expression(context_, e, indexed("_val", n));
  out_.put("; if (TEV_ERRNOK(*_err)) return 0; }\n");
  close_loops(n);
  out_.put("  tev_EndArray (_call, _err);\n");
}

void Writer::array_input() {
  const std::vector<unsigned long> dims = array_dimensions(type_);
  const int n = static_cast<int>(dims.size());
  // Both forms are kept: the declared element type goes to emit_input_statement, while the
  // resolved one decides between blocks and single elements.
  NamedType* declared = array_element(type_);
  NamedType* e = ur_type(declared);
  const TypeKind k = type_kind(e);
  const char* inpret = c_parameter_type(type_, mode_inpret, false);
  // Storage of the caller's is emptied first, as a record's is: after a cut, the free of what was
  // read must not reach the caller's own elements that were still to be replaced.
  out_.put("  if (_ref != NULL)\n");
  out_.put("    _val = _ref;\n");
  out_.put("  else\n");
  out_.put("    _val = (%s) tev_MallocE(sizeof(%s), _err);\n", inpret, t_);
  out_.put("  if (_val == NULL)  /* malloc failure */\n");
  out_.put("    return _val;\n");
  // Fresh storage is cleared too, so that after a failure halfway the Free function finds zeros in
  // the elements not yet read.
  out_.put("  memset ((void *) _val, 0, sizeof(%s));\n", t_);
  const std::string row = indexed("_val", n - 1);
  if (is_block_kind(k)) {
    open_loops(n - 1);
    out_.blanks(2 * n);
    // These braces are printed even without loops, unlike those of open_body, because _tmp is
    // declared inside them.
    out_.put("{\n");
    out_.blanks(2 * n + 2);
    if (k == kind_character) {
      // The input call takes the address of a pointer. A row is an array, and its address has
      // another type, so _tmp holds a pointer to the row and the data goes into place there.
      out_.put("tev_character *_tmp = %s;\n", row.c_str());
      out_.blanks(2 * n + 2);
      out_.put("tev_InputWStringVec (_call, &_tmp, %lu, _err);", dims[n - 1]);
    } else {
      out_.put("%s _tmp = %s;\n", k == kind_byte ? "tev_opaque" : "tev_string", row.c_str());
      out_.blanks(2 * n + 2);
      out_.put("tev_Input%s (_call, &_tmp, %lu, _err);", k == kind_byte ? "Opaque" : "StringVec",
               dims[n - 1]);
    }
    out_.put(" if (TEV_ERRNOK(*_err)) goto marshalError;\n");
    out_.blanks(2 * n);
    out_.put("}\n");
    close_loops(n - 1);
    return;
  }
  out_.put("  tev_InputArray (_call, _err);\n");
  out_.put("  if (TEV_ERRNOK(*_err)) goto marshalError;\n");
  element_loops(n, [&] {
    // An array element already decays to a pointer when it is passed, so only other kinds get the
    // address operator.
    emit_input_statement(context_, declared, type_->def,
                         indexed(type_kind(e) == kind_array ? "_val" : "&_val", n), 2 * n + 6);
  });
  out_.put("  tev_EndArray (_call, _err);\n");
}

// Prints the function that sends a value. The switch handles the constructed kinds one by one, and
// the pieces that are themselves typed values are left to emit_output_statement.
void Writer::output_function() {
  const char* in = c_parameter_type(type_, mode_in, false);
  out_.put("void _%s__Output (tev_Call _call, %s _val, tev_Error *_err)\n{\n", t_, in);
  const TypeKind kind = type_kind(type_);
  // The element kind is asked for only once the type is known to be a sequence. The printed _empty
  // is static and therefore zero, which makes it a wide string of length 0.
  if (kind == kind_sequence && sequence_element_kind(type_) == kind_character) {
    // A NULL wide string travels as an empty one.
    out_.put("  static tev_character _empty[1];\n");
    out_.put("  if (_val == NULL)\n    _val = _empty;\n\n");
  } else if (kind != kind_optional) {
    // An optional is left out because its NIL means an absent value, which is legal.
    null_refused("");
  }
  switch (kind) {
    case kind_optional: {
      NamedType* u = optional_payload(type_);
      out_.put("  tev_OutputOptional (_call, _val != TEV_NIL, _err);\n");
      out_.put("  if (TEV_ERRNOK(*_err) || (_val == TEV_NIL)) return;\n");
      // An object, a string or a compound payload is passed on as the pointer that the optional
      // holds; a plain value such as an integer has to be read through it.
      const bool direct = type_kind(u) == kind_object || is_string_sequence(u) || is_compound(u);
      emit_output_statement(context_, u, direct ? "_val" : "*_val", 2);
      break;
    }
    case kind_union:
      // The size passed is that of the discriminator's C type, and the input function passes the
      // same one, so both ends agree on its width.
      out_.put("  tev_OutputUnion (_call, _val->_d, sizeof(%s), _err);\n",
               c_type_name(ur_type(d_->discriminator_type)));
      out_.put("  if (TEV_ERRNOK(*_err)) return;\n");
      union_arms([&](NamedType* a, const std::string& member) {
        emit_output_statement(context_, a, (is_compound(a) ? "&" : "") + member, 6);
      });
      bad_discriminant_default("Output", bad_value, bad_value_of);
      // The brace closes the switch that union_arms left open.
      out_.put("  };\n  tev_EndUnion (_call, _err);\n");
      break;
    case kind_sequence: {
      NamedType* e = ur_type(d_->sequence_type);
      const TypeKind ek = type_kind(e);
      // Bytes travel as one block from the buffer, and a wide string is passed as the pointer _val
      // itself. Other sequences announce their length first and then send the elements one by one.
      if (ek == kind_byte) {
        out_.put("  tev_OutputBytes (_call, _val->_buffer, _val->_length, %u, _err);\n", d_->limit);
      } else if (ek == kind_character) {
        out_.put("  tev_OutputWString (_call, _val, _TEV_C_SafeWStrlen(_val), %u, _err);\n",
                 d_->limit);
      } else {
        out_.put("  tev_OutputSequence (_call, _val->_length, %lu, _err);\n",
                 static_cast<unsigned long>(d_->limit));
        out_.put("  if (TEV_ERRNOK(*_err)) return;\n");
        out_.put("  {\n    %s *p;  int i;\n\n", c_type_name(e));
        // The pointer and the index advance together; an empty sequence runs no pass but still
        // gets its end call.
        out_.put("    for (p = _val->_buffer, i = 0;  i < _val->_length;  p++, i++)\n      {\n");
        emit_output_statement(context_, e, is_compound(e) ? "p" : "*p", 8);
        out_.put("      }\n  }\n  tev_EndSequence (_call, _err);\n");
      }
      break;
    }
    case kind_record:
      out_.put("  tev_OutputRecord (_call, _err);\n");
      out_.put("  if (TEV_ERRNOK(*_err)) return;\n");
      each_field([&](NamedType* f, const std::string& member) {
        emit_output_statement(context_, f,
                              std::string("(") + (is_compound(f) ? "&" : "") + member + ")", 2);
      });
      out_.put("  tev_EndRecord (_call, _err);\n");
      break;
    case kind_array:
      array_output();
      break;
    default:
      break;
  }
  // The label is printed for each kind because the statements above may jump to it, and the return
  // after it gives it the statement that C requires.
  out_.put(" marshalError:\n  return;\n}\n\n");
}

void Writer::sizeof_function() {
  const char* in = c_parameter_type(type_, mode_in, false);
  out_.put("tev_cardinal _%s__SizeOf (tev_Call _call, %s _val, tev_Error *_err)\n{\n", t_, in);
  out_.put("  tev_cardinal size = 0;\n\n");
  const TypeKind kind = type_kind(type_);
  // Optionals and strings are let through: NIL is a legal optional, and the wide string branch
  // takes its length from _TEV_C_SafeWStrlen.
  if (kind != kind_optional && !is_string_sequence(type_)) null_refused(" 0");
  switch (kind) {
    case kind_optional: {
      NamedType* u = optional_payload(type_);
      out_.put("  size = tev_SizeOfOptional (_call, _val != TEV_NIL, _err);\n");
      out_.put("%s", size_check);
      out_.put("  if (_val != TEV_NIL)\n    size += ");
      // The size expression is given the value itself, so a compound payload is read through the
      // pointer here, while output_function passes the pointer for it.
      emit_sizeof_expression(context_, u, is_object_or_string(u) ? "_val" : "*_val");
      out_.put(";\n");
      break;
    }
    case kind_union:
      out_.put("  size = tev_SizeOfUnion (_call, _val->_d, sizeof(%s), _err);\n",
               c_type_name(ur_type(d_->discriminator_type)));
      out_.put("%s", size_check);
      union_arms([&](NamedType* a, const std::string& member) {
        out_.put("      size += ");
        emit_sizeof_expression(context_, a, member);
        out_.put(";\n");
      });
      bad_discriminant_default("SizeOf", bad_value, bad_value_of);
      out_.put("  };\n  tev_EndUnion (_call, _err);\n");
      break;
    // The three forms match those of output_function, and the limits must stay the same in both.
    case kind_sequence: {
      NamedType* e = ur_type(d_->sequence_type);
      const TypeKind ek = type_kind(e);
      if (ek == kind_byte) {
        out_.put("  size = tev_SizeOfBytes (_call, _val->_buffer, _val->_length, %u, _err);\n",
                 d_->limit);
      } else if (ek == kind_character) {
        out_.put("  size = tev_SizeOfWString (_call, _val, _TEV_C_SafeWStrlen(_val), %u, _err);\n",
                 d_->limit);
      } else {
        out_.put("  size = tev_SizeOfSequence (_call, _val->_length, %lu, _err);\n",
                 static_cast<unsigned long>(d_->limit));
        out_.put("%s", size_check);
        out_.put("  {\n    %s *p;  int i;\n\n", c_type_name(d_->sequence_type));
        out_.put(
            "    for (p = _val->_buffer, i = 0;  i < _val->_length;  p++, i++)\n      {\n      "
            "size += ");
        emit_sizeof_expression(context_, e, "*p");
        // The test runs after each element, so the printed function returns 0 at the first failure
        // instead of a partial sum.
        out_.put(
            ";\n      if (TEV_ERRNOK(*_err)) return 0;\n      }\n  }\n  tev_EndSequence (_call, "
            "_err);\n");
      }
      break;
    }
    case kind_record:
      out_.put("  size = tev_SizeOfRecord (_call, _err);\n");
      out_.put("%s", size_check);
      each_field([&](NamedType* f, const std::string& member) {
        out_.put("  size += ");
        emit_sizeof_expression(context_, f, member);
        // Each field is followed by its own test, so a failure in one keeps the next from being
        // measured.
        out_.put(";\n%s", size_check);
      });
      out_.put("  tev_EndRecord (_call, _err);\n");
      break;
    case kind_array:
      array_sizeof();
      break;
    default:
      break;
  }
  out_.put("  return size;\n}\n\n");
}

// After a failure the value holds nothing: what was read is freed, and storage made here goes too.
void Writer::input_cleanup() {
  const TypeKind kind = type_kind(type_);
  out_.put(" marshalError:\n");
  // A string is the pointer itself, and the branch that reads it returns NULL on failure before it
  // gets here, so there is nothing to undo.
  if (kind == kind_sequence && is_string_sequence(type_)) {
    out_.put("  return _val;\n}\n\n");
    return;
  }
  // The Free function releases what the value refers to but not the value. Storage made by the
  // printed function is therefore freed as well and NULL is returned, while the caller's storage
  // is cleared and handed back. After a success the block is skipped.
  out_.put("  if (TEV_ERRNOK(*_err) && _val != NULL) {\n");
  out_.put("    %s__Free ((%s) _val);\n", t_, c_parameter_type(type_, mode_exn, false));
  out_.put("    if (_ref == NULL) { tev_free ((void *) _val);  _val = NULL; }\n");
  out_.put("    else memset ((void *) _val, 0, sizeof(%s));\n", t_);
  out_.put("  }\n");
  out_.put("  return _val;\n}\n\n");
}

// Prints the function that reads a value into the storage at _ref, or into new storage when _ref
// is NULL, and returns where the value is. The steps keep to one order: make or take the storage,
// clear it, then read into it. Clearing must come before the first nested read, because a failure
// there leads to the cleanup, which frees whatever pointers it finds.
void Writer::input_function() {
  const char* inpret = c_parameter_type(type_, mode_inpret, false);
  const char* inout = c_parameter_type(type_, mode_inout, false);
  out_.put("%s _%s__Input (tev_Call _call, %s _ref, tev_Error *_err)\n", inpret, t_, inout);
  out_.put("{\n  %s _val = {0};\n\n", inpret);
  switch (type_kind(type_)) {
    case kind_optional: {
      NamedType* u = optional_payload(type_);
      out_.put("  tev_boolean _present;\n");
      out_.put("  tev_InputOptional (_call, &_present, _err);\n");
      // Nothing has been allocated at this point, so a failed read of the flag can return
      // directly.
      out_.put("  if (TEV_ERRNOK(*_err)) return TEV_NIL;\n");
      out_.put("  if (_ref != TEV_NIL)\n    _val = _ref;\n");
      out_.put("  else _val = (%s *) tev_MallocE (sizeof (%s), _err);\n", t_, t_);
      out_.put("  if (_val == NULL)  /* malloc failure */\n");
      out_.put("    return _val;\n");
      // The slot is emptied before the payload is allocated or read, so a failure in between
      // leaves the Free function a NIL. It is also the final result when no value is present.
      out_.put("  *_val = TEV_NIL;\n");
      out_.put("  if (_present)\n    {\n");
      const char* un = c_type_name(u);
      // Objects and strings are pointers already and fit the slot. Any other payload needs a block
      // of its own, cleared so that a partial read can be freed.
      if (!is_object_or_string(u)) {
        out_.put("    *_val = (%s*) tev_MallocE (sizeof (%s), _err);\n", un, un);
        out_.put("    if (TEV_ERRNOK(*_err)) goto marshalError;\n");
        out_.put("    memset ((void *) *_val, 0, sizeof (%s));\n", un);
      }
      // The read is given the address of where the payload belongs: the slot for an object or
      // string, the allocated block for a record. An array is named as **_val, which decays to a
      // pointer to its first element.
      const char* e = is_object_or_string(u)       ? "_val"
                      : type_kind(u) == kind_array ? "**_val"
                                                   : "*_val";
      emit_input_statement(context_, u, 0, e, 6);
      out_.put("    }\n");
      break;
    }
    case kind_union: {
      const char* dn = c_type_name(ur_type(d_->discriminator_type));
      out_.put("  tev_cardinal tag;\n\n");
      out_.put("  tev_InputUnion (_call, &tag, sizeof(%s), _err);\n", dn);
      out_.put("  if (TEV_ERRNOK(*_err))\n");
      out_.put("    return _val;\n");
      out_.put("  if (_ref != NULL)\n    _val = _ref; \n");
      out_.put("  else\n");
      out_.put("    _val = (%s) tev_MallocE(sizeof (%s), _err);\n", inout, t_);
      out_.put("  if (_val == NULL)  /* malloc failure */\n");
      out_.put("    return _val;\n");
      out_.put("  memset ((void *) _val, 0, sizeof (%s));\n", t_);
      // The tag is read as a cardinal; its own type brings a negative discriminant back.
      out_.put("  _val->_d = (%s) tag;\n", dn);
      // The arm is chosen by the discriminant stored above, and its member is read in place. Array
      // members decay to a pointer, and the others need the address operator.
      union_arms([&](NamedType* a, const std::string& member) {
        emit_input_statement(context_, a, 0, (type_kind(a) == kind_array ? "" : "&") + member, 6);
      });
      bad_discriminant_default("Input", "Bad value %lu received for discriminant.",
                               "(unsigned long) tag");
      out_.put("  }\n");
      out_.put("  tev_EndUnion (_call, _err);\n");
      break;
    }
    case kind_sequence: {
      NamedType* e = ur_type(d_->sequence_type);
      const TypeKind ek = type_kind(e);
      if (ek == kind_character) {
        // The runtime supplies the wide string, so no storage is made here. The caller's pointer
        // is replaced only after a full read and stays as it was after a failure.
        out_.put("  tev_cardinal len = 0;\n");
        out_.put("  tev_InputWString (_call, &_val, &len, %u, _err);\n", d_->limit);
        out_.put("  if (TEV_ERRNOK(*_err)) return NULL;\n");
        out_.put("  if (_ref != TEV_NIL) *_ref = _val;\n");
      } else if (ek == kind_byte) {
        out_.put("  tev_cardinal len = 0;\n");
        out_.put("  tev_bytes b = NULL;\n\n");
        // Only the small sequence structure is allocated or reused here; the bytes come in a
        // buffer from the runtime.
        out_.put("  if (_ref == NULL) {\n");
        out_.put("    _val = (%s *) tev_MallocE(sizeof(%s), _err);\n", t_, t_);
        out_.put("    if (_val == NULL)  /* malloc failure */\n");
        out_.put("      return _val;\n");
        out_.put("  } else\n    _val = _ref;\n");
        out_.put("  memset ((void *) _val, 0, sizeof (%s));\n", t_);
        out_.put("  tev_InputBytes (_call, &b, &len, %lu, _err);\n",
                 static_cast<unsigned long>(d_->limit));
        // A read cut short hands over what arrived of the bytes.
        out_.put("  if (TEV_ERRNOK(*_err)) {\n    tev_free (b);\n    goto marshalError;\n  }\n");
        // The buffer b is linked into the value only after success. Until then the Free function
        // can't reach it, which is why the failure branch frees it by hand. For 10 bytes received,
        // maximum and length are both 10.
        out_.put("  _val->_maximum = len;\n");
        out_.put("  _val->_length = len;\n");
        out_.put("  _val->_buffer = b;\n");
      } else {
        out_.put("  tev_cardinal _count, _index;\n");
        out_.put("  %s _tmp;\n\n", c_type_name(e));
        out_.put("  tev_InputSequence (_call, &_count, %lu, _err);\n",
                 static_cast<unsigned long>(d_->limit));
        out_.put("  if (TEV_ERRNOK(*_err))\n");
        out_.put("    return _val;\n");
        out_.put("  if (_ref != NULL) {\n");
        out_.put("    _val = _ref;\n");
        // The caller's sequence restarts empty, since the loop below appends and does not
        // overwrite.
        out_.put("    %s_Init(_val, 0, NULL);\n    }\n", t_);
        out_.put("  else {\n");
        out_.put("    _val = (%s) tev_MallocE(sizeof (%s), _err);\n", inout, t_);
        out_.put("    if (_val == NULL)  /* malloc failure */\n");
        out_.put("      return _val;\n");
        out_.put("    _val->_maximum = 0;\n");
        out_.put("    _val->_length = 0;\n");
        out_.put("    _val->_buffer = NULL;\n  }\n");
        out_.put("  for (_index = 0;  _index < _count;  _index++)\n");
        out_.put("  {\n");
        // The temporary is cleared on each pass, so that no element starts out with pointers left
        // by the one before.
        out_.put("    memset ((void *) &_tmp, 0, sizeof (_tmp));\n");
        emit_input_statement(context_, e, type_->def, type_kind(e) == kind_array ? "_tmp" : "&_tmp",
                             4);
        // The append function takes compound elements by address and the others by value, which
        // has to match the way _tmp is passed here.
        out_.put("    %s_Append (_val, %s_tmp);\n", t_, is_compound(e) ? "&" : "");
        out_.put("  }\n");
        out_.put("  tev_EndSequence (_call, _err);\n");
      }
      break;
    }
    case kind_record:
      out_.put("  tev_InputRecord (_call, _err);\n");
      out_.put("  if (TEV_ERRNOK(*_err)) return _val;\n");
      out_.put("  if (_ref != NULL)\n");
      out_.put("    _val = _ref;\n  else\n");
      out_.put("    _val = (%s) tev_MallocE (sizeof (%s), _err);\n", inout, t_);
      out_.put("  if (_val == NULL)  /* malloc failure */\n");
      out_.put("    return _val;\n");
      // Fields not reached because of a failure stay zero, which the Free function takes as
      // nothing to release.
      out_.put("  memset ((void *) _val, 0, sizeof (%s));\n", t_);
      each_field([&](NamedType* f, const std::string& member) {
        emit_input_statement(context_, f, 0, (type_kind(f) == kind_array ? "" : "&") + member, 2);
      });
      out_.put("  tev_EndRecord (_call, _err);\n");
      break;
    case kind_array:
      array_input();
      break;
    default:
      break;
  }
  input_cleanup();
}

// Prints the function that releases what a value refers to and leaves the value's own storage to
// the caller. It serves as the cleanup of a failed read too, so it has to cope with values that
// are only partly filled.
void Writer::free_function() {
  out_.put("void %s__Free (%s _val)\n{\n", t_, c_parameter_type(type_, mode_exn, false));
  out_.put(
      "  /* What you put in the freeRoutine member of a CORBA_Environment for an exception "
      "parameterized by a %s */\n",
      t_);
  out_.put("  /* frees allocated storage inside _val (if any), but does not free(_val) */\n");
  // Prints a call only for types that have something to free, so plain members leave no trace. A
  // field name of type S gives S__Free (&_val->name).
  auto nested = [&](NamedType* type, const std::string& expression, int indent) {
    NamedType* end = ur_type(type);
    if (!needs_free_function(end)) return;
    out_.blanks(indent);
    out_.put("%s__Free (&%s);\n", c_type_name(end), expression.c_str());
  };
  switch (type_kind(type_)) {
    case kind_object:
      // The Free function has no error argument, so it brings an environment of its own, set to
      // zero before the release. The reference is then set to 0 so that no stale one remains.
      out_.put("  CORBA_Environment env = {0};\n");
      out_.put("  CORBA_Object_release(*_val, &env);\n");
      out_.put("  *_val = 0;\n");
      break;
    case kind_optional: {
      NamedType* u = optional_payload(type_);
      out_.put("  /* subtype is %s */\n", c_type_name(u));
      out_.put("  if (*_val != TEV_NIL) {\n");
      // For an object or string the slot holds the payload, and the payload's own Free function
      // gets the slot. Otherwise the content is freed first and the block after it, as the content
      // can't be reached once the block is gone.
      if (is_object_or_string(u)) {
        nested(u, "*_val", 4);
      } else {
        nested(u, "**_val", 4);
        out_.put("    tev_free(*_val);\n");
      }
      out_.put("    *_val = TEV_NIL;\n");
      out_.put("  }\n");
      break;
    }
    case kind_union:
      // An arm with nothing to free keeps its label and break, so its discriminant isn't reported
      // as a bad value.
      union_arms([&](NamedType* a, const std::string& member) { nested(a, member, 6); });
      bad_discriminant_default("Free", bad_value, bad_value_of);
      out_.put("  };\n");
      break;
    case kind_sequence: {
      NamedType* e = ur_type(d_->sequence_type);
      const TypeKind ek = type_kind(e);
      if (ek == kind_shortcharacter || ek == kind_character) {
        out_.put("  if (*_val != TEV_NIL)\n");
        out_.put("    tev_free(*_val);\n");
        out_.put("  *_val = TEV_NIL;\n");
      } else {
        // Only the first _length elements are visited, not the whole _maximum, and the buffer goes
        // after them. The three fields are then reset, so a second call finds nothing to free.
        out_.put("  if (_val->_buffer != NULL) {\n");
        if (needs_free_function(e)) {
          out_.put("    int i;\n");
          out_.put("    for (i = 0;  i < _val->_length;  i++)\n");
          nested(e, "_val->_buffer[i]", 6);
        }
        out_.put("    tev_free(_val->_buffer);\n  };\n");
        out_.put("  _val->_buffer = NULL;\n  _val->_length = 0;\n  _val->_maximum = 0;\n");
      }
      break;
    }
    case kind_record:
      each_field([&](NamedType* f, const std::string& member) { nested(f, member, 2); });
      break;
    case kind_array: {
      NamedType* e = ur_type(array_element(type_));
      const int n = static_cast<int>(array_dimensions(type_).size());
      if (needs_free_function(e)) {
        open_loops(n);
        // The Free function receives a pointer to the array, and the parentheses are needed
        // because indexing binds tighter than the star. Two levels give (*_val)[_i0][_i1]. A
        // single call is the whole loop body, so no further braces are printed.
        nested(e, indexed("(*_val)", n), 2 * n + 4);
        close_loops(n);
      } else {
        out_.put("  /* simple element type, nothing to free */\n");
      }
      break;
    }
    default:
      break;
  }
  out_.put("}\n\n");
}

// Prints an allocator for a buffer of _count elements and, where the type needs one, an allocator
// for a single value built on it.
void Writer::allocators() {
  out_.put("%s *CORBA_sequence_%s_allocbuf (CORBA_unsigned_long _count)\n{\n", t_, t_);
  // The product may wrap here, but it is used only after the check below. With elements of 8 bytes
  // the largest count accepted is 536870911; one more would give 4294967296 bytes, which wraps to
  // 0 in 32 bits.
  out_.put("  %s *_p;\n  CORBA_unsigned_long _size = sizeof(%s) * _count;\n\n", t_, t_);
  // The byte count is a 32-bit word, so a count whose bytes do not fit is refused.
  out_.put("  if (_count > 0xFFFFFFFFUL / sizeof(%s))\n", t_);
  out_.put("    { _TEV_C_MallocFailure(0xFFFFFFFFUL); return 0; }\n");
  out_.put("  if ((_p = (%s *) tev_malloc(_size)) == TEV_NIL)\n", t_);
  out_.put("    { _TEV_C_MallocFailure(_size); return 0; }\n");
  // The memory is cleared so that new elements hold null pointers and can be passed to the Free
  // function before they are filled.
  out_.put("  else\n    { memset((void *) _p, 0, _size);  return _p; }\n}\n\n");
  if (!needs_alloc_function(type_)) return;
  // A C function can't return an array, so the array case takes the type used for returned values.
  const char* q = type_kind(type_) == kind_array ? c_return_type(type_)
                                                 : c_parameter_type(type_, mode_inout, false);
  out_.put("%s %s__alloc ()\n{\n", q, t_);
  out_.put("  return ((%s) CORBA_sequence_%s_allocbuf(1));\n}\n\n", q, t_);
}

// A C string with a limit gets the three functions of the runtime's unbounded one, with its limit.
void Writer::cstring_functions() {
  // Unlike the other constructed kinds, a bounded C string has its three printed functions written
  // as single runtime calls. A NULL is sent and measured as an empty string, so both functions
  // have to make the same substitution.
  const unsigned long limit = d_->limit;
  out_.put("void _%s__Output (tev_Call _call, %s _val, tev_Error *_err)\n{\n", t_, t_);
  out_.put(
      "  tev_OutputString (_call, _val != NULL ? _val : \"\", _TEV_C_SafeStrlen(_val), %lu, "
      "_err);\n}\n\n",
      limit);
  out_.put("tev_cardinal _%s__SizeOf (tev_Call _call, %s _val, tev_Error *_err)\n{\n", t_, t_);
  out_.put(
      "  return tev_SizeOfString (_call, _val != NULL ? _val : \"\", _TEV_C_SafeStrlen(_val), "
      "%lu, _err);\n}\n\n",
      limit);
  out_.put("%s _%s__Input (tev_Call _call, %s *_ref, tev_Error *_err)\n{\n", t_, t_, t_);
  out_.put("  char *_val = NULL;\n  tev_cardinal _len = 0;\n\n");
  out_.put("  tev_InputString (_call, &_val, &_len, %lu, _err);\n", limit);
  // A read cut short hands over what arrived of the string.
  out_.put("  if (TEV_ERRNOK(*_err)) {\n    tev_free (_val);\n    return NULL;\n  }\n");
  // The caller's pointer is set only after a full read; after a failure it keeps its old value and
  // the printed function returns NULL.
  out_.put("  if (_ref != NULL) *_ref = _val;\n");
  out_.put("  return _val;\n}\n\n");
}

}  // namespace

void write_marshalling_functions(Context& context, NamedType* type) {
  // Functions are printed only for types that this interface defines itself. A type with a
  // supertype, a builtin one, one of another interface or an imported one gets none.
  if (type->supertype != nullptr || type->builtin || type->interface != context.interface ||
      type->import_interface != nullptr)
    return;
  const TypeKind kind = type_kind(type);
  Writer writer(context, type);
  // A C string without a limit matches neither branch, as the runtime has functions for it
  // already. Kinds outside both, such as objects, can still get a Free function below.
  if (kind == kind_optional || kind == kind_union || kind == kind_record || kind == kind_array ||
      (kind == kind_sequence && !is_cstring_sequence(type))) {
    writer.output_function();
    writer.sizeof_function();
    writer.input_function();
  } else if (is_bounded_cstring(type)) {
    writer.cstring_functions();
  }
  if (needs_free_function(type)) writer.free_function();
  // The buffer allocator is printed for each type that passes the first test, even one without
  // marshalling functions.
  writer.allocators();
}

}  // namespace cgen
