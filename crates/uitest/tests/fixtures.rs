//! The fixtures behave as their documentation says, so that a failing
//! expansion test points at the expansion, not at its fixtures.

use std::pin::Pin;
use std::task::Poll;
use zorvane::future::FusedFuture;
use zorvane::stream::Stream;
use zorvane_uitest::fixtures::*;

#[test]
fn pending_then_counts_logs_and_finishes_once() {
    let polls = Counter::new();
    let drops = Counter::new();
    let log = Log::new();
    let mut driver = Driver::new();
    {
        let mut fut = pending_then(2, "v").count_polls(&polls).count_drops(&drops).log_polls(&log, "f");
        assert_eq!(driver.poll_unpin(&mut fut), Poll::Pending);
        assert!(!fut.is_terminated());
        assert_eq!(driver.run_up_to(&mut fut, 5), Some("v"));
        assert!(fut.is_terminated());
        assert_eq!(drops.get(), 0);
    }
    assert_eq!((polls.get(), drops.get()), (3, 1));
    assert_eq!((driver.pending, driver.ready), (2, 1));
    assert_eq!(log.take(), ["f", "f", "f"]);
    assert!(log.events().is_empty());

    let mut results = (ok_after::<u8, &str>(0, 1), err_after::<u8, &str>(1, "e"));
    assert_eq!(driver.poll_unpin(&mut results.0), Poll::Ready(Ok(1)));
    assert_eq!(driver.run_up_to(&mut results.1, 2), Some(Err("e")));

    let mut forever = never::<u8>();
    assert_eq!(driver.run_up_to(&mut forever, 50), None);
    assert!(!forever.is_terminated());
}

#[test]
#[should_panic(expected = "PendingFor polled after it completed")]
fn a_completed_future_polled_again_panics() {
    let mut fut = ready_now(1);
    let mut driver = Driver::new();
    let _ = driver.poll_unpin(&mut fut);
    let _ = driver.poll_unpin(&mut fut);
}

#[test]
fn a_pending_fixture_wakes_its_task() {
    // `block_on` sleeps until woken: this returns only if the fixtures wake.
    assert_eq!(block_on(pending_then(3, 7)), 7);
    let s = scripted(vec![Step::Pending, Step::Item(1), Step::Pending, Step::End]);
    let items: Vec<i32> = block_on(zorvane::stream::StreamExt::collect(s));
    assert_eq!(items, [1]);
}

#[test]
fn scripted_streams_follow_their_script() {
    let polls = Counter::new();
    let drops = Counter::new();
    let mut driver = Driver::new();
    let mut s = scripted(vec![Step::Item('a'), Step::Pending, Step::End, Step::Item('b')])
        .with_size_hint(1, Some(4))
        .count_polls(&polls)
        .count_drops(&drops);
    assert_eq!(s.size_hint(), (1, Some(4)));
    let got: Vec<_> = (0..6).map(|_| driver.poll_next_unpin(&mut s)).collect();
    // An explicit end in the middle is reported, then the script goes on;
    // past its last step the stream keeps reporting its end.
    let expected = [
        Poll::Ready(Some('a')),
        Poll::Pending,
        Poll::Ready(None),
        Poll::Ready(Some('b')),
        Poll::Ready(None),
        Poll::Ready(None),
    ];
    assert_eq!(got, expected);
    drop(s);
    assert_eq!((polls.get(), drops.get()), (6, 1));

    let mut r = repeat(5u8);
    assert_eq!(driver.poll_next(Pin::new(&mut r)), Poll::Ready(Some(5)));
    assert_eq!(r.size_hint(), (usize::MAX, None));
    assert_eq!(items(vec![1, 2]).size_hint(), (0, None));
}

#[test]
#[should_panic(expected = "ScriptedStream polled after it reported its end")]
fn a_strict_stream_panics_when_polled_after_its_end() {
    let mut s = items(vec![1]).panic_after_end();
    let mut driver = Driver::new();
    assert_eq!(driver.poll_next_unpin(&mut s), Poll::Ready(Some(1)));
    assert_eq!(driver.poll_next_unpin(&mut s), Poll::Ready(None));
    let _ = driver.poll_next_unpin(&mut s);
}
