// The process statement: a block run beside the spawner, its result delivered at a later action.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/interpreter.h"

namespace vkr {

// One started process, kept in its spawner's Processes until its result has been collected.
struct ChildProcess {
  std::shared_ptr<Interpreter> Interp;  // runs the block; its parent is the spawner
  std::atomic<bool> Done{false};        // set by the process's task once its run has returned
  uint64_t ResultId = 0;                // unused
  std::string ResultName;               // the child's variable whose value is delivered
  std::string TargetList;               // the spawner's list that receives it
  Sym result = 0;
  Sym target = 0;
};

// Starts `node` in a child of `in` on a task of its own. The handed-over names are copied into the
// child (lists and pairs deep, names nobody binds as Nothing); every other name the child reads
// through its parent link while the spawner goes on. When the system gives no thread for it, gives
// the reason ("Resource temporarily unavailable") and nothing was started; else "".
std::string SpawnProcess(Interpreter& in, const std::string& node, const std::string& target_list,
                         const std::string& result_name, const std::vector<std::string>& names);

// The process statement: starts its block and names the list that receives the result.
Result ProcessStatement(Interpreter& in, const Action& a, Frame& f);
// Takes the results of the finished processes of `in` into their lists (at each action).
void PollChildProcesses(Interpreter& in);

}  // namespace vkr
