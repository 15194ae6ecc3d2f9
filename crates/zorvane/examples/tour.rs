//! Every macro once: `cargo run -p zorvane --example tour`.

use zorvane::future::{pending, ready, FutureExt};
use zorvane::stream::{iter, StreamExt};

async fn parse(text: &str) -> Result<u32, std::num::ParseIntError> {
    text.parse()
}

fn main() {
    zorvane::block_on(async {
        // join!: every future to completion; the tuple keeps their order.
        let (a, b) = zorvane::join!(async { 1 }, async { 2 });
        println!("join!          -> {} {}", a, b);

        // try_join!: the success values, or the first error.
        let ok = zorvane::try_join!(parse("4"), parse("5"));
        let err = zorvane::try_join!(parse("6"), parse("x"));
        println!("try_join!      -> {:?} / {}", ok, err.unwrap_err());

        // select!: the first future to finish; the futures must be fused.
        let winner = zorvane::select! {
            n = ready(7).fuse() => format!("ready({})", n),
            _ = pending::<()>().fuse() => unreachable!(),
        };
        println!("select!        -> {}", winner);

        // A loop over futures kept in variables: each is polled where it
        // stands, so it keeps its progress, and `complete` ends the loop.
        let mut left = async { "left" }.boxed().fuse();
        let mut right = async { "right" }.boxed().fuse();
        let mut order = Vec::new();
        loop {
            // select_biased!: the cases in the order written.
            zorvane::select_biased! {
                l = left => order.push(l),
                r = right => order.push(r),
                complete => break,
            }
        }
        println!("select_biased! -> {:?}", order);

        // stream_select!: streams merged into one.
        let mut merged = zorvane::stream_select!(iter(vec![10, 20]), iter(vec![30]));
        let mut total = 0;
        while let Some(n) = merged.next().await {
            total += n;
        }
        println!("stream_select! -> {}", total);
    });
}
