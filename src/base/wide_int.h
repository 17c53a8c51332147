// 128-bit integers, for arithmetic on 64-bit values whose intermediate results need more room.
#pragma once

namespace vkr {

// The compilers' own 128-bit types, marked as the extension they are so that pedantic builds
// accept them.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

}  // namespace vkr
