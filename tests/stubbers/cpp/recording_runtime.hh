// A stand-in for the C++ runtime that records what generated stubs marshal. Object types,
// methods, exceptions and stub procedures are defined in the real kernel, and a call's method is
// the kernel's record. A client call runs the server stub of its method in the same thread: the
// client's outputs are the server's inputs and the server's outputs the client's. Any one
// operation can be made to fail.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tev.hh"

namespace recording {

struct Token {
  std::string kind;  // the runtime member's family, such as "Integer", "WString" or "Reply"
  long long number = 0;
  double real = 0;
  std::string text;             // strings and byte blocks
  std::vector<unsigned> wide;   // wide strings and vectors
  tevObject* object = nullptr;  // object references
};

// What the last client call sent and what its server answered.
extern std::vector<Token> request;
extern std::vector<Token> reply;
// Counts marshalling and call operations from 1; the operation numbered fail_at fails.
extern int operations;
extern int fail_at;

void reset();
// The kinds of a list of tokens, joined by blanks.
std::string kinds(const std::vector<Token>& tokens);
// Makes an object findable by tev::SBHToObject under name.
void publish(const std::string& name, tevObject* object);
// Surrogates made by SBHToObject are deleted here.
void forget_objects();

}  // namespace recording
