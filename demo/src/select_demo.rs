//! `select!` and `select_biased!`: which case wins, `default`, `complete`.

use zorvane::future::{pending, ready, FutureExt};
use zorvane::{select, select_biased};
use zorvane::block_on;

pub fn run() {
    // Declaration order: the first ready case always wins.
    let biased = block_on(async {
        select_biased! {
            a = ready("first") => a,
            b = ready("second") => b,
        }
    });
    println!("  select_biased! over two ready futures -> {}", biased);

    // Random order: over many runs both ready cases win sometimes.
    let (mut left, mut right) = (0, 0);
    for _ in 0..1000 {
        let side = block_on(async {
            select! {
                _l = ready(()) => 'l',
                _r = ready(()) => 'r',
            }
        });
        if side == 'l' {
            left += 1;
        } else {
            right += 1;
        }
    }
    println!("  select! over two ready futures, 1000 runs -> left {}, right {}", left, right);

    // `default` runs when nothing is ready, without waiting.
    let idle = async {
        select! {
            v = pending::<u32>() => v,
            default => 0,
        }
    }
    .now_or_never();
    println!("  select! with default while all pending -> {:?}", idle);

    // A loop over futures borrowed by path ends in `complete`.
    let total = block_on(async {
        let mut a = ready(20);
        let mut b = ready(22);
        let mut total = 0;
        loop {
            select! {
                x = a => total += x,
                y = b => total += y,
                complete => break total,
            }
        }
    });
    println!("  select! loop until complete, summing 20 and 22 -> {}", total);
}
