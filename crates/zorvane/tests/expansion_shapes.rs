//! The generated code's shapes, laid out by hand with `__zorvane_crate`
//! naming this crate, so that every item and method the expansions call is
//! known to exist and behave, independently of the macro engines.

// The layouts are written as the macros generate them, not as a person would.
#![allow(clippy::all)]

use std::cell::RefCell;
use std::pin::Pin;
use std::rc::Rc;
use std::task::{Context, Poll};
use zorvane as __zorvane_crate;
use zorvane::future::{Future, FusedFuture};
use zorvane::stream::{Stream, StreamExt};
use zorvane_test::__private::block_on;

type Log = Rc<RefCell<Vec<&'static str>>>;

/// Pending (waking itself) for `left` polls, then ready with `value`; logs
/// each poll under `name`; fused.
struct After<T> {
    name: &'static str,
    left: usize,
    value: Option<T>,
    log: Log,
}

impl<T> Unpin for After<T> {}

impl<T> Future for After<T> {
    type Output = T;
    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<T> {
        let this = self.get_mut();
        this.log.borrow_mut().push(this.name);
        if this.left > 0 {
            this.left -= 1;
            cx.waker().wake_by_ref();
            return Poll::Pending;
        }
        Poll::Ready(this.value.take().expect("polled after completion"))
    }
}

impl<T> FusedFuture for After<T> {
    fn is_terminated(&self) -> bool {
        self.value.is_none()
    }
}

fn after<T>(log: &Log, name: &'static str, left: usize, value: T) -> After<T> {
    After { name, left, value: Some(value), log: log.clone() }
}

// The join layout for any number of futures; the caller names them.
macro_rules! join_shape {
    ($($ident:ident: $expr:expr),* $(,)?) => {{
        $(
            let mut $ident = __zorvane_crate::future::maybe_done($expr);
            let mut $ident = unsafe { __zorvane_crate::Pin::new_unchecked(&mut $ident) };
        )*
        __zorvane_crate::future::poll_fn(move |__cx: &mut __zorvane_crate::task::Context<'_>| {
            let mut __all_done = true;
            $( __all_done &= __zorvane_crate::future::Future::poll($ident.as_mut(), __cx).is_ready(); )*
            if __all_done {
                __zorvane_crate::task::Poll::Ready(($( $ident.as_mut().take_output().unwrap(), )*))
            } else {
                __zorvane_crate::task::Poll::Pending
            }
        }).await
    }};
}

// The try-join layout for any number of futures.
macro_rules! try_join_shape {
    ($($ident:ident: $expr:expr),* $(,)?) => {{
        $(
            let mut $ident = __zorvane_crate::future::maybe_done($expr);
            let mut $ident = unsafe { __zorvane_crate::Pin::new_unchecked(&mut $ident) };
        )*
        #[allow(clippy::diverging_sub_expression)]
        __zorvane_crate::future::poll_fn(move |__cx: &mut __zorvane_crate::task::Context<'_>| {
            let mut __all_done = true;
            $(
                if __zorvane_crate::future::Future::poll($ident.as_mut(), __cx).is_pending() {
                    __all_done = false;
                } else if $ident.as_mut().output_mut().unwrap().is_err() {
                    #[allow(unreachable_code)]
                    return __zorvane_crate::task::Poll::Ready(__zorvane_crate::Err($ident.as_mut().take_output().unwrap().err().unwrap()));
                }
            )*
            if __all_done {
                __zorvane_crate::task::Poll::Ready(__zorvane_crate::Ok(($( #[allow(unreachable_code)] $ident.as_mut().take_output().unwrap().ok().unwrap(), )*)))
            } else {
                __zorvane_crate::task::Poll::Pending
            }
        }).await
    }};
}

#[test]
fn join_shape_polls_everything_and_keeps_input_order() {
    let log = Log::default();
    let out = block_on(async {
        join_shape!(_fut0: after(&log, "a", 2, 'a'), _fut1: after(&log, "b", 0, "b"), _fut2: after(&log, "c", 1, 3u8))
    });
    assert_eq!(out, ('a', "b", 3));
    // Every call polls every wrapper; finished ones answer from the wrapper.
    assert_eq!(*log.borrow(), ["a", "b", "c", "a", "c", "a"]);

    let unit: () = block_on(async { join_shape!() });
    let one: (u8,) = block_on(async { join_shape!(_fut0: after(&log, "x", 0, 9u8)) });
    assert_eq!((unit, one), ((), (9,)));
}

#[test]
fn try_join_shape_ends_at_the_first_error() {
    let log = Log::default();
    // `b` fails while `a` is pending: the error comes out without waiting.
    let out: Result<(u8, u8), &str> = block_on(async {
        try_join_shape!(_fut0: after(&log, "a", 5, Ok(1)), _fut1: after(&log, "b", 1, Err("b failed")))
    });
    assert_eq!(out, Err("b failed"));
    assert_eq!(*log.borrow(), ["a", "b", "a", "b"]);

    // Both fail in the same call: the first in input order wins and the
    // second is not polled.
    log.borrow_mut().clear();
    let out: Result<((), ()), &str> = block_on(async {
        try_join_shape!(_fut0: after(&log, "a", 0, Err("a")), _fut1: after(&log, "b", 0, Err("b")))
    });
    assert_eq!((out, log.borrow().clone()), (Err("a"), vec!["a"]));

    let ok: Result<(u8, &str), ()> = block_on(async {
        try_join_shape!(_fut0: after(&log, "a", 1, Ok(1)), _fut1: after(&log, "b", 0, Ok("two")))
    });
    assert_eq!(ok, Ok((1, "two")));
    let empty: Result<(), ()> = block_on(async { try_join_shape!() });
    assert_eq!(empty, Ok(()));
}

/// The select layout for `a = fut => a + 1, b = make() => b, complete => 0`
/// with `fut` a local. `$order` is `shuffle` or `biased`; `$drive` is
/// `await` or `default` (then `$default` is the default body).
macro_rules! select_shape {
    ($order:ident, $drive:ident, $fut:ident, $make:expr, $default:expr) => {{
        enum __PrivResult<_0, _1,> { _0(_0), _1(_1), Complete }
        let __select_result = {
            __zorvane_crate::async_await::assert_fused_future(&$fut);
            __zorvane_crate::async_await::assert_unpin(&$fut);
            let mut _1 = $make;
            let mut __poll_fn = |__cx: &mut __zorvane_crate::task::Context<'_>| {
                let mut __any_polled = false;
                let mut _0 = |__cx: &mut __zorvane_crate::task::Context<'_>| {
                    let mut $fut = unsafe { __zorvane_crate::Pin::new_unchecked(&mut $fut) };
                    if __zorvane_crate::future::FusedFuture::is_terminated(&$fut) {
                        __zorvane_crate::None
                    } else {
                        __zorvane_crate::Some(__zorvane_crate::future::FutureExt::poll_unpin(&mut $fut, __cx,).map(__PrivResult::_0))
                    }
                };
                let _0: &mut dyn FnMut(&mut __zorvane_crate::task::Context<'_>) -> __zorvane_crate::Option<__zorvane_crate::task::Poll<_>> = &mut _0;
                let mut _1 = |__cx: &mut __zorvane_crate::task::Context<'_>| {
                    let mut _1 = unsafe { __zorvane_crate::Pin::new_unchecked(&mut _1) };
                    if __zorvane_crate::future::FusedFuture::is_terminated(&_1) {
                        __zorvane_crate::None
                    } else {
                        __zorvane_crate::Some(__zorvane_crate::future::FutureExt::poll_unpin(&mut _1, __cx,).map(__PrivResult::_1))
                    }
                };
                let _1: &mut dyn FnMut(&mut __zorvane_crate::task::Context<'_>) -> __zorvane_crate::Option<__zorvane_crate::task::Poll<_>> = &mut _1;
                let mut __select_arr = [_0, _1];
                order_piece!($order, __select_arr);
                for poller in &mut __select_arr {
                    let poller: &mut &mut dyn FnMut(&mut __zorvane_crate::task::Context<'_>) -> __zorvane_crate::Option<__zorvane_crate::task::Poll<_>> = poller;
                    match poller(__cx) {
                        __zorvane_crate::Some(x @ __zorvane_crate::task::Poll::Ready(_)) => return x,
                        __zorvane_crate::Some(__zorvane_crate::task::Poll::Pending) => { __any_polled = true; }
                        __zorvane_crate::None => {}
                    }
                }
                if !__any_polled { __zorvane_crate::task::Poll::Ready(__PrivResult::Complete) } else { __zorvane_crate::task::Poll::Pending }
            };
            drive_piece!($drive, __poll_fn)
        };
        dispatch_piece!($drive, __select_result, result, $default, {
            __PrivResult::_0(a) => a + 1, __PrivResult::_1(b) => b, __PrivResult::Complete => { 0 },
        })
    }};
}

// The pieces that differ between the variants. Every identifier they touch is
// handed in, so it resolves to the layout's own locals.
macro_rules! order_piece {
    (shuffle, $arr:ident) => { __zorvane_crate::async_await::shuffle(&mut $arr); };
    (biased, $arr:ident) => {};
}

macro_rules! drive_piece {
    (await, $f:ident) => { __zorvane_crate::future::poll_fn($f).await };
    (default, $f:ident) => {
        $f(&mut __zorvane_crate::task::Context::from_waker(__zorvane_crate::task::noop_waker_ref()))
    };
}

macro_rules! dispatch_piece {
    (await, $r:ident, $result:ident, $default:expr, { $($arms:tt)* }) => { match $r { $($arms)* } };
    (default, $r:ident, $result:ident, $default:expr, { $($arms:tt)* }) => {
        match $r { __zorvane_crate::task::Poll::Ready($result) => match $result { $($arms)* }, _ => $default }
    };
}

#[test]
fn select_shape_runs_cases_default_and_complete() {
    let log = Log::default();

    // Biased, both ready: the first case wins every time; the path future
    // keeps its state and the next select over it sees it terminated.
    let mut fut = after(&log, "fut", 0, 10);
    let first = block_on(async { select_shape!(biased, await, fut, after(&log, "make", 0, 20), ()) });
    assert_eq!(first, 11);
    assert!(fut.is_terminated());
    let second = block_on(async { select_shape!(biased, await, fut, after(&log, "make", 1, 20), ()) });
    assert_eq!(second, 20);
    let done = block_on(async {
        let mut gone = zorvane::future::Fuse::<After<i32>>::terminated();
        select_shape!(biased, await, gone, zorvane::future::Fuse::<After<i32>>::terminated(), ())
    });
    assert_eq!(done, 0, "every future terminated: the complete case");

    // Random order: over many selects each ready case wins some of them.
    let mut wins = [0, 0];
    for _ in 0..200 {
        let mut fut = after(&log, "fut", 0, 10);
        let v = block_on(async {
            select_shape!(shuffle, await, fut, after(&log, "make", 0, 20), ())
        });
        wins[usize::from(v == 20)] += 1;
    }
    assert!(wins[0] > 0 && wins[1] > 0, "{:?}", wins);

    // Default: one poll with the no-op waker; pending everywhere runs it,
    // a ready future beats it.
    let mut fut = after(&log, "fut", 3, 10);
    let v = select_shape!(biased, default, fut, after(&log, "make", 3, 20), -1);
    assert_eq!(v, -1);
    let v = select_shape!(biased, default, fut, after(&log, "make", 0, 20), -1);
    assert_eq!(v, 20);
}

#[test]
fn stream_select_shape_merges_retires_and_sums_hints() {
    // The two-stream layout, verbatim apart from line breaks. (As laid out
    // here, a stream that ends in a call that then returns another stream's
    // item is polled again later; these streams tolerate that.)
    #[allow(unused_mut)] // `mut self` stands in the layout for every stream count
    let merged = |a: ScriptedSteps, b: ScriptedSteps| {
        #[derive(Debug)]
        struct StreamSelect<_0, _1>(Option<_0>, Option<_1>);
        enum StreamEnum<_0, _1> { _0(_0), _1(_1), None, }
        impl<ITEM, _0, _1> __zorvane_crate::stream::Stream for StreamEnum<_0, _1>
        where _0: __zorvane_crate::stream::Stream<Item = ITEM> + ::std::marker::Unpin, _1: __zorvane_crate::stream::Stream<Item = ITEM> + ::std::marker::Unpin,
        {
            type Item = ITEM;
            fn poll_next(mut self: ::std::pin::Pin<&mut Self>, cx: &mut __zorvane_crate::task::Context<'_>) -> __zorvane_crate::task::Poll<Option<Self::Item>> {
                match self.get_mut() {
                    Self::_0(_0) => ::std::pin::Pin::new(_0).poll_next(cx), Self::_1(_1) => ::std::pin::Pin::new(_1).poll_next(cx),
                    Self::None => panic!("StreamEnum::None should never be polled!"),
                } } }
        impl<ITEM, _0, _1> __zorvane_crate::stream::Stream for StreamSelect<_0, _1>
        where _0: __zorvane_crate::stream::Stream<Item = ITEM> + ::std::marker::Unpin, _1: __zorvane_crate::stream::Stream<Item = ITEM> + ::std::marker::Unpin,
        {
            type Item = ITEM;
            fn poll_next(mut self: ::std::pin::Pin<&mut Self>, cx: &mut __zorvane_crate::task::Context<'_>) -> __zorvane_crate::task::Poll<Option<Self::Item>> {
                let Self(ref mut __0, ref mut __1) = self.get_mut();
                let mut ___0 = false; let mut ___1 = false;
                let mut any_pending = false;
                {
                    let mut stream_array = [__0.as_mut().map(|f| StreamEnum::_0(f)).unwrap_or(StreamEnum::None), __1.as_mut().map(|f| StreamEnum::_1(f)).unwrap_or(StreamEnum::None)];
                    __zorvane_crate::async_await::shuffle(&mut stream_array);
                    for mut s in stream_array {
                        if let StreamEnum::None = s { continue; } else {
                            match __zorvane_crate::stream::Stream::poll_next(::std::pin::Pin::new(&mut s), cx) {
                                r @ __zorvane_crate::task::Poll::Ready(Some(_)) => { return r; },
                                __zorvane_crate::task::Poll::Pending => { any_pending = true; },
                                __zorvane_crate::task::Poll::Ready(None) => { match s {
                                    StreamEnum::_0(_) => { ___0 = true; }, StreamEnum::_1(_) => { ___1 = true; },
                                    StreamEnum::None => panic!("StreamEnum::None should never be polled!"),
                                } },
                            } } } }
                if ___0 { *__0 = None; } if ___1 { *__1 = None; }
                if any_pending { __zorvane_crate::task::Poll::Pending } else { __zorvane_crate::task::Poll::Ready(None) }
            }
            fn size_hint(&self) -> (usize, Option<usize>) {
                let mut s = (0, Some(0));
                if let Some(new_hint) = self.0.as_ref().map(|s| s.size_hint()) { s.0 += new_hint.0; s.1 = s.1.and_then(|a| new_hint.1.map(|b| a + b)); }
                if let Some(new_hint) = self.1.as_ref().map(|s| s.size_hint()) { s.0 += new_hint.0; s.1 = s.1.and_then(|a| new_hint.1.map(|b| a + b)); }
                s
            }
        }
        StreamSelect(Some(a), Some(b))
    };

    let mut m = merged(ScriptedSteps::new(&["a1", "a2"], (1, Some(1))), ScriptedSteps::new(&["b1"], (2, Some(5))));
    assert_eq!(m.size_hint(), (3, Some(6)));
    let mut items: Vec<&str> = block_on(async {
        let mut items = Vec::new();
        while let Some(item) = m.next().await {
            items.push(item);
        }
        items
    });
    assert_eq!(m.size_hint(), (0, Some(0)), "both retired");
    items.sort_unstable();
    assert_eq!(items, ["a1", "a2", "b1"]);
    assert_eq!(block_on(m.next()), None, "an empty merged stream stays ended");
}

/// Yields its items, then ends.
struct ScriptedSteps {
    items: Vec<&'static str>,
    hint: (usize, Option<usize>),
}

impl ScriptedSteps {
    fn new(items: &[&'static str], hint: (usize, Option<usize>)) -> Self {
        ScriptedSteps { items: items.iter().rev().copied().collect(), hint }
    }
}

impl Stream for ScriptedSteps {
    type Item = &'static str;
    fn poll_next(mut self: Pin<&mut Self>, _cx: &mut Context<'_>) -> Poll<Option<&'static str>> {
        Poll::Ready(self.items.pop())
    }
    fn size_hint(&self) -> (usize, Option<usize>) {
        self.hint
    }
}
