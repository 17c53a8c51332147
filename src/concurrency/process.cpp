// The process statement: starting a child on its own task, and collecting finished results.
#include "concurrency/process.h"

#include <cstring>

#include "base/format.h"
#include "base/messages.h"
#include "concurrency/tasks.h"
#include "engine/containers.h"
#include "engine/copy.h"
#include "engine/family_turn.h"
#include "engine/handlers.h"

namespace vkr {
namespace {

// What a finished process gives: its result variable's value, rebuilt in the spawner's store
// when it is a list or a pair, appended to the target list of the spawner's chain and saved in
// the spawner.
void integrateChildResult(Interpreter& in, const ChildProcess& record) {
  List list = in.NamedList(record.target);
  Value result = record.Interp->GetAny(record.result);
  ListAppend(list, in, CopyValue(in, result, *record.Interp));
  in.Save(record.target, Value(std::move(list)));
}

// The body of a process's task: the run happens in the family's turn, like every run; the
// completion mark is set before the turn is given back, and the task stops counting as a member
// of the family after that.
void RunProcess(const std::shared_ptr<ChildProcess>& record, const std::string& node) {
  std::shared_ptr<Family> family = record->Interp->family;
  {
    FamilyTurn turn(family.get());
    (void)record->Interp->Run(node);  // an error has been reported by the child itself
    record->Done.store(true, std::memory_order_release);
  }
  family->tasks.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

std::string SpawnProcess(Interpreter& in, const std::string& node, const std::string& target_list,
                         const std::string& result_name, const std::vector<std::string>& names) {
  // The process reads the variables of the calls it was started in after they return.
  in.KeepChainAlive();
  std::shared_ptr<Interpreter> child = Interpreter::NewChild(in.Self());
  for (const std::string& text : names) {
    Sym name = Intern(text);
    const Value* value = in.Lookup(name);
    child->Save(name, value ? CopyValue(*child, *value, in) : Value(Noth{}));
  }
  auto record = std::make_shared<ChildProcess>();
  record->Interp = child;
  record->ResultName = result_name;
  record->TargetList = target_list;
  record->result = Intern(result_name);
  record->target = Intern(target_list);
  in.family->tasks.fetch_add(1, std::memory_order_relaxed);
  // The block cannot run here instead: it would wait for the turn its spawner holds.
  int error = 0;
  if (!StartDetachedTask([record, node] { RunProcess(record, node); }, &error)) {
    in.family->tasks.fetch_sub(1, std::memory_order_relaxed);
    return std::strerror(error);
  }
  in.Processes.push_back(record);
  return "";
}

Result ProcessStatement(Interpreter& in, const Action& a, Frame&) {
  VKR_TRY(in.CheckArgN(a, 2, -1));
  in.Save(a.operand_syms[1], Value(MakeList(in, {})));
  std::vector<std::string> names(a.Variables.begin() + 2, a.Variables.end());
  std::string refused = SpawnProcess(in, a.Target, a.Variables[1], a.Variables[0], names);
  if (!refused.empty()) return in.Error(a, Format(msg::kTaskNotStarted, refused), msg::kSys);
  return Result::Ok;
}

void PollChildProcesses(Interpreter& in) {
  for (size_t i = 0; i < in.Processes.size();) {
    if (!in.Processes[i]->Done.load(std::memory_order_acquire)) {
      ++i;
      continue;
    }
    std::shared_ptr<ChildProcess> record = std::move(in.Processes[i]);
    in.Processes.erase(in.Processes.begin() + static_cast<ptrdiff_t>(i));
    integrateChildResult(in, *record);
  }
}

}  // namespace vkr
