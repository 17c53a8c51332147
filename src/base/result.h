// The one way a step of a script fails: a Result passed up to the statement that runs it, and
// VKR_TRY to hand a failure on unchanged.
#pragma once

namespace vkr {

// The outcome of an action or a run. Failed means a report has been printed (or recorded) where
// the failure was found; callers pass it on, or stop the walk that met it.
enum class [[nodiscard]] Result : bool{Ok = false, Failed = true};
inline bool Failed(Result r) { return r == Result::Failed; }

}  // namespace vkr

// Runs `expr` and, when it failed, returns the failure from the calling function.
#define VKR_TRY(expr)                                      \
  do {                                                     \
    if (::vkr::Failed(expr)) return ::vkr::Result::Failed; \
  } while (false)
