//! Helpers that the macro expansions call.

use crate::future::FusedFuture;
use std::cell::Cell;
use std::collections::hash_map::RandomState;
use std::hash::{BuildHasher, Hasher};

/// Accepts only a reference to a fused future; fails to compile otherwise.
#[inline(always)]
pub fn assert_fused_future<F: FusedFuture + ?Sized>(_future: &F) {}

/// Accepts only a reference to an `Unpin` value; fails to compile otherwise.
#[inline(always)]
pub fn assert_unpin<T: Unpin + ?Sized>(_value: &T) {}

/// Permutes `slice` in place, in a random order that differs from call to
/// call.
pub fn shuffle<T>(slice: &mut [T]) {
    // Fisher-Yates: every permutation is equally likely given a fair source.
    let mut i = slice.len();
    while i > 1 {
        let j = random_below(i);
        i -= 1;
        slice.swap(i, j);
    }
}

thread_local! {
    // Per-thread state, so concurrent shuffles never contend or share.
    static RNG: Cell<u64> = Cell::new(seed());
}

fn seed() -> u64 {
    // `RandomState` is seeded by the OS once per thread and then stepped for
    // every new instance; mixing in the state's own address separates threads.
    let state = RandomState::new();
    let mut hasher = state.build_hasher();
    hasher.write_usize(&state as *const RandomState as usize);
    // xorshift must never start from zero.
    hasher.finish() | 1
}

fn next_u64() -> u64 {
    RNG.with(|rng| {
        // xorshift64*
        let mut x = rng.get();
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        rng.set(x);
        x.wrapping_mul(0x2545_F491_4F6C_DD1D)
    })
}

/// A uniformly distributed number in `0..bound`; `bound` is at least 1.
fn random_below(bound: usize) -> usize {
    let bound = bound as u64;
    // Reject the top partial range so that every residue is equally likely.
    let zone = u64::MAX - (u64::MAX % bound);
    loop {
        let r = next_u64();
        if r < zone {
            return (r % bound) as usize;
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn random_below_stays_in_range_and_reaches_every_value() {
        for bound in [1usize, 2, 3, 7, 64] {
            let mut seen = vec![false; bound];
            for _ in 0..2000 {
                let r = random_below(bound);
                assert!(r < bound);
                seen[r] = true;
            }
            assert!(seen.iter().all(|&s| s), "bound {}: {:?}", bound, seen);
        }
    }
}
