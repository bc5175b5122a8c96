// The every-type server in C++: the objects of the suite's contract (README.md), served on the
// protocol and transport of the command line until standard input ends.
//
// usage: everytype_server_cxx PROTOCOL TRANSPORT...
//
// Built with EVERYTYPE_SERVER_THREADS (everytype_server_cxxthreads), it switches the runtime to
// threads first: a thread for each port, each connection and, on concurrent protocols, each
// request.
//
// A returned string and the storage of a returned record, union or array stay with the method,
// so the methods answer them from storage of their own thread; the stub frees what is inside.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "values_cxx.hh"

using namespace everytype;

namespace {

std::atomic<bool> bad_poke{false};

// Replaces a record with a new value, freeing what the old one held.
template <class T, class Free>
void replace(T* target, const T& value, Free free_contents) {
  free_contents(target);
  *target = value;
}

kinds_T_Colour next_colour(kinds_T_Colour c) {
  if (c == kinds_T_Colour_red) return kinds_T_Colour_green;
  if (c == kinds_T_Colour_green) return kinds_T_Colour_blue;
  return kinds_T_Colour_red;
}

kinds_T_Choice next_choice(const kinds_T_Choice& v) {
  if (v.discriminator == kinds_T_Colour_red)
    return choice_text(std::to_string(v.value.num).c_str());
  if (v.discriminator == kinds_T_Colour_green) {
    const char* t = v.value.text != nullptr ? v.value.text : "";
    return choice_cells(cells({cell(static_cast<tev_Integer>(std::strlen(t)), t)}));
  }
  return num(static_cast<tev_Integer>(v.value.cells != nullptr ? v.value.cells->Length() : 0));
}

std::string reversed(const char* t) {
  std::string s = t != nullptr ? t : "";
  std::reverse(s.begin(), s.end());
  return s;
}

class Diamond : public kinds_T_Diamond {
 public:
  Diamond(char* ih, kinds_T_Diamond** other) : tevObject(ih), name_(ih), other_(other) {}

  kinds_T_Text name(kindsStatus*) override { return name_.data(); }
  void ping(kindsStatus*) override {}

  tev_LongInteger scalars(kindsStatus* status, tev_Byte b, tev_Boolean z, tev_Character k,
                          tev_ShortCharacter j, tev_ShortInteger a, tev_Integer i,
                          tev_LongInteger l, tev_ShortCardinal d, tev_Cardinal e,
                          tev_LongCardinal f, tev_Real h, tev_ShortReal g, kinds_T_Colour c,
                          kinds_T_Colour* oc, kinds_T_Colour* ic, tev_ShortReal* ig,
                          tev_ShortCharacter* oj) override {
    if (i == 0) return raise(status, kinds_E_Small, a);
    if (i == 1) return raise(status, kinds_E_Hue, c);
    if (i == 2) return raise(status, kinds_E_Count, static_cast<tev_Integer>(d));
    if (i == 3) return raise(status, kinds_E_Half, static_cast<double>(g));
    *oc = c;
    *ic = next_colour(*ic);
    *ig = *ig * 2 + g;
    *oj = static_cast<tev_ShortCharacter>(j + 1);
    const uint64_t sum = static_cast<uint64_t>(l) + static_cast<uint64_t>(int64_t{i}) +
                         static_cast<uint64_t>(int64_t{a}) + b + k + d + e + f + (z ? 1000U : 0U) +
                         static_cast<uint64_t>(static_cast<int64_t>(std::trunc(h * 2)));
    return static_cast<tev_LongInteger>(sum);
  }

  kinds_T_Cell* left(kindsStatus* status, kinds_T_Cell* x, kinds_T_Cell* y,
                     kinds_T_Cell* z) override {
    if (x->tevint == 0) return raise<kinds_T_Cell*>(status, kinds_E_Plain);
    if (x->tevint < 0) return raise<kinds_T_Cell*>(status, kinds_E_Detail, x);
    *y = copy(*x);
    thread_local kinds_T_Cell result;
    result = copy(*x);
    result.tevint = x->tevint + 1;
    kinds_T_Cell grown = cell(z->tevint * 2, x->label, on_heap(copy(*z)), copy(z->kids));
    for (tev_Cardinal n = 0; n < x->kids->Length(); ++n) {
      kinds_T_Cell kid = copy(x->kids->Array()[n]);
      grown.kids->Append(&kid);
    }
    replace(z, grown, kinds_G::Free_Cell);
    return &result;
  }

  kinds_T_Choice* right(kindsStatus* status, kinds_T_Choice* tevchar, kinds_T_Choice* y,
                        kinds_T_Choice* z) override {
    if (tevchar->discriminator == kinds_T_Colour_green && same_text(tevchar->value.text, "odd"))
      return raise<kinds_T_Choice*>(status, kinds_E_Odd, z);
    *y = copy(*tevchar);
    thread_local kinds_T_Choice result;
    result = copy(*z);
    replace(z, next_choice(*z), kinds_G::Free_Choice);
    return &result;
  }

  kinds_T_Brief strings(kindsStatus* status, kinds_T_Brief s, kinds_T_Text* t, kinds_T_Brief* u,
                        kinds_T_Wide w, kinds_T_Wide ow, kinds_T_Wide iw) override {
    if (same_text(s, "why")) {
      static char because[] = "because";
      return raise<kinds_T_Brief>(status, kinds_E_Why, because);
    }
    thread_local std::string result;
    result = reversed(s);
    std::string joined = s != nullptr ? s : "";
    joined.append("/").append(*u != nullptr ? *u : "");
    *t = text(joined);
    const std::string ru = reversed(*u);
    std::free(*u);
    *u = text(ru);
    auto wide = elements(w);
    for (auto c = wide.rbegin(); c != wide.rend(); ++c) ow->Append(*c);
    for (tev_Character c : elements(iw)) wide.push_back(c);
    iw->Clear(tev_TRUE);
    for (tev_Character c : wide) iw->Append(c);
    return result.data();
  }

  kinds_T_Cells sequences(kindsStatus*, kinds_T_Numbers n, kinds_T_Numbers o, kinds_T_Numbers p,
                          kinds_T_Bytes bs, kinds_T_Colours cs) override {
    auto numbers = elements(n);
    for (auto v = numbers.rbegin(); v != numbers.rend(); ++v) o->Append(*v);
    for (tev_Cardinal k = 0; k < p->Length(); ++k)
      p->Array()[k] = static_cast<tev_Integer>(static_cast<uint32_t>(p->Array()[k]) + 1);
    std::reverse(cs->Array(), cs->Array() + cs->Length());
    auto* result = new _kinds_T_Cells_sequence;
    for (tev_Byte b : elements(bs)) {
      kinds_T_Cell c = cell(b, "");
      result->Append(&c);
    }
    return result;
  }

  kinds_T_Pair* arrays(kindsStatus* status, kinds_T_Grid g, kinds_T_Grid h, kinds_T_Grid i,
                       kinds_T_Tag t, kinds_T_Names names, kinds_T_Pair pair,
                       kinds_T_Names onames) override {
    if (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0) {
      thread_local kinds_T_Grid negated;
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) negated[r][c] = static_cast<tev_ShortInteger>(-g[r][c]);
      return raise<kinds_T_Pair*>(status, kinds_E_Square, &negated);
    }
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) {
        h[r][c] = static_cast<tev_ShortInteger>(g[r][c] + 1);
        i[r][c] = static_cast<tev_ShortInteger>(i[r][c] + g[r][c]);
      }
    }
    pair[0] = cell(t[0] * 256 + t[1], names[0]);
    pair[1] = cell(t[2] * 256 + t[3], names[1]);
    std::rotate(onames, onames + 1, onames + 3);
    thread_local kinds_T_Pair result;
    result[0] = cell(g[0][0], names[2]);
    result[1] = cell(g[1][2], names[0]);
    return &result;
  }

  kinds_T_Link optionals(kindsStatus* status, kinds_T_Maybe m, kinds_T_Maybe* n, kinds_T_Maybe* o,
                         kinds_T_MaybeMaybe mm, kinds_T_Link link, kinds_T_Link* ilink) override {
    if (m == nullptr) return raise<kinds_T_Link>(status, kinds_E_Perhaps, *o);
    *n = mm != nullptr && *mm != nullptr ? new tev_Integer(**mm) : nullptr;
    if (*o != nullptr) {
      delete *o;
      *o = nullptr;
    } else {
      *o = new tev_Integer(*m);
    }
    kinds_T_Link result = nullptr;
    for (kinds_T_Link c = link; c != nullptr; c = c->next)
      result = on_heap(cell(c->tevint, c->label, result, copy(c->kids)));
    *ilink = on_heap(cell(*m, "head", *ilink));
    return result;
  }

  kinds_T_Signed* unions(kindsStatus*, kinds_T_Signed* s, kinds_T_Flag* f) override {
    thread_local kinds_T_Signed result;
    if (s->discriminator == -1) {
      result.discriminator = 1;
      result.value.plus = text(std::to_string(s->value.minus));
    } else {
      result.discriminator = -1;
      result.value.minus =
          static_cast<tev_Integer>(std::strlen(s->value.plus != nullptr ? s->value.plus : ""));
    }
    kinds_T_Flag next{};
    if (f->discriminator) {
      next.discriminator = tev_FALSE;
      next.value.off = text("on");
    } else {
      next.discriminator = tev_TRUE;
      next.value.on =
          static_cast<tev_Real>(std::strlen(f->value.off != nullptr ? f->value.off : "")) + 0.25;
    }
    replace(f, next, kinds_G::Free_Flag);
    return &result;
  }

  kinds_T_Everything* everything(kindsStatus*, kinds_T_Everything* e, kinds_T_Everything* o,
                                 kinds_T_Everything* io) override {
    *o = copy(*e);
    thread_local kinds_T_Everything result;
    result = copy(*io);
    replace(io, copy(*e), kinds_G::Free_Everything);
    return &result;
  }

  kinds_T_Diamond* objects(kindsStatus* status, kinds_T_Base* b, kinds_T_Left** o,
                           kinds_T_Right** io, shapes_T_Canvas*) override {
    tevObject* other = *other_;
    if (same_object(b, other)) return raise<kinds_T_Diamond*>(status, kinds_E_Culprit, b);
    if (same_object(*io, other)) {
      thread_local shapes_T_Point off{-1, 1};
      return raise<kinds_T_Diamond*>(status, shapes_E_OffCanvas, &off);
    }
    *o = b != nullptr ? kinds_T_Left::TEVQuaT(b) : nullptr;
    return this;
  }

  shapes_T_Label imported(kindsStatus*, shapes_T_Point* p, kinds_T_Where* where, shapes_T_Points q,
                          shapes_T_Label l, kinds_T_Alias* alias) override {
    q->Append(p);
    q->Append(where);
    shapes_T_Point last{alias->tevint,
                        static_cast<tev_Integer>(std::strlen(l != nullptr ? l : ""))};
    q->Append(&last);
    thread_local std::string result;
    result = reversed(l);
    return result.data();
  }

  void poke(kindsStatus*, tev_Integer v) override {
    if (v != 17) bad_poke = true;
  }

 private:
  // Raises the exception with its value and answers the zero of the method's result.
  template <class R = tev_LongInteger, class... Value>
  static R raise(kindsStatus* status, tev_Exception exception, Value... value) {
    kinds_G::RaiseException(status, exception, value...);
    return R{};
  }

  std::string name_;
  kinds_T_Diamond** other_;
};

class Canvas : public shapes_T_Canvas {
 public:
  explicit Canvas(char* ih) : tevObject(ih) {}
  void plot(shapesStatus* status, shapes_T_Point* p) override {
    if (p->x < 0 || p->y < 0) shapes_G::RaiseException(status, shapes_E_OffCanvas, p);
  }
};

class Only : public kinds_T_Only {
 public:
  Only(tev_Server server, char* ih) : tevObject(server, ih) {}
  tev_Cardinal count(kindsStatus*) override { return 7; }
};

class Extra : public kinds_T_Extra {
 public:
  explicit Extra(char* ih) : tevObject(ih) {}
  kinds_T_Odds* odd(kindsStatus* status, kinds_T_Odds* a, kinds_T_Odds* b, kinds_T_Odds* c,
                    kinds_T_Grids g, kinds_T_Grids og, kinds_T_MaybeGrid mg, kinds_T_MaybeGrid* img,
                    kinds_T_MaybeText* omt) override {
    if (a->mt != nullptr && same_text(a->mt, "oddity")) {
      kinds_G::RaiseException(status, kinds_E_Oddity, c);
      return nullptr;
    }
    *b = copy(*a);
    thread_local kinds_T_Odds result;
    result = copy(*c);
    replace(c, copy(*a), kinds_G::Free_Odds);
    for (tev_Cardinal k = g->Length(); k > 0; --k) og->Append(g->Array()[k - 1]);
    kinds_G::Free_MaybeGrid(*img);
    *img = copy(mg);
    *omt = copy_text(a->mt);
    return &result;
  }
};

#ifdef EVERYTYPE_SERVER_THREADS
void start_thread(void (*proc)(void*), void* argument, tev_Error*) {
  std::thread(proc, argument).detach();
}
#endif

int stop = 0;

void on_stdin(int fd, void*) {
  char buffer[256];
  if (read(fd, buffer, sizeof buffer) > 0) return;
  tev::UnregisterInputHandler(fd);
  tev::ExitMainLoop(&stop);
}

}  // namespace

// The servers stay open: the kernel keeps their records until the process ends.
tevServer* everytype_only_server = nullptr;

int main(int argc, char** argv) {
#ifdef EVERYTYPE_SERVER_THREADS
  const bool threaded = true;
  if (!tevServer::StartThreading(tev_InitializeOSThreading, start_thread)) return 2;
#else
  const bool threaded = false;
#endif
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROTOCOL TRANSPORT...\n", argv[0]);
    return 2;
  }
  // A failed assertion ends the server, so that the client's call fails rather than waits.
  tev_SetAssertionFailureAction(3);
  tev_SetCheckFailureAction(3);
  tev_SetMemFailureAction(3);
  std::vector<char*> tinfo(argv + 2, argv + argc);
  tinfo.push_back(nullptr);

  auto* server = new tevServer(nullptr, nullptr);
  if (!server->AddPort(argv[1], tinfo.data(), tev_TRUE)) return 3;
  tev::SetDefaultServer(server);
  // Only is a Sun RPC program of its own, so it lives in a server that speaks Sun RPC, over the
  // row's datagrams or record marking, or else over record marking on TCP.
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* sunrpc_stack[] = {record_marking, tcp, nullptr};
  const std::string outer = argv[2];
  const bool framed = outer.compare(0, 3, "udp") == 0 || outer == "sunrpcrm";
  everytype_only_server = new tevServer(nullptr, nullptr);
  if (!everytype_only_server->AddPort("sunrpc", framed ? tinfo.data() : sunrpc_stack, tev_TRUE))
    return 3;

  kinds_T_Diamond* other = nullptr;
  std::vector<tevObject*> objects = {
      new Diamond(strdup("diamond"), &other), new Diamond(strdup("other"), &other),
      new Canvas(strdup("canvas")), new Extra(strdup("extra")),
      new Only(everytype_only_server->KernelServer(), strdup("only"))};
  other = dynamic_cast<kinds_T_Diamond*>(objects[1]);
  std::string line;
  for (tevObject* object : objects) {
    const char* handle = object->TEVStringBindingHandle();
    if (handle == nullptr) return 4;
    if (!line.empty()) line.push_back(' ');
    line.append(handle);
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);

  if (threaded) {
    // Threads serve the ports; this one only waits for the end of the input.
    char buffer[256];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
  } else {
    if (!tev::RegisterInputHandler(0, on_stdin, nullptr)) return 5;
    tevServer::Stoppable_Run(&stop);
  }
  // A thread of a connection may still be using an object, so with threads they stay, as the
  // servers do, until the process ends.
  if (!threaded)
    for (tevObject* object : objects) delete object;
  if (bad_poke) {
    std::fprintf(stderr, "everytype_server_cxx: a poke brought a value other than 17\n");
    return 1;
  }
  return 0;
}
