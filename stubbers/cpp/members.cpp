// The marshalling members of <I>_G for constructed types and the member functions of the
// sequence classes.
#include <string>

#include "emit.h"
#include "kinds.h"
#include "names.h"
#include "ttyview_stdio.h"
#include "writers.h"

namespace cxxgen {
namespace {

const char* element_prefix(NamedType* p) {
  return is_record_or_union(p) ? "&" : "";
}

// The storage type of a sequence's elements.
std::string element_storage(NamedType* p) {
  return ur_kind(p) == kind_object ? cplusplus_parameter_type(p, Mode::in) : cplusplus_type_name(p);
}

std::string indices(unsigned long levels) {
  std::string text;
  for (unsigned long k = 0; k < levels; ++k) text += "[_i" + std::to_string(k) + "]";
  return text;
}

// Each loop body is a block: an element can take more than one statement (an optional's
// presence, then its value).
void open_loops(NamedType* array, unsigned long levels, Output& out) {
  for (unsigned long k = 0; k < levels; ++k)
    out.f("\t{ int _i%lu;\n\tfor (_i%lu = 0;  _i%lu < %lu;  _i%lu += 1) {\n", k, k, k,
          dimension(array, k), k);
}

void close_loops(unsigned long levels, Output& out) {
  for (unsigned long k = 0; k < levels; ++k) out.put("\t}}\n");
}

// The name of the runtime's block member for an array's last dimension.
const char* block_member(NamedType* array) {
  switch (ur_kind(element_type(array))) {
    case kind_byte:
      return "Opaque";
    case kind_shortcharacter:
      return "StringVec";
    default:
      return "WStringVec";
  }
}

// The message names the union after the text in front of it.
void write_union_default(NamedType* type, const char* message, const char* value, Output& out) {
  TypeDescription* d = ur_description(type);
  if (d->default_arm != nullptr) return;
  if (d->others_allowed) {
    out.put("\tdefault:\n\t\tbreak;\n");
    return;
  }
  out.put("\tdefault:\n\t\tfprintf (stderr, \"");
  out.f("%s%s.", message, cplusplus_type_name(type));
  out.f("\\n\", %s);\n\t\tbreak;\n", value);
}

// The statements of one part of a value: its type and the expression that names it.
using PartWriter = void (*)(Output& out, NamedType* type, const std::string& expression);
using StatementWriter = void (*)(Output& out, const std::string& call);

// An array written as blocks of its last dimension (family "Output" or "SizeOf"), in loops over
// the others.
void write_array_blocks(NamedType* type, const char* family, StatementWriter statement,
                        Output& out) {
  const unsigned long n = dimension_count(type);
  open_loops(type, n - 1, out);
  statement(out, std::string("tev::") + family + block_member(type) + " (_call, _val" +
                     indices(n - 1) + ", " + std::to_string(dimension(type, n - 1)) + ")");
  close_loops(n - 1, out);
}

// An array element by element, in loops over every dimension.
void write_array_elements(NamedType* type, PartWriter part, Output& out) {
  const unsigned long n = dimension_count(type);
  NamedType* element = ur_description(type)->array_type;
  open_loops(type, n, out);
  part(out, element, std::string(element_prefix(element)) + "_val" + indices(n));
  close_loops(n, out);
}

// The arm that the discriminant selects, each arm's statements ended by arm_end.
void write_union_arms(NamedType* type, PartWriter part, const char* arm_end, Output& out) {
  out.put("\tswitch (_val->discriminator) {\n");
  each<Argument>(ur_description(type)->arms, [&](Argument* arm) {
    emit_case_labels(out, type, arm);
    part(out, arm->type, std::string(element_prefix(arm->type)) + "_val->value." + arm_name(arm));
    out.put(arm_end);
  });
  write_union_default(type, "Bad value %d in discriminant of value of union type ",
                      "_val->discriminator", out);
  out.put("\t}\n\ttev::EndUnion(_call);\n");
}

void write_record_fields(NamedType* type, PartWriter part, Output& out) {
  each<Argument>(ur_description(type)->fields, [&](Argument* f) {
    part(out, f->type,
         std::string("(") + element_prefix(f->type) + "_val->" + cplusplus_argument_name(f) + ")");
  });
}

void write_output(Interface* interface, NamedType* type, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  const char* s = cplusplus_simple_name(type->name);
  out.f("tev_Boolean %s_G::Output_%s (tevCall _call, %s _val)\n{\n", i, s,
        cplusplus_parameter_type(type, Mode::in));
  TypeDescription* d = ur_description(type);
  switch (d->kind) {
    case kind_array: {
      if (is_block_array(type)) {
        write_array_blocks(type, "Output", emit_guarded_call, out);
      } else {
        emit_guarded_call(out, "tev::OutputArray (_call)");
        write_array_elements(type, emit_cplusplus_output, out);
      }
      out.put("\ttev::EndArray (_call);\n");
      break;
    }
    case kind_sequence: {
      NamedType* p = d->sequence_type;
      char limit[32];
      std::snprintf(limit, sizeof limit, "%lu)", static_cast<unsigned long>(d->limit));
      if (ur_kind(p) == kind_byte) {
        emit_guarded_call(
            out, std::string("tev::OutputBytes (_call, _val->Array(), _val->Length(), ") + limit);
      } else if (ur_kind(p) == kind_character) {
        emit_guarded_call(
            out, std::string("tev::OutputWString (_call, _val->Array(), _val->Length(), ") + limit);
      } else {
        emit_guarded_call(out, std::string("tev::OutputSequence (_call, _val->Length(), ") + limit);
        out.f(
            "\t{\n\t%s *data = _val->Array();\n\ttev_Cardinal i;\n\n\tfor(i = 0;  i < "
            "_val->Length();  i++)\n\t{\n",
            element_storage(p).c_str());
        emit_cplusplus_output(out, p, std::string(element_prefix(p)) + "data[i]");
        out.put("\t}};\n\ttev::EndSequence(_call);\n");
      }
      break;
    }
    case kind_union:
      emit_guarded_call(
          out, std::string("tev::OutputUnion (_call, (tev_Cardinal) _val->discriminator, sizeof(") +
                   cplusplus_type_name(ur_type(d->discriminator_type)) + "))");
      write_union_arms(type, emit_cplusplus_output, "\tbreak;\n\n", out);
      break;
    case kind_record:
      emit_guarded_call(out, "tev::OutputRecord (_call)");
      write_record_fields(type, emit_cplusplus_output, out);
      out.put("\ttev::EndRecord (_call);\n");
      break;
    default:
      break;
  }
  out.put("\treturn 1;\nfaild:\n\treturn 0;\n}\n\n");
}

void write_input(Interface* interface, NamedType* type, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  const char* s = cplusplus_simple_name(type->name);
  const char* r = cplusplus_return_type(type);
  const char* t = cplusplus_type_name(type);
  TypeDescription* d = ur_description(type);
  out.f("%s %s_G::Input_%s (tevCall _call, %s _ref)\n{\n\t%s _val = NULL;\n\n", r, i, s,
        d->kind == kind_array ? cplusplus_parameter_type(type, Mode::in) : r, r);
  // Storage is zeroed so that a value cut short can be freed; a value given to be refilled loses
  // its old contents first.
  std::string allocate = "\tif (_ref != NULL) ";
  if (has_free_member(type))
    allocate += std::string("{\n\t\t") + i + "_G::Free_" + s +
                " (_ref);\n\t\tmemset((void *) _ref, 0, sizeof(" + t + "));\n\t\t_val = (" + r +
                ") _ref;\n\t}\n\telse";
  else
    allocate += std::string("_val = (") + r + ") _ref; else";
  allocate += std::string(" _val = (") + r + ") calloc(1, sizeof(" + t +
              "));\n\tif (_val == NULL)\n\t\treturn (_val);\n";
  switch (d->kind) {
    case kind_array: {
      const unsigned long n = dimension_count(type);
      if (is_block_array(type)) {
        out.put(allocate);
        open_loops(type, n - 1, out);
        out.f("\ttev::Input%s (_call, (*_val)%s, %lu);\n", block_member(type),
              indices(n - 1).c_str(), dimension(type, n - 1));
        emit_input_check(out);
        close_loops(n - 1, out);
      } else {
        out.put("\ttev::InputArray (_call);\n");
        out.put(allocate);
        open_loops(type, n, out);
        emit_cplusplus_input(out, d->array_type, type->def, "(*_val)" + indices(n), false, false);
        emit_input_check(out);
        close_loops(n, out);
        out.put("\ttev::EndArray(_call);\n");
      }
      break;
    }
    case kind_sequence: {
      NamedType* p = d->sequence_type;
      const std::string c = cplusplus_type_name(ur_type(type));
      if (is_one_of(ur_kind(p), {kind_byte, kind_character})) {
        const bool bytes = ur_kind(p) == kind_byte;
        const char* element = bytes ? "tev_Byte" : "tev_Character";
        out.f("\ttev_Cardinal _count = 0;\n\t%s *_items;\n\n", element);
        out.f("\t_items = tev::Input%s (_call, NULL, &_count, %lu);\n", bytes ? "Bytes" : "WString",
              static_cast<unsigned long>(d->limit));
        out.put(
            "\tif (TEV_ERRNOK(_call[0].err)) {\n\t\tif (_items != NULL) free(_items);\n\t\treturn "
            "_ref;\n\t}\n");
        out.f(
            "\tif (_ref != NULL) {\n\t\t_val = _ref;\n\t\t_val->_%s_sequence::Clear(tev_FALSE);\n",
            t);
        out.f(
            "\t\tfor (tev_Cardinal _index = 0; _index < _count; "
            "_index++)\n\t\t\t_val->_%s_sequence::Append(_items[_index]);\n",
            t);
        out.f("\t\tfree(_items);\n\t}\n\telse _val = _%s_sequence::Create (_count, _items);\n", t);
      } else {
        out.f("\ttev_Cardinal _count, _index;\n\t%s _tmp;\n\n", cplusplus_return_type(p));
        out.f("\ttev::InputSequence (_call, &_count, %lu);\n",
              static_cast<unsigned long>(d->limit));
        if (needs_free_cplusplus(p)) {
          out.put(
              "\tif (_ref != NULL)\n\t\tfor (tev_Cardinal _old = 0;  _old < _ref->Length();  "
              "_old++)\n\t");
          emit_cplusplus_free(out, p, std::string(element_prefix(p)) + "_ref->Array()[_old]");
        }
        out.f(
            "\tif (_ref != NULL) _val = _ref; else _val = new "
            "_%s_sequence;\n\t_val->Clear(tev_FALSE);\n",
            c.c_str());
        emit_input_check(out);
        out.put("\tfor (_index = 0;  _index < _count;  _index++)\n\t\t{\n\t");
        out.put("\t_tmp = {};\n");
        emit_cplusplus_input(out, p, type->def, "_tmp", false, true);
        // The element joins the sequence before the test, so that a value cut short is freed
        // with the rest; a record or array read into fresh storage is copied and the storage freed.
        if (is_record_or_union(p) || is_array(p))
          out.f("\t\tif (_tmp != NULL) { _val->Append (%s_tmp); free(_tmp); }\n",
                is_array(p) ? "*" : "");
        else
          out.put("\t\t_val->Append (_tmp);\n");
        emit_input_check(out);
        out.put("\t};\n\ttev::EndSequence(_call);\n");
      }
      break;
    }
    case kind_union:
      out.put("\ttev_Cardinal discriminator;\n");
      out.f("\ttev::InputUnion (_call, &discriminator, sizeof(%s));\n",
            cplusplus_type_name(ur_type(d->discriminator_type)));
      emit_input_check(out);
      out.put(allocate);
      out.f("\t_val->discriminator = (%s) discriminator;\n",
            cplusplus_type_name(ur_type(d->discriminator_type)));
      // The switch is on the typed discriminant, so that negative labels match.
      out.put("\tswitch (_val->discriminator) {\n");
      each<Argument>(d->arms, [&](Argument* arm) {
        emit_case_labels(out, type, arm);
        emit_cplusplus_input(out, arm->type, 0, "_val->value." + arm_name(arm), false, false);
        emit_input_check(out);
        out.put("\tbreak;\n\n");
      });
      write_union_default(type, "Bad value %d received for discriminant of value of union type ",
                          "discriminator", out);
      out.put("\t}\n\ttev::EndUnion(_call);\n");
      break;
    case kind_record:
      out.put("\ttev::InputRecord(_call);\n");
      out.put(allocate);
      each<Argument>(d->fields, [&](Argument* f) {
        emit_cplusplus_input(out, f->type, 0, std::string("_val->") + cplusplus_argument_name(f),
                             is_array(f->type), false);
        emit_input_check(out);
      });
      out.put("\ttev::EndRecord(_call);\n");
      break;
    default:
      break;
  }
  out.put("faild:\n\treturn (_val);\n}\n\n");
}

void write_sizeof(Interface* interface, NamedType* type, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  const char* s = cplusplus_simple_name(type->name);
  out.f("tev_Cardinal %s_G::SizeOf_%s (tevCall _call, %s _val)\n{\n", i, s,
        cplusplus_parameter_type(type, Mode::in));
  TypeDescription* d = ur_description(type);
  // Sizing comes before anything is written, so a value that is not there stops the call here.
  // It is raised the kernel's way (the minor set, the raise hook told), and an earlier error
  // stays the call's error.
  out.put(
      "\tif (_val == NULL) {\n\t\tif (!TEV_ERRNOK(_call[0].err))\n"
      "\t\t\t(void) TEV_ERR_CONS1(bad_param, &_call[0].err, minor, 0, 0);\n\t\treturn 0;\n\t}\n");
  if (d->kind == kind_sequence &&
      is_one_of(ur_kind(d->sequence_type), {kind_byte, kind_character})) {
    out.f("\treturn(tev::SizeOf%s (_call, _val->Array(), _val->Length(), %lu));\n}\n\n",
          ur_kind(d->sequence_type) == kind_byte ? "Bytes" : "WString",
          static_cast<unsigned long>(d->limit));
    return;
  }
  out.put("\ttev_Cardinal _dSize, _argSize = 0;\n\n");
  switch (d->kind) {
    case kind_array: {
      if (is_block_array(type)) {
        write_array_blocks(type, "SizeOf", emit_sizing_statement, out);
      } else {
        out.put("\t_argSize = tev::SizeOfArray (_call);\n");
        write_array_elements(type, emit_cplusplus_sizeof, out);
      }
      out.put("\ttev::EndArray(_call);\n");
      break;
    }
    case kind_sequence: {
      NamedType* p = d->sequence_type;
      out.f("\t%s *data = _val->Array();\n\ttev_Cardinal i = _val->Length();\n\n",
            element_storage(p).c_str());
      char text[64];
      std::snprintf(text, sizeof text, "tev::SizeOfSequence (_call, i, %lu)",
                    static_cast<unsigned long>(d->limit));
      emit_sizing_statement(out, text);
      out.put("\tfor (i = 0;  i < _val->Length();  i++) {\n");
      emit_cplusplus_sizeof(out, p, std::string(element_prefix(p)) + "data[i]");
      out.put("\t}\n\ttev::EndSequence(_call);\n");
      break;
    }
    case kind_union:
      emit_sizing_statement(out,
                            std::string("tev::SizeOfUnion (_call, _val->discriminator, sizeof(") +
                                cplusplus_type_name(ur_type(d->discriminator_type)) + "))");
      write_union_arms(type, emit_cplusplus_sizeof, "\tbreak;\n", out);
      break;
    case kind_record:
      out.put("\t_argSize = tev::SizeOfRecord (_call);\n");
      write_record_fields(type, emit_cplusplus_sizeof, out);
      out.put("\ttev::EndRecord(_call);\n");
      break;
    default:
      break;
  }
  out.put("\treturn (_argSize);\nfaild:\n\treturn 0;\n}\n\n");
}

void write_free(Interface* interface, NamedType* type, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  const char* s = cplusplus_simple_name(type->name);
  out.f("void %s_G::Free_%s (%s _val)\n{\n", i, s, cplusplus_parameter_type(type, Mode::in));
  TypeDescription* d = ur_description(type);
  if (d->kind != kind_array) out.put("\tif (_val == NULL)\n\t\treturn;\n");
  switch (d->kind) {
    case kind_optional: {
      // The storage that the input made for the payload goes with the payload's contents.
      NamedType* p = d->optional_type;
      emit_cplusplus_free(out, p, is_by_reference_kind(p) && !is_array(p) ? "_val" : "*_val");
      if (is_record_or_union(p) || is_array(p))
        out.put("\tfree(_val);\n");
      else if (!is_one_of(ur_kind(p), {kind_sequence, kind_object}))
        out.put("\tdelete _val;\n");
      break;
    }
    case kind_union:
      out.put("\tswitch (_val->discriminator) {\n");
      each<Argument>(d->arms, [&](Argument* arm) {
        emit_case_labels(out, type, arm);
        emit_cplusplus_free(
            out, arm->type,
            std::string(element_prefix(arm->type)) + "_val->value." + arm_name(arm));
        out.put("\t\tbreak;\n\n");
      });
      if (d->default_arm == nullptr) out.put("\tdefault:\n\t\tbreak;\n");
      out.put("\t}\n");
      break;
    case kind_sequence: {
      NamedType* p = d->sequence_type;
      if (needs_free_cplusplus(p)) {
        out.f(
            "\t%s *data = _val->Array();\n\n\ttev_Cardinal _size = "
            "_val->Length();\n\n\ttev_Cardinal i;\n\n",
            element_storage(p).c_str());
        out.put("\tif (_size > 0) {\n\t\tfor (i = 0;  i < _size;  i++)\t\t");
        emit_cplusplus_free(out, p, std::string(element_prefix(p)) + "data[i]");
        out.put("\t};\n");
      }
      // The value is the sequence object, which owns its buffer.
      out.put("\tdelete _val;\n");
      break;
    }
    case kind_record:
      each<Argument>(d->fields, [&](Argument* f) {
        emit_cplusplus_free(
            out, f->type,
            std::string(element_prefix(f->type)) + "_val->" + cplusplus_argument_name(f));
      });
      break;
    case kind_array:
      write_array_elements(type, emit_cplusplus_free, out);
      break;
    default:
      break;
  }
  out.put("}\n\n");
}

// The statement that copies an element into storage of its type; arrays are not assignable.
std::string copy_element(NamedType* p, const std::string& to, const std::string& from) {
  if (is_array(p)) return "memcpy(&" + to + ", " + from + ", sizeof(" + to + "))";
  return to + " = " + from;
}

}  // namespace

void write_marshalling_members(Interface* interface, NamedType* type, Output& out) {
  if (type->builtin || type->interface != interface || type->import_interface != nullptr) return;
  if (has_marshalling_functions(type)) {
    write_output(interface, type, out);
    write_input(interface, type, out);
    write_sizeof(interface, type, out);
  }
  if (has_free_member(type)) write_free(interface, type, out);
}

void write_sequence_class_members(NamedType* type, Output& out) {
  if (type->builtin || type->import_interface != nullptr || type_kind(type) != kind_sequence)
    return;
  NamedType* p = type->description->sequence_type;
  if (ur_kind(p) == kind_shortcharacter) return;
  const char* c = cplusplus_type_name(type);
  const char* a = cplusplus_parameter_type(p, Mode::in);
  const char* r = cplusplus_return_type(p);
  const std::string b = element_storage(p);
  const char* bb = b.c_str();
  const char* pre = element_prefix(p);
  // What a removed or found element is returned as: a pointer for records, unions and arrays.
  const char* ret = is_record_or_union(p) || is_array(p) ? "&" : "";
  const char* item = is_record_or_union(p) ? "*item" : "item";
  out.f(
      "_%s_sequence::_%s_sequence ()\n{\n  _maximum = 0;\n  _length = 0;\n  _buffer = NULL;\n}\n\n",
      c, c);
  out.f("_%s_sequence::~_%s_sequence ()\n{\n  if (_buffer != NULL) free((char *) _buffer);\n};\n\n",
        c, c);
  out.f("%s _%s_sequence::Create (tev_Cardinal initial_size, %s *initial_data)\n{\n", c, c, bb);
  out.f(
      "  %s s = new _%s_sequence;\n  if (initial_data != NULL) {\n    s->_buffer = initial_data;\n",
      c, c);
  out.put("    s->_length = initial_size;\n    s->_maximum = initial_size;\n  }\n");
  out.f(
      "  else if (initial_size > 0)\n    s->_buffer = (%s *) malloc((size_t)(sizeof(%s) * "
      "(s->_maximum = initial_size)));\n",
      bb, bb);
  out.put("  return s;\n}\n\n");
  out.f(
      "void _%s_sequence::Clear (tev_Boolean free_contents)\n{\n  if (_buffer != NULL && "
      "free_contents) {\n",
      c);
  out.f(
      "    free((char *) _buffer);\n    _maximum = 0;\n    _buffer = (%s *) 0;\n  }\n  _length = "
      "0;\n}\n\n",
      bb);
  // A buffer given to Create may have room for no element at all, so growth starts from 20.
  out.f("void _%s_sequence::Append (%s item)\n{\n  if (_buffer == NULL || _maximum == 0) {\n", c,
        a);
  out.f("    %s *_grown = (%s *) realloc ((char *) _buffer, (size_t)(sizeof(%s) * 20));\n", bb, bb,
        bb);
  out.put("    if (_grown == NULL) return;\n    _buffer = _grown;\n    _maximum = 20;\n  }\n");
  out.put("  else if (_maximum <= _length) {\n");
  out.f(
      "    %s *_grown = (%s *) realloc ((char *) _buffer, (size_t)(sizeof(%s) * _maximum * 2));\n",
      bb, bb, bb);
  out.put("    if (_grown == NULL) return;\n    _buffer = _grown;\n    _maximum *= 2;\n  };\n");
  out.f("  %s;\n  _length += 1;\n}\n\n", copy_element(p, "_buffer[_length]", item).c_str());
  for (const char* which : {"Head", "Tail"}) {
    const bool head = which[0] == 'H';
    out.f("%s _%s_sequence::Remove%s ()\n{\n  static %s k;\n  if (_length > 0) {\n", r, c, which,
          bb);
    out.f("    %s;\n", copy_element(p, "k", head ? "_buffer[0]" : "_buffer[_length-1]").c_str());
    if (head)
      out.f(
          "    if (_length > 1)\n      memmove (&_buffer[0], &_buffer[1], (size_t)((_length - 1) * "
          "sizeof(%s)));\n",
          bb);
    out.f("    _length -= 1;\n    return (%sk);\n  }\n  else\n    return ((%s) 0);\n}\n\n", ret, r);
  }
  out.f(
      "tev_Cardinal _%s_sequence::RemoveAll (tev_Boolean (*matchproc)(%s, void *), void *arg)\n{\n",
      c, a);
  out.put("  tev_Cardinal i, oldLength = _length;\n  i = 0;\n  while (i < _length)\n");
  out.f("    if ((*matchproc)(%s_buffer[i], arg)) {\n", pre);
  out.f("      memmove (&_buffer[i], &_buffer[i + 1], (size_t)((_length - i - 1) * sizeof(%s)));\n",
        bb);
  out.put(
      "      _length -= 1;\n    }\n    else\n      i += 1;\n  return (oldLength - "
      "_length);\n}\n\n");
  out.f("%s _%s_sequence::Find (tev_Boolean (*matchproc)(%s, void *), void *arg)\n{\n", r, c, a);
  out.f(
      "  tev_Cardinal i;\n  for (i = 0;  i < _length;  i += 1)\n    if ((*matchproc)(%s_buffer[i], "
      "arg))\n",
      pre);
  out.f("      return (%s_buffer[i]);\n  return ((%s) 0);\n}\n\n", ret, r);
  out.f("void _%s_sequence::Enumerate (void (*enumproc)(%s, void *), void *arg)\n{\n", c, r);
  out.f(
      "  tev_Cardinal i;\n  for (i = 0;  i < _length;  i += 1)\n    (*enumproc)(%s_buffer[i], "
      "arg);\n}\n\n",
      ret);
  out.f("tev_Cardinal _%s_sequence::Length ()\n{\n  return _length;\n}\n\n", c);
  out.f("%s * _%s_sequence::Array ()\n{\n  return _buffer;\n}\n\n", bb, c);
  out.f(
      "%s _%s_sequence::Nth (tev_Cardinal index)\n{\n  if (index < _length)\n    return "
      "(%s_buffer[index]);\n",
      r, c, ret);
  out.f("  else\n    return ((%s) 0);\n}\n\n", r);
}

}  // namespace cxxgen
