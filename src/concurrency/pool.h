// The pool and pool2 statements: a block mapped over lists by parallel workers.
#pragma once
#include <cstddef>
#include <vector>

#include "engine/interpreter.h"

namespace vkr {

// Where each worker's chunk of an n-member list begins: W + 1 bounds, worker w taking the
// positions bounds[w] up to bounds[w + 1].
// pool: equal steps of n / W accumulated as doubles, each rounded half away from zero.
std::vector<size_t> PoolBounds(size_t n, size_t workers);
// pool2: floor(w * n / W) in integers.
std::vector<size_t> Pool2Bounds(size_t n, size_t workers);

// The number of workers: the processors this process may run on, at least 1.
size_t PoolWorkerCount();

// The pool and pool2 statements.
Result PoolStatement(Interpreter& in, const Action& a, Frame& f);
Result Pool2Statement(Interpreter& in, const Action& a, Frame& f);

}  // namespace vkr
