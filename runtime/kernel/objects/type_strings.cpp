// Type strings: an object's type id followed by those of its supertypes, nested; the graph of
// type ids that received strings build; and the choice of the most specific known type.

#include "type_strings.hh"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "locks.hh"
#include "memory.hh"
#include "trace.hh"
#include "types.hh"

namespace tevk {
namespace {

// One node of the graph; nodes live as long as the address space. Guarded by tev_otmu.
struct TypeNode {
  std::string id;
  tev_Class type = nullptr;  // the local class of the id when the node was made
  std::vector<TypeNode*> supers;
  bool resolved = false;
  tev_Class result = nullptr;
  bool found = false;
  bool visited = false;
  // The longest chain of supertypes below and including this node, and whether its supertypes
  // are still being read: the graph outlives each type string, so a peer could otherwise build
  // a chain deeper than any stack, or a type that is its own supertype, over many answers.
  int depth = 1;
  bool building = false;
};

std::unordered_map<std::string, TypeNode*>& nodes() {
  static auto* table = new std::unordered_map<std::string, TypeNode*>;
  return *table;
}

void clear_visited(tev_Class type) {
  if (!type) return;
  type->cl_flags &= ~uintptr_t{TEV_CLASS_VISITED};
  for (tev_cardinal i = 0; i < type->cl_sclsCount; ++i) clear_visited(type->cl_sclses[i]);
}

void write_type(tev_Class type, std::string& out) {
  out += type->cl_uniqueId;
  if (type->cl_flags & TEV_CLASS_VISITED) return;
  type->cl_flags |= TEV_CLASS_VISITED;
  bool first = true;
  for (tev_cardinal i = 0; i < type->cl_sclsCount; ++i) {
    tev_Class super = type->cl_sclses[i];
    if (!super) continue;
    out += first ? "(" : ",";
    first = false;
    write_type(super, out);
  }
  if (!first) out += ")";
}

// A parser of received type strings. A malformed string, or one that disagrees with what an
// earlier one said of the same id, is the peer's inconsistency: it yields no node.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  TypeNode* parse() {
    TypeNode* node = parse_one(0);
    return ok_ && pos_ == text_.size() ? node : nullptr;
  }

 private:
  static constexpr int max_depth = 200;

  TypeNode* parse_one(int depth) {
    if (depth > max_depth) return fail();
    const size_t end = text_.find_first_of("(),", pos_);
    const std::string id(text_.substr(pos_, end == std::string_view::npos ? end : end - pos_));
    if (id.empty()) return fail();
    pos_ = end == std::string_view::npos ? text_.size() : end;
    auto [entry, fresh] = nodes().try_emplace(id, nullptr);
    if (fresh) {
      entry->second = new TypeNode;
      entry->second->id = id;
      note_unknown_type_id(id.c_str());
      TypeNode* node = entry->second;
      node->type = node->result = find_class_by_id_unlocked(id.c_str());
      node->found = node->resolved = node->type != nullptr;
    }
    TypeNode* node = entry->second;
    if (node->building) return fail();
    if (pos_ < text_.size() && text_[pos_] == '(') {
      ++pos_;
      node->building = true;
      TypeNode* done = read_supers(node, fresh, depth);
      node->building = false;
      return done;
    }
    return node;
  }

  // The supertypes of node after its "(", up to and with the ")".
  TypeNode* read_supers(TypeNode* node, bool fresh, int depth) {
    for (size_t i = 0;; ++i) {
      TypeNode* super = parse_one(depth + 1);
      if (!super) return fail();
      if (fresh) {
        if (super->depth + 1 > max_depth) return fail();
        node->depth = std::max(node->depth, super->depth + 1);
        node->supers.push_back(super);
      } else if (i >= node->supers.size() || node->supers[i] != super) {
        TEV_TRACE(OBJECT, "ClassNamesToID_DAG:  %s %s: %s vs. %s.\n",
                  "Disagreement on superclasses of", node->id.c_str(), super->id.c_str(),
                  i < node->supers.size() ? node->supers[i]->id.c_str() : "(none)");
        return fail();
      }
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == ')') {
        ++pos_;
        break;
      }
      return fail();
    }
    return node;
  }

  TypeNode* fail() {
    ok_ = false;
    return nullptr;
  }

  std::string_view text_;
  size_t pos_ = 0;
  bool ok_ = true;
};

void clear_marks(TypeNode* node) {
  if (!node->visited) return;
  node->visited = false;
  for (TypeNode* super : node->supers) clear_marks(super);
}

void mark_all_unvisited(TypeNode* node, std::vector<TypeNode*>& seen) {
  for (TypeNode* n : seen)
    if (n == node) return;
  seen.push_back(node);
  node->visited = false;
  for (TypeNode* super : node->supers) mark_all_unvisited(super, seen);
}

void remove_candidate(std::vector<TypeNode*>& candidates, TypeNode* node) {
  for (auto it = candidates.begin(); it != candidates.end(); ++it) {
    if (*it != node) continue;
    candidates.erase(it);
    return;
  }
}

bool is_candidate(const std::vector<TypeNode*>& candidates, TypeNode* node) {
  for (TypeNode* n : candidates)
    if (n == node) return true;
  return false;
}

void retire_ancestors(TypeNode* node, std::vector<TypeNode*>& candidates) {
  for (TypeNode* ancestor : node->supers) {
    if (is_candidate(candidates, ancestor)) {
      remove_candidate(candidates, ancestor);
    } else if (!(ancestor->visited && ancestor->type)) {
      retire_ancestors(ancestor, candidates);
      ancestor->visited = true;
    }
  }
}

void find_most_specific(TypeNode* node, std::vector<TypeNode*>& candidates) {
  TEV_TRACE(OBJECT, "(FindMostSpecificType):  at %s, %s visited.\n", node->id.c_str(),
            node->visited ? "" : "not");
  if (node->visited) return;
  if (node->type) {
    retire_ancestors(node, candidates);
    candidates.insert(candidates.begin(), node);
  } else {
    for (TypeNode* super : node->supers) find_most_specific(super, candidates);
  }
  node->visited = true;
}

}  // namespace

char* type_string_of(tev_Class type) {
  std::string out;
  {
    Locked held(tev_otmu);
    clear_visited(type);
    write_type(type, out);
  }
  return _tev_Strdup(out.c_str());
}

tev_Class class_of_type_string(const char* text) {
  Locked held(tev_otmu);
  TypeNode* top = text && *text ? Parser(text).parse() : nullptr;
  if (!top) return nullptr;
  TEV_TRACE(OBJECT, "(StringToClass):  Converted names <%s> to DAG.\n", text);
  if (top->resolved) {
    TEV_TRACE(OBJECT, "(StringToClass):  Old problem.\n");
    return top->result;
  }
  std::vector<TypeNode*> seen;
  mark_all_unvisited(top, seen);
  std::vector<TypeNode*> candidates;
  find_most_specific(top, candidates);
  clear_marks(top);
  top->found = !candidates.empty();
  top->result = candidates.size() == 1 ? candidates.front()->type : nullptr;
  top->resolved = true;
  if (top->result)
    TEV_TRACE(OBJECT, "(StringToClass):  Found class %s.\n", top->result->cl_name);
  else
    TEV_TRACE(OBJECT, "(StringToClass):  %s ancestors of type <%s> are known!",
              candidates.empty() ? "No" : "Multiple", top->id.c_str());
  return top->result;
}

tev_Class learned_class_of_id(const char* id) {
  Locked held(tev_otmu);
  auto found = nodes().find(id);
  if (found == nodes().end() || !found->second->resolved) return nullptr;
  return found->second->result;
}

}  // namespace tevk
