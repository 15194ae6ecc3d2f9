//! `stream_select!` driven by hand with a no-op waker: order, retirement of
//! ended streams, the end of the merged stream and its size hint.

use std::cell::{Cell, RefCell};
use std::fmt;
use std::pin::Pin;
use std::rc::Rc;

use zorvane::stream::{Stream, StreamExt};
use zorvane::stream_select;
use zorvane::task::{noop_waker_ref, Context, Poll};

fn poll_once<S: Stream + Unpin>(s: &mut S) -> Poll<Option<S::Item>> {
    let mut cx = Context::from_waker(noop_waker_ref());
    Pin::new(s).poll_next(&mut cx)
}

/// Plays back its steps, then reports its end once. Polling it after that
/// panics, as the `Stream` contract allows.
struct Scripted {
    steps: Vec<Poll<Option<u32>>>,
    ended: bool,
    polls: Rc<Cell<u32>>,
    hint: (usize, Option<usize>),
}

impl Scripted {
    fn new(steps: &[Poll<Option<u32>>]) -> Self {
        let mut steps = steps.to_vec();
        steps.reverse();
        Scripted { steps, ended: false, polls: Rc::new(Cell::new(0)), hint: (0, None) }
    }

    fn items(items: &[u32]) -> Self {
        Self::new(&items.iter().map(|&i| Poll::Ready(Some(i))).collect::<Vec<_>>())
    }

    fn hint(lower: usize, upper: Option<usize>) -> Self {
        Scripted { hint: (lower, upper), ..Self::new(&[]) }
    }
}

impl fmt::Debug for Scripted {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("S")
    }
}

impl Stream for Scripted {
    type Item = u32;

    fn poll_next(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<u32>> {
        assert!(!self.ended, "polled after its end");
        self.polls.set(self.polls.get() + 1);
        let step = self.steps.pop().unwrap_or(Poll::Ready(None));
        match step {
            Poll::Ready(None) => self.ended = true,
            // Ready again at once: ask to be polled again.
            Poll::Pending => cx.waker().wake_by_ref(),
            Poll::Ready(Some(_)) => {}
        }
        step
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        self.hint
    }
}

/// Always has its value ready.
struct Repeat(usize);

impl Stream for Repeat {
    type Item = usize;

    fn poll_next(self: Pin<&mut Self>, _cx: &mut Context<'_>) -> Poll<Option<usize>> {
        Poll::Ready(Some(self.0))
    }
}

#[test]
fn always_ready_streams_take_turns_in_no_fixed_order() {
    // Which stream gives the first item of a fresh merged stream, and of
    // each later call of one merged stream.
    let mut first = [0u32; 2];
    let mut later = [0u32; 2];
    for _ in 0..200 {
        let mut s = stream_select!(Repeat(0), Repeat(1));
        match poll_once(&mut s) {
            Poll::Ready(Some(i)) => first[i] += 1,
            other => panic!("{:?}", other),
        }
        match poll_once(&mut s) {
            Poll::Ready(Some(i)) => later[i] += 1,
            other => panic!("{:?}", other),
        }
    }
    assert!(first.iter().all(|&n| n > 0), "first items: {:?}", first);
    assert!(later.iter().all(|&n| n > 0), "later items: {:?}", later);
}

/// Every item until the end; the stream must never be pending.
fn drain<S: Stream + Unpin>(mut s: S) -> Vec<S::Item> {
    let mut items = Vec::new();
    loop {
        match poll_once(&mut s) {
            Poll::Ready(Some(i)) => items.push(i),
            Poll::Ready(None) => return items,
            Poll::Pending => panic!("nothing here is pending"),
        }
    }
}

#[test]
fn a_stream_that_ended_is_never_polled_again() {
    // The ended stream stands first or second; over many runs the shuffle
    // polls it before and after the stream that has an item.
    for ended_first in [true, false] {
        for _ in 0..100 {
            let ended = Scripted::new(&[]);
            let polls = ended.polls.clone();
            let items = if ended_first {
                drain(stream_select!(ended, Scripted::items(&[1, 2])))
            } else {
                drain(stream_select!(Scripted::items(&[1, 2]), ended))
            };
            assert_eq!(items, [1, 2]);
            assert_eq!(polls.get(), 1);
        }
    }
}

#[test]
fn an_ended_stream_is_dropped_while_another_is_pending() {
    let mut s = stream_select!(Scripted::new(&[]), Scripted::new(&[Poll::Pending, Poll::Ready(Some(7))]));
    assert_eq!(poll_once(&mut s), Poll::Pending);
    assert_eq!(format!("{:?}", s), "StreamSelect(None, Some(S))");
    assert_eq!(poll_once(&mut s), Poll::Ready(Some(7)));
    assert_eq!(poll_once(&mut s), Poll::Ready(None));
}

#[test]
fn the_merged_stream_ends_when_all_have_ended_and_stays_ended() {
    let a = Scripted::items(&[1]);
    let b = Scripted::items(&[2]);
    let (pa, pb) = (a.polls.clone(), b.polls.clone());
    let mut s = stream_select!(a, b);
    let mut items = Vec::new();
    while let Poll::Ready(Some(i)) = poll_once(&mut s) {
        items.push(i);
    }
    items.sort_unstable();
    assert_eq!(items, [1, 2]);
    assert_eq!(format!("{:?}", s), "StreamSelect(None, None)");
    let polls = (pa.get(), pb.get());
    for _ in 0..3 {
        assert_eq!(poll_once(&mut s), Poll::Ready(None));
    }
    assert_eq!((pa.get(), pb.get()), polls);

    // All streams ending in the same call end the merged stream at once.
    let mut s = stream_select!(Scripted::new(&[]), Scripted::new(&[]), Scripted::new(&[]));
    assert_eq!(poll_once(&mut s), Poll::Ready(None));
    assert_eq!(format!("{:?}", s), "StreamSelect(None, None, None)");
}

#[test]
fn size_hint_adds_the_live_streams_without_overflow() {
    const MAX: usize = usize::MAX;
    let cases: &[((usize, Option<usize>), (usize, Option<usize>), (usize, Option<usize>))] = &[
        ((1, Some(1)), (2, Some(5)), (3, Some(6))),
        ((1, Some(1)), (2, None), (3, None)),
        ((1, None), (2, Some(5)), (3, None)),
        // Lower bounds saturate; an upper bound past usize::MAX is unknown.
        ((MAX, Some(MAX)), (1, Some(1)), (MAX, None)),
        ((MAX - 1, Some(MAX - 1)), (1, Some(1)), (MAX, Some(MAX))),
        ((MAX, None), (MAX, None), (MAX, None)),
    ];
    for &(a, b, sum) in cases {
        let s = stream_select!(Scripted::hint(a.0, a.1), Scripted::hint(b.0, b.1));
        assert_eq!(s.size_hint(), sum, "{:?} + {:?}", a, b);
    }

    // A retired stream no longer counts; with none left the hint is (0, Some(0)).
    let ended = Scripted::hint(1, Some(1));
    let mut pending = Scripted::new(&[Poll::Pending]);
    pending.hint = (2, Some(5));
    let mut s = stream_select!(ended, pending);
    assert_eq!(poll_once(&mut s), Poll::Pending);
    assert_eq!(s.size_hint(), (2, Some(5)));
    assert_eq!(poll_once(&mut s), Poll::Ready(None));
    assert_eq!(s.size_hint(), (0, Some(0)));
}

#[test]
fn eleven_streams_give_every_item() {
    let mut s = stream_select!(
        Scripted::items(&[0]),
        Scripted::items(&[1]),
        Scripted::items(&[2]),
        Scripted::items(&[3]),
        Scripted::items(&[4]),
        Scripted::items(&[5]),
        Scripted::items(&[6]),
        Scripted::items(&[7]),
        Scripted::items(&[8]),
        Scripted::items(&[9]),
        Scripted::items(&[10, 11]),
    );
    assert_eq!(s.size_hint(), (0, None));
    let mut items = Vec::new();
    while let Poll::Ready(Some(i)) = poll_once(&mut s) {
        items.push(i);
    }
    items.sort_unstable();
    assert_eq!(items, (0..12).collect::<Vec<_>>());
}

#[test]
fn streams_are_evaluated_once_each_left_to_right() {
    let log = RefCell::new(Vec::new());
    let make = |n: u32| {
        log.borrow_mut().push(n);
        Scripted::items(&[n])
    };
    let mut s = stream_select!(make(1), make(2), make(1));
    assert_eq!(*log.borrow(), [1, 2, 1]);
    let mut items = Vec::new();
    while let Poll::Ready(Some(i)) = poll_once(&mut s) {
        items.push(i);
    }
    items.sort_unstable();
    assert_eq!(items, [1, 1, 2]);
}

#[test]
fn two_invocations_in_one_function_have_their_own_types() {
    let mut numbers = stream_select!(Scripted::items(&[1]), Scripted::items(&[2]));
    let mut words = stream_select!(Repeat(3), Repeat(3), Repeat(3));
    assert!(matches!(poll_once(&mut numbers), Poll::Ready(Some(1 | 2))));
    assert_eq!(poll_once(&mut words), Poll::Ready(Some(3)));
}

#[test]
fn the_merged_stream_works_in_async_code() {
    // Borrowed streams work too, through `Stream for &mut S`.
    let mut a = Scripted::items(&[1, 2]);
    let mut b = Scripted::new(&[Poll::Pending, Poll::Ready(Some(3))]);
    let sum = zorvane_test::__private::block_on(async {
        let mut s = stream_select!(&mut a, &mut b);
        let mut sum = 0;
        loop {
            match s.next().await {
                Some(i) => sum += i,
                None => break sum,
            }
        }
    });
    assert_eq!(sum, 6);
}
