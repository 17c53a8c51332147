// Interpreter construction and the store operations by name and by reference.
#include "engine/interpreter.h"

#include <random>

#include "engine/collector.h"
#include "engine/handlers.h"
#include "engine/library.h"
#include "front/compile.h"

namespace vkr {
namespace {

// A name bound below the root of a chain is marked, so lookups know they must walk the chain
// for it. Until "Nothing" is so marked, the chain walk of Nothing() is skipped too: it would
// otherwise cost a lookup per level of call depth on every action.
void NoteBinding(const Interpreter& in, Sym name) {
  if (in.Parent) MarkBoundBelowRoot(name);
}

}  // namespace

uint64_t NewInterpreterId() {
  // One generator per thread, each seeded apart, so calls on different threads never wait on
  // each other; two of 2^64 values meeting is as unlikely as with one shared generator.
  thread_local std::mt19937_64 generator{std::random_device{}() ^
                                         (uint64_t{std::random_device{}()} << 32)};
  uint64_t id = 0;
  while (id == 0) id = generator();
  return id;
}

// ---- CodeMap ----

NodePtr CodeMap::Find(const std::string& name) const {
  std::shared_lock read(lock_);
  auto it = nodes_.find(name);
  return it == nodes_.end() ? nullptr : it->second;
}

void CodeMap::Merge(NodeMap nodes) {
  std::unique_lock write(lock_);
  for (auto& [name, node] : nodes) nodes_[name] = std::move(node);
}

void CodeMap::Put(const std::string& name, NodePtr node) {
  std::unique_lock write(lock_);
  nodes_[name] = std::move(node);
}

NodePtr CodeMap::PutWithoutClosingCollection(const std::string& name, const Node& node) {
  auto trimmed = std::make_shared<const Node>(node.begin(), node.end() - 1);
  Put(name, trimmed);
  return trimmed;
}

void CodeMap::Erase(const std::string& name) {
  std::unique_lock write(lock_);
  nodes_.erase(name);
}

std::vector<std::string> CodeMap::Names() const {
  std::shared_lock read(lock_);
  std::vector<std::string> names;
  names.reserve(nodes_.size());
  for (const auto& entry : nodes_) names.push_back(entry.first);
  return names;
}

NodeMap CodeMap::Snapshot() const {
  std::shared_lock read(lock_);
  return nodes_;
}

// ---- construction ----

Interpreter::Interpreter(Key) : V(TakeVars()) {}
Interpreter::~Interpreter() { ReturnVars(std::move(V)); }

std::shared_ptr<Interpreter> Interpreter::NewBare() {
  std::shared_ptr<Interpreter> in = std::make_shared<Interpreter>(Key{});
  in->Code = std::make_shared<CodeMap>();
  in->family = std::make_shared<Family>();
  return in;
}

std::shared_ptr<Interpreter> Interpreter::NewInterpreter(std::string_view source, std::string file,
                                                         std::string* root) {
  auto in = NewBare();
  Compiled compiled = GetCode(source);
  PrepareCode(compiled.nodes);
  if (root) *root = compiled.root;
  // The store is laid out for the text's root unit, which is what it will run.
  if (auto it = compiled.nodes.find(compiled.root);
      it != compiled.nodes.end() && !it->second->empty()) {
    in->V->AdoptLayout(it->second->front().unit);
  }
  in->Code->Merge(std::move(compiled.nodes));
  in->File = std::make_shared<const std::string>(std::move(file));
  SeedBuiltins(*in);
  in->Nothing(NothingSym());
  return in;
}

std::shared_ptr<Interpreter> Interpreter::NewChild(const std::shared_ptr<Interpreter>& parent) {
  std::shared_ptr<Interpreter> in = std::make_shared<Interpreter>(Key{});
  in->Code = parent->Code;
  in->File = parent->File;
  in->IgnoreErr = parent->IgnoreErr;
  in->Parent = parent.get();
  in->parent_hold_ = parent;
  in->root_ = parent->root_;
  in->family = parent->family;
  in->depth = parent->depth;
  return in;
}

namespace {

// The interpreters of this thread's calls. Calls on one thread nest, so the one a call ends is
// always the last one taken: the stack hands them out in order, and the next call at the same
// height reuses the interpreter (and its store, laid out still for the function last called
// there). Enough are kept for a recursion 16,384 calls deep to reuse its frames on the way down
// again; only those with a small store are kept, so the stack holds a few megabytes at most.
class CallFrames {
 public:
  Interpreter& Take() {
    if (used_ == frames_.size()) frames_.emplace_back();
    std::shared_ptr<Interpreter>& frame = frames_[used_++];
    if (!frame) frame = Interpreter::NewBlank();  // never made at this height, or let go
    return *frame;
  }
  // The stack's handle of the interpreter last taken: its count says whether anything else holds
  // it (a process started under the call).
  const std::shared_ptr<Interpreter>& Last() const { return frames_[used_ - 1]; }
  // Gives the last interpreter taken back; one held elsewhere, or above the kept height, is
  // let go rather than kept.
  void GiveBack(bool keep) {
    --used_;
    if (!keep || used_ >= kKept) frames_[used_].reset();
  }

 private:
  static constexpr size_t kKept = 16384;
  std::vector<std::shared_ptr<Interpreter>> frames_;
  size_t used_ = 0;
};

CallFrames& ThisThreadsCalls() {
  thread_local CallFrames frames;
  return frames;
}

constexpr size_t kPooledCallCells = 64;

// Shares the handle unless it is shared already: most calls run the caller's code, file and
// family, and an equal handle needs no count changed.
template <typename T>
void ShareLike(std::shared_ptr<T>& mine, const std::shared_ptr<T>& theirs) {
  if (mine != theirs) mine = theirs;
}

}  // namespace

std::shared_ptr<Interpreter> Interpreter::NewBlank() {
  return std::make_shared<Interpreter>(Key{});
}

Interpreter& Interpreter::NewCall(Interpreter& parent) {
  Interpreter& in = ThisThreadsCalls().Take();
  ShareLike(in.Code, parent.Code);
  ShareLike(in.File, parent.File);
  ShareLike(in.family, parent.family);
  in.IgnoreErr = parent.IgnoreErr;
  in.root_ = parent.root_;
  in.depth = parent.depth;
  in.Parent = &parent;
  return in;
}

void Interpreter::KeepChainAlive() {
  for (Interpreter* c = this; c->Parent; c = c->Parent) {
    if (!c->parent_hold_) c->parent_hold_ = c->Parent->Self();
  }
}

void Interpreter::EndCall(Interpreter& callee) {
  CallFrames& frames = ThisThreadsCalls();
  callee.running_body = nullptr;
  if (callee.own_body) callee.own_body.reset();
  // Something else holds the interpreter (a process started under the call) or its store grew
  // big: it is finished as any child is, and let go.
  if (frames.Last().use_count() != 1 || callee.V->capacity() > kPooledCallCells) {
    callee.Destroy();
    frames.GiveBack(false);
    return;
  }
  // A small store nothing else holds: emptied in place, laid out still for the next call of
  // the same function.
  callee.V->Reset();
  callee.Processes.clear();
  callee.Parent = nullptr;
  callee.parent_hold_.reset();
  callee.ErrSource.reset();
  callee.halt = false;
  callee.loads_running = 0;
  callee.id_ = 0;  // references into the finished call must not reach the next one
  frames.GiveBack(true);
}

std::string Interpreter::Compile(std::string_view source, std::string_view temp_prefix) {
  Compiled compiled = GetCode(source, temp_prefix);
  PrepareCode(compiled.nodes);
  Code->Merge(std::move(compiled.nodes));
  return compiled.root;
}

void Interpreter::Destroy() {
  // A finished child's store is dropped whole: nothing outside it may refer into it. A small
  // store is emptied in place and pooled when the interpreter goes; a big one is freed now.
  if (V->capacity() > kPooledCells) {
    V = std::make_unique<Vars>();
  } else {
    V->Reset();  // laid out still, for the next call of the same function
  }
  // Its processes are never collected now; dropping their records breaks the cycle through
  // their parent links, so each is freed when its task ends.
  Processes.clear();
}

// ---- by name ----

void Interpreter::SaveSlow(Binding b, Value value) {
  if (value.Is(Kind::Noth)) {
    Nothing(b);
    return;
  }
  const uint64_t* bound = FindBound(b);
  if (!bound) {
    NoteBinding(*this, b.name);
    if (Slot* cell = TakeFreshCell(b)) {
      cell->value = std::move(value);
    } else {
      BindTo(b, V->NewSlot(std::move(value)));
    }
    return;
  }
  Slot& slot = V->At(*bound);
  if (slot.value.kind() == value.kind() || !slot.shared) {
    slot.value = std::move(value);  // same kind, or a cell no one else sees: in place
    return;
  }
  BindTo(b, V->NewSlot(std::move(value)));
}

void Interpreter::NothingSlow(Binding b) {
  // An interpreter of the chain (not the root) that binds "Nothing" to noth keeps every
  // target as it is.
  if (Parent && NothingMayBeRebound()) {
    for (Interpreter* c = this; c->Parent; c = c->Parent) {
      const uint64_t* slot = c->V->Find(NothingSym());
      if (slot && c->V->At(*slot).value.Is(Kind::Noth)) return;
    }
  }
  const uint64_t* bound = FindBound(b);
  if (!bound) {
    BindNothing(b);
    return;
  }
  Slot& slot = V->At(*bound);
  // A byte cell is zeroed in place and then marked noth, so references to it see noth; any
  // other cell stays as it was for its references while the name moves on.
  if (slot.value.Is(Kind::Byte) || !slot.shared) {
    slot.value = Value(Noth{});
    return;
  }
  BindTo(b, V->NewNothingSlot());
}

void Interpreter::BindNothing(Binding b) {
  NoteBinding(*this, b.name);
  if (TakeFreshCell(b)) return;  // the cell made for the name holds Nothing already
  BindTo(b, V->NewNothingSlot());
}

void Interpreter::BindNew(Binding b, const Value& value) {
  NoteBinding(*this, b.name);
  if (Slot* cell = TakeFreshCell(b)) {
    cell->value = value;  // taking a made cell never grows the store, so `value` stays valid
    return;
  }
  BindTo(b, V->NewSlotCopy(value));
}

Slot* Interpreter::TakeFreshCell(Binding b) {
  uint32_t at = b.at;
  if (at == SlotLayout::kNone) {
    const SlotLayout* unit = V->layout();
    if (!unit || (at = unit->Find(b.name)) == SlotLayout::kNone) return nullptr;
  }
  return V->BindFresh(at);
}

void Interpreter::BindTo(Binding b, uint64_t slot) {
  if (b.at != SlotLayout::kNone) {
    V->BindAt(b.at, slot);
  } else {
    V->Bind(b.name, slot);
  }
}

void Interpreter::BindToSlot(Sym name, uint64_t slot) {
  NoteBinding(*this, name);
  V->Bind(name, slot);
}

const Value* Interpreter::LookupAbove(Sym name) const {
  if (!Parent) return nullptr;
  if (!BoundBelowRoot(name)) {
    const uint64_t* slot = root_->V->Find(name);  // no store below the root holds the name
    return slot ? &root_->V->At(*slot).value : nullptr;
  }
  for (const Interpreter* c = Parent; c; c = c->Parent) {
    if (const uint64_t* slot = c->V->Find(name)) return &c->V->At(*slot).value;
  }
  return nullptr;
}

Interpreter* Interpreter::Owner(Sym name, uint64_t* slot) {
  if (Parent && !BoundBelowRoot(name) && !V->Find(name)) {
    const uint64_t* s = root_->V->Find(name);
    if (!s) return nullptr;
    if (slot) *slot = *s;
    return root_;
  }
  for (Interpreter* c = this; c; c = c->Parent) {
    if (const uint64_t* s = c->V->Find(name)) {
      if (slot) *slot = *s;
      return c;
    }
  }
  return nullptr;
}

Value Interpreter::GetAny(Sym name) const {
  const Value* v = Lookup(name);
  return v ? *v : Value(Noth{});
}

Kind Interpreter::Type(Sym name) const {
  const Value* v = Lookup(name);
  return v ? v->kind() : Kind::Noth;
}


namespace {
// The value bound to the name when it is of the kind, else nullptr.
const Value* OfKind(const Value* v, Kind kind) { return v && v->Is(kind) ? v : nullptr; }
}  // namespace

Int Interpreter::NamedInt(Sym name) const {
  const Value* v = OfKind(Lookup(name), Kind::Int);
  return v ? v->AsInt() : Int(0);
}
std::string Interpreter::NamedStr(Sym name) const {
  const Value* v = OfKind(Lookup(name), Kind::Str);
  return v ? v->AsStr() : std::string();
}
bool Interpreter::NamedBool(Sym name) const {
  const Value* v = OfKind(Lookup(name), Kind::Bool);
  return v && v->AsBool();
}
FuncPtr Interpreter::NamedFunc(Sym name) const {
  const Value* v = OfKind(Lookup(name), Kind::Func);
  return v ? v->AsFunc() : std::make_shared<Function>();
}
List Interpreter::NamedList(Sym name) const {
  const Value* v = OfKind(Lookup(name), Kind::List);
  return v ? v->AsList() : List{};
}
Pair Interpreter::NamedPair(Sym name) const {
  const Value* v = OfKind(Lookup(name), Kind::Pair);
  return v ? v->AsPair() : Pair::New();
}
Span Interpreter::NamedSpan(Sym name) const {
  const Value* v = OfKind(Lookup(name), Kind::Span);
  return v ? v->AsSpan() : Span{};
}
VkrPtr Interpreter::NamedId(Sym name) const {
  const Value* v = OfKind(Lookup(name), Kind::Id);
  return v ? v->AsId() : VkrPtr{};
}

// ---- by reference ----

VkrPtr Interpreter::NewRefCell(Value value) {
  return VkrPtr{V->NewSlot(std::move(value), /*shared=*/true), Id()};
}

Interpreter* Interpreter::ResolveOwner(const VkrPtr& ref) {
  if (ref.IsNull()) return nullptr;
  for (Interpreter* c = this; c; c = c->Parent) {
    if (c->HasId(ref.Id)) return c;
  }
  return nullptr;
}

const Interpreter* Interpreter::ResolveOwner(const VkrPtr& ref) const {
  return const_cast<Interpreter*>(this)->ResolveOwner(ref);
}

const Slot* Interpreter::RefSlot(const VkrPtr& ref) const {
  const Interpreter* owner = ResolveOwner(ref);
  if (!owner || !owner->V->ValidSlot(ref.Addr())) return nullptr;
  return &owner->V->At(ref.Addr());
}

Value Interpreter::GetAnyRef(const VkrPtr& ref) const {
  const Slot* slot = RefSlot(ref);
  if (!slot) return Value(Noth{});
  switch (slot->value.kind()) {
    case Kind::Id:
    case Kind::Span: return Value(Noth{});  // references and spans are not carried through members
    default: return slot->value;
  }
}

Kind Interpreter::TypeRef(const VkrPtr& ref) const {
  const Slot* slot = RefSlot(ref);
  return slot ? slot->value.kind() : Kind::Noth;
}

bool Interpreter::SaveRef(const VkrPtr& ref, Value value) {
  Interpreter* owner = ResolveOwner(ref);
  if (!owner || !owner->V->ValidSlot(ref.Addr())) return false;
  owner->V->At(ref.Addr()).value = std::move(value);
  return true;
}

VkrPtr Interpreter::RefToName(Sym name) {
  uint64_t slot = 0;
  Interpreter* owner = Owner(name, &slot);
  if (!owner) return VkrPtr{};
  owner->V->At(slot).shared = true;
  return VkrPtr{slot, owner->Id()};
}

}  // namespace vkr
