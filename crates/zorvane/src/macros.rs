// Each public macro makes `__zorvane_crate` name this crate at the
// invocation site, which is where every path of an expansion starts, and
// hands the user's tokens unchanged to its engine. The import is written
// `$crate::{self as …}` because older compilers reject `use $crate as …`.

/// Polls several futures at once within the current task and evaluates to
/// the tuple of their outputs, in the order the futures were given.
///
/// Usable only inside an `async` context.
///
/// ```
/// use zorvane::future::{ready, FutureExt};
///
/// let out = async { zorvane::join!(ready(1), ready("two")) }.now_or_never();
/// assert_eq!(out, Some((1, "two")));
/// ```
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
/// Usable only inside an `async` context.
///
/// ```
/// use zorvane::future::{ready, FutureExt};
///
/// let ok = async { zorvane::try_join!(ready(Ok::<_, ()>(1)), ready(Ok(2))) }.now_or_never();
/// assert_eq!(ok, Some(Ok((1, 2))));
///
/// let err = async { zorvane::try_join!(ready(Ok::<i32, _>(1)), ready(Err::<u8, _>("no"))) }.now_or_never();
/// assert_eq!(err, Some(Err("no")));
/// ```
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
/// Each case is `pattern = future => handler`; the futures must be fused. A
/// `default => …` case makes it a single poll that runs `default` when no
/// future is ready; `complete => …` runs once every future has terminated.
///
/// ```
/// use zorvane::future::{pending, ready, FutureExt};
///
/// let out = async {
///     zorvane::select! {
///         a = ready(1) => a + 1,
///         b = pending::<i32>() => b,
///     }
/// }
/// .now_or_never();
/// assert_eq!(out, Some(2));
/// ```
///
/// A future written as a variable is polled where it stands, so a loop can
/// select on it again; `complete` ends the loop once every future is done:
///
/// ```
/// use zorvane::future::{ready, FutureExt};
///
/// let total = async {
///     let mut a = ready(1).fuse();
///     let mut b = ready(2).fuse();
///     let mut total = 0;
///     loop {
///         zorvane::select! {
///             x = a => total += x,
///             y = b => total += y,
///             complete => break total,
///         }
///     }
/// }
/// .now_or_never();
/// assert_eq!(total, Some(3));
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
/// # Panics
///
/// When every future has already terminated and there is no `complete`
/// case.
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
/// use zorvane::future::{ready, FutureExt};
///
/// let out = async {
///     zorvane::select_biased! {
///         a = ready("first") => a,
///         b = ready("second") => b,
///     }
/// }
/// .now_or_never();
/// assert_eq!(out, Some("first"));
/// ```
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
/// use zorvane::future::FutureExt;
/// use zorvane::stream::{iter, StreamExt};
///
/// let merged = zorvane::stream_select!(iter(vec![1, 2]), iter(vec![3]));
/// let mut items: Vec<i32> = merged.collect().now_or_never().unwrap();
/// items.sort();
/// assert_eq!(items, [1, 2, 3]);
/// ```
#[macro_export]
macro_rules! stream_select {
    ($($tokens:tt)*) => {{
        use $crate::{self as __zorvane_crate};
        $crate::__private::stream_select_internal!($($tokens)*)
    }};
}
