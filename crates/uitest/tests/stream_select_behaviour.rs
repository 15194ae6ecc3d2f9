//! `stream_select!` driven by hand: order, retirement of ended streams, the
//! end of the merged stream and its size hint.

use std::cell::RefCell;

use zorvane::stream::{Stream, StreamExt};
use zorvane::stream_select;
use zorvane::task::Poll;
use zorvane_uitest::fixtures::{block_on, items, repeat, scripted, Counter, Driver, ScriptedStream, Step};

fn poll_once<S: Stream + Unpin>(s: &mut S) -> Poll<Option<S::Item>> {
    Driver::new().poll_next_unpin(s)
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

/// A stream that reports its end at its first poll and panics if polled
/// again, counting polls and drops.
fn ends_at_once(polls: &Counter, drops: &Counter) -> ScriptedStream<u32> {
    items(Vec::new()).panic_after_end().count_polls(polls).count_drops(drops)
}

#[test]
fn always_ready_streams_take_turns_in_no_fixed_order() {
    // Which stream gives the first item of a fresh merged stream, and the
    // item of a later call of one merged stream.
    let mut first = [0u32; 2];
    let mut later = [0u32; 2];
    for _ in 0..200 {
        let mut s = stream_select!(repeat(0usize), repeat(1usize));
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

/// `s` merges a stream made by `ends_at_once` with `items(vec![1, 2])`.
fn ended_stream_is_retired_at_once<S: Stream<Item = u32> + Unpin>(mut s: S, polls: &Counter, drops: &Counter) {
    assert_eq!(poll_once(&mut s), Poll::Ready(Some(1)));
    // Polled in that call or not: the ended stream is still held and
    // unpolled, or it was polled once and is already dropped.
    assert_eq!(polls.get(), drops.get());
    assert_eq!(drain(s), [2]);
    assert_eq!(polls.get(), 1);
}

#[test]
fn a_stream_that_ended_is_never_polled_again() {
    // The ended stream stands first or second; over many runs the shuffle
    // polls it before and after the stream that has an item.
    for _ in 0..100 {
        let (polls, drops) = (Counter::new(), Counter::new());
        let s = stream_select!(ends_at_once(&polls, &drops), items(vec![1, 2]));
        ended_stream_is_retired_at_once(s, &polls, &drops);
        let (polls, drops) = (Counter::new(), Counter::new());
        let s = stream_select!(items(vec![1, 2]), ends_at_once(&polls, &drops));
        ended_stream_is_retired_at_once(s, &polls, &drops);
    }
}

#[test]
fn an_ended_stream_is_dropped_while_another_is_pending() {
    let (polls, drops) = (Counter::new(), Counter::new());
    let later = scripted(vec![Step::Pending, Step::Item(7)]).panic_after_end();
    let mut s = stream_select!(ends_at_once(&polls, &drops), later);
    assert_eq!(poll_once(&mut s), Poll::Pending);
    assert_eq!(drops.get(), 1);
    assert_eq!(poll_once(&mut s), Poll::Ready(Some(7)));
    assert_eq!(poll_once(&mut s), Poll::Ready(None));
    assert_eq!(polls.get(), 1);
}

#[test]
fn the_merged_stream_ends_when_all_have_ended_and_stays_ended() {
    let (polls, drops) = (Counter::new(), Counter::new());
    let a = items(vec![1]).panic_after_end().count_polls(&polls).count_drops(&drops);
    let b = items(vec![2]).panic_after_end().count_polls(&polls).count_drops(&drops);
    let mut s = stream_select!(a, b);
    let mut got = Vec::new();
    while let Poll::Ready(Some(i)) = poll_once(&mut s) {
        got.push(i);
    }
    got.sort_unstable();
    assert_eq!(got, [1, 2]);
    assert_eq!((polls.get(), drops.get()), (4, 2));
    for _ in 0..3 {
        assert_eq!(poll_once(&mut s), Poll::Ready(None));
    }
    assert_eq!(polls.get(), 4);

    // All streams ending in the same call end the merged stream at once.
    let (polls, drops) = (Counter::new(), Counter::new());
    let mut s = stream_select!(
        ends_at_once(&polls, &drops),
        ends_at_once(&polls, &drops),
        ends_at_once(&polls, &drops),
    );
    assert_eq!(poll_once(&mut s), Poll::Ready(None));
    assert_eq!((polls.get(), drops.get()), (3, 3));
    assert_eq!(poll_once(&mut s), Poll::Ready(None));
}

#[test]
fn size_hint_adds_the_live_streams_without_overflow() {
    const MAX: usize = usize::MAX;
    type Hint = (usize, Option<usize>);
    let cases: &[(Hint, Hint, Hint)] = &[
        ((1, Some(1)), (2, Some(5)), (3, Some(6))),
        ((1, Some(1)), (2, None), (3, None)),
        ((1, None), (2, Some(5)), (3, None)),
        // Lower bounds saturate; an upper bound past usize::MAX is unknown.
        ((MAX, Some(MAX)), (1, Some(1)), (MAX, None)),
        ((MAX - 1, Some(MAX - 1)), (1, Some(1)), (MAX, Some(MAX))),
        ((MAX, None), (MAX, None), (MAX, None)),
    ];
    for &(a, b, sum) in cases {
        let s = stream_select!(
            items(Vec::<u32>::new()).with_size_hint(a.0, a.1),
            items(Vec::<u32>::new()).with_size_hint(b.0, b.1),
        );
        assert_eq!(s.size_hint(), sum, "{:?} + {:?}", a, b);
    }

    // A retired stream no longer counts; with none left the hint is (0, Some(0)).
    let mut s = stream_select!(
        items(Vec::<u32>::new()).with_size_hint(1, Some(1)),
        scripted(vec![Step::Pending]).with_size_hint(2, Some(5)),
    );
    assert_eq!(poll_once(&mut s), Poll::Pending);
    assert_eq!(s.size_hint(), (2, Some(5)));
    assert_eq!(poll_once(&mut s), Poll::Ready(None));
    assert_eq!(s.size_hint(), (0, Some(0)));
}

#[test]
fn eleven_streams_give_every_item() {
    let s = stream_select!(
        items(vec![0]),
        items(vec![1]),
        items(vec![2]),
        items(vec![3]),
        items(vec![4]),
        items(vec![5]),
        items(vec![6]),
        items(vec![7]),
        items(vec![8]),
        items(vec![9]),
        items(vec![10, 11]).panic_after_end().with_size_hint(2, Some(2)),
    );
    assert_eq!(s.size_hint(), (2, None));
    let mut got = drain(s);
    got.sort_unstable();
    assert_eq!(got, (0..12).collect::<Vec<_>>());
}

#[test]
fn streams_are_evaluated_once_each_left_to_right() {
    let log = RefCell::new(Vec::new());
    let make = |n: u32| {
        log.borrow_mut().push(n);
        items(vec![n])
    };
    let s = stream_select!(make(1), make(2), make(1));
    assert_eq!(*log.borrow(), [1, 2, 1]);
    let mut got = drain(s);
    got.sort_unstable();
    assert_eq!(got, [1, 1, 2]);
}

#[test]
fn two_invocations_in_one_function_have_their_own_types() {
    let mut numbers = stream_select!(items(vec![1u32]), items(vec![2u32]));
    let mut words = stream_select!(repeat("w"), repeat("w"), repeat("w"));
    assert!(matches!(poll_once(&mut numbers), Poll::Ready(Some(1 | 2))));
    assert_eq!(poll_once(&mut words), Poll::Ready(Some("w")));
}

#[test]
fn the_merged_stream_works_in_async_code() {
    // Borrowed streams work too, through `Stream for &mut S`.
    let mut a = items(vec![1, 2]).panic_after_end();
    let mut b = scripted(vec![Step::Pending, Step::Item(3)]).panic_after_end();
    let sum = block_on(async {
        let mut s = stream_select!(&mut a, &mut b);
        let mut sum = 0;
        while let Some(i) = s.next().await {
            sum += i;
        }
        sum
    });
    assert_eq!(sum, 6);
}
