// Inlined even at -Og, where g++ builds the crate's core and inlines hardly
// any call of its own: for the few helpers called per token or per byte.
#pragma once

#if defined(__GNUC__)
#define ZV_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define ZV_ALWAYS_INLINE inline
#endif
