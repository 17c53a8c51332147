// The pool and pool2 statements: chunking, parallel workers on copies, joining results in order.
#include "concurrency/pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <latch>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "base/format.h"
#include "base/messages.h"
#include "base/wide_int.h"
#include "concurrency/tasks.h"
#include "engine/containers.h"
#include "engine/copy.h"
#include "engine/family_turn.h"
#include "engine/handlers.h"

namespace vkr {

std::vector<size_t> PoolBounds(size_t n, size_t workers) {
  workers = std::max<size_t>(workers, 1);
  std::vector<size_t> bounds(workers + 1);
  const double step = static_cast<double>(n) / static_cast<double>(workers);
  double start = 0;
  for (size_t w = 0; w < workers; ++w) {
    bounds[w] = std::min(n, static_cast<size_t>(std::round(start)));
    start += step;
  }
  // The sum of the steps is n up to rounding; the last worker always ends at the list's end.
  bounds[workers] = n;
  return bounds;
}

std::vector<size_t> Pool2Bounds(size_t n, size_t workers) {
  workers = std::max<size_t>(workers, 1);
  std::vector<size_t> bounds(workers + 1);
  for (size_t w = 0; w <= workers; ++w) {
    bounds[w] = static_cast<size_t>(static_cast<UInt128>(w) * n / workers);
  }
  return bounds;
}

// The processors this process may run on (its CPU affinity, which a container or taskset may
// narrow), at least 1; the host's count when the affinity can't be read.
size_t PoolWorkerCount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max(1, CPU_COUNT(&allowed));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

using WorkerList = std::vector<std::shared_ptr<Interpreter>>;

// The operands of a pool: (input list, loop variable) pairs, the word "Nothing", then (output
// list, result variable) pairs. An operand left without its partner is ignored.
struct PoolPlan {
  std::vector<Sym> inputs, loops, outputs, results;
  std::vector<std::string> input_names;
  std::string node;
};

PoolPlan ReadPlan(const Action& a) {
  PoolPlan plan;
  plan.node = a.Target;
  const size_t n = a.operand_syms.size();
  size_t i = 0;
  for (; i < n && a.Variables[i] != "Nothing"; i += 2) {
    if (i + 1 == n) break;
    plan.inputs.push_back(a.operand_syms[i]);
    plan.input_names.push_back(a.Variables[i]);
    plan.loops.push_back(a.operand_syms[i + 1]);
  }
  if (i < n && a.Variables[i] == "Nothing") ++i;
  for (; i + 1 < n; i += 2) {
    plan.outputs.push_back(a.operand_syms[i]);
    plan.results.push_back(a.operand_syms[i + 1]);
  }
  return plan;
}

// Positions lo up to hi of a list of `src`, rebuilt as a new list of `dst` (positions past the
// list's end are left out).
List ChunkOf(Interpreter& dst, const List& list, size_t lo, size_t hi, const Interpreter& src) {
  hi = std::min(hi, list.size());
  if (lo >= hi) return List{};
  auto buffer = MakeRef<ListBuffer>(hi - lo);
  for (size_t i = lo; i < hi; ++i) buffer->Add(list[i]);
  return CopyList(dst, List(std::move(buffer), hi - lo), src);
}

// Member i of a worker's list, or Nothing past its end.
Value MemberOf(const Interpreter& x, Sym list_name, size_t i) {
  List list = x.NamedList(list_name);
  return i < list.size() ? ReadMember(list[i]) : Value(Noth{});
}

// Runs every worker on a task of its own, in worker order (`announce` runs just before each one
// starts). A worker first builds its interpreter (`build`: the copies of the spawner's variables
// and its chunks) on its own thread, so that all it writes while it runs lies in memory of that
// thread: data of two workers that shared cache lines would slow both at every line. The spawner
// keeps its family's turn until every copy is made, so nothing changes its store while they
// read it, and then gives the turn up while it waits for the runs: its own processes go on.
// A worker that runs out of memory on its own thread (copying a huge list, say) stops there, and
// the spawner, once every worker has ended, fails the pool line as out of memory.
void RunWorkers(const Interpreter& in, size_t count, const std::function<void(size_t)>& announce,
                const std::function<void(size_t)>& build, const std::function<void(size_t)>& run) {
  std::latch built(static_cast<std::ptrdiff_t>(count));
  std::atomic<bool> out_of_memory{false};
  std::vector<std::unique_ptr<JoinableTask>> tasks;
  tasks.reserve(count);
  for (size_t w = 0; w < count; ++w) {
    if (announce) announce(w);
    tasks.push_back(std::make_unique<JoinableTask>([&, w] {
      bool ready = true;
      try {
        build(w);
      } catch (const std::bad_alloc&) {
        ready = false;
        out_of_memory = true;
      }
      built.count_down();
      try {
        if (ready) run(w);
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
      }
    }));
  }
  built.wait();
  {
    BlockingSection wait(in);
    for (auto& task : tasks) task->Join();
  }
  if (out_of_memory) throw std::bad_alloc();
}

// A worker's store is dropped in its own family's turn: processes it started may still read it.
void DestroyWorkers(const WorkerList& workers) {
  for (const auto& worker : workers) {
    FamilyTurn turn(*worker);
    worker->Destroy();
  }
}

// A node map of the worker's own over the same nodes. Workers run in parallel, and every run looks
// its node up and holds it while it runs: on one shared map, the map's lock and the nodes'
// reference counts would bounce between processors at every block of every loop. Here the map
// and the counts are the worker's (one owner keeps the real nodes alive); the actions are shared
// read-only.
std::shared_ptr<CodeMap> WorkerCode(const CodeMap& code) {
  auto owner = std::make_shared<NodeMap>(code.Snapshot());
  NodeMap view;
  view.reserve(owner->size());
  for (const auto& [name, node] : *owner) view.emplace(name, NodePtr(owner, node.get()));
  auto own = std::make_shared<CodeMap>();
  own->Merge(std::move(view));
  return own;
}

std::shared_ptr<Interpreter> MakeWorker(const Interpreter& in) {
  std::shared_ptr<Interpreter> worker = Copy(in);
  worker->Code = WorkerCode(*in.Code);
  return worker;
}

// Code that workers compiled while they ran (functions loaded with run or source) joins the
// spawner's map, so function values they hand back stay callable. Node names are never reused,
// so a name the spawner's map lacks is new; nothing is compiled in most pools, which the node
// counter tells at once.
void KeepCompiledCode(Interpreter& in, const WorkerList& workers, int64_t counter_before) {
  if (NodeCounterValue() == counter_before) return;
  for (const auto& worker : workers) {
    for (const std::string& name : worker->Code->Names()) {
      if (!in.Code->Find(name)) in.Code->Put(name, worker->Code->Find(name));
    }
  }
}

void SaveEmptyLists(Interpreter& in, const std::vector<Sym>& names) {
  for (Sym name : names) in.Save(name, Value(MakeList(in, {})));
}

// ---- pool ----

// One pool worker: per position, the loop variables take the members, the block runs, and each
// result variable's value is appended to the worker's output list of that name, even when the
// block failed (it has reported its error).
void PoolWorker(Interpreter& x, const PoolPlan& plan) {
  FamilyTurn turn(x);
  const size_t count = x.NamedList(plan.inputs[0]).size();
  SaveEmptyLists(x, plan.outputs);
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < plan.inputs.size(); ++j) {
      x.Save(plan.loops[j], MemberOf(x, plan.inputs[j], i));
    }
    (void)x.Run(plan.node);
    for (size_t k = 0; k < plan.outputs.size(); ++k) {
      if (!x.HoldsOwn(plan.results[k])) x.Nothing(plan.results[k]);
      List out = x.NamedList(plan.outputs[k]);
      ListAppend(out, x, x.GetAny(plan.results[k]));
      x.Save(plan.outputs[k], Value(std::move(out)));
    }
  }
}

// A new list of `in` holding copies of the members of every worker's list `name`, worker 0's
// first.
List Gather(Interpreter& in, const WorkerList& workers, Sym name) {
  List joined;
  for (const auto& worker : workers) {
    FamilyTurn turn(*worker);
    List part = CopyList(in, worker->NamedList(name), *worker);
    for (size_t i = 0; i < part.size(); ++i) ListAppend(joined, in, part[i]);
  }
  return joined;
}

Result CheckPoolInputs(Interpreter& in, const Action& a, const PoolPlan& plan) {
  for (size_t j = 0; j < plan.inputs.size(); ++j) {
    if (!in.HoldsOwn(plan.inputs[j])) {
      return in.Error(a, Format(msg::kPoolUndeclared, plan.input_names[j]), msg::kUndeclared);
    }
    if (in.Type(plan.inputs[j]) != Kind::List) {
      return in.Error(a, Format(msg::kPoolNonList, plan.input_names[j]), msg::kArgType);
    }
  }
  return Result::Ok;
}

// ---- pool2 ----

// What a pool2 worker hands back: per output, the result values in position order. Lists and
// pairs among them live in `holder`, a store of the worker's own that no collection touches.
struct Pool2Output {
  std::shared_ptr<Interpreter> holder;
  std::vector<std::vector<Value>> values;
};

// A result as it leaves a worker: read as through a reference (ids and spans do not travel),
// lists and pairs rebuilt in the holder.
Value Carried(Interpreter& holder, const Value& v, const Interpreter& x) {
  if (v.Is(Kind::Id) || v.Is(Kind::Span)) return Value(Noth{});
  return CopyValue(holder, v, x);
}

// One pool2 worker over its chunk lists: a position whose block fails gives no results.
void Pool2Worker(Interpreter& x, const std::vector<Sym>& chunks, const PoolPlan& plan,
                 Pool2Output& output) {
  FamilyTurn turn(x);
  output.values.assign(plan.outputs.size(), {});
  const size_t count = chunks.empty() ? 0 : x.NamedList(chunks[0]).size();
  if (count == 0) return;
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < chunks.size(); ++j) x.Save(plan.loops[j], MemberOf(x, chunks[j], i));
    if (Failed(x.Run(plan.node))) continue;
    for (size_t k = 0; k < plan.outputs.size(); ++k) {
      output.values[k].push_back(Carried(*output.holder, x.GetAny(plan.results[k]), x));
    }
  }
  std::fputs(msg::kPoolCompleted, stderr);
}

// Builds pool2 worker w: a copy of the spawner holding its chunk of every input under
// "_pool_chunk_<w>_<input>", the chunk names in input order, and the holder of its results.
std::shared_ptr<Interpreter> MakePool2Worker(const Interpreter& in, const PoolPlan& plan, size_t w,
                                             size_t count, std::vector<Sym>* chunks,
                                             Pool2Output* output) {
  std::shared_ptr<Interpreter> worker = MakeWorker(in);
  for (size_t j = 0; j < plan.inputs.size(); ++j) {
    List list = in.NamedList(plan.inputs[j]);
    std::vector<size_t> bounds = Pool2Bounds(list.size(), count);
    Sym name = Intern("_pool_chunk_" + std::to_string(w) + "_" + plan.input_names[j]);
    worker->Save(name, Value(ChunkOf(*worker, list, bounds[w], bounds[w + 1], in)));
    chunks->push_back(name);
  }
  output->holder = Interpreter::NewBare();
  return worker;
}

}  // namespace

Result PoolStatement(Interpreter& in, const Action& a, Frame&) {
  PoolPlan plan = ReadPlan(a);
  VKR_TRY(CheckPoolInputs(in, a, plan));
  if (plan.inputs.empty()) {
    SaveEmptyLists(in, plan.outputs);
    return Result::Ok;
  }
  std::vector<List> lists;
  for (Sym input : plan.inputs) lists.push_back(in.NamedList(input));
  const int64_t counter_before = NodeCounterValue();
  WorkerList workers(PoolWorkerCount());
  // Every input is cut at the positions of the first one.
  std::vector<size_t> bounds = PoolBounds(lists[0].size(), workers.size());
  auto build = [&](size_t w) {
    workers[w] = MakeWorker(in);
    for (size_t j = 0; j < lists.size(); ++j) {
      List chunk = ChunkOf(*workers[w], lists[j], bounds[w], bounds[w + 1], in);
      workers[w]->Save(plan.inputs[j], Value(std::move(chunk)));
    }
  };
  RunWorkers(in, workers.size(), nullptr, build, [&](size_t w) { PoolWorker(*workers[w], plan); });
  for (Sym output : plan.outputs) in.Save(output, Value(Gather(in, workers, output)));
  KeepCompiledCode(in, workers, counter_before);
  DestroyWorkers(workers);
  return Result::Ok;
}

Result Pool2Statement(Interpreter& in, const Action& a, Frame&) {
  PoolPlan plan = ReadPlan(a);
  const int64_t counter_before = NodeCounterValue();
  WorkerList workers(PoolWorkerCount());
  std::vector<std::vector<Sym>> chunks(workers.size());
  std::vector<Pool2Output> outputs(workers.size());
  auto announce = [](size_t w) { std::fputs(Format(msg::kPoolWorkerStarted, w).c_str(), stderr); };
  auto build = [&](size_t w) {
    workers[w] = MakePool2Worker(in, plan, w, workers.size(), &chunks[w], &outputs[w]);
  };
  RunWorkers(in, workers.size(), announce, build,
             [&](size_t w) { Pool2Worker(*workers[w], chunks[w], plan, outputs[w]); });
  for (size_t k = 0; k < plan.outputs.size(); ++k) {
    List joined;
    for (const Pool2Output& output : outputs) {
      for (const Value& v : output.values[k]) {
        ListAppend(joined, in, CopyValue(in, v, *output.holder));
      }
    }
    in.Save(plan.outputs[k], Value(std::move(joined)));
  }
  KeepCompiledCode(in, workers, counter_before);
  DestroyWorkers(workers);
  return Result::Ok;
}

}  // namespace vkr
