// The two `Stream` implementations of a stream_select! expansion.
#include "core/builder.h"
#include "stream_select/names.h"

namespace zv::stream_select {
namespace {

constexpr Template kNonePolled = R"("StreamEnum::None should never be polled!")"_q;

// `impl<ITEM, _0, …> Stream for Type<_0, …> where … { type Item = ITEM;
// fn poll_next(…) -> … {`, leaving the impl and poll_next open.
void open_impl(Builder& b, std::string_view type, NameList names) {
  b.q("impl<ITEM"_q);
  for (const StreamNames& s : names) b.q(","_q).ident(s.tyname);
  b.q("> __zorvane_crate::stream::Stream for"_q).ident(type).q("<"_q);
  for (const StreamNames& s : names) {
    if (s.index) b.q(","_q);
    b.ident(s.tyname);
  }
  b.q("> where"_q);
  for (const StreamNames& s : names) {
    b.ident(s.tyname).q(": __zorvane_crate::stream::Stream<Item = ITEM> + ::std::marker::Unpin,"_q);
  }
  b.q("{ type Item = ITEM;"
      " fn poll_next(mut self: ::std::pin::Pin<&mut Self>, cx: &mut __zorvane_crate::task::Context<'_>)"
      " -> __zorvane_crate::task::Poll<Option<Self::Item>> {"_q);
}

}  // namespace

void append_stream_enum_impl(Builder& b, NameList names) {
  open_impl(b, "StreamEnum", names);
  b.q("match self.get_mut() {"_q);
  for (const StreamNames& s : names) {
    if (s.index) b.q(","_q);
    b.q("Self::"_q).ident(s.tyname).open(Delim::Paren).ident(s.tyname).close();
    b.q("=> ::std::pin::Pin::new("_q).ident(s.tyname).q(").poll_next(cx)"_q);
  }
  b.q(", Self::None => panic!("_q).q(kNonePolled).q("), } } }"_q);
}

void append_stream_select_impl(Builder& b, NameList names) {
  open_impl(b, "StreamSelect", names);

  b.q("let Self("_q);
  for (const StreamNames& s : names) {
    if (s.index) b.q(","_q);
    b.q("ref mut"_q).ident(s.binding);
  }
  b.q(") = self.get_mut();"_q);
  for (const StreamNames& s : names) b.q("let mut"_q).ident(s.ended).q("= false;"_q);
  // An item found in this call waits in `ready` until the streams that
  // ended before it are retired: an ended stream must not be polled again.
  b.q("let mut any_pending = false; let mut ready = None;"_q);

  b.q("{ let mut stream_array = ["_q);
  for (const StreamNames& s : names) {
    if (s.index) b.q(","_q);
    b.ident(s.binding).q(".as_mut().map(|f| StreamEnum::"_q).ident(s.tyname).q("(f)).unwrap_or(StreamEnum::None)"_q);
  }
  b.q("]; __zorvane_crate::async_await::shuffle(&mut stream_array);"
      " for mut s in stream_array {"
      " if let StreamEnum::None = s { continue; } else {"
      " match __zorvane_crate::stream::Stream::poll_next(::std::pin::Pin::new(&mut s), cx) {"
      " r @ __zorvane_crate::task::Poll::Ready(Some(_)) => { ready = Some(r); break; },"
      " __zorvane_crate::task::Poll::Pending => { any_pending = true; },"
      " __zorvane_crate::task::Poll::Ready(None) => { match s {"_q);
  for (const StreamNames& s : names) {
    if (s.index) b.q(","_q);
    b.q("StreamEnum::"_q).ident(s.tyname).q("(_) => {"_q).ident(s.ended).q("= true; }"_q);
  }
  b.q(", StreamEnum::None => panic!("_q).q(kNonePolled).q("), } }, } } } }"_q);

  for (const StreamNames& s : names) b.q("if"_q).ident(s.ended).q("{ *"_q).ident(s.binding).q("= None; }"_q);
  b.q("if let Some(r) = ready { return r; }"
      " if any_pending { __zorvane_crate::task::Poll::Pending }"
      " else { __zorvane_crate::task::Poll::Ready(None) } }"_q);

  // Saturating and checked sums: a plain `+` would panic in a debug build
  // once the hints pass usize::MAX.
  b.q("fn size_hint(&self) -> (usize, Option<usize>) { let mut s = (0, Some(0));"_q);
  for (const StreamNames& s : names) {
    b.q("if let Some(new_hint) = self."_q).unsuffixed(s.index).q(".as_ref().map(|s| s.size_hint()) {"
        " s.0 = usize::saturating_add(s.0, new_hint.0);"
        " s.1 = s.1.and_then(|a| new_hint.1.and_then(|b| usize::checked_add(a, b))); }"_q);
  }
  b.q("s } }"_q);
}

}  // namespace zv::stream_select
