// Each public macro makes `__zorvane_crate` name this crate at the
// invocation site, which is where every path of an expansion starts, and
// hands the user's tokens unchanged to its engine. The import is written
// `$crate::{self as …}` because older compilers reject `use $crate as …`.

/// Polls several futures at once within the current task and evaluates to
/// the tuple of their outputs, in the order the futures were given.
///
/// ```
/// use zorvane::future::ready;
///
/// let out = zorvane::block_on(async { zorvane::join!(ready(1), async { "two" }) });
/// assert_eq!(out, (1, "two"));
/// ```
///
/// # Grammar
///
/// `join!(future, …)`: expressions separated by commas, with an optional
/// trailing comma; each is a [`Future`](crate::future::Future). The
/// expressions are evaluated left to right before any polling, then every
/// future is polled each time the joined one is, until all are done.
/// `join!()` is `()`, and one future gives a one-element tuple `(out,)`.
/// The macro awaits, so it is used inside an `async` block or function.
///
/// # Errors
///
/// A malformed invocation is one compile error at the offending tokens:
///
/// - "expected `,`": two expressions without a comma between them
///   (`join!(a b)`), at the token after the first.
/// - "expected an expression": a leading comma or two commas in a row
///   (`join!(a,, b)`).
/// - "unexpected end of input, expected an expression": the input stops
///   where an expression must follow (`join!(a +)`), at the invocation.
/// - "unexpected token, expected `)`" (or `}`, `]`): tokens left over inside
///   a group, such as `join!((a b))`.
/// - The Rust parser's own messages for other malformed expressions.
///
/// # Limits
///
/// - The expansion binds `_fut0`, `_fut1`, … and `__all_done` at the
///   invocation: a lowercase constant of that name in scope there fails
///   with "let bindings cannot shadow constants". Name constants in upper
///   case, or reach them by path rather than importing them.
/// - Type checking grows faster than linearly with the number of futures:
///   one `join!` of 2,000 futures takes seconds to check.
/// - A future whose output is `!` draws rustc's "unreachable expression"
///   warning at the invocation, as the same code by hand does.
#[macro_export]
macro_rules! join {
    ($($tokens:tt)*) => {{
        use $crate::{self as __zorvane_crate};
        $crate::__private::join_internal!($($tokens)*)
    }};
}

/// Polls several futures whose outputs are results; evaluates to `Ok` of the
/// tuple of their success values, or to the first error found, without
/// waiting for the rest.
///
/// ```
/// use zorvane::block_on;
/// use zorvane::future::ready;
///
/// let ok = block_on(async { zorvane::try_join!(ready(Ok::<_, ()>(1)), ready(Ok(2))) });
/// assert_eq!(ok, Ok((1, 2)));
///
/// let err = block_on(async { zorvane::try_join!(ready(Ok::<i32, _>(1)), ready(Err::<u8, _>("no"))) });
/// assert_eq!(err, Err("no"));
/// ```
///
/// # Grammar
///
/// As [`join!`]: `try_join!(future, …)`, each future's output a
/// `Result<T, E>` with the one error type `E`. The result is
/// `Result<(T0, T1, …), E>`: `Ok` once every future has succeeded, or the
/// first `Err` seen, at once; the futures still pending are then dropped.
/// `try_join!()` is `Ok(())`. Used inside an `async` context.
///
/// # Errors
///
/// Those of [`join!`], with the same messages and spans.
///
/// # Limits
///
/// Those of [`join!`]; the error types must agree (convert them with
/// `map_err` in the futures).
#[macro_export]
macro_rules! try_join {
    ($($tokens:tt)*) => {{
        use $crate::{self as __zorvane_crate};
        $crate::__private::try_join_internal!($($tokens)*)
    }};
}

/// Waits until the future of one case completes and evaluates that case's
/// handler, polling the cases in a fresh random order each time.
///
/// ```
/// use zorvane::future::{pending, ready};
///
/// let out = zorvane::block_on(async {
///     zorvane::select! {
///         a = ready(1) => a + 1,
///         b = pending::<i32>() => b,
///     }
/// });
/// assert_eq!(out, 2);
/// ```
///
/// A future written as a variable is polled where it stands, so a loop can
/// select on it again; `complete` ends the loop once every future is done:
///
/// ```
/// use zorvane::future::{ready, FutureExt};
///
/// let total = zorvane::block_on(async {
///     let mut a = async { 1 }.boxed().fuse();
///     let mut b = ready(2).fuse();
///     let mut total = 0;
///     loop {
///         zorvane::select! {
///             x = a => total += x,
///             y = b => total += y,
///             complete => break total,
///         }
///     }
/// });
/// assert_eq!(total, 3);
/// ```
///
/// With `default` it polls once and needs no `async` context:
///
/// ```
/// use zorvane::future::{pending, FutureExt};
///
/// let mut never = pending::<u8>().fuse();
/// assert_eq!(zorvane::select! { x = never => x, default => 0 }, 0);
/// ```
///
/// # Grammar
///
/// `select! { case, … }`, where a case is one of
///
/// - `pattern = future => handler`: when `future` completes, its output is
///   bound to `pattern`, which must be irrefutable (a refutable one fails
///   with "non-exhaustive patterns"), and `handler`, an expression, is the
///   value of the macro;
/// - `default => handler`, at most once: the futures are polled once, and
///   `handler` runs if none was ready;
/// - `complete => handler`, at most once: runs when every future has
///   terminated.
///
/// Cases are separated by commas; a handler that is a plain `{ … }` block
/// needs none. Every future must be fused
/// ([`FusedFuture`](crate::future::FusedFuture); `.fuse()` makes one). A
/// future written as a variable (`x = ticks => …`) is borrowed and polled
/// in place, so it keeps its progress across invocations and must be
/// `Unpin` (`.boxed()`, `.boxed_local()` or `Box::pin` pin one that is
/// not, as does `std::pin::pin!` on the stack from Rust 1.68 on); any
/// other expression is moved into the expansion and pinned there.
/// Without `default`, the macro awaits, so it is used inside an `async`
/// context.
///
/// # Errors
///
/// A malformed invocation is one compile error at the offending tokens:
///
/// - "expected `=`": a pattern not followed by `= future`.
/// - "expected `=>`": a case head not followed by `=>`.
/// - "expected `,`": a case's handler not separated from the next case;
///   an `if`, `match`, `loop` or `unsafe { … }` handler needs the comma.
/// - "multiple `default` cases found, only one allowed", and the same for
///   `complete`: at the second one.
/// - "expected an expression", "unexpected end of input, expected an
///   expression", "unexpected token, expected `}`" and the Rust parser's
///   own messages, as for [`join!`].
///
/// A future that is not fused, or a variable that is not `Unpin`, fails to
/// type-check at the invocation: "the trait bound `…: FusedFuture` is not
/// satisfied", "`…` cannot be unpinned".
///
/// # Panics
///
/// With "all futures in select! were completed, but no `complete =>`
/// handler was provided", when every future has already terminated and
/// there is no `complete` case.
///
/// # Limits
///
/// - Type checking grows much faster than the number of cases: keep a
///   `select!` to tens of cases (one of 100 cases takes about 17 s of
///   `cargo check`, the same code written by hand alike).
/// - The expansion names `FnMut` and `panic!` as the prelude has them, and
///   binds plain names such as `x`, `poller` and (with `default`) `result`
///   at the invocation: an item of yours with such a name in that scope (a
///   lowercase constant `x`) breaks it, with "match bindings cannot shadow
///   constants" or a type error ("`poller` is interpreted as a constant,
///   not a new binding") at the invocation. Name constants in upper case,
///   or reach them by path rather than importing them there.
/// - A variable moved before the `select!` that polls it in place reports
///   "borrow of moved value" over the whole invocation; `x = &mut f => …`
///   points the error at `f`.
/// - `ref mut v = fut => …` fails with "cannot borrow … as mutable"; write
///   `mut v = fut => …`.
/// - `select! {}`, and a `select!` of a `default` case alone, have no
///   future to give the result a type ("type annotations needed").
#[macro_export]
macro_rules! select {
    ($($tokens:tt)*) => {{
        use $crate::{self as __zorvane_crate};
        $crate::__private::select_internal!($($tokens)*)
    }};
}

/// Like [`select!`], but polls the cases in the order they are written, so
/// an earlier ready case always wins over a later one.
///
/// ```
/// use zorvane::future::ready;
///
/// let out = zorvane::block_on(async {
///     zorvane::select_biased! {
///         a = ready("first") => a,
///         b = ready("second") => b,
///     }
/// });
/// assert_eq!(out, "first");
/// ```
///
/// # Grammar, errors, panics and limits
///
/// Those of [`select!`]: the same cases, the same messages. Only the order
/// of polling differs, so a case that is always ready starves the ones
/// after it.
#[macro_export]
macro_rules! select_biased {
    ($($tokens:tt)*) => {{
        use $crate::{self as __zorvane_crate};
        $crate::__private::select_biased_internal!($($tokens)*)
    }};
}

/// Merges two or more streams with the same item type into one stream that
/// polls them in a fresh random order and ends when all of them have ended.
///
/// ```
/// use zorvane::stream::{iter, StreamExt};
///
/// let merged = zorvane::stream_select!(iter(vec![1, 2]), iter(vec![3]));
/// let mut items: Vec<i32> = zorvane::block_on(merged.collect());
/// items.sort();
/// assert_eq!(items, [1, 2, 3]);
/// ```
///
/// # Grammar
///
/// `stream_select!(stream, stream, …)`: two or more expressions separated
/// by commas, with an optional trailing comma, each a
/// [`Stream`](crate::stream::Stream) with one item type, and `Unpin`
/// (`Box::pin` pins one that is not). The value is a stream: each poll
/// polls the live streams in a fresh random order and yields the first
/// item found; a stream that has ended is dropped, and the merged stream
/// ends when all have ended. It needs no `async` context. `Stream` is this
/// crate's own trait: a stream type of another crate needs a small adapter
/// that implements it.
///
/// # Errors
///
/// - "stream select macro needs at least two arguments.": fewer than two
///   streams.
/// - The messages of [`join!`] for a malformed list.
///
/// # Limits
///
/// - The expansion names `Option`, `Some`, `None`, `usize`, `panic!` and
///   `#[derive(Debug)]` as the prelude has them, `::std::pin::Pin` and
///   `::std::marker::Unpin`, and binds plain names such as `s`, `ready` and
///   `any_pending` at the invocation: an item of yours with such a name in
///   that scope (a lowercase constant `s`, a glob-imported variant `None`)
///   breaks it, with "for bindings cannot shadow constants" or a type
///   error. A `#![no_std]` crate needs `extern crate std;`.
/// - Each invocation adds a struct, an enum and two trait implementations,
///   and type checking grows much faster than the number of streams: keep
///   it to tens of streams, and create a merged stream once rather than in
///   many places.
/// - `clippy::needless_continue` (pedantic) fires on every invocation.
#[macro_export]
macro_rules! stream_select {
    ($($tokens:tt)*) => {{
        use $crate::{self as __zorvane_crate};
        $crate::__private::stream_select_internal!($($tokens)*)
    }};
}
