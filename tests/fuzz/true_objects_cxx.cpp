// The true objects of the server targets through the generated C++ stubs. Each method answers
// with what it was sent where it can, so that a reply carries the peer's own values back, and
// raises its exceptions for some values. A returned string and the storage of a returned record,
// union or array stay with the method (the stub frees what is inside), so those are kept here.

#include <cstdlib>
#include <cstring>
#include <string>

#include "stubs.hh"
#include "values_cxx.hh"

using namespace everytype;

namespace fuzz {
namespace {

// Implements the objects that answer the fuzzed calls, as subclasses of the generated stub
// classes. serve_true_objects opens a port on one server, makes that server the default, then
// creates one object of each class and returns their string binding handles. Many methods first
// test an argument for a value that raises an exception; otherwise they fill the out arguments and
// answer with copies of their inputs. Records, unions and arrays are answered through members such
// as cell_ and grid_, so the next call of that method on the same object overwrites the previous
// answer.
class Diamond : public kinds_T_Diamond {
 public:
  // tevObject is a virtual base, so the most derived class has to initialize it; the stub classes
  // in between cannot do it.
  explicit Diamond(char* ih) : tevObject(ih) {}

  kinds_T_Text name(kindsStatus*) override { return name_; }
  void ping(kindsStatus*) override {}

  tev_LongInteger scalars(kindsStatus* status, tev_Byte b, tev_Boolean, tev_Character,
                          tev_ShortCharacter j, tev_ShortInteger a, tev_Integer i,
                          tev_LongInteger l, tev_ShortCardinal d, tev_Cardinal, tev_LongCardinal,
                          tev_Real, tev_ShortReal g, kinds_T_Colour c, kinds_T_Colour* oc,
                          kinds_T_Colour* ic, tev_ShortReal* ig, tev_ShortCharacter* oj) override {
    // The integer i selects the exception, while its value comes from another argument. The comma
    // operator drops the call's result and returns a placeholder; the pointer arguments stay
    // unwritten on these four paths.
    if (i == 0) return kinds_G::RaiseException(status, kinds_E_Small, a), 0;
    if (i == 1) return kinds_G::RaiseException(status, kinds_E_Hue, c), 0;
    // The braces reject a narrowing conversion at compile time, so d widens without losing a
    // value.
    if (i == 2) return kinds_G::RaiseException(status, kinds_E_Count, tev_Integer{d}), 0;
    if (i == 3) return kinds_G::RaiseException(status, kinds_E_Half, static_cast<double>(g)), 0;
    *oc = c;
    *ic = *ic == kinds_T_Colour_red ? kinds_T_Colour_blue : kinds_T_Colour_red;
    *ig = g;
    *oj = j;
    // The sum is taken unsigned because signed overflow is undefined: the largest l with b = 1
    // wraps around to the smallest value.
    return static_cast<tev_LongInteger>(static_cast<tev_LongCardinal>(l) + b);
  }

  kinds_T_Cell* left(kindsStatus* status, kinds_T_Cell* x, kinds_T_Cell* y,
                     kinds_T_Cell* z) override {
    if (x->tevint == 0) return kinds_G::RaiseException(status, kinds_E_Plain), nullptr;
    if (x->tevint == 1) return kinds_G::RaiseException(status, kinds_E_Detail, x), nullptr;
    *y = copy(*z);
    cell_ = copy(*x);
    // The address of a member stays valid after the return, which the address of a local record
    // would not.
    return &cell_;
  }

  kinds_T_Choice* right(kindsStatus* status, kinds_T_Choice* x, kinds_T_Choice* y,
                        kinds_T_Choice* z) override {
    if (x->discriminator == kinds_T_Colour_blue)
      return kinds_G::RaiseException(status, kinds_E_Odd, z), nullptr;
    *y = copy(*z);
    choice_ = copy(*x);
    return &choice_;
  }

  kinds_T_Brief strings(kindsStatus* status, kinds_T_Brief s, kinds_T_Text* t, kinds_T_Brief*,
                        kinds_T_Wide w, kinds_T_Wide ow, kinds_T_Wide) override {
    if (same_text(s, "why")) {
      // Static, so that the exception's text still exists when this method has returned; an array,
      // because a literal is not writable.
      static char because[] = "because";
      return kinds_G::RaiseException(status, kinds_E_Why, because), nullptr;
    }
    *t = text(s != nullptr ? s : "");
    for (tev_Character c : elements(w)) ow->Append(c);
    // A null string is answered as an empty one, since assigning a null pointer to std::string is
    // undefined.
    text_ = s != nullptr ? s : "";
    return text_.data();
  }

  kinds_T_Cells sequences(kindsStatus*, kinds_T_Numbers n, kinds_T_Numbers o, kinds_T_Numbers,
                          kinds_T_Bytes bs, kinds_T_Colours) override {
    for (tev_Integer v : elements(n)) o->Append(v);
    // Unlike the record answers, the sequence is allocated anew for each call and not kept in a
    // member. It gets one cell per byte of bs, so an empty bs gives an empty sequence.
    auto* result = new _kinds_T_Cells_sequence;
    for (tev_Byte b : elements(bs)) {
      kinds_T_Cell c = cell(b, "");
      result->Append(&c);
    }
    return result;
  }

  kinds_T_Pair* arrays(kindsStatus* status, kinds_T_Grid g, kinds_T_Grid h, kinds_T_Grid,
                       kinds_T_Tag t, kinds_T_Names names, kinds_T_Pair pair,
                       kinds_T_Names) override {
    // Only a tag of four zero bytes raises. The grid is copied into the member first, so that the
    // pointer given to the exception does not refer to the argument's storage.
    if (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0) {
      std::memcpy(grid_, g, sizeof grid_);
      return kinds_G::RaiseException(status, kinds_E_Square, &grid_), nullptr;
    }
    // The size is taken from the type because h, as an array parameter, is really a pointer and
    // sizeof h would give the pointer's size.
    std::memcpy(h, g, sizeof(kinds_T_Grid));
    // A tag of {1, 2, 3, 4} puts 1 and 2 into the argument pair and 3 and 4 into the answer. The
    // first three cells take names 0 to 2, with a null name read as empty.
    pair[0] = cell(t[0], names[0] != nullptr ? names[0] : "");
    pair[1] = cell(t[1], names[1] != nullptr ? names[1] : "");
    pair_[0] = cell(t[2], names[2] != nullptr ? names[2] : "");
    pair_[1] = cell(t[3], "");
    return &pair_;
  }

  kinds_T_Link optionals(kindsStatus* status, kinds_T_Maybe m, kinds_T_Maybe* n, kinds_T_Maybe* o,
                         kinds_T_MaybeMaybe, kinds_T_Link link, kinds_T_Link*) override {
    if (m == nullptr) return kinds_G::RaiseException(status, kinds_E_Perhaps, *o), nullptr;
    *n = new tev_Integer(*m);
    return copy(link);
  }

  kinds_T_Signed* unions(kindsStatus*, kinds_T_Signed* s, kinds_T_Flag*) override {
    // Cleared first, so that nothing of the previous answer remains beside the arm set below.
    // Discriminator 1 selects plus and any other value minus.
    signed_ = {};
    signed_.discriminator = s->discriminator;
    if (s->discriminator == 1)
      signed_.value.plus = copy_text(s->value.plus);
    else
      signed_.value.minus = s->value.minus;
    return &signed_;
  }

  kinds_T_Everything* everything(kindsStatus*, kinds_T_Everything* e, kinds_T_Everything* o,
                                 kinds_T_Everything* io) override {
    *o = copy(*io);
    everything_ = copy(*e);
    return &everything_;
  }

  kinds_T_Diamond* objects(kindsStatus* status, kinds_T_Base* b, kinds_T_Left** o, kinds_T_Right**,
                           shapes_T_Canvas*) override {
    if (b == nullptr) return kinds_G::RaiseException(status, kinds_E_Culprit, this), nullptr;
    *o = this;
    // The same object goes back twice, as a Left through *o and as a Diamond here.
    return this;
  }

  shapes_T_Label imported(kindsStatus* status, shapes_T_Point* p, kinds_T_Where* where,
                          shapes_T_Points q, shapes_T_Label l, kinds_T_Alias*) override {
    // Only -1 raises here, whereas Canvas::plot raises for every negative x.
    if (p->x == -1) return kinds_G::RaiseException(status, shapes_E_OffCanvas, where), nullptr;
    q->Append(p);
    text_ = l != nullptr ? l : "";
    return text_.data();
  }

  void poke(kindsStatus*, tev_Integer) override {}

 private:
  // Seven letters and the terminator fill the eight bytes exactly.
  char name_[8] = "diamond";
  // Backs the answers of both strings and imported, so a call of either can invalidate the pointer
  // that the other returned.
  std::string text_;
  kinds_T_Cell cell_{};
  kinds_T_Choice choice_{};
  kinds_T_Grid grid_{};
  kinds_T_Pair pair_{};
  kinds_T_Signed signed_{};
  kinds_T_Everything everything_{};
};

class Canvas : public shapes_T_Canvas {
 public:
  explicit Canvas(char* ih) : tevObject(ih) {}
  void plot(shapesStatus* status, shapes_T_Point* p) override {
    if (p->x < 0) shapes_G::RaiseException(status, shapes_E_OffCanvas, p);
  }
};

class Extra : public kinds_T_Extra {
 public:
  explicit Extra(char* ih) : tevObject(ih) {}
  kinds_T_Odds* odd(kindsStatus* status, kinds_T_Odds* a, kinds_T_Odds* b, kinds_T_Odds* c,
                    kinds_T_Grids g, kinds_T_Grids og, kinds_T_MaybeGrid, kinds_T_MaybeGrid*,
                    kinds_T_MaybeText* omt) override {
    if (same_text(a->mt, "oddity"))
      return kinds_G::RaiseException(status, kinds_E_Oddity, c), nullptr;
    *b = copy(*c);
    for (tev_Cardinal k = 0; k < g->Length(); ++k) og->Append(g->Array()[k]);
    *omt = text("odd");
    odds_ = copy(*a);
    return &odds_;
  }

 private:
  kinds_T_Odds odds_{};
};

}  // namespace

TrueObjects serve_true_objects(const Protocol& protocol) {
  // The server keeps the id, which lives as long as the process.
  static std::string id = server_id;
  auto* server = new tevServer(id.data(), nullptr);
  if (!server->AddPort(protocol.pinfo, port_tinfo(protocol), tev_TRUE)) std::abort();
  // The constructors below are given no server, so the default is set before any object exists.
  tev::SetDefaultServer(server);
  tevObject* objects[] = {new Diamond(strdup("diamond")), new Canvas(strdup("canvas")),
                          new Extra(strdup("extra"))};
  TrueObjects served;
  // Diamond, canvas, extra is also the order used with the C stubs, so an index into handles means
  // the same object with either.
  for (size_t k = 0; k < std::size(objects); ++k) {
    const char* handle = objects[k]->TEVStringBindingHandle();
    if (handle == nullptr) std::abort();
    served.handles[k] = handle;
  }
  return served;
}

}  // namespace fuzz
