// Errors of a macro call and the compile-error expansion they turn into.
#pragma once

#include <string>
#include <vector>

#include "core/token.h"

namespace zv {

class Arena;

// Identifies the calling thread: the address of a thread-local object,
// which keeps <thread> out of every file that reports an error.
const void* current_thread_tag();

struct Message {
  std::string text;
  SpanId start = kCallSite;
  SpanId end = kCallSite;
  // Spans are only meaningful on the thread that made them.
  const void* thread = current_thread_tag();
};

// An ordered, non-empty list of messages.
struct Error {
  std::vector<Message> messages;

  // Both ends at one span.
  static Error at(SpanId span, std::string text);
  // From the first to the last top-level tree of `trees` (a group counts
  // whole); the call site for an empty sequence.
  static Error over(TokenSpan trees, std::string text);

  // Appends the messages of `other` after these.
  void combine(Error other);
};

// `::core::compile_error!{"…"}` once per message, in order, appended to out.
void append_compile_error(const Error& err, TokenVec& out, Arena& arena);

// The text of `value` as a Rust string literal, quotes included.
std::string quote_string_literal(std::string_view value);

}  // namespace zv
