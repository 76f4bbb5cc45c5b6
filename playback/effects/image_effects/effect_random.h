#pragma once
// The random numbers of the fire and the water wave: a generator of values
// 0..32767, the C library's rand() unless another one is set (tests set a
// seeded one so that frames can be compared).

#include <cstdlib>
#include <functional>

using EffectRandom = std::function<int()>;

// The C library's rand(), held to 0..32767.
inline int LibraryRandom() { return std::rand() % 32768; }
