// Interpreter: one variable store, the shared node map, the parent link and the run state.
#pragma once
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/family_turn.h"
#include "front/action.h"
#include "value/store.h"
#include "value/value.h"

namespace vkr {

// The compiled program: node name to actions, shared by an interpreter and all its children,
// and safe to extend while other tasks run (code loaded by a process, say).
class CodeMap {
 public:
  NodePtr Find(const std::string& name) const;
  void Merge(NodeMap nodes);
  void Put(const std::string& name, NodePtr node);
  // Puts a copy of `node`, compiled code's root, under `name` without the "GC" action that
  // closes it, so the temporaries of its last line outlive a run of it; gives the copy.
  NodePtr PutWithoutClosingCollection(const std::string& name, const Node& node);
  void Erase(const std::string& name);
  std::vector<std::string> Names() const;
  NodeMap Snapshot() const;

 private:
  mutable std::shared_mutex lock_;
  NodeMap nodes_;
};

struct ChildProcess;

// Where a nested run stands: the node being run and the position in it. Statements that move
// through the node (if, while, case) change `pc` or ask the run to end.
struct Frame {
  const Node& node;
  const std::string& name;
  size_t pc = 0;
  bool end_run = false;  // a matching case ends its switch block's run
};

// The value a "const" action's literal was read to when its code was loaded, or nullptr.
inline const Value* LoadedLiteral(const Action& a) {
  return static_cast<const Value*>(a.literal.get());
}

// A fresh, never-zero interpreter Id from the process-wide generator.
uint64_t NewInterpreterId();

class Interpreter : public std::enable_shared_from_this<Interpreter> {
  struct Key {};  // interpreters are made only through the New* functions

 public:
  explicit Interpreter(Key);
  // A script, console or template interpreter: compiles the source, saves the built-ins and
  // binds "Nothing". `root` receives the name of the compiled text's root node.
  static std::shared_ptr<Interpreter> NewInterpreter(std::string_view source, std::string file,
                                                     std::string* root = nullptr);
  // An empty interpreter for a call, a process or a template: no built-ins of its own.
  static std::shared_ptr<Interpreter> NewChild(const std::shared_ptr<Interpreter>& parent);
  // The interpreter of a call of a user function: a child of `parent`, the next of this thread's
  // call interpreters (reused from an earlier call at the same depth when there is one), which
  // spares a call making and freeing an interpreter and its store. It does not hold its caller,
  // which waits for it. Every call taken is ended, innermost first, with EndCall.
  static Interpreter& NewCall(Interpreter& parent);
  // Ends the innermost call's interpreter. When nothing else holds it (a process it started may
  // still run under it), it is emptied, with a fresh Id to come, and kept for the next call;
  // otherwise it is destroyed as any finished child is.
  static void EndCall(Interpreter& callee);
  // An empty interpreter with nothing set: a call's, before NewCall sets it up.
  static std::shared_ptr<Interpreter> NewBlank();
  // A bare interpreter: empty store and code, no parent, no file.
  static std::shared_ptr<Interpreter> NewBare();

  ~Interpreter();

  // The shared handle of this interpreter (to make children that point back to it).
  std::shared_ptr<Interpreter> Self() { return weak_from_this().lock(); }

  // ---- running ----
  // Compiles the source into Code and gives the root node's name.
  std::string Compile(std::string_view source, std::string_view temp_prefix = "_temp_");
  Result Run(const std::string& node_name);
  Result RunNode(const Node& node, const std::string& name);
  // Runs the block an action names (a loop body, a branch, a function body) from inside a
  // run, whose task already holds the family's turn.
  Result RunBlock(const Action& a) { return a.block ? RunNode(*a.block, a.Target) : Run(a.Target); }
  void Destroy();
  // Lays the store out for the unit, unless it has a layout already; a store below the root of
  // a chain marks the unit's names as bound below the root, once per unit.
  void AdoptLayoutOf(const std::shared_ptr<const SlotLayout>& unit) {
    V->AdoptLayout(unit);
    MarkLayoutBelowRoot();
  }
  // As AdoptLayoutOf for a call's emptied store, which keeps the layout of a last call of the
  // same unit.
  void LayOutForCall(const std::shared_ptr<const SlotLayout>& unit) {
    // A call's store is laid out below the root, so a store laid out for the unit already had
    // the unit's names marked.
    if (V->layout() == unit.get()) return;
    V->LayOutForCall(unit);
    MarkLayoutBelowRoot();
  }

  // ---- reports ----
  Result Error(const Action& action, std::string_view message, std::string_view type);
  Result CheckArgN(const Action& action, int least, int most);
  Result CheckDtype(const Action& action, size_t position, std::initializer_list<Kind> allowed);

  // ---- the store, by name (readers walk the chain of parents) ----
  // Where a name is bound in this store: at an index of the store's layout when the name comes
  // from an action of the unit the store is laid out for, else by name (which finds the same
  // binding, at a hash probe's cost).
  struct Binding {
    Sym name;
    uint32_t at = SlotLayout::kNone;
  };
  // Whether the action was compiled in the unit this store is laid out for.
  bool InUnit(const Action& a) const {
    const SlotLayout* unit = a.unit.get();
    return unit && unit == V->layout();
  }
  Binding TargetOf(const Action& a) const {
    return {a.target_sym, InUnit(a) ? a.target_slot : SlotLayout::kNone};
  }
  Binding OperandOf(const Action& a, size_t i) const {
    return {a.operand_syms[i], InUnit(a) ? a.operand_slots[i] : SlotLayout::kNone};
  }
  // Where "_return_" is bound: at its fixed index in a function body's store, else by name.
  Binding ReturnBinding() const {
    const SlotLayout* unit = V->layout();
    return {ReturnSym(), unit ? unit->return_at : SlotLayout::kNone};
  }
  static Sym ReturnSym() {
    static const Sym sym = Intern("_return_");
    return sym;
  }
  const uint64_t* FindBound(Binding b) const {
    return b.at != SlotLayout::kNone ? V->FindAt(b.at) : V->Find(b.name);
  }
  // TakeFreshCell for a binding by index, inline: the layout's names were marked as bound below
  // the root when the store was laid out (AdoptLayoutOf), so the binding needs no other work.
  Slot* TakeFreshAt(Binding b) { return b.at != SlotLayout::kNone ? V->BindFresh(b.at) : nullptr; }

  // Save and Nothing are inline for their common case: the name is bound here to a cell that no
  // reference shares, so the value simply goes into the cell.
  void Save(Binding b, Value value) {
    if (!value.Is(Kind::Noth)) {
      if (const uint64_t* bound = FindBound(b)) {
        Slot& slot = V->At(*bound);
        if (!slot.shared || slot.value.kind() == value.kind()) {
          slot.value = std::move(value);
          return;
        }
      }
    }
    SaveSlow(b, std::move(value));
  }
  void Save(Sym name, Value value) { Save(Binding{name}, std::move(value)); }
  // Save of a value that stays where it is (another variable's): copied straight into the
  // name's cell, or into a new cell when the name is new to this store.
  void SaveCopy(Binding b, const Value& value) {
    if (!value.Is(Kind::Noth)) {
      const uint64_t* bound = FindBound(b);
      if (!bound) {
        BindCopy(b, value);
        return;
      }
      Slot& slot = V->At(*bound);
      if (!slot.shared || slot.value.kind() == value.kind()) {
        slot.value = value;
        return;
      }
    }
    Save(b, Value(value));
  }
  void SaveTarget(const Action& a, Value value) { Save(TargetOf(a), std::move(value)); }
  void Nothing(Binding b) {
    if (!Parent || !NothingMayBeRebound()) {
      const uint64_t* bound = FindBound(b);
      if (!bound) {
        // A name new to this store, as every temporary of a call is: its made cell holds
        // Nothing already.
        if (!TakeFreshAt(b)) BindNothing(b);
        return;
      }
      Slot& slot = V->At(*bound);
      if (!slot.shared) {
        if (!slot.value.Is(Kind::Noth)) slot.value = Value(Noth{});
        return;
      }
    }
    NothingSlow(b);
  }
  void Nothing(Sym name) { Nothing(Binding{name}); }
  // Nothing for a name of the store's layout not bound here yet, in its commonest case: its made
  // cell, which holds Nothing, is bound, unless a store below the root rebinds "Nothing". False,
  // having done nothing, when Nothing() must bind the name.
  bool BindFreshToNothing(uint32_t at) {
    return (!Parent || !NothingMayBeRebound()) && V->BindFresh(at) != nullptr;
  }
  // Nothing(name) followed by Save(name, value), in one step when the name's cell is unshared.
  // The value may be another cell of this store.
  void Replace(Binding b, const Value& value) {
    if (!Parent || !NothingMayBeRebound()) {
      const uint64_t* bound = FindBound(b);
      if (!bound) {
        BindCopy(b, value);  // as Nothing would bind the name, but holding the value at once
        return;
      }
      Slot& slot = V->At(*bound);
      if (!slot.shared) {
        slot.value = value;
        return;
      }
    }
    Value copy = value;  // the value may sit in this store, which Nothing can grow
    Nothing(b);
    Save(b, std::move(copy));
  }
  // The value of the nearest binding, or nullptr when no interpreter of the chain holds the name.
  // Inline only the own store, where most names are found; the chain is walked out of line.
  const Value* Lookup(Binding b) const {
    if (const uint64_t* slot = FindBound(b)) return &V->At(*slot).value;
    return LookupAbove(b.name);
  }
  const Value* Lookup(Sym name) const { return Lookup(Binding{name}); }
  // The value of the action's operand i, or nullptr when it is not declared.
  const Value* Operand(const Action& a, size_t i) const { return Lookup(OperandOf(a, i)); }
  // The value of the action's operand i, or Nothing when it is not declared (GetAny by index).
  Value OperandValue(const Action& a, size_t i) const {
    const Value* v = Operand(a, i);
    return v ? *v : Value(Noth{});
  }
  // The function value a call action names, as Lookup finds it. In a store laid out for the
  // action's unit, the action's index says whether the unit binds the name; a unit that never
  // does (a function calling itself or a built-in) leaves only the names bound by name here.
  const Value* LookupCalled(const Action& a) const {
    if (!InUnit(a)) return Lookup(a.type_sym);
    const uint64_t* slot =
        a.type_slot != SlotLayout::kNone ? V->FindAt(a.type_slot) : V->FindByName(a.type_sym);
    return slot ? &V->At(*slot).value : LookupCalledAbove(a);
  }
  // LookupAbove for the name a call action of the store's unit calls: a name no store below the
  // root binds is found at the root by its index there, when the root's store is laid out for
  // the root of the action's text.
  const Value* LookupCalledAbove(const Action& a) const {
    if (Parent && a.root_type_slot != SlotLayout::kNone && !BoundBelowRoot(a.type_sym) &&
        a.unit->root.get() == root_->V->layout()) {
      const uint64_t* slot = root_->V->FindAt(a.root_type_slot);
      return slot ? &root_->V->At(*slot).value : nullptr;
    }
    return LookupAbove(a.type_sym);
  }
  // The value of the nearest binding above this store, which does not bind the name.
  const Value* LookupAbove(Sym name) const;
  Value GetAny(Sym name) const;
  Kind Type(Sym name) const;
  bool HoldsOwn(Sym name) const { return V->Find(name) != nullptr; }
  bool Declared(Sym name) const { return Lookup(name) != nullptr; }
  void RemoveName(Sym name) { V->Unbind(name); }
  // Binds the name to an existing cell of this store (an alias of a member).
  void BindToSlot(Sym name, uint64_t slot);
  // The interpreter of the chain that binds the name, and the slot there.
  Interpreter* Owner(Sym name, uint64_t* slot);

  Int NamedInt(Sym name) const;
  std::string NamedStr(Sym name) const;
  bool NamedBool(Sym name) const;
  FuncPtr NamedFunc(Sym name) const;
  List NamedList(Sym name) const;
  Pair NamedPair(Sym name) const;
  Span NamedSpan(Sym name) const;
  VkrPtr NamedId(Sym name) const;

  // ---- references ----
  // A new shared cell of this store holding the value, and the reference to it.
  VkrPtr NewRefCell(Value value);
  // The interpreter of the chain whose Id the reference names, or nullptr.
  Interpreter* ResolveOwner(const VkrPtr& ref);
  const Interpreter* ResolveOwner(const VkrPtr& ref) const;
  // The cell a reference designates, or nullptr for a null or unresolvable reference.
  const Slot* RefSlot(const VkrPtr& ref) const;
  Value GetAnyRef(const VkrPtr& ref) const;
  Kind TypeRef(const VkrPtr& ref) const;
  // Writes through the reference into the owning interpreter's cell.
  bool SaveRef(const VkrPtr& ref, Value value);
  // A reference to the variable's own cell; marks the cell shared.
  VkrPtr RefToName(Sym name);

  // Makes every interpreter of the chain above this one hold its parent, for a child that runs
  // on after this run returns (a process): the calls it runs under then stay alive with it.
  void KeepChainAlive();

  // ---- fields ----
  std::unique_ptr<Vars> V;
  std::shared_ptr<CodeMap> Code;
  // The interpreter this one runs under (the caller, the spawner), nullptr at the root. A call's
  // caller waits for it, so the link holds nothing; a child that may outlive its parent's run
  // holds the chain above it (see HoldParent, KeepChainAlive).
  Interpreter* Parent = nullptr;
  std::shared_ptr<const std::string> File;
  bool halt = false;
  bool IgnoreErr = false;
  std::shared_ptr<const SourceLine> ErrSource;
  // The Id that references into this store carry. It is drawn from the generator the first time
  // something asks for it: most calls never make a reference, and an Id is never shown without
  // one.
  uint64_t Id() {
    if (id_ == 0) id_ = NewInterpreterId();
    return id_;
  }
  // Whether a reference's Id names this interpreter (never true for the null reference).
  bool HasId(uint64_t id) const { return id != 0 && id == id_; }
  std::vector<std::shared_ptr<ChildProcess>> Processes;
  std::shared_ptr<Family> family;
  int depth = 0;  // nesting of calls and loaded code, for the recursion limit
  // Code loaded by run, runf or source while one of this interpreter's lines runs: its lines
  // collect in this store, and must keep the loading line's temporaries.
  int loads_running = 0;
  // The body a call's interpreter runs, held for the length of the call (so code unloaded
  // meanwhile is freed only after it): by this interpreter's own handle, or, for a call of the
  // body its caller runs (a recursive call), by the caller's, which outlives the call.
  const NodePtr* running_body = nullptr;
  NodePtr own_body;

  // Polls finished processes and takes their results (through the poller concurrency/ registers).
  void checkChildProcesses();

 private:
  void SaveSlow(Binding b, Value value);
  void NothingSlow(Binding b);
  void BindNothing(Binding b);
  void BindTo(Binding b, uint64_t slot);
  // Binds a name this store does not bind to the cell its layout made for it, when that cell
  // was never used; gives the cell, or nullptr when the name needs a new one.
  Slot* TakeFreshCell(Binding b);
  // Binds a name new to this store to a new cell holding a copy of the value.
  void BindNew(Binding b, const Value& value);
  // BindNew with its commonest case inline: the cell the layout made for the name takes the copy
  // (taking it never grows the store, so the value may be one of its cells).
  void BindCopy(Binding b, const Value& value) {
    if (Slot* cell = TakeFreshAt(b)) {
      cell->value = value;
      return;
    }
    BindNew(b, value);
  }
  void MarkLayoutBelowRoot() const {
    if (Parent && V->layout()) V->layout()->MarkNamesBelowRoot();
  }
  static bool NothingMayBeRebound() { return BoundBelowRoot(NothingSym()); }
  static Sym NothingSym() {
    static const Sym sym = Intern("Nothing");
    return sym;
  }
  uint64_t id_ = 0;
  std::shared_ptr<Interpreter> parent_hold_;  // keeps Parent alive, when this one must
  // The interpreter at the top of the parent chain (this one when it has no parent), alive as
  // long as the chain is.
  Interpreter* root_ = this;
};

}  // namespace vkr
